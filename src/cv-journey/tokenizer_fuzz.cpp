// libFuzzer target of the journey script tokenizer and the identifier rules
// (scripts/fuzz-journey, FUZZ_TARGET=tokenizer), the engine seam off: any
// text tokenizes or fails without a crash, every line given (tokens, the
// error, the findings) lies within the text, tokens come in line order, and
// each finding is one line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cv-journey/script_check.hpp"
#include "cv-journey/tokenizer.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "journey tokenizer: %s\n", what);
  std::abort();
}

void check_findings(const std::vector<std::string>& findings, std::uint64_t lines) {
  for (const auto& f : findings) {
    if (f.find('\n') != std::string::npos) fault("a finding of more than one line");
    if (f.starts_with("line ")) {
      std::uint64_t n = std::strtoull(f.c_str() + 5, nullptr, 10);
      if (n < 1 || n > lines) fault("a finding's line outside the text");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view script(reinterpret_cast<const char*>(data), size);
  std::uint64_t lines = 1;
  for (char c : script) lines += c == '\n';

  auto tokens = cv::journey::tokenize_script(script);
  if (tokens) {
    std::uint32_t previous = 1;
    for (const auto& t : *tokens) {
      if (t.line < previous || t.line > lines) fault("a token's line outside the text or out of order");
      previous = t.line;
      if ((t.kind == cv::journey::TokenKind::Ident || t.kind == cv::journey::TokenKind::Punct) && t.text.empty())
        fault("an empty identifier or punctuation");
    }
  } else if (!tokens.error().line || *tokens.error().line < 1 || *tokens.error().line > lines) {
    fault("an error line outside the text");
  }
  // Both roads of the checker: a script that compiled, and one that did not.
  check_findings(cv::journey::check_script(script, std::nullopt), lines);
  auto failed = cv::journey::check_script(script, cv::journey::ScriptError{1, "SyntaxError: x"});
  if (failed.empty() || failed.size() > 2) fault("a failed compilation gives one or two findings");
  check_findings(failed, lines);
  return 0;
}
