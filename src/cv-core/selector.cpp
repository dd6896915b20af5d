/*
 * Reads, checks and writes label selectors in three forms. The first is the compact text syntax,
 * such as "a=b,c in (x,y),!d". The second is a JSON table with matchLabels and matchExpressions,
 * and the third is JSON output of either. Both readers send each requirement through
 * build_selector_requirement. It maps the operator name to SelectorOperator, checks the value
 * count and kind, compiles glob patterns and validates the key. operator_names is indexed by the
 * enum's underlying value in both directions, so its order must match SelectorOperator's
 * declaration.
 */
#include "cv-core/selector.hpp"

#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"

namespace cv::core {
namespace {

constexpr std::string_view operator_names[] = {"In", "NotIn", "Exists", "DoesNotExist", "Glob", "NotGlob", "Gt", "Lt"};

bool is_integer_text(std::string_view t) {
  // Allows a single leading minus: "-" and "" are rejected, "-12" is accepted. There is no length
  // limit; only the text's shape is checked.
  if (!t.empty() && t[0] == '-') t.remove_prefix(1);
  if (t.empty()) return false;
  for (char c : t)
    if (!is_ascii_digit(c)) return false;
  return true;
}

std::string trimmed(std::string_view t) { return std::string(trim_white_space(t)); }

}  // namespace

std::string_view selector_operator_name(SelectorOperator op) { return operator_names[static_cast<int>(op)]; }

Status check_label_key(std::string_view key) {
  // A key is 1..128 characters drawn from is_ascii_lower_or_digit plus '-', '.', '/' and '_'. Its
  // first and last characters must pass is_ascii_lower_or_digit.
  bool ok = !key.empty() && key.size() <= 128 && is_ascii_lower_or_digit(key.front()) && is_ascii_lower_or_digit(key.back());
  for (char c : key)
    if (!(is_ascii_lower_or_digit(c) || c == '-' || c == '.' || c == '/' || c == '_')) ok = false;
  if (!ok) return fail("invalid label key " + quote_text(key));
  return {};
}

Result<std::vector<CompiledGlob>> check_selector_globs(const std::vector<std::string>& patterns) {
  std::vector<CompiledGlob> out;
  for (const auto& p : patterns) {
    auto g = compile_glob(p);
    // The first pattern that fails to compile stops the whole list, and the error names that
    // pattern.
    if (!g) return failf("glob {}: {}", quote_text(p), g.error().message());
    out.push_back(std::move(*g));
  }
  return out;
}

Result<SelectorRequirement> build_selector_requirement(std::string_view key, std::string_view op_name,
                                                       std::vector<std::string> values) {
  std::optional<SelectorOperator> op;
  for (std::size_t i = 0; i < std::size(operator_names); ++i)
    if (operator_names[i] == op_name) op = static_cast<SelectorOperator>(i);
  if (!op) return fail("unknown operator " + quote_text(op_name));
  SelectorRequirement r;
  r.op = *op;
  switch (*op) {
    case SelectorOperator::In:
    case SelectorOperator::NotIn:
    case SelectorOperator::Glob:
    case SelectorOperator::NotGlob:
      // Set operators need at least one value. Glob and NotGlob keep only the compiled patterns;
      // In and NotIn keep the raw strings.
      if (values.empty()) return failf("operator {} needs at least one value", op_name);
      if (*op == SelectorOperator::Glob || *op == SelectorOperator::NotGlob) {
        r.globs = CV_TRY(check_selector_globs(values));
      } else {
        r.values = std::move(values);
      }
      break;
    case SelectorOperator::Exists:
    case SelectorOperator::DoesNotExist:
      if (!values.empty()) return failf("operator {} takes no values", op_name);
      break;
    case SelectorOperator::Gt:
    case SelectorOperator::Lt:
      // Gt and Lt take one value in integer shape, such as "5" or "-3", which is kept as text.
      if (values.size() != 1 || !is_integer_text(values[0]))
        return failf("operator {} needs exactly one integer value", op_name);
      r.values = std::move(values);
      break;
  }
  // The key is checked last, so a requirement with both a bad value list and a bad key reports the
  // values.
  CV_TRY(check_label_key(key));
  r.key = std::string(key);
  return r;
}

std::vector<std::string> requirement_value_texts(const SelectorRequirement& r) {
  if (r.op == SelectorOperator::Glob || r.op == SelectorOperator::NotGlob) {
    std::vector<std::string> out;
    // Glob requirements hold their text only inside the compiled globs, so it is read back from
    // each pattern.
    for (const auto& g : r.globs) out.push_back(g.pattern);
    return out;
  }
  return r.values;
}

std::optional<SelectorSplit> split_selector_term(std::string_view term, std::string_view separator) {
  const auto at = term.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  std::string key = trimmed(term.substr(0, at));
  // A key containing an operator character means the separator was found inside another form.
  // Returning nothing lets the caller try the next form; for example, in "a=b in (c)" the key
  // "a=b" holds '='.
  if (key.find_first_of("!<=>~(") != std::string::npos) return std::nullopt;
  return SelectorSplit{std::move(key), trimmed(term.substr(at + separator.size()))};
}

Result<std::vector<std::string>> read_selector_set(std::string_view text) {
  // The remainder must be one parenthesised list: "(a, b)" gives "a" and "b", while "(a,,b)" and
  // "()" fail on the empty piece.
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return fail("expected (values) in " + quote_text(text));
  std::vector<std::string> out;
  std::string_view inner = text.substr(1, text.size() - 2);
  while (true) {
    const auto comma = inner.find(',');
    std::string piece = trimmed(inner.substr(0, comma));
    if (piece.empty()) return fail("empty value in set");
    out.push_back(std::move(piece));
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  return out;
}

Result<Selector> parse_selector_text(std::string_view text) {
  std::vector<std::string> terms;
  std::string term;
  int depth = 0;
  // Splits on commas outside parentheses only, so "k in (a,b),x" yields two terms. The parentheses
  // stay in the term text.
  for (char c : text) {
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) return fail("unbalanced )");
      --depth;
    } else if (c == ',' && depth == 0) {
      terms.push_back(std::move(term));
      term.clear();
      continue;
    }
    term += c;
  }
  if (depth > 0) return fail("unbalanced (");
  Selector sel;
  // Whitespace-only text yields the empty selector. Other text with a trailing comma, such as
  // "a,", leaves an empty last term that fails below.
  if (trim_white_space(text).empty()) return sel;
  terms.push_back(std::move(term));

