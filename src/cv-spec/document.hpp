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
#include "cv-spec/bodies.hpp"
#include "cv-spec/metadata.hpp"
#include "cv-spec/objects/journey.hpp"
#include "cv-spec/objects/pipeline.hpp"
#include "cv-spec/objects/placement.hpp"
#include "cv-spec/objects/policies.hpp"
#include "cv-spec/objects/secret.hpp"
#include "cv-spec/objects/targets.hpp"
#include "cv-spec/objects/usage.hpp"
#include "cv-spec/objects/workload.hpp"
#include "cv-spec/settings.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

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

/// The object a document holds: one alternative per SpecKind, in SpecKind
/// order. A typed kind reads its record by the record's field table; the
/// body reader and writer follow from this list.
using SpecBody = std::variant<Layer,                   // Layer
                              Route,                   // Route
                              Secret,                  // Secret
                              Journey,                 // Journey
                              Usage,                   // Usage
                              Workload,                // Workload
                              RolloutPolicy,           // RolloutPolicy
                              ApprovalPolicy,          // ApprovalPolicy
                              Settings,                // Settings
                              Placement,               // Placement
                              Template,                // Template
                              Targets,                 // Targets
                              Pipeline,                // Pipeline
                              Attachment>;             // Attachment

struct SpecDocument {
  cv::core::SpecKind kind = cv::core::SpecKind::Layer;
  Metadata metadata;
  SpecBody body;
};

/// The top-level table of a spec file's text within the read limits.
std::expected<SpecValue, SpecTextError> load_spec_text(std::string_view text);
/// Its two steps, for a caller that also needs the parse (the comments of
/// the canonical text): the size limit and the TOML parse, then the value
/// tree within the other limits.
std::expected<cv::core::toml::Document, SpecTextError> parse_spec_text(std::string_view text);
std::expected<SpecValue, SpecTextError> spec_value_of(const cv::core::toml::Document& doc);


/// The document of a top-level value; the error's message is the one text.
cv::core::Result<SpecDocument> read_spec_document(const SpecValue& value);

/// The body of a document of the kind from its spec table; `name` is the
/// document's metadata name (it picks the Settings object).
cv::core::Result<SpecBody> read_spec_body(cv::core::SpecKind kind, std::string_view name, const SpecValue& spec);

/// The JSON form of a body, by the writer of the object it holds.
SpecValue spec_body_to_json(const SpecBody& body);
/// {"apiVersion": "v1", "kind", "metadata", "spec"}.
SpecValue spec_to_json(const SpecDocument& document);

}  // namespace cv::spec
