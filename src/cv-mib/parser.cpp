/*
 * Turns a decoded module text into tokens, finds the definitions that carry an object-identifier
 * value, and cuts and renders clauses from a definition's tokens. tokenize_mib yields word, quoted
 * and symbol tokens as views into the text, dropping white space, comments, hex and bit strings
 * and stray characters. scan_definitions walks those tokens, follows module headers, skips import
 * lists and records one MibDefinition per recognised macro, with its parent and arcs.
 * find_clauses, clause_text and clause_names then work on a definition's clause tokens. Tokens and
 * definitions point into the text and the token list, so both must outlive them.
 */
#include "cv-mib/parser.hpp"

#include <array>

#include "cv-core/icu_api.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::mib {

namespace {

constexpr std::string_view kSymbols = "(),;[]{}|";

// Byte classes for the ASCII fast paths; every byte from 0x80 is `other`
// and decoded where it matters.
enum ByteClass : std::uint8_t { other, word_char, space, symbol };

constexpr std::array<ByteClass, 256> kByteClasses = [] {
  std::array<ByteClass, 256> table{};
  for (int c = 0; c < 128; ++c) {
    // Letters, digits and '_' make words; ' ' and '\t' through '\r' are space; the nine kSymbols
    // bytes are symbols; any other ASCII byte stays `other`.
    if (core::is_ascii_alnum(c) || c == '_')
      table[c] = word_char;
    else if (c == ' ' || (c >= '\t' && c <= '\r'))
      table[c] = space;
    else if (kSymbols.find(static_cast<char>(c)) != std::string_view::npos)
      table[c] = symbol;
  }
  return table;
}();

// The cast to unsigned char makes bytes from 0x80 index 128..255 rather than a negative position.
ByteClass byte_class(char c) { return kByteClasses[static_cast<unsigned char>(c)]; }

// Letters and numerals beyond ASCII: Alphabetic, or a numeric category.
bool is_unicode_word_char(char32_t c) {
  return core::icu().has_binary_property(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || core::is_unicode_numeric(c);
}

// The end of a word that starts at `i` (its first character already known to
// start a word, or a sign before a digit).
std::size_t word_end(std::string_view text, std::size_t i) {
  const std::size_t n = text.size();
  ++i;  // the first character, or the sign
  while (i < n) {
    while (i < n && byte_class(text[i]) == word_char) ++i;
    if (i == n) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // One hyphen stays in a word, as in read-only or x-, but two end it because a comment starts
      // there: "a--b" yields just "a". Any other non-word ASCII byte ends the word.
      if (c == '-') {
        if (i + 1 < n && text[i + 1] == '-') break;  // a comment starts
        ++i;
      } else {
        break;
      }
      continue;
    }
    // A byte from 0x80 starts a code point: decoded in full, it continues the word only as a
    // letter or numeral, and `next` has then moved past all its bytes.
    std::size_t next = i;
    if (!is_unicode_word_char(core::next_code_point(text, next))) break;
    i = next;
  }
  return i;
}

// Position after a comment whose two opening hyphens end at `i`: after the
// next line feed or the next pair of hyphens, whichever comes first.
std::size_t comment_end(std::string_view text, std::size_t i) {
  // Scanning starts just after the opening hyphens, so "--------" closes at its second pair: one
  // comment spans bytes 0..3, and another opens at 4 and closes at 8.
  for (; i < text.size(); ++i) {
    if (text[i] == '\n') return i + 1;
    if (text[i] == '-' && i + 1 < text.size() && text[i + 1] == '-') return i + 2;
  }
  return text.size();
}

}  // namespace

// A linear search of the 21 built-in roots; the first of that name is returned.
const OidRoot* find_oid_root(std::string_view name) {
  for (const OidRoot& root : oid_roots)
    if (root.name == name) return &root;
  return nullptr;
}

std::vector<MibToken> tokenize_mib(std::string_view text) {
  std::vector<MibToken> out;
  tokenize_mib(text, out);
  return out;
}

