// A backtracking recursive-descent parser over the pipeline grammar:
// alternatives are tried in a fixed order, the first that succeeds wins, and
// a failed rule leaves the position where it began. A syntax error names
// every token expected at the farthest position where one failed.
#include "cv-lscl/parse.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "cv-core/text.hpp"
#include "cv-lscl/condition.hpp"

namespace cv::lscl {

// Defaulted comparisons compare every member in order; the tests compare parsed configs with
// these.
bool LsclClause::operator==(const LsclClause&) const = default;
bool LsclBranch::operator==(const LsclBranch&) const = default;
bool LsclSection::operator==(const LsclSection&) const = default;
bool LsclConfig::operator==(const LsclConfig&) const = default;

// The return after the switch covers values outside the three named kinds.
std::string_view lscl_section_word(LsclSectionKind kind) {
  switch (kind) {
    case LsclSectionKind::input: return "input";
    case LsclSectionKind::filter: return "filter";
    case LsclSectionKind::output: return "output";
  }
  return "input";
}

std::string LsclParseError::text() const { return fmt::format("{} at line {}, column {}", message, line, column); }

// The position is clamped to the text, then moved back over at most three UTF-8 continuation bytes
// (10xxxxxx) so that line and column name the character's first byte; for "é" (C3 A9) position 1
// reports the column of position 0. The returned offset keeps the clamped, unadjusted position.
LsclParseError lscl_error_at(std::string_view text, std::string message, std::size_t position) {
  const std::size_t offset = std::min(position, text.size());
  std::size_t start = offset;
  // A position inside a character counts as the character's own.
  for (int back = 0; back < 3 && start > 0 && start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80;
       ++back)
    --start;
  const core::TextPosition at = core::position_of(text, start);
  return LsclParseError{std::move(message), at.line, at.column, offset};
}

namespace {

// Every expectation text, in ascending byte order, so that the set of a
// syntax error is a bit mask read from the low bit up.
enum Expect : unsigned {
  // Each value is the bit index of its text in a syntax error's mask and its index in
  // expect_texts; the order must match that array.
  X_BANG,        // "!"
  X_NE,          // "!="
  X_NOT_MATCH,   // "!~"
  X_HASH,        // "#"
  X_SQUOTE,      // "'"
  X_LPAREN,      // "("
  X_RPAREN,      // ")"
  X_COMMA,       // ","
  X_MINUS,       // "-"
  X_SLASH,       // "/"
  X_LT,          // "<"
  X_LE,          // "<="
  X_EQ,          // "=="
  X_ARROW,       // "=>"
  X_MATCH,       // "=~"
  X_GT,          // ">"
  X_GE,          // ">="
  X_LBRACKET,    // "["
  X_RBRACKET,    // "]"
  X_AND,         // "and"
  X_ELSE,        // "else"
  X_FILTER,      // "filter"
  X_IF,          // "if"
  X_IN,          // "in"
  X_INPUT,       // "input"
  X_NAND,        // "nand"
  X_NOT,         // "not "
  X_OR,          // "or"
  X_OUTPUT,      // "output"
  X_XOR,         // "xor"
  X_LBRACE,      // "{"
  X_RBRACE,      // "}"
  X_DQUOTE_END,  // '"'
  X_SLASH_END,   // '/'
  X_WS,          // [ \t\r\n]
  X_DIGIT,       // [0-9]
  X_NAME,        // [A-Za-z0-9_-]
  X_WORD_REST,   // [A-Za-z0-9_]
  X_WORD_START,  // [A-Za-z_]
  X_LF,          // [\n]
  X_SELECTOR,    // [^\]\[,]
  X_END,         // end of input
  X_COUNT
};

constexpr std::array<std::string_view, X_COUNT> expect_texts = {
    R"("!")",   R"("!=")",    R"("!~")",   R"("#")",   R"("'")",         R"("(")",           R"x(")")x",
    R"(",")",   R"("-")",     R"("/")",    R"("<")",   R"("<=")",        R"("==")",          R"("=>")",
    R"("=~")",  R"(">")",     R"(">=")",   R"("[")",   R"("]")",         R"("and")",         R"("else")",
    R"("filter")", R"("if")", R"("in")",   R"("input")", R"("nand")",    R"("not ")",        R"("or")",
    R"("output")", R"("xor")", R"("{")",   R"("}")",   R"('"')",         R"('/')",           R"([ \t\r\n])",
    R"([0-9])", R"([A-Za-z0-9_-])", R"([A-Za-z0-9_])", R"([A-Za-z_])", R"([\n])", R"([^\]\[,])", "end of input",
};
// The expectation set is one 64-bit word, so there can be at most 64 expectation kinds.
static_assert(X_COUNT <= 64);

constexpr bool texts_sorted() {
  for (std::size_t i = 1; i < expect_texts.size(); ++i)
    if (!(expect_texts[i - 1] < expect_texts[i])) return false;
  return true;
}
// Checked at compile time, so an insertion out of order cannot build and the message always lists
// in byte order.
static_assert(texts_sorted(), "the expectation texts must stay in byte order");

constexpr bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool is_name_char(char c) { return core::is_ascii_alnum(c) || c == '_' || c == '-'; }
constexpr bool is_word_start(char c) { return core::is_ascii_alpha(c) || c == '_'; }
constexpr bool is_word_char(char c) { return core::is_ascii_alnum(c) || c == '_'; }

using Statements = std::vector<LsclStatement>;

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text), n_(text.size()) {}

