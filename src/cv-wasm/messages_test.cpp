/*
 * Tests for the plug-in messages: the exact request text, reading and JSON-mode printing of
 * Telegraf and VRL replies, the readers' refusal messages with their positions, the nesting limit,
 * plug-in error texts and duration formatting. The last test runs every stored case through
 * outcome(), which picks a reader by name and prints either the record's JSON form or the error
 * message, in the same shape as the expected text built from the case.
 */
#include "cv-wasm/messages.hpp"

#include <string>

#include <gtest/gtest.h>

#include "cv-core/json_read.hpp"
#include "cv-wasm/plugin_error.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::wasm {
namespace messages_test {

// The read result is dereferenced unchecked, so a malformed literal here breaks the test itself
// rather than being a tested case.
Json parse(std::string_view text) { return *core::read_json(text); }

TEST(PluginMessages, RequestBytes) {
  TelegrafParseRequest t;
  t.parser = "json_v2";
  t.config_toml = "[[x]]\n\"q\"\t\x01";
  t.default_time = "2024-01-02T03:04:05Z";
  // The second sample has an empty name and empty data, which are still written as "" members.
  t.samples = {{"a.json", "e30="}, {"", ""}};
  EXPECT_EQ(serialize_telegraf_request(t),
            R"({"abi":1,"parser":"json_v2","config_toml":"[[x]]\n\"q\"\t\u0001","default_time":"2024-01-02T03:04:05Z",)"
            R"("samples":[{"name":"a.json","data_b64":"e30="},{"name":"","data_b64":""}]})");
  // Setting metric_name and clearing default_time shows each optional member appearing or
  // vanishing on its own; with no samples the list is written as [].
  t.metric_name = "m";
  t.default_time.reset();
  t.samples.clear();
  EXPECT_EQ(serialize_telegraf_request(t),
            R"({"abi":1,"parser":"json_v2","config_toml":"[[x]]\n\"q\"\t\u0001","metric_name":"m","samples":[]})");

  VrlRequest v;
  v.program = ".a = 1";
  // With no events, no optional members and no tables, only the three fixed members appear.
  EXPECT_EQ(serialize_vrl_request(v), R"({"abi":1,"program":".a = 1","events":[]})");
  // The expected text shows the event's keys sorted, the -0 read here without negative_zero_float
  // printed as 0, and 1.0 kept as a float.
  v.events = {parse(R"({"b":1.0,"a":-0,"é":"x"})"), Json(5)};
  v.default_time = "2024-01-02T03:04:05+01:00";
  v.timezone = "Europe/Berlin";
  v.enrichment_tables["z"] = {parse(R"({"k":"v","c":1})")};
  // A table with an empty name and no rows prints as "":[] ahead of "z".
  v.enrichment_tables[""] = {};
  EXPECT_EQ(serialize_vrl_request(v),
            R"({"abi":1,"program":".a = 1","events":[{"a":0,"b":1.0,"é":"x"},5],)"
            R"("default_time":"2024-01-02T03:04:05+01:00","timezone":"Europe/Berlin",)"
            R"("enrichment_tables":{"":[],"z":[{"c":1,"k":"v"}]}})");
}

TEST(PluginMessages, TelegrafRepliesReadAndPrinted) {
  // The reply carries an unknown top-level "x", an unknown "extra" inside a metric, the tag "t"
  // twice and a trailing newline; all are accepted.
  auto ok = parse_raw_response(
      "{\"abi\":1,\"x\":[1,{\"y\":null}],\"results\":[{\"sample\":\"a\",\"metrics\":[{\"name\":\"m\",\"tags\":{\"t\":\"1\",\"t\":\"2\"},"
      "\"fields\":{\"i\":5,\"f\":5.0,\"z\":-0,\"n\":null},\"time\":\"0\",\"extra\":1}]}],\"parsers\":[\"csv\"]}\n");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->abi, 1u);
  ASSERT_TRUE(ok->results);
  const Metric& m = ok->results->at(0).metrics.at(0);
  // Of the repeated keys, the last value is kept.
  EXPECT_EQ(m.tags.at("t"), "2");
  EXPECT_TRUE(m.fields.at("i").is_number_unsigned());
  EXPECT_TRUE(m.fields.at("f").is_number_float());
  // With negative_zero_float in the reply options, -0 reads as a float, while 5 stays unsigned and
  // 5.0 stays a float.
  EXPECT_TRUE(m.fields.at("z").is_number_float());
  TelegrafParseResponse resp{ok->abi, ok->telegraf_version, *ok->results};
  // The printed form fills the defaulted members (line_protocol "", warnings [], error null,
  // telegraf_version ""), sorts keys and prints the float -0 as -0.0.
  EXPECT_EQ(core::json_compact(serialize_telegraf_response(resp)),
            R"({"abi":1,"results":[{"error":null,"line_protocol":"","metrics":[{"fields":{"f":5.0,"i":5,"n":null,"z":-0.0},)"
            R"("name":"m","tags":{"t":"2"},"time":"0"}],"sample":"a","warnings":[]}],"telegraf_version":""})");

  // A null optional list reads as absent, not as empty.
  auto only_abi = parse_raw_response(R"({"abi":1,"results":null})");
  ASSERT_TRUE(only_abi);
  EXPECT_FALSE(only_abi->results);
}

