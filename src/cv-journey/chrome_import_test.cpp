#include "cv-journey/chrome_import.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cv-core/json_text.hpp"
#include "cv-spec/objects/journey.hpp"
#include "cv-spec/spec_file.hpp"
#include "support/json.hpp"

namespace cv::journey {
namespace chrome_import_test {

using core::Json;

ChromeImportOptions options(std::string name = "sign-in") { return {std::move(name), "web", std::nullopt, std::nullopt}; }

std::expected<ImportedJourney, ChromeImportError> import_text(std::string_view recording,
                                                              const ChromeImportOptions& opts = options()) {
  return import_chrome_recording(opts, cv::testing::json_value(recording), {});
}

// The Journey the content holds, read back through the spec-file check.
spec::Journey journey_of(const ImportedJourney& imported) {
  auto file = spec::check_spec_file(imported.path, imported.content);
  if (!file) {
    ADD_FAILURE() << "content does not check: " << file.error().front().message << "\n" << imported.content;
    return {};
  }
  return std::get<spec::Journey>(file->document.body);
}

// The recording of the worked example: eight steps, a password among them.
constexpr std::string_view kSignIn = R"({"title": "Sign in", "steps": [
  {"type": "setViewport", "width": 1280, "height": 720},
  {"type": "navigate", "url": "https://example.com/login",
   "assertedEvents": [{"type": "navigation", "url": "https://example.com/login", "title": "Login"}]},
  {"type": "click", "selectors": [["#email"], ["aria/Email[role=\"textbox\"]"]]},
  {"type": "change", "value": "ann", "selectors": [["aria/Email[role=\"textbox\"]"]]},
  {"type": "change", "value": "hunter2", "selectors": [["#password"]]},
  {"type": "keyDown", "key": "Enter"},
  {"type": "keyUp", "key": "Enter", "assertedEvents": [{"type": "navigation", "title": "Home"}]},
  {"type": "hover", "selectors": [["#menu"]]}
]})";

TEST(ImportChromeRecording, WorkedExample) {
  auto imported = import_text(kSignIn);
  ASSERT_TRUE(imported) << imported.error().text();
  EXPECT_EQ(imported->path, "journeys/sign-in.toml");
  const auto journey = journey_of(*imported);
  EXPECT_EQ(journey.script,
            "// Imported from Chrome Recorder: \"Sign in\"\n"
            "\n"
            "app.step(\"Login\");\n"
            "// alternatives: #email\n"
            "app.click({ role: \"textbox\", name: \"Email\" });\n"
            "app.fill({ role: \"textbox\", name: \"Email\" }, \"ann\");\n"
            "// TODO(import): the recorded password was dropped; name its Secret in spec.secrets: password = { "
            "secretRef = \"\u2026\" }\n"
            "app.fill({ css: \"#password\" }, app.secret(\"password\"));\n"
            "app.press(\"Enter\");\n"
            "\n"
            "app.step(\"Home\");\n"
            "// TODO(import): {\"selectors\":[[\"#menu\"]],\"type\":\"hover\"}\n"
            "// TODO(import): recordings contain no assertions; name the main heading and assert what this journey "
            "proves\n"
            "app.waitFor({ role: \"heading\" });\n");
  EXPECT_EQ(imported->notes,
            (std::vector<std::string>{
                "step 5: password value dropped; the script fills app.secret(\"password\")",
                "step 8: hover is not converted",
                "the recording has no assertions: a waitFor on the last page's main heading was added; name it and "
                "add assertions",
                "allowHosts lists the recorded pages' hosts (example.com): add the hosts their scripts, styles and "
                "APIs load from; a run lists the requests it blocked in its output",
                "selector defaults to matchLabels role=synthetic-runner: adjust it to the runners that should run "
                "this journey",
            }));
  EXPECT_EQ(imported->typed_values, (std::vector<TypedValue>{{R"({ role: "textbox", name: "Email" })", 3, 6}}));
  EXPECT_EQ(imported->dropped_passwords, 1u);
  EXPECT_EQ(imported->content.find("hunter2"), std::string::npos);
  ASSERT_TRUE(journey.browser);
  EXPECT_EQ(journey.browser->start_url, "https://example.com/login");
  EXPECT_EQ(journey.browser->allow_hosts, (std::vector<std::string>{"example.com"}));
  EXPECT_EQ(journey.browser->viewport, (spec::Viewport{1280, 720}));
  EXPECT_EQ(journey.interval, "5m");
  EXPECT_EQ(journey.timeout, "30s");
  EXPECT_NE(imported->content.find("description = \"Imported from Chrome Recorder: Sign in\"\n"), std::string::npos);
  EXPECT_NE(imported->content.find("selector = { matchLabels = { role = \"synthetic-runner\" } }\n"),
            std::string::npos);
}