  struct OpText {
    std::string_view text;
    SelectorOperator op;
  };
  // Each operator is found by substring search, so longer ones come first. If "=" came before
  // "!=", then "a!=b" would split with key "a!". The same holds for "!~=" before "~=" and "=="
  // before "=".
  static constexpr OpText ops[] = {
      {"!~=", SelectorOperator::NotGlob}, {"~=", SelectorOperator::Glob}, {"!=", SelectorOperator::NotIn},
      {"==", SelectorOperator::In},       {"=", SelectorOperator::In},    {">", SelectorOperator::Gt},
      {"<", SelectorOperator::Lt},
  };
  for (const auto& raw : terms) {
    const std::string t = trimmed(raw);
    if (t.empty()) return fail("empty term");
    // A leading '!' marks the rest as a key that must be absent; "!tier" gives DoesNotExist.
    if (t[0] == '!') {
      const std::string key = trimmed(std::string_view(t).substr(1));
      CV_TRY(check_label_key(key));
      SelectorRequirement r;
      r.key = key;
      r.op = SelectorOperator::DoesNotExist;
      sel.match_expressions.push_back(std::move(r));
      continue;
    }
    bool done = false;
    // Both separators need surrounding spaces, so a key such as "bin" or "pin" is not split.
    for (auto [sep, op] : {std::pair{std::string_view(" notin "), SelectorOperator::NotIn},
                           std::pair{std::string_view(" in "), SelectorOperator::In}}) {
      auto split = split_selector_term(t, sep);
      if (!split) continue;
      // Once a set separator is found, a valid "(values)" list must follow. Otherwise the whole
      // parse fails rather than trying the other forms.
      auto values = CV_TRY(read_selector_set(split->rest));
      sel.match_expressions.push_back(CV_TRY(build_selector_requirement(split->key, selector_operator_name(op), std::move(values))));
      done = true;
      break;
    }
    if (done) continue;
    for (const auto& o : ops) {
      const auto at = t.find(o.text);
      if (at == std::string::npos) continue;
      const std::string key = trimmed(std::string_view(t).substr(0, at));
      const std::string value = trimmed(std::string_view(t).substr(at + o.text.size()));
      const bool equality = o.text == "==" || o.text == "=";
      if (value.empty() && !equality) return fail("term " + quote_text(t) + " needs a value");
      // The first non-empty equality for a key goes into match_labels. A repeated key, or an empty
      // value such as "a=", becomes an In expression instead, so "a=x,a=y" keeps both.
      if (equality && !value.empty() && !sel.match_labels.contains(key)) {
        CV_TRY(check_label_key(key));
        sel.match_labels.emplace(key, value);
      } else {
        sel.match_expressions.push_back(CV_TRY(build_selector_requirement(key, selector_operator_name(o.op), {value})));
      }
      done = true;
      break;
    }
    if (done) continue;
    // A term with no operator is a bare key that must exist; "tier" gives Exists.
    CV_TRY(check_label_key(t));
    SelectorRequirement r;
    r.key = t;
    r.op = SelectorOperator::Exists;
    sel.match_expressions.push_back(std::move(r));
  }
  return sel;
}

