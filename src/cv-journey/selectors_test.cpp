/*
 * Checks selector conversion against tables of recorded texts. It covers the prefix behind each
 * grade, the edge cases of the aria role suffix, and how chains collapse to their last text. It
 * also checks which JSON shapes yield chains, and that ordering keeps recorded order within a
 * grade.
 */
#include "cv-journey/selectors.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace cv::journey {
namespace selectors_test {

using core::Json;

TEST(ConvertRecorderSelector, SingleTextsAndChains) {
  // One row per chain: the locator and the grade that convert_recorder_selector should return.
  struct Case {
    SelectorChain chain;
    Locator locator;
    int grade;
  };
  // The aria rows trace aria_role. Only a remainder that ends in "] and has an opener with room
  // for a role yields a role. [role="] is eight bytes, so its role would start at 7 but end at 6,
  // and the whole remainder stays the name.
  const Case cases[] = {
      {{R"(aria/Submit[role="button"])"}, locator::Role{"button", "Submit"}, 0},
      {{R"(aria/[role="link"])"}, locator::Role{"link", std::nullopt}, 0},
      {{"aria/Sign in"}, locator::Role{std::nullopt, "Sign in"}, 0},
      // The last opener counts; the name keeps the first suffix.
      {{R"(aria/A[role="x"] b[role="y"])"}, locator::Role{"y", R"(A[role="x"] b)"}, 0},
      {{R"(aria/Next[role=")"}, locator::Role{std::nullopt, R"(Next[role=")"}, 0},
      {{R"(aria/Next[role="button")"}, locator::Role{std::nullopt, R"(Next[role="button")"}, 0},
      {{R"(aria/[role=""])"}, locator::Role{"", std::nullopt}, 0},
      // The closer overlaps the opener: no room for a role.
      {{R"(aria/[role="])"}, locator::Role{std::nullopt, R"([role="])"}, 0},
      {{"aria/x"}, locator::Role{std::nullopt, "x"}, 0},
      {{"aria/"}, locator::Css{"aria/"}, 5},
      {{"text/"}, locator::Text{""}, 1},
      {{"text/Say \"hi\""}, locator::Text{"Say \"hi\""}, 1},
      {{"xpath/"}, locator::XPath{""}, 3},
      {{"xpath///*[@id=\"a\"]"}, locator::XPath{"//*[@id=\"a\"]"}, 3},
      {{"pierce/#x"}, locator::Pierce{"#x"}, 3},
      {{"#email"}, locator::Css{"#email"}, 2},
      {{"ARIA/Submit"}, locator::Css{"ARIA/Submit"}, 2},
      {{"aria"}, locator::Css{"aria"}, 2},
      {{""}, locator::Css{""}, 2},
      {{"#host", "pierce/#inner"}, locator::Pierce{"#inner"}, 4},
      {{"#host", "#inner"}, locator::Pierce{"#inner"}, 4},
      {{"#a", "#b", "aria/Go"}, locator::Pierce{"aria/Go"}, 4},
  };
  for (const auto& c : cases) {
    const auto got = convert_recorder_selector(c.chain);
    // The message prints the first text and the locator returned, so a failing row can be found.
    EXPECT_EQ(got.locator, c.locator) << c.chain.front() << " / " << format_locator(got.locator);
    EXPECT_EQ(got.grade, c.grade) << c.chain.front();
  }
  // The text keeps every selector, joined as recorded, while the locator holds only the last one.
  EXPECT_EQ(convert_recorder_selector({"#host", "pierce/#inner"}).text, "#host >> pierce/#inner");
  EXPECT_EQ(convert_recorder_selector({R"(aria/Submit[role="button"])"}).text, R"(aria/Submit[role="button"])");
}

TEST(CollectSelectorChains, ShapesOfTheMember) {
  // Mixes every shape. [1, "a"] keeps "a", [] and [true] give nothing, 5 and the object are
  // ignored, and the null inside an array is skipped.
  const Json selectors = cv::testing::json_value(R"([[1, "a"], [], 5, "b", ["c", null, "d"], {"x": "y"}, [true]])");
  EXPECT_EQ(collect_selector_chains(&selectors), (std::vector<SelectorChain>{{"a"}, {"b"}, {"c", "d"}}));
  // A top level that is not an array, or an empty array, gives no chains; even a bare string is
  // not taken as one.
  for (const char* other : {"[]", "\"#a\"", "{\"0\": \"#a\"}", "null"}) {
    const Json value = cv::testing::json_value(other);
    EXPECT_TRUE(collect_selector_chains(&value).empty()) << other;
  }
  // A missing member is passed as null.
  EXPECT_TRUE(collect_selector_chains(nullptr).empty());
}

TEST(OrderSelectorCandidates, StableByGrade) {
  // The grades here are aria 0, text 1, the two CSS selectors 2, xpath//a 3 (XPath /a), the chain
  // 4 and the bare aria/ 5. #one staying before #two shows the sort is stable.
  const Json selectors = cv::testing::json_value(
      R"([["#one"], "aria/", ["xpath//a"], ["aria/Go[role=\"button\"]"], ["text/Go"], ["#two"], ["#h", "#i"]])");
  std::vector<std::string> texts;
  for (const auto& c : order_selector_candidates(&selectors)) texts.push_back(c.text);
  EXPECT_EQ(texts, (std::vector<std::string>{R"(aria/Go[role="button"])", "text/Go", "#one", "#two", "xpath//a",
                                             "#h >> #i", "aria/"}));
  // Null gives an empty list.
  EXPECT_TRUE(order_selector_candidates(nullptr).empty());
}

}  // namespace selectors_test
}  // namespace cv::journey
