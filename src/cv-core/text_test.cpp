#include "cv-core/text.hpp"

#include <gtest/gtest.h>

namespace cv::core {
namespace text_test {

TEST(Text, QuotedFormTable) {
  struct Case {
    std::string text;
    const char* quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\" \\ o'k", R"("say \"hi\" \\ o'k")"},
      {std::string("nul\0tab\tlf\ncr\r", 14), R"("nul\0tab\tlf\ncr\r")"},
      {"bell\x07" "del\x7f" "esc\x1b", R"("bell\u{7}del\u{7f}esc\u{1b}")"},
      {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "\"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\""},  // letters stay
      {"e\xCC\x81", R"("e\u{301}")"},                    // combining acute accent
      {"a\xC2\xA0" "b", R"("a\u{a0}b")"},                 // no-break space (Zs)
      {"x\xE2\x80\x8B" "y", R"("x\u{200b}y")"},           // zero-width space (Cf)
      {"\xE2\x80\xA8", R"("\u{2028}")"},                  // line separator (Zl)
      {"\xC2\x85", R"("\u{85}")"},                        // C1 control
      {"\xEE\x80\x80", R"("\u{e000}")"},                  // private use
      {"\xE3\x85\xA4", R"("\u{3164}")"},                  // Hangul filler (Default_Ignorable)
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},       // emoji is printable
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},                // invalid UTF-8 reads as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(quote_text(c.text), c.quoted) << c.text;
}

TEST(Text, QuotedCharacter) {
  EXPECT_EQ(quote_char('a'), "'a'");
  EXPECT_EQ(quote_char('\''), R"('\'')");
  EXPECT_EQ(quote_char('"'), R"('"')");
  EXPECT_EQ(quote_char('\\'), R"('\\')");
  EXPECT_EQ(quote_char('\n'), R"('\n')");
  EXPECT_EQ(quote_char(0x301), R"('\u{301}')");
  EXPECT_EQ(quote_char(0xE9), "'\xC3\xA9'");
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space(" \t\n\v\f\r x y \r\n"), "x y");
  EXPECT_EQ(trim_white_space("\xC2\xA0\xE3\x80\x80x\xE2\x80\xAF\xC2\x85"), "x");  // NBSP, ideographic, NNBSP, NEL
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");                 // zero-width space is not white space
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(trim_white_space(""), "");
  EXPECT_EQ(trim_white_space("x\xC3\xA9"), "x\xC3\xA9");
  EXPECT_EQ(trim_white_space("\xFF "), "\xFF");
}

