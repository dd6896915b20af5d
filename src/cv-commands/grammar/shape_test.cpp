// Rules that hold across the whole command line, checked on the built tree.
#include <gtest/gtest.h>

#include "cv-commands/grammar/root.hpp"
#include "support/cli_cases.hpp"

namespace cv::commands {
namespace grammar_shape_test {

void collect_short_names(const cli::Command& cmd, std::vector<std::string>& out) {
  for (const auto& a : cmd.args())
    if (a.get_short()) out.push_back(cmd.path_name() + " -" + std::string(1, *a.get_short()) + " " + a.id());
  for (const auto& sub : cmd.subcommands()) collect_short_names(sub, out);
}

// Besides -o, -h and the root's -V, the only short option is -m (--message).
TEST(CommandLineShape, MIsTheOnlyOtherShortOption) {
  cli::Command root = cli_command();
  root.build();
  std::vector<std::string> shorts;
  collect_short_names(root, shorts);
  for (const auto& s : shorts) {
    SCOPED_TRACE(s);
    bool allowed = s.ends_with(" -h help") || s == "corvctl -o output" || s == "corvctl -V version" ||
                   s.ends_with(" -m message");
    EXPECT_TRUE(allowed);
  }
  EXPECT_NE(std::find(shorts.begin(), shorts.end(), "corvctl secret set -m message"), shorts.end());
}

// --version below the root is an ordinary option taking a value.
TEST(CommandLineShape, VersionBelowTheRootTakesAValue) {
  for (const char* line : {"agents --version", "targets show n --version", "telegraf-parse --version",
                           "vector-vrl --version", "catalog search q --version"}) {
    SCOPED_TRACE(line);
    auto r = cv::testing::parse_words(cv::testing::words(line));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().exit_code(), 2);
    EXPECT_TRUE(r.error().text.starts_with("error: a value is required for '--version <VERSION>' but none was supplied"))
        << r.error().text;
  }
}

}  // namespace grammar_shape_test
}  // namespace cv::commands
