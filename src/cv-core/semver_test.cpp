/*
 * Tests the semver parsers and orderings. It covers tables of version and requirement texts with
 * their expected errors, agreement with verdict files recorded from two reference libraries, the
 * precedence examples, and sorting mixed texts with version_text_less.
 */
#include "cv-core/semver.hpp"

#include <algorithm>
#include <vector>
#include <string>
#include <gtest/gtest.h>

#include <sstream>

#include "support/semver_text.hpp"
#include "support/temp_dir.hpp"

namespace cv::core {
namespace semver_test {

TEST(SemVer, StrictVersions) {
  // A null message means the text must parse and print back unchanged through semver_text, so
  // build zeros and pre-release letter case survive. The largest accepted major is UINT64_MAX, and
  // one more overflows. A non-ASCII byte ends an identifier at once: after '-' it leaves an empty
  // segment, and after the patch it is an unexpected character.
  const std::pair<const char*, const char*> cases[] = {
      {"1.2.3", nullptr},
      {"0.0.0", nullptr},
      {"1.0.0-alpha.1+build.007", nullptr},
      {"1.0.0-0A.is.legal", nullptr},
      {"18446744073709551615.0.0", nullptr},
      {"18446744073709551616.0.0", "value of major version number exceeds the largest number"},
      {"1.2", "unexpected end of input while parsing minor version number"},
      {"", "unexpected end of input while parsing major version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.2.03", "invalid leading zero in patch version number"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"1.2.3+007", nullptr},
      {"v1.2.3", "unexpected character 'v' while parsing major version number"},
      {"1.2.3 ", "unexpected character ' ' while parsing the end of the version"},
      {"1.2.3-é", "empty identifier segment in pre-release identifier"},
      {"1.2.3é", "unexpected character 'é' while parsing the end of the version"},
  };
  for (const auto& [text, message] : cases) {
    auto v = parse_semver(text);
    if (!message) {
      ASSERT_TRUE(v) << text << ": " << v.error().message();
      EXPECT_EQ(cv::testing::semver_text(*v), text);
    } else {
      ASSERT_FALSE(v) << text;
      EXPECT_EQ(v.error().message(), message) << text;
    }
  }
}

TEST(SemVer, Requirements) {
  // Spaces around comparators and after an operator are allowed, but comparators must be separated
  // by commas. A trailing comma fails because another comparator is then expected.
  const std::pair<const char*, const char*> cases[] = {
      {">=1.2, <2", nullptr},
      {"~1.4", nullptr},
      {"^0.3.1", nullptr},
      {"1.2.*", nullptr},
      {"1.*", nullptr},
      {"*", nullptr},
      {"=1.2.3-rc.1", nullptr},
      {"> 1", nullptr},
      {" >=8.1,  <9 ", nullptr},
      {"", "unexpected end of input while parsing major version number"},
      {"latest", "unexpected character 'l' while parsing major version number"},
      {">=1.2,", "unexpected end of input while parsing major version number"},
      {">=1 <2", "unexpected character '<' while parsing a comparator"},
      {"1.*.3", "unexpected number after a wildcard in patch version number"},
      {">=1.*", nullptr},
      {">=*", "a wildcard cannot follow an operator"},
      {"*, >=1", "a wildcard * must be the only comparator"},
      {"1.2-rc", "a pre-release needs a full version"},
  };
  for (const auto& [text, message] : cases) {
    auto r = parse_version_requirement(text);
    if (!message) {
      EXPECT_TRUE(r) << text << ": " << r.error().message();
    } else {
      ASSERT_FALSE(r) << text;
      EXPECT_EQ(r.error().message(), message) << text;
    }
  }
  auto two = parse_version_requirement(">=1.2, <2");
  ASSERT_TRUE(two);
  // Parts left out of ">=1.2" and "<2" stay absent rather than becoming zero.
  EXPECT_EQ(two->comparators,
            (std::vector<VersionComparator>{{VersionOp::GreaterEq, 1, 2, std::nullopt, ""},
                                            {VersionOp::Less, 2, std::nullopt, std::nullopt, ""}}));
}

// Each line of a committed table: a text, a tab, and 1 when the reference
// library accepts it; `parses` must agree on every line.
template <class Parse>
void expect_same_verdicts(const char* file, Parse parses, int at_least) {
  const auto dir = cv::testing::source_data_dir();
  std::istringstream table(cv::testing::read_whole_file(dir / file));
  std::string line;
  int rows = 0;
  while (std::getline(table, line)) {
    // The last tab splits the row, so the tested text may itself contain tabs.
    const auto tab = line.rfind('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string text = line.substr(0, tab);
    // The expected verdict is true only for an exact "1" after the tab.
    EXPECT_EQ(parses(text), line.substr(tab + 1) == "1") << '"' << text << '"';
    ++rows;
  }
  // The row minimum catches an empty or truncated table file, which would otherwise pass with no
  // checks.
  EXPECT_GE(rows, at_least) << file;
}

// python3-semver's verdicts (scripts/gen-semver-cases).
TEST(SemVer, AgreesWithPythonSemver) {
  // Each callback only asks whether parsing succeeds; error texts are not compared.
  expect_same_verdicts("semver-versions.tsv", [](const std::string& t) { return parse_semver(t).has_value(); }, 70);
}

// Rust semver's verdicts on requirements (scripts/gen-typed-cases).
TEST(SemVer, RequirementsAgreeWithRustSemver) {
  expect_same_verdicts(
      "semver-requirements.tsv", [](const std::string& t) { return parse_version_requirement(t).has_value(); }, 50);
}

TEST(SemVer, PrecedenceOfTheSemverOrgExamples) {
  // semver.org, item 11, ascending.
  const std::vector<std::string> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                              "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",      "1.0.0",
                                              "1.9.0",        "1.10.0",        "2.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    // Both directions are checked, so equal or reversed pairs are caught as well as a missing
    // less-than.
    EXPECT_TRUE(version_text_less(ascending[i], ascending[i + 1])) << ascending[i];
    EXPECT_FALSE(version_text_less(ascending[i + 1], ascending[i])) << ascending[i];
  }
}

TEST(SemVer, ATotalOrderOfVersionTexts) {
  // "", "2024.1" and "latest" do not parse, so they sort byte-wise below every semantic version.
  // "1.0.0+a" and "1.0.0+b" tie on precedence and are ordered by their bytes, and "1.9.0" precedes
  // "1.10.0" numerically.
  std::vector<std::string> v = {"1.10.0", "latest", "1.0.0+b", "1.9.0", "1.0.0+a", "", "2024.1"};
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return version_text_less(a, b); });
  EXPECT_EQ(v, (std::vector<std::string>{"", "2024.1", "latest", "1.0.0+a", "1.0.0+b", "1.9.0", "1.10.0"}));
}

}  // namespace semver_test
}  // namespace cv::core