TEST(Text, JoiningAndTrimmingHelpers) {
  EXPECT_EQ(trim_white_space("\t\u3000 a b\u00a0\n"), "a b");
  EXPECT_EQ(trim_end_white_space("  a \u2028"), "  a");
  EXPECT_EQ(str_strip_suffix_char("env-", '-'), "env");
  EXPECT_EQ(str_strip_suffix_char("env--", '-'), "env-");
  EXPECT_EQ(str_strip_suffix_char("env", '-'), std::nullopt);
  EXPECT_EQ(trim_end_char("\"tok\"\"", '"'), "\"tok");
  EXPECT_EQ(zip_opt_texts("a", "b"), (std::pair<std::string, std::string>{"a", "b"}));
  EXPECT_EQ(zip_opt_texts("a", std::nullopt), std::nullopt);
  EXPECT_EQ(join_strings({}, ", "), "");
  EXPECT_EQ(join_strings({"a"}, ", "), "a");
  EXPECT_EQ(join_strs({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(repeat_str("ab", 3), "ababab");
  EXPECT_EQ(repeat_str("-", 0), "");
  EXPECT_EQ(trim_line_end("abc\r\n"), "abc");
  EXPECT_EQ(trim_line_end("abc\n\n"), "abc\n");
  EXPECT_EQ(trim_line_end("abc\r"), "abc\r");
  EXPECT_EQ(trim_line_end(""), "");
  std::string out = "x\n";
  indented_lines({"a", "", "b"}, out);
  EXPECT_EQ(out, "x\n  a\n  \n  b\n");
}

TEST(Text, CollectSplitKeepsEmptyPieces) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(collect_split("", '.'), Pieces{""});
  EXPECT_EQ(collect_split("inputs", '.'), Pieces{"inputs"});
  EXPECT_EQ(collect_split("inputs..cpu", '.'), (Pieces{"inputs", "", "cpu"}));
  EXPECT_EQ(collect_split("inputs.cpu.", '.'), (Pieces{"inputs", "cpu", ""}));
  EXPECT_EQ(collect_split(".", '.'), (Pieces{"", ""}));
}

TEST(Text, ControlCharactersAreJudgedOnCodePoints) {
  struct Row {
    std::string text;
    bool control;
  };
  for (const Row& row : std::vector<Row>{
           {"", false},
           {"plain", false},
           {std::string("nul\0", 4), true},
           {"tab\t", true},
           {"\x1f", true},
           {"del\x7f", true},
           {"\xc2\x85", true},          // U+0085
           {"\xc2\x9f", true},          // U+009F
           {"\xc2\xa0", false},         // U+00A0
           {"\xc4\x80", false},         // U+0100: second byte 0x80
           {"\xe2\x80\xa8", false},     // line separator: not a control character
           {"bad\xff", false},          // invalid UTF-8 decodes as U+FFFD
       })
    EXPECT_EQ(has_control_code_point(row.text), row.control) << row.text;
}

TEST(Text, SplitLines) {
  using Lines = std::vector<std::string_view>;
  struct Row {
    std::string_view text;
    Lines lines;
  };
  for (const Row& row : std::vector<Row>{
           {"", {}},
           {"\n", {""}},
           {"a", {"a"}},
           {"a\n", {"a"}},
           {"a\r\nb", {"a", "b"}},
           {"a\n\nb\r", {"a", "", "b\r"}},
           {"\r\n\r\n", {"", ""}},
           {"a\rb\n", {"a\rb"}},
       })
    EXPECT_EQ(split_lines(row.text), row.lines) << row.text;
  EXPECT_EQ(trim_start_white_space("\u3000 \tx y "), "x y ");
  EXPECT_EQ(trim_start_white_space(" \xFF"), "\xFF");
}

TEST(Text, PositionOfAByteOffset) {
  struct Case {
    std::string_view text;
    std::size_t offset;
    std::size_t line, column;
  };
  const Case cases[] = {
      {"", 0, 1, 1},
      {"", 5, 1, 1},                   // clamped to the text
      {"ab\ncd", 3, 2, 1},             // just after the LF
      {"ab\ncd", 2, 1, 3},             // the LF itself is on the first line
      {"a\r\nb", 2, 1, 3},            // CR is an ordinary character
      {"a\rb", 2, 1, 3},
      {"\xC3\xA9\xE6\x97\xA5x", 5, 1, 3},  // characters, not bytes
      {"x\n\n\ny", 99, 4, 2},
  };
  for (const auto& c : cases) {
    const TextPosition p = position_of(c.text, c.offset);
    EXPECT_EQ(p.line, c.line) << c.text << " @" << c.offset;
    EXPECT_EQ(p.column, c.column) << c.text << " @" << c.offset;
  }
}

// The one rule for outside texts on the terminal: nothing changes unless
// something invisible or display-changing is there; then it is escaped,
// and so are `"` and `\`.
TEST(Text, ShownTextEscapesOnlyWhenSomethingIsUnprintable) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain key", "plain key"},
      {"a\"b\\c", "a\"b\\c"},  // printable: exactly as written
      {"\u00e9.\u00fc \u4e2d\u6587 \U0001F600 \uFFFD", "\u00e9.\u00fc \u4e2d\u6587 \U0001F600 \uFFFD"},
      {"a\x1b[2Jb", "a\\u{1b}[2Jb"},
      {"tab\there \"q\"", "tab\\there \\\"q\\\""},  // then quotes are escaped too
      {"web\n1\r", "web\\n1\\r"},
      {"a\\b\tc", "a\\\\b\\tc"},
      {std::string("nul \0 end", 9), "nul \\0 end"},
      {"C1 \u0085 and DEL \x7f", "C1 \\u{85} and DEL \\u{7f}"},
      {"not UTF-8 \xff\xc2", "not UTF-8 \uFFFD\uFFFD"},
      {"a long text of more than eight bytes\x07", "a long text of more than eight bytes\\u{7}"},
      // Bidi controls and invisible characters, each on its own.
      {"bidi\u202e", "bidi\\u{202e}"},
      {"\u202a\u202b\u202c\u202d", "\\u{202a}\\u{202b}\\u{202c}\\u{202d}"},
      {"\u2066\u2067\u2068\u2069", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
      {"\u200e\u200f\u061c", "\\u{200e}\\u{200f}\\u{61c}"},
      {"zero\u200bwidth\u200c\u200d\u2060\ufeff", "zero\\u{200b}width\\u{200c}\\u{200d}\\u{2060}\\u{feff}"},
      // The whole Default_Ignorable_Code_Point property: the four Hangul
      // fillers, the soft hyphen, the combining grapheme joiner, the
      // Mongolian vowel separator, variation selectors, tags, the
      // unassigned ones among them.
      {"x\u115f\u1160\u3164\uffa0y", "x\\u{115f}\\u{1160}\\u{3164}\\u{ffa0}y"},
      {"soft\u00adhy\u034fphen\u180e", "soft\\u{ad}hy\\u{34f}phen\\u{180e}"},
      {"\u2764\ufe0f \u845b\U000E0100", "\u2764\\u{fe0f} \u845b\\u{e0100}"},
      {"tag\U000E0041\U000E007F \u2065", "tag\\u{e0041}\\u{e007f} \\u{2065}"},
      // Separators, other format characters, unassigned and private use.
      {"a\u2028b\u2029", "a\\u{2028}b\\u{2029}"},
      {"\ufff9x\ufffb \U0001D173", "\\u{fff9}x\\u{fffb} \\u{1d173}"},
      {"\u0378\U0010FFFF\ue000", "\\u{378}\\u{10ffff}\\u{e000}"},
      // Never letters, marks or spaces: composed and decomposed accents,
      // Devanagari vowel signs, spaces of every width.
      {"cafe\u0301 caf\u00e9", "cafe\u0301 caf\u00e9"},
      {"\u0939\u093f\u0902\u0926\u0940", "\u0939\u093f\u0902\u0926\u0940"},
      {"\u6771\u4eac\u3000\u90fd", "\u6771\u4eac\u3000\u90fd"},
      {"no\u00a0break\u2003em\u202fnarrow\u1680ogham", "no\u00a0break\u2003em\u202fnarrow\u1680ogham"},
      {"a\u0301\u0302\u20dd \u05d0\u05b8", "a\u0301\u0302\u20dd \u05d0\u05b8"},
      // Among them, an invisible character is escaped all the same.
      {"e\u0301\u200b\u00a0", "e\u0301\\u{200b}\u00a0"},
  };
  std::string scratch;
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(shown_text(text), shown) << text;
    EXPECT_EQ(shown_text(text, scratch), shown) << text;
    // Shown twice changes nothing more: nothing escapable is left.
    EXPECT_EQ(shown_text(shown), shown) << text;
  }
  // Found wherever it stands in a long text.
  for (std::size_t at = 0; at <= 40; ++at)
    for (std::string_view odd : {"\u200b", "\x7f", "\x01", "\xff"}) {
      std::string text(40, 'x');
      text.insert(at, odd);
      EXPECT_NE(shown_text(text), text) << at;
    }
  // Unchanged texts are not copied.
  const std::string_view plain = "nothing to escape here at all";
  EXPECT_EQ(shown_text(plain, scratch).data(), plain.data());
}

