// Locators: how a journey step finds the element it acts on, and their
// text in a journey script (a JavaScript object literal, the first argument
// of the `app` methods).
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace cv::journey {

namespace locator {
/// An element by accessibility role and accessible name.
struct Role {
  std::optional<std::string> role;
  std::optional<std::string> name;
  bool operator==(const Role&) const = default;
};
/// An element by its visible text.
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};
struct Css {
  std::string selector;
  bool operator==(const Css&) const = default;
};
struct XPath {
  std::string expression;
  bool operator==(const XPath&) const = default;
};
/// A selector that also matches inside shadow roots.
struct Pierce {
  std::string selector;
  bool operator==(const Pierce&) const = default;
};
/// An element of a desktop application.
struct Desktop {
  std::optional<std::string> role;
  std::optional<std::string> name;
  std::optional<std::string> text;
  std::optional<std::string> automation_id;
  std::optional<std::string> class_name;
  std::optional<std::string> ocr;
  std::optional<std::string> window;
  bool operator==(const Desktop&) const = default;
};
}  // namespace locator

using Locator =
    std::variant<locator::Role, locator::Text, locator::Css, locator::XPath, locator::Pierce, locator::Desktop>;

/// The object literal: "{ role: "button", name: "Sign in" }", "{ css: "#id" }",
/// ...; absent fields are left out ("{  }" when none is present), values
/// are JSON string literals. Never fails.
std::string format_locator(const Locator& locator);

}  // namespace cv::journey