TEST(PluginMessages, ReplyRefusals) {
  struct Case {
    const char* reply;
    const char* message;
  };
  const Case telegraf[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n", "EOF while parsing a value at line 2 column 0"},
      {R"({"error":"no"})", "missing field `abi` at line 1 column 14"},
      {R"({"abi":1,"abi":1})", "duplicate field `abi` at line 1 column 14"},
      // serde_json places it after the white space that follows the key.
      {R"({"abi":1,"abi" :1})", "duplicate field `abi` at line 1 column 15"},
      {R"({"abi":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 9"},
      {R"({"abi":1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 10"},
      {R"({"abi":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 17"},
      {R"({"abi":1,"telegraf_version":null})", "invalid type: null, expected a string at line 1 column 32"},
      {R"({"abi":1} {})", "trailing characters at line 1 column 11"},
      // A record may be written as a list, as serde reads it.
      {R"([])", "invalid length 0, expected struct RawResponse with 5 elements at line 1 column 2"},
      {R"({"abi":1,"results":[{"sample":"a","metrics":null}]})",
       "invalid type: null, expected a sequence at line 1 column 48"},
      {R"({"abi":1,"results":[{"sample":"a","metrics":[{"name":"m","tags":{"t":5},"time":"0"}]}]})",
       "invalid type: integer `5`, expected a string at line 1 column 70"},
      {R"({"abi":1,"results":[{"sample":"a","metrics":[{"name":"m"}]}]})", "missing field `time` at line 1 column 57"},
      {R"({"abi":1,"results":[{}]})", "missing field `sample` at line 1 column 22"},
      {R"({"abi":1,"error":"a","error":null})", "duplicate field `error` at line 1 column 28"},
  };
  for (const auto& c : telegraf) {
    auto r = parse_raw_response(c.reply);
    // ASSERT stops the test at the first reply that is wrongly accepted, since r.error() would not
    // be valid for it.
    ASSERT_FALSE(r) << c.reply;
    EXPECT_EQ(r.error(), c.message) << c.reply;
  }
  // These cover a missing required boolean, null for a boolean, a missing "event" inside a result,
  // a negative code against u64 and a missing "primary" inside a label.
  const Case vrl[] = {
      {R"({"abi":1,"vector_version":"v","vrl_version":"r"})", "missing field `compiled` at line 1 column 48"},
      {R"({"abi":1,"vector_version":"v","vrl_version":"r","compiled":null})",
       "invalid type: null, expected a boolean at line 1 column 63"},
      {R"({"abi":1,"vector_version":"v","vrl_version":"r","compiled":true,"results":[{"dropped":false}]})",
       "missing field `event` at line 1 column 92"},
      {R"({"abi":1,"vector_version":"v","vrl_version":"r","compiled":true,"diagnostics":[{"severity":"e","code":-1,"message":"m"}]})",
       "invalid value: integer `-1`, expected u64 at line 1 column 104"},
      {R"({"abi":1,"vector_version":"v","vrl_version":"r","compiled":true,"diagnostics":[{"severity":"e","code":1,"message":"m","labels":[{"message":"l","start":0,"end":1}]}]})",
       "missing field `primary` at line 1 column 161"},
  };
  for (const auto& c : vrl) {
    auto r = parse_vrl_response(c.reply);
    ASSERT_FALSE(r) << c.reply;
    EXPECT_EQ(r.error(), c.message) << c.reply;
  }
}

