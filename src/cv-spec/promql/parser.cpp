/*
 * Checks a PromQL expression with an operator-precedence reader that keeps three heap stacks and
 * no tree. run alternates between read_operand and read_operator: completed operands push their
 * type onto operands_, and operators and unary signs wait on ops_. frames_ records each open
 * parenthesis, call or aggregation and where its share of both stacks begins. When an operator,
 * "," or ")" arrives, reduce applies the waiting operators that bind at least as tightly and types
 * each result. end_argument then checks a finished argument against its function or aggregator,
 * and close_frame turns the frame into one operand, which apply_modifiers extends with ranges,
 * subqueries, offset and @.
 */
#include "cv-spec/promql/parser.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"
#include "cv-spec/promql/functions.hpp"
#include "cv-spec/promql/lexer.hpp"

namespace cv::spec::promql {

namespace {

using enum ValueType;

// What a completed operand is, as far as the modifiers after it care.
enum class Kind : std::uint8_t { Other, VectorSelector, MatrixSelector, Subquery };

// Only the type and shape of a finished sub-expression are kept; the two flags let the modifier
// readers refuse a second offset or @, and a range placed after either.
struct Operand {
  ValueType type = Scalar;
  Kind kind = Kind::Other;
  bool offset = false;  // an offset is set on it
  bool at = false;      // an @ is set on it
};

// A pending operator: binary, or a unary sign waiting for its operand.
struct Op {
  Tok tok = Tok::Add;
  // Set from binary_precedence, or from unary_precedence for a sign; reduce compares it with the
  // precedence of the operator arriving next.
  std::uint8_t prec = 0;
  bool unary = false;
  bool return_bool = false;
  bool matching = false;  // on (...) or ignoring (...) with at least one label
  bool grouping = false;  // group_left or group_right
};

// Top is the single frame run pushes for the whole input; the other kinds are pushed at each "("
// and turned back into one operand by close_frame.
enum class FrameKind : std::uint8_t { Top, Paren, Call, Aggregate };

// An open parenthesis: what it belongs to and where its share of the two
// stacks begins.
struct Frame {
  FrameKind kind = FrameKind::Top;
  Tok aggregator = Tok::Sum;
  // Set when by or without came before "(", so close_frame takes no second clause after ")".
  bool modifier_before = false;
  // Count of arguments already typed by end_argument; close_frame compares it with the arity.
  std::uint32_t args = 0;
  const Function* function = nullptr;
  // reduce never pops below op_base, so operators outside the parenthesis wait until it closes.
  std::size_t op_base = 0;
  std::size_t operand_base = 0;
};

// Durations of ranges and offsets are held in nanoseconds of a signed 64-bit
// number by the engine the rules run on.
constexpr double max_duration_seconds = 9223372036.854775808;

// Higher binds tighter; 0 marks a token that is no binary operator, which read_operator uses to
// tell operators from ")", "," and end of input.
int binary_precedence(Tok t) {
  switch (t) {
    case Tok::Or: return 1;
    case Tok::And:
    case Tok::Unless: return 2;
    case Tok::EqlC:
    case Tok::Neq:
    case Tok::Lss:
    case Tok::Lte:
    case Tok::Gtr:
    case Tok::Gte: return 3;
    case Tok::Add:
    case Tok::Sub: return 4;
    case Tok::Mul:
    case Tok::Div:
    case Tok::Mod:
    case Tok::Atan2: return 5;
    case Tok::Pow: return 6;
    default: return 0;
  }
}
// A sign sits below ^, so in "a ^ -b ^ c" the second ^ does not reduce the pending sign; the end
// reduces b ^ c, then the sign, then a ^ (-(b ^ c)).
constexpr std::uint8_t unary_precedence = 5;

// Holds only while the comparisons are exactly the operators at precedence 3.
bool is_comparison(Tok t) { return binary_precedence(t) == 3; }
bool is_set_operator(Tok t) { return t == Tok::And || t == Tok::Or || t == Tok::Unless; }

// Keywords that also serve as metric names.
bool is_metric_keyword(Tok t) {
  // Aggregators, set operators, offset, by and similar words can stand as metric names, so "and"
  // alone or "(offset)" is a selector; the six words excluded here cannot.
  return is_keyword(t) && t != Tok::Bool && t != Tok::On && t != Tok::Ignoring && t != Tok::GroupLeft &&
         t != Tok::GroupRight && t != Tok::Atan2;
}

// These aggregators take a parameter before the vector, so their frames expect two arguments.
bool takes_parameter(Tok aggregator) {
  return aggregator == Tok::Topk || aggregator == Tok::Bottomk || aggregator == Tok::Quantile ||
         aggregator == Tok::CountValues;
}

bool is_match_operator(Tok t) {
  return t == Tok::Eql || t == Tok::Neq || t == Tok::EqlRegex || t == Tok::NeqRegex;
}

// Walks one sequence at a time; a length of 0 is taken as invalid and ends the walk with false.
// Empty text passes.
bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = core::utf8_sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Fail: error_ is set. Continue: a sign, operator or "(" was taken, so an operand comes next.
// Operand: out holds a finished operand awaiting modifiers. Done: the input ended on a whole
// expression.
enum class Step : std::uint8_t { Fail, Continue, Operand, Done };

class Parser {
 public:
  explicit Parser(std::string_view text) : lex_(text) {}

