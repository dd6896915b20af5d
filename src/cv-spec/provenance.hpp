// Provenance lines of explain: each explained key with its final value, then
// one line per contribution, the winning one first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cv-core/json_text.hpp"

namespace cv::spec {

struct ExplainStep {
  std::string file;
  std::optional<std::string> template_file;
  std::optional<std::string> use;
  std::vector<std::string> target_sets;
  std::optional<std::int64_t> precedence;
  std::optional<std::string> directive;  // never "set" or "absent"
  std::optional<core::Json> value;
};

struct ExplainEntry {
  std::string path;
  std::optional<core::Json> value;  // none: the key ends up removed
  std::vector<ExplainStep> steps;
};

/// One step of an answer (a value that is not an object reads as empty).
ExplainStep explain_step_from_json(const core::Json& value);
/// The entries of an explain answer's "entries" (none when not an array).
std::vector<ExplainEntry> explain_entries_from_json(const core::Json& answer);

/// "{path} = {value|(removed)}\n" per entry, then "  ← {source}{place}[ {value}]\n"
/// per step.
std::string format_provenance_lines(const std::vector<ExplainEntry>& entries);

}  // namespace cv::spec
