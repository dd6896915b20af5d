/*
 * Reads import sources from disk and turns TOML, JSON and YAML text into value trees, giving every
 * failure the file's name. read_import_source bounds each read by kImportSourceMaxBytes and adds
 * the "reading {path}" context. list_import_directory returns a caller-filtered, sorted list of
 * entries. TOML goes through toml_table_to_json, which recurses into toml_value_to_json for every
 * nested value. JSON and YAML failures become import parse errors; JSON ones carry a line, YAML
 * ones none.
 */
#include "cv-spec/import/sources.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "cv-core/files.hpp"
#include "cv-core/io.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/import/layer.hpp"

namespace cv::spec {
namespace {

// Shared context text for file and directory failures; the path goes through shown_text before it
// is shown.
std::string reading(const std::filesystem::path& path) {
  return fmt::format("reading {}", core::shown_text(path.string()));
}

// Recurses with toml_table_to_json through arrays and tables. Array order is kept, and date-times
// become their TOML text because a JSON tree has no date-time type.
core::Json toml_value_to_json(const core::toml::Value& value) {
  using core::toml::Type;
  switch (value.type()) {
    case Type::string: return value.as_string();
    case Type::integer: return value.as_integer();
    case Type::floating: return value.as_float();
    case Type::boolean: return value.as_boolean();
    case Type::datetime: return core::toml::datetime_text(value.as_datetime());
    case Type::array: {
      core::Json out = core::Json::array();
      for (const auto& element : value.as_array()) out.push_back(toml_value_to_json(element));
      return out;
    }
    case Type::table: return toml_table_to_json(value.as_table());
  }
  // Reached only when the type matches none of the cases above; such a value becomes null.
  return nullptr;
}

}  // namespace

core::Result<std::string> read_import_source(const std::filesystem::path& path) {
  return core::add_context(core::read_utf8_file(path, kImportSourceMaxBytes), reading(path));
}

// status follows links, so a link to a regular file counts. A failed examination sets ec and the
// result is false, so the caller never opens the path.
bool is_regular_file_followed(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::status(path, ec)) && !ec;
}

core::Result<std::vector<std::filesystem::path>> list_import_directory(
    const std::filesystem::path& dir, const std::function<bool(const std::filesystem::path&)>& keep) {
  std::error_code ec;
  // The error_code constructor reports an unlistable directory through ec instead of throwing.
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return std::unexpected(core::os_error(ec.value()).context(reading(dir)));
  std::vector<std::filesystem::path> out;
  // A failed step stops the walk, and the entries gathered so far are still returned, not an
  // error.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;  // the listing cannot go on past a failed read
    if (keep(it->path())) out.push_back(it->path());
  }
  // directory_iterator order is unspecified; sorting by path makes the list the same on every run.
  std::ranges::sort(out);
  return out;
}

core::Json toml_table_to_json(const core::toml::Table& table) {
  core::Json out = core::Json::object();
  for (const auto& entry : table) out[entry.key] = toml_value_to_json(entry.value);
  return out;
}

core::Result<core::Json> read_toml_source(std::string_view name, std::string_view text) {
  auto document = core::toml::parse(text);
  if (!document) return std::unexpected(toml_parse_error(name, text, document.error()));
  return toml_table_to_json(document->root);
}

// The text is still needed by toml_parse_error on failure, so it is released only after a
// successful parse. Swapping with an empty string frees its buffer before the tree is built.
core::Result<core::Json> read_toml_source(std::string_view name, std::string&& text) {
  auto document = core::toml::parse(text);
  if (!document) return std::unexpected(toml_parse_error(name, text, document.error()));
  std::string().swap(text);
  return toml_table_to_json(document->root);
}

core::Result<core::Json> read_json_source(std::string_view name, std::string_view text) {
  // Integers beyond 64 bits are kept as wide integers rather than failing or losing precision.
  auto value = core::read_json(text, {.mark_wide_integers = true});
  if (!value)
    return std::unexpected(import_parse_error(
        fmt::format("{}: not valid JSON: {}", core::shown_text(name), value.error().text()),
        static_cast<std::uint32_t>(value.error().line)));
  return std::move(*value);
}

core::Result<core::YamlDocument> read_yaml_source(std::string_view name, std::string_view text,
                                                  core::YamlOptions options) {
  // Set after the caller's options are taken, so wide integers are marked whatever the caller
  // asked.
  options.mark_wide_integers = true;
  auto document = core::read_yaml(text, options);
  if (!document)
    return std::unexpected(import_parse_error(
        fmt::format("{}: not valid YAML: {}", core::shown_text(name), document.error().full()), std::nullopt));
  return std::move(*document);
}

}  // namespace cv::spec