  // The Top frame goes in first so frames_.back() always exists. For "1 + 2": operand 1, operator
  // + waits, operand 2, then End reduces the + and returns Done.
  std::optional<std::string> run() {
    frames_.push_back(Frame{});
    bool expecting_operand = true;
    Operand operand;
    while (true) {
      const Step step = expecting_operand ? read_operand(operand) : read_operator(operand);
      switch (step) {
        case Step::Fail: return std::move(error_);
        case Step::Done: return std::nullopt;
        case Step::Continue: expecting_operand = true; break;
        case Step::Operand:
          // Modifiers are read before the push, so "foo[5m] offset 1m" lands on the stack as one
          // matrix operand.
          if (!apply_modifiers(operand)) return std::move(error_);
          operands_.push_back(operand);
          expecting_operand = false;
          break;
      }
    }
  }

 private:
  // fail serves helpers returning bool, failed those returning Step; both keep only the newest
  // message.
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  Step failed(std::string message) {
    error_ = std::move(message);
    return Step::Fail;
  }
  // A lexer error becomes the parser's error, so callers check only the bool.
  bool take(Token& out) {
    auto t = lex_.next();
    if (!t) return fail(lex_.error());
    out = std::move(*t);
    return true;
  }
  // The kind of the next token, or nothing with the error set.
  std::optional<Tok> peek_kind() {
    const auto& t = lex_.peek();
    if (!t) {
      fail(lex_.error());
      return std::nullopt;
    }
    return t->kind;
  }
  // At end of input an open frame outranks the context, so "rate(x[5m]" reports the unclosed
  // parenthesis; a ")" with only Top open gets its own text.
  std::string unexpected(const Token& t, std::string_view context = {}) {
    if (t.kind == Tok::End) {
      if (frames_.size() > 1) return "unclosed left parenthesis";
      return context.empty() ? "unexpected end of input" : fmt::format("unexpected end of input {}", context);
    }
    if (t.kind == Tok::RightParen && frames_.size() == 1) return "unexpected right parenthesis ')'";
    return context.empty() ? fmt::format("unexpected {}", describe(t))
                           : fmt::format("unexpected {} {}", describe(t), context);
  }

