/*
 * Tests check_script. The first test needs no engine: it passes compile outcomes in directly or
 * uses a library path that cannot load. When CV_ENGINE_PATH is defined, a table of scripts is
 * checked against the real engine, each with its exact findings in order. The message helpers
 * repeat texts from script_check.cpp word for word, so a change to a message there must be made
 * here too.
 */
#include "cv-journey/script_check.hpp"

#include <gtest/gtest.h>

#include "cv-core/engine_library.hpp"
#include "cv-journey/engine_test.hpp"
#include "cv-journey/script_compile.hpp"

namespace cv::journey {
namespace script_check_test {

using Findings = std::vector<std::string>;

// Must equal kAsyncHint in script_check.cpp; it appears only after a syntax error, prefixed by the
// line of the first async or await.
const std::string kAsyncHint =
    "the journey API is synchronous: no async or await (app.click(sel), not await page.click(sel); see "
    "/catalog/journey/api.d.ts)";
const std::string kLiteralAssert =
    "app.assert with a literal condition never fails; assert on a value, e.g. app.assert(app.find({ text: "
    "\"monatlich\" }), \"price missing\")";

// The braces are doubled because the text goes through fmt::format, which prints a single { and }
// for them.
std::string not_defined(int line, std::string_view name) {
  return fmt::format(
      "line {}: {} is not defined: journey scripts use the journey API, app.* (app.click({{ role: \"button\", name: "
      "\"…\" }}); see /catalog/journey/api.d.ts)",
      line, name);
}

TEST(ScriptCheck, CompileFailuresAndTheAsyncHint) {
  // Without an engine: the loader's text is the syntax error.
  const EngineLibrary missing = core::open_engine_library("/nonexistent/libcv-v8.so");
  const std::string script = "app.click(x);\nawait app.wait(1);\n";
  EXPECT_EQ(check_script(script, compile_journey_script(script, missing)),
            (Findings{"syntax error: loading the engine library: /nonexistent/libcv-v8.so: cannot open shared object "
                      "file: No such file or directory",
                      "line 2: " + kAsyncHint}));
  // A NUL is refused before the engine; the hint still reads the tokens.
  EXPECT_EQ(check_script(std::string_view("async\0", 6)),
            (Findings{"syntax error: script contains a NUL byte", "line 1: " + kAsyncHint}));
  // A compile error with a line; no rule runs after it.
  const std::string failing = "fetch(x);\nlet a = ;\n";
  EXPECT_EQ(check_script(failing, ScriptError{2, "SyntaxError: Unexpected token ';'"}),
            (Findings{"line 2: syntax error: SyntaxError: Unexpected token ';'"}));
  // The hint is skipped when tokenizing fails.
  EXPECT_EQ(check_script("await 'x\n", ScriptError{1, "SyntaxError: Invalid or unexpected token"}),
            (Findings{"line 1: syntax error: SyntaxError: Invalid or unexpected token"}));
}

#ifdef CV_ENGINE_PATH
using Checker = engine_test::EngineTest;

// Each case runs the whole path: compile with the engine, tokenize, then the rules.
TEST_F(Checker, Findings) {
  // Some cases compile and still give findings token by token. { await: 1 } is reported because
  // the key exemption covers only the unavailable globals. "const os" reports os on every
  // occurrence, since declaring a global does not exempt it. "i++ / 2" compiles, but the tokenizer
  // reads / as the start of a regular expression, so the tokenizer's error is the finding.
  const std::pair<std::string_view, Findings> cases[] = {
      {"", {}},
      {"// only\n/* comments */\n", {}},
      {"app.step(\"buy\", () => {\n  app.click({ role: \"button\", name: \"Buy\" });\n  app.assert(app.find({ text: "
       "\"ok\" }), \"missing\");\n});\n",
       {}},
      // Asynchronous code, modules.
      {"async function go() { await app.click(x) }",
       {"line 1: async is not supported; the journey API is synchronous",
        "line 1: await is not supported; the journey API is synchronous"}},
      {"let a = ;\n\nawait app.click(x);\n",
       {"line 1: syntax error: SyntaxError: Unexpected token ';'", "line 3: " + kAsyncHint}},
      {"const o = { await: 1,\n import: 2 };",
       {"line 1: await is not supported; the journey API is synchronous",
        "line 2: modules are not available in journey scripts"}},
      {"import x from \"y\";\n",
       {"line 1: syntax error: SyntaxError: Cannot use import statement outside a module"}},
      // Globals a runner does not provide; not after a dot, nor as keys.
      {"fetch(\"/x\")", {"line 1: fetch is not available in journey scripts"}},
      {"a.fetch(1); a?.fetch(1); ({ fetch: 1, x: 2 }); ({ a: 1, fetch: 2 })", {}},
      {"({ a: fetch })", {"line 1: fetch is not available in journey scripts"}},
      {"const os = 1;\nos + os;",
       {"line 1: os is not available in journey scripts", "line 2: os is not available in journey scripts",
        "line 2: os is not available in journey scripts"}},
      {"eval(s); new Function(s); globalThis.x; setTimeout(f, 1);",
       {"line 1: eval is not available in journey scripts", "line 1: Function is not available in journey scripts",
        "line 1: globalThis is not available in journey scripts",
        "line 1: setTimeout is not available in journey scripts"}},
      // Other automation APIs, unless declared before by const, let or var.
      {"page.click(sel);\ncy(\"x\");", {not_defined(1, "page"), not_defined(2, "cy")}},
      {"const page = app;\npage.click(sel);", {}},
      {"page.click(sel);\nlet page = app;", {not_defined(1, "page")}},
      {"function f(page) { page.click(sel); }", {not_defined(1, "page")}},
      {"page?.click(sel); page = app; browser; driver[0];", {}},
      // The journey object itself.
      {"app.hover(x);", {"line 1: app.hover is not part of the journey API"}},
      {"app?.click(x); app?.hover(x);", {"line 1: app.hover is not part of the journey API"}},
      {"app[\"click\"](x);\napp[m](x);",
       {"line 1: dynamic access to app is not allowed", "line 2: dynamic access to app is not allowed"}},
      {"const a = app; f(app, 1); app", {}},
      {"app.assert(\"x\");\napp.assert(1, \"m\");\napp.assert({ a: 1 });\napp.assert(/re/);",
       {"line 1: " + kLiteralAssert, "line 2: " + kLiteralAssert, "line 3: " + kLiteralAssert,
        "line 4: " + kLiteralAssert}},
      {"app.assert(true); app.assert(-1); app.assert(app.find(x)); app.assert(\"a\" + b); app.assert;", {}},
      // console.log alone.
      {"console.log(x); console[\"error\"](x); console.log", {}},
      {"console.error(x);", {"line 1: console.error is not available; use console.log or print"}},
      // A valid script the tokenizer cannot read.
      {"let i = 0;\ni++ / 2;\n", {"line 2: unterminated regular expression"}},
  };
  // The script is streamed on failure so the failing case can be found in the table.
  for (const auto& [script, expected] : cases) EXPECT_EQ(check_script(script), expected) << script;
}
#endif

}  // namespace script_check_test
}  // namespace cv::journey