TEST(PluginMessages, NestingLimitCountsTheReplyObject) {
  // Builds a reply whose field "f" holds `arrays` empty arrays nested inside each other.
  auto nested = [](int arrays) {
    return R"({"abi":1,"results":[{"sample":"a","metrics":[{"name":"m","time":"0","fields":{"f":)" + std::string(arrays, '[') +
           std::string(arrays, ']') + "}}]}]}";
  };
  // The reply, results, a result, metrics, a metric and fields are six levels.
  EXPECT_TRUE(parse_raw_response(nested(121)));
  // Six levels plus 122 arrays make 128, one past the depth limit of 127; the 121 arrays above
  // make exactly 127 and are accepted.
  auto deep = parse_raw_response(nested(122));
  ASSERT_FALSE(deep);
  EXPECT_TRUE(deep.error().starts_with("recursion limit exceeded")) << deep.error();
}

TEST(PluginMessages, VrlRepliesReadAndPrinted) {
  // "abi" of the wrong type is skipped, and an empty error string still gives a present optional.
  auto rejection = parse_vrl_rejection(R"({"error":"","abi":"x"})");
  ASSERT_TRUE(rejection);
  EXPECT_EQ(*rejection, std::optional<std::string>(""));
  // A null error is a successful read with no error text.
  auto none = parse_vrl_rejection(R"({"error":null,"abi":1})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // An error member of the wrong type fails the read; column 10 is just after the 5.
  auto bad = parse_vrl_rejection(R"({"error":5})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid type: integer `5`, expected a string at line 1 column 10");

  // The unknown "error" member is skipped, and abi 2 passes because the reader checks only the
  // type, not the value.
  auto minimal = parse_vrl_response(R"({"abi":2,"vector_version":"0.40","vrl_version":"0.19","compiled":false,"error":null})");
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_EQ(core::json_compact(serialize_vrl_response(*minimal)),
            R"({"abi":2,"compiled":false,"diagnostics":[],"diagnostics_text":"","results":[],"vector_version":"0.40","vrl_version":"0.19"})");

  // The unknown "x" in a label and "output2" in a result are skipped; the first result has no
  // output and the second no error.
  auto full = parse_vrl_response(
      R"({"abi":1,"vector_version":"v","vrl_version":"r","compiled":true,)"
      R"("diagnostics":[{"severity":"warning","code":7,"message":"m","labels":[{"message":"l","primary":true,"start":1,"end":2,"x":0}]}],)"
      R"("results":[{"event":null,"dropped":true,"error":"e"},{"event":{"b":1,"a":2},"output":{"z":[1]},"dropped":false,"output2":1}]})");
  ASSERT_TRUE(full) << full.error();
  // The missing output and error print as null, the event's keys are sorted and the empty notes
  // prints as [].
  EXPECT_EQ(core::json_compact(serialize_vrl_response(*full)),
            R"({"abi":1,"compiled":true,"diagnostics":[{"code":7,"labels":[{"end":2,"message":"l","primary":true,"start":1}],)"
            R"("message":"m","notes":[],"severity":"warning"}],"diagnostics_text":"","results":[)"
            R"({"dropped":true,"error":"e","event":null,"output":null},{"dropped":false,"error":null,"event":{"a":2,"b":1},"output":{"z":[1]}}],)"
            R"("vector_version":"v","vrl_version":"r"})");
}

TEST(PluginErrors, DisplayAndDebugTexts) {
  ModuleId id = module_digest("abc");
  PluginError timeout{PluginError::Kind::Timeout};
  timeout.timeout = std::chrono::seconds(5);
  PluginError exit{PluginError::Kind::Exit};
  exit.code = 3;
  exit.stderr_text = "bad input";
  // A trap without stderr text still prints "; stderr: " with nothing after it.
  PluginError trap{PluginError::Kind::Trap, "unreachable"};
  PluginError not_loaded{PluginError::Kind::NotLoaded};
  not_loaded.module = id;
  struct Case {
    PluginError e;
    const char* display;
  };
  const Case cases[] = {
      {PluginError::compile("bad magic"), "compiling the module: bad magic"},
      {not_loaded, "module ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad is not loaded"},
      {PluginError::instantiate("x"), "instantiating the module: x"},
      {timeout, "the module ran longer than 5s"},
      {PluginError{PluginError::Kind::OutOfFuel}, "the module ran out of fuel"},
      {exit, "the module exited with code 3: bad input"},
      {trap, "the module trapped: unreachable; stderr: "},
      {PluginError::invalid_request("abi 2 is not supported, this host speaks 1"),
       "invalid request: abi 2 is not supported, this host speaks 1"},
      {PluginError::rejected("no parser csvv"), "no parser csvv"},
      {PluginError::response("no results"), "invalid module response: no results"},
      {PluginError::cache("/c/wasm/compiled", "Permission denied (os error 13)"),
       "module cache /c/wasm/compiled: Permission denied (os error 13)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.e.display(), c.display);
  EXPECT_EQ(exit.debug(), "Exit { code: 3, stderr: \"bad input\" }");
  EXPECT_EQ(id.debug(), "ModuleId(ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad)");
  // cases[10] is the cache error; converting it to a core error keeps the same full text.
  EXPECT_EQ(plugin_error_to_error(cases[10].e).full(), cases[10].display);
}

TEST(PluginErrors, HumanDurations) {
  using namespace std::chrono_literals;
  EXPECT_EQ(human_duration(5s), "5s");
  // 1500ms prints as 1.5s and 1001us as 1.001ms, each in the largest unit the cases show; zero
  // prints as 0ns.
  EXPECT_EQ(human_duration(1500ms), "1.5s");
  EXPECT_EQ(human_duration(250ms), "250ms");
  EXPECT_EQ(human_duration(1001us), "1.001ms");
  EXPECT_EQ(human_duration(3us), "3µs");
  EXPECT_EQ(human_duration(7ns), "7ns");
  EXPECT_EQ(human_duration(0ns), "0ns");
}

// The reply readers against serde_json reading a Rust mirror of the records
// (tests/data/reply-cases.json, written by scripts/gen-typed-cases): the same
// record, or the same message at the same line and column.
Json raw_json(const RawResponse& r) {
  // Absent results and parsers print as null rather than [], so the comparison tells a missing
  // list from an empty one.
  Json results = nullptr, parsers = nullptr;
  if (r.results) {
    results = Json::array();
    for (const auto& s : *r.results) results.push_back(serialize_sample_result(s));
  }
  if (r.parsers) {
    parsers = Json::array();
    for (const auto& p : *r.parsers) parsers.push_back(p);
  }
  return Json{{"abi", r.abi},         {"telegraf_version", r.telegraf_version}, {"results", std::move(results)},
              {"parsers", parsers}, {"error", r.error ? Json(*r.error) : Json(nullptr)}};
}

std::string outcome(const std::string& reader, std::string_view input) {
  // Both outcomes become one string, "ok: " plus compact JSON or "error: " plus the message, so a
  // wrong success and a wrong message fail the same comparison.
  auto text = [](auto read, auto form) -> std::string {
    if (!read) return "error: " + read.error();
    return "ok: " + core::json_compact(form(*read));
  };
  if (reader == "raw") return text(parse_raw_response(input), raw_json);
  // Any reader name other than "raw" and "rejection" falls through to the VRL response reader.
  if (reader == "rejection")
    return text(parse_vrl_rejection(input), [](const auto& e) { return Json{{"error", e ? Json(*e) : Json(nullptr)}}; });
  return text(parse_vrl_response(input), serialize_vrl_response);
}

TEST(PluginMessages, RepliesReadAsSerdeReadsThem) {
  const auto dir = cv::testing::source_data_dir();
  const Json cases = cv::testing::json_value(cv::testing::read_whole_file(dir / "reply-cases.json"));
  ASSERT_TRUE(cases.is_array());
  // read counts cases whose expected outcome is a successful read.
  std::size_t failures = 0, read = 0;
  int rewritten = 0;
  for (const Json& c : cases) {
    const auto& input = c["input"].get_ref<const std::string&>();
    std::string want;
    if (c.contains("ok")) {
      ++read;
      // The expected record in our JSON form: read without a depth limit.
      core::JsonReader r(c["ok"].get_ref<const std::string&>(), {.depth_limit = 100000, .negative_zero_float = true});
      Json value;
      ASSERT_TRUE(r.value(value) && r.finish());
      want = "ok: " + core::json_compact(value);
    } else {
      // The expected message is passed through with_our_float_words before the comparison, with
      // rewritten handed along to it.
      want = "error: " + *cv::testing::with_our_float_words(c["error"].get<std::string>(), rewritten);
    }
    const std::string got = outcome(c["reader"].get<std::string>(), input);
    EXPECT_EQ(got, want) << c["reader"].get<std::string>() << " " << input;
    // After more than 300 mismatches the loop stops, bounding the output when the readers differ
    // widely.
    if (got != want && ++failures > 300) break;
  }
  // Guards against a short case file: at least 900 cases, of which at least 200 are successful
  // reads.
  EXPECT_GE(cases.size(), 900u);
  EXPECT_GE(read, 200u);
}

}  // namespace messages_test
}  // namespace cv::wasm
