#include <gtest/gtest.h>

#include <string>

#include "cv-core/json_text.hpp"

namespace cv::core {
namespace json_destroy_test {

// Depth first teardown must stay within the stack for any depth.
TEST(JsonDestroy, ValuesOfAnyDepthAreTornDown) {
  for (bool objects : {false, true}) {
    Json root = objects ? Json::object() : Json::array();
    Json* at = &root;
    for (int i = 0; i < 100000; ++i) {
      if (objects) {
        (*at)["k"] = Json::object();
        (*at)["s"] = std::string(20, 's');  // a long string beside each level
        at = &(*at)["k"];
      } else {
        at->push_back(std::string(20, 'a'));
        at->push_back(Json::array());
        at = &at->back();
      }
    }
    root = nullptr;
    EXPECT_TRUE(root.is_null());
  }
}

TEST(JsonDestroy, MixedTreesAndReassignment) {
  Json list = Json::array();
  for (int i = 0; i < 1000; ++i)
    list.push_back(Json{{"id", "item-" + std::to_string(i) + std::string(30, 'x')},
                        {"tags", Json::array({"a", "b", Json::object({{"deep", Json::array({1, 2.5, nullptr})}})})},
                        {"n", i}});
  Json copy = list;
  list[10] = list[20];  // replaces a subtree with a copy of another
  list.erase(list.begin() + 5);
  EXPECT_EQ(list.size(), 999u);
  EXPECT_EQ(list[9], copy[20]);
  list = Json::object();
  EXPECT_EQ(copy.size(), 1000u);
  EXPECT_EQ(copy[999]["tags"][2]["deep"][1], 2.5);
}

TEST(JsonDestroy, LongListsOfTreesAreTornDownWhole) {
  // A long list of trees, with long lists inside.
  Json list = Json::array();
  for (int i = 0; i < 40000; ++i) {
    Json item{{"id", "host-" + std::to_string(i) + std::string(24, 'h')}, {"n", i}};
    if (i % 10000 == 0) item["inner"] = Json::array({Json::object({{"x", std::string(40, 'x')}})});
    list.push_back(std::move(item));
  }
  list[39999]["inner"] = Json(Json::array_t(20000, Json::object({{"k", "v"}})));
  Json kept = list[12345];
  list = nullptr;
  EXPECT_EQ(kept["id"], "host-12345" + std::string(24, 'h'));
}

}  // namespace json_destroy_test
}  // namespace cv::core
