/*
 * Checks the selection helpers against one mixed array holding objects, wrong-typed members and a
 * bare string. Member matching is checked against an answer whose items each carry a different
 * matching key.
 */
#include "cv-commands/output/answer_items.hpp"

#include <gtest/gtest.h>

#include "cv-commands/output/cells.hpp"
#include "cv-core/json_values.hpp"
#include "support/json.hpp"

namespace cv::commands {
namespace answer_items_test {

using cv::testing::json_value;

TEST(AnswerItems, Selection) {
  const auto items = json_value(R"([{"kind":"vector","result":"passed","action_id":"a1"},{"kind":"Vector","result":"failed"},
      {"kind":3},{"result":true},"x",{"kind":"telegraf"},{"kind":"vector"}])");
  // Only items 0 and 6 match. "Vector" differs by case and kind 3 is no string. The addresses are
  // compared to show that the results point into items.
  auto by_kind = filter_json_by_kind(items, "vector");
  ASSERT_EQ(by_kind.size(), 2u);
  EXPECT_EQ(by_kind[0], &items[0]);
  EXPECT_EQ(by_kind[1], &items[6]);

  std::vector<core::Json> owned(items.begin(), items.end());
  // With no kind, all seven items are kept.
  EXPECT_EQ(agent_kinds_from_json(owned, std::nullopt).size(), owned.size());
  auto vectors = agent_kinds_from_json(owned, core::AgentKind::Vector);
  ASSERT_EQ(vectors.size(), 2u);
  EXPECT_EQ(vectors[1], items[6]);

  // Only item 0 has result "passed", so six remain and the first of them is item 1.
  auto results = collect_result_items(owned);
  EXPECT_EQ(results.size(), owned.size() - 1);
  EXPECT_EQ(results[0], items[1]);

  EXPECT_TRUE(match_action_id(items[0], "a1"));
  EXPECT_FALSE(match_action_id(items[1], "a1"));
  // Uppercase letters sort before lowercase by byte value, which puts "Vector" first.
  EXPECT_EQ(sort_texts_dedup(items), (std::set<std::string>{"Vector", "telegraf", "vector"}));
  EXPECT_EQ(core::collect_json_texts(json_value(R"(["a",1,"b"])")), (std::vector<std::string>{"a", "b"}));
  const auto vector = core::AgentKind::Vector;
  EXPECT_EQ(bundle_version_of_kind(json_value(R"({"agent_kind":"vector","version":"0.38"})"), vector), "0.38");
  EXPECT_EQ(bundle_version_of_kind(json_value(R"({"agent_kind":"vector","version":38})"), vector), std::nullopt);
  EXPECT_EQ(bundle_version_of_kind(json_value(R"({"agent_kind":"telegraf","version":"1"})"), vector), std::nullopt);
  EXPECT_EQ(bundle_version_of_kind(json_value(R"({"agent_kind":"elastic-agent","version":"8"})"),
                                   core::AgentKind::ElasticAgent),
            "8");
}

TEST(AnswerItems, MemberMatching) {
  const auto answer = json_value(R"({"items":[{"subject":"ana","id":"1"},{"email":"Bo@Example.com","id":"2"},
      {"display_name":"Élodie","id":"3"},{"subject":5,"display_name":"ANA","id":"4"}]})");
  auto refs = collect_filtered_refs(answer, "ANA");
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ((*refs[0])["id"], "1");
  EXPECT_EQ((*refs[1])["id"], "4");
  EXPECT_EQ(collect_filtered_refs(answer, "bo@example.COM").size(), 1u);
  EXPECT_EQ(collect_filtered_refs(answer, "Élodie").size(), 1u);
  // Only ASCII letters fold: a capital non-ASCII letter is another byte.
  EXPECT_EQ(collect_filtered_refs(answer, "élodie").size(), 0u);
  // An answer without items gives nothing.
  EXPECT_TRUE(collect_filtered_refs(json_value("{}"), "ana").empty());
}

}  // namespace answer_items_test
}  // namespace cv::commands
