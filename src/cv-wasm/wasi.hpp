// WASI preview 1 ("wasi_snapshot_preview1") for one plug-in run: the 46
// functions over a view of the module's linear memory, with file
// descriptors 0-2 only (standard input from memory, standard output and
// error into bounded in-memory pipes), no preopened directory, a frozen wall
// clock and a deterministic random source.
//
// The functions know nothing of the engine: the engine hands each call its
// arguments (as 64-bit integers) and a fresh view of the memory, and after
// each call looks at stop(): a proc_exit or a refused pipe write records why
// the run must end, and the engine then ends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cv::wasm {

/// The module's linear memory as it is at the moment of a call.
struct MemoryView {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

/// WASI error numbers the functions answer.
namespace wasi_errno {
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kAcces = 2;
inline constexpr std::uint32_t kBadf = 8;
inline constexpr std::uint32_t kFault = 21;
inline constexpr std::uint32_t kInval = 28;
inline constexpr std::uint32_t kIo = 29;
inline constexpr std::uint32_t kNosys = 52;
inline constexpr std::uint32_t kNotdir = 54;
inline constexpr std::uint32_t kNotsock = 57;
inline constexpr std::uint32_t kNotsup = 58;
inline constexpr std::uint32_t kSpipe = 70;
inline constexpr std::uint32_t kNotcapable = 76;
}  // namespace wasi_errno

/// Why a run must end now.
struct WasiStop {
  enum class Kind { Exit, Failure } kind = Kind::Exit;
  std::int32_t code = 0;  // Exit
  std::string message;    // Failure
};

/// "write beyond capacity of MemoryOutputPipe"
inline constexpr std::string_view kPipeFullMessage = "write beyond capacity of MemoryOutputPipe";

struct WasiSetup {
  std::string stdin_bytes;
  std::size_t stdout_capacity = 33554432;
  std::size_t stderr_capacity = 65536;
  std::vector<std::string> args{"module"};
  std::vector<std::string> env;  // "NAME=VALUE"
  std::int64_t wall_seconds = 0;   // the frozen wall clock
  std::uint32_t wall_nanos = 0;
  /// Nanoseconds of the monotonic clock.
  std::function<std::uint64_t()> monotonic_ns;
  /// Waits for poll_oneoff; the engine ends the wait early at the run's
  /// deadline.
  std::function<void(std::uint64_t nanoseconds)> sleep;
};

class WasiContext {
 public:
  explicit WasiContext(WasiSetup setup);

  const std::string& stdout_bytes() const { return out_[1]; }
  const std::string& stderr_bytes() const { return out_[2]; }
  const std::optional<WasiStop>& stop() const { return stop_; }
  /// The first stop ends the run; a later one (an exit after a refused
  /// write, made before the engine stopped the module) changes nothing.
  void record_stop(WasiStop stop) {
    if (!stop_) stop_ = std::move(stop);
  }

  // The deterministic random sequence 0x00..0x1f, repeating.
  std::uint8_t next_random();

  // ---- state the functions share (wasi.cpp) ----
  WasiSetup setup_;
  std::size_t stdin_pos_ = 0;
  std::string out_[3];
  int slots_[3] = {0, 1, 2};  // which stream each descriptor names; -1 closed
  std::uint8_t random_next_ = 0;
  std::optional<WasiStop> stop_;
};

/// One WASI function: its parameter types ('i' i32, 'I' i64), whether it
/// returns an errno (i32; proc_exit returns nothing) and its body.
struct WasiFunction {
  std::string_view name;
  std::string_view params;
  bool returns_errno = true;
  std::uint32_t (*call)(WasiContext& ctx, MemoryView memory, const std::uint64_t* args) = nullptr;
};

/// The 46 functions, by name.
std::span<const WasiFunction> wasi_functions();
const WasiFunction* find_wasi_function(std::string_view name);

}  // namespace cv::wasm