  // A nesting error outranks a syntax error, since after it every terminal fails on purpose. Only
  // a config that parsed is checked further, with the conditions the parser stored by their
  // positions.
  std::expected<LsclConfig, LsclParseError> run(bool escapes) {
    LsclConfig config;
    bool ok = parse_config(config);
    if (too_deep_) return std::unexpected(*too_deep_);
    if (!ok) return std::unexpected(lscl_error_at(s_, syntax_message(), farthest_));
    if (auto fault = check_lscl_config(s_, config, conditions_, escapes)) return std::unexpected(std::move(*fault));
    return config;
  }

 private:
  // --- Terminals and expectations ---

  void expect(std::size_t at, Expect what) {
    // Only the farthest failure is kept: a failure further on empties the set and starts it over,
    // one at the same position joins it, and one nearer is ignored. A failure at 5 then at 9
    // leaves only the one at 9.
    if (at > farthest_) {
      farthest_ = at;
      expected_ = 0;
    }
    if (at == farthest_) expected_ |= std::uint64_t{1} << what;
  }

  // The mask is read from the low bit up, so the names come out in the order of expect_texts.
  std::string syntax_message() const {
    std::string out = "Expected one of ";
    bool first = true;
    for (unsigned i = 0; i < X_COUNT; ++i) {
      if (!(expected_ & (std::uint64_t{1} << i))) continue;
      if (!first) out += ", ";
      out += expect_texts[i];
      first = false;
    }
    return out;
  }

  // After a refusal of nesting every terminal fails, so the parse unwinds
  // without accepting anything.
  bool peek(char c) const { return !too_deep_ && pos_ < n_ && s_[pos_] == c; }
  template <class Pred>
  bool peek_if(Pred pred) const {
    return !too_deep_ && pos_ < n_ && pred(s_[pos_]);
  }

  // A failure records the expectation at the current position; a success records nothing.
  bool literal(std::string_view text, Expect what) {
    if (!too_deep_ && s_.substr(pos_).starts_with(text)) {
      pos_ += text.size();
      return true;
    }
    expect(pos_, what);
    return false;
  }

  // One or more characters of a class; the failure ending the run is
  // recorded like any other.
  template <class Pred>
  bool run_of(Pred pred, Expect what) {
    // The end of the run is recorded even on success, since one more matching character could have
    // extended it and the error should say so.
    const std::size_t start = pos_;
    while (peek_if(pred)) ++pos_;
    expect(pos_, what);
    return pos_ > start;
  }

  // --- Nesting ---

  class Level {
   public:
    // Depth counts up here and down in the destructor, so a Level in a scope tracks one bracket.
    // The first level beyond lscl_max_depth records an error at its opening bracket; later ones
    // keep that first error.
    Level(Parser& p, std::size_t at) : p_(p) {
      if (++p_.depth_ > lscl_max_depth && !p_.too_deep_)
        p_.too_deep_ = lscl_error_at(p_.s_, fmt::format("nesting deeper than {} levels", lscl_max_depth), at);
    }
    ~Level() { --p_.depth_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    bool ok() const { return !p_.too_deep_; }

   private:
    Parser& p_;
  };

