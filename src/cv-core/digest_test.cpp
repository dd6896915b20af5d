/*
 * Checks the digest functions, and base64_encode from another header, against fixed expected
 * values.
 */
#include "cv-core/digest.hpp"

#include <string>

#include <gtest/gtest.h>

#include "cv-core/base64.hpp"

namespace cv::core {
namespace digest_test {

// Expected values come from sha256sum, `base64 -w0` and CPython's
// hash(bytes) under PYTHONHASHSEED=0.
TEST(Digest, Sha256MatchesSha256sum) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("The quick brown fox"), "5cac4f980fedc3d3f1f99b4be3472c9b30d56523e632d151237ec9309048bda9");
  EXPECT_TRUE(is_sha256_hex(sha256_hex("x")));
  // Rejected inputs: empty, the empty-input digest in upper case, one digit short, the digest with
  // a trailing newline, and a path.
  for (const char* bad : {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855",
                          "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b85",
                          "e3b021cf675f0899c37facfd21ee4521f41936ef885fcc8988be15649731e707\n", "../etc/passwd"})
    EXPECT_FALSE(is_sha256_hex(bad)) << bad;
}

TEST(Digest, SipHash13MatchesCPython) {
  EXPECT_EQ(siphash13_zero_key("a"), 4644417185603328019u);
  EXPECT_EQ(siphash13_zero_key("abc"), 13851880170939887858u);
  EXPECT_EQ(siphash13_zero_key("corvane-v8-10.2|--no-liftoff"), 9545988528397446160u);
  std::string bytes;
  // All 64 byte values from 0 to 63, NUL included, in one input.
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i);
  EXPECT_EQ(siphash13_zero_key(bytes), 8493894268803903686u);
}

TEST(Digest, Base64MatchesCoreutils) {
  struct Case {
    std::string in;
    const char* out;
  };
  // Lengths of 2, 3 and 19 bytes leave one, no and two pad signs. The last input is built with its
  // length given, so its NUL byte counts.
  const Case cases[] = {{"", ""}, {"ab", "YWI="}, {"abc", "YWJj"}, {"The quick brown fox", "VGhlIHF1aWNrIGJyb3duIGZveA=="},
                        {std::string("\x00\xff\xfe", 3), "AP/+"}};
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.in;
}

}  // namespace digest_test
}  // namespace cv::core
