// How the YAML reader (yaml_read.hpp) turns one scalar into a value: the
// YAML 1.2 core schema, or Puppet's rules (Psych's YAML 1.1 scanner as
// Hiera data is loaded), and the tags each allows.
#pragma once

#include <string_view>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/yaml_read.hpp"

namespace cv::core {

/// One scalar as the parser gives it: its text (escapes and folding
/// resolved), whether it was written plain, and its resolved tag ("" when
/// untagged, "!" for the non-specific tag, "tag:yaml.org,2002:str" for
/// "!!str").
struct YamlScalar {
  std::string_view text;
  bool plain = true;
  std::string_view tag;
};

/// The scalar's value under the rules; an error text without a position
/// ("unsupported tag", "the scalar does not match its tag") when its tag is
/// refused. An integer beyond both 64-bit ranges is its nearest double, or
/// with `mark_wide_integers` a wide_integer (json_values.hpp).
Result<Json> resolve_yaml_scalar(const YamlScalar& scalar, YamlScalars rules, bool mark_wide_integers = false);

/// Whether a tag may stand on a mapping or sequence: "", "!" and the tag of
/// its own kind; under Puppet's rules also any tag Psych reads as a plain
/// collection (not a Ruby class, not another tag:yaml.org,2002 type).
bool yaml_collection_tag_allowed(std::string_view tag, bool mapping, YamlScalars rules);

}  // namespace cv::core
