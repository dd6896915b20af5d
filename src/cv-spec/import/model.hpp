// What every importer shares: the options of an import command, the draft of
// one layer an importer fills, the record of one produced layer file, and
// the two errors of a failed source (a parse error with its line, a document
// with no TOML form).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::spec {

/// The options of one import command (the Hiera import makes one per data
/// file).
struct ImportOptions {
  std::string owner = "admins";
  /// Directory of the layer files below the working-copy root, "/"-separated;
  /// trailing "/" characters are allowed.
  std::string prefix = "layers/imported";
  /// The selector's JSON form; absent selects every host.
  std::optional<core::Json> selector;
  std::int64_t precedence = 400;

  bool operator==(const ImportOptions&) const = default;
};

/// A file written beside a layer (the Beats import's routes and secrets).
struct ImportedFile {
  std::string path;  // below the working-copy root
  std::string content;

  bool operator==(const ImportedFile&) const = default;
};

/// One layer as an importer builds it, before rendering.
struct LayerDraft {
  std::string name;    // metadata name, usually from imported_layer_name
  std::string path;    // below the working-copy root, usually from layer_file_path
  std::string source;  // what the layer came from, as messages name it
  std::vector<std::string> warnings;
  std::string agent_kind;  // "logstash", "vector", "telegraf" or "elastic-agent"
  /// Spec keys the importer sets itself (tags, routes); precedence,
  /// agentKind, selector and instances are always replaced.
  core::Json spec = core::Json::object();
  /// Instance key to instance table ({"options": ...}).
  core::Json instances = core::Json::object();
};

/// One produced layer file.
struct ImportedLayer {
  std::string source;
  std::string path;
  std::string content;  // the whole TOML text
  std::vector<std::string> instances;  // ascending byte order
  std::vector<ImportedFile> files;
  std::vector<std::string> secrets;  // names of the Secret documents made
  std::vector<std::string> warnings;

  bool operator==(const ImportedLayer&) const = default;
};

/// Detail of the error of a source file that does not parse; the error's
/// message is the whole text (source name and location included).
class ImportParseError final : public core::ErrorDetail {
 public:
  explicit ImportParseError(std::optional<std::uint32_t> line) : line(line) {}
  std::optional<std::uint32_t> line;  // 1-based, when known
};
core::Error import_parse_error(std::string message, std::optional<std::uint32_t> line);

/// The error of an import that made nothing, with the warnings that say
/// why (a level skipped, modules not imported): the message, then a line
/// "  warning: {}" per warning, its control characters escaped.
core::Error error_with_warnings(std::string message, const std::vector<std::string>& warnings);

/// Detail of the error of a produced document with no TOML form; the
/// message is "not representable as TOML: {}".
class NotToml final : public core::ErrorDetail {};
core::Error not_toml_error(std::string_view reason);

}  // namespace cv::spec