  Step read_operand(Operand& out) {
    Token t;
    if (!take(t)) return Step::Fail;
    switch (t.kind) {
      case Tok::Add:
      // A sign is a pending operator, not an operand: "- - - foo" pushes three signs before foo
      // arrives.
      case Tok::Sub: ops_.push_back(Op{.tok = t.kind, .prec = unary_precedence, .unary = true}); return Step::Continue;
      case Tok::LeftParen: push_frame(Frame{.kind = FrameKind::Paren}); return Step::Continue;
      case Tok::Number:
      case Tok::Duration: out = Operand{.type = Scalar}; return Step::Operand;
      case Tok::String: out = Operand{.type = String}; return Step::Operand;
      case Tok::LeftBrace: return read_selector(false, out);
      case Tok::MetricIdentifier: return read_selector_name(out);
      case Tok::Identifier: {
        const auto next = peek_kind();
        if (!next) return Step::Fail;
        // A word without "(" after it is a metric name; otherwise the peeked "(" is taken and the
        // word must name a known function.
        if (*next != Tok::LeftParen) return read_selector_name(out);
        lex_.next();
        const Function* f = find_function(t.text);
        if (f == nullptr) {
          return failed(is_experimental_function(t.text)
                            ? fmt::format("function {} is experimental, outside the stable language",
                                          core::quote_text(t.text))
                            : fmt::format("unknown function with name {}", core::quote_text(t.text)));
        }
        push_frame(Frame{.kind = FrameKind::Call, .function = f});
        return Step::Continue;
      }
      case Tok::RightParen: {
        const Frame& f = frames_.back();
        // ")" in operand position is only valid as an empty argument list before any sign, as in
        // "pi()"; "sum()" then fails in close_frame for having no arguments, while "()" fails
        // below.
        if ((f.kind == FrameKind::Call || f.kind == FrameKind::Aggregate) && f.args == 0 && ops_.size() == f.op_base)
          return close_frame(out) ? Step::Operand : Step::Fail;
        return failed(unexpected(t));
      }
      case Tok::End:
        // Only input holding nothing but space or comments gets here with one frame and no pending
        // sign; "foo +" or a lone "-" report an unexpected end.
        if (frames_.size() == 1 && ops_.empty()) return failed("no expression found in input");
        return failed(unexpected(t));
      default: break;
    }
    // An aggregator word opens an aggregation only before "(", by or without; otherwise it is a
    // metric name, so "sum some_metric" fails at the identifier, not at sum.
    if (is_aggregator(t.kind)) {
      const auto next = peek_kind();
      if (!next) return Step::Fail;
      if (*next == Tok::LeftParen || *next == Tok::By || *next == Tok::Without) return open_aggregation(t);
    }
    if (is_metric_keyword(t.kind)) return read_selector_name(out);
    return failed(unexpected(t));
  }

  // The labels of a by or without clause before "(" are read and dropped; only the fact that a
  // clause came is stored in the frame.
  Step open_aggregation(const Token& op) {
    if (op.kind == Tok::Limitk || op.kind == Tok::LimitRatio)
      return failed(fmt::format("aggregation {} is experimental, outside the stable language", core::quote_text(op.text)));
    Frame frame{.kind = FrameKind::Aggregate, .aggregator = op.kind};
    Token t;
    if (!take(t)) return Step::Fail;
    if (t.kind == Tok::By || t.kind == Tok::Without) {
      if (!read_grouping_labels(nullptr)) return Step::Fail;
      frame.modifier_before = true;
      if (!take(t)) return Step::Fail;
    }
    if (t.kind != Tok::LeftParen) return failed(unexpected(t, "in aggregation, expected \"(\""));
    push_frame(frame);
    return Step::Continue;
  }

  // Bases are the current stack sizes, so everything the frame later pushes lies above them.
  void push_frame(Frame frame) {
    frame.op_base = ops_.size();
    frame.operand_base = operands_.size();
    frames_.push_back(frame);
  }

  // A name followed by "{" goes on into the matchers with has_name set, so a __name__ matcher is
  // then refused.
  Step read_selector_name(Operand& out) {
    const auto next = peek_kind();
    if (!next) return Step::Fail;
    if (*next == Tok::LeftBrace) {
      lex_.next();
      return read_selector(true, out);
    }
    out = Operand{.type = Vector, .kind = Kind::VectorSelector};
    return Step::Operand;
  }