void tokenize_mib(std::string_view text, std::vector<MibToken>& out) {
  // clear keeps the vector's capacity, so a reused vector need not allocate again for a text of
  // similar size.
  out.clear();
  // Generous: pages never written cost nothing, regrowing copies them all.
  out.reserve(text.size() / 3 + 16);
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Emits text[i, end) as a word and moves i to end.
  auto word = [&](std::size_t end) {
    out.push_back({MibTokenKind::word, text.substr(i, end - i)});
    i = end;
  };
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::size_t next = i;
      const char32_t cp = core::next_code_point(text, next);
      if (!core::is_white_space(cp) && is_unicode_word_char(cp)) {
        // word_end steps over one byte before scanning, so it is handed the last byte of this code
        // point, and scanning starts at `next` whatever the code point's length.
        word(word_end(text, next - 1));
      } else {
        // White space and other non-word code points are skipped whole.
        i = next;
      }
      continue;
    }
    switch (c) {
      case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
        // Indentation comes in runs.
        do ++i;
        while (i < n && byte_class(text[i]) == space);
        break;
      case '"': {
        // No escapes: the text runs to the next '"', line feeds included, and an unclosed quote
        // runs to the end; the token holds the text without its quotes.
        const std::size_t close = text.find('"', i + 1);
        const std::size_t end = close == std::string_view::npos ? n : close;
        out.push_back({MibTokenKind::quoted, text.substr(i + 1, end - i - 1)});
        i = close == std::string_view::npos ? n : close + 1;
        break;
      }
      case '\'': {
        // A hex or bit string ('0A'H): dropped with its closing quote and
        // the letter after it.
        const std::size_t close = text.find('\'', i + 1);
        if (close == std::string_view::npos) {
          i = n;
          break;
        }
        // This token's text is the literal "''", not a view into `text`; the string's contents are
        // not kept.
        out.push_back({MibTokenKind::word, "''"});
        i = close + 1;
        // Whatever code point follows the closing quote is dropped, normally the H or B.
        if (i < n) core::next_code_point(text, i);
        break;
      }
      case '-':
        // Two hyphens open a comment; a hyphen before a digit starts a signed word, and word_end
        // steps over the sign as its first character; a lone hyphen is dropped.
        if (i + 1 < n && text[i + 1] == '-') {
          i = comment_end(text, i + 2);
        } else if (i + 1 < n && core::is_ascii_digit(static_cast<unsigned char>(text[i + 1]))) {
          word(word_end(text, i));  // a signed number: (-1..100)
        } else {
          ++i;
        }
        break;
      case '.':
        // Only ".." is a symbol; a lone "." is skipped, so "a.b" is two words and "..." gives ".."
        // and drops the third dot.
        if (i + 1 < n && text[i + 1] == '.') {
          out.push_back({MibTokenKind::symbol, text.substr(i, 2)});
          i += 2;
        } else {
          ++i;
        }
        break;
      case ':':
        // substr clamps at the end of the text, so this holds on the last bytes; a ':' outside
        // "::=" is skipped, as in "::x" and ":=".
        if (text.substr(i, 3) == "::=") {
          out.push_back({MibTokenKind::symbol, text.substr(i, 3)});
          i += 3;
        } else {
          ++i;
        }
        break;
      default:
        // ASCII bytes outside the table's classes, such as '=' or '*', are skipped.
        switch (kByteClasses[c]) {
          case word_char:
            word(word_end(text, i));
            break;
          case symbol:
            out.push_back({MibTokenKind::symbol, text.substr(i, 1)});
            ++i;
            break;
          default:
            ++i;
        }
    }
  }
}

namespace {

// A list of words; a word of no listed length is answered without a
// comparison (most words of a module are none of them).
template <std::size_t N>
struct WordList {
  std::array<std::string_view, N> words;
  // Bit k is set when some listed word is k bytes long, so one shift rules out most words: kMacros
  // sets bits 9 (TRAP-TYPE), 11 (OBJECT-TYPE) and others, and a 5-byte word costs no string
  // comparison.
  std::uint64_t lengths = 0;

