// Runs of the stand-in modules (testdata/*.c) in the V8 engine.
#include "cv-wasm/host.hpp"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cv-core/json_read.hpp"

namespace cv::wasm {
namespace host_test {

using namespace std::chrono_literals;

std::string standin(const char* name) {
  std::ifstream in(std::string(CV_WASM_TESTDATA) + "/" + name + ".wasm", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Threads of this process named cv-wasm-epoch.
int epoch_threads() {
  int n = 0;
  DIR* d = ::opendir("/proc/self/task");
  while (dirent* e = d ? ::readdir(d) : nullptr) {
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "cv-wasm-epoch") ++n;
  }
  if (d) ::closedir(d);
  return n;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef CV_WASM_ENGINE_PATH
    GTEST_SKIP() << "the plug-in engine is not built";
#else
    auto loaded = load_engine(std::filesystem::path(CV_WASM_ENGINE_PATH));
    ASSERT_TRUE(loaded) << loaded.error().display();
#endif
  }
  std::unique_ptr<PluginHost> host(HostConfig config = {}) {
    auto h = PluginHost::create(std::move(config));
    EXPECT_TRUE(h) << h.error().display();
    return h ? std::move(*h) : nullptr;
  }
  const core::DateTime kTime = *core::parse_rfc3339("2024-01-02T03:04:05+01:00");
};

TEST_F(HostTest, ActionsAndTheirOutcomes) {
  HostConfig config;
  config.timeout = 100ms;
  auto h = host(config);
  ASSERT_TRUE(h);
  const std::string actions = standin("actions");
  struct Case {
    const char* request;
    const char* result;  // stdout, or the error's display text
  };
  const Case cases[] = {
      {"exit0", "{}"},
      {"exit3", "the module exited with code 3: bad input"},
      {"trap", "the module trapped: RuntimeError: unreachable; stderr: "},
      {"loop", "the module ran longer than 100ms"},
      {"sleep", "the module ran longer than 100ms"},
      {"grow", "refused"},
      {"random", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f000102030405060708090a0b0c0d0e0f"},
      {"clock", "1704161045000000000"},
      {"args", "1 7 0 8"},
      {"stderr-flood", "the module trapped: write beyond capacity of MemoryOutputPipe; stderr: "},
  };
  for (const auto& c : cases) {
    auto r = h->run_module(actions, c.request, kTime);
    EXPECT_EQ(r ? *r : r.error().display(), c.result) << c.request;
  }
  // One compilation served every run.
  EXPECT_TRUE(h->lookup_cached_module(module_digest(actions)));
}

TEST_F(HostTest, StandardOutputCapacity) {
  auto h = host();
  ASSERT_TRUE(h);
  auto r = h->run_module(standin("actions"), "flood", kTime);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, PluginError::Kind::Trap);
  EXPECT_EQ(r.error().text, "write beyond capacity of MemoryOutputPipe");
  HostConfig small;
  small.request_limit = 4;
  auto limited = host(small);
  EXPECT_TRUE(limited->run_module(standin("actions"), "trap", kTime).error().kind == PluginError::Kind::Trap);
  EXPECT_EQ(limited->run_module(standin("actions"), "flood", kTime).error().display(),
            "invalid request: request larger than 4 bytes");
}

TEST_F(HostTest, ModuleErrorsAndCacheCapacity) {
  auto h = host();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->run_module("not wasm", "", kTime).error().kind, PluginError::Kind::Compile);
  HostConfig one;
  one.module_cache_capacity = 0;
  auto small = host(one);
  ASSERT_TRUE(small->compile_and_cache_module(standin("actions")));
  ASSERT_TRUE(small->compile_and_cache_module(standin("reply")));
  EXPECT_FALSE(small->lookup_cached_module(module_digest(standin("actions"))));
  EXPECT_TRUE(small->lookup_cached_module(module_digest(standin("reply"))));
  HostConfig fuel;
  fuel.fuel = 1000;
  auto refused = PluginHost::create(fuel);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, PluginError::Kind::Compile);
}

TEST_F(HostTest, RepliesThroughTheReaders) {
  auto h = host();
  ASSERT_TRUE(h);
  const std::string reply = standin("reply");
  auto fixed = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
  struct Case {
    const char* reply;
    const char* result;  // the JSON form, or the error's display text
  };
  const Case telegraf[] = {
      {R"({"abi":1,"results":[]})", R"({"abi":1,"results":[],"telegraf_version":""})"},
      {R"({"abi":1})", "invalid module response: no results"},
      {R"({"error":"no parser csvv"})", "invalid module response: missing field `abi` at line 1 column 26"},
      {R"({"abi":2,"error":"no parser csvv"})", "no parser csvv"},
      {R"({"abi":7,"results":[]})", "invalid module response: module answered with abi 7"},
  };
  for (const auto& c : telegraf) {
    TelegrafParseRequest request;
    request.parser = "json";
    request.config_toml = c.reply;
    auto r = run_telegraf_parser(*h, reply, request, fixed);
    EXPECT_EQ(r ? core::json_compact(serialize_telegraf_response(*r)) : r.error().display(), c.result) << c.reply;
  }
  const Case vrl[] = {
      {R"({"abi":7,"vector_version":"v","vrl_version":"r","compiled":true})",
       R"({"abi":7,"compiled":true,"diagnostics":[],"diagnostics_text":"","results":[],"vector_version":"v","vrl_version":"r"})"},
      {R"({"error":"","abi":1})", ""},
      {R"({"error":5})", "invalid module response: invalid type: integer `5`, expected a string at line 1 column 10"},
  };
  for (const auto& c : vrl) {
    VrlRequest request;
    request.program = c.reply;
    auto r = run_vrl_program(*h, reply, request, fixed);
    EXPECT_EQ(r ? core::json_compact(serialize_vrl_response(*r)) : r.error().display(), c.result) << c.reply;
  }
  TelegrafParseRequest bad;
  bad.abi = 2;
  EXPECT_EQ(run_telegraf_parser(*h, "never compiled", bad, fixed).error().display(),
            "invalid request: abi 2 is not supported, this host speaks 1");
  VrlRequest bad_time;
  bad_time.default_time = "yesterday";
  EXPECT_EQ(run_vrl_program(*h, reply, bad_time, fixed).error().display(),
            "invalid request: default_time yesterday: input contains invalid characters");
}