// What the writers let reach the terminal: the rule's escapes, the line
// feeds that end lines excepted, and nothing else changed; a text already
// shown passes as it is.
// Bytes that need not be UTF-8 (a module's standard error): what is not
// UTF-8 reads back as its bytes, the rest as the one rule shows it.
TEST(Text, ShownBytesWritesWhatIsNotUtf8AsItsBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain \u00e9", "plain \u00e9"},
      {"bad \xff\xfe input", "bad \\xff\\xfe input"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},                  // a character cut short
      {"\xc0\xafslash", "\\xc0\\xafslash"},                // an overlong form
      {"\xed\xa0\x80 surrogate", "\\xed\\xa0\\x80 surrogate"},
      {"\x1b[2J\xff\n\\", "\\u{1b}[2J\\xff\\n\\\\"},   // both escapes in one text
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(shown_bytes(bytes), want) << quote_text(bytes);
}

TEST(Text, TerminalTextEscapesWhatTheRuleEscapesButLineFeeds) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"line one\nline two\n", "line one\nline two\n"},
      {"shown a\\u{1b} \"q\" \\ stays\n", "shown a\\u{1b} \"q\" \\ stays\n"},
      {"raw \x1b]52;c;eA==\x07\x1b[2J and \\ stays\n", "raw \\u{1b}]52;c;eA==\\u{7}\\u{1b}[2J and \\ stays\n"},
      {"cr\r\ntab\t", "cr\\r\ntab\\t"},
      {"stopped \u202eexe.txt\u200b\u3164\n", "stopped \\u{202e}exe.txt\\u{200b}\\u{3164}\n"},
      {"C1 \u009b31m, DEL \x7f, bad \xff", "C1 \\u{9b}31m, DEL \\u{7f}, bad \uFFFD"},
      {"cafe\u0301 \u6771\u4eac\u3000\u90fd\u00a0\n", "cafe\u0301 \u6771\u4eac\u3000\u90fd\u00a0\n"},
  };
  std::string scratch;
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(terminal_text(text, scratch), expected) << text;
    // The escapes are the rule's: a line without `"`, `\` or a line feed
    // reads as shown_text makes it.
    for (std::string_view line : split_lines(text))
      if (line.find_first_of("\"\\") == std::string_view::npos) {
        std::string own;
        EXPECT_EQ(terminal_text(line, own), shown_text(line)) << line;
      }
    // What the rule showed passes unchanged.
    const std::string shown = shown_text(text);
    EXPECT_EQ(terminal_text(shown, scratch), shown) << text;
  }
  const std::string_view plain = "nothing to escape\nhere at all\n";
  EXPECT_EQ(terminal_text(plain, scratch).data(), plain.data());
}

