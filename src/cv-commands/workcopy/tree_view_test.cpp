/*
 * Checks that argument conversion sorts, drops repeats and stops at the first error, and that the
 * tree view filters paths and canonicalizes texts.
 */
#include "cv-commands/workcopy/tree_view.hpp"

#include <gtest/gtest.h>

namespace cv::commands {
namespace tree_view_test {

TEST(TreeView, WorkingCopyPaths) {
  int calls = 0;
  auto relative = [&](std::string_view a) -> core::Result<std::string> {
    ++calls;
    if (a.starts_with("/outside")) return core::failf("{} is outside the working copy /wc", a);
    return std::string(a.substr(2));
  };
  // Each "./x" loses its first two characters, so "./b", "./a", "./b" gives {"a", "b"}: sorted,
  // with the repeat dropped.
  EXPECT_EQ(collect_or_first_error({"./b", "./a", "./b"}, relative).value(), (std::set<std::string>{"a", "b"}));
  calls = 0;
  auto bad = collect_or_first_error({"./a", "/outside/x", "/outside/y"}, relative);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().full(), "/outside/x is outside the working copy /wc");
  // Only "./a" and "/outside/x" are converted; the first error returns before "/outside/y".
  EXPECT_EQ(calls, 2);

  SpecTreeView tree{{"layers/a.toml", "a=1"}, {"layers/b.toml", "bad"}, {"layers/c.toml", std::nullopt},
                    {"routes/r.toml", "r=1"}};
  auto keep = [](std::string_view p) { return p.starts_with("layers/"); };
  auto canonical = [](std::string_view, std::string_view t) -> std::optional<std::string> {
    if (t == "bad") return std::nullopt;
    return std::string(t) + " (canonical)";
  };
  // routes/r.toml fails the filter, "bad" has no canonical form so its text stays, and c.toml
  // stays missing.
  EXPECT_EQ(canonical_tree_view(tree, keep, canonical),
            (SpecTreeView{{"layers/a.toml", "a=1 (canonical)"}, {"layers/b.toml", "bad"}, {"layers/c.toml", std::nullopt}}));
}

}  // namespace tree_view_test
}  // namespace cv::commands
