/*
 * Tests the compile check in two layers. The pure helpers, the stack-line parser and
 * describe_exception, and the paths that need no engine (a NUL byte, a failed library load) always
 * run. With CV_ENGINE_PATH defined, EngineTest cases compile real scripts and compare verdicts and
 * lines with a corpus of recorded node --check results. Further cases push the engine to its stack
 * and heap limits and expect errors rather than crashes. Each case table is checked in a loop that
 * streams the input on failure.
 */
#include "cv-journey/script_compile.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "cv-core/engine_library.hpp"
#include "cv-journey/engine_test.hpp"
#include "cv-core/text.hpp"
#include "support/temp_dir.hpp"

namespace cv::journey {
namespace script_compile_test {

TEST(ScriptCompile, LineFromStack) {
  // Only the first "journey.js:" counts, so in the second case 3 wins even though no column
  // follows it. In "journey.js 4:1 journey.js:5" the first match is the later text, because a
  // space breaks the marker.
  const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
      {"Error: x\n    at journey.js:12:5", 12},
      {"at f (journey.js:3)\n at journey.js:9:1", 3},
      {"at journey.js:x", std::nullopt},
      {"at journey.js:", std::nullopt},
      {"at other.js:4:1", std::nullopt},
      {"journey.js:4294967295", 4294967295u},
      {"journey.js:4294967296", std::nullopt},
      {"journey.js:000000000000000000007", 7},
      {"journey.js 4:1 journey.js:5", 5},
  };
  for (const auto& [stack, line] : cases) EXPECT_EQ(exception_line_from_stack(stack), line) << stack;
}

TEST(ScriptCompile, DescribeException) {
  // Facts of an Error object; type_name is set to a value that must not appear, showing it is
  // ignored for errors.
  auto error = [](std::optional<std::string> name, std::optional<std::string> message) {
    ExceptionFacts f;
    f.is_error = true;
    f.type_name = "exception";
    f.name = std::move(name);
    f.message = std::move(message);
    return f;
  };
  // Copies the facts and applies one change, so a case can add a stack or a line number.
  auto with = [](ExceptionFacts f, auto change) {
    change(f);
    return f;
  };
  // Facts of a thrown value that is not an Error: only its kind and an optional text.
  auto value = [](std::string type, std::optional<std::string> text = std::nullopt) {
    ExceptionFacts f;
    f.type_name = std::move(type);
    f.text = std::move(text);
    return f;
  };
  // A missing message becomes empty: with the name Error that gives "", and with another name the
  // colon and space remain, as in "TypeError: ".
  const std::pair<ExceptionFacts, ScriptError> cases[] = {
      {error("SyntaxError", "Unexpected token ';'"), {std::nullopt, "SyntaxError: Unexpected token ';'"}},
      {error("Error", "boom"), {std::nullopt, "boom"}},
      {error("", "boom"), {std::nullopt, "boom"}},
      {error(std::nullopt, "boom"), {std::nullopt, "boom"}},
      {error("TypeError", "x"), {std::nullopt, "TypeError: x"}},
      {error("Error", std::nullopt), {std::nullopt, ""}},
      {error("TypeError", std::nullopt), {std::nullopt, "TypeError: "}},
      // The stack's line wins over the line number; without one in the
      // stack the line number holds, its fraction dropped, in range only.
      {with(error("Error", "m"), [](auto& f) { f.stack = "Error: m\n    at journey.js:12:5"; f.line_number = 3; }),
       {12, "m"}},
      {with(error("Error", "m"), [](auto& f) { f.stack = "at journey.js:a"; }), {std::nullopt, "m"}},
      {with(error("Error", "m"), [](auto& f) { f.stack = "at journey.js:a"; f.line_number = 2; }), {2, "m"}},
      {with(error("Error", "m"), [](auto& f) { f.line_number = 7; }), {7, "m"}},
      {with(error("Error", "m"), [](auto& f) { f.line_number = 3.9; }), {3, "m"}},
      {with(error("Error", "m"), [](auto& f) { f.line_number = 0; }), {0, "m"}},
      {with(error("Error", "m"), [](auto& f) { f.line_number = -1; }), {std::nullopt, "m"}},
      {with(error("Error", "m"), [](auto& f) { f.line_number = 5000000000.0; }), {std::nullopt, "m"}},
      {with(error("Error", "m"), [](auto& f) { f.line_number = std::nan(""); }), {std::nullopt, "m"}},
      // Values that are not Error objects: a string as it is, others by kind.
      {value("string", "plain text"), {std::nullopt, "plain text"}},
      {value("object"), {std::nullopt, "uncaught object"}},
      {value("int"), {std::nullopt, "uncaught int"}},
      {value("float"), {std::nullopt, "uncaught float"}},
      {value("null"), {std::nullopt, "uncaught null"}},
      {value("string"), {std::nullopt, "uncaught string"}},
      // Only an Error's properties are read.
      {with(value("object"), [](auto& f) { f.message = "m"; f.line_number = 4; }), {std::nullopt, "uncaught object"}},
  };
  for (const auto& [facts, expected] : cases) {
    // The expected message is streamed so a failing case can be told apart.
    EXPECT_EQ(describe_exception(facts), expected) << expected.message;
  }
}

// Both refusals happen before the engine is used, and the NUL check comes first, so the NUL case
// reports the NUL and not the load failure.
TEST(ScriptCompile, NulAndAFailedLoadNeedNoEngine) {
  const EngineLibrary missing = core::open_engine_library("/nonexistent/libcv-v8.so");
  // The length 14 makes the string_view keep the NUL and the ";" after it.
  EXPECT_EQ(compile_journey_script(std::string_view("app.click(x)\0;", 14), missing),
            (ScriptError{std::nullopt, "script contains a NUL byte"}));
  EXPECT_EQ(compile_journey_script("app.click(x)", missing),
            (ScriptError{std::nullopt,
                         "loading the engine library: /nonexistent/libcv-v8.so: cannot open shared object file: No "
                         "such file or directory"}));
}

#ifdef CV_ENGINE_PATH
using Engine = engine_test::EngineTest;

TEST_F(Engine, CompilesWithoutRunning) {
  // Only compiling happens, so the throw and the endless loop in the fourth case neither fail nor
  // hang.
  const std::pair<std::string, std::optional<ScriptError>> cases[] = {
      {"", std::nullopt},
      {"// nothing\n/* at all */", std::nullopt},
      {"app.click({ role: \"button\", name: \"Buy\" });\napp.assert(app.find({ text: \"ok\" }), \"missing\");\n",
       std::nullopt},
      // Would throw at run time: nothing runs.
      {"notDefinedAnywhere();\nthrow new Error(\"never\");\nwhile (true) {}\n", std::nullopt},
      {"let a = 1;\nlet b = ;\n", ScriptError{2, "SyntaxError: Unexpected token ';'"}},
      {"\n\n\nfunction f() {\n  return 1 +;\n}\n", ScriptError{5, "SyntaxError: Unexpected token ';'"}},
      // Inner functions are checked too, though compiled lazily.
      {"function f() {\n  let x = 1;\n  let x = 2;\n}\n",
       ScriptError{3, "SyntaxError: Identifier 'x' has already been declared"}},
      {"const s = \"open\n", ScriptError{1, "SyntaxError: Invalid or unexpected token"}},
      {"await app.click(x);\n", ScriptError{1, "SyntaxError: await is only valid in async functions and the top level bodies of modules"}},
      {"import x from \"y\";\n", ScriptError{1, "SyntaxError: Cannot use import statement outside a module"}},
  };
  for (const auto& [script, expected] : cases) EXPECT_EQ(compile_journey_script(script), expected) << script;
}

// Same verdict as `node --check` on the corpus, and the same line for the
// scripts that fail (each holds one error), apart from the differences
// listed with their reasons.
TEST_F(Engine, AgreesWithNodeOnTheCorpus) {
  // In expected.tsv each line holds a name, then "compiles" or "fails", and for "fails" a line
  // number. known-differences.txt keys its lines by the first tab-separated field; lines starting
  // with # are skipped in both files.
  const std::filesystem::path dir = cv::testing::source_dir() / "src/cv-journey/testdata";
  auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::string differences = read(dir / "known-differences.txt");
  const std::string expected = read(dir / "corpus/expected.tsv");
  std::set<std::string> known;
  for (auto line : core::split_lines(differences))
    if (!line.empty() && line[0] != '#') known.emplace(line.substr(0, line.find('\t')));
  std::set<std::string> differing;
  std::size_t scripts = 0;
  for (auto line : core::split_lines(expected)) {
    if (line.empty() || line[0] == '#') continue;
    auto fields = core::collect_split(line, '\t');
    ASSERT_GE(fields.size(), 2u) << line;
    std::string name(fields[0]);
    // Both sides are reduced to one text form: "compiles", "fails N", or "fails" when our error
    // has no line.
    std::string node = fields[1] == "fails" ? "fails " + std::string(fields.at(2)) : std::string(fields[1]);
    auto error = compile_journey_script(read(dir / "corpus" / name));
    std::string ours = !error ? "compiles" : error->line ? "fails " + std::to_string(*error->line) : "fails";
    ++scripts;
    // Every differing script is collected; only those not listed in the known differences fail
    // here.
    if (ours != node) differing.insert(name);
    if (ours != node && !known.contains(name)) ADD_FAILURE() << name << ": node " << node << ", ours " << ours;
  }
  // Keeps an empty or truncated corpus from passing without notice.
  EXPECT_GE(scripts, 40u);
  // A listed difference that now agrees is also a failure, so the list stays accurate.
  for (const auto& name : known)
    EXPECT_TRUE(differing.contains(name)) << name << " is listed as a difference but agrees now";
}

TEST_F(Engine, DeepNestingIsAnErrorNotACrash) {
  // 256 Ki open parentheses nest deeper than the engine's stack allows; the result must be a
  // RangeError, not a crash.
  auto error = compile_journey_script(std::string(256 * 1024, '('));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "RangeError: Maximum call stack size exceeded");
}