  // Matches an opening bracket and enters a level.
  bool open(char c, Expect what, std::optional<Level>& level) {
    // The level is entered only after the bracket matched, so a failed match leaves the depth
    // unchanged.
    const std::size_t at = pos_;
    if (!literal(std::string_view(&c, 1), what)) return false;
    level.emplace(*this, at);
    return level->ok();
  }

  // --- Spacing and comments ---

  bool comment() {
    // The comment check skips leading white space itself and moves nothing when no "#" follows. A
    // comment ends at "\n", at "\r\n" or at end of input; a lone "\r" fails the comment and
    // records "[\n]" at it.
    std::size_t p = pos_;
    while (p < n_ && is_ws(s_[p])) ++p;
    if (too_deep_ || p >= n_ || s_[p] != '#') return false;  // spacing records "#" where it ends
    while (p < n_ && s_[p] != '\r' && s_[p] != '\n') ++p;
    if (p == n_) {
      pos_ = p;
      return true;
    }
    if (s_[p] == '\n') {
      pos_ = p + 1;
      return true;
    }
    if (p + 1 < n_ && s_[p + 1] == '\n') {
      pos_ = p + 2;
      return true;
    }
    expect(p, X_LF);
    return false;
  }

  // The loop takes comments, or a run of white space when there were none, until a pass makes no
  // progress. White space and "#" are recorded at the end in any case, as either could have
  // continued the spacing.
  void spacing() {
    for (;;) {
      const std::size_t start = pos_;
      bool comments = false;
      while (comment()) comments = true;
      if (!comments)
        while (peek_if(is_ws)) ++pos_;
      if (pos_ == start) break;
    }
    expect(pos_, X_WS);
    expect(pos_, X_HASH);
  }

  // --- Sections and statements ---

  bool parse_config(LsclConfig& config) {
    // A section that fails is rewound to before its own spacing, so the spacing after the loop is
    // read once more and the end-of-input check starts from there.
    for (;;) {
      const std::size_t end = pos_;
      spacing();
      LsclSection section;
      if (!parse_section(section)) {
        pos_ = end;
        break;
      }
      config.sections.push_back(std::move(section));
    }
    spacing();
    // After a nesting error the parse fails even at the end of the text.
    if (too_deep_ || pos_ != n_) {
      expect(pos_, X_END);
      return false;
    }
    return true;
  }

  bool parse_section(LsclSection& section) {
    const std::size_t start = pos_;
    if (literal("input", X_INPUT)) section.kind = LsclSectionKind::input;
    else if (literal("filter", X_FILTER)) section.kind = LsclSectionKind::filter;
    else if (literal("output", X_OUTPUT)) section.kind = LsclSectionKind::output;
    else return false;
    // A section keyword without a valid body gives the keyword back.
    if (!block_body(section.statements)) {
      pos_ = start;
      return false;
    }
    return true;
  }

  // spacing "{" spacing statements "}": the body of a section or a clause.
  bool block_body(Statements& statements) {
    // The level lives until the closing brace is matched, so statements inside count one level
    // deeper.
    spacing();
    std::optional<Level> level;
    if (!open('{', X_LBRACE, level)) return false;
    spacing();
    parse_statements(statements);
    return literal("}", X_RBRACE);
  }

  // A branch is tried first, then a plugin; the first statement that is neither is rewound and
  // left for the caller, which then expects the closing brace.
  void parse_statements(Statements& statements) {
    for (;;) {
      const std::size_t start = pos_;
      LsclBranch branch;
      if (parse_branch(branch)) {
        statements.emplace_back(std::move(branch));
      } else {
        LsclPlugin plugin;
        if (!parse_plugin(plugin)) {
          pos_ = start;
          return;
        }
        statements.emplace_back(std::move(plugin));
      }
      spacing();
    }
  }

  // "if" must be followed by a full clause with its body or nothing is consumed.
  bool parse_branch(LsclBranch& branch) {
    const std::size_t start = pos_;
    LsclClause first;
    if (!literal("if", X_IF) || !clause_rest(first)) {
      pos_ = start;
      return false;
    }
    branch.clauses.push_back(std::move(first));
    for (;;) {
      // An "else" not followed by "if" and a clause is rewound to before its spacing, so the
      // final-else check below reads it again: in "if [a] {} else {}" the loop stops at "else" and
      // the final else takes the body.
      const std::size_t end = pos_;
      spacing();
      LsclClause clause;
      if (!literal("else", X_ELSE)) {
        pos_ = end;
        break;
      }
      spacing();
      if (!literal("if", X_IF) || !clause_rest(clause)) {
        pos_ = end;
        break;
      }
      branch.clauses.push_back(std::move(clause));
    }
    const std::size_t end = pos_;
    spacing();
    Statements body;
    // An "else" without a valid block is not part of the branch; the position goes back to before
    // it.
    if (literal("else", X_ELSE) && block_body(body)) branch.else_body = std::move(body);
    else pos_ = end;
    return true;
  }

