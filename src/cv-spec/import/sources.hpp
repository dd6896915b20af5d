// Reading the sources of an import: whole files as UTF-8 text, the chosen
// entries of a directory in byte order of their names, and TOML files as
// value trees. Errors name the file with its control characters escaped.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/toml.hpp"
#include "cv-core/yaml_read.hpp"

namespace cv::spec {

/// The largest source file an importer reads: the YAML reader's bound,
/// which TOML, JSON and Logstash sources share, so that a source is judged
/// by its size before a byte of it is read.
inline constexpr std::size_t kImportSourceMaxBytes = core::kYamlMaxTextBytes;

/// "reading {path}" over the reason: a file that cannot be read, is larger
/// than kImportSourceMaxBytes ("larger than {} bytes", told before it is
/// read), or whose bytes are not UTF-8.
core::Result<std::string> read_import_source(const std::filesystem::path& path);

/// A regular file once links are followed; a path that cannot be examined
/// (or a FIFO, a device) is none, so it is never opened.
bool is_regular_file_followed(const std::filesystem::path& path);

/// The entries of `dir` that `keep` accepts, sorted by path (byte order of
/// the names); entries that cannot be read are passed over. A directory
/// that cannot be listed is the error "reading {dir}" over the reason.
core::Result<std::vector<std::filesystem::path>> list_import_directory(
    const std::filesystem::path& dir, const std::function<bool(const std::filesystem::path&)>& keep);

/// A TOML table as a value tree: tables become objects (keys in byte order),
/// date-times their TOML text ("1979-05-27T07:32:00Z"), everything else
/// its JSON counterpart.
core::Json toml_table_to_json(const core::toml::Table& table);

/// The TOML text as a value tree, or toml_parse_error's error for `name`.
core::Result<core::Json> read_toml_source(std::string_view name, std::string_view text);
/// The same of a text handed over, released once parsed: the text, the
/// parsed document and the tree are never held at once (a source of one
/// long value is then at most twice in memory).
core::Result<core::Json> read_toml_source(std::string_view name, std::string&& text);

/// The JSON text as a value tree (an integer beyond 64 bits kept as a wide
/// integer), or the ImportParseError "{name}: not valid JSON: {reason}".
core::Result<core::Json> read_json_source(std::string_view name, std::string_view text);

/// The YAML text's document (an integer beyond 64 bits kept as a wide
/// integer, whatever `options` say), or the ImportParseError "{name}: not
/// valid YAML: {reason}".
core::Result<core::YamlDocument> read_yaml_source(std::string_view name, std::string_view text,
                                                  core::YamlOptions options);

}  // namespace cv::spec