  // The label matchers after "{", which is taken.
  Step read_selector(bool has_name, Operand& out) {
    bool selects = has_name;  // a name or a matcher that does not match ""
    Token t;
    while (true) {
      if (!take(t)) return Step::Fail;
      if (t.kind == Tok::RightBrace) break;
      std::string label;
      Tok op = Tok::Eql;
      std::string value;
      if (t.kind == Tok::Identifier || t.kind == Tok::String) {
        const bool quoted = t.kind == Tok::String;
        label = quoted ? std::move(t.value) : std::string(t.text);
        const auto next = peek_kind();
        if (!next) return Step::Fail;
        if (quoted && !is_match_operator(*next)) {
          // A lone string is the metric name.
          value = std::move(label);
          label = "__name__";
        } else {
          if (!take(t)) return Step::Fail;
          if (!is_match_operator(t.kind))
            return failed(unexpected(t, "in label matching, expected label matching operator"));
          op = t.kind;
          if (!take(t)) return Step::Fail;
          if (t.kind != Tok::String) return failed(unexpected(t, "in label matching, expected string"));
          value = std::move(t.value);
        }
      } else {
        return failed(unexpected(t, "in label matching, expected identifier or \"}\""));
      }
      // Applies only when a name came before "{": "foo{\"bar\"}" fails, while "{\"a\",
      // __name__=\"b\"}" passes with two name matchers.
      if (label == "__name__" && has_name) return failed("metric name must not be set twice");
      // A matcher counts toward selects only if it cannot match an empty value: {a!~"a"} matches
      // empty and is refused, {a=~"a+"} is kept.
      const auto matches_empty = matcher_matches_empty(op, value);
      if (!matches_empty) return Step::Fail;
      if (!*matches_empty) selects = true;
      if (!take(t)) return Step::Fail;
      if (t.kind == Tok::RightBrace) break;
      if (t.kind != Tok::Comma) return failed(unexpected(t, "in label matching, expected \",\" or \"}\""));
    }
    if (!selects) return failed("vector selector must contain at least one non-empty matcher");
    out = Operand{.type = Vector, .kind = Kind::VectorSelector};
    return Step::Operand;
  }

  // True when the matcher accepts an empty value, nothing with the error set for a bad pattern.
  // For =~ and !~ the anchored pattern is tried on "" and the result is negated for !~, so "a|"
  // matches empty.
  std::optional<bool> matcher_matches_empty(Tok op, const std::string& value) {
    if (op == Tok::Eql) return value.empty();
    if (op == Tok::Neq) return !value.empty();
    // Matchers hold the pattern whole and dot-all, as the engine compiles it.
    RE2::Options options;
    options.set_log_errors(false);
    // Compilation is capped at 64 MiB; a pattern needing more does not compile and is reported as
    // invalid.
    options.set_max_mem(std::int64_t{64} << 20);
    const RE2 re("^(?s:" + value + ")$", options);
    if (!re.ok()) {
      // The library's text ends in the whole pattern; the code's text is enough.
      std::string_view why = re.error();
      // Keeps the text up to the first ":", so the pattern "(" yields "missing )".
      why = why.substr(0, why.find(':'));
      fail(fmt::format("invalid regular expression {}: {}", core::quote_text(value), why));
      return std::nullopt;
    }
    const bool full = RE2::FullMatch("", re);
    return op == Tok::EqlRegex ? full : !full;
  }

  // "(" label, ... ")" after by, without, on, ignoring, group_left or
  // group_right; the labels go to `labels` when given.
  bool read_grouping_labels(std::vector<std::string>* labels) {
    Token t;
    if (!take(t)) return false;
    if (t.kind != Tok::LeftParen) return fail(unexpected(t, "in grouping opts, expected \"(\""));
    // Labels and commas alternate, and ")" ends the list at any point, so both "()" and "(a,)" are
    // accepted.
    bool after_label = false;
    while (true) {
      if (!take(t)) return false;
      if (t.kind == Tok::RightParen) return true;
      if (after_label) {
        if (t.kind != Tok::Comma) return fail(unexpected(t, "in grouping opts, expected \",\" or \")\""));
        after_label = false;
        continue;
      }
      std::string label;
      if (t.kind == Tok::String) {
        // Quoted names must be non-empty valid UTF-8, so by ("") fails.
        if (t.value.empty() || !is_valid_utf8(t.value))
          return fail(fmt::format("invalid label name for grouping: {}", core::quote_text(t.value)));
        label = std::move(t.value);
      } else if (t.kind == Tok::Identifier || t.kind == Tok::MetricIdentifier || is_keyword(t.kind)) {
        label = std::string(t.text);
      } else {
        return fail(unexpected(t, "in grouping opts, expected label"));
      }
      if (labels != nullptr) labels->push_back(std::move(label));
      after_label = true;
    }
  }

