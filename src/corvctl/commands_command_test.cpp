// `corvctl commands` end to end: the catalogue as a table or as JSON, with no
// context file and no server.
#include <gtest/gtest.h>

#include "cv-commands/cmds/catalogue.hpp"
#include "cv-core/json_text.hpp"
#include "support/json.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace cv::corvctl {
namespace commands_command_test {

using cv::testing::run_cli;

// For text ending in a newline, returns one entry per line with no empty entry at the end.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The static home directory is shared by every call and stays empty. CORVCTL_CONFIG names a
// missing file, which load_config reads as a Config with no contexts.
cv::testing::CliOptions no_context() {
  static cv::testing::TempDir home;
  cv::testing::CliOptions o;
  // No context file anywhere: the catalogue needs none.
  o.env = core::Environment{{"HOME", home.path().string()},
                            {"CORVCTL_CONFIG", (home.path() / "missing.toml").string()}};
  return o;
}

TEST(CommandsCommand, TableOfEveryLeafCommand) {
  auto r = run_cli({"commands"}, no_context());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto l = lines(r.out);
  // The header plus 166 commands, matching the 166 entries of the JSON document.
  ASSERT_EQ(l.size(), 167u);
  EXPECT_TRUE(l[0].starts_with("COMMAND ")) << l[0];
  EXPECT_NE(l[0].find("  EFFECT "), std::string::npos);
  EXPECT_TRUE(l[0].ends_with("  PURPOSE"));
  EXPECT_TRUE(l[1].starts_with("login ")) << l[1];
  EXPECT_NE(l[1].find("  remote-read "), std::string::npos);
  // Each row gives the command, its effect class and its purpose; login is the first command and
  // counts as remote-read.
  EXPECT_TRUE(l[1].ends_with("  Store a context (server and API token) and make it current"));

  // --output does not pick the document; only --json does.
  auto with_output = run_cli({"-o", "json", "commands"}, no_context());
  EXPECT_EQ(with_output.exit_code, 0);
  // The output is identical byte for byte to the run without -o json.
  EXPECT_EQ(with_output.out, r.out);

  auto assistant = run_cli({"commands", "--assistant"}, no_context());
  EXPECT_EQ(assistant.exit_code, 0);
  // The assistant subset is a header plus 93 commands. It contains no remote-write commands and no
  // login row.
  EXPECT_EQ(lines(assistant.out).size(), 94u);
  EXPECT_EQ(assistant.out.find("remote-write"), std::string::npos);
  EXPECT_EQ(assistant.out.find("\nlogin "), std::string::npos);
}

TEST(CommandsCommand, JsonDocument) {
  auto r = run_cli({"commands", "--json"}, no_context());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The printed document is exactly the pretty JSON of the directly built catalogue plus one
  // newline.
  EXPECT_EQ(r.out, core::json_pretty(commands::build_catalogue_document(false)) + "\n");
  auto doc = cv::testing::json_value(r.out);
  EXPECT_EQ(doc["commands"].size(), 166u);
  EXPECT_TRUE(r.out.starts_with("{\n  \"commands\": [\n")) << r.out.substr(0, 40);
  // The enrollment token variable's name appears nowhere in the document.
  EXPECT_EQ(r.out.find("CORVANE_ENROLLMENT_TOKEN"), std::string::npos);

  auto assistant = run_cli({"commands", "--json", "--assistant"}, no_context());
  ASSERT_EQ(assistant.exit_code, 0);
  auto subset = cv::testing::json_value(assistant.out);
  EXPECT_EQ(subset["program"], "cv");
  // The assistant subset matches the 93 rows of the table.
  EXPECT_EQ(subset["commands"].size(), 93u);
}

}  // namespace commands_command_test
}  // namespace cv::corvctl
