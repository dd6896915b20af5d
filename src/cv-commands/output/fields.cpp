#include "cv-commands/output/fields.hpp"

#include <algorithm>

#include "cv-core/text.hpp"

namespace cv::commands {

std::string join_field_lines(std::span<const FieldEntry> entries, std::size_t width) {
  std::string out;
  std::string scratch;
  std::string label_scratch;
  for (const auto& e : entries) {
    // One line per entry: a label taken from an answer's key and a value
    // from an answer are shown by the one rule.
    const std::string_view label = core::shown_text(e.label, label_scratch);
    out += label;
    out += ':';
    if (width > label.size()) out += core::repeat_str(" ", width - label.size());
    out += ' ';
    out += core::shown_text(e.value, scratch);
    out += '\n';
  }
  return out;
}

std::string format_field_block(std::span<const FieldEntry> entries) {
  std::size_t width = 0;
  for (const auto& e : entries) width = std::max(width, core::shown_text(e.label).size());
  return join_field_lines(entries, width);
}

std::vector<FieldEntry> field_entries(const Json& item, std::span<const FieldSpec> specs) {
  std::vector<FieldEntry> entries;
  entries.reserve(specs.size());
  for (const auto& s : specs) entries.push_back({std::string(s.label), s.extract(item, s.key)});
  return entries;
}

std::string render_field_block(const Json& item, std::span<const FieldSpec> specs) {
  return format_field_block(field_entries(item, specs));
}

}  // namespace cv::commands