  // Ranges, subqueries, offset and @ after a completed operand.
  bool apply_modifiers(Operand& o) {
    // Loops until a token that is neither "[", offset nor @, so suffixes chain; each reader
    // decides which orders are legal, as "foo[5m] @ start() offset 1m" passes.
    while (true) {
      const auto next = peek_kind();
      if (!next) return false;
      if (*next == Tok::LeftBracket) {
        lex_.next();
        if (!read_range(o)) return false;
      } else if (*next == Tok::Offset) {
        lex_.next();
        if (!read_offset(o)) return false;
      } else if (*next == Tok::At) {
        lex_.next();
        if (!read_at(o)) return false;
      } else {
        return true;
      }
    }
  }

  // The upper bound is checked first, then zero and negatives, so the step 0s in "foo[5m:0s]"
  // fails here.
  bool positive_duration(const Token& t) {
    if (t.kind != Tok::Number && t.kind != Tok::Duration)
      return fail(unexpected(t, "in subquery or range selector, expected number or duration"));
    if (t.number > max_duration_seconds) return fail("duration out of range");
    if (t.number <= 0) return fail(fmt::format("duration {} must be greater than 0", core::quote_text(t.text)));
    return true;
  }

  // "[d]" makes a matrix selector from a plain vector selector without offset or @; "[d:]" or
  // "[d:s]" makes a subquery of any instant-vector operand. In "foo[5m::1m]" the second ":" fails
  // as neither a duration nor "]".
  bool read_range(Operand& o) {
    Token t;
    if (!take(t) || !positive_duration(t)) return false;
    if (!take(t)) return false;
    if (t.kind == Tok::RightBracket) {
      if (o.kind != Kind::VectorSelector) return fail("ranges only allowed for vector selectors");
      if (o.offset) return fail("no offset modifiers allowed before range");
      if (o.at) return fail("no @ modifiers allowed before range");
      o = Operand{.type = Matrix, .kind = Kind::MatrixSelector};
      return true;
    }
    if (t.kind != Tok::Colon) return fail(unexpected(t, "in subquery or range selector, expected \":\" or \"]\""));
    if (!take(t)) return false;
    if (t.kind != Tok::RightBracket) {
      if (!positive_duration(t) || !take(t)) return false;
      if (t.kind != Tok::RightBracket) return fail(unexpected(t, "in subquery, expected \"]\""));
    }
    // Matrix selectors and subqueries are matrices, so "foo[1m][5m:]" fails here, as do scalars
    // and strings.
    if (o.type != Vector)
      return fail(fmt::format("subquery is only allowed on instant vector, got {} instead", type_name(o.type)));
    o = Operand{.type = Matrix, .kind = Kind::Subquery};
    return true;
  }

  // An optionally signed number or duration after offset or @.
  std::optional<double> signed_literal(std::string_view context) {
    Token t;
    if (!take(t)) return std::nullopt;
    double sign = 1;
    if (t.kind == Tok::Add || t.kind == Tok::Sub) {
      sign = t.kind == Tok::Sub ? -1 : 1;
      if (!take(t)) return std::nullopt;
    }
    if (t.kind != Tok::Number && t.kind != Tok::Duration) {
      fail(unexpected(t, fmt::format("in {}, expected number or duration", context)));
      return std::nullopt;
    }
    return sign * t.number;
  }

