// Reading one spec file: the read limits, the TOML parse, the value tree
// and the document's top-level keys.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/kinds.hpp"
#include "cv-core/toml.hpp"
#include "cv-spec/metadata.hpp"

namespace cv::spec {

/// The value tree of a spec file: tables are JSON objects (keys in byte
/// order), integers and floats stay apart, there is never a null.
using SpecValue = cv::core::Json;

inline constexpr std::size_t max_spec_file_bytes = 1048576;
inline constexpr std::uint32_t max_spec_depth = 32;
inline constexpr std::uint32_t max_spec_keys = 10000;
inline constexpr std::size_t max_spec_string_bytes = 262144;

/// Failure of load_spec_text; only a TOML syntax error carries a line.
struct SpecTextError {
  std::string message;
  std::optional<std::uint32_t> line;
  bool operator==(const SpecTextError&) const = default;
};

/// The object a document holds. Each kind's object joins here as its reader
/// lands; until then the body reader refuses the kind by name.
struct SpecBody {
  cv::core::SpecKind kind = cv::core::SpecKind::Layer;
};

struct SpecDocument {
  cv::core::SpecKind kind = cv::core::SpecKind::Layer;
  Metadata metadata;
  SpecBody body;
};

/// The top-level table of a spec file's text within the read limits.
std::expected<SpecValue, SpecTextError> load_spec_text(std::string_view text);

/// One TOML value (or the top-level table) as a SpecValue, at a depth, with
/// the key counter shared by the whole conversion.
std::expected<SpecValue, SpecTextError> convert_toml_value(const cv::core::toml::Value& value, std::uint32_t depth,
                                                           std::uint32_t& key_count);
std::expected<SpecValue, SpecTextError> convert_toml_value(const cv::core::toml::Table& table, std::uint32_t depth,
                                                           std::uint32_t& key_count);

/// The document of a top-level value; the error's message is the one text.
cv::core::Result<SpecDocument> read_spec_document(const SpecValue& value);

/// The body of a document of the kind from its spec table.
cv::core::Result<SpecBody> read_spec_body(cv::core::SpecKind kind, std::string_view name, const SpecValue& spec);

}  // namespace cv::spec
