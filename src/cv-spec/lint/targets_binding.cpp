#include "cv-spec/lint/targets_binding.hpp"

#include <fmt/format.h>

#include "cv-core/kinds.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/lint/value_rules.hpp"

namespace cv::spec {

namespace {

std::expected<WhereClause, std::string> read_where_entry(const std::string& attribute, const SpecValue& value) {
  if (value.is_string()) return WhereClause{attribute, false, value.get<std::string>()};
  if (const auto* label = label_reference(value)) return WhereClause{attribute, true, *label};
  return std::unexpected(fmt::format("where.{} is a string or {{ label = \"<key>\" }}", attribute));
}

}  // namespace

const std::string* label_reference(const SpecValue& value) {
  if (!value.is_object() || value.size() != 1) return nullptr;
  const auto label = value.find("label");
  return label != value.end() && label->is_string() ? &label->get_ref<const std::string&>() : nullptr;
}

std::expected<std::optional<TargetsBinding>, std::string> read_targets_binding(const SpecValue& value) {
  if (!value.is_object() || !value.contains("targets")) return std::nullopt;
  for (const auto& [key, entry] : value.items())
    if (key != "targets" && key != "where" && key != "format")
      return std::unexpected(fmt::format("unknown key {} (targets, where, format)", core::quote_text(key)));
  TargetsBinding binding;
  const SpecValue& targets = value.at("targets");
  if (!targets.is_string() || !core::is_valid_name(core::SpecKind::Targets, targets.get_ref<const std::string&>()))
    return std::unexpected(std::string("targets names a target set"));
  binding.targets = targets.get<std::string>();
  if (auto where = value.find("where"); where != value.end()) {
    if (!where->is_object()) return std::unexpected(std::string("where is a table of attribute = value"));
    for (const auto& [attribute, entry] : where->items()) {
      auto clause = read_where_entry(attribute, entry);
      if (!clause) return std::unexpected(std::move(clause.error()));
      binding.where.push_back(std::move(*clause));
    }
  }
  std::string_view format = "{address}";
  if (auto given = value.find("format"); given != value.end()) {
    if (!given->is_string()) return std::unexpected(std::string("format is a string"));
    format = given->get_ref<const std::string&>();
  }
  auto pieces = check_format_string(format);
  if (!pieces) return std::unexpected(std::move(pieces.error()));
  binding.format = std::move(*pieces);
  return binding;
}

std::expected<std::vector<FormatPiece>, std::string> check_format_string(std::string_view format) {
  std::vector<FormatPiece> pieces;
  std::string literal;
  bool has_field = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    const bool doubled = i + 1 < format.size() && format[i + 1] == c;
    if (c == '{' && !doubled) {
      const std::size_t close = format.find('}', i + 1);
      if (close == std::string_view::npos)
        return std::unexpected(fmt::format("format {}: unterminated {{", core::quote_text(format)));
      const std::string_view name = format.substr(i + 1, close - i - 1);
      if (!is_lower_identifier(name))
        return std::unexpected(fmt::format("format {}: {{{}}} is not a field", core::quote_text(format), name));
      if (!literal.empty()) pieces.push_back({std::exchange(literal, {}), false});
      pieces.push_back({std::string(name), true});
      has_field = true;
      i = close;
    } else if (c == '}' && !doubled) {
      return std::unexpected(fmt::format("format {}: a single }} (write }}}})", core::quote_text(format)));
    } else {
      literal += c;
      if (c == '{' || c == '}') ++i;
    }
  }
  if (!literal.empty()) pieces.push_back({std::move(literal), false});
  if (!has_field) return std::unexpected(fmt::format("format {} names no field", core::quote_text(format)));
  return pieces;
}

}  // namespace cv::spec
