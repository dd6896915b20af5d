// The Logstash pipeline configuration language: its syntax tree and the
// parser with its check pass. One call parses one pipeline text; nothing is
// kept between calls.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cv-lscl/value.hpp"

namespace cv::lscl {

enum class LsclSectionKind { input, filter, output };

/// "input", "filter" or "output".
std::string_view lscl_section_word(LsclSectionKind kind);

struct LsclStatement;

/// An "if" or "else if" clause.
struct LsclClause {
  /// The condition exactly as written, from its first character to the end
  /// of its last expression (comments and line breaks inside it kept).
  std::string condition_text;
  std::size_t condition_position = 0;  // byte offset of its first character
  std::vector<LsclStatement> body;
  bool operator==(const LsclClause&) const;
};

struct LsclBranch {
  std::vector<LsclClause> clauses;  // the "if" clause, then each "else if"; never empty
  std::optional<std::vector<LsclStatement>> else_body;
  bool operator==(const LsclBranch&) const;
};

/// A plugin block or a branch.
struct LsclStatement : std::variant<LsclPlugin, LsclBranch> {
  using variant::variant;
};

struct LsclSection {
  std::vector<LsclStatement> statements;
  LsclSectionKind kind = LsclSectionKind::input;
  bool operator==(const LsclSection&) const;
};

/// A whole pipeline text: its sections in written order (a kind may repeat).
/// Plugins of a returned configuration never have a quoted name.
struct LsclConfig {
  std::vector<LsclSection> sections;
  bool operator==(const LsclConfig&) const;
};

struct LsclParseError {
  std::string message;
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based, in characters
  std::size_t offset = 0;  // byte offset of the fault, at most the text's length

  /// "{message} at line {line}, column {column}".
  std::string text() const;
};

/// Nesting of blocks, lists, hashes and parentheses deeper than this is
/// refused while parsing, which bounds every walk of the tree.
inline constexpr std::size_t lscl_max_depth = 128;

/// Parses a pipeline text, then checks it (duplicate plugin ids, conflicting
/// codecs, quoted plugin names, duplicate hash keys, malformed numbers,
/// unparenthesised xor / nand, operands a regex match cannot take). The
/// first fault found is the error: a syntax error ("Expected one of ...",
/// at the farthest position any token failed) before any check error.
/// `escapes` only decides how quoted ids compare (after
/// `unescape_lscl_string`).
std::expected<LsclConfig, LsclParseError> parse_lscl(std::string_view text, bool escapes);

/// An error at a byte position of the text: the position clamped to the
/// text (the offset), then the line and column of the character holding it.
LsclParseError lscl_error_at(std::string_view text, std::string message, std::size_t position);

}  // namespace cv::lscl
