/*
 * Checks null pruning against pairs of input and expected JSON text, covering scalars at the top,
 * the one-member list item rule and a tree nested 2000 levels deep.
 */
#include "cv-spec/value_tree.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace cv::spec {
namespace value_tree_test {

using cv::testing::json_value;

TEST(ValueTree, PrunesNulls) {
  // Each pair is compared after parsing both texts, so key order and spacing in the literals do
  // not matter.
  const std::pair<const char*, const char*> cases[] = {
      {R"([null, 1, null, "x"])", R"([1, "x"])"},
      {R"({"a": [null, null], "b": [[null, null]]})", R"({"a": [], "b": [[]]})"},
      {R"([{"k": null}])", R"([{"k": {}}])"},
      {R"([{"k": null, "j": null}])", R"([{}])"},
      {R"([{"k": null, "j": 1}])", R"([{"j": 1}])"},
      {R"([{"k": 1}, {"k": []}, {}])", R"([{"k": 1}, {"k": []}, {}])"},
      {R"([{"k": {"m": null}}])", R"([{"k": {}}])"},
      {R"([{"k": [null]}])", R"([{"k": []}])"},
      {R"([[null, 1], null, [null]])", R"([[1], []])"},
      {R"([false, 0, "", [], {}])", R"([false, 0, "", [], {}])"},
      {R"({"x": {"k": null}})", R"({"x": {}})"},
      {R"({"processors": [{"add_cloud_metadata": null}, {"drop_fields": {"fields": ["a"], "ignore": null}}]})",
       R"({"processors": [{"add_cloud_metadata": {}}, {"drop_fields": {"fields": ["a"]}}]})"},
      {R"([{"k": null}, [{"k": null}]])", R"([{"k": {}}, [{"k": {}}]])"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"null", "null"},
      {"1.5", "1.5"},
      {R"("s")", R"("s")"},
  };
  // Streaming `in` names the failing input in the assertion message.
  for (auto [in, want] : cases) EXPECT_EQ(convert_value_tree(json_value(in)), json_value(want)) << in;
  // prune_value_array is also called directly on a bare array, where the top-level null is
  // dropped.
  EXPECT_EQ(core::Json(prune_value_array(json_value(R"([null, {"k": null}, [null]])").get<core::Json::array_t>())),
            json_value(R"([{"k": {}}, []])"));
}

// Each level is {"a": [null, tree], "n": null}. After conversion every level should keep only "a",
// holding one element.
TEST(ValueTree, DeepTreesHaveNoLimit) {
  constexpr int depth = 2000;
  core::Json tree = json_value(R"([null, {"k": null}])");
  for (int i = 0; i < depth; ++i) {
    core::Json outer = core::Json::object();
    outer["a"] = core::Json::array({nullptr, std::move(tree)});
    outer["n"] = nullptr;
    tree = std::move(outer);
  }
  core::Json got = convert_value_tree(std::move(tree));
  const core::Json* at = &got;
  for (int i = 0; i < depth; ++i) {
    // ASSERT stops the walk at the first malformed level, so the loop never indexes a missing
    // member.
    ASSERT_TRUE(at->is_object() && at->size() == 1 && at->contains("a")) << "level " << i;
    const core::Json& a = (*at)["a"];
    ASSERT_EQ(a.size(), 1u) << "level " << i;
    at = &a[0];
  }
  // The innermost [null, {"k": null}] shows the one-member rule still applies at full depth.
  EXPECT_EQ(*at, json_value(R"([{"k": {}}])"));
}

}  // namespace value_tree_test
}  // namespace cv::spec
