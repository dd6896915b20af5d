// The parsed form of branch conditions, which only the check pass reads:
// the returned tree keeps each condition as its source text.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cv-lscl/parse.hpp"

namespace cv::lscl {

/// The kind of an operand; a number also keeps its text and position.
struct LsclRvalue {
  enum class Kind { String, Number, Selector, Array, MethodCall, Regexp };
  Kind kind = Kind::String;
  std::string number_text;
  std::size_t position = 0;
};

struct LsclExpression;

/// Expressions joined by "and", "or", "xor" or "nand", left to right with
/// no precedence: only parentheses group.
struct LsclCondition {
  std::vector<LsclExpression> expressions;  // at least one
  std::vector<std::string_view> operators;  // one fewer; operator i joins expressions i and i+1
  std::size_t position = 0;
};

struct LsclGroup {  // "(" condition ")"
  LsclCondition condition;
};
struct LsclNotGroup {  // "!" "(" condition ")"
  LsclCondition condition;
};
struct LsclNotSelector {};  // "!" selector
struct LsclMembership {     // "in" and "not in"
  LsclRvalue left, right;
};
struct LsclComparison {
  LsclRvalue left, right;
};
struct LsclRegexMatch {  // "=~" and "!~"
  LsclRvalue left;
};
struct LsclOperand {
  LsclRvalue value;
};

struct LsclExpression
    : std::variant<LsclGroup, LsclNotGroup, LsclNotSelector, LsclMembership, LsclComparison, LsclRegexMatch, LsclOperand> {
  using variant::variant;
};

/// The condition of every parsed clause, by the position of its first
/// character.
using LsclConditions = std::map<std::size_t, LsclCondition>;

/// The check pass over a parsed text: the first fault in text order, or
/// nothing.
std::optional<LsclParseError> check_lscl_config(std::string_view text, const LsclConfig& config,
                                                const LsclConditions& conditions, bool escapes);

}  // namespace cv::lscl
