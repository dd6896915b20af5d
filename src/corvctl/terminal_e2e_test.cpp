// What reaches the terminal from a server, a plug-in module or a recording,
// end to end: the whole program against a loopback server whose answers
// carry hostile texts (escape sequences, CR, LF, NUL, C1 controls, bidi
// controls and invisible characters) in every text the command shows, on
// standard output and in error and progress lines. Each arrives escaped by
// the one rule, never raw. JSON output keeps them as JSON escapes, the
// files written as they are. Then every command path of the registry, on a
// terminal, against a scripted server whose every answer carries them:
// whatever line a command writes, with table or JSON output, none arrives
// raw; an answer that is not JSON fails every command that reads it; and
// no file a server names is hidden or deceptive.
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cv-commands/cmds/catalogue.hpp"
#include "cv-commands/grammar/root.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"
#include "cv-wasm/host.hpp"
#include "support/fake_transport.hpp"
#include "support/loopback_server.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_texts.hpp"

namespace cv::corvctl {
namespace terminal_e2e_test {

using core::Json;
using cv::testing::CliOptions;
using cv::testing::CliRun;
using cv::testing::FakeTransport;
using cv::testing::hostile_answers;
using cv::testing::hostile_texts;
using cv::testing::LoopbackServer;
using cv::testing::raw_terminal_character;
using cv::testing::run_cli;
using cv::testing::TempDir;

std::string json_string(const std::string& text) { return core::json_compact(Json(text)); }

// A text shown line by line (a runner's output, compiler diagnostics)
// keeps its line feeds: it holds the hostile text unless that is one.
std::string in_lines(const std::string& hostile) { return hostile.find('\n') == std::string::npos ? hostile : "lines"; }

// The loopback server's answers, each holding the current hostile text.
class HostileServer {
 public:
  HostileServer() : server_(LoopbackServer::Mode::http) {
    auto& r = server_.routes();
    const auto answer = [this](std::function<Json(const std::string&)> build) {
      return [this, build](const httplib::Request&, httplib::Response& res) {
        res.set_content(core::json_compact(build(text())), "application/json");
      };
    };
    r.Get("/api/v1/me", answer([](const std::string& h) { return Json{{"display_name", h}, {"tenant", {{"slug", h}}}}; }));
    r.Get("/api/v1/journey-runs/r1", answer([](const std::string& h) {
            return Json{{"id", h}, {"journey", h}, {"runner", h}, {"result", "failed"}, {"message", h},
                        {"steps", {{{"name", h}, {"result", h}, {"error", h}}}},
                        {"evidence", {{{"idx", 0}, {"kind", h}, {"media_type", "text/plain"}}}}};
          }));
    r.Get("/api/v1/journey-runs/r1/evidence/0",
          [](const httplib::Request&, httplib::Response& res) { res.set_content("evidence", "text/plain"); });
    r.Post("/api/v1/tools/journeys/try", answer([](const std::string& h) {
             return Json{{"journey", h}, {"result", "failed"}, {"message", h}, {"output", in_lines(h)},
                         {"runner", {{"name", h}}},
                         {"steps", {{{"name", h}, {"result", h}, {"error", h}, {"line", 2}}}},
                         {"evidence", {{{"part", h}, {"data", "AA=="}, {"text", h}}}}};
           }));
    r.Get("/api/v1/hosts", [this](const httplib::Request&, httplib::Response& res) {
      const std::string& h = text();
      res.status = 422;
      res.set_content(core::json_compact(Json{{"title", h}, {"detail", h}, {"code", h},
                                              {"diagnostics", {{{"level", "spec"}, {"severity", "error"}, {"code", h},
                                                                {"message", h}, {"file", h}, {"path", h}}}}}),
                      "application/json");
    });
    r.Post("/api/v1/connections/c1/run", answer([](const std::string& h) {
             return Json{{"id", "op1"}, {"kind", h}, {"state", h}, {"progress", 0.5}};
           }));
    r.Get("/api/v1/operations/op1", answer([](const std::string&) { return Json{{"id", "op1"}, {"state", "succeeded"}}; }));
    r.Get("/api/v1/connections/c1/runs", answer([](const std::string& h) {
            return Json{{"items", {{{"id", h}, {"state", h}, {"trigger", h}, {"error", h}}}}};
          }));
    r.Get("/api/v1/hosts/web1", answer([](const std::string&) {
            return Json{{"agents", {{{"id", "a1"}, {"kind", "vector"}}}}};
          }));
    r.Post("/api/v1/agents/a1/taps", answer([](const std::string&) { return Json{{"id", "t1"}}; }));
    r.Get("/api/v1/agents/a1/taps/t1", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string& h = text();
      const Json page = req.get_param_value("after") == "0"
                            ? Json{{"state", "running"}, {"events", {{{"event", {{"event", {{"m", h}}}}}}}}, {"next", 1}}
                            : Json{{"state", h}, {"error", h}};
      res.set_content(core::json_compact(page), "application/json");
    });
#ifdef CV_WASM_TESTDATA
    // The reply stand-in: it answers with the request's program text.
    r.Get("/api/v1/catalog/vector/0.40/wasm/vrl", [](const httplib::Request&, httplib::Response& res) {
      std::ifstream in(std::string(CV_WASM_TESTDATA) + "/reply.wasm", std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      res.set_content(bytes.str(), "application/wasm");
    });
#endif
    server_.start();
  }

