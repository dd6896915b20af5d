// Runs of the stand-in modules (testdata/*.c) in the V8 engine.
#include "cv-wasm/host.hpp"

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <thread>
#include <sstream>

#include <gtest/gtest.h>

#include "cv-core/json_read.hpp"
#include "cv-wasm/compiled_cache.hpp"
#include "support/temp_dir.hpp"

namespace cv::wasm {
namespace host_test {

using namespace std::chrono_literals;

// Reads `<CV_WASM_TESTDATA>/<name>.wasm` whole, as bytes. A file that cannot be opened yields an
// empty string here rather than an error, and the empty string then fails later as module bytes.
std::string standin(const char* name) {
  std::ifstream in(std::string(CV_WASM_TESTDATA) + "/" + name + ".wasm", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Threads of this process named cv-wasm-epoch.
int epoch_threads() {
  // Counts by reading each task's `comm` file. The kernel caps a thread name at 15 characters, and
  // "cv-wasm-epoch" has 13, so the name compares whole. If `/proc/self/task` cannot be opened, the
  // loop does not run and the count is 0.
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
  // The ASSERT inside SetUp ends the test before its body when the engine at the built path cannot
  // be loaded, and reports the error's display text.
  void SetUp() override {
#ifndef CV_ENGINE_PATH
    GTEST_SKIP() << "the plug-in engine is not built";
#else
    auto loaded = load_engine(std::filesystem::path(CV_ENGINE_PATH));
    ASSERT_TRUE(loaded) << loaded.error().display();
#endif
  }
  // A failed create records a non-fatal failure and returns null, so callers check the pointer
  // before they use it.
  std::unique_ptr<PluginHost> host(HostConfig config = {}) {
    auto h = PluginHost::create(std::move(config));
    EXPECT_TRUE(h) << h.error().display();
    return h ? std::move(*h) : nullptr;
  }
  // The +01:00 offset matters: the "clock" action below reports 1704161045000000000 ns. That is
  // 1704067200 s for 2024-01-01T00:00Z, plus 86400 s for one day, plus 7445 s for 02:04:05Z.
  const core::DateTime kTime = *core::parse_rfc3339("2024-01-02T03:04:05+01:00");
};

// One host and one compiled module serve every request; the request text chooses what the module
// does. The 100ms timeout is short so that both the busy "loop" and the blocked "sleep" reach the
// deadline quickly.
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
      // Bytes that are not UTF-8 read back as bytes, not as U+FFFD.
      {"exit3-bytes", "the module exited with code 3: bad \\xff\\xfe input"},
      {"trap", "the module trapped: RuntimeError: unreachable; stderr: "},
      {"loop", "the module ran longer than 100ms"},
      {"sleep", "the module ran longer than 100ms"},
      {"grow", "refused"},
      {"random", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f000102030405060708090a0b0c0d0e0f"},
      {"clock", "1704161045000000000"},
      {"args", "1 7 0 8"},
      {"stderr-flood", "the module trapped: write beyond capacity of MemoryOutputPipe; stderr: "},
      // A refused write ends the run: an exit after it changes nothing.
      {"stderr-flood-exit3", "the module trapped: write beyond capacity of MemoryOutputPipe; stderr: before "},
  };
  // Each outcome is compared as one string: standard output on success, otherwise the error's
  // display text.
  for (const auto& c : cases) {
    auto r = h->run_plugin_module(actions, c.request, kTime);
    EXPECT_EQ(r ? *r : r.error().display(), c.result) << c.request;
  }
  // One compilation served every run.
  EXPECT_TRUE(h->lookup_cached_module(module_digest(actions)));
}

// The text written to stderr before the trap in the start section still appears in the error, so
// output captured during instantiation is kept.
TEST_F(HostTest, TrapInTheStartSection) {
  auto h = host();
  ASSERT_TRUE(h);
  auto r = h->run_plugin_module(standin("start_trap"), "", kTime);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "the module trapped: RuntimeError: unreachable; stderr: start wrote this");
}

// With the default 32 MiB standard output capacity, "flood" overflows it. The error's `text` is
// the bare message, and `display()` adds the "the module trapped: …; stderr: " framing.
TEST_F(HostTest, StandardOutputCapacity) {
  auto h = host();
  ASSERT_TRUE(h);
  auto r = h->run_plugin_module(standin("actions"), "flood", kTime);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, PluginError::Kind::Trap);
  EXPECT_EQ(r.error().text, "write beyond capacity of MemoryOutputPipe");
  // An exit with 0 after the refused write does not turn it into a reply.
  auto exited = h->run_plugin_module(standin("actions"), "flood-exit0", kTime);
  ASSERT_FALSE(exited);
  EXPECT_EQ(exited.error().display(), "the module trapped: write beyond capacity of MemoryOutputPipe; stderr: ");
  // A request limit of 4 bytes: "trap" is exactly 4 bytes and still runs (and traps), while
  // "flood" has 5 bytes and is refused before any run.
  HostConfig small;
  small.request_limit = 4;
  auto limited = host(small);
  EXPECT_TRUE(limited->run_plugin_module(standin("actions"), "trap", kTime).error().kind == PluginError::Kind::Trap);
  EXPECT_EQ(limited->run_plugin_module(standin("actions"), "flood", kTime).error().display(),
            "invalid request: request larger than 4 bytes");
}

// Bytes that are not wasm fail as a `Compile` error, not as a trap or an instantiation error.
TEST_F(HostTest, ModuleErrorsAndCacheCapacity) {
  auto h = host();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->run_plugin_module("not wasm", "", kTime).error().kind, PluginError::Kind::Compile);
  HostConfig one;
  // Even with capacity 0 the cache keeps the module inserted last: after two inserts, only "reply"
  // is found.
  one.module_cache_capacity = 0;
  auto small = host(one);
  ASSERT_TRUE(small->compile_and_cache_module(standin("actions")));
  ASSERT_TRUE(small->compile_and_cache_module(standin("reply")));
  EXPECT_FALSE(small->lookup_cached_module(module_digest(standin("actions"))));
  EXPECT_TRUE(small->lookup_cached_module(module_digest(standin("reply"))));
  HostConfig fuel;
  // Any fuel setting makes `create` itself fail, with a `Compile` error.
  fuel.fuel = 1000;
  auto refused = PluginHost::create(fuel);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, PluginError::Kind::Compile);
}

