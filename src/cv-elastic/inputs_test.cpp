// One configuration file into instances: ids, the log conversion, kept and
// unknown types, global processors, modules, leftovers, input files,
// Winlogbeat event logs, and every warning in the order raised.
#include "cv-elastic/inputs.hpp"

#include <gtest/gtest.h>

#include "support/json.hpp"

namespace cv::elastic {
namespace inputs_test {

using cv::testing::json_value;

// What one mapping gives a test: the instances object and the warnings in the order they were
// raised.
struct Mapped {
  core::Json instances;
  std::vector<std::string> warnings;
};

// Builds the instance from name, YAML and input files and maps it with fresh warnings and keys. A
// failure is recorded with the YAML and full error, and an empty Mapped comes back so that the
// caller's checks fail.
Mapped map_file(std::string_view yaml, BeatKind kind = BeatKind::Filebeat, bool several = false,
                std::vector<BeatInputFile> input_files = {}, std::string name = "filebeat.yml") {
  std::vector<std::string> warnings;
  // Fresh for each call, so a key from one case never pushes a later case onto a suffix.
  BeatInputKeys taken;
  auto result =
      map_beats_inputs(kind, {std::move(name), std::string(yaml), std::move(input_files)}, several, warnings, taken);
  EXPECT_TRUE(result.has_value()) << yaml << (result ? "" : result.error().full());
  if (!result) return {};
  return {std::move(result->instances), std::move(warnings)};
}

// None of the table's files has an output, so this warning from the output step comes before every
// input warning.
constexpr std::string_view kNoOutput = "filebeat.yml: no output imported; attach a route to the layer";

// The warning each log input raises when it is rewritten, with the instance id as written, e.g.
// converted("app").
std::string converted(std::string_view id) {
  return fmt::format(
      "filebeat.yml: input {}: log converted to filestream; files are read again from the start unless their state is "
      "migrated",
      id);
}

TEST(BeatsInputs, Inputs) {
  struct Case {
    std::string_view yaml;
    std::string_view instances;
    std::vector<std::string> warnings;  // after the output step's
  };
  // Ids built from type and position count the entries from 1 ("- 5" is input 6, the last udp is
  // udp-8). Entry labels such as filebeat.inputs[3] count from 0.
  const Case cases[] = {
      // An unnamed log input with a multiline pattern.
      {"filebeat.inputs:\n- paths: [/var/log/*.log]\n  multiline.pattern: '^\\['\n",
       R"({"inputs.log-1":{"options":{"type":"filestream","streams":[{"id":"filestream-log-1","paths":["/var/log/*.log"],
           "parsers":[{"multiline":{"type":"pattern","pattern":"^\\["}}]}]}}})",
       {converted("log-1")}},
      // json: both parsers in order, keys_under_root as the target, the
      // rest named; nested renames; tail_files, backoff_factor, unknown keys.
      {"filebeat.inputs:\n"
       "- type: log\n  id: app\n  json: {keys_under_root: true, message_key: log, overwrite_keys: true, odd: 1}\n"
       "  multiline: {type: count, count_lines: 3, strange: x}\n"
       "  close_inactive: 5m\n  scan_frequency: 10s\n  recursive_glob.enabled: false\n  max_backoff: 10s\n"
       "  backoff_factor: 2\n  tail_files: true\n  zzz: 1\n  fields: {a: 1}\n",
       R"({"inputs.app":{"options":{"type":"filestream","streams":[{"id":"filestream-app",
           "parsers":[{"ndjson":{"target":"","message_key":"log","overwrite_keys":true}},
                      {"multiline":{"type":"count","count_lines":3}}],
           "close":{"on_state_change":{"inactive":"5m"}},
           "prospector":{"scanner":{"check_interval":"10s","recursive_glob":false}},
           "backoff":{"max":"10s"},"fields":{"a":1},"zzz":1}]}}})",
       {converted("app"), "filebeat.yml: input app: json.odd has no ndjson parser equivalent; not imported",
        "filebeat.yml: input app: multiline.strange has no multiline parser equivalent; not imported",
        "filebeat.yml: input app: backoff_factor has no filestream equivalent; not imported",
        "filebeat.yml: input app: tail_files has no filestream equivalent (ignore_inactive comes closest); not imported",
        "filebeat.yml: input app: zzz is not a known log option; kept as is, check it"}},
      // keys_under_root false gives "json"; tail_files false goes quietly;
      // json and multiline that are no tables are dropped.
      {"filebeat.inputs:\n- {id: x, json: {keys_under_root: false}, tail_files: false, multiline: 3}\n",
       R"({"inputs.x":{"options":{"type":"filestream","streams":[{"id":"filestream-x",
           "parsers":[{"ndjson":{"target":"json"}}]}]}}})",
       {converted("x")}},
      // Ids: slugs of id or name; a number falls back to type and position
      // even with a name; an empty slug too, and a word the Beats read as a
      // boolean (off). An enabled that is text is named, not obeyed.
      {"filebeat.inputs:\n"
       "- {type: filestream, id: Web Logs}\n- {type: filestream, id: nginx_access}\n"
       "- {type: filestream, name: Application}\n- {type: filestream, id: 7, name: named}\n"
       "- {type: tcp, id: '%%'}\n- 5\n- {type: udp, enabled: \"false\", index: i}\n- {type: udp, enabled: false, id: off}\n",
       R"({"inputs.web-logs":{"options":{"type":"filestream","streams":[{"id":"filestream-web-logs"}]}},
           "inputs.nginx-access":{"options":{"type":"filestream","streams":[{"id":"filestream-nginx-access"}]}},
           "inputs.application":{"options":{"type":"filestream","streams":[{"id":"filestream-application","name":"Application"}]}},
           "inputs.filestream-4":{"options":{"type":"filestream","streams":[{"id":"filestream-filestream-4","name":"named"}]}},
           "inputs.tcp-5":{"options":{"type":"tcp","streams":[{"id":"tcp-tcp-5"}]}},
           "inputs.udp-7":{"options":{"type":"udp","streams":[{"id":"udp-udp-7"}]}}})",
       {"filebeat.yml: input 6 is not a table; skipped",
        "filebeat.yml: input udp-7: enabled is neither true nor false; taken as enabled, check it",
        "filebeat.yml: input udp-7: index is not imported: Elastic Agent writes data streams",
        "filebeat.yml: input udp-8 is disabled; not imported"}},
      // Unknown types are kept with a warning; an id given again takes the
      // first free suffix, named by both entries, and keeps its input; a
      // disabled repeat takes none.
      {"filebeat.inputs:\n- {type: container, paths: [a]}\n- {type: journald, id: j, a: 1}\n"
       "- {type: journald, id: j, enabled: false}\n- {type: journald, id: j, b: 2}\n- {type: journald, id: j-2, c: 3}\n",
       R"({"inputs.container-1":{"options":{"type":"container","streams":[{"id":"container-container-1","paths":["a"]}]}},
           "inputs.j":{"options":{"type":"journald","streams":[{"id":"journald-j","a":1}]}},
           "inputs.j-2":{"options":{"type":"journald","streams":[{"id":"journald-j-2","b":2}]}},
           "inputs.j-2-2":{"options":{"type":"journald","streams":[{"id":"journald-j-2-2","c":3}]}}})",
       {"filebeat.yml: input container-1: input type container kept as is; Elastic Agent may not run it",
        "filebeat.yml: input j is disabled; not imported",
        "filebeat.yml: filebeat.inputs[3] and filebeat.yml: filebeat.inputs[1] are both inputs.j; the later is imported "
        "as inputs.j-2",
        "filebeat.yml: filebeat.inputs[4] and filebeat.yml: filebeat.inputs[3] are both inputs.j-2; the later is "
        "imported as inputs.j-2-2"}},
      // Global processors in order, on every input; leftovers two levels
      // deep; modules named; a bare key still reported.
      {"fields: {env: prod}\nfields_under_root: true\ntags: [web]\nprocessors:\n- add_cloud_metadata: ~\n"
       "filebeat.inputs:\n- {type: filestream, id: a}\n"
       "filebeat.modules:\n- module: nginx\n- module: system\n- {other: 1}\n"
       "filebeat.config.modules.path: ${path.config}/modules.d/*.yml\n"
       "logging.level: debug\nlogging.to_files: true\nname: shipper\nsetup.kibana:\nqueue: {}\n",
       R"({"inputs.a":{"options":{"type":"filestream","streams":[{"id":"filestream-a"}],
           "processors":[{"add_fields":{"target":"","fields":{"env":"prod"}}},{"add_tags":{"tags":["web"]}},
                         {"add_cloud_metadata":null}]}}})",
       {"filebeat.yml: module nginx needs its Elastic integration package; not imported",
        "filebeat.yml: module system needs its Elastic integration package; not imported",
        "filebeat.yml: module ${path.config}/modules.d/*.yml needs its Elastic integration package; not imported",
        "filebeat.yml: logging.level is not imported", "filebeat.yml: logging.to_files is not imported",
        "filebeat.yml: name is not imported", "filebeat.yml: queue is not imported",
        "filebeat.yml: setup.kibana is not imported"}},
      // fields_under_root without fields is a leftover; fields not a table
      // and tags not a list go without a word; a null module list counts.
      {"fields: x\nfields_under_root: true\ntags: web\nfilebeat.modules: ~\nfilebeat.inputs: {a: 1}\n", "{}",
       {"filebeat.yml: module modules.d needs its Elastic integration package; not imported",
        "filebeat.yml: fields_under_root is not imported"}},
      // Input files not found: named, with the path or "?".
      {"filebeat.config.inputs: {path: inputs.d/*.yml}\n", "{}",
       {"filebeat.yml: filebeat.config.inputs (inputs.d/*.yml) are not imported; import the directory"}},
      {"filebeat.config.inputs.enabled: true\n", "{}",
       {"filebeat.yml: filebeat.config.inputs (?) are not imported; import the directory"}},
      // Credentials an input keeps are named with their place in the file.
      // A keystore or environment reference is no clear text.
      {"filebeat.inputs:\n- {type: httpjson, id: api, auth.basic: {user: u, password: pw}, "
       "request.url: \"https://u:pw@api/x\", auth.oauth2.client.secret: \"${OAUTH_SECRET}\"}\n",
       R"({"inputs.api":{"options":{"type":"httpjson","streams":[{"id":"httpjson-api",
           "auth":{"basic":{"user":"u","password":"pw"},"oauth2":{"client":{"secret":"${OAUTH_SECRET}"}}},
           "request":{"url":"https://u:pw@api/x"}}]}}})",
       {"filebeat.yml: filebeat.inputs[0].auth.basic.password holds a credential in clear text; move it to a Secret",
        "filebeat.yml: filebeat.inputs[0].request.url holds a credential in clear text; move it to a Secret"}},
      // A number a layer cannot hold is dropped; what follows it in a list is
      // still named by its place as written, in an input and in the fields
      // every input gets.
      {"fields: {l: [.nan, {api_key: k}]}\nfilebeat.inputs:\n"
       "- {type: filestream, id: a, fields: {l: [.inf, {password: pw}]}}\n",
       R"({"inputs.a":{"options":{"type":"filestream","streams":[{"id":"filestream-a","fields":{"l":[{"password":"pw"}]}}],
           "processors":[{"add_fields":{"target":"fields","fields":{"l":[{"api_key":"k"}]}}}]}}})",
       {"filebeat.yml: filebeat.inputs[0].fields.l[0] is inf, which a layer cannot hold; not imported",
        "filebeat.yml: filebeat.inputs[0].fields.l[1].password holds a credential in clear text; move it to a Secret",
        "filebeat.yml: fields.l[0] is nan, which a layer cannot hold; not imported",
        "filebeat.yml: fields.l[1].api_key holds a credential in clear text; move it to a Secret"}},
  };
  // Each case checks that the output warning comes first, removes it, and compares the rest in
  // order. The expected instances are parsed, so their spacing and line breaks do not matter.
  for (const auto& c : cases) {
    Mapped got = map_file(c.yaml);
    // An ASSERT, so front() is never read on an empty vector.
    ASSERT_FALSE(got.warnings.empty()) << c.yaml;
    EXPECT_EQ(got.warnings.front(), kNoOutput) << c.yaml;
    got.warnings.erase(got.warnings.begin());
    EXPECT_EQ(got.warnings, c.warnings) << c.yaml;
    EXPECT_EQ(got.instances, json_value(c.instances)) << c.yaml;
  }
}

// The route reaches every input; with several files ids begin with the
// file's slug; the processors' credentials are named once per file.
TEST(BeatsInputs, RouteSeveralAndProcessorCredentials) {
  // several is true, so ids begin with the slug "b" of b.yml, and the logstash output gives the
  // route imported-b.
  Mapped got = map_file(
      "output.logstash.hosts: [ls]\n"
      "processors:\n- add_fields: {fields: {api_key: k}}\n"
      "filebeat.inputs:\n- {type: filestream}\n- {type: filestream, id: m}\n",
      BeatKind::Filebeat, true, {}, "b.yml");
  // The unnamed first input takes type and position, filestream-1, behind the slug. Each stream id
  // is the type, a dash and that instance id.
  EXPECT_EQ(got.instances, json_value(R"({
      "inputs.b-filestream-1":{"options":{"type":"filestream","streams":[{"id":"filestream-b-filestream-1"}],
          "processors":[{"add_fields":{"fields":{"api_key":"k"}}}],"use_output":"imported-b"}},
      "inputs.b-m":{"options":{"type":"filestream","streams":[{"id":"filestream-b-m"}],
          "processors":[{"add_fields":{"fields":{"api_key":"k"}}}],"use_output":"imported-b"}}})"));
  // The api_key is written once, in the global processors that both inputs carry, so it is named
  // once. Nothing else is warned: the output was imported and no input is a log.
  EXPECT_EQ(got.warnings, std::vector<std::string>{
                              "b.yml: processors[0].add_fields.fields.api_key holds a credential in clear text; move it "
                              "to a Secret"});
}

TEST(BeatsInputs, InputFiles) {
  // a.yml repeats the id one, b.yml is a table rather than a list, c.yml is empty, and d.yml gives
  // id twice in one entry.
  const std::vector<BeatInputFile> files{
      {"inputs.d/a.yml", "- {type: filestream, id: one}\n- {type: filestream, id: one, paths: [x]}\n"},
      {"inputs.d/b.yml", "type: filestream\n"},
      {"inputs.d/c.yml", ""},
      {"inputs.d/d.yml", "- {type: filestream, id: d, id: e}\n"},
  };
  // The files come with the instance, so the path x is never matched against their names.
  Mapped got = map_file("filebeat.inputs:\n- {type: filestream, id: main}\nfilebeat.config.inputs.path: x\n",
                        BeatKind::Filebeat, false, files);
  EXPECT_EQ(got.instances, json_value(R"({
      "inputs.main":{"options":{"type":"filestream","streams":[{"id":"filestream-main"}]}},
      "inputs.one":{"options":{"type":"filestream","streams":[{"id":"filestream-one"}]}},
      "inputs.one-2":{"options":{"type":"filestream","streams":[{"id":"filestream-one-2","paths":["x"]}]}},
      "inputs.e":{"options":{"type":"filestream","streams":[{"id":"filestream-e"}]}}})"));
  // Every file's own warnings come before the collision in a.yml, which is named by file and
  // index; d.yml's entry becomes inputs.e.
  EXPECT_EQ(got.warnings, (std::vector<std::string>{
                              std::string(kNoOutput),
                              "inputs.d/b.yml: not a list of inputs; skipped",
                              "inputs.d/c.yml: not a list of inputs; skipped",
                              "inputs.d/d.yml: [0].id is given twice; the later value is kept",
                              "inputs.d/a.yml: [1] and inputs.d/a.yml: [0] are both inputs.one; the later is "
                              "imported as inputs.one-2",
                          }));

  // Disabled, the input files are not imported (nor asked for), as a
  // disabled input is not; "false" as text does not disable.
  Mapped disabled = map_file("filebeat.inputs:\n- {type: filestream, id: main}\n"
                             "filebeat.config.inputs: {enabled: false, path: x}\n",
                             BeatKind::Filebeat, false, files);
  // A disabled filebeat.config.inputs leaves the supplied files out entirely: none of their skips
  // or collisions are warned.
  EXPECT_EQ(disabled.instances, json_value(R"({
      "inputs.main":{"options":{"type":"filestream","streams":[{"id":"filestream-main"}]}}})"));
  EXPECT_EQ(disabled.warnings, (std::vector<std::string>{
                                   std::string(kNoOutput),
                                   "filebeat.yml: filebeat.config.inputs is disabled; not imported",
                               }));
  // Only a.yml is supplied here, so the two instances are its repeated ids.
  Mapped text_false = map_file("filebeat.config.inputs: {enabled: 'false', path: x}\n", BeatKind::Filebeat, false,
                               {files[0]});
  EXPECT_EQ(text_false.instances.size(), 2u);  // inputs.one and inputs.one-2
  // Index 1 is the warning right after the output's: the unclear enabled is named before a.yml's
  // collision.
  EXPECT_EQ(text_false.warnings.at(1),
            "filebeat.yml: filebeat.config.inputs.enabled is neither true nor false; taken as enabled, check it");
  // The Beats read "no" as false.
  Mapped word_no = map_file("filebeat.config.inputs: {enabled: no, path: x}\n", BeatKind::Filebeat, false, files);
  // enabled: no disables the files, and there are no inputs of its own, so nothing is imported.
  EXPECT_EQ(word_no.instances, json_value("{}"));
  EXPECT_EQ(word_no.warnings.back(), "filebeat.yml: filebeat.config.inputs is disabled; not imported");

  // A fault in an input file ends the mapping, labelled with its name.
  std::vector<std::string> warnings;
  BeatInputKeys taken;
  // The broken flow list sits in the input file, so the error carries that file's name and not
  // filebeat.yml.
  auto bad = map_beats_inputs(BeatKind::Filebeat,
                              {"filebeat.yml", "filebeat.config.inputs.path: x\n", {{"inputs.d/x.yml", "- [\n"}}}, false,
                              warnings, taken);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().full().starts_with("inputs.d/x.yml: not valid YAML: ")) << bad.error().full();
}

// The words and numbers the Beats read in YAML 1.1 decide as they do there:
// an input written enabled: off is not imported, one written yes is; the
// switches of a log input follow; numbers reach the stream as the Beats
// hold them.
TEST(BeatsInputs, ScalarsAsTheBeatsReadThem) {
  struct Case {
    std::string_view enabled;
    bool imported;
    bool named;  // the value is neither true nor false
  };
  // Case matters: Off and False disable while oFF is named. A quoted 'off', an environment
  // reference and 0 are not booleans and are named. An empty value and ~ are null and count as
  // enabled without a word.
  const Case cases[] = {
      {"off", false, false}, {"Off", false, false}, {"NO", false, false},   {"n", false, false},
      {"False", false, false}, {"on", true, false}, {"yes", true, false},  {"Y", true, false},
      {"", true, false},       {"~", true, false},   {"'off'", true, true}, {"\"${APP_ENABLED}\"", true, true},
      {"0", true, true},       {"oFF", true, true},
  };
  for (const auto& c : cases) {
    // The value is put in unquoted, so an empty enabled leaves "enabled: " and YAML reads null.
    const std::string yaml = fmt::format(
        "filebeat.inputs:\n- type: filestream\n  id: app\n  enabled: {}\n  paths: [/var/log/app.log]\n", c.enabled);
    Mapped got = map_file(yaml);
    EXPECT_EQ(got.instances.contains("inputs.app"), c.imported) << c.enabled;
    std::vector<std::string> want{std::string(kNoOutput)};
    // No case is both disabled and named, so at most one of these two warnings is added.
    if (!c.imported) want.push_back("filebeat.yml: input app is disabled; not imported");
    if (c.named)
      want.push_back("filebeat.yml: input app: enabled is neither true nor false; taken as enabled, check it");
    EXPECT_EQ(got.warnings, want) << c.enabled;
  }

  // YAML 1.1 forms: yes and on are true, Y sets tail_files, 0x4000 is 16384, 10_485_760 drops its
  // underscores, 0660 is octal 6·64+6·8 = 432, and 1:30 stays text.
  Mapped got = map_file(
      "fields: {env: prod}\nfields_under_root: yes\n"
      "filebeat.inputs:\n"
      "- type: log\n  id: api\n  paths: [/var/log/api/*.json]\n  json.keys_under_root: on\n  tail_files: Y\n"
      "  harvester_buffer_size: 0x4000\n  max_bytes: 10_485_760\n  close_inactive: 1:30\n"
      "- type: unix\n  id: sock\n  path: /run/app.sock\n  mode: 0660\n");
  // The renames are shown too: harvester_buffer_size becomes buffer_size and max_bytes becomes
  // message_max_bytes. keys_under_root true gives the empty ndjson target.
  EXPECT_EQ(got.instances, json_value(R"({
      "inputs.api":{"options":{"type":"filestream","streams":[{"id":"filestream-api","paths":["/var/log/api/*.json"],
          "parsers":[{"ndjson":{"target":""}}],"buffer_size":16384,"message_max_bytes":10485760,
          "close":{"on_state_change":{"inactive":"1:30"}}}],
          "processors":[{"add_fields":{"target":"","fields":{"env":"prod"}}}]}},
      "inputs.sock":{"options":{"type":"unix","streams":[{"id":"unix-sock","path":"/run/app.sock","mode":432}],
          "processors":[{"add_fields":{"target":"","fields":{"env":"prod"}}}]}}})"));
  EXPECT_EQ(got.warnings,
            (std::vector<std::string>{
                std::string(kNoOutput), converted("api"),
                "filebeat.yml: input api: tail_files has no filestream equivalent (ignore_inactive comes closest); "
                "not imported"}));
}

TEST(BeatsInputs, Winlogbeat) {
  // The entry's type: other is dropped without a warning, "Setup" is a bare string, and
  // filebeat.inputs in a Winlogbeat file is a leftover.
  Mapped got = map_file(
      "winlogbeat.event_logs:\n- name: Security\n  type: other\n- {name: Application, enabled: false}\n- Setup\n"
      "filebeat.inputs:\n- {type: log}\n",
      BeatKind::Winlogbeat, false, {}, "winlogbeat.yml");
  EXPECT_EQ(got.instances, json_value(R"({
      "inputs.security":{"options":{"type":"winlog","streams":[{"id":"winlog-security","name":"Security"}]}}})"));
  // The leftover filebeat.inputs is warned before the event log entries, though it is written
  // after them.
  EXPECT_EQ(got.warnings, (std::vector<std::string>{
                              "winlogbeat.yml: no output imported; attach a route to the layer",
                              "winlogbeat.yml: filebeat.inputs is not imported",
                              "winlogbeat.yml: input application is disabled; not imported",
                              "winlogbeat.yml: input 3 is not a table; skipped",
                          }));
}

// One channel listed several times with different filters, as Windows
// hosts' configurations do: every entry is an input of its own, none lost.
TEST(BeatsInputs, WinlogbeatChannelsListedTwice) {
  // The ids are slugs of the channel names: lower case, with the slash and capitals of the Sysmon
  // channel made into dashes.
  Mapped got = map_file(
      "winlogbeat.event_logs:\n"
      "  - name: Application\n    ignore_older: 72h\n"
      "  - name: Security\n    event_id: 4624, 4625, 4634, 4647, 4672\n"
      "  - name: System\n    level: critical, error, warning\n"
      "  - name: Security\n    event_id: 4688, 5140, 5156, 1102, 4740\n"
      "  - name: System\n    event_id: 7045\n"
      "  - name: Security\n    event_id: 5038, 6281\n"
      "  - name: Microsoft-Windows-Sysmon/Operational\n",
      BeatKind::Winlogbeat, false, {}, "winlogbeat.yml");
  // event_id 7045 stays a number, while the comma lists stay text, as written.
  EXPECT_EQ(got.instances, json_value(R"({
      "inputs.application":{"options":{"type":"winlog","streams":[{"id":"winlog-application","name":"Application",
          "ignore_older":"72h"}]}},
      "inputs.security":{"options":{"type":"winlog","streams":[{"id":"winlog-security","name":"Security",
          "event_id":"4624, 4625, 4634, 4647, 4672"}]}},
      "inputs.system":{"options":{"type":"winlog","streams":[{"id":"winlog-system","name":"System",
          "level":"critical, error, warning"}]}},
      "inputs.security-2":{"options":{"type":"winlog","streams":[{"id":"winlog-security-2","name":"Security",
          "event_id":"4688, 5140, 5156, 1102, 4740"}]}},
      "inputs.system-2":{"options":{"type":"winlog","streams":[{"id":"winlog-system-2","name":"System",
          "event_id":7045}]}},
      "inputs.security-3":{"options":{"type":"winlog","streams":[{"id":"winlog-security-3","name":"Security",
          "event_id":"5038, 6281"}]}},
      "inputs.microsoft-windows-sysmon-operational":{"options":{"type":"winlog","streams":[
          {"id":"winlog-microsoft-windows-sysmon-operational","name":"Microsoft-Windows-Sysmon/Operational"}]}}})"));
  // Each repeat names the entry that holds the base key: event_logs[5] pairs with [1], and it
  // takes -3 because -2 is already held by [3].
  EXPECT_EQ(got.warnings,
            (std::vector<std::string>{
                "winlogbeat.yml: no output imported; attach a route to the layer",
                "winlogbeat.yml: winlogbeat.event_logs[3] and winlogbeat.yml: winlogbeat.event_logs[1] are both "
                "inputs.security; the later is imported as inputs.security-2",
                "winlogbeat.yml: winlogbeat.event_logs[4] and winlogbeat.yml: winlogbeat.event_logs[2] are both "
                "inputs.system; the later is imported as inputs.system-2",
                "winlogbeat.yml: winlogbeat.event_logs[5] and winlogbeat.yml: winlogbeat.event_logs[1] are both "
                "inputs.security; the later is imported as inputs.security-3",
            }));

  // The keys an import gave from earlier files count too.
  BeatInputKeys taken{{"inputs.security", "a.yml: winlogbeat.event_logs[0]"}};
  std::vector<std::string> warnings;
  // A second file of the same import, sharing `taken` with the earlier one.
  auto later = map_beats_inputs(BeatKind::Winlogbeat, {"b.yml", "winlogbeat.event_logs: [{name: Security}]\n", {}},
                                false, warnings, taken);
  ASSERT_TRUE(later.has_value());
  // The map holds one instance, so begin() is it.
  EXPECT_EQ(later->instances.begin().key(), "inputs.security-2");
  EXPECT_EQ(warnings.back(), "b.yml: winlogbeat.event_logs[0] and a.yml: winlogbeat.event_logs[0] are both "
                             "inputs.security; the later is imported as inputs.security-2");
  // The new key is recorded with its entry, so a third file would skip -2 as well.
  EXPECT_EQ(taken.at("inputs.security-2"), "b.yml: winlogbeat.event_logs[0]");
}

TEST(BeatsInputs, Faults) {
  std::vector<std::string> warnings;
  BeatInputKeys taken;
  auto list =
      map_beats_inputs(BeatKind::Filebeat, {"filebeat.yml", "- filebeat.inputs\n", {}}, false, warnings, taken);
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().full(), "filebeat.yml: the top level is not a table");
  // An empty document reads as null, which is not a table either.
  auto empty = map_beats_inputs(BeatKind::Filebeat, {"filebeat.yml", "", {}}, false, warnings, taken);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().full(), "filebeat.yml: the top level is not a table");
  auto yaml = map_beats_inputs(BeatKind::Filebeat, {"filebeat.yml", "filebeat: [\n", {}}, false, warnings, taken);
  ASSERT_FALSE(yaml.has_value());
  EXPECT_TRUE(yaml.error().full().starts_with("filebeat.yml: not valid YAML: ")) << yaml.error().full();
  // None of the three failures reached the output step, so not even its warning was raised.
  EXPECT_TRUE(warnings.empty());
}

}  // namespace inputs_test
}  // namespace cv::elastic