  // After "if": spacing condition spacing "{" spacing statements "}".
  bool clause_rest(LsclClause& clause) {
    spacing();
    // The condition text is the source slice as written, comments and line breaks included. The
    // parsed condition is stored by its position only once the clause's body parsed too.
    clause.condition_position = pos_;
    LsclCondition condition;
    if (!parse_condition(condition)) return false;
    clause.condition_text = std::string(s_.substr(clause.condition_position, pos_ - clause.condition_position));
    if (!block_body(clause.body)) return false;
    conditions_[clause.condition_position] = std::move(condition);
    return true;
  }

  // --- Plugins and values ---

  // A word, or a quoted string kept with its quotes.
  bool parse_name(std::string& name) {
    // A quoted name keeps its quotes here; parse_attribute strips them, while a plugin name keeps
    // them.
    const std::size_t start = pos_;
    if (run_of(is_name_char, X_NAME) || parse_string_raw()) {
      name.assign(s_.substr(start, pos_ - start));
      return true;
    }
    return false;
  }

  // The position is the start of the name, used for later messages about this plugin.
  bool parse_plugin(LsclPlugin& plugin) {
    const std::size_t start = pos_;
    plugin.position = start;
    if (!parse_name(plugin.name)) return false;
    spacing();
    std::optional<Level> level;
    if (!open('{', X_LBRACE, level)) {
      pos_ = start;
      return false;
    }
    spacing();
    parse_attributes(plugin.attributes);
    spacing();
    if (!literal("}", X_RBRACE)) {
      pos_ = start;
      return false;
    }
    return true;
  }

  void parse_attributes(std::vector<LsclAttribute>& attributes) {
    LsclAttribute attribute;
    if (!parse_attribute(attribute)) return;
    attributes.push_back(std::move(attribute));
    for (;;) {
      const std::size_t end = pos_;
      // At least one white-space character must follow each value: a comment directly after a
      // value ends the list, so "a => 1#c" followed by another attribute fails at the closing
      // brace.
      if (!run_of(is_ws, X_WS)) return;  // attributes need white space between them
      spacing();
      LsclAttribute next;
      if (!parse_attribute(next)) {
        pos_ = end;
        return;
      }
      attributes.push_back(std::move(next));
    }
  }

  bool parse_attribute(LsclAttribute& attribute) {
    const std::size_t start = pos_;
    attribute.position = start;
    if (!parse_name(attribute.name)) return false;
    // A quoted attribute name loses its first and last characters, the quotes; backslashes inside
    // are left as they are.
    if (attribute.name.front() == '"' || attribute.name.front() == '\'')
      attribute.name = attribute.name.substr(1, attribute.name.size() - 2);
    if (!arrow_value(attribute.value)) {
      pos_ = start;
      return false;
    }
    return true;
  }

  // spacing "=>" spacing value: the rest of an attribute or a hash entry.
  bool arrow_value(LsclValue& value) {
    spacing();
    if (!literal("=>", X_ARROW)) return false;
    spacing();
    return parse_value(value);
  }

  // The order of tries matters: a plugin comes first, so "json_lines { ... }" is a plugin value,
  // not a bareword followed by stray text. A bareword needs at least two characters, so a single
  // letter matches none of these forms.
  bool parse_value(LsclValue& value) {
    {
      LsclPlugin plugin;
      if (parse_plugin(plugin)) {
        value = std::move(plugin);
        return true;
      }
    }
    std::string text;
    if (parse_bareword(text)) {
      value = LsclBareword{std::move(text)};
      return true;
    }
    LsclString string;
    if (parse_string(string)) {
      value = std::move(string);
      return true;
    }
    if (parse_number(text)) {
      value = LsclNumber{std::move(text)};
      return true;
    }
    LsclArray array;
    if (parse_array(array)) {
      value = std::move(array);
      return true;
    }
    LsclHash hash;
    if (parse_hash(hash)) {
      value = std::move(hash);
      return true;
    }
    return false;
  }