// The same module with a custom section of its own: other bytes, another
// identifier, the same code.
std::string variant_of(const std::string& module, char tag) { return module + std::string("\0\x02\x01", 3) + tag; }

// An identifier alone never triggers a compilation; only bytes do, and later lookups by identifier
// reuse the result.
TEST_F(HostTest, ModulesByBytesOrIdentifier) {
  auto h = host();
  ASSERT_TRUE(h);
  const std::string actions = standin("actions");
  const ModuleId id = module_digest(actions);
  // Not compiled yet: an identifier alone finds nothing, and compiles nothing.
  auto missing = h->run_plugin_module(id, "args", kTime);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "module " + id.hex() + " is not loaded");
  EXPECT_EQ(h->compilations(), 0u);

  // Passing a temporary `std::string` converts to the `string_view` alternative of `ModuleSource`.
  // Getting the same pointer back shows that the cache, not a second compilation, answered.
  auto first = h->get_or_compile_module(actions);
  ASSERT_TRUE(first) << first.error().display();
  auto again = h->get_or_compile_module(std::string(actions));
  ASSERT_TRUE(again);
  EXPECT_EQ(first->get(), again->get());
  EXPECT_EQ(h->compilations(), 1u);
  // A run by identifier uses the cached module, so the compilation count stays at 1.
  EXPECT_EQ(h->run_plugin_module(id, "args", kTime), "1 7 0 8");
  EXPECT_EQ(h->compilations(), 1u);

  // Capacity 8: the ninth module evicts the first inserted, whatever was
  // looked up meanwhile.
  std::vector<ModuleId> ids{id};
  // Tags 'a' to 'h' add 8 modules, which makes 9 with `id` in a cache of 8. `id` is evicted even
  // though it was just run: eviction follows insertion order, not use.
  for (char tag = 'a'; tag < 'i'; ++tag) {
    auto added = h->compile_and_cache_module(variant_of(actions, tag));
    ASSERT_TRUE(added) << added.error().display();
    ids.push_back(*added);
  }
  EXPECT_EQ(h->get_or_compile_module(id).error().kind, PluginError::Kind::NotLoaded);
  EXPECT_FALSE(h->lookup_cached_module(id));
  // All 8 variants stay cached, and the newest one still runs.
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_TRUE(h->lookup_cached_module(ids[i])) << i;
  EXPECT_EQ(h->run_plugin_module(ids.back(), "exit0", kTime), "{}");
}