  // Parentheses and function or aggregation results are built with the default Kind::Other, so
  // they take no offset or @.
  static bool takes_modifiers(const Operand& o) {
    return o.kind == Kind::VectorSelector || o.kind == Kind::MatrixSelector || o.kind == Kind::Subquery;
  }

  // The range is checked before the operand kind; unlike ranges, zero and negative offsets pass,
  // as in "foo[5m:] offset 0".
  bool read_offset(Operand& o) {
    const auto v = signed_literal("offset");
    if (!v) return false;
    if (*v > max_duration_seconds || *v < -max_duration_seconds) return fail("duration out of range");
    if (!takes_modifiers(o))
      return fail("offset modifier must be preceded by an instant vector selector or range vector selector or a subquery");
    if (o.offset) return fail("offset may not be set multiple times");
    o.offset = true;
    return true;
  }

  // start() and end() need empty parentheses; otherwise the value's magnitude must stay below the
  // bound. The bound's literal rounds to 2^63 as a double, so the equal value 9223372036854775807
  // is refused by >=.
  bool read_at(Operand& o) {
    const auto next = peek_kind();
    if (!next) return false;
    if (*next == Tok::Start || *next == Tok::EndKw) {
      Token t;
      lex_.next();
      if (!take(t)) return false;
      if (t.kind != Tok::LeftParen) return fail(unexpected(t, "in @, expected \"(\""));
      if (!take(t)) return false;
      if (t.kind != Tok::RightParen) return fail(unexpected(t, "in @, expected \")\""));
    } else {
      const auto v = signed_literal("@");
      if (!v) return false;
      // Timestamps are held in milliseconds of a signed 64-bit number.
      if (!std::isfinite(*v) || *v >= 9223372036854775807.0 || *v <= -9223372036854775807.0)
        return fail(fmt::format("timestamp out of bounds for @ modifier: {}", *v));
    }
    if (!takes_modifiers(o))
      return fail("@ modifier must be preceded by an instant vector selector or range vector selector or a subquery");
    if (o.at) return fail("@ <timestamp> may not be set multiple times");
    o.at = true;
    return true;
  }

  // A binary operator first takes its modifiers, then reduces what binds at least as tightly, then
  // waits for its right operand.
  Step read_operator(Operand& out) {
    Token t;
    if (!take(t)) return Step::Fail;
    const int prec = binary_precedence(t.kind);
    if (prec != 0) {
      Op op{.tok = t.kind, .prec = static_cast<std::uint8_t>(prec)};
      if (!read_binary_modifiers(op)) return Step::Fail;
      if (!reduce(prec)) return Step::Fail;
      ops_.push_back(op);
      return Step::Continue;
    }
    switch (t.kind) {
      // Reduces the frame's pending operators, types the last argument, and hands the closed frame
      // on as the next operand, which can still take modifiers.
      case Tok::RightParen:
        if (frames_.size() == 1) return failed(unexpected(t));
        if (!reduce(0) || !end_argument()) return Step::Fail;
        return close_frame(out) ? Step::Operand : Step::Fail;
      case Tok::Comma: {
        const FrameKind k = frames_.back().kind;
        if (k != FrameKind::Call && k != FrameKind::Aggregate) return failed(unexpected(t));
        if (!reduce(0) || !end_argument()) return Step::Fail;
        const auto next = peek_kind();
        if (!next) return Step::Fail;
        // Gives its own message for "f(a,)"; without it the ")" would reach read_operand, which
        // refuses it once args is non-zero.
        if (*next == Tok::RightParen) return failed("trailing commas not allowed in function call args");
        return Step::Continue;
      }
      case Tok::End:
        if (frames_.size() > 1) return failed("unclosed left parenthesis");
        return reduce(0) ? Step::Done : Step::Fail;
      default: return failed(unexpected(t));
    }
  }