  bool parse_bareword(std::string& text) {
    const std::size_t start = pos_;
    if (!peek_if(is_word_start)) {
      expect(pos_, X_WORD_START);
      return false;
    }
    ++pos_;
    // The rest must hold at least one character, which makes one-letter words fail here.
    if (!run_of(is_word_char, X_WORD_REST)) {
      pos_ = start;
      return false;
    }
    text.assign(s_.substr(start, pos_ - start));
    return true;
  }

  // One quoted string in the given quote; a backslash before that quote
  // keeps it inside.
  bool quoted(char quote, Expect what) {
    // Only a backslash directly before the same quote keeps that quote inside; other backslashes
    // stay ordinary characters. An unclosed string records the expectation at the end of the text
    // and consumes nothing.
    if (!peek(quote)) {
      expect(pos_, what);
      return false;
    }
    std::size_t p = pos_ + 1;
    for (; p < n_; ++p) {
      if (s_[p] == '\\' && p + 1 < n_ && s_[p + 1] == quote) ++p;
      else if (s_[p] == quote) break;
    }
    if (p >= n_) {
      expect(n_, what);
      return false;
    }
    pos_ = p + 1;
    return true;
  }

  bool parse_string_raw() { return quoted('"', X_DQUOTE_END) || quoted('\'', X_SQUOTE); }

  bool parse_string(LsclString& string) {
    const std::size_t start = pos_;
    if (!parse_string_raw()) return false;
    string.quote = s_[start];
    // The text between the quotes is kept raw; escapes are left to the later check and conversion.
    string.text.assign(s_.substr(start + 1, pos_ - start - 2));
    return true;
  }

  bool parse_number(std::string& text) {
    const std::size_t start = pos_;
    // The number is an optional minus, one or more digits and an optional "." with zero or more
    // digits, so "1." is a number and "-" alone gives back its position.
    if (peek('-')) ++pos_;
    else expect(pos_, X_MINUS);
    if (!peek_if(core::is_ascii_digit)) {
      expect(pos_, X_DIGIT);
      pos_ = start;
      return false;
    }
    while (peek_if(core::is_ascii_digit)) ++pos_;
    if (peek('.')) {
      ++pos_;
      while (peek_if(core::is_ascii_digit)) ++pos_;
    }
    text.assign(s_.substr(start, pos_ - start));
    return true;
  }

  enum class Separator { none, comma };

  // A bracketed list after its opening bracket: spacing, optionally items
  // (each further one after spacing, and a comma and spacing when they are
  // separated), spacing, the closing bracket. `item` reads one item, keeping
  // it, or fails where it began.
  template <class Item>
  bool list_rest(Separator separator, std::string_view close, Expect what, Item item) {
    // An empty list is allowed, but a trailing comma is not: after "[1," the failed item rewinds
    // to before the comma, and the closing bracket is then expected at the comma.
    spacing();
    if (item()) {
      for (;;) {
        const std::size_t end = pos_;
        spacing();
        const bool separated = separator == Separator::none || (literal(",", X_COMMA) && (spacing(), true));
        if (!separated || !item()) {
          pos_ = end;
          break;
        }
      }
    }
    spacing();
    return literal(close, what);
  }

  // A list or a hash: the opening bracket, a level, then `list_rest`.
  template <class T>
  bool bracketed(std::vector<T>& items, char open_char, Expect open_what, std::string_view close, Expect close_what,
                 Separator separator, bool (Parser::*parse_item)(T&)) {
    const std::size_t start = pos_;
    std::optional<Level> level;
    // The level stays held while the items are read, so values nested in arrays and hashes count
    // toward the depth limit.
    const bool ok = open(open_char, open_what, level) && list_rest(separator, close, close_what, [&] {
      T item;
      if (!(this->*parse_item)(item)) return false;
      items.push_back(std::move(item));
      return true;
    });
    if (!ok) pos_ = start;
    return ok;
  }

  bool parse_array(LsclArray& array) {
    // Array items are full values, plugins included, separated by commas.
    return bracketed(array, '[', X_LBRACKET, "]", X_RBRACKET, Separator::comma, &Parser::parse_value);
  }

  bool parse_hash(LsclHash& hash) {
    // Hash entries need no separator; the empty white-space check of attributes does not apply
    // here.
    return bracketed(hash, '{', X_LBRACE, "}", X_RBRACE, Separator::none, &Parser::parse_hash_entry);
  }

