// The disk cache of compiled modules: one file a module and engine, named
// by the module's digest and the engine's fingerprint. A file carries a
// header of its own before the engine's serialised code, because the engine
// aborts on a damaged payload: only bytes that this program wrote for this
// module, unchanged since, ever reach the engine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cv-wasm/plugin_error.hpp"

namespace cv::wasm {

/// The version of the file layout below; part of the fingerprint.
inline constexpr std::uint32_t kCompiledFormat = 1;

/// SipHash-1-3 (keys 0) over what decides whether compiled code fits an
/// engine: its version, its settings, the file layout and the memory limit
/// that was compiled into the module's bytes.
std::uint64_t engine_fingerprint(std::string_view engine_version, std::string_view engine_settings,
                                 std::uint64_t memory_limit);

/// "{module digest}-{fingerprint:016x}.cwasm"
std::string compiled_file_name(const ModuleId& id, std::uint64_t fingerprint);

/// The file's content: the magic "cvcwasm\0", the layout version (4 bytes,
/// little-endian), the module's digest and the payload's SHA-256, then the
/// payload.
std::string compiled_file_content(const ModuleId& id, std::string_view payload);

/// The payload of a file written for the module, when its header holds and
/// the payload still has its digest.
std::optional<std::string_view> compiled_file_payload(std::string_view content, const ModuleId& id);

/// The file's content when it is a regular file of this user (a link is
/// not followed); nothing otherwise, or when it cannot be read.
std::optional<std::string> read_compiled_file(const std::filesystem::path& path);

/// Writes the file through "tmp{process id}-{counter}" beside it, renamed
/// over it: concurrent writers never see each other's half-written files.
/// Errors: `Cache` with the temporary path (creating or writing it) or the
/// final path (the rename; the temporary file is then left behind).
PluginResult<void> write_compiled_file(const std::filesystem::path& path, std::string_view content);

}  // namespace cv::wasm
