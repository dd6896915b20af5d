// The error of the plug-in host, its caches and its runs.
#pragma once

#include <array>
#include <chrono>
#include <expected>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "cv-core/error.hpp"

namespace cv::wasm {

/// The SHA-256 of a module's bytes: the key of the compiled-module caches.
struct ModuleId {
  std::array<std::uint8_t, 32> digest{};
  /// 64 lower-case hexadecimal digits.
  std::string hex() const;
  /// "ModuleId({hex})"
  std::string debug() const;
  bool operator==(const ModuleId&) const = default;
};

ModuleId module_digest(std::string_view bytes);

struct PluginError {
  enum class Kind {
    Compile,
    NotLoaded,
    Instantiate,
    Timeout,
    OutOfFuel,
    Exit,
    Trap,
    InvalidRequest,
    Rejected,
    Response,
    Cache,
  };
  Kind kind = Kind::Compile;
  std::string text;               // Compile, Instantiate, InvalidRequest, Rejected, Response; Trap's message
  ModuleId module;                // NotLoaded
  std::chrono::nanoseconds timeout{};  // Timeout
  std::int32_t code = 0;          // Exit
  std::string stderr_text;        // Exit, Trap: the bytes written, UTF-8 or not
  std::filesystem::path path;     // Cache
  std::string source;             // Cache: the operating-system error's text

  static PluginError compile(std::string text) { return {Kind::Compile, std::move(text)}; }
  static PluginError instantiate(std::string text) { return {Kind::Instantiate, std::move(text)}; }
  static PluginError invalid_request(std::string text) { return {Kind::InvalidRequest, std::move(text)}; }
  static PluginError response(std::string text) { return {Kind::Response, std::move(text)}; }
  static PluginError rejected(std::string text) { return {Kind::Rejected, std::move(text)}; }
  static PluginError not_loaded(const ModuleId& id) {
    PluginError e{Kind::NotLoaded};
    e.module = id;
    return e;
  }
  static PluginError cache(std::filesystem::path path, std::string source) {
    PluginError e{Kind::Cache};
    e.path = std::move(path);
    e.source = std::move(source);
    return e;
  }

  /// The display text ("compiling the module: {}", ...).
  std::string display() const;
  /// The variant and its fields ("Exit { code: 3, stderr: \"...\" }").
  std::string debug() const;
};

template <class T>
using PluginResult = std::expected<T, PluginError>;

/// The compact human form of a duration: "5s", "1.5s", "250ms", "3µs", "7ns".
std::string human_duration(std::chrono::nanoseconds d);

/// The error the command reports: the display text, once.
core::Error plugin_error_to_error(const PluginError& e);

}  // namespace cv::wasm
