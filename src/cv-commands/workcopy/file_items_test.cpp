/*
 * Checks the path order and content of the three file item builders, using a fake diff maker.
 */
#include "cv-commands/workcopy/file_items.hpp"

#include <gtest/gtest.h>

namespace cv::commands {
namespace file_items_test {

TEST(FileItems, ContentChangeAndPathItems) {
  // The input is given in reverse order; the map sorts it, so layers/a.toml is items[0].
  auto items = file_content_items({{"layers/b.toml", std::nullopt}, {"layers/a.toml", "x = 1\n"}});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(core::json_compact(items[0]), R"({"content":"x = 1\n","path":"layers/a.toml"})");
  EXPECT_EQ(core::json_compact(items[1]), R"({"content":null,"path":"layers/b.toml"})");
  auto changes = file_change_items({{"b", "deleted"}, {"a", "added"}});
  EXPECT_EQ(core::json_compact(changes[0]), R"({"change":"added","path":"a"})");
}

TEST(FileItems, FileDiffItems) {
  std::map<std::string, std::pair<std::string, std::optional<std::string>>> changes{
      {"new.toml", {"added", "a = 1\n"}}, {"gone.toml", {"deleted", std::nullopt}}};
  std::map<std::string, std::string> base{{"gone.toml", "b = 2\n"}};
  // The fake maker joins its three arguments with "|", so each item shows exactly which base and
  // working texts were passed.
  auto diff = [](std::string_view path, std::string_view before, std::string_view after) {
    return std::string(path) + "|" + std::string(before) + "|" + std::string(after);
  };
  auto items = file_diff_items(changes, base, diff);
  ASSERT_EQ(items.size(), 2u);
  // gone.toml sorts before new.toml. The deleted file gets its base text and an empty after, and
  // the added file an empty before.
  EXPECT_EQ(core::json_compact(items[0]), R"({"change":"deleted","path":"gone.toml","unified":"gone.toml|b = 2\n|"})");
  EXPECT_EQ(core::json_compact(items[1]), R"({"change":"added","path":"new.toml","unified":"new.toml||a = 1\n"})");
}

}  // namespace file_items_test
}  // namespace cv::commands
