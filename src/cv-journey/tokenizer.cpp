/*
 * Splits a script into tokens with one Tokenizer that walks the text by UTF-8 code points, and
 * step dispatches on the first code point. Strings, regular expressions, comments and template
 * pieces are each consumed whole by their own method, which leaves pos_ and line_ ready for the
 * next step. A slash is read as division or as a regular expression from the kind of the last
 * token. Template substitutions nest through a stack of brace depths, so the right closing brace
 * resumes its template. The first unterminated string, regular expression or template stops the
 * run with an error.
 */
#include "cv-journey/tokenizer.hpp"

#include "cv-core/icu_api.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::journey {

namespace {

// Only code points beyond ASCII go to ICU; the callers test ASCII letters themselves.
bool is_alphabetic(char32_t c) {
  return c >= 0x80 && core::icu().has_binary_property(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) { return c >= 0x80 && core::is_unicode_numeric(c); }

bool is_space(char32_t c) {
  // Line feed is not listed, since step counts it before this test.
  if (c == ' ' || c == '\t' || (c >= 0x0B && c <= 0x0D)) return true;
  // The tests show that U+00A0 and U+2028 separate tokens here without adding a line.
  return c >= 0x85 && core::is_white_space(c);
}

bool starts_identifier(char32_t c) {
  // Below 0xAA, only ASCII letters, $ and _ start an identifier.
  return core::is_ascii_alpha(c) || c == '$' || c == '_' || (c >= 0xAA && is_alphabetic(c));
}

// Identifier characters after the first, the characters of a number, and a
// regular expression's flags.
bool continues_word(char32_t c) {
  return core::is_ascii_alpha(c) || core::is_ascii_digit(c) || is_alphabetic(c) || is_numeric(c);
}
bool continues_identifier(char32_t c) { return continues_word(c) || c == '_' || c == '$'; }
// A dot continues a number, so 1.2.3 is one Literal. A minus does not, so 1e-5 is three tokens.
bool continues_number(char32_t c) { return continues_word(c) || c == '_' || c == '.'; }

// After these words a slash starts a regular expression.
bool precedes_regex(std::string_view word) {
  // After any other identifier a slash is division, as in a/b/c.
  static constexpr std::string_view kWords[] = {"do",   "in",   "of",    "new",    "case",   "else",
                                                "void", "throw", "return", "typeof", "delete"};
  for (auto w : kWords)
    if (w == word) return true;
  return false;
}

class Tokenizer {
 public:
  // text_ is a view, so the script must outlive the tokenizer; tokenize_script runs it at once.
  explicit Tokenizer(std::string_view text) : text_(text) {}

  // Every step moves pos_ forward, so the loop ends, and the first error stops it.
  std::expected<std::vector<Token>, ScriptError> run() {
    while (pos_ < text_.size()) {
      if (auto failed = step()) return std::unexpected(std::move(*failed));
    }
    return std::move(tokens_);
  }

 private:
  // The code point at the position (U+FFFD for a byte that starts none),
  // and the position after it.
  char32_t peek(std::size_t at, std::size_t* next = nullptr) const {
    std::size_t p = at;
    char32_t c = core::next_code_point(text_, p);
    if (next) *next = p;
    return c;
  }
  bool at_end(std::size_t at) const { return at >= text_.size(); }
  // Moves pos_ past the code point it returns.
  char32_t take() { return core::next_code_point(text_, pos_); }

  void add(TokenKind kind, std::string text, std::uint32_t line) {
    tokens_.push_back(Token{kind, std::move(text), line});
  }

  // The branch order matters. A closing brace resumes a template before it can become punctuation,
  // and a dot starts a number only when a digit follows it.
  std::optional<ScriptError> step() {
    const std::size_t start = pos_;
    std::size_t next = 0;
    const char32_t c = peek(pos_, &next);
    if (c == '\n') {
      ++line_;
      pos_ = next;
    } else if (is_space(c)) {
      pos_ = next;
    } else if (c == '"' || c == '\'') {
      pos_ = next;
      return string_literal(c);
    } else if (c == '/') {
      return slash(next);
    } else if (c == '`') {
      pos_ = next;
      return template_piece();
    } else if (c == '}' && !substitutions_.empty() && substitutions_.back() == depth_) {
      substitutions_.pop_back();
      pos_ = next;
      return template_piece();
    } else if (starts_identifier(c)) {
      pos_ = next;
      while (!at_end(pos_) && continues_identifier(peek(pos_, &next))) pos_ = next;
      add(TokenKind::Ident, std::string(text_.substr(start, pos_ - start)), line_);
    } else if (core::is_ascii_digit(c) || (c == '.' && !at_end(next) && core::is_ascii_digit(peek(next)))) {
      pos_ = next;
      while (!at_end(pos_) && continues_number(peek(pos_, &next))) pos_ = next;
      // A number's text is dropped, because Literal tokens carry none.
      add(TokenKind::Literal, {}, line_);
    } else if (c == '?' && !at_end(next) && text_[next] == '.' &&
               (at_end(next + 1) || !core::is_ascii_digit(static_cast<unsigned char>(text_[next + 1])))) {
      pos_ = next + 1;
      add(TokenKind::Punct, "?.", line_);
    } else {
      if (c == '{') ++depth_;
      if (c == '}' && depth_ > 0) --depth_;
      pos_ = next;
      add(TokenKind::Punct, std::string(text_.substr(start, pos_ - start)), line_);
    }
    return std::nullopt;
  }

  // Starts after the opening quote. The token gets the line the string began on, and line_ then
  // moves to end_line so later tokens count any continued lines. The end of text without a closing
  // quote still gives the token.
  std::optional<ScriptError> string_literal(char32_t quote) {
    std::string decoded;
    std::uint32_t end_line = line_;
    while (!at_end(pos_)) {
      const std::size_t from = pos_;
      char32_t c = take();
      if (c == quote) break;
      if (c == '\\') {
        // A backslash as the last byte is kept as written.
        if (at_end(pos_)) {
          decoded += '\\';
          break;
        }
        const std::size_t escaped = pos_;
        char32_t e = take();
        // A backslash before a line feed continues the string. Both are dropped and the line is
        // counted, so a string written as a, backslash, line feed, b decodes to ab.
        if (e == '\n') {
          ++end_line;
        } else if (e == 'n') {
          decoded += '\n';
        } else if (e == 't') {
          decoded += '\t';
        } else {
          decoded.append(text_.substr(escaped, pos_ - escaped));
        }
      } else if (c == '\n') {
        return ScriptError{end_line, "unterminated string"};
      } else {
        decoded.append(text_.substr(from, pos_ - from));
      }
    }
    add(TokenKind::Str, std::move(decoded), line_);
    line_ = end_line;
    return std::nullopt;
  }

  // A slash divides after a value: a string, a number or other literal, a closing bracket, or an
  // identifier not listed by precedes_regex. At the start of the text, and after any other
  // punctuation (?. and the + of i++ included), it opens a regular expression.
  bool division_follows() const {
    if (tokens_.empty()) return false;
    const Token& last = tokens_.back();
    switch (last.kind) {
      case TokenKind::Str:
      case TokenKind::Literal:
        return true;
      case TokenKind::Punct:
        return last.text == ")" || last.text == "]" || last.text == "}";
      case TokenKind::Ident:
        return !precedes_regex(last.text);
    }
    // Reached only for a value outside the enum.
    return true;
  }

  // At a "/": `after` is the position after it.
  std::optional<ScriptError> slash(std::size_t after) {
    const char next = at_end(after) ? '\0' : text_[after];
    if (next == '*') {
      auto close = text_.find("*/", after + 1);
      std::size_t end = close == std::string_view::npos ? text_.size() : close + 2;
      for (std::size_t i = after + 1; i < end; ++i) line_ += text_[i] == '\n';
      pos_ = end;
      return std::nullopt;
    }
    if (next == '/') {
      auto eol = text_.find('\n', after + 1);
      // Stops at the line feed, not past it, so that step counts the line.
      pos_ = eol == std::string_view::npos ? text_.size() : eol;
      return std::nullopt;
    }
    if (division_follows()) {
      pos_ = after;
      add(TokenKind::Punct, "/", line_);
      return std::nullopt;
    }
    const std::uint32_t start_line = line_;
    pos_ = after;
    bool in_class = false;
    while (!at_end(pos_)) {
      char32_t c = take();
      if (c == '\\') {
        // An escaped character is skipped, so \/ does not end the expression. An escaped line feed
        // is counted, and the expression goes on.
        if (!at_end(pos_) && take() == '\n') ++line_;
      } else if (c == '\n') {
        return ScriptError{line_, "unterminated regular expression"};
      } else if (c == '[') {
        // Inside brackets a slash belongs to the class, so /[/]/g is one Literal.
        in_class = true;
      } else if (c == ']') {
        in_class = false;
      } else if (c == '/' && !in_class) {
        std::size_t next_pos = 0;
        while (!at_end(pos_) && continues_word(peek(pos_, &next_pos))) pos_ = next_pos;
        break;
      }
    }
    // Reaching the end of the text without a closing slash still gives the Literal, on the line
    // where the expression began.
    add(TokenKind::Literal, {}, start_line);
    return std::nullopt;
  }

  // After a backquote, or after the "}" that closes a substitution.
  std::optional<ScriptError> template_piece() {
    const std::uint32_t start_line = line_;
    std::uint32_t piece_line = line_;
    while (true) {
      if (at_end(pos_)) return ScriptError{start_line, "unterminated template literal"};
      char32_t c = take();
      if (c == '\\') {
        // An escaped character is skipped, so an escaped backquote does not end the template.
        if (!at_end(pos_) && take() == '\n') ++piece_line;
      } else if (c == '\n') {
        ++piece_line;
      } else if (c == '`') {
        break;
      } else if (c == '$' && !at_end(pos_) && text_[pos_] == '{') {
        // Skips the brace of ${, which is not counted in depth_.
        ++pos_;
        substitutions_.push_back(depth_);
        break;
      }
    }
    add(TokenKind::Literal, {}, start_line);
    line_ = piece_line;
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  // The count of open braces outside template text, compared against substitutions_.
  std::uint32_t depth_ = 0;
  // One entry per open substitution, innermost last; nested templates push further entries.
  std::vector<std::uint32_t> substitutions_;
  std::vector<Token> tokens_;
};

}  // namespace

// Each call uses a new Tokenizer, so no state carries over between scripts.
std::expected<std::vector<Token>, ScriptError> tokenize_script(std::string_view script) {
  return Tokenizer(script).run();
}

}  // namespace cv::journey
