/*
 * Checks format_locator on every locator kind with one table of cases. Each case pairs a locator
 * with its exact object literal, covering fields that are present, absent or empty, the fixed
 * order of desktop fields, and JSON string escaping.
 */
#include "cv-journey/locator.hpp"

#include <gtest/gtest.h>

namespace cv::journey {
namespace locator_test {

TEST(FormatLocator, EveryForm) {
  locator::Desktop desktop;
  desktop.window = "Main";  // set before automationId: the order is the form's, not the caller's
  desktop.automation_id = "ok";
  // Role{} and Desktop{} show that no field at all gives "{  }" with two spaces inside, while an
  // empty string still counts as a present field and is printed.
  const std::pair<Locator, std::string> cases[] = {
      {locator::Role{"button", "Sign in"}, R"({ role: "button", name: "Sign in" })"},
      {locator::Role{"link", std::nullopt}, R"({ role: "link" })"},
      {locator::Role{std::nullopt, "Email"}, R"({ name: "Email" })"},
      {locator::Role{}, "{  }"},
      {locator::Role{"", ""}, R"({ role: "", name: "" })"},
      {locator::Text{"Say \"hi\"\nnow"}, R"({ text: "Say \"hi\"\nnow" })"},
      {locator::Text{""}, R"({ text: "" })"},
      {locator::Css{"ul > li.é/x"}, R"({ css: "ul > li.é/x" })"},
      {locator::XPath{"//*[@id=\"a\"]"}, R"({ xpath: "//*[@id=\"a\"]" })"},
      {locator::Pierce{"#host"}, R"({ pierce: "#host" })"},
      {desktop, R"({ automationId: "ok", window: "Main" })"},
      {locator::Desktop{"r", "n", "t", "a", "c", "o", "w"},
       R"({ role: "r", name: "n", text: "t", automationId: "a", className: "c", ocr: "o", window: "w" })"},
      {locator::Desktop{}, "{  }"},
      // Control characters as JSON escapes, DEL and U+2028 unchanged.
      {locator::Css{std::string("a\x01\b\f\r\t\x7f\xE2\x80\xA8\\", 11)},
       "{ css: \"a\\u0001\\b\\f\\r\\t\x7f\xE2\x80\xA8\\\\\" }"},
  };
  // Each output is compared as a whole string, so spacing, field order and every escape must match
  // exactly.
  for (const auto& [locator, text] : cases) EXPECT_EQ(format_locator(locator), text);
}

}  // namespace locator_test
}  // namespace cv::journey
