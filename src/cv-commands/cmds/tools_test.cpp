// `catalog` against a scripted server.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cv-commands/cmds/tools.hpp"
#include "cv-core/digest.hpp"
#include "cv-wasm/host.hpp"
#include "support/command_cases.hpp"

namespace cv::commands {
namespace cmds_tools_test {

using cv::testing::check_command_cases;
using cv::testing::CommandCase;

// Cases whose error names a file below the (temporary) working directory:
// their `err` is the message's end.
void check_cases(const std::vector<CommandCase>& cases) {
  std::vector<CommandCase> exact;
  for (const auto& c : cases) {
    if (c.check_out) {
      exact.push_back(c);
      continue;
    }
    auto r = cv::testing::run_command_case(c);
    EXPECT_EQ(r.run.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(r.run.out, "") << c.name;
    EXPECT_TRUE(r.run.err.starts_with("error: /") && r.run.err.ends_with(c.err)) << c.name << ": " << r.run.err;
    cv::testing::check_sent(c, *r.transport);
  }
  check_command_cases(exact);
}

const std::string kBundles =
    R"({"items":[{"agent_kind":"telegraf","version":"1.9.0"},{"agent_kind":"telegraf","version":"1.10.0"},)"
    R"({"agent_kind":"vector","version":"9.0.0"},{"agent_kind":"telegraf","version":"nightly"},{"agent_kind":"telegraf"}]})";

TEST(CatalogCommands, SearchAndShow) {
  check_command_cases({
      {.name = "search takes the newest bundle by version precedence",
       .args = {"catalog", "search", "cpu load", "--kind", "telegraf"},
       .replies = {{200, kBundles},
                   {200, R"({"items":[{"section":"inputs","plugin":"cpu","since":"0.1","deprecated":null,"description":"CPU"}]})"}},
       .sent = {{"GET /api/v1/catalog/bundles"}, {"GET /api/v1/catalog/telegraf/1.10.0/plugins?q=cpu+load"}},
       .out = "SECTION  PLUGIN  SINCE  DEPRECATED  DESCRIPTION\n"
              "inputs   cpu     0.1    -           CPU\n"},
      {.name = "search with a version makes no bundle lookup",
       .args = {"catalog", "search", "", "--kind", "vector", "--version", "1.30/rc1"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/catalog/vector/1.30%2Frc1/plugins?q="}},
       .out = "SECTION  PLUGIN  SINCE  DEPRECATED  DESCRIPTION\n"},
      {.name = "no bundle of the kind",
       .args = {"catalog", "search", "x", "--kind", "logstash"},
       .replies = {{200, kBundles}},
       .sent = {{"GET /api/v1/catalog/bundles"}},
       .err = "error: no catalog bundle for logstash\n",
       .exit_code = 1},
      {.name = "show splits at the first dot",
       .args = {"--output", "json", "catalog", "show", "telegraf", "a.b.c", "--version", "1.2.3"},
       .replies = {{200, R"({"section":"a","plugin":"b.c"})"}},
       .sent = {{"GET /api/v1/catalog/telegraf/1.2.3/plugins/a/b.c"}},
       .out = "{\n  \"plugin\": \"b.c\",\n  \"section\": \"a\"\n}\n"},
      {.name = "show without a dot sends nothing",
       .args = {"catalog", "show", "telegraf", "cpu"},
       .err = "error: expected SECTION.PLUGIN, e.g. inputs.cpu\n",
       .exit_code = 1},
      {.name = "an empty section never addresses another resource",
       .args = {"catalog", "show", "telegraf", ".cpu", "--version", "1"},
       .err = "error: invalid name \"\": a name cannot be empty, \".\" or \"..\"\n",
       .exit_code = 2},
      {.name = "a version of dots is refused",
       .args = {"catalog", "show", "telegraf", "inputs.cpu", "--version", ".."},
       .err = "error: invalid name \"..\": a name cannot be empty, \".\" or \"..\"\n",
       .exit_code = 2},
      {.name = "server errors pass through",
       .args = {"catalog", "show", "vector", "sources.x", "--version", "1"},
       .replies = {{404, R"({"title":"no such plugin"})"}},
       .sent = {{"GET /api/v1/catalog/vector/1/plugins/sources/x"}},
       .err = "error: 404 no such plugin\n",
       .exit_code = 1},
  });
}

#ifdef CV_ENGINE_PATH
std::string reply_module() {
  std::ifstream in(std::string(CV_WASM_TESTDATA) + "/reply.wasm", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PluginCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = wasm::load_engine(std::filesystem::path(CV_ENGINE_PATH));
    ASSERT_TRUE(loaded) << loaded.error().display();
    set_plugin_clock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); });
  }
  const std::string module = reply_module();
};

// The reply stand-in answers with the parser configuration's text.
const std::string kTelegrafReply = R"({"abi":1,"telegraf_version":"1.30.1","results":[)"
                                   R"({"sample":"a.json","metrics":[{"name":"m","tags":{"host":"h"},"fields":{"value":1},"time":"1"},)"
                                   R"({"name":"m","fields":{"value":1.5,"ok":true},"time":"2"}],"line_protocol":"m,host=h value=1i 1","warnings":["w"]},)"
                                   R"({"sample":"b.json","error":"bad json"},{"sample":"c.json","line_protocol":"x\n"}]})";

TEST_F(PluginCommands, TelegrafParse) {
  const std::string wasm_path = "GET /api/v1/catalog/telegraf/1.30.1/wasm/parsers";
  check_cases({
      {.name = "text output, one sample error",
       .args = {"telegraf-parse", "--parser", "json", "--config", "p.toml", "--version", "1.30.1", "data/a.json", "b.json",
                "c.json"},
       .replies = {{200, module}},
       .sent = {{wasm_path}},
       .out = "# a.json\nm,host=h value=1i 1\n# warning: w\n# b.json\n# error: bad json\n# c.json\nx\n"
              "# telegraf 1.30.1: 2 metric(s); tags: host; fields: ok,value\n"
              "# type conflict: value is float,integer\n",
       .exit_code = 3,
       .files = {{"p.toml", kTelegrafReply}, {"data/a.json", "{}"}, {"b.json", ""}, {"c.json", "x"}}},
      {.name = "JSON output with the summary; the version from the agents",
       .args = {"--output", "json", "telegraf-parse", "--parser", "parquet", "--config", "p.toml", "s.json"},
       .replies = {{200, R"({"groups":[{"key":{"version":"1.30.1"},"count":3}]})"}, {200, module}},
       .sent = {{"GET /api/v1/agents/summary?kind=telegraf&group_by=version"},
                {"GET /api/v1/catalog/telegraf/1.30.1/wasm/parsers-parquet"}},
       .out = "{\n  \"abi\": 1,\n  \"results\": [],\n  \"summary\": {\n    \"errors\": 0,\n    \"field_keys\": [],\n"
              "    \"metrics\": 0,\n    \"tag_keys\": [],\n    \"type_conflicts\": {}\n  },\n  \"telegraf_version\": \"\"\n}\n",
       .files = {{"p.toml", R"({"abi":1,"results":[]})"}, {"s.json", ""}}},
      {.name = "a missing sample fetches nothing",
       .args = {"telegraf-parse", "--parser", "json", "--config", "p.toml", "--version", "1", "gone.json"},
       .err = "/gone.json: No such file or directory (os error 2)\n",
       .exit_code = 1,
       .files = {{"p.toml", ""}},
       .check_out = false},
      {.name = "a plug-in failure prints nothing on standard output",
       .args = {"telegraf-parse", "--parser", "json", "--config", "p.toml", "--version", "1.30.1", "s.json"},
       .replies = {{200, module}},
       .sent = {{wasm_path}},
       .err = "error: invalid module response: no results\n",
       .exit_code = 1,
       .files = {{"p.toml", R"({"abi":1})"}, {"s.json", ""}}},
      {.name = "a relative XDG_CACHE_HOME is ignored: HOME's cache serves",
       .args = {"telegraf-parse", "--parser", "json", "--config", "p.toml", "--version", "1.30.1", "s.json"},
       .replies = {{200, module}},
       .sent = {{wasm_path}},
       .out = "# s.json\n# telegraf : 0 metric(s); tags: -; fields: -\n",
       .files = {{"p.toml", R"({"abi":1,"results":[{"sample":"s.json"}]})"}, {"s.json", ""}},
       .env = {{"XDG_CACHE_HOME", "rel-cache"}}},
      {.name = "no absolute cache directory: a warning that says so",
       .args = {"telegraf-parse", "--parser", "json", "--config", "p.toml", "--version", "1.30.1", "s.json"},
       .replies = {{200, module}},
       .sent = {{wasm_path}},
       .out = "# s.json\n# telegraf : 0 metric(s); tags: -; fields: -\n",
       .err = "warning: no cache directory (neither XDG_CACHE_HOME nor HOME names an absolute directory); plug-in "
              "modules are not cached\n",
       .files = {{"p.toml", R"({"abi":1,"results":[{"sample":"s.json"}]})"}, {"s.json", ""}},
       .env = {{"XDG_CACHE_HOME", "rel-cache"}, {"HOME", "rel-home"}}},
      {.name = "a time that is not RFC 3339",
       .args = {"telegraf-parse", "--parser", "json", "--config", "p.toml", "--version", "1.30.1", "--time", "noon", "s.json"},
       .replies = {{200, module}},
       .sent = {{wasm_path}},
       .err = "error: invalid request: default_time noon: input contains invalid characters\n",
       .exit_code = 1,
       .files = {{"p.toml", R"({"abi":1,"results":[]})"}, {"s.json", ""}}},
  });
}

TEST_F(PluginCommands, VectorVrl) {
  const std::string wasm_path = "GET /api/v1/catalog/vector/0.40/wasm/vrl";
  const std::string reply = R"({"abi":1,"vector_version":"0.40","vrl_version":"0.19","compiled":true,"diagnostics_text":"warning: x\n",)"
                            R"("results":[{"event":1,"output":{"b":[1,2.0],"a":"x"},"dropped":false},{"event":2,"dropped":true,"error":"aborted"},)"
                            R"({"event":3,"dropped":false}]})";
  check_cases({
      {.name = "text output",
       .args = {"vector-vrl", "--program", "p.vrl", "--version", "0.40", "--table", "geo=g.csv", "ev.json", "lines.json"},
       .replies = {{200, module}},
       .sent = {{wasm_path}},
       .out = "warning: x\n{\"a\":\"x\",\"b\":[1,2.0]}\n# dropped (abort)\n# error: aborted\n"
              "# vector 0.40 (vrl 0.19): 3 event(s), 1 error(s)\n",
       .exit_code = 3,
       .files = {{"p.vrl", reply}, {"ev.json", "[1,2]"}, {"lines.json", "{\"a\":1}\r\n\n{\"b\":2}\n"}, {"g.csv", "k,v\n1,2\n"}}},
      {.name = "JSON output",
       .args = {"--output", "json", "vector-vrl", "--program", "p.vrl", "--version", "0.40", "e.json"},
       .replies = {{200, module}},
       .sent = {{wasm_path}},
       .out = "{\n  \"abi\": 1,\n  \"compiled\": false,\n  \"diagnostics\": [],\n  \"diagnostics_text\": \"\",\n"
              "  \"results\": [],\n  \"vector_version\": \"v\",\n  \"vrl_version\": \"r\"\n}\n",
       .exit_code = 3,
       .files = {{"p.vrl", R"({"abi":1,"vector_version":"v","vrl_version":"r","compiled":false})"}, {"e.json", "{}"}}},
      {.name = "a table without a name and file",
       .args = {"vector-vrl", "--program", "p.vrl", "--version", "0.40", "--table", "geo", "e.json"},
       .err = "error: --table geo: expected NAME=FILE\n",
       .exit_code = 1,
       .files = {{"p.vrl", ""}, {"e.json", "{}"}}},
      {.name = "a table that is not a table",
       .args = {"vector-vrl", "--program", "p.vrl", "--version", "0.40", "--table", "=t.json", "e.json"},
       .err = "error: --table =t.json: a JSON table is an array of objects\n",
       .exit_code = 1,
       .files = {{"p.vrl", ""}, {"t.json", "[1]"}, {"e.json", "{}"}}},
      {.name = "a broken third line",
       .args = {"vector-vrl", "--program", "p.vrl", "--version", "0.40", "ev.json"},
       .err = "/ev.json:3: expected value at line 1 column 1\n",
       .exit_code = 1,
       .files = {{"p.vrl", ""}, {"ev.json", "{}\n\n]\n"}},
       .check_out = false},
      {.name = "the module refuses the request",
       .args = {"vector-vrl", "--program", "p.vrl", "--version", "0.40", "e.json"},
       .replies = {{200, module}},
       .sent = {{wasm_path}},
       .err = "error: unknown function foo\n",
       .exit_code = 1,
       .files = {{"p.vrl", R"({"error":"unknown function foo","abi":1})"}, {"e.json", "{}"}}},
      {.name = "no agents to take the version from",
       .args = {"vector-vrl", "--program", "p.vrl", "e.json"},
       .replies = {{200, R"({"groups":[]})"}},
       .sent = {{"GET /api/v1/agents/summary?kind=vector&group_by=version"}},
       .err = "error: no vector agents to take the version from; give --version\n",
       .exit_code = 1},
  });
}
#endif

TEST(PluginSummary, TypeNamesAndConflicts) {
  wasm::SampleResult a;
  a.metrics.push_back({"m", {{"t", "1"}}, {{"v", core::Json(1)}, {"s", core::Json("x")}}, "0"});
  a.metrics.push_back({"m", {}, {{"v", core::Json(-1)}, {"s", core::Json(nullptr)}}, "0"});
  wasm::SampleResult b;
  b.error = "e";
  b.metrics.push_back({"m", {{"u", "2"}}, {{"v", core::Json(1.5)}, {"b", core::Json(true)}}, "0"});
  EXPECT_EQ(core::json_compact(summarize_parsed_metrics({a, b})),
            R"({"errors":1,"field_keys":["b","s","v"],"metrics":3,"tag_keys":["t","u"],)"
            R"("type_conflicts":{"s":["other","string"],"v":["float","integer"]}})");
}

}  // namespace cmds_tools_test
}  // namespace cv::commands
