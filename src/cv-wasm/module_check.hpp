// What the engine does not check of a plug-in module, read from its
// sections before it is compiled: every import is one of the WASI preview 1
// functions with its exact type, "_start" is a function without parameters
// and results, there is at most one memory and at most four tables, and the
// initial memory fits the memory limit. The memory's declared maximum is
// capped at the limit in the bytes handed to the engine, so that growth
// beyond it fails inside the module, and a start function is called by the
// host after instantiation instead of by the engine during it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cv-core/error.hpp"

namespace cv::wasm {

inline constexpr std::uint64_t kWasmPageSize = 65536;

struct CheckedModule {
  /// The module to compile: the bytes given, with the memory maximum capped.
  std::string bytes;
  /// An import outside the 46 WASI functions, or of another type (the
  /// module cannot be instantiated).
  std::optional<std::string> import_error;
  /// More memories or tables than a run allows, or an initial memory above
  /// the limit (instantiation traps).
  std::optional<std::string> limit_error;
  /// "_start" missing or of another type (the call fails).
  std::optional<std::string> start_error;
  /// The export under which `bytes` offer the module's start function, to
  /// be called after instantiation: the start section is taken out, so that
  /// the function runs when its instance's memory can be reached.
  std::optional<std::string> start_export;
};

/// Reads the module's sections. A module that cannot be read is an error
/// (its text is the compile error shown).
core::Result<CheckedModule> check_module(std::string_view bytes, std::uint64_t memory_limit);

}  // namespace cv::wasm
