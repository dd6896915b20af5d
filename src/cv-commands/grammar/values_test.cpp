/*
 * Checks the enumerated-value grammar end to end: the names values print, exact matching with the
 * invalid-value error and its similar-value tip, the ranged integer parser's causes, the Jaro
 * similarity behind the tip, and whole command lines that carry these values. Error texts are
 * compared in full, so any change of wording, name order or spacing fails here.
 */
#include "cv-commands/grammar/values.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"

namespace cv::commands {
namespace grammar_values_test {

using cv::testing::words;

// Names follow each ValueEnum table, and enum_possible_values lists every enroll kind with none
// hidden.
TEST(ValueEnums, NamesInValueOrder) {
  EXPECT_EQ(value_name(OutputFormat::Json), "json");
  EXPECT_EQ(value_name(AgentKind::Telegraf), "telegraf");
  EXPECT_EQ(value_name(AgentKind::CorvaneAgent), "corvane-agent");
  EXPECT_EQ(value_name(AgentKind::Logstash), "logstash");
  EXPECT_EQ(value_name(EnrollAgentKind::Logstash), "logstash");
  EXPECT_EQ(value_name(EnrollAgentKind::CorvaneAgent), "corvane-agent");
  EXPECT_EQ(value_name(ReviewDecision::Comment), "comment");
  std::vector<std::string> names;
  for (const auto& pv : cli::enum_possible_values<EnrollAgentKind>()) {
    EXPECT_FALSE(pv.hidden);
    names.push_back(pv.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"telegraf", "vector", "logstash", "corvane-agent"}));
}

// Matching is exact. 'JSON' gets no tip, and compared case-sensitively it shares no character with
// 'json'. ' json', 'jsn' and an invalid byte after 'js' each get the 'json' tip, and the invalid
// byte is shown replaced in the message.
TEST(ValueEnums, ExactMatchOnlyWithTheInvalidValueError) {
  const cli::Arg output = cli::Arg::option("output");
  const cli::Arg agent = cli::Arg::positional("agent").required();
  struct Case {
    std::string raw;
    std::string text;  // empty: accepted
  };
  // The trailer that ends every usage error.
  const std::string more = "\nFor more information, try '--help'.\n";
  const std::string outputs = "  [possible values: table, json]\n";
  for (const auto& c : std::vector<Case>{
           {"json", ""},
           {"JSON", "error: invalid value 'JSON' for '--output <OUTPUT>'\n" + outputs + more},
           {" json", "error: invalid value ' json' for '--output <OUTPUT>'\n" + outputs +
                         "\n  tip: a similar value exists: 'json'\n" + more},
           {"jsn", "error: invalid value 'jsn' for '--output <OUTPUT>'\n" + outputs +
                       "\n  tip: a similar value exists: 'json'\n" + more},
           {"js\xff", "error: invalid value 'js\xEF\xBF\xBD' for '--output <OUTPUT>'\n" + outputs +
                          "\n  tip: a similar value exists: 'json'\n" + more},
       }) {
    SCOPED_TRACE(c.raw);
    // A null command is accepted, and the argument alone yields the display '--output <OUTPUT>'.
    auto v = parse_output_format(nullptr, &output, c.raw);
    if (c.text.empty()) {
      EXPECT_EQ(v, OutputFormat::Json);
    } else {
      ASSERT_FALSE(v);
      EXPECT_EQ(v.error().text, c.text);
    }
  }
  // EnrollAgentKind has no 'elastic-agent', so it is refused with its four names listed and no
  // tip.
  auto enroll = parse_enroll_agent_kind(nullptr, &agent, "elastic-agent");
  ASSERT_FALSE(enroll);
  EXPECT_EQ(enroll.error().text,
            "error: invalid value 'elastic-agent' for '<AGENT>'\n"
            "  [possible values: telegraf, vector, logstash, corvane-agent]\n" +
                more);
  // The full agent kind accepts the same word.
  EXPECT_EQ(parse_agent_kind_arg(nullptr, nullptr, "elastic-agent"), AgentKind::ElasticAgent);
  // Without an argument the message names it as '...'.
  auto no_arg = parse_review_decision(nullptr, nullptr, "Approve");
  ASSERT_FALSE(no_arg);
  EXPECT_TRUE(no_arg.error().text.starts_with("error: invalid value 'Approve' for '...'\n"));
  EXPECT_EQ(parse_review_decision(nullptr, nullptr, "comment"), ReviewDecision::Comment);
}

// Cases with bounded false pass 0 for both bounds yet accept the whole int64 range, so the bounds
// apply only when bounded. '+60' gives 60 and '007' gives 7. A lone sign, underscores, spaces, hex
// and decimals fail with the invalid-digit cause, and a range failure reads '4 is not in
// 5..=1440'.
TEST(ValueParsers, Integers) {
  struct Case {
    std::string raw;
    std::int64_t lo, hi;
    bool bounded;
    std::variant<std::int64_t, std::string> expected;  // value or cause
  };
  for (const auto& c : std::vector<Case>{
           {"", 0, 0, false, std::string("cannot parse integer from empty string")},
           {"-", 0, 0, false, std::string("invalid digit found in string")},
           {"+", 0, 0, false, std::string("invalid digit found in string")},
           {"1_000", 0, 0, false, std::string("invalid digit found in string")},
           {" 1", 0, 0, false, std::string("invalid digit found in string")},
           {"0x10", 0, 0, false, std::string("invalid digit found in string")},
           {"1.0", 0, 0, false, std::string("invalid digit found in string")},
           {"+-1", 0, 0, false, std::string("invalid digit found in string")},
           {"9223372036854775807", 0, 0, false, std::int64_t{INT64_MAX}},
           {"-9223372036854775808", 0, 0, false, std::int64_t{INT64_MIN}},
           {"9223372036854775808", 0, 0, false, std::string("number too large to fit in target type")},
           {"-9223372036854775809", 0, 0, false, std::string("number too small to fit in target type")},
           {"+60", 5, 1440, true, std::int64_t{60}},
           {"007", 5, 1440, true, std::int64_t{7}},
           {"4", 5, 1440, true, std::string("4 is not in 5..=1440")},
           {"-1", 0, 4294967295, true, std::string("-1 is not in 0..=4294967295")},
           {"0", 1, 100, true, std::string("0 is not in 1..=100")},
       }) {
    SCOPED_TRACE(c.raw);
    auto v = cli::parse_ranged_integer(c.raw, c.lo, c.hi, c.bounded);
    if (std::holds_alternative<std::int64_t>(c.expected)) {
      ASSERT_TRUE(v) << v.error().cause;
      EXPECT_EQ(*v, std::get<std::int64_t>(c.expected));
    } else {
      ASSERT_FALSE(v);
      // Every failure on well-formed text is a Validation error that carries its cause.
      EXPECT_EQ(v.error().kind, cli::ValueError::Kind::Validation);
      EXPECT_EQ(v.error().cause, std::get<std::string>(c.expected));
    }
  }
  // Invalid UTF-8 gets its own kind instead of a digit cause.
  auto invalid = cli::parse_ranged_integer("1\xff", 0, 0, false);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().kind, cli::ValueError::Kind::InvalidUtf8);
}