TEST_F(HostTest, NoEpochThreadOutlivesItsHost) {
  for (int i = 0; i < 50; ++i) {
    auto h = host();
    ASSERT_TRUE(h);
    EXPECT_EQ(epoch_threads(), 1);
  }
  EXPECT_EQ(epoch_threads(), 0);
}

// The wasi-testsuite binaries that need no preopened directory, with the
// arguments and environment of their sidecar files.
TEST_F(HostTest, WasiTestsuiteWithoutPreopens) {
  const char* data = std::getenv("CORVCTL_TESTDATA");
  if (!data || !std::filesystem::is_directory(std::filesystem::path(data) / "wasi")) GTEST_SKIP() << "no wasi testdata";
  HostConfig config;
  config.timeout = 10s;
  auto h = host(config);
  ASSERT_TRUE(h);
  int runs = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(data) / "wasi")) {
    if (entry.path().extension() != ".wasm") continue;
    ++runs;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    PluginHost::SandboxInputs inputs;
    inputs.args = {entry.path().filename().string()};
    inputs.run_time = kTime;
    core::Json expected = core::Json::object();
    auto sidecar = entry.path();
    sidecar.replace_extension(".json");
    if (std::ifstream side(sidecar); side) {
      std::stringstream text;
      text << side.rdbuf();
      expected = *core::read_json(text.str());
    }
    if (expected.contains("args"))
      for (const auto& a : expected["args"]) inputs.args.push_back(a.get<std::string>());
    if (expected.contains("env"))
      for (const auto& [k, v] : expected["env"].items()) inputs.env.push_back(k + "=" + v.get<std::string>());
    std::string out;
    auto r = h->run_sandbox(bytes.str(), inputs, &out);
    int code = r ? 0 : (r.error().kind == PluginError::Kind::Exit ? r.error().code : -1);
    EXPECT_EQ(code, expected.value("exit_code", 0)) << entry.path() << ": " << (r ? "" : r.error().display());
    if (expected.contains("stdout")) {
      EXPECT_EQ(out, expected["stdout"].get<std::string>()) << entry.path();
    }
  }
  EXPECT_EQ(runs, 23);
}

// Node's WASI as the oracle: the same standard output and exit code for
// each deterministic stand-in run (node has no memory limit, so growth is
// not compared).
TEST_F(HostTest, SameOutputAsNodeWasi) {
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no node";
  auto dir = std::filesystem::temp_directory_path() / ("cv-wasm-node-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream script(dir / "run.js");
    script << "const { WASI } = require('wasi');\n"
              "const wasi = new WASI({ version: 'preview1', args: ['module'], env: {}, returnOnExit: true });\n"
              "const m = new WebAssembly.Module(require('fs').readFileSync(process.argv[2]));\n"
              "process.exitCode = wasi.start(new WebAssembly.Instance(m, wasi.getImportObject()));\n";
  }
  auto h = host();
  ASSERT_TRUE(h);
  struct Case {
    const char* module;
    std::string request;
  };
  const Case cases[] = {
      {"actions", "exit0"},
      {"actions", "exit3"},
      {"actions", "args"},
      {"reply", R"({"abi":1,"config_toml":"{\"abi\":1,\"results\":[],\"t\":\"\\u00e9\\n\"}"})"},
  };
  for (const auto& c : cases) {
    {
      std::ofstream in(dir / "in", std::ios::binary);
      in << c.request;
    }
    std::string wasm = std::string(CV_WASM_TESTDATA) + "/" + c.module + ".wasm";
    std::string command = "node --no-warnings --experimental-wasi-unstable-preview1 " + (dir / "run.js").string() + " " + wasm +
                          " < " + (dir / "in").string() + " > " + (dir / "out").string() + " 2>/dev/null";
    int status = std::system(command.c_str());
    int node_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream out(dir / "out", std::ios::binary);
    std::stringstream node_out;
    node_out << out.rdbuf();
    std::string ours;
    PluginHost::SandboxInputs inputs;
    inputs.stdin_bytes = c.request;
    inputs.run_time = kTime;
    auto r = h->run_sandbox(standin(c.module), inputs, &ours);
    int code = r ? 0 : (r.error().kind == PluginError::Kind::Exit ? r.error().code : -1);
    EXPECT_EQ(code, node_code) << c.request;
    EXPECT_EQ(ours, node_out.str()) << c.request;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace host_test
}  // namespace cv::wasm
