/*
 * Tests that kind texts round-trip, directories end in "/", unknown texts fail with the text
 * quoted, and object names follow the rules for each kind.
 */
#include "cv-core/kinds.hpp"

#include <gtest/gtest.h>

namespace cv::core {
namespace kinds_test {

TEST(Kinds, SpecKindTextsRoundTripAndDirectories) {
  // Each kind's text must parse back to the same kind. Each directory must end in "/" so that a
  // prefix test matches only whole directory names.
  for (SpecKind k : all_spec_kinds) {
    auto parsed = parse_spec_kind(spec_kind_text(k));
    ASSERT_TRUE(parsed) << spec_kind_text(k);
    EXPECT_EQ(*parsed, k);
    EXPECT_TRUE(spec_kind_directory(k).ends_with("/"));
  }
  EXPECT_EQ(static_cast<int>(*parse_spec_kind("ApprovalPolicy")), 7);
  EXPECT_EQ(spec_kind_directory(SpecKind::Usage), "usage/");
  EXPECT_EQ(spec_kind_directory(SpecKind::RolloutPolicy), "policies/rollout/");
  EXPECT_EQ(spec_kind_directory(SpecKind::ApprovalPolicy), "policies/approval/");
  EXPECT_TRUE(std::string_view("policies/rollout/canary.toml").starts_with(spec_kind_directory(SpecKind::RolloutPolicy)));
  // A path directly under "policies/" is not a rollout policy, and "usages/" does not start with
  // "usage/", because the trailing "/" is part of the prefix.
  EXPECT_FALSE(std::string_view("policies/canary.toml").starts_with(spec_kind_directory(SpecKind::RolloutPolicy)));
  EXPECT_FALSE(std::string_view("usages/x.toml").starts_with(spec_kind_directory(SpecKind::Usage)));
}

TEST(Kinds, UnknownKindsQuoteTheText) {
  struct Case {
    std::string text;
    const char* message;
  };
  // Matching is exact: lower-case, upper-case, space-prefixed, truncated and empty texts all fail.
  // A raw line feed shows up escaped as \n inside the quotes.
  const Case spec_cases[] = {
      {"layer", R"(unknown SpecKind "layer")"},
      {"LAYER", R"(unknown SpecKind "LAYER")"},
      {" Layer", R"(unknown SpecKind " Layer")"},
      {"Approval", R"(unknown SpecKind "Approval")"},
      {"", R"(unknown SpecKind "")"},
      {"Lay\ner", R"(unknown SpecKind "Lay\ner")"},
  };
  for (const auto& c : spec_cases) {
    auto r = parse_spec_kind(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message(), c.message);
  }
  const Case agent_cases[] = {
      {"elastic_agent", R"(unknown AgentKind "elastic_agent")"},
      {"Telegraf", R"(unknown AgentKind "Telegraf")"},
      {"", R"(unknown AgentKind "")"},
  };
  for (const auto& c : agent_cases) {
    auto r = parse_agent_kind(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(Kinds, AgentKinds) {
  const char* texts[] = {"telegraf", "elastic-agent", "corvane-agent", "vector", "logstash"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(agent_kind_text(all_agent_kinds[i]), texts[i]);
    EXPECT_EQ(*parse_agent_kind(texts[i]), all_agent_kinds[i]);
    EXPECT_EQ(agent_kind_name(all_agent_kinds[i]), Json(texts[i]));
  }
  // ElasticAgent is the second enum value, so its text parses to 1.
  EXPECT_EQ(static_cast<int>(*parse_agent_kind("elastic-agent")), 1);
}

TEST(Kinds, ObjectNames) {
  struct Case {
    SpecKind kind;
    std::string name;
    bool valid;
  };
  // The cases cover each side of every rule: the character sets of both kinds, the 253/254-byte
  // limit for non-Secret names, the lower-case letter or digit needed at each end, and the same
  // name judged differently under Secret and Layer.
  const Case cases[] = {
      {SpecKind::Secret, "ORDERS_DB", true},     {SpecKind::Secret, "smtp2", true},
      {SpecKind::Secret, "_", true},             {SpecKind::Secret, "", false},
      {SpecKind::Secret, "orders-db", false},    {SpecKind::Secret, "orders.db", false},
      {SpecKind::Secret, "caf\xC3\xA9", false},  {SpecKind::Secret, std::string(1000, 'a'), true},
      {SpecKind::Layer, "web", true},            {SpecKind::Layer, "9", true},
      {SpecKind::Layer, "web-1.blue", true},     {SpecKind::Layer, "a..b", true},
      {SpecKind::Layer, "a.-b", true},           {SpecKind::Layer, "", false},
      {SpecKind::Layer, "Web", false},           {SpecKind::Layer, "-web", false},
      {SpecKind::Layer, "web-", false},          {SpecKind::Layer, "web.", false},
      {SpecKind::Layer, ".web", false},          {SpecKind::Layer, "a/b", false},
      {SpecKind::Layer, "a_b", false},           {SpecKind::Layer, "a b", false},
      {SpecKind::Template, std::string(253, 'a'), true},
      {SpecKind::Template, std::string(254, 'a'), false},
      {SpecKind::Secret, "Orders_Db", true},     {SpecKind::Layer, "Orders_Db", false},
      {SpecKind::Secret, "orders-db", false},    {SpecKind::Layer, "orders-db", true},
  };
  // Only the first 20 bytes of a name go into a failure message, which keeps the 1000-byte case
  // readable.
  for (const auto& c : cases)
    EXPECT_EQ(is_valid_name(c.kind, c.name), c.valid) << spec_kind_text(c.kind) << " " << c.name.substr(0, 20);
}

}  // namespace kinds_test
}  // namespace cv::core
