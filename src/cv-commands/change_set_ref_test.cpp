/*
 * Checks resolve_change_set_ref from outside a working copy, from a subdirectory inside one, with
 * and without a recorded change set, and with a corrupted base record. A missing reference is a
 * plain error, never a usage error.
 */
#include "cv-commands/change_set_ref.hpp"

#include <gtest/gtest.h>

#include "cv-commands/workcopy/base_record.hpp"
#include "cv-commands/workcopy/working_copy.hpp"
#include "support/temp_dir.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace change_set_ref_test {

// The reference as the command resolves it from the directory `cwd`.
core::Result<std::string> resolve_in(const std::filesystem::path& cwd, const std::optional<std::string>& reference) {
  // A fresh captured context for each call, so only cwd differs between cases.
  testing::CapturedContext c;
  c.ctx.cwd = cwd;
  return resolve_change_set_ref(c.ctx, reference);
}

TEST(ChangeSetRef, ResolveChangeSetRef) {
  cv::testing::TempDir dir;
  const std::string none = "no change set given and the working copy has none";

  // Outside any working copy: a given reference passes, none is a plain error.
  EXPECT_EQ(resolve_in(dir.path(), "CS-x/1").value(), "CS-x/1");
  auto outside = resolve_in(dir.path(), std::nullopt);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().full(), none);
  EXPECT_FALSE(core::is_usage_error(outside.error()));

  // A base record with no change set: lookup from the layers subdirectory still finds the working
  // copy but has nothing to return.
  ASSERT_TRUE(write_base_info(WorkingCopy{dir.path() / "wc", {3, std::nullopt}}));
  std::filesystem::create_directories(dir.path() / "wc" / "layers");
  auto without = resolve_in(dir.path() / "wc" / "layers", std::nullopt);
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().full(), none);
  EXPECT_FALSE(core::is_usage_error(without.error()));

  ASSERT_TRUE(write_base_info(WorkingCopy{dir.path() / "wc", {3, ChangeSetRef{"id-1", -17, "open"}}}));
  // The recorded -17 comes back as the decimal text "-17", and a given reference still wins inside
  // a working copy.
  EXPECT_EQ(resolve_in(dir.path() / "wc" / "layers", std::nullopt).value(), "-17");
  EXPECT_EQ(resolve_in(dir.path() / "wc", "5").value(), "5");

  // A broken base.json is reported as it is.
  dir.write("wc/.corvane/base.json", "[3]");
  auto broken = resolve_in(dir.path() / "wc", std::nullopt);
  ASSERT_FALSE(broken);
  EXPECT_FALSE(core::is_usage_error(broken.error()));
  EXPECT_NE(broken.error().full().find("invalid length 1, expected struct BaseInfo with 2 elements"), std::string::npos);
}

}  // namespace change_set_ref_test
}  // namespace cv::commands
