// Readers of what a command line names, shared by several command families:
// selectors, KEY=VALUE pairs, and raw, text or JSON files given relative to
// the directory the command was started in.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/context.hpp"
#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/selector.hpp"

namespace cv::commands {

/// A label selector in the short form, or the usage error
/// "invalid selector: {}" with the parser's message.
core::Result<core::Selector> parse_selector_arg(std::string_view text);

/// The whole file as UTF-8 text, or "{path}: {system error}" (for text that
/// is not UTF-8: "stream did not contain valid UTF-8").
core::Result<std::string> read_text_file(const std::filesystem::path& path);

/// Each text split at its first "=" (the value may be empty or hold "="),
/// sorted by key, the last pair of a key winning. A text without "=" or with
/// an empty key is the usage error "expected KEY=VALUE, got {}" (quoted).
core::Result<std::map<std::string, std::string>> parse_key_value_pairs(const std::vector<std::string>& texts);

/// The path joined to the command's current directory; an absolute path
/// stands alone.
std::filesystem::path resolve_cwd_path(const CommandContext& ctx, const std::filesystem::path& path);

/// A file of certificates or a key (PEM) that an option names, read by the
/// bounded regular-file reader: a pipe or a device is refused at once,
/// never waited on or read without end, and so is a file of more than
/// 16 MiB, one that is not UTF-8 and one that is empty (or white space
/// alone: "the file is empty"); "{path}: {reason}".
core::Result<std::string> read_pem_option_file(const std::filesystem::path& path);

/// The whole file as UTF-8 text, or the reason alone (without the path).
core::Result<std::string> read_text_file_bare(const std::filesystem::path& path);
/// The whole file as bytes; "{path}: {system reason}".
core::Result<std::string> read_file_bytes(const std::filesystem::path& path);
/// The same into `out`, reusing its buffer (a loop over many files).
core::Status read_file_bytes_into(const std::filesystem::path& path, std::string& out);
/// The file as exactly one JSON value of any type (white space may follow);
/// "{path}: {reason}".
core::Result<core::Json> read_json_file(const std::filesystem::path& path);

/// The last part of `name` between any of the `separators`, empty and "."
/// parts dropped; nothing when there is none or it is "..".
std::optional<std::string_view> last_name_part(std::string_view name, std::string_view separators);
/// The file name a server gives for a file it sends: the last component of
/// `name` when "/" and "\" both separate (see last_name_part), checked by
/// check_answer_file_name. A NUL byte is an error: no file can carry that
/// name, and the system would cut it there.
core::Result<std::optional<std::string>> answer_file_name(std::string_view name);
/// A file name the server chose, refused when it would make a hidden or
/// deceptive file: one that begins with "." (".bash_profile") or holds a
/// character the one rule for outside texts escapes (core::shown_text:
/// controls, bidi controls, invisible characters, bytes that are not
/// UTF-8), so that every name written shows as it is.
core::Status check_answer_file_name(std::string_view file);

/// The elements as objects, or "a JSON table is an array of objects".
std::expected<std::vector<core::Json>, std::string> collect_object_table(std::vector<core::Json> elements);

}  // namespace cv::commands