// The "reply" module answers with the text it is given (`config_toml` or `program`), so each
// case's first string is exactly the module's raw response. The fixed clock stands in for a
// missing `default_time`.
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
    // Telegraf: with abi 2, an "error" field becomes the error's text. A missing `abi` is a parse
    // error with its position. Abi 7 is refused by the reader.
    EXPECT_EQ(r ? core::json_compact(serialize_telegraf_response(*r)) : r.error().display(), c.result) << c.reply;
  }
  const Case vrl[] = {
      {R"({"abi":7,"vector_version":"v","vrl_version":"r","compiled":true})",
       R"({"abi":7,"compiled":true,"diagnostics":[],"diagnostics_text":"","results":[],"vector_version":"v","vrl_version":"r"})"},
      {R"({"error":"","abi":1})", ""},
      {R"({"error":5})", "invalid module response: invalid type: integer `5`, expected a string at line 1 column 10"},
  };
  // VRL: a response with abi 7 is accepted, and missing lists become empty. An empty "error"
  // string yields an error whose display text is empty.
  for (const auto& c : vrl) {
    VrlRequest request;
    request.program = c.reply;
    auto r = run_vrl_program(*h, reply, request, fixed);
    EXPECT_EQ(r ? core::json_compact(serialize_vrl_response(*r)) : r.error().display(), c.result) << c.reply;
  }
  TelegrafParseRequest bad;
  bad.abi = 2;
  // The request's abi is checked before the module bytes are used, so "never compiled" never
  // reaches the engine.
  EXPECT_EQ(run_telegraf_parser(*h, "never compiled", bad, fixed).error().display(),
            "invalid request: abi 2 is not supported, this host speaks 1");
  VrlRequest bad_time;
  bad_time.default_time = "yesterday";
  // `default_time` is parsed before the run, and its parse message is kept in the error.
  EXPECT_EQ(run_vrl_program(*h, reply, bad_time, fixed).error().display(),
            "invalid request: default_time yesterday: input contains invalid characters");
}

// The .cwasm files of a directory, and whether any temporary file is left.
std::vector<std::filesystem::path> cwasm_files(const std::filesystem::path& dir, bool* temp_left = nullptr) {
  // `*temp_left` is only ever set to true, so the caller must start it at false. Files whose names
  // start with ".corvctl-" are the host's temporary files.
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".cwasm") out.push_back(e.path());
    if (temp_left && e.path().filename().string().starts_with(".corvctl-")) *temp_left = true;
  }
  return out;
}