// For 'martha' and 'marhta', all 6 characters match with one transposition: (6/6 + 6/6 + 5/6) / 3
// = 0.944444. For 'dixon' and 'dicksonx', d, i, o and n match in order: (4/5 + 4/8 + 4/4) / 3 =
// 0.766667.
TEST(ValueParsers, SimilarValueTip) {
  // Jaro similarity as the tip measures it.
  EXPECT_DOUBLE_EQ(cli::jaro_similarity("json", "json"), 1.0);
  EXPECT_DOUBLE_EQ(cli::jaro_similarity("", "json"), 0.0);
  EXPECT_NEAR(cli::jaro_similarity("martha", "marhta"), 0.944444, 1e-6);
  EXPECT_NEAR(cli::jaro_similarity("dixon", "dicksonx"), 0.766667, 1e-6);
  // Equal similarity: the later value in the list is named.
  cli::ValueError e{cli::ValueError::Kind::InvalidValue, "abc", {}};
  auto err = cli::value_error(nullptr, nullptr, e, {{"abx", false}, {"aby", false}});
  EXPECT_NE(err.text.find("tip: a similar value exists: 'aby'"), std::string::npos) << err.text;
  // Hidden values are not listed.
  auto hidden = cli::value_error(nullptr, nullptr, e, {{"abx", true}, {"zz", false}});
  EXPECT_NE(hidden.text.find("[possible values: zz]"), std::string::npos) << hidden.text;
}

// --output is global: it is accepted before or after the subcommand, spelled long, short, joined
// or with '='. The --kind error lists names in core::agent_kind_texts order, and refused lines
// exit with status 2.
TEST(ValueEnums, CommandLinesOfTheEnumeratedArguments) {
  cv::testing::check_records({
      {words("render web-1 --kind telegraf"), RenderArgs{"web-1", AgentKind::Telegraf, std::nullopt, false}},
      {words("render web-1 --kind elastic-agent"),
       RenderArgs{"web-1", AgentKind::ElasticAgent, std::nullopt, false}},
      {words("changeset review 7 approve"),
       ChangesetCommand(changeset_cmd::Review{"7", ReviewDecision::Approve, std::nullopt, {}})},
  });
  for (const char* line : {"--output json status", "-o json status", "status -ojson", "status -o=json"}) {
    auto parsed = cv::testing::parse_words(words(line));
    ASSERT_TRUE(parsed) << line << ": " << parsed.error().text;
    EXPECT_EQ(parsed->global.output, OutputFormat::Json);
  }
  cv::testing::check_errors({
      {words("--output JSON status"), 2,
       "error: invalid value 'JSON' for '--output <OUTPUT>'\n  [possible values: table, json]\n\n"
       "For more information, try '--help'.\n"},
      {words("render web-1 --kind Telegraf"), 2,
       "error: invalid value 'Telegraf' for '--kind <KIND>'\n"
       "  [possible values: telegraf, elastic-agent, corvane-agent, vector, logstash]\n\n"
       "  tip: a similar value exists: 'telegraf'\n\nFor more information, try '--help'.\n"},
  });
}

}  // namespace grammar_values_test
}  // namespace cv::commands
