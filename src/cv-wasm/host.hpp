// The plug-in host: one engine (the V8 library loaded at run time), the
// in-memory cache of compiled modules, and the epoch thread `cv-wasm-epoch`
// that ends a run at its deadline. One plug-in command creates one host,
// runs one module once and destroys the host.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cv-core/engine_abi.h"
#include "cv-core/rfc3339.hpp"
#include "cv-wasm/messages.hpp"
#include "cv-wasm/plugin_error.hpp"

namespace cv::wasm {

/// The largest request a host takes (32 MiB): what the plug-in commands
/// read from files is bounded by it too, since no more can be sent.
inline constexpr std::size_t kMaxRequestBytes = 33554432;

struct HostConfig {
  std::optional<std::uint64_t> fuel;
  std::optional<std::filesystem::path> compiled_dir;
  std::chrono::nanoseconds timeout = std::chrono::seconds(5);
  std::uint64_t memory_limit = 536870912;
  std::size_t stdout_capacity = 33554432;
  std::size_t request_limit = kMaxRequestBytes;
  std::size_t module_cache_capacity = 8;
};

/// The process's engine library (cv-core/engine_library), its failure as a
/// `Compile` error; `path` overrides the place (tests).
PluginResult<const cv_engine_api*> load_engine(const std::optional<std::filesystem::path>& path = std::nullopt);

/// A module compiled in a host's engine, with what its section check found;
/// shared by the host's cache and the runs that use it.
struct PreparedModule;

/// What a caller gives to get a module: its bytes, or the identifier of a
/// module the host's cache holds.
using ModuleSource = std::variant<std::string_view, ModuleId>;

class PluginHost {
 public:
  static PluginResult<std::unique_ptr<PluginHost>> create(HostConfig config);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  const HostConfig& config() const;
  /// Whether the in-memory cache holds the module.
  bool lookup_cached_module(const ModuleId& id) const;
  /// Compiles the module into the cache (once: from the disk cache when it
  /// holds the module's code) and gives its identifier.
  PluginResult<ModuleId> compile_and_cache_module(std::string_view bytes);
  /// The cached module: compiled first when the source holds bytes;
  /// `NotLoaded` for an identifier the cache does not hold.
  PluginResult<std::shared_ptr<const PreparedModule>> get_or_compile_module(const ModuleSource& source);

  /// Runs the module once with the request on standard input; the standard
  /// output of a successful run.
  PluginResult<std::string> run_plugin_module(const ModuleSource& source, std::string_view request,
                                              const core::DateTime& run_time);

  /// What a run's sandbox is given; plug-in runs get one argument "module"
  /// and no environment.
  struct SandboxInputs {
    std::string stdin_bytes;
    std::vector<std::string> args{"module"};
    std::vector<std::string> env;
    core::DateTime run_time;
  };
  /// run_plugin_module without the request limit, with the sandbox's inputs
  /// given; `output`, when given, receives the standard output whatever the
  /// outcome (conformance tests compare it after a non-zero exit).
  PluginResult<std::string> run_sandbox(const ModuleSource& source, SandboxInputs inputs, std::string* output);

  /// How many times this host compiled module bytes (a load of the disk
  /// cache is none).
  std::size_t compilations() const;

  struct Impl;

 private:
  explicit PluginHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// The current time, for runs without a default_time (injectable).
using Clock = std::function<std::chrono::system_clock::time_point()>;

PluginResult<core::DateTime> parse_default_time(std::string_view text);

PluginResult<TelegrafParseResponse> run_telegraf_parser(PluginHost& host, std::string_view module,
                                                        TelegrafParseRequest request, const Clock& now);
PluginResult<VrlResponse> run_vrl_program(PluginHost& host, std::string_view module, VrlRequest request,
                                          const Clock& now);

}  // namespace cv::wasm