// `compiled_dir` is two levels below the temporary directory, and the host creates both. One run
// compiles and writes one file, which a later host loads.
TEST_F(HostTest, CompiledModulesOutliveTheHostOnDisk) {
  testing::TempDir dir;
  HostConfig config;
  config.compiled_dir = dir.path() / "wasm" / "compiled";
  const std::string actions = standin("actions");
  {
    auto h = host(config);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->run_plugin_module(actions, "args", kTime), "1 7 0 8");
    EXPECT_EQ(h->run_plugin_module(actions, "exit0", kTime), "{}");
    EXPECT_EQ(h->compilations(), 1u);
  }
  auto files = cwasm_files(*config.compiled_dir);
  ASSERT_EQ(files.size(), 1u);
  const auto name = files[0].filename().string();
  // The file name starts with the module's hex digest followed by '-'.
  EXPECT_EQ(name.size(), 87u);
  EXPECT_TRUE(name.starts_with(module_digest(actions).hex() + "-")) << name;
  // The inode is recorded so a later check can show the second host only read the file: a rewrite
  // through a temporary file and rename would change it.
  struct stat before {};
  ASSERT_EQ(::stat(files[0].c_str(), &before), 0);
  {
    auto h = host(config);
    EXPECT_EQ(h->run_plugin_module(actions, "args", kTime), "1 7 0 8");
    EXPECT_EQ(h->compilations(), 0u);  // loaded, not compiled
  }
  struct stat after {};
  ASSERT_EQ(::stat(files[0].c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // Another memory limit is another engine: its own file.
  config.memory_limit = 64 << 20;
  EXPECT_EQ(host(config)->run_plugin_module(actions, "args", kTime), "1 7 0 8");
  EXPECT_EQ(cwasm_files(*config.compiled_dir).size(), 2u);
}

// Whatever lies at the file's name, a run compiles the module and replaces
// the file with one the next host loads.
TEST_F(HostTest, ForeignOrDamagedCompiledFilesAreReplaced) {
  testing::TempDir dir;
  HostConfig config;
  config.compiled_dir = dir.path();
  const std::string actions = standin("actions");
  const ModuleId id = module_digest(actions);
  // Two short-lived hosts leave one file each, for "reply" and for "actions". The files are then
  // told apart by the digest prefix.
  ASSERT_TRUE(host(config)->compile_and_cache_module(standin("reply")));
  ASSERT_EQ(host(config)->run_plugin_module(actions, "exit0", kTime), "{}");
  std::filesystem::path reply_file, actions_file;
  for (const auto& f : cwasm_files(dir.path()))
    (f.filename().string().starts_with(id.hex()) ? actions_file : reply_file) = f;
  ASSERT_FALSE(actions_file.empty());
  ASSERT_FALSE(reply_file.empty());
  const std::string good = testing::read_whole_file(actions_file);
  std::string flipped = good;
  // Flipping one bit of the middle byte gives a file with the right length and wrong content.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x40);

  struct Case {
    const char* what;
    std::function<void()> place;
  };
  // Each case removes the file first, so a symlink is replaced rather than followed. The closure
  // copies `content` because the case runs after this expression ends.
  auto write = [&](std::string content) {
    return [&, content] {
      std::filesystem::remove(actions_file);
      std::ofstream(actions_file, std::ios::binary) << content;
    };
  };
  const Case cases[] = {
      {"empty", write("")},
      {"truncated", write(good.substr(0, good.size() / 2))},
      {"a changed byte", write(flipped)},
      {"another module's file", write(testing::read_whole_file(reply_file))},
      // Passes the header, refused by the engine.
      {"code of no engine", write(compiled_file_content(id, std::string(4096, 'x')))},
      {"a link to the good file",
       [&] {
         // Even a link pointing at valid content is recompiled and replaced by a regular file, as
         // the `symlink_status` check below confirms.
         dir.write("elsewhere", good);
         std::filesystem::remove(actions_file);
         std::filesystem::create_symlink(dir.path() / "elsewhere", actions_file);
       }},
  };
  for (const auto& c : cases) {
    c.place();
    auto h = host(config);
    EXPECT_EQ(h->run_plugin_module(actions, "args", kTime), "1 7 0 8") << c.what;
    // In every case the damaged file costs exactly one compilation, and the next host loads the
    // rewritten file with none.
    EXPECT_EQ(h->compilations(), 1u) << c.what;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(actions_file))) << c.what;
    auto next = host(config);
    EXPECT_EQ(next->run_plugin_module(actions, "args", kTime), "1 7 0 8") << c.what;
    EXPECT_EQ(next->compilations(), 0u) << c.what;
  }
}

TEST_F(HostTest, CompiledFileErrors) {
  testing::TempDir dir;
  HostConfig config;
  config.compiled_dir = dir.path() / "compiled";
  // Below a regular file the directory cannot be created.
  dir.write("file", "");
  HostConfig below_file;
  below_file.compiled_dir = dir.path() / "file" / "compiled";
  // Creating the directory fails at `create`, and the OS error text and number appear in the
  // display.
  auto refused = PluginHost::create(below_file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "module cache " + below_file.compiled_dir->string() + ": Not a directory (os error 20)");

  // The directory is replaced by a file after the host was created: the
  // temporary file cannot be written, and nothing is cached in memory.
  auto h = host(config);
  ASSERT_TRUE(h);
  // The empty directory is removed and an empty regular file takes its name, so writing the
  // temporary file beside it fails.
  std::filesystem::remove(*config.compiled_dir);
  dir.write("compiled", "");
  // The cache write failure fails the whole run with a `Cache` error naming the temporary file
  // (".corvctl-<pid>-…"), and the compiled module is not kept in memory either.
  auto failed = h->run_plugin_module(standin("actions"), "exit0", kTime);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, PluginError::Kind::Cache);
  EXPECT_TRUE(failed.error().path.filename().string().starts_with(".corvctl-" + std::to_string(::getpid()) + "-"))
      << failed.error().path;
  EXPECT_FALSE(h->lookup_cached_module(module_digest(standin("actions"))));

  // A module importing outside WASI fails before anything is compiled.
  std::filesystem::remove(*config.compiled_dir);
  auto fresh = host(config);
  const std::string foreign_import("\0asm\1\0\0\0\1\4\1\x60\0\0\2\x0b\1\3env\3now\0\0", 27);
  // An import outside WASI fails as `Instantiate` with no compilation counted and no file written,
  // so the check happens before compiling.
  auto r = fresh->run_plugin_module(foreign_import, "", kTime);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, PluginError::Kind::Instantiate);
  EXPECT_EQ(fresh->compilations(), 0u);
  EXPECT_TRUE(cwasm_files(*config.compiled_dir).empty());
}

