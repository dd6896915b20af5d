/*
 * Checks that SharedLibrary binds real libc symbols. Also checks that status keeps the first
 * failure, whether that is a failed load or the first missing symbol.
 */
#include "cv-core/shared_library.hpp"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace cv::core {
namespace shared_library_test {

TEST(SharedLibrary, BindsSymbolsOfALoadedLibrary) {
  SharedLibrary libc("libc.so.6");
  decltype(&std::strlen) length = nullptr;
  libc.bind(length, "strlen");
  ASSERT_TRUE(libc.status());
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("corvctl"), 7u);
}

TEST(SharedLibrary, ReportsTheFirstFailure) {
  SharedLibrary missing("libcorvctl-no-such-library.so.0");
  int (*f)() = nullptr;
  // Binding from a library that did not load gives null and keeps the load error.
  missing.bind(f, "anything");
  EXPECT_EQ(f, nullptr);
  ASSERT_FALSE(missing.status());
  EXPECT_TRUE(missing.status().error().full().starts_with("cannot load libcorvctl-no-such-library.so.0: "))
      << missing.status().error().full();

  SharedLibrary libc("libc.so.6");
  decltype(&std::strlen) length = nullptr;
  int (*absent)() = nullptr;
  int (*also_absent)() = nullptr;
  // Neither the later successful strlen bind nor the second missing symbol replaces the first
  // missing symbol's error.
  libc.bind(absent, "cv_no_such_symbol");
  libc.bind(length, "strlen");
  libc.bind(also_absent, "cv_no_such_symbol_either");
  EXPECT_EQ(absent, nullptr);
  EXPECT_NE(length, nullptr);
  ASSERT_FALSE(libc.status());
  EXPECT_EQ(libc.status().error().full(), "libc.so.6 has no symbol cv_no_such_symbol");
}

}  // namespace shared_library_test
}  // namespace cv::core
