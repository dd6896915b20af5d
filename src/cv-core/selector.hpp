// Label selectors: the short text form of the command line, the table form
// of spec documents and server answers, and the JSON form.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/glob.hpp"
#include "cv-core/json_text.hpp"

namespace cv::core {

enum class SelectorOperator : std::uint8_t { In, NotIn, Exists, DoesNotExist, Glob, NotGlob, Gt, Lt };

std::string_view selector_operator_name(SelectorOperator op);

struct SelectorRequirement {
  std::string key;
  SelectorOperator op = SelectorOperator::Exists;
  /// In, NotIn: the texts; Gt, Lt: the one integer text; otherwise empty.
  std::vector<std::string> values;
  /// Glob, NotGlob: the compiled patterns; otherwise empty.
  std::vector<CompiledGlob> globs;
  bool operator==(const SelectorRequirement&) const = default;
};

struct Selector {
  std::map<std::string, std::string> match_labels;
  std::vector<SelectorRequirement> match_expressions;
  bool empty() const { return match_labels.empty() && match_expressions.empty(); }
  bool operator==(const Selector&) const = default;
};

/// The short form: comma-separated terms "k=v", "k==v", "k!=v", "k~=glob",
/// "k!~=glob", "k>5", "k<5", "k in (a,b)", "k notin (a)", "k", "!k".
Result<Selector> parse_selector_text(std::string_view text);
/// The table form {matchLabels = {...}, matchExpressions = [{key, operator, values}]}.
Result<Selector> read_selector_table(const Json& value);
/// The JSON form; empty parts are left out.
Json selector_to_json(const Selector& selector);

/// "invalid label key {}" unless the key is 1 to 128 bytes of [a-z0-9-./_]
/// starting and ending with a lower-case letter or digit.
Status check_label_key(std::string_view key);

Result<SelectorRequirement> build_selector_requirement(std::string_view key, std::string_view op,
                                                       std::vector<std::string> values);
/// The values as texts: In/NotIn texts, glob patterns, the Gt/Lt integer.
std::vector<std::string> requirement_value_texts(const SelectorRequirement& requirement);

// Parts of the forms above, exposed for their tests.
struct SelectorSplit {
  std::string key;
  std::string rest;
};
/// The term split at the first separator when the key before it holds none
/// of "!<=>~(".
std::optional<SelectorSplit> split_selector_term(std::string_view term, std::string_view separator);
Result<std::vector<std::string>> read_selector_set(std::string_view text);
Result<std::vector<std::string>> read_selector_values(const Json& values);
Result<std::vector<CompiledGlob>> check_selector_globs(const std::vector<std::string>& patterns);
Json selector_exprs_to_json(const std::vector<SelectorRequirement>& requirements);

}  // namespace cv::core