  bool parse_hash_entry(LsclHashEntry& entry) {
    const std::size_t start = pos_;
    std::string text;
    LsclString string;
    // A key is tried as a number first, then a bareword, then a string, so 5 is kept as a number
    // key and "5" as a string key.
    if (parse_number(text)) entry.key = LsclNumber{std::move(text)};
    else if (parse_bareword(text)) entry.key = LsclBareword{std::move(text)};
    else if (parse_string(string)) entry.key = std::move(string);
    else return false;
    if (!arrow_value(entry.value)) {
      pos_ = start;
      return false;
    }
    return true;
  }

  // --- Conditions ---

  bool parse_condition(LsclCondition& condition) {
    // A condition is one expression then any number of operator and expression pairs; all four
    // operators are kept flat, in reading order, with no precedence applied here.
    condition.position = pos_;
    LsclExpression first;
    if (!parse_expression(first)) return false;
    condition.expressions.push_back(std::move(first));
    static constexpr std::pair<std::string_view, Expect> operators[] = {
        {"and", X_AND}, {"or", X_OR}, {"xor", X_XOR}, {"nand", X_NAND}};
    for (;;) {
      const std::size_t end = pos_;
      spacing();
      std::string_view op;
      for (const auto& [text, what] : operators)
        if (literal(text, what)) {
          op = text;
          break;
        }
      LsclExpression next;
      // An operator not followed by an expression rewinds to before the spacing, so the condition
      // ends after its last full expression.
      if (op.empty() || (spacing(), !parse_expression(next))) {
        pos_ = end;
        return true;
      }
      condition.operators.push_back(op);
      condition.expressions.push_back(std::move(next));
    }
  }

  // "(" spacing condition spacing ")", the opening bracket already matched.
  bool group_rest(LsclCondition& condition) {
    spacing();
    if (!parse_condition(condition)) return false;
    spacing();
    return literal(")", X_RPAREN);
  }

  bool parse_expression(LsclExpression& expression) {
    const std::size_t start = pos_;
    {
      std::optional<Level> level;
      LsclCondition inner;
      // The group's level is scoped to this block, so the depth is restored before "!" is tried.
      if (open('(', X_LPAREN, level) && group_rest(inner)) {
        expression = LsclGroup{std::move(inner)};
        return true;
      }
    }
    pos_ = start;
    // After "!" only a parenthesized group or a selector is allowed; anything else falls back to
    // the forms below from the start.
    if (literal("!", X_BANG)) {
      spacing();
      const std::size_t after = pos_;
      {
        std::optional<Level> level;
        LsclCondition inner;
        if (open('(', X_LPAREN, level) && group_rest(inner)) {
          expression = LsclNotGroup{std::move(inner)};
          return true;
        }
      }
      pos_ = after;
      if (parse_selector()) {
        expression = LsclNotSelector{};
        return true;
      }
    }
    pos_ = start;
    // The forms "in", "not in", comparison, regex match and a lone operand
    // all begin with the same operand and the same spacing; both are read
    // once, which records exactly what reading them for each form would.
    LsclRvalue left;
    if (!parse_rvalue(left)) {
      pos_ = start;
      return false;
    }
    const std::size_t left_end = pos_;
    spacing();
    const std::size_t op_at = pos_;
    LsclRvalue right;
    // "in" is tried before "not ", whose trailing space means "not" followed by a tab or a line
    // break is not read as "not in".
    if (literal("in", X_IN) && (spacing(), parse_rvalue(right))) {
      expression = LsclMembership{std::move(left), std::move(right)};
      return true;
    }
    pos_ = op_at;
    if (literal("not ", X_NOT) && (spacing(), literal("in", X_IN)) && (spacing(), parse_rvalue(right))) {
      expression = LsclMembership{std::move(left), std::move(right)};
      return true;
    }
    pos_ = op_at;
    // Two-character operators come before their one-character prefixes, so "<=" is not taken as
    // "<" followed by "=". Once an operator matches but no operand follows, no other comparison is
    // tried.
    static constexpr std::pair<std::string_view, Expect> comparisons[] = {
        {"==", X_EQ}, {"!=", X_NE}, {"<=", X_LE}, {">=", X_GE}, {"<", X_LT}, {">", X_GT}};
    for (const auto& [text, what] : comparisons) {
      if (!literal(text, what)) continue;
      spacing();
      if (parse_rvalue(right)) {
        expression = LsclComparison{std::move(left), std::move(right)};
        return true;
      }
      break;
    }
    pos_ = op_at;
    if (literal("=~", X_MATCH) || literal("!~", X_NOT_MATCH)) {
      spacing();
      LsclString pattern;
      // Only the left operand is kept; the pattern is read and discarded.
      if (parse_string(pattern) || parse_regexp()) {
        expression = LsclRegexMatch{std::move(left)};
        return true;
      }
    }
    // A lone operand ends where the operand ended, so the spacing after it is read again by the
    // caller.
    pos_ = left_end;
    expression = LsclOperand{std::move(left)};
    return true;
  }

