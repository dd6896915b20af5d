// Field blocks: "label:" padded to the longest label (counted in bytes), one
// space and the value, one line per entry.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/output/cells.hpp"

namespace cv::commands {

struct FieldEntry {
  std::string label;
  std::string value;
};

/// "{label}:{pad} {value}\n" per entry with pad = width - label bytes. A
/// label longer than the width gets no padding.
std::string join_field_lines(std::span<const FieldEntry> entries, std::size_t width);

/// join_field_lines with the width of the longest label.
std::string format_field_block(std::span<const FieldEntry> entries);

/// A field of a block that is data: a label, the extractor that turns the
/// shown object into the value, and the key it reads.
using FieldExtractor = std::string (*)(const Json& item, std::string_view key);

struct FieldSpec {
  std::string_view label;
  FieldExtractor extract;
  std::string_view key;
};

/// The entries of a data block over one object.
std::vector<FieldEntry> field_entries(const Json& item, std::span<const FieldSpec> specs);

/// format_field_block of field_entries.
std::string render_field_block(const Json& item, std::span<const FieldSpec> specs);

}  // namespace cv::commands