  constexpr explicit WordList(std::array<std::string_view, N> list) : words(list) {
    // A listed word of 64 bytes or more would shift by the full width, which is undefined and so
    // rejected when this runs in a constant expression.
    for (auto w : words) lengths |= std::uint64_t{1} << w.size();
  }
  bool contains(std::string_view text) const {
    // Text of 64 bytes or more is answered false before the shift, which would be undefined at
    // that width.
    if (text.size() >= 64 || !(lengths >> text.size() & 1)) return false;
    for (auto w : words)
      if (w == text) return true;
    return false;
  }
};

// The macro names whose definitions scan_definitions records; "OBJECT IDENTIFIER" is two words and
// is matched separately.
constexpr WordList kMacros(std::array<std::string_view, 9>{
    "OBJECT-TYPE",  "MODULE-IDENTITY",    "OBJECT-IDENTITY",   "NOTIFICATION-TYPE",  "TRAP-TYPE",
    "OBJECT-GROUP", "NOTIFICATION-GROUP", "MODULE-COMPLIANCE", "AGENT-CAPABILITIES",
});

// Clause keywords: at bracket depth 0, each one ends the clause before it.
constexpr WordList kStopWords(std::array<std::string_view, 21>{
    "SYNTAX",       "ACCESS",       "STATUS",       "DEFVAL",        "MODULE",      "OBJECTS",     "AUGMENTS",
    "REVISION",     "REFERENCE",    "VARIABLES",    "MAX-ACCESS",    "MIN-ACCESS",  "ENTERPRISE",  "DESCRIPTION",
    "DISPLAY-HINT", "LAST-UPDATED", "ORGANIZATION", "CONTACT-INFO",  "NOTIFICATIONS", "UNITS",     "INDEX",
});


// Index of the first `symbol` token at or after `from`, or tokens.size() when there is none, which
// callers take as not found.
std::size_t find_symbol(std::span<const MibToken> tokens, std::size_t from, std::string_view symbol) {
  for (std::size_t k = from; k < tokens.size(); ++k)
    if (tokens[k].is_symbol(symbol)) return k;
  return tokens.size();
}


enum class Number : std::uint8_t { none, valid, out_of_range };

// A word read as an arc: ASCII digits (leading zeros allowed, any length
// without overflow), or a sign and digits, which is never a valid arc.
Number read_number(const MibToken& t, std::uint32_t& value) {
  if (t.kind() != MibTokenKind::word) return Number::none;
  std::string_view digits = t.text();
  const bool negative = digits.starts_with('-');
  if (negative) digits.remove_prefix(1);
  if (digits.empty()) return Number::none;
  for (char c : digits)
    if (c < '0' || c > '9') return Number::none;
  // The sign is judged only after the digits, so "-x" is none while "-3" is out of range; `value`
  // is written only for a valid number.
  if (negative) return Number::out_of_range;
  // Leading zeros are stripped before the length test, so "007" is 7 and a thousand zeros before 5
  // read as 5; an all-zero word is 0.
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) {
    value = 0;
    return Number::valid;
  }
  digits.remove_prefix(first);
  // 4294967295 has 10 digits, so a longer rest cannot fit; a 10-digit rest is summed in 64 bits,
  // where it cannot overflow, then compared, which makes 4294967296 out of range.
  if (digits.size() > 10) return Number::out_of_range;
  std::uint64_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  if (v > 0xFFFFFFFFull) return Number::out_of_range;
  value = static_cast<std::uint32_t>(v);
  return Number::valid;
}

// The elements of an object-identifier value: { iso org(3) dod(6) 1 },
// { ifEntry 2 }, { 1 3 6 1 }.
void read_oid_value(std::span<const MibToken> value, MibDefinition& def) {
  for (std::size_t k = 0; k < value.size(); ++k) {
    const MibToken& t = value[k];
    // Symbols such as ',' and the braces are passed over.
    if (t.kind() != MibTokenKind::word) continue;
    std::uint32_t number = 0;
    switch (read_number(t, number)) {
      case Number::valid:
        def.arcs.push_back(number);
        continue;
      case Number::out_of_range:
        def.arc_out_of_range = true;
        continue;
      case Number::none:
        break;
    }
    // The name gives way to its number unless it is a built-in root in first place: "iso(1) org(3)
    // 6" gives parent iso and arcs 3, 6, while "foo(5) 1" gives arcs 5, 1 and no parent.
    if (k + 1 < value.size() && value[k + 1].is_symbol("(")) {
      // name(number): the name, "(", the number and the ")" go together.
      const Number kind = k + 2 < value.size() ? read_number(value[k + 2], number) : Number::none;
      if (kind == Number::out_of_range) {
        def.arc_out_of_range = true;
      } else if (kind == Number::valid) {
        if (k == 0 && find_oid_root(t.text())) def.parent = t.text();
        else def.arcs.push_back(number);
      }
      // Moves to the ")" so that the loop's ++k lands after it; a number that does not read as
      // one, as in "a foo(bar) 1", records nothing.
      k += 3;
      continue;
    }
    // A plain name counts only in first place, as the parent: "a b 1" gives parent a and arc 1,
    // while ", a 1" gives no parent.
    if (k == 0) def.parent = t.text();
  }
}

}  // namespace

