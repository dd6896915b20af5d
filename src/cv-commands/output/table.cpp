/*
 * Lays out rows of cells as aligned text. Widths are measured in terminal columns on the form
 * core::shown_text gives each cell. A first pass widens every column to its longest cell, then
 * append_table_line writes each line with the padding it has built up and trims the line's end.
 * format_table builds the whole text at once. write_table asks a callback for every row twice and
 * hands the text out in pieces of about 64 KiB. The JSON helpers turn an array of objects into
 * rows by column key.
 */
#include "cv-commands/output/table.hpp"

#include <algorithm>

#include "cv-core/text.hpp"
#include "cv-core/url.hpp"
#include "cv-core/utf8.hpp"

namespace cv::commands {

// Headers are measured as given, in columns and not bytes: "\xC3\xBC" is two bytes but counts as
// 1.
std::vector<std::size_t> header_widths(const std::vector<std::string>& headers) {
  std::vector<std::size_t> widths;
  widths.reserve(headers.size());
  for (const auto& h : headers) widths.push_back(core::terminal_columns(h));
  return widths;
}

namespace {

// A cell as the table shows it: its texts come from answers and files, so
// a line feed would split the row and an escape sequence would reach the
// terminal; shown by the one rule.
std::string_view shown_cell(std::string_view cell, std::string& scratch) {
  return core::shown_text(cell, scratch);
}

template <class Cells>
void append_table_line(const std::vector<std::size_t>& widths, const Cells& cells, std::string& out) {
  const std::size_t start = out.size();
  // Padding is written only before a cell that is not empty: the padding
  // of empty last cells would be trimmed again at once.
  std::size_t padding = 0;
  std::string scratch;
  // Padding owed by earlier cells carries forward. With widths {6, 4} and cells {"db", "-"}, "db"
  // leaves 6 - 2 + 2 = 6 spaces owed, which are written just before "-", giving "db      -". An
  // empty middle cell adds its own width + 2 to the debt, so the next cell that is not empty still
  // starts at its column.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::string_view cell = shown_cell(cells[i], scratch);
    if (!cell.empty()) {
      out += core::repeat_str(" ", padding);
      padding = 0;
      out += cell;
    }
    if (i + 1 < cells.size()) {
      // Cells past the known widths count as width 0 and get only the two separating spaces:
      // widths {2, 2} with {"1", "2", "3"} give "1   2   3".
      const std::size_t width = i < widths.size() ? widths[i] : 0;
      const std::size_t length = core::terminal_columns(cell);
      // A cell wider than its column, which happens only when the widths come from elsewhere,
      // still gets two spaces, so columns never run together.
      padding += width > length ? width - length + 2 : 2;
    }
  }
  // The white space at the line's end is trimmed (U+0020, U+00A0, U+3000
  // and the like): the rule shows spaces as they are and line breaks and
  // tabs as escapes, so only spaces are left there to trim.
  std::string_view line(out.data() + start, out.size() - start);
  // Only this line's bytes, from start on, are trimmed; text already in out before the call is
  // untouched.
  out.resize(start + core::trim_end_white_space(line).size());
  out += '\n';
}

template <class Cells>
void widen(std::vector<std::size_t>& widths, const Cells& row) {
  // Only cells that have a column widen it. Measuring the shown form keeps widths equal to what is
  // printed, so "x\ny" counts as four columns.
  std::string scratch;
  for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
    widths[i] = std::max(widths[i], core::terminal_columns(shown_cell(row[i], scratch)));
}

}  // namespace

void write_table_line(const std::vector<std::size_t>& widths, const Row& cells, std::string& out) {
  append_table_line(widths, cells, out);
}

std::string format_table(const std::vector<std::string>& headers, const std::vector<Row>& rows) {
  std::vector<std::size_t> widths = header_widths(headers);
  for (const auto& row : rows) widen(widths, row);
  std::size_t total = 0;
  for (auto w : widths) total += w + 2;
  std::string out;
  // The reserve is an estimate of column widths plus separators per line; real lines may be
  // shorter or longer.
  out.reserve(total * (rows.size() + 1));
  write_table_line(widths, headers, out);
  for (const auto& row : rows) write_table_line(widths, row, out);
  return out;
}

core::Status write_table(const std::vector<std::string>& headers, std::size_t count,
                         const std::function<void(std::size_t, RowView&)>& cells,
                         const std::function<core::Status(std::string_view)>& write) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::vector<std::size_t> widths = header_widths(headers);
  RowView row;
  // The first pass only settles widths; no view from cells is kept past the next call.
  for (std::size_t k = 0; k < count; ++k) {
    cells(k, row);
    widen(widths, row);
  }
  std::string piece;
  write_table_line(widths, headers, piece);
  for (std::size_t k = 0; k < count; ++k) {
    cells(k, row);
    append_table_line(widths, row, piece);
    // The size is checked after each whole line, so a piece always ends on a line end and may pass
    // kPiece by up to one line.
    if (piece.size() >= kPiece) {
      CV_TRY(write(piece));
      piece.clear();
    }
  }
  // With zero rows the piece still holds the header line, so that line alone is written.
  if (!piece.empty()) CV_TRY(write(piece));
  return {};
}

Row row_cells(const Json& element, std::span<const TableColumn> columns) {
  Row row;
  row.reserve(columns.size());
  for (const auto& c : columns) {
    // Only the key's suffix decides: "updated_at" and "/spec/created_at" go through cell_time,
    // while "at", "ts" and "created_at_hint" are plain cells.
    if (c.key.size() >= 3 && c.key.ends_with("_at"))
      row.push_back(cell_time(element, c.key));
    else if (is_url_key(c.key))
      row.push_back(core::shown_url(cell_at(element, c.key)));
    else
      row.push_back(cell_at(element, c.key));
  }
  return row;
}

std::vector<Row> table_rows_from_json(const Json& items, std::span<const TableColumn> columns) {
  std::vector<Row> rows;
  // Anything but an array (null, an object, a string) yields no rows, so the table is its header
  // line alone.
  if (!items.is_array()) return rows;
  rows.reserve(items.size());
  for (const auto& element : items) rows.push_back(row_cells(element, columns));
  return rows;
}

std::vector<std::string> column_headers(std::span<const TableColumn> columns) {
  std::vector<std::string> headers;
  headers.reserve(columns.size());
  for (const auto& c : columns) headers.emplace_back(c.header);
  return headers;
}

std::string render_json_table(const Json& items, std::span<const TableColumn> columns) {
  return format_table(column_headers(columns), table_rows_from_json(items, columns));
}

void append_shown_lines(std::string& out, std::string_view text) {
  std::string scratch;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A "\r" is dropped only before a "\n"; a last line without one keeps it for shown_text. A
    // final "\n" leaves text empty, so no empty line follows: "a\r\nb\n" gives "a\nb\n".
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out += core::shown_text(line, scratch);
    if (end == std::string_view::npos) break;
    out += '\n';
    text.remove_prefix(end + 1);
  }
}

void append_indented(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Here "\r" is dropped from every line, the last included: "a\n\nb\r\nc" gives "  a\n  \n  b\n
    // c\n".
    if (line.ends_with('\r')) line.remove_suffix(1);
    out += "  ";
    out += line;
    out += '\n';
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
}

}  // namespace cv::commands
