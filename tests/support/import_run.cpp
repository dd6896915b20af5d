/*
 * Creates a working copy holding only a base record at revision 1, and runs the whole CLI in it
 * with a fixed environment and a transport that each run checks stayed unused.
 */
#include "support/import_run.hpp"

#include <gtest/gtest.h>

namespace cv::testing {

ImportWorkingCopy::ImportWorkingCopy() { dir.write("wc/.corvane/base.json", "{\"revision\": 1}\n"); }

CliRun ImportWorkingCopy::run(std::vector<std::string> args, const std::filesystem::path& cwd) {
  CliOptions o;
  o.env = core::Environment{{"HOME", dir.path().string()},
                            {"CORVCTL_CONFIG", (dir.path() / "none.toml").string()},
                            {"CORVCTL_SERVER", "https://cv.test"},
                            {"CORVCTL_TOKEN", "t"}};
  o.cwd = cwd;
  // Every transport the program asks for is this fixture's shared one, whatever arguments are
  // passed.
  o.make_transport = [t = transport](auto, auto, auto) -> core::Result<commands::TransportHandle> { return t; };
  auto result = run_cli(args, std::move(o));
  // The check is cumulative: a request sent during any earlier run on the same fixture fails every
  // later run too.
  EXPECT_TRUE(transport->requests.empty());
  return result;
}

}  // namespace cv::testing
