/*
 * Renders a journey locator as a one-line object literal whose values are quoted by the core JSON
 * string writer. format_locator visits the locator variant: single-field kinds go through
 * one_field, while role and desktop kinds go through object_literal, which writes only their
 * present optional fields, in the order listed.
 */
#include "cv-journey/locator.hpp"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "cv-core/json_text.hpp"

namespace cv::journey {

namespace {

using Field = std::pair<std::string_view, const std::optional<std::string>*>;

// "{ a: "x", b: "y" }" over the present fields; "{  }" when none is.
std::string object_literal(std::initializer_list<Field> fields) {
  std::string out = "{ ";
  bool first = true;
  for (const auto& [key, value] : fields) {
    // Absent fields write nothing, not even a separator, so a Role with only a name gives { name:
    // "x" } and one with neither gives "{  }".
    if (!*value) continue;
    if (!first) out += ", ";
    first = false;
    out += key;
    out += ": ";
    // The pointer is dereferenced to reach the optional, then again to reach its string.
    core::append_json_string(out, **value);
  }
  out += " }";
  return out;
}

std::string one_field(std::string_view key, const std::string& value) {
  std::string out = "{ ";
  out += key;
  out += ": ";
  core::append_json_string(out, value);
  out += " }";
  return out;
}

}  // namespace

std::string format_locator(const Locator& locator) {
  struct Format {
    std::string operator()(const locator::Role& l) const {
      return object_literal({{"role", &l.role}, {"name", &l.name}});
    }
    std::string operator()(const locator::Text& l) const { return one_field("text", l.text); }
    std::string operator()(const locator::Css& l) const { return one_field("css", l.selector); }
    std::string operator()(const locator::XPath& l) const { return one_field("xpath", l.expression); }
    std::string operator()(const locator::Pierce& l) const { return one_field("pierce", l.selector); }
    std::string operator()(const locator::Desktop& l) const {
      // Field order here fixes the order in the written literal, e.g. role before name before
      // text.
      return object_literal({{"role", &l.role},
                             {"name", &l.name},
                             {"text", &l.text},
                             {"automationId", &l.automation_id},
                             {"className", &l.class_name},
                             {"ocr", &l.ocr},
                             {"window", &l.window}});
    }
  };
  // std::visit calls the operator() that matches the alternative the locator holds.
  return std::visit(Format{}, locator);
}

}  // namespace cv::journey