TEST_F(Engine, DeepNestingOnASmallStack) {
  // A thread with far less stack than the engine assumes by default.
  std::optional<ScriptError> error;
  pthread_attr_t attr;
  ASSERT_EQ(::pthread_attr_init(&attr), 0);
  // 512 KiB of stack; square brackets nest array literals instead of parentheses.
  ASSERT_EQ(::pthread_attr_setstacksize(&attr, 512 * 1024), 0);
  pthread_t thread;
  // A lambda without captures converts to the function pointer pthread_create needs; the result
  // comes back through the void* argument.
  auto body = [](void* out) -> void* {
    *static_cast<std::optional<ScriptError>*>(out) = compile_journey_script(std::string(256 * 1024, '['));
    return nullptr;
  };
  ASSERT_EQ(::pthread_create(&thread, &attr, body, &error), 0);
  ::pthread_join(thread, nullptr);
  ::pthread_attr_destroy(&attr);
  // The result is read only after pthread_join, so the thread's write is complete.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "RangeError: Maximum call stack size exceeded");
}

TEST_F(Engine, ExhaustedHeapIsAnErrorNotAnAbort) {
  // An array literal of 9 million holes: its 72 MB of elements do not fit
  // the heap (the parse itself takes seconds, whatever the limit).
  std::string script = "const a = [" + std::string(9000000, ',') + "];\n";
  auto error = compile_journey_script(script);
  ASSERT_TRUE(error);
  // The out-of-memory result carries no line and a fixed text naming the heap limit.
  EXPECT_EQ(*error, (ScriptError{std::nullopt, "out of memory: compiling the script needs more than 64 MiB of engine heap"}));
  // The next check has its own engine and heap.
  EXPECT_EQ(compile_journey_script("app.click(x);"), std::nullopt);
}
#endif

}  // namespace script_compile_test
}  // namespace cv::journey