void scan_definitions(std::string_view display_name, std::span<const MibToken> tokens,
                      std::vector<MibDefinition>& definitions, std::vector<std::string_view>& modules) {
  std::string_view module = display_name;
  const std::size_t n = tokens.size();
  std::size_t i = 0;
  while (i < n) {
    const MibToken& t = tokens[i];
    // Any word followed by DEFINITIONS names the module of each definition after it; before the
    // first header the display name is used.
    if (t.kind() == MibTokenKind::word && i + 1 < n && tokens[i + 1].is_word("DEFINITIONS")) {
      module = t.text();
      modules.push_back(module);
    }
    if (t.is_word("IMPORTS")) {
      // The import list is skipped to its ";"; without one, find_symbol returns n and the rest of
      // the file is skipped.
      i = find_symbol(tokens, i + 1, ";");
      continue;
    }
    // A definition starts with a word that begins with an ASCII lowercase letter and is followed
    // by another word, so "FooEntry ::= SEQUENCE" and "Upper OBJECT IDENTIFIER" are passed over.
    if (t.kind() != MibTokenKind::word || t.text()[0] < 'a' || t.text()[0] > 'z' || i + 1 >= n ||
        tokens[i + 1].kind() != MibTokenKind::word) {
      ++i;
      continue;
    }
    std::string_view macro;
    std::size_t clause_start = 0;
    const std::string_view next = tokens[i + 1].text();
    if (next == "OBJECT") {
      if (i + 3 < n && tokens[i + 2].is_word("IDENTIFIER") && tokens[i + 3].is_symbol("::=")) {
        macro = "OBJECT IDENTIFIER";
        // clause_start is the "::=" itself, so an OBJECT IDENTIFIER assignment gets empty clauses;
        // without "::=" right after IDENTIFIER, as in a SEQUENCE field, nothing is recorded.
        clause_start = i + 3;
      }
    } else if (kMacros.contains(next)) {
      macro = next;
      clause_start = i + 2;
    }
    if (macro.empty()) {
      ++i;
      continue;
    }
    const std::size_t assign = find_symbol(tokens, clause_start, "::=");
    // With no "::=" left in the tokens nothing more can be recorded, so the scan of this file
    // stops.
    if (assign == n) return;
    if (assign + 1 >= n || !tokens[assign + 1].is_symbol("{")) {
      // A value not in braces, as in "::= 3" of a TRAP-TYPE, records no definition; scanning
      // resumes after the "::=".
      i = assign + 1;
      continue;
    }
    // An unclosed value gives close == n, so the value runs to the end of the tokens and i = n + 1
    // ends the loop.
    const std::size_t close = find_symbol(tokens, assign + 2, "}");
    MibDefinition def;
    def.module = module;
    def.name = t.text();
    def.clauses = tokens.subspan(clause_start, assign - clause_start);
    def.macro = macro;
    read_oid_value(tokens.subspan(assign + 2, close - (assign + 2)), def);
    definitions.push_back(std::move(def));
    i = close + 1;
  }
}

