/*
 * Reads a JSON array of cases from the source data folder, runs each case's value through `read`
 * as its named type, and expects the returned message to equal the case's error after
 * with_our_float_words, which also counts its rewrites in `rewritten`.
 */
#include "support/typed_cases.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::testing {

void expect_typed_cases(std::string_view file_name, TypedRead read, std::size_t at_least) {
  const auto dir = source_data_dir();
  const core::Json cases = json_value(read_whole_file(dir / file_name));
  ASSERT_TRUE(cases.is_array());
  std::size_t failures = 0;
  int rewritten = 0;
  for (const core::Json& c : cases) {
    const std::string& type = c["type"].get_ref<const std::string&>();
    const auto got = read(type, c["value"]);
    const std::optional<std::string> want = with_our_float_words(
        c["error"].is_null() ? std::nullopt : std::optional<std::string>(c["error"].get<std::string>()), rewritten);
    EXPECT_EQ(got, want) << type << " " << core::json_compact(c["value"]);
    // A failure is counted only on a mismatch, so the 21st failing case ends the loop.
    if (got != want && ++failures > 20) break;
  }
  EXPECT_GE(cases.size(), at_least) << file_name;
  EXPECT_GT(rewritten, 0) << file_name;  // the float cases are still in the table
}

}  // namespace cv::testing
