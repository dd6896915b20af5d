// The tokens of a journey script that the checker looks at: identifiers,
// punctuation, string literals and other literals, each with its line. Not
// a parser: it knows just enough JavaScript to keep names inside strings,
// templates, regular expressions and comments from looking like code.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "cv-journey/script_error.hpp"

namespace cv::journey {

enum class TokenKind {
  Ident,    // an identifier or keyword
  Punct,    // one punctuation character, or "?."
  Str,      // a string literal in single or double quotes
  Literal,  // a number, a regular expression or one piece of a template
};

struct Token {
  TokenKind kind = TokenKind::Punct;
  /// Ident and Punct: the characters; Str: the decoded content; Literal: empty.
  std::string text;
  /// The line the token begins on, counted from 1.
  std::uint32_t line = 1;

  bool operator==(const Token&) const = default;
};

/// The script's tokens in source order, or the first unterminated string,
/// template or regular expression (always with a line).
std::expected<std::vector<Token>, ScriptError> tokenize_script(std::string_view script);

}  // namespace cv::journey
