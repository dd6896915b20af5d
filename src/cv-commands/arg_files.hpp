// Readers of what a command line names: KEY=VALUE pairs, and raw or JSON
// files given relative to the directory the command was started in (text
// files: read_text_file of arg_helpers.hpp).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cv-commands/context.hpp"
#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::commands {

/// Each text split at its first "=" (the value may be empty or hold "="),
/// sorted by key, the last pair of a key winning. A text without "=" or with
/// an empty key is the usage error "expected KEY=VALUE, got {}" (quoted).
core::Result<std::map<std::string, std::string>> parse_key_value_pairs(const std::vector<std::string>& texts);

/// The path joined to the command's current directory; an absolute path
/// stands alone.
std::filesystem::path resolve_cwd_path(const CommandContext& ctx, const std::filesystem::path& path);

/// The whole file as bytes; "{path}: {system reason}".
core::Result<std::string> read_file_bytes(const std::filesystem::path& path);
/// The file as exactly one JSON value of any type (white space may follow);
/// "{path}: {reason}".
core::Result<core::Json> read_json_file(const std::filesystem::path& path);

}  // namespace cv::commands
