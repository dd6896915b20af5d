/*
 * Tests of the query encoders and the revision label against literal expected texts, so any change
 * to the kept byte set, the space handling or the hash cut fails here.
 */
#include "cv-commands/api/query.hpp"

#include <gtest/gtest.h>

namespace cv::commands {
namespace api_query_test {

TEST(Query, EncodeQueryValue) {
  // The "~" case pins that the tilde, though outside the kept set, is escaped as "%7E".
  const std::pair<const char*, const char*> cases[] = {
      {"abc-XYZ_0.9*", "abc-XYZ_0.9*"}, {"a b", "a%20b"},   {"a+b", "a%2Bb"},
      {"x/y?z#", "x%2Fy%3Fz%23"},       {"\xC3\xA9", "%C3%A9"}, {"~", "%7E"},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(encode_query_value(in), out) << in;
}

TEST(Query, PathWithQuery) {
  EXPECT_EQ(path_with_query("/api/v1/agents", {}), "/api/v1/agents");
  EXPECT_EQ(path_with_query("/api/v1/agents", {{"kind", std::nullopt}}), "/api/v1/agents");
  // Form encoding gives the space as "+" while the literal plus and ampersand are escaped, and the
  // unset pair leaves no stray '&'.
  EXPECT_EQ(path_with_query("/a", {{"host", "web 1"}, {"skip", std::nullopt}, {"q", "x+y&z"}}),
            "/a?host=web+1&q=x%2By%26z");
}

TEST(Query, FormatRevisionHash) {
  using core::Json;
  EXPECT_EQ(format_revision_hash(Json{{"revision", 7}, {"hash", "0123456789abcdef"}}), "r7 0123456789ab");
  EXPECT_EQ(format_revision_hash(Json{{"hash", "abc"}}), "abc");
  EXPECT_EQ(format_revision_hash(Json{{"revision", 3}}), "r3 -");
  // A floating revision is not an integer, so the label is the hash alone.
  EXPECT_EQ(format_revision_hash(Json{{"revision", 3.0}, {"hash", "h"}}), "h");
  // UINT64_MAX lies above the int64 range, so the revision is dropped.
  EXPECT_EQ(format_revision_hash(Json{{"revision", UINT64_MAX}, {"hash", "h"}}), "h");
  // Cut by characters, never inside one.
  EXPECT_EQ(format_revision_hash(Json{{"hash", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}}),
            "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
  EXPECT_EQ(format_revision_hash(Json("x")), "-");
}

}  // namespace api_query_test
}  // namespace cv::commands