namespace {

// The clause whose keyword is at `at`: up to the next stop word at depth 0.
std::span<const MibToken> clause_after(std::span<const MibToken> tokens, std::size_t at) {
  const std::size_t start = at + 1;
  // A keyword as the last token gives an empty clause.
  if (start >= tokens.size()) return tokens.subspan(start, 0);
  auto step = [](const MibToken& t) {
    if (t.kind() != MibTokenKind::symbol) return 0;
    if (t.text() == "(" || t.text() == "{") return 1;
    if (t.text() == ")" || t.text() == "}") return -1;
    return 0;
  };
  // The first token after the keyword gets no stop-word test, so "UNITS STATUS x" gives "STATUS
  // x", but a bracket there still counts toward the depth.
  long depth = step(tokens[start]);
  std::size_t end = start + 1;
  for (; end < tokens.size(); ++end) {
    const MibToken& t = tokens[end];
    if (t.kind() == MibTokenKind::word) {
      // Depth rises on "(" and "{" and falls on ")" and "}"; a stop word inside brackets, as in "X
      // ( STATUS )", stays in the clause.
      if (depth == 0 && kStopWords.contains(t.text())) break;
    } else {
      depth += step(t);
    }
  }
  return tokens.subspan(start, end - start);
}

}  // namespace

std::optional<std::span<const MibToken>> find_clause(std::span<const MibToken> tokens, std::string_view keyword) {
  std::optional<std::span<const MibToken>> clause;
  find_clauses(tokens, std::span(&keyword, 1), std::span(&clause, 1));
  return clause;
}

void find_clauses(std::span<const MibToken> tokens, std::span<const std::string_view> keywords,
                  std::span<std::optional<std::span<const MibToken>>> clauses) {
  // Words of no keyword's length are passed over without a comparison.
  std::uint64_t lengths = 0;
  // A keyword of 64 bytes or more sets no bit, but words that long bypass the mask below and are
  // compared directly, so such a keyword is still found.
  for (std::string_view k : keywords) lengths |= k.size() < 64 ? std::uint64_t{1} << k.size() : 0;
  // Counts keywords not yet found; the pass stops once it reaches zero. A keyword listed twice
  // fills both slots from the same token.
  std::size_t missing = keywords.size();
  for (auto& c : clauses) c.reset();
  for (std::size_t at = 0; at < tokens.size() && missing > 0; ++at) {
    const MibToken& t = tokens[at];
    if (t.kind() != MibTokenKind::word) continue;
    const std::string_view text = t.text();
    if (text.size() < 64 && !(lengths >> text.size() & 1)) continue;
    for (std::size_t k = 0; k < keywords.size(); ++k) {
      // Only the first occurrence fills a slot, wherever it lies among the tokens.
      if (!clauses[k] && text == keywords[k]) {
        clauses[k] = clause_after(tokens, at);
        --missing;
      }
    }
  }
}

std::string clause_text(std::span<const MibToken> clause) {
  std::string out;
  clause_text(clause, out);
  return out;
}

void clause_text(std::span<const MibToken> clause, std::string& out) {
  out.clear();
  // Where the text after the last space begins, kept as pieces are added:
  // searching back for it at every "(" made a run of them quadratic.
  std::size_t word_start = 0;
  for (const MibToken& t : clause) {
    const std::string_view piece = t.text();
    bool space = !out.empty();
    // No space goes before ")", "," or "..", nor after "(" or "..", so "(SIZE (0..255))" keeps its
    // packing.
    if (space && t.kind() == MibTokenKind::symbol && (piece == ")" || piece == "," || piece == "..")) space = false;
    // A "(" joins the word before it when that word begins with an ASCII lowercase letter, so
    // "up(1)" stays tight while "STRING (SIZE" keeps its space; with no word yet, the test sees '
    // ' and keeps the space.
    if (space && t.kind() == MibTokenKind::symbol && piece == "(") {
      const char first = word_start < out.size() ? out[word_start] : ' ';
      if (core::is_ascii_lower(first)) space = false;
    }
    if (space && (out.ends_with('(') || out.ends_with(".."))) space = false;
    if (space) {
      out += ' ';
      // word_start follows each added space, so the "(" test reads the current word without
      // searching back.
      word_start = out.size();
    }
    if (t.kind() == MibTokenKind::quoted) {
      out += '"';
      // Only a quoted text can hold a space.
      if (const std::size_t last = piece.rfind(' '); last != std::string_view::npos)
        word_start = out.size() + last + 1;
      out += piece;
      out += '"';
    } else {
      out += piece;
    }
  }
}

std::vector<std::string> clause_names(std::span<const MibToken> clause) {
  std::vector<std::string> names;
  for (const MibToken& t : clause)
    if (t.kind() == MibTokenKind::word && t.text() != "IMPLIED") names.emplace_back(t.text());
  return names;
}

}  // namespace cv::mib
