#include "cv-core/paths.hpp"

#include <gtest/gtest.h>

namespace cv::core {
namespace paths_test {

TEST(Paths, AbsolutePathText) {
  EXPECT_EQ(absolute_path_text("/base", std::nullopt), std::nullopt);
  EXPECT_EQ(absolute_path_text("/base", "ca.pem"), "/base/ca.pem");
  EXPECT_EQ(absolute_path_text("/base", "/etc/ca.pem"), "/etc/ca.pem");
  auto rel = absolute_path_text("rel", "f.pem");
  ASSERT_TRUE(rel);
  EXPECT_EQ(*rel, (std::filesystem::current_path() / "rel/f.pem").string());
  EXPECT_EQ(absolute_path_text("", ""), "");
}

TEST(Paths, CollectMapEntriesInKeyOrder) {
  auto v = collect_map_entries({{"b.toml", "B"}, {"a.toml", "A"}});
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(json_compact(v[0]), R"({"content":"A","path":"a.toml"})");
  EXPECT_EQ(json_compact(v[1]), R"({"content":"B","path":"b.toml"})");
}

TEST(Paths, PathParts) {
  using V = std::vector<std::string>;
  EXPECT_EQ(collect_path_parts("layers\\web\\app.toml"), (V{"layers", "web", "app.toml"}));
  EXPECT_EQ(collect_path_parts("..\\x"), (V{"..", "x"}));
  EXPECT_EQ(collect_path_parts("a//b\\\\c"), (V{"a", "b", "c"}));
  EXPECT_EQ(collect_path_parts("./a/./b/../c"), (V{".", "a", "b", "..", "c"}));
  EXPECT_EQ(collect_path_parts("C:\\spec\\a.toml"), (V{"C:", "\\", "spec", "a.toml"}));
  EXPECT_EQ(collect_path_parts("/root/a"), (V{"\\", "root", "a"}));
  EXPECT_EQ(collect_path_parts("\\\\server\\share\\a"), (V{"\\\\server\\share", "\\", "a"}));
  EXPECT_EQ(collect_path_parts("bad\xFFname"), (V{"bad\xEF\xBF\xBDname"}));
}

}  // namespace paths_test
}  // namespace cv::core