  // The order is fixed: bool, then on or ignoring with labels, then group_left or group_right with
  // an optional list. matching is set only for a non-empty list, so "foo == on () 10" passes
  // apply_binary. With on, the group list must not repeat a matching label; with ignoring it may.
  bool read_binary_modifiers(Op& op) {
    auto next = peek_kind();
    if (!next) return false;
    if (*next == Tok::Bool) {
      lex_.next();
      op.return_bool = true;
      if (!(next = peek_kind())) return false;
    }
    if (*next != Tok::On && *next != Tok::Ignoring) return true;
    const bool on = *next == Tok::On;
    lex_.next();
    std::vector<std::string> matching;
    if (!read_grouping_labels(&matching)) return false;
    op.matching = !matching.empty();
    if (!(next = peek_kind())) return false;
    if (*next != Tok::GroupLeft && *next != Tok::GroupRight) return true;
    lex_.next();
    op.grouping = true;
    if (!(next = peek_kind())) return false;
    if (*next != Tok::LeftParen) return true;
    std::vector<std::string> include;
    if (!read_grouping_labels(&include)) return false;
    if (on)
      for (const auto& l : include)
        if (std::ranges::find(matching, l) != matching.end())
          return fail(fmt::format("label {} must not occur in ON and GROUP clause at once", core::quote_text(l)));
    return true;
  }

  // Applies the pending operators of the innermost frame that bind at least
  // as tightly as an operator of precedence `prec` arriving now.
  bool reduce(int prec) {
    const std::size_t base = frames_.back().op_base;
    while (ops_.size() > base) {
      const Op& top = ops_.back();
      const bool right_assoc = !top.unary && top.tok == Tok::Pow;
      // Left-associative operators of equal precedence reduce, so a - b - c is (a - b) - c; ^
      // waits, so 2 ^ 3 ^ 2 is 2 ^ (3 ^ 2). reduce(0) empties the frame's share, since every
      // pending precedence is at least 1.
      if (top.prec < prec || (top.prec == prec && right_assoc)) break;
      const Op op = top;
      ops_.pop_back();
      if (!(op.unary ? apply_unary() : apply_binary(op))) return false;
    }
    return true;
  }

  // Keeps the type and drops kind and flags; a matrix, as in "-(foo[5m])", fails.
  bool apply_unary() {
    Operand& o = operands_.back();
    if (o.type != Scalar && o.type != Vector)
      return fail(fmt::format("unary expression only allowed on expressions of type scalar or instant vector, got {}",
                              core::quote_text(type_name(o.type))));
    o = Operand{.type = o.type};
    return true;
  }

  // Pops the right operand and replaces the left with the result. The checks run bool, scalar
  // comparison, operand types, then matching and sets: "1 > 2" needs bool, "foo and 1" fails as a
  // set operator with a scalar. Two scalars give a scalar, anything else a vector.
  bool apply_binary(const Op& op) {
    const ValueType rt = operands_.back().type;
    operands_.pop_back();
    const ValueType lt = operands_.back().type;
    if (op.return_bool && !is_comparison(op.tok))
      return fail("bool modifier can only be used on comparison operators");
    if (is_comparison(op.tok) && !op.return_bool && lt == Scalar && rt == Scalar)
      return fail("comparisons between scalars must use BOOL modifier");
    if ((lt != Scalar && lt != Vector) || (rt != Scalar && rt != Vector))
      return fail(fmt::format("binary expression must contain only scalar and instant vector types, got {}",
                              type_name(lt != Scalar && lt != Vector ? lt : rt)));
    if (lt != Vector || rt != Vector) {
      if (op.matching) return fail("vector matching only allowed between instant vectors");
      if (is_set_operator(op.tok))
        return fail(fmt::format("set operator {} not allowed in binary scalar expression", set_operator_name(op.tok)));
    } else if (is_set_operator(op.tok) && op.grouping) {
      return fail(fmt::format("no grouping allowed for {} operation", set_operator_name(op.tok)));
    }
    operands_.back() = Operand{.type = lt == Scalar && rt == Scalar ? Scalar : Vector};
    return true;
  }

  static std::string_view set_operator_name(Tok t) {
    return t == Tok::And ? "\"and\"" : t == Tok::Or ? "\"or\"" : "\"unless\"";
  }

