/*
 * Tests of the field block formatter and the generic views. Labels are padded by byte count and
 * each value stays on one line. Every generic view is run in both table and JSON mode, and a
 * failing output stream must turn into a failed status.
 */
#include "cv-commands/output/views_generic.hpp"

#include <gtest/gtest.h>

#include "cv-commands/output/fields.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace output_views_generic_test {

using testing::CapturedContext;
using testing::json_value;

// The value column starts after the longest label and its colon plus one space. "label keys:" is
// 11 bytes, so "kind:" is followed by seven spaces.
TEST(FieldBlock, LabelsAlignedByBytes) {
  const FieldEntry e[] = {{"connection", "c1"}, {"kind", "k"}, {"label keys", "a,b"}};
  EXPECT_EQ(format_field_block(e), "connection: c1\nkind:       k\nlabel keys: a,b\n");
  // A label with a two-byte character counts two.
  const FieldEntry u[] = {{"\xC3\xBC", "1"}, {"abc", "2"}};
  EXPECT_EQ(format_field_block(u), "\xC3\xBC:  1\nabc: 2\n");
  EXPECT_EQ(format_field_block(std::span<const FieldEntry>{}), "");
  // One line per entry: a line break in a value is escaped.
  const FieldEntry m[] = {{"a", " two\nlines "}};
  // The value's leading space is kept, which gives two spaces after "a:". The line break is
  // written as a backslash and n.
  EXPECT_EQ(format_field_block(m), "a:  two\\nlines \n");
}

TEST(FieldBlock, JoinFieldLinesWidth) {
  const FieldEntry e[] = {{"state", "open"}, {"external ref", "x"}};
  // join_field_lines takes the label width directly. With 12, every value starts at column 14,
  // right after "external ref: ".
  EXPECT_EQ(join_field_lines(e, 12), "state:        open\nexternal ref: x\n");
  // A label longer than the width is never given a negative padding.
  EXPECT_EQ(join_field_lines(e, 2), "state: open\nexternal ref: x\n");
}

TEST(FieldBlock, DataBlocks) {
  // A FieldSpec pairs a label with a cell function and the member it reads. cell_time drops the
  // fractional seconds.
  constexpr FieldSpec specs[] = {{"name", cell_at, "name"}, {"seen", cell_time, "seen_at"}};
  EXPECT_EQ(render_field_block(json_value(R"({"name":"a","seen_at":"2024-05-01T12:34:56.1Z"})"), specs),
            "name: a\nseen: 2024-05-01T12:34:56Z\n");
}

struct GenericCase {
  const char* name;
  bool json;
  const char* answer;
  const char* want;
};

// In table mode, render_done prints only the message and ignores the answer. In JSON mode a null
// answer becomes {"ok": true}, other answers print pretty with sorted keys, and nothing goes to
// err.
TEST(GenericViews, Golden) {
  const GenericCase cases[] = {
      {"done table", false, R"({"id":1})", "deleted team ops\n"},
      {"done json null", true, "null", "{\n  \"ok\": true\n}\n"},
      {"done json empty object", true, "{}", "{}\n"},
      {"done json answer", true, R"({"b":1,"a":2})", "{\n  \"a\": 2,\n  \"b\": 1\n}\n"},
  };
  for (const auto& c : cases) {
    CapturedContext cc(c.json);
    ASSERT_TRUE(render_done(cc.ctx, json_value(c.answer), "deleted team ops")) << c.name;
    EXPECT_EQ(cc.text(), c.want) << c.name;
    EXPECT_EQ(cc.err->text(), "") << c.name;
  }
}

TEST(GenericViews, PrettyIdAndObjectFields) {
  struct Case {
    core::Status (*view)(CommandContext&, const core::Json&);
    const char* answer;
    const char* want;
  };
  // Only a string id is printed; a numeric id, a missing id or an array answer give a bare
  // newline. Object fields render a nested object as key=value and an empty array as "-".
  const Case cases[] = {
      {render_pretty_document, R"({"b":[1,2],"a":"x"})", "{\n  \"a\": \"x\",\n  \"b\": [\n    1,\n    2\n  ]\n}\n"},
      {render_pretty_document, R"("a\"b")", "\"a\\\"b\"\n"},
      {render_id_line, R"({"id":"abc"})", "abc\n"},
      {render_id_line, R"({"id":42})", "\n"},
      {render_id_line, R"({})", "\n"},
      {render_id_line, R"([1])", "\n"},
      {render_object_fields, R"({"state":"active","id":"t1","limits":{"hosts":5},"tags":[]})",
       "id:     t1\nlimits: hosts=5\nstate:  active\ntags:   -\n"},
      {render_object_fields, R"([1,2])", ""},
  };
  // In JSON mode every view prints the pretty answer and a newline, whatever the table text would
  // have been.
  for (const auto& c : cases) {
    CapturedContext table;
    ASSERT_TRUE(c.view(table.ctx, json_value(c.answer)));
    EXPECT_EQ(table.text(), c.want) << c.answer;
    CapturedContext json(true);
    ASSERT_TRUE(c.view(json.ctx, json_value(c.answer)));
    EXPECT_EQ(json.text(), core::json_pretty(json_value(c.answer)) + "\n") << c.answer;
  }
}

// When writes fail, render_done returns false and nothing is captured. The object-field view and
// the JSON path fail the same way.
TEST(GenericViews, WriteFailureIsTheError) {
  CapturedContext cc;
  cc.out->fail_writes(true);
  EXPECT_FALSE(render_done(cc.ctx, nullptr, "x"));
  EXPECT_EQ(cc.text(), "");
  EXPECT_FALSE(render_object_fields(cc.ctx, json_value(R"({"a":1})")));
  CapturedContext json(true);
  json.out->fail_writes(true);
  EXPECT_FALSE(render_id_line(json.ctx, json_value("{}")));
}

}  // namespace output_views_generic_test
}  // namespace cv::commands
