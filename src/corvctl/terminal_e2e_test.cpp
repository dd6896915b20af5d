// What reaches the terminal from a server, a plug-in module or a recording,
// end to end: the whole program against a loopback server whose answers
// carry hostile texts (escape sequences, CR, LF, NUL, C1 controls, bidi
// controls and invisible characters) in every text the command shows, on
// standard output and in error and progress lines. Each arrives escaped by
// the one rule, never raw. JSON output and the files written keep them.
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"
#include "cv-wasm/host.hpp"
#include "support/loopback_server.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_texts.hpp"

namespace cv::corvctl {
namespace terminal_e2e_test {

using core::Json;
using cv::testing::CliOptions;
using cv::testing::CliRun;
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

TEST(TerminalEndToEnd, ServerModuleAndRecordingTextsArriveEscaped) {
#ifdef CV_ENGINE_PATH
  auto loaded = wasm::load_engine(std::filesystem::path(CV_ENGINE_PATH));
  ASSERT_TRUE(loaded) << loaded.error().display();
#endif
  HostileServer server;
  const std::string journey = R"(apiVersion = "v1"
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

}  // namespace terminal_e2e_test
}  // namespace cv::corvctl