// Tabs kept: a tab stays a tab in the shown form and on its way to the
// terminal, every other escape as before (a file's lines in a diff, a
// document on a terminal).
TEST(Text, TabsKeptStayTabsAndNothingElseChanges) {
  const std::pair<std::string, std::string> cases[] = {
      {"\tindent\tand \"q\"", "\tindent\tand \"q\""},  // nothing else to escape: unchanged
      {"-m2\t\x1b[2J\r", "-m2\t\\u{1b}[2J\\r"},
      {"a\tb\n\u202e", "a\tb\\n\\u{202e}"},
  };
  std::string scratch;
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(shown_text(text, scratch, Tabs::kept), shown) << text;
    std::string own;
    EXPECT_EQ(shown_text(text, own, Tabs::escaped), shown_text(text)) << text;
  }
  EXPECT_EQ(terminal_text("key =\t\"v\"\n\x1b]52;c;SGk=\x07\x1b[2J\n", scratch, Tabs::kept),
            "key =\t\"v\"\n\\u{1b}]52;c;SGk=\\u{7}\\u{1b}[2J\n");
  EXPECT_EQ(terminal_text("a\tb\n", scratch), "a\\tb\n");
}

// Columns on a terminal: wide and fullwidth characters take two, marks and
// other zero-width characters none, invalid bytes one each.
TEST(Text, TerminalColumns) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"web-01", 6},
      {"M\u00fcller", 6},                      // one code point of two bytes
      {"\u6771\u4eac\u90fd", 6},              // CJK ideographs
      {"\u6771\u4eac\u3000\u90fd", 8},        // the ideographic space is wide too
      {"\uff21\uff22", 4},                    // fullwidth Latin
      {"\U0001F600\U0001F600", 4},            // emoji
      {"cafe\u0301", 4},                       // a combining accent joins its letter
      {"a\u20dd", 1},                          // an enclosing mark too
      {"\u0939\u093f\u0902\u0926\u0940", 4},  // Devanagari: spacing vowel signs take one
      {"\u1100\u1161\u11a8", 2},              // a decomposed Hangul syllable is one wide cell
      {"\uac01", 2},                           // and so is the composed one
      {"x\u200by", 2},                         // a zero-width space
      {"\xff\xfe", 2},                        // not UTF-8: a replacement character each
      {"\u0627\u0644\u0639\u0631\u0628\u064a\u0629", 7},  // Arabic letters
  };
  for (const auto& [text, columns] : cases) EXPECT_EQ(terminal_columns(text), columns) << text;
}

TEST(Text, FirstControlCandidate) {
  // Where a control character may start, at every place of a long text.
  const std::string clean(40, 'x');
  EXPECT_EQ(first_control_candidate(clean), clean.size());
  for (std::size_t at = 0; at < clean.size(); ++at)
    for (std::string_view byte : {"\x01", "\x7f", "\xc2"}) {
      std::string text = clean;
      text[at] = byte[0];
      EXPECT_EQ(first_control_candidate(text), at) << at;
    }
}

}  // namespace text_test
}  // namespace cv::core
