/*
 * Checks the engine loader's refusals and its search order. The first test opens a missing path,
 * an older engine build and a system library with no entry point, and compares each exact message.
 * The second builds a fresh temporary prefix for each case, writes empty files below it, and
 * searches from prefix/bin.
 */
#include "cv-core/engine_library.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace cv::core {
namespace engine_library_test {

TEST(EngineLibrary, RefusesWhatIsNotThisInterface) {
  auto missing = open_engine_library("/nonexistent/libcv-v8.so");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full(),
            "loading the engine library: /nonexistent/libcv-v8.so: cannot open shared object file: No such file or "
            "directory");

  // The expected text shows that CV_OLD_ENGINE_PATH names a build whose interface is one below
  // CV_ENGINE_ABI.
  auto old = open_engine_library(CV_OLD_ENGINE_PATH);
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error().full(), fmt::format("loading the engine library: {}: interface {}, this program needs interface {}",
                                            CV_OLD_ENGINE_PATH, CV_ENGINE_ABI - 1, CV_ENGINE_ABI));

  // A library without the entry point at all.
  auto foreign = open_engine_library("libz.so.1");
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().full(),
            fmt::format("loading the engine library: libz.so.1: no engine interface, this program needs interface {}",
                        CV_ENGINE_ABI));
}

// Beside the program in the build tree, PREFIX/lib/corvctl for the program
// in PREFIX/bin; the build tree's place wins when both hold one.
TEST(EngineLibrary, FoundBesideTheProgramElseInTheInstalledLayout) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // below the prefix
    std::string found;               // below the prefix, or "" for the error
  };
  // In the fourth case bin/libcv-v8.so is a directory holding x, so the installed copy is found.
  // In the last, each file sits one level off from a candidate, so the search fails.
  const Case cases[] = {
      {"build tree", {"bin/libcv-v8.so"}, "bin/libcv-v8.so"},
      {"installed", {"lib/corvctl/libcv-v8.so"}, "lib/corvctl/libcv-v8.so"},
      {"both", {"bin/libcv-v8.so", "lib/corvctl/libcv-v8.so"}, "bin/libcv-v8.so"},
      {"a directory of the name is no library", {"bin/libcv-v8.so/x", "lib/corvctl/libcv-v8.so"}, "lib/corvctl/libcv-v8.so"},
      {"neither", {"lib/libcv-v8.so", "bin/lib/corvctl/libcv-v8.so"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::testing::TempDir prefix;
    std::filesystem::create_directories(prefix.path() / "bin");
    // Each file is written empty: only its presence and kind matter to the search.
    for (const auto& f : c.files) prefix.write(f, "");
    auto found = engine_library_path(prefix.path() / "bin");
    if (c.found.empty()) {
      ASSERT_FALSE(found);
      // The message names the normalised prefix/lib/corvctl, not prefix/bin/../lib/corvctl.
      EXPECT_EQ(found.error().full(), fmt::format("loading the engine library: no libcv-v8.so beside the program or in {}",
                                                  (prefix.path() / "lib/corvctl").string()));
    } else {
      ASSERT_TRUE(found) << found.error().full();
      // The installed candidate is built from the normalised directory, so it compares equal to
      // prefix joined with the case's path.
      EXPECT_EQ(*found, prefix.path() / c.found);
    }
  }
}

}  // namespace engine_library_test
}  // namespace cv::core
