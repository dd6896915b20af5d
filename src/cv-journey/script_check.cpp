/*
 * Turns a journey script into findings for a person. check_script first takes the compile outcome.
 * On a syntax error it reports only that error, plus one async hint when the tokens can be read,
 * and stops. Otherwise the tokens go to Rules, which first records where each foreign driver name
 * is declared, then judges every token position in turn and gives at most one finding per token.
 * Findings keep token order, so they come out in script order.
 */
#include "cv-journey/script_check.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "cv-journey/script_compile.hpp"
#include "cv-journey/tokenizer.hpp"

namespace cv::journey {

namespace {

// Every method name accepted after app. or app?.; any other identifier there is a finding.
constexpr std::array<std::string_view, 17> kAppMethods = {
    "step",     "find",     "fill",     "click",    "clear",  "press",      "wait",     "waitFor",  "drag",
    "clickAt",  "typeText", "snapshot", "assert",   "screenshot", "readText", "navigate", "secret"};

// Not provided by a runner: network, threads and shared memory, timers and
// the job queue, code loading and evaluation, host runtimes.
constexpr std::array<std::string_view, 23> kUnavailableGlobals = {
    "fetch",      "XMLHttpRequest", "WebSocket",     "EventSource",  "Worker",  "SharedArrayBuffer",
    "Atomics",    "WebAssembly",    "setTimeout",    "setInterval",  "setImmediate", "clearTimeout",
    "clearInterval", "queueMicrotask", "require",    "eval",         "Function", "globalThis",
    "process",    "Deno",           "Bun",           "os",           "std"};

// The objects of other browser-automation APIs.
constexpr std::array<std::string_view, 6> kForeignDriverNames = {"page", "browser", "driver", "cy", "puppeteer",
                                                                 "playwright"};

constexpr std::string_view kAsyncHint =
    "the journey API is synchronous: no async or await (app.click(sel), not await page.click(sel); see "
    "/catalog/journey/api.d.ts)";

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_punct(const Token& t, std::string_view text) { return t.kind == TokenKind::Punct && t.text == text; }

class Rules {
 public:
  explicit Rules(const std::vector<Token>& tokens) : t_(tokens) {
    // Where each foreign name is first declared: one pass, so a script full
    // of uses costs no more than its length.
    first_declared_.fill(SIZE_MAX);
    // The bound j + 1 < size keeps the name token after the keyword in range, so a keyword as the
    // last token declares nothing.
    for (std::size_t j = 0; j + 1 < t_.size(); ++j) {
      const Token& d = t_[j];
      if (d.kind != TokenKind::Ident || (d.text != "const" && d.text != "let" && d.text != "var")) continue;
      if (t_[j + 1].kind != TokenKind::Ident) continue;
      auto name = std::find(kForeignDriverNames.begin(), kForeignDriverNames.end(), t_[j + 1].text);
      if (name == kForeignDriverNames.end()) continue;
      // The slot is the name's position in kForeignDriverNames, so both arrays share one order,
      // and min keeps the earliest declaration: "let page" at tokens 4-5 and again at 10-11 leaves
      // 5.
      auto& first = first_declared_[static_cast<std::size_t>(name - kForeignDriverNames.begin())];
      first = std::min(first, j + 1);
    }
  }

  // Judges token k only from its neighbours. An identifier right after . or ?. is a property, not
  // a global, so a.fetch and a?.fetch give nothing.
  std::optional<std::string> finding(std::size_t k) const {
    const Token& t = t_[k];
    if (t.kind != TokenKind::Ident) return std::nullopt;
    if (k > 0 && (is_punct(t_[k - 1], ".") || is_punct(t_[k - 1], "?."))) return std::nullopt;
    const std::uint32_t line = t.line;
    if (t.text == "async" || t.text == "await")
      return fmt::format("line {}: {} is not supported; the journey API is synchronous", line, t.text);
    if (t.text == "import" || t.text == "export")
      return fmt::format("line {}: modules are not available in journey scripts", line);
    // A bare console and console[...] pass; only console.NAME with NAME other than log is
    // reported.
    if (t.text == "console") {
      if (at(k + 1, ".") && k + 2 < t_.size() && t_[k + 2].kind == TokenKind::Ident && t_[k + 2].text != "log")
        return fmt::format("line {}: console.{} is not available; use console.log or print", line, t_[k + 2].text);
      return std::nullopt;
    }
    if (t.text == "app") return app_finding(k);
    // A foreign driver name is reported only when it is called or dereferenced (followed by ( or
    // .) and no const, let or var declared it at an earlier token. A function parameter of the
    // same name is not a declaration here, so it is still reported.
    if (listed(kForeignDriverNames, t.text)) {
      if ((at(k + 1, ".") || at(k + 1, "(")) && !is_declared(k))
        return fmt::format(
            "line {}: {} is not defined: journey scripts use the journey API, app.* (app.click({{ role: \"button\", "
            "name: \"…\" }}); see /catalog/journey/api.d.ts)",
            line, t.text);
      return std::nullopt;
    }
    // The object-key exemption covers only these globals: { fetch: 1 } passes, but { a: fetch } is
    // reported, and async, await, import and export are reported even as keys.
    if (!is_object_key(k) && listed(kUnavailableGlobals, t.text))
      return fmt::format("line {}: {} is not available in journey scripts", line, t.text);
    return std::nullopt;
  }