// The script's lines after the header and before the closing waitFor.
std::vector<std::string> body_lines(const ImportedJourney& imported) {
  std::vector<std::string> lines;
  std::string script = journey_of(imported).script;
  std::size_t start = 0;
  for (std::size_t end; (end = script.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(script.substr(start, end - start));
  if (lines.size() < 3) return {};
  return {lines.begin() + 1, lines.end() - 2};
}

std::string navigate_first(std::string_view steps) {
  return std::string(R"({"steps": [{"type": "navigate", "url": "https://a.example/"}, )") + std::string(steps) + "]}";
}

// One or two steps after a first navigation, and the lines they give
// (after the first section's two lines).
TEST(ImportChromeRecording, StepsBecomeLines) {
  struct Case {
    std::string_view steps;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {R"({"type": "doubleClick", "selectors": ["#a"]})", {R"(app.click({ css: "#a" }, { count: 2 });)"}},
      {R"({"type": "keyDown", "key": "Enter"}, {"type": "keyUp", "key": "Enter"})", {R"(app.press("Enter");)"}},
      {R"({"type": "keyDown", "key": "a"}, {"type": "keyUp", "key": "b"})",
       {R"(// TODO(import): {"key":"a","type":"keyDown"})", R"(// TODO(import): {"key":"b","type":"keyUp"})"}},
      {R"({"type": "keyDown", "key": ""}, {"type": "keyUp", "key": ""})",
       {R"(// TODO(import): {"key":"","type":"keyDown"})", R"(// TODO(import): {"key":"","type":"keyUp"})"}},
      {R"({"type": "keyDown", "key": "x"})", {R"(// TODO(import): {"key":"x","type":"keyDown"})"}},
      {R"({"type": "waitForElement", "selectors": ["#a"], "count": 2, "visible": false, "operator": ">="})",
       {R"(app.waitFor({ css: "#a" }, { state: "hidden" });)", "// TODO(import): conditions not converted: operator, count"}},
      {R"({"type": "waitForElement", "selectors": ["#a"], "visible": "false"})", {R"(app.waitFor({ css: "#a" });)"}},
      {R"({"type": "waitForElement", "selectors": ["#a"], "properties": null, "attributes": {}})",
       {R"(app.waitFor({ css: "#a" });)", "// TODO(import): conditions not converted: attributes, properties"}},
      {R"({"type": "click", "selectors": []})", {R"(// TODO(import): {"selectors":[],"type":"click"})"}},
      {R"({"type": "click"})", {R"(// TODO(import): {"type":"click"})"}},
      {R"({"type": "click", "selectors": ["#a"], "target": "https://popup.example/"})",
       {R"(// TODO(import): {"selectors":["#a"],"target":"https://popup.example/","type":"click"})"}},
      {R"({"type": "click", "selectors": ["#a"], "frame": [0]})",
       {R"(// TODO(import): {"frame":[0],"selectors":["#a"],"type":"click"})"}},
      {R"({"type": "click", "selectors": ["#a"], "target": "main", "frame": []})", {R"(app.click({ css: "#a" });)"}},
      {R"({"b": {"d": 1, "c": 2}, "a": [{"z": 0, "y": 1}]})", {R"(// TODO(import): {"a":[{"y":1,"z":0}],"b":{"c":2,"d":1}})"}},
      {"7", {"// TODO(import): 7"}},
      {R"({"type": "navigate"})", {R"(// TODO(import): {"type":"navigate"})"}},
      {R"({"type": "navigate", "url": "https://a.example/", "target": "popup"})",
       {"", R"x(app.step("a.example/ (2)");)x", R"(app.navigate("https://a.example/");)"}},
      // Alternatives are written as recorded.
      {R"({"type": "click", "selectors": [["#h", "#i"], "aria/Go", ["text/Go"]]})",
       {"// alternatives: text/Go | #h >> #i", R"(app.click({ name: "Go" });)"}},
      {R"({"type": "click", "selectors": [["xpath///b"]], "assertedEvents": [{"type": "navigation", "url": "https://b.example/x?q", "title": "  "}]})",
       {R"(app.click({ xpath: "//b" });)", "", R"(app.step("b.example/x");)", R"(app.waitFor({ url: "https://b.example/x?q" });)"}},
      {R"({"type": "click", "selectors": ["#a"], "assertedEvents": [{"type": "other", "title": "X"}, {"type": "navigation", "title": " Next "}]})",
       {R"(app.click({ css: "#a" });)", "", R"(app.step("Next");)"}},
      {R"({"type": "click", "selectors": ["#a"], "assertedEvents": [{"type": "navigation"}]})",
       {R"(app.click({ css: "#a" });)", "", R"(app.step("page");)"}},
  };
  for (const auto& c : cases) {
    auto imported = import_text(navigate_first(c.steps));
    ASSERT_TRUE(imported) << c.steps << ": " << imported.error().text();
    auto lines = body_lines(*imported);
    ASSERT_GE(lines.size(), 2u) << c.steps;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), c.lines) << c.steps;
  }
}

// The notes of a step, in order, between the first navigation and the
// closing notes.
TEST(ImportChromeRecording, StepNotes) {
  struct Case {
    std::string_view steps;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {R"({"type": "keyDown", "key": "a"}, {"type": "keyUp", "key": "b"})",
       {"step 2: keyDown without a matching keyUp", "step 3: keyUp is not converted"}},
      {R"({"type": "keyDown", "key": "Tab"}, {"type": "keyUp", "key": "Tab"}, {"type": "hover"})",
       {"step 4: hover is not converted"}},
      {R"({"type": ""}, {}, 7)",
       {"step 2: this step is not converted", "step 3: this step is not converted", "step 4: this step is not converted"}},
      {R"({"type": "navigate", "url": 5})", {"step 2: navigate without url"}},
      {R"({"type": "click", "selectors": 3})", {"step 2: no selector"}},
      {R"({"type": "change", "value": "x", "selectors": ["#a"], "frame": [1, 1]})",
       {"step 2: runs in another frame or target"}},
      {R"({"type": "click", "selectors": [["xpath///a"], ["#h", "#i"]]})",
       {R"(step 2: only an XPath or pierce selector ({ xpath: "//a" }); prefer a role and name)"}},
      {R"({"type": "click", "selectors": ["aria/"]})",
       {R"(step 2: only an XPath or pierce selector ({ css: "aria/" }); prefer a role and name)"}},
      {R"({"type": "waitForElement", "selectors": ["#a"], "count": 1, "properties": {}})",
       {"step 2: waitForElement conditions not converted (count, properties)"}},
      {R"({"type": "setViewport", "width": 0, "height": 5}, {"type": "setViewport", "width": -1, "height": 5},
          {"type": "setViewport", "width": 1.5, "height": 5}, {"type": "setViewport", "width": 5},
          {"type": "setViewport", "width": 1e3, "height": 5})",
       {"step 2: viewport without size", "step 3: viewport without size", "step 4: viewport without size",
        "step 5: viewport without size", "step 6: viewport without size"}},
  };
  for (const auto& c : cases) {
    auto imported = import_text(navigate_first(c.steps));
    ASSERT_TRUE(imported) << c.steps << ": " << imported.error().text();
    ASSERT_GE(imported->notes.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(imported->notes.begin(), imported->notes.end() - 3), c.notes) << c.steps;
  }
}

TEST(ImportChromeRecording, InputBeforeTheFirstNavigation) {
  auto imported = import_text(R"({"steps": [
      {"type": "click", "selectors": [["xpath///a"]]}, {"type": "click", "selectors": ["#b"]},
      {"type": "navigate", "url": "https://a.example/"}, {"type": "click", "selectors": ["#c"]}]})");
  ASSERT_TRUE(imported);
  EXPECT_EQ(std::vector<std::string>(imported->notes.begin(), imported->notes.begin() + 2),
            (std::vector<std::string>{R"(step 1: only an XPath or pierce selector ({ xpath: "//a" }); prefer a role and name)",
                                      "step 1: input before the first navigation"}));
  EXPECT_EQ(imported->notes.size(), 5u);
  auto refused = import_text(R"({"steps": [{"type": "click", "selectors": ["#b"]}]})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "invalid recording: the recording has no navigate step");
}

TEST(ImportChromeRecording, SectionsAndHosts) {
  auto imported = import_text(R"({"steps": [
      {"type": "navigate", "url": "https://Shop.EXAMPLE:8443/a/../b?x#y"},
      {"type": "navigate", "url": "https://shop.example:8443/b"},
      {"type": "navigate", "url": "https://shop.example/b", "assertedEvents": [{"type": "navigation", "url": "https://xn--bcher-kva.example/", "title": ""}]},
      {"type": "keyDown", "key": "Enter", "url": "https://keydown.example/"},
      {"type": "keyUp", "key": "Enter", "url": "https://consumed.example/", "assertedEvents": [{"type": "navigation", "url": "https://[::1]:80/p"}]},
      {"type": "hover", "url": "https://bücher.example/"},
      {"type": "navigate", "url": "not a url"},
      {"type": "navigate", "url": "mailto:ann@example.com"}]})");
  ASSERT_TRUE(imported) << imported.error().text();
  const auto journey = journey_of(*imported);
  ASSERT_TRUE(journey.browser);
  EXPECT_EQ(journey.browser->start_url, "https://Shop.EXAMPLE:8443/a/../b?x#y");
  EXPECT_EQ(journey.browser->allow_hosts,
            (std::vector<std::string>{"[::1]", "keydown.example", "shop.example", "xn--bcher-kva.example"}));
  auto lines = body_lines(*imported);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "",
                       R"(app.step("shop.example/b");)",
                       "",
                       R"x(app.step("shop.example/b (2)");)x",
                       R"(app.navigate("https://shop.example:8443/b");)",
                       "",
                       R"x(app.step("shop.example/b (3)");)x",
                       R"(app.navigate("https://shop.example/b");)",
                       R"(app.press("Enter");)",
                       "",
                       R"(app.step("[::1]/p");)",
                       R"(app.waitFor({ url: "https://[::1]:80/p" });)",
                       R"(// TODO(import): {"type":"hover","url":"https://bücher.example/"})",
                       "",
                       R"(app.step("not a url");)",
                       R"(app.navigate("not a url");)",
                       "",
                       R"(app.step("ann@example.com");)",
                       R"(app.navigate("mailto:ann@example.com");)",
                   }));
  ASSERT_EQ(imported->notes.size(), 4u);
  EXPECT_EQ(imported->notes[0], "step 6: hover is not converted");
  EXPECT_EQ(imported->notes[2],
            "allowHosts lists the recorded pages' hosts ([::1], keydown.example, shop.example, xn--bcher-kva.example): "
            "add the hosts their scripts, styles and APIs load from; a run lists the requests it blocked in its "
            "output");
}

TEST(ImportChromeRecording, RefusedRecordingsAndNames) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"steps": []})", "invalid recording: the recording has no navigate step"},
      {R"({"steps": [{"type": "navigate", "url": null}]})", "invalid recording: the recording has no navigate step"},
      {R"({"steps": {}})", "invalid recording: no steps"},
      {R"({"title": "x"})", "invalid recording: no steps"},
      {R"([{"type": "navigate", "url": "https://a.example/"}])", "invalid recording: no steps"},
      {R"("steps")", "invalid recording: no steps"},
  };
  for (const auto& [recording, text] : cases) {
    auto imported = import_text(recording);
    ASSERT_FALSE(imported) << recording;
    EXPECT_EQ(imported.error().text(), text) << recording;
  }
  for (const char* name : {"My-journey", "", "-a", "a-", "a_b", "a/b"}) {
    auto imported = import_chrome_recording(options(name), Json("not looked at"), {});
    ASSERT_FALSE(imported) << name;
    EXPECT_EQ(imported.error().text(), std::string("invalid journey: invalid journey name ") + name);
  }
  // What the Journey rules refuse: the check's messages, joined.
  auto opts = options();
  opts.interval = "soon";
  auto refused = import_text(R"({"steps": [{"type": "navigate", "url": "ftp://a.example/"}]})", opts);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            R"(invalid journey: invalid duration "soon"; step 1: the start URL "ftp://a.example/" is not an http(s) URL)");
  opts.interval.reset();
  opts.selector = Json{{"matchLabels", {{"bad key!", "x"}}}};
  refused = import_text(navigate_first(R"({"type": "hover"})"), opts);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), R"(invalid journey: spec: selector: invalid label key "bad key!")");
}

TEST(ImportChromeRecording, TitleOptionsAndEmptyHosts) {
  auto opts = options();
  opts.interval = "15m";
  opts.selector = Json{{"matchLabels", {{"zone", "eu"}}}};
  auto imported = import_text(R"({"title": "Say \"hi\"", "steps": [{"type": "navigate", "url": "https://"}]})", opts);
  ASSERT_TRUE(imported) << imported.error().text();
  const auto journey = journey_of(*imported);
  EXPECT_TRUE(journey.script.starts_with("// Imported from Chrome Recorder: \"Say \\\"hi\\\"\"\n\napp.step(\"https://\");\n"))
      << journey.script;
  EXPECT_NE(imported->content.find(R"(description = "Imported from Chrome Recorder: Say \"hi\"")"), std::string::npos)
      << imported->content;
  EXPECT_EQ(journey.interval, "15m");
  EXPECT_NE(imported->content.find("selector = { matchLabels = { zone = \"eu\" } }"), std::string::npos);
  ASSERT_TRUE(journey.browser);
  EXPECT_TRUE(journey.browser->allow_hosts.empty());
  EXPECT_FALSE(journey.browser->viewport);
  // No default-selector note with a selector option; the hosts note has
  // nothing between its parentheses.
  ASSERT_EQ(imported->notes.size(), 2u);
  EXPECT_TRUE(imported->notes[1].starts_with("allowHosts lists the recorded pages' hosts (): ")) << imported->notes[1];

  auto untitled = import_text(R"({"title": 5, "steps": [{"type": "navigate", "url": "https://a.example/"}]})");
  ASSERT_TRUE(untitled);
  EXPECT_TRUE(journey_of(*untitled).script.starts_with("// Imported from Chrome Recorder: \"\"\n"));
  EXPECT_EQ(untitled->content.find("description"), std::string::npos);
}

TEST(ImportChromeRecording, TypedValuesCountLinesAndCharacters) {
  auto imported = import_text(R"({"steps": [
      {"type": "navigate", "url": "https://a.example/"},
      {"type": "click", "selectors": ["#a"], "assertedEvents": [{"type": "navigation", "title": "Next"}]},
      {"type": "change", "selectors": [["#q"], ["xpath///q"]], "value": "héllo 🙂"},
      {"type": "change", "selectors": ["#r"]}]})");
  ASSERT_TRUE(imported);
  // header, "", step, click, "", step, alternatives, fill, fill
  EXPECT_EQ(imported->typed_values,
            (std::vector<TypedValue>{{R"({ css: "#q" })", 7, 8}, {R"({ css: "#r" })", 0, 9}}));
}

// A password word anywhere in the step, or a secret field word (pass, pin,
// otp, secret, passcode) as a word of the field's selectors, masks the
// value; the short words inside other words do not.
TEST(ImportChromeRecording, PasswordLikeChangeSteps) {
  for (const char* selectors :
       {R"(["#Kennwort"])", R"(["#pwdHint"])", R"(["aria/Mot de passe"])", R"(["#CONTRASEÑA"])",
        R"([["#form", "input[name=passwd]"]])", R"({"x": "password"})", R"(["#pass"])", R"(["#pin"])",
        R"(["#otp"])", R"(["#login-secret"])", R"([["aria/Enter your PIN[role=\"textbox\"]"]])",
        R"(["input[name=passcode]"])", R"(["#userPin2"])", R"(["#OTPCode"])", R"(["xpath///input[@id='pin']"])"}) {
    const std::string step = std::string(R"({"type": "change", "value": "s3cret", "selectors": )") + selectors + "}";
    auto imported = import_text(navigate_first(step));
    ASSERT_TRUE(imported) << selectors;
    EXPECT_EQ(imported->dropped_passwords, 1u) << selectors;
    EXPECT_EQ(imported->content.find("s3cret"), std::string::npos) << selectors;
    EXPECT_TRUE(imported->typed_values.empty()) << selectors;
  }
  for (const char* plain : {R"({"selectors": ["#passenger"]})", R"({"selectors": ["#shipping"]})",
                            R"({"selectors": ["#footprint"]})", R"({"selectors": ["aria/Spinner"]})",
                            R"({"selectors": ["#q"], "value": "my pin"})"}) {
    core::Json step = cv::testing::json_value(plain);
    step["type"] = "change";
    if (!step.contains("value")) step["value"] = "s3cret";
    auto imported = import_text(navigate_first(core::json_compact(step)));
    ASSERT_TRUE(imported) << plain;
    EXPECT_EQ(imported->dropped_passwords, 0u) << plain;
    EXPECT_EQ(imported->typed_values.size(), 1u) << plain;
  }
}

// Mends: a password typed as key steps into a secret field (a click on
// #pin, then one keyDown and keyUp per character) once wrote each
// character as app.press. The characters become one fill of the secret,
// also when they overlap and stay unconverted; named keys are pressed as
// before; Enter, Tab, another field and a navigation end the field's
// focus.
TEST(ImportChromeRecording, KeyStepsTypedIntoASecretFieldAreMasked) {
  const auto keys = [](std::string_view text) {
    std::string steps;
    for (char c : text)
      steps += fmt::format(R"(, {{"type": "keyDown", "key": "{0}"}}, {{"type": "keyUp", "key": "{0}"}})", c);
    return steps;
  };
  auto imported = import_text(navigate_first(
      R"({"type": "click", "selectors": ["#pin"]})" + keys("Kq7") +
      R"(, {"type": "keyDown", "key": "Backspace"}, {"type": "keyUp", "key": "Backspace"})" + keys("x") +
      R"(, {"type": "keyDown", "key": "y"}, {"type": "keyDown", "key": "z"},)"
      R"( {"type": "keyUp", "key": "y"}, {"type": "keyUp", "key": "z"})"
      R"(, {"type": "keyDown", "key": "Enter"}, {"type": "keyUp", "key": "Enter"})" + keys("n") +
      R"(, {"type": "click", "selectors": ["#otp"]}, {"type": "keyDown", "key": "4"}, {"type": "keyUp", "key": "4"})"
      R"(, {"type": "click", "selectors": ["#q"]})" + keys("ok") +
      R"(, {"type": "click", "selectors": ["#login-secret"]}, {"type": "navigate", "url": "https://a.example/b"})" +
      keys("m")));
  ASSERT_TRUE(imported) << imported.error().text();
  const std::string fill_todo =
      "// TODO(import): the recorded password was dropped; name its Secret in spec.secrets: password = { secretRef = "
      "\"\u2026\" }";
  EXPECT_EQ(body_lines(*imported),
            (std::vector<std::string>{
                "",
                R"(app.step("a.example/");)",
                R"(app.click({ css: "#pin" });)",
                fill_todo,
                R"(app.fill({ css: "#pin" }, app.secret("password"));)",
                R"(app.press("Backspace");)",
                R"(// TODO(import): {"key":"…","type":"keyDown"})",
                R"(// TODO(import): {"key":"…","type":"keyDown"})",
                R"(// TODO(import): {"key":"…","type":"keyUp"})",
                R"(// TODO(import): {"key":"…","type":"keyUp"})",
                R"(app.press("Enter");)",
                R"(app.press("n");)",
                R"(app.click({ css: "#otp" });)",
                fill_todo,
                R"(app.fill({ css: "#otp" }, app.secret("password"));)",
                R"(app.click({ css: "#q" });)",
                R"(app.press("o");)",
                R"(app.press("k");)",
                R"(app.click({ css: "#login-secret" });)",
                "",
                R"(app.step("a.example/b");)",
                R"(app.navigate("https://a.example/b");)",
                R"(app.press("m");)",
            }));
  // One secret for each field typed into.
  EXPECT_EQ(imported->dropped_passwords, 2u);
  EXPECT_EQ(std::vector<std::string>(imported->notes.begin(), imported->notes.end() - 3),
            (std::vector<std::string>{"step 3: password value dropped; the script fills app.secret(\"password\")",
                                      "step 13: keyDown without a matching keyUp",
                                      "step 14: keyDown without a matching keyUp", "step 15: keyUp is not converted",
                                      "step 16: keyUp is not converted",
                                      "step 22: password value dropped; the script fills app.secret(\"password\")"}));
}

// Mends: a password in a step the script skips stays out of the file, and
// so do a URL's credentials wherever the URL is written.
TEST(ImportChromeRecording, NoPasswordReachesTheFile) {
  auto imported = import_text(R"({"steps": [
      {"type": "navigate", "url": "https://ann:s3cret@a.example/start"},
      {"type": "change", "value": "s3cret", "selectors": ["#password"], "frame": [0]},
      {"type": "change", "value": "s3cret", "selectors": ["#pwd"], "target": "popup",
       "assertedEvents": [{"type": "navigation", "url": "https://ann:s3cret@b.example/"}]},
      {"type": "navigate", "url": "https://ann:s3cret@c.example/x"},
      {"type": "click", "selectors": ["#go"], "assertedEvents": [{"type": "navigation", "url": "https://:s3cret@d.example/"}]},
      {"type": "hover", "url": "https://s3cret@e.example/"}]})");
  ASSERT_TRUE(imported) << imported.error().text();
  EXPECT_EQ(imported->content.find("s3cret"), std::string::npos) << imported->content;
  for (const auto& note : imported->notes) EXPECT_EQ(note.find("s3cret"), std::string::npos) << note;
  EXPECT_EQ(imported->dropped_passwords, 7u);
  const auto journey = journey_of(*imported);
  ASSERT_TRUE(journey.browser);
  EXPECT_EQ(journey.browser->start_url, "https://a.example/start");
  EXPECT_EQ(journey.browser->allow_hosts,
            (std::vector<std::string>{"a.example", "b.example", "c.example", "d.example", "e.example"}));
  EXPECT_EQ(body_lines(*imported),
            (std::vector<std::string>{
                "",
                R"(app.step("a.example/start");)",
                R"(// TODO(import): {"frame":[0],"selectors":["#password"],"type":"change","value":"…"})",
                R"(// TODO(import): {"assertedEvents":[{"type":"navigation","url":"https://b.example/"}],"selectors":["#pwd"],"target":"popup","type":"change","value":"…"})",
                "",
                R"(app.step("c.example/x");)",
                R"(app.navigate("https://c.example/x");)",
                R"(app.click({ css: "#go" });)",
                "",
                R"(app.step("d.example/");)",
                R"(app.waitFor({ url: "https://d.example/" });)",
                R"(// TODO(import): {"type":"hover","url":"https://e.example/"})",
            }));
  const std::string dropped = "a URL's user name and password were dropped; sign in through the page with secrets";
  EXPECT_EQ(std::vector<std::string>(imported->notes.begin(), imported->notes.end() - 3),
            (std::vector<std::string>{"step 1: " + dropped, "step 2: runs in another frame or target",
                                      "step 3: " + dropped, "step 3: runs in another frame or target",
                                      "step 4: " + dropped, "step 5: " + dropped, "step 6: " + dropped,
                                      "step 6: hover is not converted"}));
}

// Mends: credentials leave a recorded URL also when it does not parse, in
// every place the URL is written: the start URL, a section's name, a
// navigation, a wait and a skipped step.
TEST(ImportChromeRecording, CredentialsLeaveURLsThatDoNotParse) {
  auto imported = import_text(R"({"steps": [
      {"type": "navigate", "url": "https://u:BadPw-1@ex ample.com/"},
      {"type": "navigate", "url": "https://u:BadPw-2@ex.com:99999/x"},
      {"type": "click", "selectors": ["#go"], "assertedEvents": [{"type": "navigation", "url": "http://u:BadPw-3@[::1"}]},
      {"type": "hover", "url": "\thttps://u:BadPw-4@ex ample.com/"}]})");
  ASSERT_TRUE(imported) << imported.error().text();
  EXPECT_EQ(imported->content.find("BadPw"), std::string::npos) << imported->content;
  for (const auto& note : imported->notes) EXPECT_EQ(note.find("BadPw"), std::string::npos) << note;
  EXPECT_EQ(imported->dropped_passwords, 4u);
  const auto journey = journey_of(*imported);
  ASSERT_TRUE(journey.browser);
  EXPECT_EQ(journey.browser->start_url, "https://ex ample.com/");
  EXPECT_EQ(body_lines(*imported), (std::vector<std::string>{
                                       "",
                                       R"(app.step("https://ex ample.com/");)",
                                       "",
                                       R"(app.step("https://ex.com:99999/x");)",
                                       R"(app.navigate("https://ex.com:99999/x");)",
                                       R"(app.click({ css: "#go" });)",
                                       "",
                                       R"(app.step("http://[::1");)",
                                       R"(app.waitFor({ url: "http://[::1" });)",
                                       R"(// TODO(import): {"type":"hover","url":"https://ex ample.com/"})",
                                   }));
}

// Mends: a value typed into a password-like field is masked in every step
// that carries one, whatever its type's spelling.
TEST(ImportChromeRecording, PasswordValuesOfEveryStepTypeAreMasked) {
  auto imported = import_text(navigate_first(R"(
      {"type": "fill", "value": "s3cret", "selectors": ["#password"]},
      {"type": "type", "value": "s3cret", "selectors": [["aria/Kennwort"]]},
      {"type": "Change", "value": "s3cret", "selectors": ["#pwd"]},
      {"type": "fill", "value": "visible", "selectors": ["#name"]})"));
  ASSERT_TRUE(imported) << imported.error().text();
  EXPECT_EQ(imported->content.find("s3cret"), std::string::npos) << imported->content;
  EXPECT_EQ(imported->dropped_passwords, 3u);
  EXPECT_EQ(body_lines(*imported), (std::vector<std::string>{
                                       "",
                                       R"(app.step("a.example/");)",
                                       R"(// TODO(import): {"selectors":["#password"],"type":"fill","value":"…"})",
                                       R"(// TODO(import): {"selectors":[["aria/Kennwort"]],"type":"type","value":"…"})",
                                       R"(// TODO(import): {"selectors":["#pwd"],"type":"Change","value":"…"})",
                                       R"(// TODO(import): {"selectors":["#name"],"type":"fill","value":"visible"})",
                                   }));
}

// Mends: a step names its field and carries its value under members of
// any name ("text" with a single "selector" once leaked into the TODO
// comment): every text and number it carries is masked, what names the
// field and where it runs stay, and a step that carries nothing counts no
// password.
TEST(ImportChromeRecording, PasswordValuesUnderAnyMemberNameAreMasked) {
  auto imported = import_text(navigate_first(R"(
      {"type": "type", "text": "s3cret", "selector": "input[type=password]"},
      {"type": "fill", "field": "Password", "data": {"keys": ["s3cret"], "delay": 5}},
      {"type": "type", "password": "s3cret", "timeout": 900},
      {"type": "type", "pin": 4711, "ariaSelector": "aria/Passwort"},
      {"type": "hover", "selectors": ["#password"], "target": "main"})"));
  ASSERT_TRUE(imported) << imported.error().text();
  EXPECT_EQ(imported->content.find("s3cret"), std::string::npos) << imported->content;
  EXPECT_EQ(imported->content.find("4711"), std::string::npos) << imported->content;
  EXPECT_EQ(imported->dropped_passwords, 4u);
  EXPECT_EQ(body_lines(*imported),
            (std::vector<std::string>{
                "",
                R"(app.step("a.example/");)",
                R"(// TODO(import): {"selector":"input[type=password]","text":"…","type":"type"})",
                R"(// TODO(import): {"data":{"delay":"…","keys":["…"]},"field":"…","type":"fill"})",
                R"(// TODO(import): {"password":"…","timeout":900,"type":"type"})",
                R"(// TODO(import): {"ariaSelector":"aria/Passwort","pin":"…","type":"type"})",
                R"(// TODO(import): {"selectors":["#password"],"target":"main","type":"hover"})",
            }));
}

// Mends: what the journey file cannot hold is refused before the file is
// built, naming the step and what it is about.
TEST(ImportChromeRecording, WhatTheFileCannotHoldIsNamed) {
  const std::string big(300000, 'x');
  const std::string limit = "262144 bytes, the limit of a journey script";
  std::string many_steps = R"({"type": "navigate", "url": "https://a.example/"})";
  for (int i = 0; i < 3000; ++i) many_steps += R"(, {"type": "click", "selectors": ["#)" + std::string(100, 'b') + R"("]})";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"steps": [{"type": "setViewport", "width": 800, "height": 600}, {"type": "navigate", "url": "chrome://new-tab-page/"}]})",
       R"(invalid journey: step 2: the start URL "chrome://new-tab-page/" is not an http(s) URL)"},
      {navigate_first(R"({"type": "change", "value": ")" + big + R"(", "selectors": ["#q"]})"),
       "invalid journey: step 2 makes the script longer than " + limit},
      {navigate_first(R"({"type": "hover", "text": ")" + big + R"("})"),
       "invalid journey: step 2 makes the script longer than " + limit},
      {navigate_first(R"({"type": "click", "selectors": [["#a", "pierce/)" + big + R"("]]})"),
       "invalid journey: step 2 makes the script longer than " + limit},
      {navigate_first(R"({"type": "click", "selectors": ["#a", "aria/)" + big + R"("]})"),
       "invalid journey: step 2 makes the script longer than " + limit},
      {R"({"title": ")" + big + R"(", "steps": [{"type": "navigate", "url": "https://a.example/"}]})",
       "invalid journey: the title makes the script longer than " + limit},
      {R"({"steps": [)" + many_steps + "]}", "invalid journey: step 2098 makes the script longer than " + limit},
      {R"({"steps": [{"type": "navigate", "url": "https://a.example/?q=)" + big + R"("}]})",
       "invalid journey: step 1: the start URL is 300021 bytes, longer than a spec file's string may be (262144 bytes)"},
      {navigate_first(R"({"type": "setViewport", "width": 18446744073709551615, "height": 720})"),
       "invalid journey: step 2: the viewport 18446744073709551615x720 is larger than a journey's viewport may be "
       "(4294967295 a side)"},
      {navigate_first(R"({"type": "setViewport", "width": 800, "height": 5000000000})"),
       "invalid journey: step 2: the viewport 800x5000000000 is larger than a journey's viewport may be "
       "(4294967295 a side)"},
  };
  for (const auto& [recording, text] : cases) {
    auto imported = import_text(recording);
    ASSERT_FALSE(imported) << recording.substr(0, 200);
    EXPECT_EQ(imported.error().text(), text);
  }
  // A step is measured before it is written, but never by what is dropped
  // from it: long credentials in a URL do not count against the script.
  const std::string password(300000, 'p');
  auto credentials = import_text(navigate_first(
      R"({"type": "hover", "url": "https://u:)" + password + R"(@b.example/", "selectors": []})"));
  ASSERT_TRUE(credentials) << credentials.error().text();
  EXPECT_EQ(body_lines(*credentials).back(),
            R"(// TODO(import): {"selectors":[],"type":"hover","url":"https://b.example/"})");
  // A later viewport that fits replaces one that does not.
  auto fits = import_text(navigate_first(R"({"type": "setViewport", "width": 18446744073709551615, "height": 1},
      {"type": "setViewport", "width": 1280, "height": 720})"));
  ASSERT_TRUE(fits) << fits.error().text();
  EXPECT_EQ(journey_of(*fits).browser->viewport, (spec::Viewport{1280, 720}));
}

// Mends: JavaScript ends a "//" comment at LF, CR, U+2028 and U+2029, so a
// recorded text there never holds one raw and never adds a line.
TEST(ImportChromeRecording, RecordedTextsCannotEndAComment) {
  const std::string breaks = R"(a\nb\rc\u2028d\u2029e)";
  const std::string recording = R"({"title": ")" + breaks + R"j(", "steps": [
      {"type": "navigate", "url": "https://a.example/"},
      {"type": "click", "selectors": ["#ok", "#x\n);evil();//", "#y\u2028evil()", "#z\rw\u2029v"]},
      {"type": "hover", "selectors": [")j" + breaks + R"("]}]})";
  auto imported = import_text(recording);
  ASSERT_TRUE(imported) << imported.error().text();
  const std::string script = journey_of(*imported).script;
  EXPECT_EQ(script.find('\r'), std::string::npos);
  EXPECT_EQ(script.find("\u2028"), std::string::npos);
  EXPECT_EQ(script.find("\u2029"), std::string::npos);
  EXPECT_EQ(body_lines(*imported),
            (std::vector<std::string>{
                "",
                R"(app.step("a.example/");)",
                R"(// alternatives: #x\n);evil();// | #y\u2028evil() | #z\rw\u2029v)",
                R"(app.click({ css: "#ok" });)",
                R"(// TODO(import): {"selectors":["a\nb\rc\u2028d\u2029e"],"type":"hover"})",
            }));
  EXPECT_TRUE(script.starts_with(R"(// Imported from Chrome Recorder: "a\nb\rc\u2028d\u2029e")"
                                 "\n"))
      << script;
}

TEST(ImportChromeRecording, ScriptCheckFindingsBecomeNotes) {
  std::string checked;
  const ScriptChecker checker = [&](std::string_view script) {
    checked = script;
    return std::vector<std::string>{"line 3: syntax error: one", "two"};
  };
  auto imported = import_chrome_recording(options(), cv::testing::json_value(kSignIn), checker);
  ASSERT_TRUE(imported);
  EXPECT_EQ(checked, journey_of(*imported).script);
  ASSERT_GE(imported->notes.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(imported->notes.end() - 2, imported->notes.end()),
            (std::vector<std::string>{"script check: line 3: syntax error: one", "script check: two"}));
}

}  // namespace chrome_import_test
}  // namespace cv::journey
