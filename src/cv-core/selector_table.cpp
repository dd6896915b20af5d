/*
 * Checks, without building a selector, whether a JSON value has the table shape of a label
 * selector and whether it selects on nothing. selector_table_is_empty walks the top-level fields.
 * It validates each matchLabels entry with is_valid_label_key and each matchExpressions element
 * with expression_reads, and returns nullopt at the first field that does not fit. Glob values
 * only need to be present.
 */
#include "cv-core/selector_table.hpp"

#include <string_view>

namespace cv::core {
namespace {

bool alnum_lower(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Accepts an optional leading minus followed by one or more decimal digits; a lone minus or a plus
// sign fails, while leading zeros pass, so "-007" counts as an integer text.
bool is_integer_text(std::string_view t) {
  if (t.starts_with('-')) t.remove_prefix(1);
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

bool expression_reads(const Json& e) {
  if (!e.is_object()) return false;
  for (const auto& [k, v] : e.items())
    if (k != "key" && k != "operator" && k != "values") return false;
  auto key = e.find("key");
  if (key == e.end() || !key->is_string()) return false;
  auto op = e.find("operator");
  if (op == e.end() || !op->is_string()) return false;
  std::vector<std::string> values;
  if (auto v = e.find("values"); v != e.end()) {
    if (!v->is_array()) return false;
    // Integer values are replaced by their JSON text, so 5 becomes "5"; floats, booleans and other
    // types reject the whole expression.
    for (const auto& x : *v) {
      if (x.is_string())
        values.push_back(x.get<std::string>());
      else if (x.is_number_integer())
        values.push_back(x.dump());
      else
        return false;
    }
  }
  const std::string& name = op->get_ref<const std::string&>();
  // Operator names are case-sensitive; "in" reaches the final branch and fails.
  if (name == "In" || name == "NotIn" || name == "Glob" || name == "NotGlob") {
    if (values.empty()) return false;
  } else if (name == "Exists" || name == "DoesNotExist") {
    if (!values.empty()) return false;
  } else if (name == "Gt" || name == "Lt") {
    if (values.size() != 1 || !is_integer_text(values[0])) return false;
  } else {
    return false;
  }
  return is_valid_label_key(key->get_ref<const std::string&>());
}

}  // namespace

bool is_valid_label_key(std::string_view key) {
  if (key.empty() || key.size() > 128) return false;
  for (char c : key)
    if (!alnum_lower(c) && c != '-' && c != '.' && c != '/' && c != '_') return false;
  return alnum_lower(key.front()) && alnum_lower(key.back());
}

std::optional<bool> selector_table_is_empty(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  bool empty = true;
  for (const auto& [k, v] : value.items()) {
    if (k == "matchExpressions") {
      if (!v.is_array()) return std::nullopt;
      for (const auto& e : v)
        if (!expression_reads(e)) return std::nullopt;
      if (!v.empty()) empty = false;
    } else if (k == "matchLabels") {
      if (!v.is_object()) return std::nullopt;
      for (const auto& [label, val] : v.items())
        if (!is_valid_label_key(label) || !val.is_string()) return std::nullopt;
      if (!v.empty()) empty = false;
    } else {
      return std::nullopt;
    }
  }
  // An object with neither field, such as {}, reads as the empty selector.
  return empty;
}

}  // namespace cv::core
