/*
 * Compiles a glob pattern by first decoding it into code points with next_code_point and then
 * scanning them once, turning each metacharacter into one GlobToken and any other code point into
 * a Literal. The first error found returns at once, so no partial result is kept.
 */
#include "cv-core/glob.hpp"

#include "cv-core/text.hpp"

namespace cv::core {

Result<CompiledGlob> compile_glob(std::string_view pattern) {
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < pattern.size();) cps.push_back(next_code_point(pattern, i));
  CompiledGlob out;
  out.pattern = std::string(pattern);
  const std::size_t n = cps.size();
  std::size_t i = 0;
  while (i < n) {
    const char32_t c = cps[i];
    if (c == '*') {
      // A '*' right after an AnyRun adds nothing, so "a**b" yields one AnyRun between the two
      // literals.
      if (out.tokens.empty() || out.tokens.back().kind != GlobTokenKind::AnyRun) out.tokens.push_back(GlobToken::any_run());
      ++i;
    } else if (c == '?') {
      out.tokens.push_back(GlobToken::any_char());
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= n) return fail("trailing backslash");
      out.tokens.push_back(GlobToken::literal(cps[i + 1]));
      i += 2;
    } else if (c == '[') {
      GlobToken cls;
      cls.kind = GlobTokenKind::Class;
      ++i;
      if (i < n && cps[i] == '!') {
        cls.negated = true;
        ++i;
      }
      bool closed = false;
      while (i < n) {
        // A ']' closes the class only after at least one range, so "[]]" holds ']' while "[]" and
        // "[!]" stay unterminated.
        if (cps[i] == ']' && !cls.ranges.empty()) {
          closed = true;
          ++i;
          break;
        }
        char32_t low = cps[i];
        if (low == '\\') {
          if (i + 1 >= n) return fail("trailing backslash");
          low = cps[++i];
        }
        ++i;
        char32_t high = low;
        // A '-' forms a range only when another character that is not ']' follows it, so "[a-]" is
        // 'a' and '-', and "[-a]" takes '-' as its own low.
        if (i + 1 < n && cps[i] == '-' && cps[i + 1] != ']') {
          i += 1;
          high = cps[i];
          if (high == '\\') {
            if (i + 1 >= n) return fail("trailing backslash");
            high = cps[++i];
          }
          ++i;
          // Ends are compared after escapes are resolved, so "[a-\]]" fails because ']' sorts
          // below 'a'.
          if (high < low) {
            std::string lo_text, hi_text;
            append_code_point(lo_text, low);
            append_code_point(hi_text, high);
            return failf("reversed range {}-{}", lo_text, hi_text);
          }
        }
        cls.ranges.push_back(GlobRange{low, high});
      }
      if (!closed) return fail("unterminated [");
      out.tokens.push_back(std::move(cls));
    } else {
      out.tokens.push_back(GlobToken::literal(c));
      ++i;
    }
  }
  return out;
}

}  // namespace cv::core