// Makes the directory read-only for the calling thread (and the threads it
// starts) alone, through a mount namespace of its own: permissions do not
// stop root. False when the process may not do that.
bool read_only_for_this_thread(const std::filesystem::path& dir) {
  // `unshare` gives this thread its own mount namespace. Making "/" recursively private keeps the
  // new mounts from propagating back to the rest of the system. A bind mount cannot be made
  // read-only when it is created, so it is remounted.
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

TEST_F(HostTest, ReadOnlyCompiledDir) {
  testing::TempDir dir;
  HostConfig config;
  config.compiled_dir = dir.path() / "compiled";
  const std::string actions = standin("actions");
  const std::string reply = standin("reply");
  // The "reply" file is written while the directory is still writable.
  ASSERT_TRUE(host(config)->compile_and_cache_module(reply));
  bool read_only = false;
  // The namespace change happens in a separate thread, so the main thread keeps a writable view
  // and can check the directory afterwards. The host is created before the change, so its
  // directory already exists.
  std::thread([&] {
    auto h = host(config);
    ASSERT_TRUE(h);
    read_only = read_only_for_this_thread(dir.path());
    if (!read_only) return;
    // A module not on disk yet: its first compilation cannot be written.
    auto failed = h->run_plugin_module(actions, "exit0", kTime);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, PluginError::Kind::Cache);
    EXPECT_EQ(failed.error().path.parent_path(), *config.compiled_dir);
    EXPECT_TRUE(failed.error().path.filename().string().starts_with(".corvctl-" + std::to_string(::getpid()) + "-"))
        << failed.error().path;
    EXPECT_EQ(failed.error().display(),
              "module cache " + failed.error().path.string() + ": Read-only file system (os error 30)");
    EXPECT_FALSE(h->lookup_cached_module(module_digest(actions)));
    // A module on disk still loads, nothing to write (the one compilation
    // is the one that could not be written).
    EXPECT_TRUE(h->compile_and_cache_module(reply));
    EXPECT_EQ(h->compilations(), 1u);
    // A directory that would have to be created fails the host.
    HostConfig below;
    below.compiled_dir = dir.path() / "other";
    auto refused = PluginHost::create(below);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(),
              "module cache " + below.compiled_dir->string() + ": Read-only file system (os error 30)");
  }).join();
  // The skip happens after `join`, in the test's own thread. Inside the lambda, the early return
  // only ended that thread.
  if (!read_only) GTEST_SKIP() << "no mount namespace for a read-only directory";
  // Only "reply"'s file exists; the failed compilation left nothing behind.
  EXPECT_EQ(cwasm_files(*config.compiled_dir).size(), 1u);
}

// Four hosts in four threads compile the same module into the same directory at once. Each thread
// writes only its own output slot.
TEST_F(HostTest, ConcurrentWritersLeaveOneWholeFile) {
  testing::TempDir dir;
  HostConfig config;
  config.compiled_dir = dir.path();
  const std::string actions = standin("actions");
  std::vector<std::string> outputs(4);
  {
    std::vector<std::thread> threads;
    for (auto& out : outputs)
      threads.emplace_back([&] {
        auto h = PluginHost::create(config);
        // A failed `create` is turned into the run's error type, so every slot holds a comparable
        // string.
        auto r = h ? (*h)->run_plugin_module(actions, "args", kTime) : std::unexpected(h.error());
        out = r ? *r : r.error().display();
      });
    for (auto& t : threads) t.join();
  }
  for (const auto& out : outputs) EXPECT_EQ(out, "1 7 0 8");
  bool temp_left = false;
  // The writers leave exactly one file and no temporary, and that file is complete, since the next
  // host loads it without compiling.
  EXPECT_EQ(cwasm_files(dir.path(), &temp_left).size(), 1u);
  EXPECT_FALSE(temp_left);
  auto next = host(config);
  EXPECT_EQ(next->run_plugin_module(actions, "args", kTime), "1 7 0 8");
  EXPECT_EQ(next->compilations(), 0u);
}

