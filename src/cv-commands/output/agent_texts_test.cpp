/*
 * Tests the texts built from agent, rollout stage, guardrail, label-change and change-set JSON by
 * parsing literal JSON with json_value and comparing exact strings. Each group mixes well-formed
 * records with missing or wrong-typed members, which the expected texts show as "-", "–", "?" or
 * as no output at all.
 */
#include "cv-commands/output/agent_texts.hpp"

#include <gtest/gtest.h>

#include "support/view_context.hpp"

namespace cv::commands {
namespace output_agent_texts_test {

using testing::json_value;

TEST(AgentTexts, AgentRow) {
  struct Case {
    const char* agent;
    Row want;
  };
  // The second case has no sync, so the cell reads "- (template error)". The float revision 3.0
  // shows as "-". A text "true" and a number 1 add no flags, because only booleans count.
  const Case cases[] = {
      {R"({"host_name":"h","kind":"vector","version":"1","health":"ok","sync":"drift","sync_reason":"template error",
          "desired":{"revision":7},"applied":{},"pending_approval":true,"quarantined":true})",
       {"h", "vector", "1", "ok", "drift (template error)", "r7", "-", "pending-approval,quarantined"}},
      {R"({"sync_reason":"template error","desired":{"revision":-2},"applied":{"revision":3.0},
          "pending_approval":"true","quarantined":1})",
       {"-", "-", "-", "-", "- (template error)", "r-2", "-", "-"}},
      {R"({"sync":"ok","sync_reason":5,"applied":{"revision":9223372036854775808},"quarantined":true})",
       {"-", "-", "-", "-", "ok", "-", "-", "quarantined"}},
  };
  for (const auto& c : cases) EXPECT_EQ(agent_row(json_value(c.agent)), c.want) << c.agent;
  // An object in place of the agents array gives no rows, and two empty objects still give two
  // rows.
  EXPECT_TRUE(collect_agent_rows(json_value(R"({"a":1})")).empty());
  EXPECT_EQ(collect_agent_rows(json_value("[{},{}]")).size(), 2u);
}

TEST(AgentTexts, HostDetailOptionalLines) {
  // An empty flags array adds no line, so the base block has 16 lines.
  const std::string base = print_host_detail(json_value(R"({"flags":[]})"));
  EXPECT_EQ(std::count(base.begin(), base.end(), '\n'), 16);
  EXPECT_NE(base.find("quarantined:      no\n"), std::string::npos);
  EXPECT_NE(base.find("pending approval: -\n"), std::string::npos);
  // Pin, rollout and non-empty flags each add one line, at the end and in that order, giving 19.
  const std::string full =
      print_host_detail(json_value(R"({"pin_id":"p","rollout_id":"r","flags":{"a":1},"quarantined":true})"));
  EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 19);
  EXPECT_NE(full.find("quarantined:      yes: -\n"), std::string::npos);
  EXPECT_TRUE(full.ends_with("pin:              p\nrollout:          r\nflags:            a=1\n"));
}

TEST(AgentTexts, StagesAndGuardrails) {
  // The value prints with two decimals and the threshold as its cell text. A missing threshold
  // shows "-" and a non-boolean ok shows "?". In the fourth case the missing name leaves an empty
  // text, hence the leading space, and the string value shows as "-".
  const std::pair<const char*, const char*> guardrails[] = {
      {R"({"name":"error_rate","value":0.1234,"threshold":0.05,"ok":false})", "error_rate 0.12/0.05 BREACHED"},
      {R"({"name":"cpu","value":3,"threshold":80,"ok":true})", "cpu 3.00/80 ok"},
      {R"({"name":"p","value":0.5})", "p 0.50/- ?"},
      {R"({"value":"0.5","ok":null})", " -/- ?"},
      // The value is read as a double, as the server's float would be.
      {R"({"name":"big","value":18446744073709551615,"ok":true})", "big 18446744073709551616.00/- ok"},
  };
  for (auto [in, want] : guardrails) EXPECT_EQ(guardrail_text(json_value(in)), want) << in;
  // agents_applied 1.5 is not an integer and counts as 0, giving "0/4". The guardrail texts are
  // joined by "; ".
  EXPECT_EQ(rollout_stage_row(json_value(R"({"idx":2,"name":"rest","state":"pending","agents_applied":1.5,
      "agents_total":4,"bake_time":"1h","guardrails":[{"name":"a","value":1,"threshold":2,"ok":true},
      {"name":"b","value":1,"threshold":2,"ok":false}]})")),
            (Row{"2", "rest", "pending", "0/4", "1h", "a 1.00/2 ok; b 1.00/2 BREACHED"}));
  // Missing counts default to zero, so an empty stage shows "0/0".
  EXPECT_EQ(rollout_stage_row(json_value("{}")), (Row{"-", "-", "-", "0/0", "-", "-"}));
  EXPECT_EQ(rollout_stage_row(json_value(R"({"guardrails":[]})"))[5], "-");
  EXPECT_TRUE(rollout_stage_rows(json_value("null")).empty());
}

TEST(AgentTexts, LabelChangesAndChangeSetLabels) {
  // Texts come out in key order (env, team, x). A null or missing side shows "–", and so does each
  // side of a change that is not an object.
  EXPECT_EQ(label_change_texts(json_value(R"({"team":{"after":"core"},"env":{"before":"dev","after":null},"x":5})")),
            (std::vector<std::string>{"env: dev \u2192 \u2013", "team: \u2013 \u2192 core", "x: \u2013 \u2192 \u2013"}));
  EXPECT_TRUE(label_change_texts(json_value("[1]")).empty());
  // Each element is written as compact JSON, so the string keeps its quotes and null reads "null".
  EXPECT_EQ(change_set_labels(json_value(R"([12,"5",null])")), (std::vector<std::string>{"CS-12", "CS-\"5\"", "CS-null"}));
  EXPECT_TRUE(change_set_labels(json_value("{}")).empty());
}

}  // namespace output_agent_texts_test
}  // namespace cv::commands
