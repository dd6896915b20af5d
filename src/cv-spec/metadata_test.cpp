/*
 * Checks read_metadata and metadata_to_json on literal JSON values. It covers the table and array
 * forms that read, the compact JSON each record writes back, and the exact message each malformed
 * value produces.
 */
#include "cv-spec/metadata.hpp"

#include <gtest/gtest.h>

namespace cv::spec {
namespace metadata_test {

using cv::core::Json;

TEST(Metadata, Reads) {
  auto m = read_metadata(Json{{"name", "web"}, {"owner", "ops"}});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "web");
  EXPECT_FALSE(m->description);
  EXPECT_TRUE(m->labels.empty());
  // An absent description and empty labels are both left out of the written form, so only the two
  // required keys remain.
  EXPECT_EQ(cv::core::json_compact(metadata_to_json(*m)), R"({"name":"web","owner":"ops"})");

  // An empty description string still counts as present, while an empty labels table reads to an
  // empty map.
  auto full = read_metadata(Json{{"name", "web"}, {"owner", "ops"}, {"description", ""}, {"labels", Json::object()}});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->description, std::optional<std::string>(""));
  // The empty description is written because it is present; the empty labels are not. Keys come
  // out sorted, so description precedes name.
  EXPECT_EQ(cv::core::json_compact(metadata_to_json(*full)), R"({"description":"","name":"web","owner":"ops"})");

  auto labelled = read_metadata(Json{{"name", "a"}, {"owner", "b"}, {"labels", {{"tier", "web"}}}});
  ASSERT_TRUE(labelled);
  EXPECT_EQ(cv::core::json_compact(metadata_to_json(*labelled)), R"({"labels":{"tier":"web"},"name":"a","owner":"b"})");

  // Array positions map to name, owner and description in that order; labels, left out, takes its
  // empty default.
  auto list = read_metadata(Json{"web", "ops", "about"});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->owner, "ops");
  EXPECT_EQ(list->description, std::optional<std::string>("about"));
}

TEST(Metadata, Errors) {
  struct Case {
    Json value;
    const char* message;
  };
  // In the length messages, 4 is the field count whatever was given. One element stops short of
  // owner, and five elements exceed the count and get the "fewer elements" wording.
  const Case cases[] = {
      {Json::object(), "missing field `name`"},
      {Json{{"owner", "ops"}}, "missing field `name`"},
      {Json{{"name", "web"}}, "missing field `owner`"},
      {Json{{"name", "web"}, {"title", "x"}},
       "unknown field `title`, expected one of `name`, `owner`, `description`, `labels`"},
      {Json{{"name", 5}, {"owner", "ops"}}, "invalid type: integer `5`, expected a string"},
      {Json{{"name", "a"}, {"owner", "b"}, {"labels", {"x", "y"}}}, "invalid type: sequence, expected a map"},
      {Json{{"name", "a"}, {"owner", "b"}, {"labels", {{"k", true}}}}, "invalid type: boolean `true`, expected a string"},
      {Json{{"name", "a"}, {"owner", "b"}, {"labels", {{"k", 1.5}}}}, "invalid type: floating point `1.5`, expected a string"},
      {Json{{"name", "a\"b"}, {"owner", 3.0}}, "invalid type: floating point `3.0`, expected a string"},
      {Json("x\"y"), R"(invalid type: string "x\"y", expected struct Metadata)"},
      {Json::array(), "invalid length 0, expected struct Metadata with 4 elements"},
      {Json{"web"}, "invalid length 1, expected struct Metadata with 4 elements"},
      {Json{"a", "b", "c", Json::object(), 5}, "invalid length 5, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    auto m = read_metadata(c.value);
    // The dumped value identifies which row failed.
    ASSERT_FALSE(m) << c.value.dump();
    EXPECT_EQ(m.error().message(), c.message) << c.value.dump();
  }
}

}  // namespace metadata_test
}  // namespace cv::spec