// A table grown to the engine's largest size fills more than its heap: the
// run ends with an error, the process lives on.
TEST_F(HostTest, ExhaustedHeapEndsTheRun) {
  // _start: grow an externref table by 1,000,000 until refused.
  const std::string body("\0\x03\x40\xd0\x6f\x41\xc0\x84\x3d\xfc\x0f\x00\x41\x7f\x47\x0d\x00\x0b\x0b", 19);
  // The module is assembled section by section, with the code section's size derived from
  // `body.size()`.
  const std::string module = std::string("\0asm\1\0\0\0", 8) + std::string("\x01\x04\x01\x60\x00\x00", 6) +
                             std::string("\x03\x02\x01\x00", 4) + std::string("\x04\x04\x01\x6f\x00\x00", 6) +
                             std::string("\x07\x0a\x01\x06_start\x00\x00", 12) + '\x0a' +
                             static_cast<char>(body.size() + 2) + '\x01' + static_cast<char>(body.size()) + body;
  HostConfig config;
  // A 60-second timeout keeps the deadline from ending the run before the heap is exhausted.
  config.timeout = std::chrono::seconds(60);
  auto h = host(config);
  ASSERT_TRUE(h);
  auto r = h->run_plugin_module(module, "", kTime);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, PluginError::Kind::Trap) << r.error().display();
  // The error is a `Trap` whose text mentions "heap", rather than the process being aborted.
  EXPECT_NE(r.error().text.find("heap"), std::string::npos) << r.error().text;
  // The engine is usable afterwards.
  EXPECT_EQ(h->run_plugin_module(standin("actions"), "exit0", kTime), "{}");
}

// `h` is destroyed at the end of each iteration. Each live host has exactly one epoch thread, and
// none remains after the last host is gone.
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
  // Each binary gets its file name as the first argument, followed by the sidecar's "args" and
  // "env". A missing sidecar means exit code 0 and no output check.
  const auto wasi = cv::testing::upstream_data("wasi");
  HostConfig config;
  config.timeout = 10s;
  auto h = host(config);
  ASSERT_TRUE(h);
  int runs = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(wasi)) {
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
    // Success maps to 0, an `Exit` error to its code, and any other failure to -1.
    int code = r ? 0 : (r.error().kind == PluginError::Kind::Exit ? r.error().code : -1);
    EXPECT_EQ(code, expected.value("exit_code", 0)) << entry.path() << ": " << (r ? "" : r.error().display());
    if (expected.contains("stdout")) {
      EXPECT_EQ(out, expected["stdout"].get<std::string>()) << entry.path();
    }
  }
  // The fixed count makes a missing or emptied data directory fail the test instead of passing
  // with no runs.
  EXPECT_EQ(runs, 23);
}

// Node's WASI as the oracle: the same standard output and exit code for
// each deterministic stand-in run (node has no memory limit, so growth is
// not compared).
TEST_F(HostTest, SameOutputAsNodeWasi) {
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no node";
  // A per-process directory holds the script, input and output for node.
  auto dir = std::filesystem::temp_directory_path() / ("cv-wasm-node-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream script(dir / "run.js");
    // `returnOnExit` makes `wasi.start` return the module's exit code, which becomes node's exit
    // status.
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
    // A run ended by a signal maps to -1.
    int node_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream out(dir / "out", std::ios::binary);
    std::stringstream node_out;
    node_out << out.rdbuf();
    std::string ours;
    // The default `args` {"module"} and empty `env` match the script's WASI setup, so both sides
    // see the same arguments.
    PluginHost::SandboxInputs inputs;
    inputs.stdin_bytes = c.request;
    inputs.run_time = kTime;
    // `run_sandbox` fills `ours` even after a non-zero exit, which the "exit3" case relies on.
    auto r = h->run_sandbox(standin(c.module), inputs, &ours);
    int code = r ? 0 : (r.error().kind == PluginError::Kind::Exit ? r.error().code : -1);
    EXPECT_EQ(code, node_code) << c.request;
    EXPECT_EQ(ours, node_out.str()) << c.request;
  }
  // The directory is removed only when the loop finishes; an earlier failed assertion returns
  // before this and leaves it behind.
  std::filesystem::remove_all(dir);
}

}  // namespace host_test
}  // namespace cv::wasm
