#include "cv-commands/output/table.hpp"

#include <gtest/gtest.h>

#include "support/view_context.hpp"

namespace cv::commands {
namespace output_table_test {

using testing::json_value;

constexpr TableColumn name_kind[] = {{"NAME", "name"}, {"KIND", "kind"}};

TEST(Table, WorkedExample) {
  auto items = json_value(R"([{"name":"web-01","kind":"server"},{"name":"db","kind":null}])");
  EXPECT_EQ(render_json_table(items, name_kind),
            "NAME    KIND\n"
            "web-01  server\n"
            "db      -\n");
}

TEST(Table, NoRowsGiveTheHeaderLineAlone) {
  for (const char* items : {"null", "{}", "\"x\"", "[]"})
    EXPECT_EQ(render_json_table(json_value(items), name_kind), "NAME  KIND\n") << items;
}

TEST(Table, RowThatIsNoObjectShowsDashes) {
  EXPECT_EQ(render_json_table(json_value(R"(["text"])"), name_kind), "NAME  KIND\n-     -\n");
}

// Widths are terminal columns: "Müller" is six of them and seven bytes; a
// wide character (CJK, emoji) takes two, a combining mark none, so the next
// column starts where the eye expects it, and the bytes are the same
// whatever standard output is.
TEST(Table, WidthsCountTerminalColumns) {
  auto items = json_value(R"([{"name":"Müller","kind":"a"},{"name":"x","kind":"b"}])");
  EXPECT_EQ(render_json_table(items, name_kind),
            "NAME    KIND\n"
            "Müller  a\n"
            "x       b\n");
  EXPECT_EQ(header_widths({"AGENTS", "\xC3\xBC"}), (std::vector<std::size_t>{6, 1}));

  auto wide = json_value(R"([{"name":"東京都","kind":"a"},{"name":"😀😀","kind":"b"},)"
                         R"({"name":"cafe\u0301","kind":"c"},{"name":"東京\u3000都","kind":"d"},{"name":"x","kind":"e"}])");
  EXPECT_EQ(render_json_table(wide, name_kind),
            "NAME      KIND\n"
            "東京都    a\n"
            "😀😀      b\n"
            "cafe\u0301      c\n"
            "東京\u3000都  d\n"
            "x         e\n");
}

TEST(Table, LastCellNeverPaddedAndTrailingWhiteSpaceTrimmed) {
  EXPECT_EQ(format_table({"A", "B", "C"}, {{"x", "y", ""}, {"long-value", "", ""}}),
            "A           B  C\n"
            "x           y\n"
            "long-value\n");
  // Trailing Unicode white space of a last cell goes too (U+3000, U+00A0).
  EXPECT_EQ(format_table({"A", "B"}, {{"a", "b\xE3\x80\x80\xC2\xA0 "}}), "A  B\na  b\n");
  // A row is one line: a line break in a cell is escaped, and the column is
  // as wide as the escaped text.
  EXPECT_EQ(format_table({"A", "B"}, {{"x\ny", "z"}}), "A     B\nx\\ny  z\n");
}

// Written in pieces, the table is format_table's text; a failed write stops
// it.
TEST(Table, WrittenInPiecesAsFormatted) {
  std::vector<Row> rows;
  for (int k = 0; k < 3000; ++k)
    rows.push_back({"n" + std::to_string(k), k % 7 ? "x" : std::string(k % 50, 'y'), k % 3 ? "" : "\xC3\xA9 "});
  const std::vector<std::string> headers{"NAME", "VALUE", "LAST"};
  const auto cells = [&](std::size_t k, RowView& row) { row.assign(rows[k].begin(), rows[k].end()); };
  std::string text;
  std::size_t pieces = 0;
  ASSERT_TRUE(write_table(headers, rows.size(), cells, [&](std::string_view piece) -> core::Status {
    text += piece;
    ++pieces;
    return {};
  }));
  EXPECT_EQ(text, format_table(headers, rows));
  EXPECT_GT(pieces, 1u);
  std::string none;
  ASSERT_TRUE(write_table(headers, 0, cells, [&](std::string_view piece) -> core::Status {
    none += piece;
    return {};
  }));
  EXPECT_EQ(none, "NAME  VALUE  LAST\n");
  std::size_t calls = 0;
  auto failed = write_table(headers, rows.size(), cells, [&](std::string_view) -> core::Status {
    ++calls;
    return core::fail("disk full");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "disk full");
  EXPECT_EQ(calls, 1u);
}

TEST(Table, ShortRowsAndExtraCells) {
  EXPECT_EQ(format_table({"AA", "BB"}, {{"x"}, {"1", "2", "3"}}), "AA  BB\nx\n1   2   3\n");
}

TEST(Table, TimestampColumnsByKeySuffix) {
  constexpr TableColumn cols[] = {
      {"UPDATED", "updated_at"}, {"AT", "at"}, {"TS", "ts"}, {"HINT", "created_at_hint"}, {"P", "/spec/created_at"}};
  const char* t = "2026-01-31T10:20:30.123456Z";
  core::Json item{{"updated_at", t},      {"at", t}, {"ts", t}, {"created_at_hint", t},
                  {"spec", {{"created_at", t}}}};
  EXPECT_EQ(row_cells(item, cols), (Row{"2026-01-31T10:20:30Z", t, t, t, "2026-01-31T10:20:30Z"}));
}

TEST(Table, IndentedLines) {
  std::string out;
  append_indented(out, "a\n\nb\r\nc");
  EXPECT_EQ(out, "  a\n  \n  b\n  c\n");
}

}  // namespace output_table_test
}  // namespace cv::commands
