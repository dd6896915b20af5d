/*
 * Checks path_matches_filters on a table: empty filter lists and empty filters, exact names,
 * directory filters with one or more trailing slashes, prefixes that stop mid-name ("layer",
 * "layers2"), a directory filter against the directory itself, and a match by the later of two
 * filters.
 */
#include "cv-commands/workcopy/path_filters.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace cv::commands {
namespace path_filters_test {

namespace fs = std::filesystem;
using cv::testing::put;
using cv::testing::TempDir;

TEST(WorkingCopyStore, PathFilters) {
  struct Case {
    const char* path;
    std::vector<std::string> filters;
    bool matches;
  };
  // "layers/" does not pass the path "layers": once the slash is stripped, only paths strictly
  // longer than the filter can match by prefix.
  const Case cases[] = {
      {"layers/a.toml", {}, true},
      {"layers/a.toml", {""}, true},
      {"layers/a.toml", {"routes", ""}, true},
      {"layers/a.toml", {"layers/a.toml"}, true},
      {"layers/a.toml", {"layers"}, true},
      {"layers/a.toml", {"layers/"}, true},
      {"layers/a.toml", {"layers//"}, true},
      {"layers/a.toml", {"layer"}, false},
      {"layers2/a.toml", {"layers"}, false},
      {"layers", {"layers/"}, false},
      {"layers/x/y.toml", {"routes", "layers/x"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(path_matches_filters(c.path, c.filters), c.matches) << c.path;
}

}  // namespace path_filters_test
}  // namespace cv::commands
