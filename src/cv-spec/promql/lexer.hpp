// Tokens of the PromQL expression language. The lexer switches to label
// matching after "{" and to range syntax after "[" by itself, as the parser
// reads on; it never looks back, so any input is read in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cv::spec::promql {

enum class Tok : std::uint8_t {
  End,
  Number,      // digits, hexadecimal, Inf, NaN
  Duration,    // "5m", "1h30m"
  String,      // any of the three quotes; the unquoted text is in Token::value
  Identifier,  // [A-Za-z_][A-Za-z0-9_]*, not a keyword
  MetricIdentifier,  // an identifier holding ":"
  LeftParen,
  RightParen,
  LeftBrace,
  RightBrace,
  LeftBracket,
  RightBracket,
  Comma,
  Colon,
  At,
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  Pow,
  Eql,       // "=" (label matching)
  EqlC,      // "=="
  Neq,       // "!="
  Lss,
  Lte,
  Gtr,
  Gte,
  EqlRegex,  // "=~" (label matching)
  NeqRegex,  // "!~" (label matching)
  // Keywords, matched without regard to case.
  And,
  Or,
  Unless,
  Atan2,
  Sum,
  Avg,
  Count,
  Min,
  Max,
  Group,
  Stddev,
  Stdvar,
  Topk,
  Bottomk,
  CountValues,
  Quantile,
  Limitk,
  LimitRatio,
  Offset,
  By,
  Without,
  On,
  Ignoring,
  GroupLeft,
  GroupRight,
  Bool,
  Start,
  EndKw,
  Step,
  Range,
  Anchored,
  Smoothed,
};

bool is_keyword(Tok t);
bool is_aggregator(Tok t);

struct Token {
  Tok kind = Tok::End;
  std::string_view text;  // as written
  std::string value;      // String: the unquoted text
  double number = 0;      // Number and Duration: the value, durations in seconds
};

class Lexer {
 public:
  explicit Lexer(std::string_view input) : input_(input) {}

  /// The next token, or nothing with error() set.
  std::optional<Token> next();
  /// The next token without taking it.
  const std::optional<Token>& peek();
  const std::string& error() const { return error_; }

 private:
  std::optional<Token> lex();
  std::optional<Token> lex_statement();
  std::optional<Token> lex_inside_braces();
  std::optional<Token> lex_inside_brackets();
  std::optional<Token> lex_number_or_duration();
  std::optional<Token> lex_string(char quote);
  std::optional<Token> lex_word();
  bool read_escape(char quote, std::string& out);
  void skip_space_and_comments();
  std::optional<Token> fail(std::string message);
  Token make(Tok kind, std::size_t start);

  std::string_view input_;
  std::size_t pos_ = 0;
  bool brace_open_ = false;
  bool bracket_open_ = false;
  bool got_colon_ = false;
  bool peeked_ = false;
  std::optional<Token> peeked_token_;
  std::string error_;
};

/// Words for messages: `identifier "x"`, `"=="`, "end of input".
std::string describe(const Token& token);

}  // namespace cv::spec::promql