  // Only the kind, the position and a number's text are kept; strings, selectors, arrays, calls
  // and regexps are read and discarded.
  bool parse_rvalue(LsclRvalue& value) {
    using Kind = LsclRvalue::Kind;
    const std::size_t start = pos_;
    value.position = start;
    LsclString string;
    if (parse_string(string)) {
      value.kind = Kind::String;
      return true;
    }
    if (parse_number(value.number_text)) {
      value.kind = Kind::Number;
      return true;
    }
    if (parse_selector()) {
      value.kind = Kind::Selector;
      return true;
    }
    LsclArray array;
    if (parse_array(array)) {
      value.kind = Kind::Array;
      return true;
    }
    if (parse_method_call()) {
      value.kind = Kind::MethodCall;
      return true;
    }
    if (parse_regexp()) {
      value.kind = Kind::Regexp;
      return true;
    }
    pos_ = start;
    return false;
  }

  // A method call is a bareword, spacing and a parenthesized, comma-separated list of rvalues,
  // possibly empty; the arguments are read into one scratch value and dropped.
  bool parse_method_call() {
    const std::size_t start = pos_;
    std::string name;
    if (!parse_bareword(name)) return false;
    spacing();
    std::optional<Level> level;
    LsclRvalue argument;
    const bool ok = open('(', X_LPAREN, level) &&
                    list_rest(Separator::comma, ")", X_RPAREN, [&] { return parse_rvalue(argument); });
    if (!ok) pos_ = start;
    return ok;
  }

  // Anything but brackets and commas may sit inside a selector element, spaces included, so "[a
  // b]" is one element.
  static constexpr bool is_selector_char(char c) { return c != ']' && c != '[' && c != ','; }

  bool parse_selector() {
    const std::size_t start = pos_;
    bool any = false;
    for (;;) {
      const std::size_t element = pos_;
      if (!literal("[", X_LBRACKET)) break;
      // An element that does not close is rewound to its "[": "[a][b" reads "[a]" and leaves "[b"
      // for the caller.
      if (!run_of(is_selector_char, X_SELECTOR) || !literal("]", X_RBRACKET)) {
        pos_ = element;
        break;
      }
      any = true;
    }
    if (!any) pos_ = start;
    return any;
  }

  bool parse_regexp() {
    // Only "\/" is an escape here. An unclosed regexp records the expectation at the end of the
    // text and steps back over the opening slash.
    if (!literal("/", X_SLASH)) return false;
    std::size_t p = pos_;
    for (; p < n_; ++p) {
      if (s_[p] == '\\' && p + 1 < n_ && s_[p + 1] == '/') ++p;
      else if (s_[p] == '/') break;
    }
    if (p >= n_) {
      expect(n_, X_SLASH_END);
      --pos_;
      return false;
    }
    pos_ = p + 1;
    return true;
  }

  // s_ and n_ are the text and its size; pos_ is the cursor every rule restores on failure;
  // farthest_ and expected_ form the syntax-error set; depth_ and too_deep_ track nesting and its
  // first error; conditions_ holds the parsed clause conditions keyed by their positions.
  std::string_view s_;
  std::size_t n_;
  std::size_t pos_ = 0;
  std::size_t farthest_ = 0;
  std::uint64_t expected_ = 0;
  std::size_t depth_ = 0;
  std::optional<LsclParseError> too_deep_;
  LsclConditions conditions_;
};

}  // namespace

// Each call builds a new Parser, so no position, error set or depth carries over between calls.
std::expected<LsclConfig, LsclParseError> parse_lscl(std::string_view text, bool escapes) {
  return Parser(text).run(escapes);
}

}  // namespace cv::lscl
