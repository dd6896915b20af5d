/*
 * Tests how errors read and travel: the order of a context chain, CV_TRY_CTX propagation through a
 * small parser, the usage detail surviving context, and the text of an OS error.
 */
#include "cv-core/error.hpp"

#include <gtest/gtest.h>

#include "cv-core/io.hpp"

namespace cv::core {
namespace error_test {

Result<int> parse_positive(int v) {
  if (v <= 0) return failf("expected a positive number, got {}", v);
  return v;
}

Result<int> doubled(int v) {
  // For -1, parse_positive fails and CV_TRY_CTX returns early with "reading value" prefixed; for 3
  // it yields 3 and the function returns 6.
  int x = CV_TRY_CTX("reading value", parse_positive(v));
  return 2 * x;
}

TEST(Error, ContextChainForms) {
  Error e = Error("Broken pipe (os error 32)").context("writing x").context("saving");
  EXPECT_EQ(e.message(), "saving");
  EXPECT_EQ(e.full(), "saving: writing x: Broken pipe (os error 32)");
  EXPECT_EQ(Error("alone").full(), "alone");
}

TEST(Error, TryPropagatesWithContext) {
  EXPECT_EQ(doubled(3).value(), 6);
  auto r = doubled(-1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full(), "reading value: expected a positive number, got -1");
}

TEST(Error, UsageDetailSurvivesContext) {
  Error u = usage_error("host h has several agents; give --kind");
  EXPECT_TRUE(is_usage_error(u));
  // context on the lvalue u copies it; the copy keeps the detail.
  EXPECT_TRUE(is_usage_error(u.context("resolving")));
  EXPECT_FALSE(is_usage_error(Error("status 409 conflict")));
}

TEST(Error, OsErrorText) { EXPECT_EQ(os_error(32).message(), "Broken pipe (os error 32)"); }

}  // namespace error_test
}  // namespace cv::core
