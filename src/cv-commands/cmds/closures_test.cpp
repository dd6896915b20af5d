/*
 * The tests check each closure helper against concrete present, absent and malformed inputs. They
 * then run table-driven checks on the command error constructors and the error text of
 * read_text_file. Every error case pairs the full message with whether is_usage_error classifies
 * it as a usage error. A change to either the wording or the classification therefore fails here.
 */
#include "cv-commands/cmds/closures.hpp"

#include <gtest/gtest.h>

#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/workcopy/archive.hpp"
#include "support/json.hpp"

namespace cv::commands {
namespace cmds_closures_test {

using core::Json;

TEST(Closures, TelegrafEnvText) {
  EXPECT_EQ(telegraf_env_text(std::string("A=1\n"), cv::testing::json_value(R"({"token":"t"})")), "A=1\n");
  EXPECT_EQ(telegraf_env_text(std::nullopt, cv::testing::json_value(R"({"token":"t","instance_id":"i"})")),
            "TELEGRAF_CONTROLLER_TOKEN=t\nCORVANE_INSTANCE_ID=i\n");
  // A non-string token counts as missing, as does the absent instance_id, so both values come out
  // empty while the line layout stays.
  EXPECT_EQ(telegraf_env_text(std::nullopt, cv::testing::json_value(R"({"token":5})")),
            "TELEGRAF_CONTROLLER_TOKEN=\nCORVANE_INSTANCE_ID=\n");
}

TEST(Closures, AllResultsPassed) {
  EXPECT_FALSE(all_results_passed(std::nullopt));
  // An empty array passes vacuously, unlike an absent one, which fails.
  EXPECT_TRUE(all_results_passed(Json::array()));
  EXPECT_TRUE(all_results_passed(cv::testing::json_value(R"([{"result":"passed"},{"result":"passed"}])")));
  EXPECT_FALSE(all_results_passed(cv::testing::json_value(R"([{"result":"passed"},{"result":"failed"}])")));
  // An element without a result member fails instead of being skipped.
  EXPECT_FALSE(all_results_passed(cv::testing::json_value(R"([{"name":"x"}])")));
}

TEST(Closures, CsvExtensionAndUtf8) {
  for (const char* yes : {"csv", "CSV", "cSv"}) EXPECT_TRUE(is_csv_extension(std::string(yes))) << yes;
  // Only an exact match passes: a trailing space, a prefix, another extension or the empty string
  // is rejected.
  for (const char* no : {"csv ", "cs", "tsv", ""}) EXPECT_FALSE(is_csv_extension(std::string(no))) << no;
  EXPECT_FALSE(is_csv_extension(std::nullopt));
  // A single invalid byte makes the whole value absent, not a lossily repaired string.
  EXPECT_EQ(optional_utf8_text(std::string_view("c\xffv")), std::nullopt);
  EXPECT_EQ(optional_utf8_text(std::string_view("csv")), std::optional<std::string>("csv"));
  EXPECT_EQ(optional_utf8_text(std::nullopt), std::nullopt);
}

TEST(Closures, SmallOptionals) {
  EXPECT_EQ(owner_or_unowned(std::nullopt), "unowned");
  EXPECT_EQ(owner_or_unowned(std::string("web")), "web");
  // The sharp s expands to two letters, which shows the full Unicode mapping rather than a
  // one-character-for-one mapping.
  EXPECT_EQ(optional_text_to_upper(std::string("straße")), std::optional<std::string>("STRASSE"));
  EXPECT_EQ(optional_text_to_upper(std::nullopt), std::nullopt);
  EXPECT_EQ(optional_selector_to_json(std::nullopt), std::nullopt);
  auto selector = parse_selector_arg("env=prod");
  ASSERT_TRUE(selector);
  EXPECT_EQ(optional_selector_to_json(*selector), core::selector_to_json(*selector));
  EXPECT_EQ(optional_bytes_to_owned(std::string_view("ab")), std::optional<std::string>("ab"));
}

TEST(CommandErrors, KindsAndQuotedParts) {
  struct Case {
    core::Error error;
    const char* message;
    bool usage;
  };
  // Quoting differs by constructor: a tab in --fact prints escaped but bare, while --viewport
  // wraps the escaped value in quotes. Only some kinds count as usage errors; for example, a
  // missing connector does, but a bad --table does not.
  const Case cases[] = {
      {label_option_error("env"), "--label env: expected KEY=VALUE", true},
      {fact_option_error("os"), "--fact os: expected VAR=LABEL", true},
      {fact_option_error("a\tb"), "--fact a\\tb: expected VAR=LABEL", true},
      {viewport_option_error("a\tb"), "--viewport \"a\\tb\": expected WIDTHxHEIGHT", true},
      {key_value_option_error("x\"y"), "expected KEY=VALUE, got \"x\\\"y\"", true},
      {invalid_archive_path_error("../x"), "archive contains an invalid path \"../x\"", false},
      {http_status_error(502), "HTTP 502", false},
      {file_read_error("/w/f", core::Error("No such file or directory (os error 2)")),
       "/w/f: No such file or directory (os error 2)", false},
      {event_line_error("ev.json", 3, "bad"), "ev.json:3: bad", false},
      {table_file_error("t=x.json", "a JSON table is an array of objects"),
       "--table t=x.json: a JSON table is an array of objects", false},
      {journey_file_check_error("j.yaml", {"one", "two"}), "j.yaml: one; two", false},
      {no_connector_error("c/ns"), "no connector c/ns", true},
      {no_change_set_error(), "no change set given and the working copy has none", false},
      {plugin_ref_error(), "expected SECTION.PLUGIN, e.g. inputs.cpu", false},
      {no_agents_for_version_error("vector"), "no vector agents to take the version from; give --version", false},
      {table_option_error("geo"), "--table geo: expected NAME=FILE", false},
      {enrollment_field_missing_error("settings_block"), "the enrollment response has no settings_block", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.full(), c.message);
    EXPECT_EQ(core::is_usage_error(c.error), c.usage) << c.message;
  }
}

TEST(ArgHelpers, ReadTextFile) {
  auto missing = read_text_file("/nonexistent/dir/f.txt");
  ASSERT_FALSE(missing);
  // The message is the path, a colon and the system error text with its code, and a missing file
  // is not a usage error.
  EXPECT_EQ(missing.error().full(), "/nonexistent/dir/f.txt: No such file or directory (os error 2)");
  EXPECT_FALSE(core::is_usage_error(missing.error()));
  auto dir = read_text_file("/");
  ASSERT_FALSE(dir);
  // Only the prefix is pinned, so whatever follows the error kind is left unchecked.
  EXPECT_TRUE(dir.error().full().starts_with("/: Is a directory")) << dir.error().full();
}

}  // namespace cmds_closures_test
}  // namespace cv::commands
