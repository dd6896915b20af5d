#include "corvctl/main_function.hpp"

#include <gtest/gtest.h>

#include "support/run_cli.hpp"

namespace cv::corvctl {
namespace {

using cv::testing::run_cli;

TEST(MainFunction, VersionAndHelpGoToStdout) {
  for (const char* flag : {"--version", "-V"}) {
    auto r = run_cli({flag});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "corvctl 1.0.0-rc.7 (1ffc91c7c818)\n");
    EXPECT_EQ(r.err, "");
  }
  auto help = run_cli({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: corvctl"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

TEST(MainFunction, ParseErrorsGoToStderrWithTwo) {
  auto none = run_cli({});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("Usage: corvctl"), std::string::npos);

  auto unknown = run_cli({"frobnicate"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("'frobnicate'"), std::string::npos);
}

}  // namespace
}  // namespace cv::corvctl
