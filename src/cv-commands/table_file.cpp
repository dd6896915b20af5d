/*
 * Reads a lookup table given either as a JSON array, handed to collect_object_table, or as
 * comma-separated lines whose first non-blank line names the columns. Each later non-blank line
 * becomes a JSON object mapping column names to trimmed cell strings.
 */
#include "cv-commands/table_file.hpp"

#include "cv-commands/arg_helpers.hpp"

#include <fmt/format.h>

#include "cv-core/json_read.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace {

// Splits at every comma with no quoting and trims each cell; n commas give n+1 cells, so "a,"
// gives ["a", ""].
std::vector<std::string> cells_of(std::string_view line) {
  std::vector<std::string> cells;
  std::size_t pos = 0;
  while (true) {
    std::size_t comma = line.find(',', pos);
    cells.emplace_back(core::trim_white_space(line.substr(pos, comma == std::string_view::npos ? comma : comma - pos)));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return cells;
}

}  // namespace

std::expected<std::vector<core::Json>, std::string> parse_json_or_lines_table(std::string_view text) {
  // Text that parses as JSON but is not an array, such as an object, falls through to the line
  // reader.
  if (auto value = core::read_json(text); value && value->is_array()) {
    std::vector<core::Json> elements(value->begin(), value->end());
    return collect_object_table(std::move(elements));
  }
  std::vector<std::string> columns;
  std::vector<core::Json> rows;
  std::size_t row_number = 0;
  for (std::string_view line : core::split_lines(text)) {
    if (core::trim_white_space(line).empty()) continue;
    ++row_number;
    std::vector<std::string> cells = cells_of(line);
    if (row_number == 1) {
      columns = std::move(cells);
      continue;
    }
    if (cells.size() != columns.size())
      return std::unexpected(fmt::format("row {}: {} cells for {} columns", row_number, cells.size(), columns.size()));
    core::Json row = core::Json::object();
    // A repeated column name overwrites: header a,a with row 1,2 gives {"a": "2"}.
    for (std::size_t i = 0; i < columns.size(); ++i) row[columns[i]] = cells[i];
    rows.push_back(std::move(row));
  }
  // Only text of blank lines is empty; a header alone gives no rows and no error.
  if (row_number == 0) return std::unexpected(std::string("an empty table"));
  return rows;
}

}  // namespace cv::commands
