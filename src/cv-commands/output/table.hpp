// The text-table printer: aligned columns counted in terminal columns (a
// wide CJK character or emoji takes two, a combining mark none:
// core::terminal_columns), two spaces between columns, trailing white space
// trimmed, "\n" line ends. The bytes are the same whatever standard output
// is.
// Cells are shown by the one rule for outside texts (core::shown_text):
// a row is one line whatever its texts hold.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/output/cells.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// One column: a header in capitals and the key shown (a member name, or a
/// JSON pointer beginning with "/"). A key ending in "_at" marks a timestamp.
struct TableColumn {
  std::string_view header;
  std::string_view key;
};

using Row = std::vector<std::string>;
/// A row of views, for tables written as they are laid out.
using RowView = std::vector<std::string_view>;

/// Per header, the terminal columns it takes.
std::vector<std::size_t> header_widths(const std::vector<std::string>& headers);

/// Appends one laid-out line: each cell but the last padded to its width
/// plus 2, trailing White_Space removed, then "\n".
void write_table_line(const std::vector<std::size_t>& widths, const Row& cells, std::string& out);

/// The header line and one line per row. Cells beyond the headers are
/// written but do not widen any column.
std::string format_table(const std::vector<std::string>& headers, const std::vector<Row>& rows);

/// format_table's text for `count` rows, handed to `write` in pieces of
/// about 64 KiB as it is laid out: a long table never exists whole.
/// `cells(k, row)` fills row k into a reused row, whose views must last
/// until the next call; it is asked twice per row (the column widths
/// first). Stops at the first failed write.
core::Status write_table(const std::vector<std::string>& headers, std::size_t count,
                         const std::function<void(std::size_t, RowView&)>& cells,
                         const std::function<core::Status(std::string_view)>& write);

/// One cell per column: cell_time for a key of at least 3 bytes ending in
/// "_at", the shown form of the URL (its password as "***") for a key
/// ending in "_url", cell_at otherwise.
Row row_cells(const Json& element, std::span<const TableColumn> columns);

/// One row per element of an array (no rows for anything else).
std::vector<Row> table_rows_from_json(const Json& items, std::span<const TableColumn> columns);

/// format_table over the rows of items under the columns' headers.
std::string render_json_table(const Json& items, std::span<const TableColumn> columns);

/// The headers of a column list.
std::vector<std::string> column_headers(std::span<const TableColumn> columns);

/// Appends every line of a text as two spaces, the line and "\n" (a final
/// line end does not make an empty line).
void append_indented(std::string& out, std::string_view text);

/// Appends a text of several lines from outside (a sample, a plug-in's
/// output, a page's text): its line breaks stay (a "\r" before one goes),
/// every other control character is escaped, so nothing else in it reaches
/// the terminal raw. Adds no line end of its own.
void append_shown_lines(std::string& out, std::string_view text);

}  // namespace cv::commands
