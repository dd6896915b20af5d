/*
 * Reads the files a command line names and checks the file names a server supplies. Byte reads go
 * through read_file_bytes_into, which passes the size bound to core::read_regular_file_into; the
 * text reader adds a UTF-8 check, and the JSON and PEM readers build on it, so all share the same
 * limits and path-prefixed errors. Separately, last_name_part, answer_file_name and
 * check_answer_file_name reduce a server's file name to its last component and refuse names that
 * would be hidden or would not show as written.
 */
#include "cv-commands/arg_helpers.hpp"

#include <fmt/format.h>

#include "cv-commands/errors.hpp"
#include "cv-core/files.hpp"
#include "cv-core/io.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::commands {

core::Result<core::Selector> parse_selector_arg(std::string_view text) {
  auto parsed = core::parse_selector_text(text);
  // The parser's full error text becomes the message of the usage error.
  if (!parsed) return std::unexpected(invalid_selector_error(parsed.error().full()));
  return std::move(*parsed);
}

core::Result<std::string> read_text_file(const std::filesystem::path& path, std::size_t max_bytes) {
  std::string text = CV_TRY(read_file_bytes(path, max_bytes));
  if (!core::is_valid_utf8(text))
    return std::unexpected(error_with_cause(path.string(), core::Error("stream did not contain valid UTF-8")));
  return text;
}

namespace {

core::Error path_error(const std::filesystem::path& path, std::string_view reason) {
  return core::Error(fmt::format("{}: {}", path.string(), reason));
}

}  // namespace

core::Result<std::map<std::string, std::string>> parse_key_value_pairs(const std::vector<std::string>& texts) {
  std::map<std::string, std::string> pairs;
  for (const auto& text : texts) {
    auto eq = text.find('=');
    // eq == 0 rejects an empty key such as "=x"; splitting at the first "=" turns "a=b=c" into key
    // a and value "b=c".
    if (eq == std::string::npos || eq == 0) return std::unexpected(key_value_option_error(text));
    // Assigning by key lets a later pair of the same key replace an earlier one.
    pairs[text.substr(0, eq)] = text.substr(eq + 1);
  }
  return pairs;
}

std::filesystem::path resolve_cwd_path(const CommandContext& ctx, const std::filesystem::path& path) {
  // A relative path is joined to ctx.cwd: "a.json" with cwd /w gives /w/a.json.
  return path.is_absolute() ? path : ctx.cwd / path;
}

core::Result<std::string> read_pem_option_file(const std::filesystem::path& path) {
  auto text = read_text_file(path, core::kMaxPemFileBytes);
  if (!text) return text;
  // Sent or copied as it stands, unparsed; but an empty file is surely no
  // certificate or key, and would only be refused later, by the server or
  // the agent, without its name.
  if (core::trim_white_space(*text).empty()) return std::unexpected(path_error(path, "the file is empty"));
  return std::move(*text);
}

core::Result<std::string> read_text_file_bare(const std::filesystem::path& path) {
  auto text = core::read_utf8_file(path);
  // Only the message is kept, so the error gives the reason without the path.
  if (!text) return std::unexpected(core::Error(text.error().message()));
  return std::move(*text);
}

core::Result<std::string> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
  std::string bytes;
  CV_TRY(read_file_bytes_into(path, bytes, max_bytes));
  return bytes;
}

core::Status read_file_bytes_into(const std::filesystem::path& path, std::string& out, std::size_t max_bytes) {
  auto read = core::read_regular_file_into(path, max_bytes, out);
  // The path and the reader's error are combined by file_read_error.
  if (!read) return std::unexpected(file_read_error(path.string(), read.error()));
  return {};
}

core::Result<core::Json> read_json_file(const std::filesystem::path& path, std::size_t max_bytes) {
  std::string text = CV_TRY(read_text_file(path, max_bytes));
  auto value = core::read_json(text);
  // The parser's text follows the path as "{path}: {reason}".
  if (!value) return std::unexpected(path_error(path, value.error().text()));
  return std::move(*value);
}

std::optional<std::string_view> last_name_part(std::string_view name, std::string_view separators) {
  std::optional<std::string_view> last;
  std::size_t pos = 0;
  // Looping while pos <= size makes a trailing separator produce a final empty part, which is then
  // skipped, so "a/b/" gives "b".
  while (pos <= name.size()) {
    std::size_t end = name.find_first_of(separators, pos);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(pos, end - pos);
    // Empty and "." parts are skipped, so "a/./" gives "a".
    if (!part.empty() && part != ".") last = part;
    pos = end + 1;
  }
  // Only the final kept part is tested, so "a/../b" gives "b" while "a/.." gives nothing.
  if (last == "..") return std::nullopt;
  return last;
}

core::Result<std::optional<std::string>> answer_file_name(std::string_view name) {
  // The NUL byte is checked before splitting, so it fails wherever in the name it appears.
  if (name.find('\0') != std::string_view::npos)
    return core::failf("the file name {} holds a NUL byte", core::quote_text(name));
  auto last = last_name_part(name, "/\\");
  // Having no usable last part is not an error: the caller gets an empty optional.
  if (!last) return std::optional<std::string>();
  // Only the last part is checked, so "dir/.x" is refused because of ".x".
  CV_TRY(check_answer_file_name(*last));
  return std::optional<std::string>(std::string(*last));
}

core::Status check_answer_file_name(std::string_view file) {
  const auto refused = [&](std::string_view why) {
    return core::failf("the server's file name {} is refused: {}", core::quote_text(file), why);
  };
  if (file.starts_with('.')) return refused("it would make a hidden file");
  // The name is refused whenever core::shown_text would change it, meaning its shown form differs
  // from its bytes.
  if (core::shown_text(file) != file) return refused("it holds characters that do not show as they are");
  return {};
}

std::expected<std::vector<core::Json>, std::string> collect_object_table(std::vector<core::Json> elements) {
  for (const auto& e : elements)
    if (!e.is_object()) return std::unexpected(std::string("a JSON table is an array of objects"));
  return elements;
}

}  // namespace cv::commands
