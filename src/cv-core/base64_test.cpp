/*
 * Checks the base64 codec three ways. It compares decoding with a JSON table holding the bytes or
 * error a strict reference decoder gave for each text. It round-trips random bytes through the
 * coreutils base64 tool. It checks the error text for each kind.
 */
#include "cv-core/base64.hpp"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "support/json.hpp"
#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace cv::core {
namespace base64_test {

// Lowercase hex, two digits per byte, the form of the table's "hex" field.
std::string hex_text(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// tests/data/base64-cases.json: data-encoding's strict decoder on the same
// texts (scripts/gen-base64-cases), its four error kinds being ours.
TEST(Base64, DecodeMatchesDataEncoding) {
  const auto dir = cv::testing::source_data_dir();
  const Json cases = cv::testing::json_value(cv::testing::read_whole_file(dir / "base64-cases.json"));
  ASSERT_TRUE(cases.is_array());
  ASSERT_GT(cases.size(), 1000u);
  std::size_t failures = 0;
  for (const Json& c : cases) {
    const auto input = c.at("input").get<std::string>();
    const auto got = base64_decode(input);
    // A case with "hex" must decode to those bytes; any other must fail with exactly "{error} at
    // {position}".
    if (c.contains("hex")) {
      EXPECT_TRUE(got.has_value()) << input << ": " << (got ? "" : got.error().text());
      if (got) {
        EXPECT_EQ(hex_text(*got), c.at("hex").get<std::string>()) << input;
      }
    } else {
      const std::string want =
          c.at("error").get<std::string>() + " at " + std::to_string(c.at("position").get<std::size_t>());
      EXPECT_EQ(got ? std::string("decoded") : got.error().text(), want) << input;
    }
    // Once the test has failed, every case is counted, so the loop stops twenty-one cases after
    // the first failing one instead of flooding the output.
    if (::testing::Test::HasFailure() && ++failures > 20) break;
  }
}

// Random bytes of every length class: ours encodes as `base64 -w0` does
// and decodes its text back to the bytes.
TEST(Base64, RoundTripsThroughCoreutils) {
  if (!cv::testing::have_tool("base64")) GTEST_SKIP() << "base64 is not installed";
  cv::testing::TempDir dir;
  // A fixed seed makes the random bytes the same on every run.
  std::mt19937 rng(29);
  // The lengths cover remainders 0, 1 and 2 modulo 3, so every padding form is met, empty input
  // included.
  for (std::size_t len : {0u, 1u, 2u, 3u, 4u, 5u, 57u, 58u, 59u, 1000u}) {
    std::string bytes(len, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    const auto file = dir.write("bytes", bytes);
    const auto run = cv::testing::run_tool({"base64", "-w0", file.string()});
    ASSERT_TRUE(run && run->exit_code == 0);
    EXPECT_EQ(base64_encode(bytes), run->out) << len;
    const auto back = base64_decode(run->out);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, bytes) << len;
  }
}

TEST(Base64, ErrorTextNamesKindAndPosition) {
  // "YWJjZ" fails at 4, the end of its one whole block; "YWJj====" fails at 4, where its
  // all-padding second block starts.
  const std::pair<const char*, const char*> cases[] = {
      {"YWJ", "invalid length at 0"},
      {"YWJjZ", "invalid length at 4"},
      {"YW!j", "invalid symbol at 2"},
      {"YR==", "non-zero trailing bits at 1"},
      {"YWJj====", "invalid padding length at 4"},
  };
  for (const auto& [input, text] : cases) {
    const auto got = base64_decode(input);
    ASSERT_FALSE(got.has_value()) << input;
    EXPECT_EQ(got.error().text(), text);
  }
}

}  // namespace base64_test
}  // namespace cv::core
