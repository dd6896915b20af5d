#include "cv-commands/output/table_views.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/json.hpp"
#include "support/table_views.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace output_table_views_test {

using testing::CapturedContext;
using cv::testing::all_table_views;
using cv::testing::find_table_view;

struct GoldenCase {
  std::string view;
  std::string answer;
  std::string want;
};

// Blocks of "=== view name", one line of answer JSON, then the exact text.
std::vector<GoldenCase> read_golden(const std::string& file) {
  auto path = std::filesystem::path(__FILE__).parent_path() / "testdata" / file;
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::vector<GoldenCase> cases;
  std::string line;
  std::istringstream lines(all.str());
  while (std::getline(lines, line)) {
    if (line.starts_with("=== ")) {
      cases.push_back({line.substr(4), "", ""});
      std::getline(lines, cases.back().answer);
    } else if (!cases.empty()) {
      cases.back().want += line + "\n";
    }
  }
  return cases;
}

TEST(TableViews, GoldenTextOfEveryPlainTable) {
  auto cases = read_golden("table_views.golden");
  ASSERT_FALSE(cases.empty());
  std::set<std::string> covered;
  for (const auto& c : cases) {
    const TableView* view = find_table_view(c.view);
    ASSERT_NE(view, nullptr) << c.view;
    CapturedContext cc;
    ASSERT_TRUE(render_table_view(cc.ctx, cv::testing::json_value(c.answer), *view));
    EXPECT_EQ(cc.text(), c.want) << c.view << " over " << c.answer;
    EXPECT_EQ(cc.err->text(), "");
    covered.insert(c.view);
  }
  for (const TableView* v : all_table_views()) EXPECT_TRUE(covered.contains(std::string(v->name))) << v->name;
}

TEST(TableViews, JsonOutputIsTheAnswerUnchanged) {
  const auto answer = cv::testing::json_value(R"({"items":[{"name":"x","z":[1,{"b":2,"a":1}]}],"next_cursor":null})");
  for (const TableView* v : all_table_views()) {
    CapturedContext cc(true);
    ASSERT_TRUE(render_table_view(cc.ctx, answer, *v));
    EXPECT_EQ(cc.text(), core::json_pretty(answer) + "\n") << v->name;
  }
}

// Letters, marks and spaces are shown as written, and widths count
// terminal columns (a combining mark none, a wide character two); a last
// cell ending in white space (a no-break space) is trimmed; what is
// invisible (a Hangul filler, a zero-width space) is escaped.
TEST(TableViews, ZoneListShowsLettersMarksAndSpacesAsWritten) {
  const Json answer{{"items",
                     {{{"id", "cafe\u0301"}, {"cidr", "10.0.0.0/8"}, {"labels", "z\u00a0"}},
                      {{"id", "\u0939\u093f\u0902\u0926\u0940"}, {"cidr", "\u6771\u4eac\u3000\u90fd"}, {"labels", "x"}},
                      {{"id", "z\u00a0"}, {"cidr", "a\u3164b"}, {"labels", "\u200b\u00a0"}}}}};
  CapturedContext cc;
  ASSERT_TRUE(render_table_view(cc.ctx, answer, table_views::zone_list));
  EXPECT_EQ(cc.text(),
            "ID    CIDR        LABELS\n"
            "cafe\u0301  10.0.0.0/8  z\n"
            "\u0939\u093f\u0902\u0926\u0940  \u6771\u4eac\u3000\u90fd    x\n"
            "z\u00a0    a\\u{3164}b  \\u{200b}\n");
}

TEST(TableViews, OneWriteAndItsFailure) {
  CapturedContext cc;
  cc.out->fail_writes(true);
  EXPECT_FALSE(render_table_view(cc.ctx, core::Json::object(), table_views::hosts));
}

}  // namespace output_table_views_test
}  // namespace cv::commands
