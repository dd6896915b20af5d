// The JSON form of full-form documents against Python's tomllib reading of
// the same files (tests/data/spec-json, written by scripts/gen-spec-json).
#include <gtest/gtest.h>

#include "cv-spec/document.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::spec {
namespace spec_json_oracle_test {

TEST(SpecJsonOracle, FullDocumentsEqualTomllibsReading) {
  const auto dir = cv::testing::source_data_dir();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "spec-json")) {
    if (entry.path().extension() != ".toml") continue;
    ++files;
    auto value = load_spec_text(cv::testing::read_whole_file(entry.path()));
    ASSERT_TRUE(value) << entry.path() << ": " << value.error().message;
    auto doc = read_spec_document(*value);
    ASSERT_TRUE(doc) << entry.path() << ": " << doc.error().message();
    auto want = entry.path();
    want.replace_extension(".json");
    EXPECT_EQ(spec_to_json(*doc), cv::testing::json_value(cv::testing::read_whole_file(want))) << entry.path();
  }
  EXPECT_GE(files, 4);
}

}  // namespace spec_json_oracle_test
}  // namespace cv::spec