  void set_text(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  std::string url() const { return server_.url(); }
  /// A run in the directory, with the server and a token from the
  /// environment and no context file.
  CliOptions options(const TempDir& dir) const {
    CliOptions o;
    o.env = {{"HOME", dir.path().string()},
             {"CORVCTL_CONFIG", (dir.path() / "config.toml").string()},
             {"CORVCTL_SERVER", url()},
             {"CORVCTL_TOKEN", "cvk_e2e"}};
    o.cwd = dir.path();
    return o;
  }

 private:
  const std::string& text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  LoopbackServer server_;
  std::mutex mutex_;
  std::string text_;
};

struct Command {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> files = {};  // written first; "{}" in a text stands for the hostile text
  std::string stdin_text = "";
};

std::string with_text(std::string pattern, const std::string& text) {
  for (std::size_t at; (at = pattern.find("{}")) != std::string::npos;) pattern.replace(at, 2, text);
  return pattern;
}

// A journey file that `journey try` sends (as j.toml or journeys/j.toml).
constexpr std::string_view kJourney = R"(apiVersion = "v1"
kind = "Journey"

[metadata]
name = "j"
owner = "web"

[spec]
interval = "5m"
timeout = "30s"
selector = { matchLabels = { runner = "eu" } }
browser = { allowHosts = ["shop.test"], startUrl = "https://shop.test/" }
script = '''
app.click({ role: "button", name: "Pay" });
'''
)";

TEST(TerminalEndToEnd, ServerModuleAndRecordingTextsArriveEscaped) {
#ifdef CV_ENGINE_PATH
  auto loaded = wasm::load_engine(std::filesystem::path(CV_ENGINE_PATH));
  ASSERT_TRUE(loaded) << loaded.error().display();
#endif
  HostileServer server;
  const std::string journey(kJourney);
  std::vector<Command> commands = {
      {"login line", {"login", "--server", server.url()}, {}, "cvk_abc\n"},
      {"run report and evidence lines", {"journey", "run-show", "r1", "--evidence", "ev"}},
      {"try report and files", {"journey", "try", "j.toml", "--out", "out"}, {{"j.toml", journey}}},
      {"an API error and its diagnostics", {"hosts"}},
      {"progress line and run view", {"connection", "run", "c1"}},
      {"tap events and the tap's error", {"agent", "tap", "web1"}},
      {"recording notes", {"journey", "import-chrome", "rec", "rec.json"},
       {{"rec.json", R"({"title": {}, "steps": [{"type": "navigate", "url": "https://a.test/"},
                     {"type": {}, "selectors": [{}]}]})"}}},
  };
#ifdef CV_ENGINE_PATH
  const std::vector<std::string> vrl{"vector-vrl", "--program", "p.vrl", "--version", "0.40", "e.json"};
  const std::string reply = R"({"abi":1,"vector_version":{},"vrl_version":{},"compiled":true,"diagnostics_text":{}lines,)"
                            R"("results":[{"event":1,"output":{"m":{}},"dropped":false,"error":{}}]})";
  commands.push_back({"a module's reply", vrl, {{"p.vrl", reply}, {"e.json", "[1]"}}});
  commands.push_back({"a module's refusal", vrl, {{"p.vrl", R"({"error":{}})"}, {"e.json", "[1]"}}});
  commands.push_back({"a module's standard error at its exit", vrl, {{"p.vrl", "exit3:{}"}, {"e.json", "[1]"}}});
  commands.push_back({"a module's standard error at a trap", vrl, {{"p.vrl", "trap:{}"}, {"e.json", "[1]"}}});
#endif

  for (const auto& [label, hostile] : hostile_texts()) {
    server.set_text(hostile);
    const std::string escaped = core::shown_text(hostile);
    for (const auto& command : commands) {
      SCOPED_TRACE(command.name + ", " + label);
      TempDir dir;
      for (const auto& [name, text] : command.files) {
        // Texts in JSON files stand as JSON strings; module replies carry
        // the text itself after their marker.
        const bool json = name.ends_with(".json") || text.starts_with("{");
        std::string content = text;
        if (auto at = content.find("{}lines"); at != std::string::npos) content.replace(at, 7, json_string(in_lines(hostile)));
        dir.write(name, with_text(content, json ? json_string(hostile) : hostile));
      }
      CliOptions options = server.options(dir);
      options.stdin_text = command.stdin_text;
      const CliRun run = run_cli(command.args, options);
      const std::string shown = run.out + run.err;
      if (auto raw = raw_terminal_character(shown)) ADD_FAILURE() << "raw " << *raw << " in:\n" << core::shown_text(shown);
      EXPECT_EQ(shown.find(hostile), std::string::npos) << core::shown_text(shown);
      EXPECT_NE(shown.find(escaped), std::string::npos) << core::shown_text(shown);
    }
  }
}

// ---- every command path against a hostile server ---------------------------

// A value of the argument's kind: its first possible value; a URL, a
// KEY=VALUE pair, a range or a plugin where its value name asks for one; a
// spec file of the working copy for a path; else the first of a few plain
// candidates its parser accepts.
std::string value_for(const commands::cli::Arg& arg) {
  const auto possible = arg.get_possible_values();
  if (!possible.empty()) return possible.front().name;
  const std::string& name = arg.get_value_name();
  if (name == "SERVER") return "https://cv.test";
  if (name == "LABELS" || name == "SELECTOR" || name.find('=') != std::string::npos) return "k=v";
  if (name == "CIDR") return "10.0.0.0/8";
  if (name == "PLUGIN") return "inputs.cpu";
  const auto& parser = arg.get_value_parser();
  if (parser) {
    auto parsed = parser->parse("x");
    if (parsed && parsed->type() == typeid(std::filesystem::path)) return "layers/web.toml";
  }
  for (const char* candidate : {"web1", "1", "2024-05-01T00:00:00Z"})
    if (!parser || parser->parse(candidate)) return candidate;
  return "x";
}

// The command line of a command path with a value for each required
// argument and the first member of each required group.
std::vector<std::string> command_line(const std::string& path, const commands::cli::Command& command) {
  std::vector<std::string> args;
  for (std::string_view word : core::collect_split(path, ' ')) args.emplace_back(word);
  std::set<std::string> given;
  const auto give = [&](const commands::cli::Arg& arg) {
    if (!given.insert(arg.id()).second) return;
    if (!arg.is_positional()) args.push_back("--" + *arg.get_long());
    if (arg.takes_values()) args.push_back(value_for(arg));
  };
  for (const auto& arg : command.args())
    if (arg.is_required() && !arg.is_global()) give(arg);
  for (const auto& group : command.groups()) {
    if (!group.required || group.members.empty()) continue;
    bool any = false;
    for (const auto& member : group.members) any = any || given.contains(member);
    if (const auto* first = command.find_arg(group.members.front()); !any && first) give(*first);
  }
  return args;
}

// A working copy with a change set, a local edit and an added file whose
// name holds bidi and invisible characters, for the commands that work in
// one.
void make_working_copy(const TempDir& dir) {
  dir.write(".corvane/base.json", R"({"revision": 1, "change_set": {"id": "c1", "number": 7, "state": "open"}})");
  dir.write(".corvane/base/layers/web.toml", "a = 1\n");
  dir.write("layers/web.toml", "a = 2\n");
  dir.write("layers/HOSTILE\u202e\u200b\u3164.toml", "b = 1\n");
}

// One text holds every kind of hostile character (NUL aside, which the
// other tests cover); the sweeps put it in every member of every answer.
const std::string kSweepHostile = "HOSTILE\x1b]52;c;eA==\x07\x1b[2J\r\n\u009b\u202e\u2066\u200b\u3164\u115f\u00ad"
                                  "\ufe0f\U000E0041\u2028\u0378\"";

// What a sweep's server answers to every request.
struct SweepAnswer {
  std::uint16_t status;
  std::string body;
};

// Every command path of the registry, with the command line that runs it.
std::vector<std::pair<std::string, std::vector<std::string>>> sweep_command_lines() {
  commands::cli::Command root = commands::cli_command();
  root.build();
  std::vector<std::pair<std::string, commands::cli::Command>> leaves;
  commands::walk_command_tree("", root, leaves);
  EXPECT_EQ(leaves.size(), commands::build_command_catalogue().size());
  std::vector<std::pair<std::string, std::vector<std::string>>> lines;
  for (const auto& [path, command] : leaves) lines.emplace_back(path, command_line(path, command));
  return lines;
}

struct SweepRun {
  CliRun run;
  std::size_t requests = 0;  // the requests the server answered
};

// One command line run in `cwd`, with `home` as its home, against a server
// that gives every request the answer (up to a number that ends every wait
// and every poll).
SweepRun run_against(const std::vector<std::string>& args, const SweepAnswer& answer, const std::filesystem::path& home,
                     const std::filesystem::path& cwd, bool stdout_is_terminal) {
  constexpr std::size_t kRequests = 25;
  auto transport = std::make_shared<FakeTransport>();
  auto served = std::make_shared<std::size_t>(0);
  transport->handle([&answer, served](const commands::ApiRequest&) -> std::optional<FakeTransport::Answer> {
    if (++*served > kRequests) return std::nullopt;
    return FakeTransport::Answer(
        commands::ApiResponse{answer.status, {{"content-type", "application/json"}}, answer.body});
  });
  CliOptions options;
  options.env = {{"HOME", home.string()},
                 {"CORVCTL_CONFIG", (home / "config.toml").string()},
                 {"CORVCTL_SERVER", "https://cv.test"},
                 {"CORVCTL_TOKEN", "cvk_sweep"}};
  options.cwd = cwd;
  options.stdin_text = "cvk_sweep\n";
  options.stdout_is_terminal = stdout_is_terminal;
  options.make_transport = [transport](std::optional<std::string>, std::optional<std::string>,
                                       std::optional<std::filesystem::path>)
      -> core::Result<commands::TransportHandle> { return transport; };
  SweepRun result{run_cli(args, std::move(options)), 0};
  result.requests = std::min(*served, kRequests);
  return result;
}

// One command line in a fresh working copy, with standard output a terminal.
SweepRun run_in_sweep(const std::vector<std::string>& args, const SweepAnswer& answer) {
  TempDir dir;
  make_working_copy(dir);
  return run_against(args, answer, dir.path(), dir.path(), true);
}

// The hostile server's well-formed answers: the texts in every member, as
// texts, lists and objects, and a problem body; `errors` adds a body that
// is no JSON on an error status.
std::vector<SweepAnswer> hostile_sweep_answers(bool errors) {
  // The members that command bodies read as lists and objects hold the
  // texts in the nested shapes (the view tests nest every member).
  static constexpr const char* kNested[] = {"items", "agents", "runner", "usage", "steps", "step", "stages",
                                            "groups", "evidence", "event", "events", "diagnostics", "validation",
                                            "error", "files", "results", "entries", "tenant", "checked"};
  std::vector<Json> shapes = hostile_answers(kSweepHostile, kNested);
  // Lists of one object too: "the only open session".
  Json single = shapes[1];
  for (const char* key : kNested) single[key].erase(1);
  shapes.push_back(std::move(single));
  std::vector<SweepAnswer> answers;
  for (const Json& shape : shapes) answers.push_back({200, core::json_compact(shape)});
  answers.push_back({422, core::json_compact(shapes[1])});  // a problem body
  if (errors) answers.push_back({500, kSweepHostile});       // a body that is no JSON
  return answers;
}

// Every command path of the registry, run as the program on a terminal
// against a server whose every answer holds the hostile texts everywhere
// (as texts, lists, objects, a problem body, a body that is no JSON):
// nothing it shows reaches the terminal raw, on standard output or in
// error and progress lines, whatever line writes it; the documents handed
// over whole (`agent config`, `render`, `agent enroll`) included. A command
// added to the registry is run too.
TEST(TerminalEndToEnd, EveryCommandPathShowsAHostileServersTextsEscaped) {
  const std::vector<SweepAnswer> answers = hostile_sweep_answers(true);
  const auto lines = sweep_command_lines();
  std::size_t showing = 0;  // command paths that showed a server text
  for (const auto& [path, args] : lines) {
    bool shown = false;
    for (std::size_t k = 0; k < answers.size(); ++k) {
      SCOPED_TRACE(fmt::format("{} (answer {}, status {})", core::join_strings(args, " "), k, answers[k].status));
      const CliRun run = run_in_sweep(args, answers[k]).run;
      EXPECT_TRUE(run.exit_code >= 0 && run.exit_code <= 3) << run.exit_code;
      const std::string checked = run.out + run.err;
      if (auto raw = raw_terminal_character(checked))
        ADD_FAILURE() << "raw " << *raw << " in:\n" << core::shown_text(checked);
      shown = shown || checked.find(cv::testing::kHostileMarker) != std::string::npos;
    }
    showing += shown;
  }
  // Most paths ask the server and show what it says (the others are local
  // or need files of their own): the texts did reach the lines checked.
  EXPECT_GE(showing, lines.size() * 3 / 4) << showing << " of " << lines.size();
}

// The same sweep with JSON output: the answers as they came, every
// character the one rule escapes written as a JSON escape, so that nothing
// reaches the terminal raw there either. JSON output prints what it was
// given whatever its shape: the texts in lists and a problem body do.
TEST(TerminalEndToEnd, EveryCommandPathsJsonOutputHoldsTheHostileTextsAsEscapes) {
  const std::vector<SweepAnswer> all = hostile_sweep_answers(false);
  const std::vector<SweepAnswer> answers = {all[1], all.back()};
  const auto lines = sweep_command_lines();
  std::size_t showing = 0;
  for (const auto& [path, command] : lines) {
    std::vector<std::string> args{"-o", "json"};
    args.insert(args.end(), command.begin(), command.end());
    bool shown = false;
    for (std::size_t k = 0; k < answers.size(); ++k) {
      SCOPED_TRACE(fmt::format("{} (answer {}, status {})", core::join_strings(args, " "), k, answers[k].status));
      const CliRun run = run_in_sweep(args, answers[k]).run;
      const std::string checked = run.out + run.err;
      if (auto raw = raw_terminal_character(checked))
        ADD_FAILURE() << "raw " << *raw << " in:\n" << core::shown_text(checked);
      shown = shown || run.out.find(cv::testing::kHostileMarker) != std::string::npos;
    }
    showing += shown;
  }
  EXPECT_GE(showing, lines.size() * 3 / 4) << showing << " of " << lines.size();
}

// A 2xx answer that is not one JSON document, on every command path, with
// table and JSON output: a command that reads fields of it fails (exit 1)
// saying so, instead of showing absent fields as a success. The answers
// some commands read as text or bytes (a file at a revision) stay theirs.
TEST(TerminalEndToEnd, EveryCommandPathFailsOnAMalformedAnswer) {
  const SweepAnswer malformed[] = {
      {200, R"({"items":[{"name":"HOSTILE","kind":"server"})"},          // truncated
      {200, R"({"items":[{"name":"HOSTILE"}],"next_cursor":null} x)"},  // trailing bytes
      {200, R"({"items":[]}{"items":[{"name":"HOSTILE"}]})"},           // two documents
      {200, "{\"items\":[{\"name\":\"HOSTILE\x1b[2J\"}]}"},             // a raw control character in a string
  };
  // Where every answer is read as text (a file's text at a revision) or
  // none is asked for.
  const std::set<std::string> text_answers = {"restore"};
  const auto lines = sweep_command_lines();
  std::size_t refusing = 0;  // command paths that said the answer is not JSON
  for (const auto& [path, command] : lines)
    for (const bool json : {false, true}) {
      std::vector<std::string> args = command;
      if (json) args.insert(args.begin(), {"-o", "json"});
      bool refused = false;
      for (const auto& answer : malformed) {
        SCOPED_TRACE(fmt::format("{} ({})", core::join_strings(args, " "), core::shown_text(answer.body)));
        const SweepRun sweep = run_in_sweep(args, answer);
        const CliRun& run = sweep.run;
        if (auto raw = raw_terminal_character(run.out + run.err))
          ADD_FAILURE() << "raw " << *raw << " in:\n" << core::shown_text(run.out + run.err);
        if (sweep.requests > 0 && !text_answers.contains(path)) {
          EXPECT_NE(run.exit_code, 0) << core::shown_text(run.out);
        }
        refused = refused || run.err.find("the answer is not valid JSON: ") != std::string::npos;
      }
      refusing += refused;
    }
  EXPECT_GE(refusing, lines.size() * 2 * 3 / 4) << refusing << " of " << lines.size() * 2;
}

// ---- every command path against a server that names files ------------------

// Every file and directory below `dir`, by relative path.
std::set<std::string> entries_below(const std::filesystem::path& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    out.insert(e.path().lexically_relative(dir).string());
  return out;
}

// An answer whose every text holds `name`, shaped so that the commands that
// write a file under a name of the server's choosing reach their writer: a
// host with an Elastic Agent, a diagnostics list entry for the action
// "web1" (the sweep's value of an id), evidence parts and run evidence
// entries.
Json naming_answer(const std::string& name) {
  Json answer = cv::testing::hostile_answers(name, {}).front();
  answer["agents"] = Json::array({Json{{"id", "e1"}, {"kind", "elastic-agent"}}});
  Json item = answer;
  item["action_id"] = "web1";
  item["file_name"] = name;
  answer["items"] = Json::array({std::move(item)});
  answer["evidence"] = Json::array(
      {Json{{"idx", 0}, {"kind", name}, {"part", name}, {"media_type", "text/plain"}, {"data", "AA=="}, {"text", name}}});
  return answer;
}

// The command line of a path with a directory for the server's files, and
// a journey file to try; without --out, `agent diagnostics download` names
// its file itself.
std::vector<std::string> with_output_options(const std::string& path, std::vector<std::string> args) {
  if (path == "journey try") {
    std::ranges::replace(args, std::string("layers/web.toml"), std::string("journeys/j.toml"));
    args.insert(args.end(), {"--out", "out"});
  }
  if (path == "journey run-show") args.insert(args.end(), {"--evidence", "ev"});
  return args;
}

// Every command path of the registry against a server whose every text
// names a file: a hidden name, a traversal to one, names that would not
// show as they are. Nothing any command makes anywhere below the test's
// directory (home and working directory) is hidden or named by characters
// the one rule escapes; a plain name shows that the writers of server-named
// files were reached.
TEST(TerminalEndToEnd, EveryCommandPathMakesNoHiddenOrDeceptiveFileAServerNames) {
  const std::string plain = "plain-name.zip";
  const std::vector<std::string> names = {plain,
                                          ".bash_profile",
                                          "../../.bashrc",
                                          "C:\\Users\\op\\.ssh",
                                          "...",
                                          "report\u202egnp.exe",
                                          "b\x1b[2J.zip",
                                          "a\u200bb.zip",
                                          "HOSTILE\u3164.zip",
                                          "tab\tname"};

  std::set<std::string> wrote_plain;  // command paths that made a file under the plain name
  for (const auto& [path, command] : sweep_command_lines()) {
    const std::vector<std::string> args = with_output_options(path, command);
    for (const std::string& name : names) {
      SCOPED_TRACE(fmt::format("{} naming {}", core::join_strings(args, " "), core::quote_text(name)));
      TempDir top;
      const std::filesystem::path home = top.path() / "home";
      const std::filesystem::path dir = home / "work";
      cv::testing::put(dir / ".corvane/base.json", R"({"revision": 1})");
      cv::testing::put(dir / ".corvane/base/layers/web.toml", "a = 1\n");
      cv::testing::put(dir / "layers/web.toml", "a = 2\n");
      cv::testing::put(dir / "journeys/j.toml", kJourney);
      const std::set<std::string> before = entries_below(top.path());
      const SweepAnswer answer{200, core::json_compact(naming_answer(name))};
      const CliRun run = run_against(args, answer, home, dir, false).run;
      EXPECT_TRUE(run.exit_code >= 0 && run.exit_code <= 3) << run.exit_code;
      for (const std::string& entry : entries_below(top.path())) {
        if (before.contains(entry)) continue;
        const std::string file = std::filesystem::path(entry).filename().string();
        if (file.starts_with('.') || core::shown_text(file) != file)
          ADD_FAILURE() << "made " << core::quote_text(entry) << "\n" << core::shown_text(run.out + run.err);
        if (name == plain && file.find(plain) != std::string::npos) wrote_plain.insert(path);
      }
    }
  }
  EXPECT_EQ(wrote_plain, (std::set<std::string>{"agent diagnostics download", "journey run-show", "journey try"}));
}

}  // namespace terminal_e2e_test
}  // namespace cv::corvctl
