// `journey import-chrome` end to end: where the journey file goes, what is
// printed (text and JSON), the errors and that nothing is sent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cv-commands/workcopy/base_record.hpp"
#include "cv-commands/workcopy/update.hpp"
#include "cv-core/engine_library.hpp"
#include "support/fake_transport.hpp"
#include "support/json.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"
#include "support/working_copy.hpp"

namespace cv::commands {
namespace journey_import_test {

namespace fs = std::filesystem;

// The command checks every script it writes on the engine library, which the
// build puts beside the program, not beside the test binary.
class JourneyImportChrome : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = core::engine_library(std::filesystem::path(CV_ENGINE_PATH));
    ASSERT_TRUE(loaded) << loaded.error().full();
  }
};

// Three steps: a typed value, a password and a step left as a TODO.
constexpr std::string_view kRecording = R"({"title": "Sign in", "steps": [
  {"type": "navigate", "url": "https://shop.example/login"},
  {"type": "change", "value": "ann", "selectors": ["aria/Email[role=\"textbox\"]"]},
  {"type": "change", "value": "hunter2", "selectors": [["#password"]]},
  {"type": "hover", "selectors": ["#menu"]}
]})";

const std::vector<std::string> kNotes = {
    "step 3: password value dropped; the script fills app.secret(\"password\")",
    "step 4: hover is not converted",
    "the recording has no assertions: a waitFor on the last page's main heading was added; name it and add "
    "assertions",
    "allowHosts lists the recorded pages' hosts (shop.example): add the hosts their scripts, styles and APIs load "
    "from; a run lists the requests it blocked in its output",
};
constexpr std::string_view kSelectorNote =
    "selector defaults to matchLabels role=synthetic-runner: adjust it to the runners that should run this journey";
constexpr std::string_view kOwnerWarning = "metadata.owner is unowned: set the owning team";
constexpr std::string_view kTypedWarning =
    R"(line 4: typed value (3 characters) for { role: "textbox", name: "Email" } is a literal in the spec)";

struct Fixture {
  cv::testing::TempDir dir;
  std::shared_ptr<cv::testing::FakeTransport> transport = std::make_shared<cv::testing::FakeTransport>();

  Fixture() { dir.write("rec/sign-in.json", kRecording); }

  cv::testing::CliRun run(std::vector<std::string> args, const fs::path& cwd = {}) {
    cv::testing::CliOptions o;
    o.env = core::Environment{{"HOME", dir.path().string()},
                              {"CORVCTL_CONFIG", (dir.path() / "none.toml").string()},
                              {"CORVCTL_SERVER", "https://cv.test"},
                              {"CORVCTL_TOKEN", "t"}};
    o.cwd = dir.path() / cwd;
    o.make_transport = [t = transport](auto, auto, auto) -> core::Result<TransportHandle> { return t; };
    args.insert(args.begin(), {"journey", "import-chrome"});
    auto result = cv::testing::run_cli(args, std::move(o));
    EXPECT_TRUE(transport->requests.empty());
    return result;
  }
  std::string path(std::string_view rel) const { return (dir.path() / rel).string(); }
};

std::string warning_lines(const std::vector<std::string>& warnings) {
  std::string out;
  for (const auto& w : warnings) out += "warning: " + w + "\n";
  return out;
}

