/*
 * Gathers the "#" comments of a TOML source text and files them under key paths in a
 * SourceComments. collect_source_comments parses the text and starts walk_source_table at the
 * root. The walk pushes one path segment per entry and pops it again, recursing into header tables
 * and arrays of tables. add_leading and next_comment_line split each decoration text into trimmed
 * comment lines. One path vector is shared by the whole walk, so every push must be popped before
 * the next sibling is visited.
 */
#include "cv-spec/canonical_comments.hpp"

#include "cv-core/text.hpp"

namespace cv::spec {
namespace {

namespace toml = core::toml;

// The map entry is created only when a first comment line turns up, so a decoration of blank lines
// leaves no empty vector behind. Lines are appended, so the entry prefix and then the table prefix
// at the same path end up in one list, in that order.
void add_leading(SourceComments& comments, const KeyPath& path, std::string_view decoration) {
  if (decoration.empty()) return;
  std::size_t pos = 0;
  std::vector<std::string>* lines = nullptr;
  while (auto line = next_comment_line(decoration, pos)) {
    if (!lines) lines = &comments.leading[path];
    lines->emplace_back(*line);
  }
}

}  // namespace

// Lines are split at '\n' only; a '\r' before it goes with the trim. Lines that do not start with
// "#" after trimming are skipped, so one call can step over several lines.
std::optional<std::string_view> next_comment_line(std::string_view text, std::size_t& pos) {
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Moving past the newline, or to the end when there is none, makes pos grow on every turn, so
    // the loop always ends.
    pos = end < text.size() ? end + 1 : end;
    line = core::trim_white_space(line);
    if (line.starts_with('#')) return line;
  }
  return std::nullopt;
}

void walk_source_table(const toml::Table& table, KeyPath& path, SourceComments& comments) {
  for (const toml::Entry& entry : table) {
    path.push_back(entry.key);
    add_leading(comments, path, entry.prefix);
    const toml::Value& value = entry.value;
    // Inline tables are excluded here, so they fall through to the suffix branch like any value
    // written on its key's line.
    if (value.is_table() && value.as_table().kind() != toml::TableKind::inline_table) {
      add_leading(comments, path, value.as_table().prefix());
      walk_source_table(value.as_table(), path, comments);
    } else if (value.is_array() && value.as_array().of_tables()) {
      std::size_t i = 0;
      for (const toml::Value& element : value.as_array()) {
        path.push_back(std::to_string(i++));
        add_leading(comments, path, element.as_table().prefix());
        walk_source_table(element.as_table(), path, comments);
        path.pop_back();
      }
    } else if (std::string_view note = core::trim_white_space(entry.suffix); note.starts_with('#')) {
      comments.inline_comments[path] = std::string(note);
    }
    path.pop_back();
  }
}

SourceComments collect_source_comments(std::string_view text) {
  auto doc = toml::parse(text);
  // A text the parser rejects gives empty comments rather than an error.
  if (!doc) return {};
  return collect_source_comments(*doc);
}

SourceComments collect_source_comments(const toml::Document& doc) {
  SourceComments comments;
  KeyPath path;
  walk_source_table(doc.root, path, comments);
  std::size_t pos = 0;
  while (auto line = next_comment_line(doc.trailing, pos)) comments.trailing.emplace_back(*line);
  return comments;
}

}  // namespace cv::spec
