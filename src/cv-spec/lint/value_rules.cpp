#include "cv-spec/lint/value_rules.hpp"

#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::spec {

namespace {

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool is_team_slug(std::string_view text) {
  if (text.empty() || text.size() > 63 || !is_lower_or_digit(text.front())) return false;
  for (char c : text)
    if (!is_lower_or_digit(c) && c != '-') return false;
  return true;
}

bool is_valid_label_value(std::string_view text) {
  return core::utf8_length(text) <= 256 && !core::has_control_code_point(text);
}

bool is_lower_word(std::string_view text, bool hyphen) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_lower_or_digit(c) && c != '_' && !(hyphen && c == '-')) return false;
  return true;
}

bool is_label_name(std::string_view text) {
  if (text.empty() || text.starts_with("__")) return false;
  if (!is_ascii_letter(text.front()) && text.front() != '_') return false;
  for (char c : text)
    if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

}  // namespace cv::spec
