/*
 * Tests the WASI functions directly through Harness, which owns a 4096-byte memory and a
 * WasiContext and calls functions by name with argument vectors, standing in for an engine. Hooks
 * make the monotonic clock read 1000 and record each requested sleep instead of waiting, so clock
 * and poll results are exact. Each test lays guest structures out by hand at fixed offsets, makes
 * the call, and then reads the memory or the context's outputs and stop.
 */
#include "cv-wasm/wasi.hpp"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cv::wasm {
namespace wasi_test {

// A module's memory and the calls it makes, without an engine.
struct Harness {
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(4096);
  WasiContext ctx;
  std::vector<std::uint64_t> sleeps;

  // with_hooks runs in the member initializer before ctx is built and overrides any clock or sleep
  // hook the caller set; the sleep hook captures this, so it records into the Harness that built
  // it.
  explicit Harness(WasiSetup setup = {}) : ctx(with_hooks(std::move(setup))) {}
  WasiSetup with_hooks(WasiSetup s) {
    s.monotonic_ns = [] { return std::uint64_t{1000}; };
    s.sleep = [this](std::uint64_t ns) { sleeps.push_back(ns); };
    return s;
  }
  std::uint32_t call(std::string_view name, std::vector<std::uint64_t> args) {
    const WasiFunction* f = find_wasi_function(name);
    EXPECT_NE(f, nullptr) << name;
    // Checks the argument count against params, since function bodies read args by index.
    EXPECT_EQ(f->params.size(), args.size()) << name;
    return f->call(ctx, MemoryView{memory.data(), memory.size()}, args.data());
  }
  template <class T>
  T get(std::size_t at) const {
    T v;
    // get and put do no bounds checks; tests keep their offsets inside the 4096 bytes.
    std::memcpy(&v, memory.data() + at, sizeof v);
    return v;
  }
  template <class T>
  void put(std::size_t at, T v) {
    std::memcpy(memory.data() + at, &v, sizeof v);
  }
  void put_text(std::size_t at, std::string_view s) { std::memcpy(memory.data() + at, s.data(), s.size()); }
  std::string text(std::size_t at, std::size_t n) const { return std::string(reinterpret_cast<const char*>(memory.data() + at), n); }
  // One iovec at 0 naming `len` bytes at `buf`.
  void iov(std::uint32_t buf, std::uint32_t len) {
    put<std::uint32_t>(0, buf);
    put<std::uint32_t>(4, len);
  }
};

TEST(Wasi, FortySixFunctionsWithTheirTypes) {
  auto all = wasi_functions();
  EXPECT_EQ(all.size(), 46u);
  EXPECT_EQ(find_wasi_function("clock_time_get")->params, "iIi");
  EXPECT_EQ(find_wasi_function("path_open")->params, "iiiiiIIii");
  EXPECT_FALSE(find_wasi_function("proc_exit")->returns_errno);
  EXPECT_EQ(find_wasi_function("fd_open"), nullptr);
}

TEST(Wasi, ArgumentsAndEnvironment) {
  Harness h;
  ASSERT_EQ(h.call("args_sizes_get", {100, 104}), 0u);
  EXPECT_EQ(h.get<std::uint32_t>(100), 1u);
  // 7 is "module" plus its NUL.
  EXPECT_EQ(h.get<std::uint32_t>(104), 7u);
  ASSERT_EQ(h.call("args_get", {200, 300}), 0u);
  EXPECT_EQ(h.get<std::uint32_t>(200), 300u);
  EXPECT_EQ(h.text(300, 7), std::string("module\0", 7));
  ASSERT_EQ(h.call("environ_sizes_get", {100, 104}), 0u);
  EXPECT_EQ(h.get<std::uint32_t>(100), 0u);
  EXPECT_EQ(h.get<std::uint32_t>(104), 0u);
  // Pointers outside memory are a fault, not a crash.
  EXPECT_EQ(h.call("args_get", {4094, 300}), wasi_errno::kFault);
  // Buffer 4093 leaves 3 bytes, too few for "module" and its NUL; pointer slot 4094 above leaves 2
  // bytes for a 4-byte pointer.
  EXPECT_EQ(h.call("args_get", {200, 4093}), wasi_errno::kFault);
}

TEST(Wasi, StandardInputAndBoundedOutputs) {
  WasiSetup s;
  s.stdin_bytes = "{\"abi\":1}";
  s.stdout_capacity = 10;
  Harness h(std::move(s));
  // The input is 9 bytes: this read takes 4, the next asks for 100 and gets the 5 left.
  h.iov(64, 4);
  ASSERT_EQ(h.call("fd_read", {0, 0, 1, 8}), 0u);
  EXPECT_EQ(h.get<std::uint32_t>(8), 4u);
  EXPECT_EQ(h.text(64, 4), "{\"ab");
  h.iov(64, 100);
  ASSERT_EQ(h.call("fd_read", {0, 0, 1, 8}), 0u);
  EXPECT_EQ(h.get<std::uint32_t>(8), 5u);
  ASSERT_EQ(h.call("fd_read", {0, 0, 1, 8}), 0u);
  EXPECT_EQ(h.get<std::uint32_t>(8), 0u);  // end of input

  // Eleven bytes placed, ten written: the write fills the 10-byte capacity exactly, and byte 74 is
  // the extra one the refused write names.
  h.put_text(64, "0123456789x");
  h.iov(64, 10);
  ASSERT_EQ(h.call("fd_write", {1, 0, 1, 8}), 0u);
  EXPECT_EQ(h.ctx.stdout_bytes(), "0123456789");
  EXPECT_FALSE(h.ctx.stop());
  // Full: the next byte is refused whole and ends the run.
  h.iov(74, 1);
  EXPECT_EQ(h.call("fd_write", {1, 0, 1, 8}), wasi_errno::kIo);
  EXPECT_EQ(h.ctx.stdout_bytes(), "0123456789");
  ASSERT_TRUE(h.ctx.stop());
  EXPECT_EQ(h.ctx.stop()->kind, WasiStop::Kind::Failure);
  EXPECT_EQ(h.ctx.stop()->message, "write beyond capacity of MemoryOutputPipe");

  // Descriptors other than 0-2 do not exist; input is not writable.
  EXPECT_EQ(h.call("fd_write", {3, 0, 1, 8}), wasi_errno::kBadf);
  EXPECT_EQ(h.call("fd_write", {0, 0, 1, 8}), wasi_errno::kBadf);
  EXPECT_EQ(h.call("fd_read", {1, 0, 1, 8}), wasi_errno::kBadf);
  // 200 bytes from 4000 run past 4096, so the write faults before capacity is considered.
  h.iov(4000, 200);
  EXPECT_EQ(h.call("fd_write", {2, 0, 1, 8}), wasi_errno::kFault);
}

TEST(Wasi, StderrCapacityAndClose) {
  WasiSetup s;
  s.stderr_capacity = 4;
  Harness h(std::move(s));
  // Five bytes placed, four written, meeting capacity 4 exactly; after closing 2, both writing and
  // closing again give kBadf.
  h.put_text(64, "oops!");
  h.iov(64, 4);
  ASSERT_EQ(h.call("fd_write", {2, 0, 1, 8}), 0u);
  EXPECT_EQ(h.ctx.stderr_bytes(), "oops");
  ASSERT_EQ(h.call("fd_close", {2}), 0u);
  EXPECT_EQ(h.call("fd_write", {2, 0, 1, 8}), wasi_errno::kBadf);
  EXPECT_EQ(h.call("fd_close", {2}), wasi_errno::kBadf);
}

TEST(Wasi, NoFilesystemAndNoSockets) {
  Harness h;
  h.put_text(64, "data.json");
  EXPECT_EQ(h.call("fd_prestat_get", {3, 8}), wasi_errno::kBadf);
  EXPECT_EQ(h.call("path_open", {3, 0, 64, 9, 0, 0, 0, 0, 8}), wasi_errno::kBadf);
  // Descriptor 0 exists but is not a directory, so path_open gives kNotdir where 3 gave kBadf.
  EXPECT_EQ(h.call("path_open", {0, 0, 64, 9, 0, 0, 0, 0, 8}), wasi_errno::kNotdir);
  EXPECT_EQ(h.call("fd_seek", {1, 0, 0, 8}), wasi_errno::kSpipe);
  EXPECT_EQ(h.call("sock_shutdown", {1, 0}), wasi_errno::kNotsock);
  EXPECT_EQ(h.call("sock_shutdown", {9, 0}), wasi_errno::kBadf);
  EXPECT_EQ(h.call("proc_raise", {9}), wasi_errno::kNosys);
  ASSERT_EQ(h.call("fd_fdstat_get", {1, 16}), 0u);
  // fdstat written at 16 puts base rights at 24.
  EXPECT_EQ(h.get<std::uint64_t>(24) & (1u << 6), 1u << 6);  // fd_write right
}

TEST(Wasi, FrozenWallClockAndDeterministicRandom) {
  WasiSetup s;
  s.wall_seconds = 1704161045;  // 2024-01-02T02:04:05Z
  s.wall_nanos = 7;
  Harness h(std::move(s));
  // Precision 1 is ignored; two calls read the same frozen time.
  ASSERT_EQ(h.call("clock_time_get", {0, 1, 8}), 0u);
  EXPECT_EQ(h.get<std::uint64_t>(8), 1704161045000000007u);
  ASSERT_EQ(h.call("clock_time_get", {0, 1, 8}), 0u);
  EXPECT_EQ(h.get<std::uint64_t>(8), 1704161045000000007u);
  ASSERT_EQ(h.call("clock_res_get", {0, 8}), 0u);
  EXPECT_EQ(h.get<std::uint64_t>(8), 1u);
  // Clock 1 reads the harness hook's 1000.
  ASSERT_EQ(h.call("clock_time_get", {1, 1, 8}), 0u);
  EXPECT_EQ(h.get<std::uint64_t>(8), 1000u);
  EXPECT_EQ(h.call("clock_time_get", {9, 1, 8}), wasi_errno::kInval);

  // Round 0 gives 0-15, round 1 gives 16-31, and round 2 wraps back to 0-15.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(h.call("random_get", {100, 16}), 0u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(h.memory[100 + i], (round % 2) * 16 + i) << round;
  }
  WasiSetup before_epoch;
  before_epoch.wall_seconds = -5;
  Harness early(std::move(before_epoch));
  // Negative wall seconds read as 0.
  ASSERT_EQ(early.call("clock_time_get", {0, 1, 8}), 0u);
  EXPECT_EQ(early.get<std::uint64_t>(8), 0u);
}

