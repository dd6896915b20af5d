#include "cv-spec/spec_file.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cv::spec {
namespace spec_file_test {

TEST(SpecPath, Rule) {
  struct Case {
    std::string path;
    bool valid;
  };
  const Case cases[] = {
      {"a.toml", true},
      {"layers/x/b.toml", true},
      {".toml", false},  // five bytes, but its only segment begins with "."
      {"x.TOML", false},
      {"/a.toml", false},
      {"./a.toml", false},
      {"../x.toml", false},
      {"a//b.toml", false},
      {".hidden/x.toml", false},
      {"dir/.x.toml", false},
      {"a\\b.toml", false},
      {std::string("a\x01.toml"), false},
      {"a\x7f.toml", false},
      {"a\xc2\x85.toml", false},
      {"a\xc2\xa0.toml", true},
      {"caf\xc3\xa9.toml", true},
      {"\xc4\x80.toml", true},  // U+0100: its second byte is 0x80, it is no control character
      {"a\xff.toml", false},     // not UTF-8
      {"a\xc2.toml", false},     // a cut sequence
      {std::string(1020, 'a') + ".toml", false},
      {std::string(1019, 'a') + ".toml", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_spec_path(c.path), c.valid) << c.path;
  }
}

}  // namespace spec_file_test
}  // namespace cv::spec