 private:
  bool at(std::size_t k, std::string_view punct) const { return k < t_.size() && is_punct(t_[k], punct); }

  bool is_object_key(std::size_t k) const {
    // A key is a token right after { or , and right before :.
    return k > 0 && at(k + 1, ":") && (is_punct(t_[k - 1], "{") || is_punct(t_[k - 1], ","));
  }

  // Declared only as "const NAME", "let NAME" or "var NAME" before the use
  // (the declaration's own name counts as after it).
  bool is_declared(std::size_t k) const {
    auto name = std::find(kForeignDriverNames.begin(), kForeignDriverNames.end(), t_[k].text);
    // A slot left at SIZE_MAX means never declared, which is greater than any k.
    return first_declared_[static_cast<std::size_t>(name - kForeignDriverNames.begin())] <= k;
  }

  std::optional<std::string> app_finding(std::size_t k) const {
    const std::uint32_t line = t_[k].line;
    // App not followed by punctuation passes, as at the end of a script. So do app followed by )
    // or , and app used as an argument, as in f(app, 1).
    if (k + 1 >= t_.size() || t_[k + 1].kind != TokenKind::Punct) return std::nullopt;
    if ((at(k + 1, ".") || at(k + 1, "?.")) && k + 2 < t_.size() && t_[k + 2].kind == TokenKind::Ident) {
      const std::string& method = t_[k + 2].text;
      // Unknown methods are reported first, also after ?.; the literal-assert test runs only on a
      // listed method.
      if (!listed(kAppMethods, method)) return fmt::format("line {}: app.{} is not part of the journey API", line, method);
      // k + 3 is the token after the method name, where the call's "(" must be.
      if (method == "assert" && is_literal_condition(k + 3))
        return fmt::format(
            "line {}: app.assert with a literal condition never fails; assert on a value, e.g. "
            "app.assert(app.find({{ text: \"monatlich\" }}), \"price missing\")",
            line);
      return std::nullopt;
    }
    // Any app[...] is reported, whatever is in the brackets, even a string that names a listed
    // method.
    if (at(k + 1, "[")) return fmt::format("line {}: dynamic access to app is not allowed", line);
    return std::nullopt;
  }

  // From position u on: "(" then a string or literal followed by "," or ")",
  // or "(" then an object literal.
  bool is_literal_condition(std::size_t u) const {
    // Needs "(" at u and one token after it, so a bare app.assert without a call passes.
    if (u + 1 >= t_.size() || !is_punct(t_[u], "(")) return false;
    const Token& first = t_[u + 1];
    // A string or literal counts only as the whole first argument: app.assert("a" + b) continues
    // with + and passes, and -1 starts with punctuation and passes.
    if (first.kind == TokenKind::Str || first.kind == TokenKind::Literal) return at(u + 2, ",") || at(u + 2, ")");
    // Any object literal as the first argument is reported, whatever it contains.
    return is_punct(first, "{");
  }

  // A reference, so the token vector must outlive Rules, as it does inside check_script.
  const std::vector<Token>& t_;
  // One slot per foreign driver name, holding the token index of its first declaration.
  std::array<std::size_t, kForeignDriverNames.size()> first_declared_{};
};

}  // namespace

std::vector<std::string> check_script(std::string_view script) {
  // Compiles with the process's own engine library, then checks the result.
  return check_script(script, compile_journey_script(script));
}

std::vector<std::string> check_script(std::string_view script, const std::optional<ScriptError>& compiled) {
  std::vector<std::string> findings;
  auto tokens = tokenize_script(script);
  if (compiled) {
    // The line is absent when the failure has no position, such as a NUL byte or a library that
    // failed to load.
    findings.push_back(compiled->line ? fmt::format("line {}: syntax error: {}", *compiled->line, compiled->message)
                                      : fmt::format("syntax error: {}", compiled->message));
    if (tokens) {
      // Only the first async or await gives the hint, at its line, and only when tokenizing
      // succeeded.
      auto first = std::find_if(tokens->begin(), tokens->end(), [](const Token& t) {
        return t.kind == TokenKind::Ident && (t.text == "await" || t.text == "async");
      });
      if (first != tokens->end()) findings.push_back(fmt::format("line {}: {}", first->line, kAsyncHint));
    }
    return findings;
  }
  if (!tokens) {
    findings.push_back(fmt::format("line {}: {}", tokens.error().line.value_or(1), tokens.error().message));
    return findings;
  }
  // Rules reads the tokens by reference, so they stay alive in tokens for the whole loop.
  Rules rules(*tokens);
  for (std::size_t k = 0; k < tokens->size(); ++k)
    if (auto f = rules.finding(k)) findings.push_back(std::move(*f));
  return findings;
}

}  // namespace cv::journey
