/*
 * Turns a table file's text into row objects. JSON is tried first; only an array is used that way,
 * and each of its elements must be an object. Any other text is read as comma-separated lines
 * whose first non-blank line names the columns, and each later line becomes one object of text
 * cells.
 */
#include "cv-commands/json_tables.hpp"

#include <fmt/format.h>

#include "cv-core/json_read.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace {

// Splits at every comma and trims each cell, so "a, b," gives "a", "b" and "".
std::vector<std::string> split_cells(std::string_view line) {
  std::vector<std::string> cells;
  for (;;) {
    auto comma = line.find(',');
    cells.emplace_back(core::trim_white_space(line.substr(0, comma)));
    if (comma == std::string_view::npos) return cells;
    line.remove_prefix(comma + 1);
  }
}

}  // namespace

core::Result<std::vector<core::Json>> parse_json_or_lines_table(std::string_view text) {
  if (auto json = core::read_json(text); json && json->is_array()) {
    std::vector<core::Json> rows;
    for (auto& row : *json) {
      if (!row.is_object()) return core::fail("a JSON table is an array of objects");
      rows.push_back(std::move(row));
    }
    return rows;
  }
  std::vector<std::string> columns;
  std::vector<core::Json> rows;
  std::size_t row_number = 0;
  // The row_number test makes the loop run once even for empty text, which then ends in the "an
  // empty table" error.
  while (!text.empty() || row_number == 0) {
    auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    // Blank lines are neither parsed nor counted, so row numbers in errors count only non-blank
    // lines.
    if (!core::trim_white_space(line).empty()) {
      ++row_number;
      auto cells = split_cells(line);
      if (row_number == 1) {
        columns = std::move(cells);
      } else {
        if (cells.size() != columns.size())
          return core::failf("row {}: {} cells for {} columns", row_number, cells.size(), columns.size());
        core::Json row = core::Json::object();
        // A repeated column name keeps only the later cell.
        for (std::size_t i = 0; i < cells.size(); ++i) row[columns[i]] = std::move(cells[i]);
        rows.push_back(std::move(row));
      }
    }
    if (newline == std::string_view::npos) break;
  }
  // A header line with no data lines gives zero rows, not this error.
  if (columns.empty()) return core::fail("an empty table");
  return rows;
}

}  // namespace cv::commands