TEST(Wasi, ProcExitRecordsItsCode) {
  Harness h;
  // The return value is not checked, since proc_exit returns no errno.
  h.call("proc_exit", {3});
  ASSERT_TRUE(h.ctx.stop());
  EXPECT_EQ(h.ctx.stop()->kind, WasiStop::Kind::Exit);
  EXPECT_EQ(h.ctx.stop()->code, 3);
}

TEST(Wasi, PollWaitsForTheEarliestClockUnlessAnFdIsReady) {
  Harness h;
  // A relative monotonic clock subscription: tag 0, clock id 1, and flags left 0 by the memset.
  auto clock_sub = [&](std::size_t at, std::uint64_t userdata, std::uint64_t timeout) {
    std::memset(h.memory.data() + at, 0, 48);
    h.put<std::uint64_t>(at, userdata);
    h.put<std::uint8_t>(at + 8, 0);
    h.put<std::uint32_t>(at + 16, 1);
    h.put<std::uint64_t>(at + 24, timeout);
  };
  clock_sub(1000, 7, 5000);
  clock_sub(1048, 8, 9000);
  // Neither clock is due, so poll sleeps the shorter wait, 5000, and reports only userdata 7.
  ASSERT_EQ(h.call("poll_oneoff", {1000, 2000, 2, 8}), 0u);
  EXPECT_EQ(h.sleeps, std::vector<std::uint64_t>{5000});
  EXPECT_EQ(h.get<std::uint32_t>(8), 1u);
  EXPECT_EQ(h.get<std::uint64_t>(2000), 7u);

  // Standard output is writable at once: no wait.
  std::memset(h.memory.data() + 1048, 0, 48);
  h.put<std::uint64_t>(1048, 9);
  h.put<std::uint8_t>(1048 + 8, 2);
  h.put<std::uint32_t>(1048 + 16, 1);
  ASSERT_EQ(h.call("poll_oneoff", {1000, 2000, 2, 8}), 0u);
  EXPECT_EQ(h.sleeps.size(), 1u);
  EXPECT_EQ(h.get<std::uint32_t>(8), 1u);
  EXPECT_EQ(h.get<std::uint64_t>(2000), 9u);
  // The event type sits at offset 10 of the event; 2 is fd_write.
  EXPECT_EQ(h.get<std::uint8_t>(2010), 2u);
  EXPECT_EQ(h.call("poll_oneoff", {1000, 2000, 0, 8}), wasi_errno::kInval);
  // Two 48-byte subscriptions from 4050 run past 4096.
  EXPECT_EQ(h.call("poll_oneoff", {4050, 2000, 2, 8}), wasi_errno::kFault);
}

}  // namespace wasi_test
}  // namespace cv::wasm