Result<std::vector<std::string>> read_selector_values(const Json& values) {
  if (!values.is_array()) return fail("values must be an array");
  std::vector<std::string> out;
  for (const auto& v : values) {
    if (v.is_string()) {
      out.push_back(v.get<std::string>());
    } else if (v.is_number_integer()) {
      // Integer JSON values are kept as decimal text, so Gt and Lt accept 5 as well as "5".
      // Floats, booleans and null are refused.
      out.push_back(v.dump());
    } else {
      return fail("values must be strings");
    }
  }
  return out;
}

Result<Selector> read_selector_table(const Json& value) {
  if (!value.is_object()) return fail("selector must be a table");
  Selector sel;
  for (const auto& [name, member] : value.items()) {
    if (name == "matchExpressions") {
      if (!member.is_array()) return fail("matchExpressions must be an array");
      for (const auto& expr : member) {
        if (!expr.is_object()) return fail("expression must be a table");
        // Unknown fields are refused before anything is read, so a typo such as "value" does not
        // pass silently.
        for (const auto& [field, _] : expr.items())
          if (field != "key" && field != "operator" && field != "values")
            return fail("unknown expression field " + quote_text(field));
        const auto key = expr.find("key");
        if (key == expr.end() || !key->is_string()) return fail("expression needs key");
        const auto op = expr.find("operator");
        if (op == expr.end() || !op->is_string()) return fail("expression needs operator");
        std::vector<std::string> values;
        // values may be absent; build_selector_requirement then decides whether the operator
        // allows that, as Exists and DoesNotExist do.
        if (const auto v = expr.find("values"); v != expr.end()) values = CV_TRY(read_selector_values(*v));
        sel.match_expressions.push_back(CV_TRY(
            build_selector_requirement(key->get<std::string>(), op->get<std::string>(), std::move(values))));
      }
    } else if (name == "matchLabels") {
      if (!member.is_object()) return fail("matchLabels must be a table");
      for (const auto& [k, v] : member.items()) {
        // The key is checked before the value type, so a bad key is reported first.
        CV_TRY(check_label_key(k));
        if (!v.is_string()) return failf("matchLabels.{} must be a string", k);
        sel.match_labels.emplace(k, v.get<std::string>());
      }
    } else {
      // Any member other than the two known ones fails the whole table.
      return fail("unknown selector field " + quote_text(name));
    }
  }
  return sel;
}

Json selector_exprs_to_json(const std::vector<SelectorRequirement>& requirements) {
  Json out = Json::array();
  for (const auto& r : requirements) {
    Json e = {{"key", r.key}, {"operator", std::string(selector_operator_name(r.op))}};
    auto texts = requirement_value_texts(r);
    // Operators without values get no "values" member, which is the same shape read_selector_table
    // accepts back.
    if (!texts.empty()) e["values"] = strings_to_json_array(texts);
    out.push_back(std::move(e));
  }
  return out;
}

Json selector_to_json(const Selector& selector) {
  Json out = Json::object();
  // Empty parts are left out, so an empty selector becomes {}.
  if (!selector.match_labels.empty()) out["matchLabels"] = spec_string_map_to_json(selector.match_labels);
  if (!selector.match_expressions.empty()) out["matchExpressions"] = selector_exprs_to_json(selector.match_expressions);
  return out;
}

}  // namespace cv::core
