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

/// The bound of a file a command line names, where its command knows of no
/// other: a definition sent to the server, a recording, a MIB module, a
/// secret's value (the importers' sources and PEM files take the same).
inline constexpr std::size_t kMaxNamedFileBytes = std::size_t{16} << 20;

/// Every file a command line names is read by the bounded regular-file
/// reader (core::read_regular_file): a pipe or a device is refused at once
/// ("not a regular file"), never waited on or read without end, and so is a
/// file of more than `max_bytes` ("larger than {} bytes", judged by its size
/// before a byte is read); every error reads "{path}: {reason}".
///
/// The whole file as UTF-8 text (for text that is not UTF-8: "stream did
/// not contain valid UTF-8").
core::Result<std::string> read_text_file(const std::filesystem::path& path, std::size_t max_bytes = kMaxNamedFileBytes);

/// Each text split at its first "=" (the value may be empty or hold "="),
/// sorted by key, the last pair of a key winning. A text without "=" or with
/// an empty key is the usage error "expected KEY=VALUE, got {}" (quoted).
core::Result<std::map<std::string, std::string>> parse_key_value_pairs(const std::vector<std::string>& texts);

/// The path joined to the command's current directory; an absolute path
/// stands alone.
std::filesystem::path resolve_cwd_path(const CommandContext& ctx, const std::filesystem::path& path);

/// A file of certificates or a key (PEM) that an option names, read as
/// read_text_file reads, up to 16 MiB; an empty one (or white space alone)
/// is refused too: "the file is empty".
core::Result<std::string> read_pem_option_file(const std::filesystem::path& path);

/// A file of the host that a command reads itself (logstash.yml below
/// --root), not one a command line names: the whole file as UTF-8 text,
/// or the reason alone (without the path).
core::Result<std::string> read_text_file_bare(const std::filesystem::path& path);
/// The whole file as bytes, read as read_text_file reads.
core::Result<std::string> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes = kMaxNamedFileBytes);
/// The same into `out`, reusing its buffer (a loop over many files).
core::Status read_file_bytes_into(const std::filesystem::path& path, std::string& out,
                                  std::size_t max_bytes = kMaxNamedFileBytes);
/// The file, read as read_text_file reads, as exactly one JSON value of any
/// type (white space may follow); "{path}: {reason}".
core::Result<core::Json> read_json_file(const std::filesystem::path& path, std::size_t max_bytes = kMaxNamedFileBytes);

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
