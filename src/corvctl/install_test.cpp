// The installed program: `cmake --install` into a fresh prefix, nothing
// copied besides, and the plug-in commands and the journey script check run
// from there. What the installed files may name is read with readelf and
// ldd, and what the dynamic loader searched and loaded while the program ran
// is read from its own trace (LD_DEBUG): the build tree stays out of reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "cv-core/files.hpp"
#include "support/loopback_server.hpp"
#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace cv::corvctl {
namespace install_test {

namespace fs = std::filesystem;
using cv::testing::LoopbackServer;
using cv::testing::TempDir;

// The RPATH and RUNPATH entries of an ELF file, as readelf shows them
// ("Library runpath: [$ORIGIN]").
std::vector<std::string> search_paths(const fs::path& file) {
  auto run = cv::testing::run_tool({"readelf", "-d", file.string()});
  if (!run || run->exit_code != 0) throw std::runtime_error("readelf -d failed on " + file.string());
  std::vector<std::string> found;
  std::istringstream lines(run->out);
  for (std::string line; std::getline(lines, line);) {
    for (const char* tag : {"Library rpath: [", "Library runpath: ["}) {
      auto at = line.find(tag);
      if (at == std::string::npos) continue;
      at += std::string_view(tag).size();
      found.push_back(line.substr(at, line.rfind(']') - at));
    }
  }
  return found;
}

// The lines of `text` that hold `part`, without the process id the
// loader's trace begins each with.
std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(part);
    if (at == std::string::npos) continue;
    found.push_back(line.substr(std::min(at, line.find_first_not_of(" \t0123456789:"))));
  }
  return found;
}

// Every file below the prefix, relative to it.
std::set<std::string> files_below(const fs::path& prefix) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(prefix))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), prefix).string());
  return files;
}

#ifdef CV_ENGINE_PATH
TEST(Install, RunsPlugInsAndScriptChecksFromAFreshPrefix) {
  TempDir prefix;
  auto install = cv::testing::run_tool({CV_CMAKE_COMMAND, "--install", CV_BUILD_DIR, "--prefix", prefix.path().string()});
  ASSERT_TRUE(install && install->exit_code == 0) << (install ? install->out : "cmake did not start");
  const fs::path engine = prefix.path() / "lib/corvctl/libcv-v8.so";
  const fs::path node = prefix.path() / "lib/corvctl/libnode.so.108";
  EXPECT_EQ(files_below(prefix.path()),
            (std::set<std::string>{"bin/corvctl", "lib/corvctl/libcv-v8.so", "lib/corvctl/libnode.so.108",
                                   "share/doc/corvctl/libnode108/copyright"}));

  // The engine library finds libnode beside itself; nothing else names a
  // directory to search.
  EXPECT_EQ(search_paths(prefix.path() / "bin/corvctl"), std::vector<std::string>{});
  EXPECT_EQ(search_paths(engine), std::vector<std::string>{"$ORIGIN"});
  EXPECT_EQ(search_paths(node), std::vector<std::string>{});
  auto ldd = cv::testing::run_tool({"ldd", engine.string()});
  ASSERT_TRUE(ldd && ldd->exit_code == 0);
  EXPECT_NE(ldd->out.find("libnode.so.108 => " + node.string() + " "), std::string::npos) << ldd->out;
  EXPECT_EQ(ldd->out.find("not found"), std::string::npos) << ldd->out;

  const auto read = core::read_whole_file(fs::path(CV_WASM_TESTDATA) / "reply.wasm");
  ASSERT_TRUE(read) << read.error().full();
  const std::string& module = *read;
  LoopbackServer server(LoopbackServer::Mode::http);
  for (const char* path : {"/api/v1/catalog/telegraf/1.30.1/wasm/parsers", "/api/v1/catalog/vector/0.40/wasm/vrl"})
    server.routes().Get(path, [&module](const httplib::Request&, httplib::Response& res) {
      res.set_content(module, "application/wasm");
    });
  server.start();

  // The reply stand-in answers with the configuration or program it is
  // given; the recording's script is judged by the engine as it is written.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    std::string out;            // "{dir}" stands for the run's directory
    bool notes_follow = false;  // the importer's review notes follow `out`
  };
  const Case cases[] = {
      {"telegraf-parse",
       {"telegraf-parse", "--parser", "json", "--config", "p.toml", "--version", "1.30.1", "s.json"},
       {{"p.toml", R"({"abi":1,"telegraf_version":"1.30.1","results":[{"sample":"s.json","line_protocol":"m v=1i 1"}]})"},
        {"s.json", "{}"}},
       "# s.json\nm v=1i 1\n# telegraf 1.30.1: 0 metric(s); tags: -; fields: -\n"},
      {"vector-vrl",
       {"vector-vrl", "--program", "p.vrl", "--version", "0.40", "e.json"},
       {{"p.vrl", R"({"abi":1,"vector_version":"0.40","vrl_version":"0.19","compiled":true,)"
                  R"("results":[{"event":1,"output":{"a":"x"},"dropped":false}]})"},
        {"e.json", "[1]"}},
       "{\"a\":\"x\"}\n# vector 0.40 (vrl 0.19): 1 event(s), 0 error(s)\n"},
      {"journey import-chrome",
       {"journey", "import-chrome", "shop", "rec.json"},
       {{"rec.json", R"({"title":"shop","steps":[{"type":"navigate","url":"https://shop.test/"},)"
                     R"({"type":"click","selectors":[["aria/Pay[role=\"button\"]"]]}]})"}},
       "wrote {dir}/journeys/shop.toml\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, text] : c.files) dir.write(name, text);
    const fs::path trace = dir.path() / "loader";
    fs::create_directory(trace);
    std::vector<std::string> args{(prefix.path() / "bin/corvctl").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = cv::testing::run_tool(
        args, {"HOME=" + dir.path().string(), "CORVCTL_CONFIG=" + (dir.path() / "none.toml").string(),
               "CORVCTL_SERVER=" + server.url(), "CORVCTL_TOKEN=cvk_install", "ASAN_OPTIONS=detect_leaks=0",
               "LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + (trace / "ld").string()},
        dir.path());
    ASSERT_TRUE(run);
    std::string out = c.out;
    if (auto at = out.find("{dir}"); at != std::string::npos) out.replace(at, 5, dir.path().string());
    EXPECT_EQ(run->exit_code, 0) << run->err;
    EXPECT_EQ(c.notes_follow ? run->out.substr(0, out.size()) : run->out, out);
    // A program without its engine library says so in a note.
    EXPECT_EQ(run->out.find("script check"), std::string::npos) << run->out;
    EXPECT_EQ(run->err, "");

    // The loader's own account: the engine library and libnode came from
    // the prefix, and no directory of the build tree was ever searched.
    std::string loaded;
    for (const auto& entry : fs::directory_iterator(trace)) loaded += core::read_whole_file(entry.path()).value_or("");
    EXPECT_THAT(lines_with(loaded, "calling init: "),
                ::testing::IsSupersetOf({"calling init: " + engine.string(), "calling init: " + node.string()}));
    for (const std::string& tree : {cv::testing::source_dir().string(), std::string(CV_BUILD_DIR)})
      EXPECT_EQ(lines_with(loaded, tree), std::vector<std::string>{});
  }
}
#endif

}  // namespace install_test
}  // namespace cv::corvctl