  // Types the argument that has just completed inside a call or an
  // aggregation (nothing for a parenthesis).
  bool end_argument() {
    Frame& f = frames_.back();
    if (f.kind != FrameKind::Call && f.kind != FrameKind::Aggregate) return true;
    const ValueType got = operands_.back().type;
    operands_.pop_back();
    const std::uint32_t i = f.args++;
    std::optional<ValueType> want;
    std::string context;
    if (f.kind == FrameKind::Call) {
      const auto& args = f.function->args;
      if (i < args.size()) want = args[i];
      else if (f.function->variadic != 0 && !args.empty()) want = args.back();
      context = fmt::format("call to function {}", core::quote_text(f.function->name));
    } else {
      const bool with_param = takes_parameter(f.aggregator);
      if (with_param && i == 0) {
        want = f.aggregator == Tok::CountValues ? String : Scalar;
        context = "aggregation parameter";
      } else if (i == (with_param ? 1U : 0U)) {
        want = Vector;
        context = "aggregation expression";
      }
    }
    if (want && *want != got)
      return fail(fmt::format("expected type {} in {}, got {}", type_name(*want), context, type_name(got)));
    return true;
  }

  // Closes the innermost frame at its ")"; its value becomes `out`.
  bool close_frame(Operand& out) {
    const Frame f = frames_.back();
    frames_.pop_back();
    switch (f.kind) {
      case FrameKind::Top: return fail("unexpected right parenthesis ')'");
      case FrameKind::Paren:
        // A parenthesized operand keeps only its type, so "(foo)[5m]" is not a range selector.
        out = Operand{.type = operands_.back().type};
        operands_.pop_back();
        return true;
      case FrameKind::Call: {
        const Function& fn = *f.function;
        const std::size_t n = fn.args.size();
        // variadic 0 demands exactly n; non-zero makes the last listed argument optional, at least
        // n - 1; a positive value caps the count at n - 1 + variadic, a negative one sets no cap.
        // With n = 2 and variadic 1, one or two arguments pass.
        if (fn.variadic == 0 && f.args != n)
          return fail(fmt::format("expected {} argument(s) in call to {}, got {}", n, core::quote_text(fn.name), f.args));
        if (fn.variadic != 0 && f.args + 1 < n)
          return fail(
              fmt::format("expected at least {} argument(s) in call to {}, got {}", n - 1, core::quote_text(fn.name), f.args));
        if (fn.variadic > 0 && f.args > n - 1 + static_cast<std::size_t>(fn.variadic))
          return fail(fmt::format("expected at most {} argument(s) in call to {}, got {}", n - 1 + fn.variadic,
                                  core::quote_text(fn.name), f.args));
        out = Operand{.type = fn.result};
        return true;
      }
      case FrameKind::Aggregate: {
        if (f.args == 0) return fail("no arguments for aggregate expression provided");
        const bool with_param = takes_parameter(f.aggregator);
        const std::uint32_t want = with_param ? 2 : 1;
        if (f.args != want)
          return fail(fmt::format("wrong number of arguments for aggregate expression provided, expected {}, got {}",
                                  want, f.args));
        // A trailing clause is read only when none came before; a second one reaches read_operator
        // and fails, as in "sum(foo) by (a) without (b)".
        if (!f.modifier_before) {
          const auto next = peek_kind();
          if (!next) return false;
          if (*next == Tok::By || *next == Tok::Without) {
            lex_.next();
            if (!read_grouping_labels(nullptr)) return false;
          }
        }
        out = Operand{.type = Vector};
        return true;
      }
    }
    return false;
  }

  Lexer lex_;
  // Top stays at index 0 while run goes on; ops_ and operands_ are shared by all frames, each
  // frame owning the part above its bases.
  std::vector<Frame> frames_;
  std::vector<Op> ops_;
  std::vector<Operand> operands_;
  std::string error_;
};

}  // namespace

// A new Parser for each call, so no state carries over between checks.
std::optional<std::string> check_expression(std::string_view text) { return Parser(text).run(); }

}  // namespace cv::spec::promql