TEST_F(JourneyImportChrome, OutsideAWorkingCopy) {
  Fixture f;
  auto run = f.run({"sign-in", "rec/sign-in.json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> warnings{std::string(kOwnerWarning)};
  warnings.insert(warnings.end(), kNotes.begin(), kNotes.end());
  warnings.emplace_back(kSelectorNote);
  warnings.emplace_back(kTypedWarning);
  EXPECT_EQ(run.out, "wrote " + f.path("journeys/sign-in.toml") +
                         "\ndropped 1 password value(s): use secret references\n" + warning_lines(warnings));
  EXPECT_EQ(run.err, "");
  const std::string content = f.dir.read("journeys/sign-in.toml");
  EXPECT_NE(content.find("owner = \"unowned\"\n"), std::string::npos) << content;
  EXPECT_NE(content.find("app.fill({ css: \"#password\" }, app.secret(\"password\"));\n"), std::string::npos);
  EXPECT_EQ(content.find("hunter2"), std::string::npos);
}

TEST_F(JourneyImportChrome, OptionsAndJsonOutput) {
  Fixture f;
  f.dir.write("journeys/sign-in.toml", "an older file");
  auto run = f.run({"sign-in", f.path("rec/sign-in.json"), "--owner", "web", "--selector", "zone=eu,tier in (a)",
                    "--interval", "10m", "-o", "json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  core::Json typed = core::Json::array();
  typed.push_back({{"line", 4}, {"selector", R"({ role: "textbox", name: "Email" })"}, {"length", 3}});
  std::vector<std::string> warnings = kNotes;
  warnings.emplace_back(kTypedWarning);
  EXPECT_EQ(cv::testing::json_value(run.out), (core::Json{{"path", "journeys/sign-in.toml"},
                                                          {"file", f.path("journeys/sign-in.toml")},
                                                          {"warnings", warnings},
                                                          {"dropped_passwords", 1},
                                                          {"typed_values", typed}}));
  const std::string content = f.dir.read("journeys/sign-in.toml");
  EXPECT_NE(content.find("owner = \"web\"\n"), std::string::npos) << content;
  EXPECT_NE(content.find("interval = \"10m\"\n"), std::string::npos) << content;
  EXPECT_NE(content.find(R"(selector = { matchExpressions = [{ key = "tier", operator = "In", values = ["a"] }], )"
                         R"(matchLabels = { zone = "eu" } })"),
            std::string::npos)
      << content;
}

TEST_F(JourneyImportChrome, InsideAWorkingCopyFromASubdirectory) {
  Fixture f;
  {
    auto lock = lock_working_copy(f.dir.path() / "wc", LockMode::exclusive, {});
    ASSERT_TRUE(lock);
    ASSERT_TRUE(cv::testing::write_working_copy(*lock, BaseInfo{3, std::nullopt}, {}));
  }
  fs::create_directories(f.dir.path() / "wc" / "layers");
  auto run = f.run({"sign-in", "../../rec/sign-in.json", "--owner", "web"}, "wc/layers");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("wrote " + f.path("wc/journeys/sign-in.toml") + "\n")) << run.out;
  EXPECT_TRUE(fs::exists(f.dir.path() / "wc" / "journeys" / "sign-in.toml"));
  EXPECT_FALSE(fs::exists(f.dir.path() / "wc" / "layers" / "journeys"));
}

// The journey file, edited by hand since an earlier import, is imported
// again: the edit goes to the working copy's recovery place, named.
TEST_F(JourneyImportChrome, AHandEditInAWorkingCopyIsKeptAside) {
  Fixture f;
  {
    auto lock = lock_working_copy(f.dir.path() / "wc", LockMode::exclusive, {});
    ASSERT_TRUE(lock);
    ASSERT_TRUE(cv::testing::write_working_copy(*lock, BaseInfo{3, std::nullopt}, {}));
  }
  ASSERT_EQ(f.run({"sign-in", "../rec/sign-in.json", "--owner", "web"}, "wc").exit_code, 0);
  const fs::path file = f.dir.path() / "wc/journeys/sign-in.toml";
  const std::string imported = f.dir.read("wc/journeys/sign-in.toml");
  cv::testing::put(file, imported + "# mine\n");
  auto again = f.run({"sign-in", "../rec/sign-in.json", "--owner", "web"}, "wc");
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_TRUE(again.err.starts_with("kept the earlier text of journeys/sign-in.toml in .corvane/recovered/")) << again.err;
  EXPECT_EQ(f.dir.read("wc/journeys/sign-in.toml"), imported);
  int kept = 0;
  for (const auto& e : fs::recursive_directory_iterator(f.dir.path() / "wc/.corvane/recovered"))
    if (e.is_regular_file()) kept += cv::testing::read_whole_file(e.path()) == imported + "# mine\n";
  EXPECT_EQ(kept, 1);
}

TEST_F(JourneyImportChrome, ErrorsPrintNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int exit_code;
  };
  Fixture f;
  f.dir.write("rec/trailing.json", R"({"steps": []} x)");
  f.dir.write("rec/array.json", "[]");
  f.dir.write("rec/latin1.json", "{\"title\": \"\xE9\"}");
  fs::create_directories(f.dir.path() / "journeys" / "taken.toml");
  const Case cases[] = {
      {{"a", "rec/missing.json"}, "error: " + f.path("rec/missing.json") + ": No such file or directory (os error 2)\n", 1},
      {{"a", "rec/latin1.json"}, "error: " + f.path("rec/latin1.json") + ": stream did not contain valid UTF-8\n", 1},
      {{"a", "rec/trailing.json"}, "error: rec/trailing.json: trailing characters at line 1 column 15\n", 1},
      {{"a", "rec/sign-in.json", "--selector", "a b"}, "", 2},
      {{"Mine", "rec/sign-in.json"}, "error: invalid journey: invalid journey name Mine\n", 1},
      {{"a", "rec/array.json"}, "error: invalid recording: no steps\n", 1},
      {{"a", "rec/sign-in.json", "--interval", "soon"}, "error: invalid journey: invalid duration \"soon\"\n", 1},
      // A write failure names the file.
      {{"taken", "rec/sign-in.json"}, "error: writing " + f.path("journeys/taken.toml") + ": Is a directory (os error 21)\n", 1},
  };
  for (const auto& c : cases) {
    auto run = f.run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[1];
    EXPECT_EQ(run.out, "") << c.args[1];
    if (!c.err.empty()) {
      EXPECT_EQ(run.err, c.err) << c.args[1];
    } else {
      EXPECT_TRUE(run.err.find("invalid selector: ") != std::string::npos) << run.err;
    }
  }
  EXPECT_FALSE(fs::exists(f.dir.path() / "journeys" / "a.toml"));
}

TEST_F(JourneyImportChrome, NoPasswordByteAnywhere) {
  Fixture f;
  // The value under any member name, the field named under any member name.
  f.dir.write("rec/creds.json", R"({"steps": [
      {"type": "navigate", "url": "https://ann:hunter2@shop.example/"},
      {"type": "change", "value": "hunter2", "selectors": ["#pwd"], "frame": [0]},
      {"type": "change", "value": "hunter2", "selectors": ["aria/Passwort"]},
      {"type": "type", "text": "hunter2", "selector": "input[type=password]"},
      {"type": "fill", "data": {"keys": ["hunter2"]}, "field": "Password"},
      {"type": "type", "password": "hunter2"},
      {"type": "change", "value": "hunter2", "selectors": [["#p"]], "label": "Mot de passe", "target": "popup"}]})");
  for (const char* output : {"table", "json"}) {
    auto run = f.run({"creds", "rec/creds.json", "-o", output});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.find("hunter2"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
    const std::string content = f.dir.read("journeys/creds.toml");
    EXPECT_EQ(content.find("hunter2"), std::string::npos);
    // What names the field stays for the reader of the TODO.
    const std::string todo = R"(// TODO(import): {"selector":"input[type=password]","text":"…","type":"type"})";
    EXPECT_NE(content.find(todo + "\n"), std::string::npos) << content;
    if (std::string(output) == "table") {
      EXPECT_NE(run.out.find("dropped 7 password value(s): use secret references\n"), std::string::npos) << run.out;
    }
  }
}

// The journey file and the journeys/ directory made for it hold no
// credential: 0644 and 0755 narrowed by the umask (under 000 the directory
// was 0777 while the file was 0644).
TEST_F(JourneyImportChrome, TheFileAndItsDirectoryTakeTheUsualModesNarrowedByTheUmask) {
  for (mode_t bits : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    cv::testing::UmaskGuard guard(bits);
    Fixture f;
    auto run = f.run({"sign-in", "rec/sign-in.json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto mode_of = [&](const char* rel) {
      struct stat st {};
      EXPECT_EQ(::stat(f.path(rel).c_str(), &st), 0) << rel;
      return st.st_mode & 07777;
    };
    EXPECT_EQ(mode_of("journeys"), 0755u & ~bits) << "umask " << bits;
    EXPECT_EQ(mode_of("journeys/sign-in.toml"), 0644u & ~bits) << "umask " << bits;
  }
}

TEST_F(JourneyImportChrome, RecordedControlCharactersStayOffTheTerminal) {
  Fixture f;
  f.dir.write("rec/esc.json", R"({"steps": [{"type": "navigate", "url": "https://a.example/"},
      {"type": "\u001b[2Jboom\nwarning: fake"}]})");
  auto run = f.run({"esc", "rec/esc.json", "--owner", "web"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("warning: step 2: \\u{1b}[2Jboom\\nwarning: fake is not converted\n"), std::string::npos)
      << run.out;
}

}  // namespace journey_import_test
}  // namespace cv::commands
