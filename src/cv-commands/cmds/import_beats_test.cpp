// `import filebeat` and `import winlogbeat` end to end in a temporary
// working copy: which files are read, input files, names, the layer with
// its route and secret files, both outputs, every error with nothing
// written, and hostile files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include "cv-core/text.hpp"
#include "cv-spec/import/sources.hpp"
#include "cv-spec/spec_file.hpp"
#include "support/import_run.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::commands {
namespace import_beats_test {

namespace fs = std::filesystem;

// Test fixture over the shared import working copy: write and read take paths relative to the
// working copy and prefix them with "wc/" inside the temporary directory, so test text can name
// files the way the import output names them.
struct Beats : cv::testing::ImportWorkingCopy {
  void write(std::string_view rel, std::string_view text) const { dir.write(fmt::format("wc/{}", rel), text); }
  std::string read(std::string_view rel) const { return dir.read(fmt::format("wc/{}", rel)); }

  // The files an import wrote: below layers, routes and secrets.
  std::vector<std::string> files() const {
    // Every path is made relative to the working-copy root, so the list compares directly against
    // the "path" and "files" values the import reports.
    std::vector<std::string> out;
    // The recursive walk needs a layers directory: the standard iterator throws when it is absent,
    // so files() is only called after an import that succeeded.
    for (const auto& entry : fs::recursive_directory_iterator(wc() / "layers", fs::directory_options::none))
      if (entry.is_regular_file()) out.push_back(entry.path().lexically_relative(wc()).string());
    // Routes and secrets are flat directories and either may be missing, hence the existence check
    // and the non-recursive walk.
    for (std::string_view kind : {"routes", "secrets"})
      if (fs::exists(wc() / kind))
        for (const auto& entry : fs::directory_iterator(wc() / kind))
          out.push_back(entry.path().lexically_relative(wc()).string());
    // Sorted so the comparison does not depend on the order in which the directory walk returns
    // its entries.
    std::ranges::sort(out);
    return out;
  }
};

// The warning every `type: log` input earns when it becomes a filestream input; several tests
// format it into their expected output.
constexpr std::string_view kConverted =
    "log converted to filestream; files are read again from the start unless their state is migrated";

// Directory import picks up only filebeat.yml: notes.yaml has the wrong name, the hidden file and
// the upper-case extension are skipped, and the FIFO must never be opened. The single log input
// becomes a filestream instance with one route and no secrets.
TEST(ImportBeats, DirectoryRulesAndTheLayer) {
  Beats b;
  b.write("beats/filebeat.yml",
          "filebeat.inputs:\n"
          "- type: log\n"
          "  id: nginx\n"
          "  paths: [/var/log/nginx/*.log]\n"
          "output.logstash:\n"
          "  hosts: [\"ls:5044\"]\n");
  b.write("beats/notes.yaml", "just notes\n");
  b.write("beats/.filebeat.yml", "filebeat.inputs: [{type: filestream, id: hidden}]\n");
  b.write("beats/filebeat.YML", "filebeat.inputs: [{type: filestream, id: upper}]\n");
  // Opening a FIFO would block: it is never a candidate.
  ASSERT_EQ(::mkfifo((b.wc() / "beats/fifo.yml").c_str(), 0600), 0);

  // No selector is given, so the layer below is written with `selector = {}`; the owner comes from
  // --owner and the precedence is the default 400.
  auto run = b.run({"import", "filebeat", "beats", "--owner", "web"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The layer is named after the directory ("beats"), while the source shown is the one file that
  // was read.
  EXPECT_EQ(run.out, fmt::format("filebeat.yml \u2192 layers/imported/beats.toml (1 instance(s))\n"
                                 "  + routes/imported-filebeat.toml\n"
                                 "  warning: filebeat.yml: input nginx: {}\n",
                                 kConverted));
  EXPECT_EQ(b.read("layers/imported/beats.toml"),
            "apiVersion = \"v1\"\n"
            "kind = \"Layer\"\n"
            "\n"
            "[metadata]\n"
            "name = \"imported-beats\"\n"
            "owner = \"web\"\n"
            "description = \"Imported from filebeat.yml\"\n"
            "\n"
            "[spec]\n"
            "precedence = 400\n"
            "agentKind = \"elastic-agent\"\n"
            "routes = [\"imported-filebeat\"]\n"
            "selector = {}\n"
            "\n"
            "[spec.instances.\"inputs.nginx\".options]\n"
            "type = \"filestream\"\n"
            "use_output = \"imported-filebeat\"\n"
            "\n"
            "[[spec.instances.\"inputs.nginx\".options.streams]]\n"
            "id = \"filestream-nginx\"\n"
            "paths = [\"/var/log/nginx/*.log\"]\n");
  // The route's bytes are the output step's concern; here, that it is there.
  EXPECT_NE(b.read("routes/imported-filebeat.toml").find("[spec.output]\nhosts = [\"ls:5044\"]\ntype = \"logstash\"\n"),
            std::string::npos);
  // Exactly two files are written: neither the skipped candidates nor the FIFO leave any trace
  // below layers, routes or secrets.
  EXPECT_EQ(b.files(), (std::vector<std::string>{"layers/imported/beats.toml", "routes/imported-filebeat.toml"}));

  // A hidden file given as PATH is read; the layer is named after its stem.
  auto hidden = b.run({"import", "filebeat", "beats/.filebeat.yml"});
  ASSERT_EQ(hidden.exit_code, 0) << hidden.err;
  EXPECT_EQ(hidden.out,
            ".filebeat.yml \u2192 layers/imported/filebeat.toml (1 instance(s))\n"
            "  warning: .filebeat.yml: no output imported; attach a route to the layer\n");
  EXPECT_NE(b.read("layers/imported/filebeat.toml").find("\"inputs.hidden\""), std::string::npos);
}

// Several files: ids begin with each file's slug, one route per file in
// file order, secrets after the routes, the description names them all;
// the same id from two files is kept from the later one.
TEST(ImportBeats, SeveralFilesRoutesAndSecrets) {
  Beats b;
  // An input with neither type nor id defaults to log and is numbered by its 1-based position.
  // With the file slug "a" in front, it becomes inputs.a-log-1.
  b.write("cfg/a.yml",
          "filebeat.inputs:\n- paths: [/a]\n"
          "output.elasticsearch: {hosts: [\"https://es:9200\"], username: elastic, password: hunter2}\n");
  // The `${KEY_PASS}` value is a reference, not a literal, yet it still becomes a Secret. The
  // secret name joins "imported", the slug "b" and the key path with dots turned into underscores:
  // imported_b_ssl_key_passphrase.
  b.write("cfg/b.yml",
          "filebeat.inputs:\n- {type: filestream, id: web}\n"
          "output.logstash: {hosts: [ls], ssl.key_passphrase: \"${KEY_PASS}\"}\n");
  // With JSON output, the one layer is one item, and every key is present. The selector env=prod
  // is carried into both the layer selector and the secret grant below.
  auto run = b.run({"-o", "json", "import", "filebeat", "cfg", "--selector", "env=prod"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // "files" lists the routes first, in file order, and then the secrets; the warnings of a.yml
  // come before those of b.yml.
  EXPECT_EQ(cv::testing::json_value(run.out), cv::testing::json_value(R"({"items": [{
      "files": ["routes/imported-a.toml", "routes/imported-b.toml", "secrets/imported_a_password.toml",
                "secrets/imported_b_ssl_key_passphrase.toml"],
      "instances": ["inputs.a-log-1", "inputs.b-web"],
      "path": "layers/imported/cfg.toml",
      "secrets": ["imported_a_password", "imported_b_ssl_key_passphrase"],
      "source": "a.yml, b.yml",
      "warnings": [
        "a.yml: output.elasticsearch.password (a value in the file) is now Secret imported_a_password: set its value",
        "a.yml: input a-log-1: log converted to filestream; files are read again from the start unless their state is migrated",
        "b.yml: output.logstash.ssl.key_passphrase (a keystore or environment reference) is now Secret imported_b_ssl_key_passphrase: set its value"
      ]}]})"));
  const std::string layer = b.read("layers/imported/cfg.toml");
  EXPECT_NE(layer.find("description = \"Imported from a.yml, b.yml\""), std::string::npos) << layer;
  EXPECT_NE(layer.find("routes = [\"imported-a\", \"imported-b\"]"), std::string::npos) << layer;
  EXPECT_NE(layer.find("selector = { matchLabels = { env = \"prod\" } }"), std::string::npos) << layer;
  EXPECT_NE(b.read("routes/imported-a.toml").find("password = { secretRef = \"imported_a_password\" }"),
            std::string::npos);
  EXPECT_NE(b.read("routes/imported-b.toml").find("description = \"Output imported from a.yml, b.yml\""),
            std::string::npos);
  // The secret file holds no value, only its metadata. In this run its owner is "admins", and its
  // grant repeats the layer selector.
  EXPECT_EQ(b.read("secrets/imported_a_password.toml"),
            "apiVersion = \"v1\"\n"
            "kind = \"Secret\"\n"
            "\n"
            "[metadata]\n"
            "name = \"imported_a_password\"\n"
            "owner = \"admins\"\n"
            "description = \"Output credential imported from a.yml, b.yml\"\n"
            "\n"
            "[spec]\n"
            "minAssurance = \"low\"\n"
            "grant = { matchLabels = { env = \"prod\" } }\n");
  // The literal password from a.yml must reach none of the written files, and must not appear on
  // stdout either.
  for (const auto& file : b.files()) EXPECT_EQ(b.read(file).find("hunter2"), std::string::npos) << file;
  EXPECT_EQ(run.out.find("hunter2"), std::string::npos);

  // filebeat.yaml sorts first; both inputs are kept, the later under the
  // next free key; both files give the one route path.
  Beats same;
  // Both files define id nginx. With the slug "filebeat" prefixed, both keys would be
  // inputs.filebeat-nginx, and "filebeat.yaml" sorts before "filebeat.yml" ('a' < 'm'), so the
  // .yml input is the later one and takes the -2 suffix.
  same.write("d/filebeat.yaml", "filebeat.inputs: [{type: filestream, id: nginx, paths: [/first]}]\noutput.kafka.hosts: [k1]\n");
  same.write("d/filebeat.yml", "filebeat.inputs: [{type: filestream, id: nginx, paths: [/second]}]\noutput.kafka.hosts: [k2]\n");
  auto twice = same.run({"import", "filebeat", "d"});
  ASSERT_EQ(twice.exit_code, 0) << twice.err;
  // The same route file is listed twice, once per source file, because both files have the stem
  // "filebeat".
  EXPECT_EQ(twice.out,
            "filebeat.yaml, filebeat.yml \u2192 layers/imported/d.toml (2 instance(s))\n"
            "  + routes/imported-filebeat.toml\n"
            "  + routes/imported-filebeat.toml\n"
            "  warning: filebeat.yml: filebeat.inputs[0] and filebeat.yaml: filebeat.inputs[0] are both "
            "inputs.filebeat-nginx; the later is imported as inputs.filebeat-nginx-2\n");
  const std::string merged = same.read("layers/imported/d.toml");
  EXPECT_NE(merged.find("[spec.instances.\"inputs.filebeat-nginx\".options]"), std::string::npos) << merged;
  EXPECT_NE(merged.find("id = \"filestream-filebeat-nginx-2\"\npaths = [\"/second\"]"), std::string::npos) << merged;
  EXPECT_NE(merged.find("id = \"filestream-filebeat-nginx\"\npaths = [\"/first\"]"), std::string::npos) << merged;
  EXPECT_NE(merged.find("routes = [\"imported-filebeat\", \"imported-filebeat\"]"), std::string::npos) << merged;
  // The route file is written once with the content of the later file, so its kafka hosts are k2.
  EXPECT_NE(same.read("routes/imported-filebeat.toml").find("k2"), std::string::npos);
}

// Each case points filebeat.config.inputs at a different glob and checks which input files add
// instances. The main input in filebeat.yml always adds one instance.
TEST(ImportBeats, InputFiles) {
  Beats b;
  // Builds the enabled filebeat.config.inputs block for a given path glob; each run prepends it to
  // filebeat.yml.
  const auto config = [](std::string_view path) {
    return fmt::format("filebeat.config.inputs:\n  enabled: true\n  path: {}\n", path);
  };
  // other.yaml and x.yml are rewritten inside the loop before every run, so their first contents
  // here are never the ones read.
  b.write("fb/inputs.d/nginx.yml", "- {type: filestream, id: nginx}\n");
  b.write("fb/inputs.d/my-nginx.yml", "- {type: filestream, id: mine}\n");
  b.write("fb/inputs.d/other.yaml", "- {type: filestream, id: other}\n");
  b.write("elsewhere/x.yml", "- {type: filestream, id: abs}\n");
  struct Case {
    std::string path;
    std::string out;
  };
  const Case cases[] = {
      // No star: the suffix still matches my-nginx.yml.
      {"${path.config}/inputs.d/nginx.yml",
       "filebeat.yml \u2192 layers/imported/filebeat.toml (3 instance(s))\n"
       "  warning: filebeat.yml: no output imported; attach a route to the layer\n"},
      {"${path.config}/inputs.d/*.yaml",
       "filebeat.yml \u2192 layers/imported/filebeat.toml (1 instance(s))\n"
       "  warning: filebeat.yml: no output imported; attach a route to the layer\n"
       "  warning: inputs.d/other.yaml: input other is disabled; not imported\n"},
      // Outside the configuration directory: named by the whole path.
      {(b.wc() / "elsewhere/*.yml").string(),
       "filebeat.yml \u2192 layers/imported/filebeat.toml (2 instance(s))\n"
       "  warning: filebeat.yml: no output imported; attach a route to the layer\n"
       "  warning: " + (b.wc() / "elsewhere/x.yml").string() + ": input abs: index is not imported: Elastic Agent writes data streams\n"},
      // A directory that is not there: no input files, and no error.
      {"missing.d/*.yml",
       "filebeat.yml \u2192 layers/imported/filebeat.toml (1 instance(s))\n"
       "  warning: filebeat.yml: no output imported; attach a route to the layer\n"
       "  warning: filebeat.yml: filebeat.config.inputs (missing.d/*.yml) are not imported; import the directory\n"},
  };
  // The layers are removed before each run so that every case starts from an empty layers
  // directory.
  for (const auto& c : cases) {
    fs::remove_all(b.wc() / "layers");
    b.write("fb/filebeat.yml", config(c.path) + "filebeat.inputs: [{type: filestream, id: main}]\n");
    b.write("fb/inputs.d/other.yaml", "- {type: filestream, id: other, enabled: false}\n");
    b.write("elsewhere/x.yml", "- {type: filestream, id: abs, index: i}\n");
    auto run = b.run({"import", "filebeat", "fb/filebeat.yml"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << c.path;
  }
  // After the loop, the layer from the last case still holds the main input.
  const std::string layer = b.read("layers/imported/filebeat.toml");
  EXPECT_NE(layer.find("\"inputs.main\""), std::string::npos);

  // A Winlogbeat import reads the input files too, and fails on one that
  // cannot be read.
  b.write("fb/filebeat.yml", config("inputs.d/*.yml") + "winlogbeat.event_logs: [{name: Security}]\n");
  // The byte here is not valid UTF-8, so reading this input file fails and the whole command stops
  // with exit code 1.
  b.write("fb/inputs.d/bad.yml", "- \xff\n");
  auto bad = b.run({"import", "winlogbeat", "fb/filebeat.yml"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_TRUE(bad.err.starts_with("error: reading " + (b.wc() / "fb/inputs.d/bad.yml").string() + ": "))
      << bad.err;
  // Disabled, they are neither read nor imported.
  b.write("fb/filebeat.yml", "filebeat.config.inputs: {enabled: false, path: inputs.d/*.yml}\n"
                             "filebeat.inputs: [{type: filestream, id: main}]\n");
  auto off = b.run({"import", "filebeat", "fb/filebeat.yml"});
  ASSERT_EQ(off.exit_code, 0) << off.err;
  EXPECT_EQ(off.out, "filebeat.yml \u2192 layers/imported/filebeat.toml (1 instance(s))\n"
                     "  warning: filebeat.yml: no output imported; attach a route to the layer\n"
                     "  warning: filebeat.yml: filebeat.config.inputs is disabled; not imported\n");
}

// Source names are turned into slugs: spaces and upper case in a directory name become
// "filebeat-prod", and the layer metadata name gets the "imported-" prefix.
TEST(ImportBeats, SourceNames) {
  Beats b;
  const std::string_view config = "filebeat.inputs: [{type: filestream, id: x}]\n";
  b.write("Filebeat Prod/filebeat.yml", config);
  b.write("__/filebeat.yml", config);
  // PATH "." is resolved against the current directory given as the second argument, so the layer
  // is named after that directory rather than after ".".
  auto dot = b.run({"import", "filebeat", "."}, b.wc() / "Filebeat Prod");
  ASSERT_EQ(dot.exit_code, 0) << dot.err;
  EXPECT_TRUE(dot.out.starts_with("filebeat.yml \u2192 layers/imported/filebeat-prod.toml (1 instance(s))\n"))
      << dot.out;
  EXPECT_NE(b.read("layers/imported/filebeat-prod.toml").find("name = \"imported-filebeat-prod\""), std::string::npos);
  // A name that slugs to nothing takes the beat word: no hidden ".toml".
  auto punct = b.run({"import", "filebeat", "__/"});
  ASSERT_EQ(punct.exit_code, 0) << punct.err;
  EXPECT_TRUE(punct.out.starts_with("filebeat.yml \u2192 layers/imported/filebeat.toml (1 instance(s))\n")) << punct.out;
  EXPECT_NE(b.read("layers/imported/filebeat.toml").find("name = \"imported-filebeat\""), std::string::npos);
}

// Event logs as winlog inputs; a processor or option written without a
// value is carried over without it.
TEST(ImportBeats, Winlogbeat) {
  // Two event logs give inputs.security and inputs.application. The api_key becomes a secret, and
  // logging.level is reported as not imported.
  Beats b;
  b.write("winlogbeat.yml",
          "winlogbeat.event_logs:\n- name: Security\n  ignore_older: 72h\n- name: Application\n"
          "output.elasticsearch:\n  hosts: [es]\n  api_key: \"id:key\"\n"
          "logging.level: info\nprocessors:\n- add_cloud_metadata: ~\n- drop_fields: {fields: [a], ignore_missing: ~}\n");
  auto run = b.run({"import", "winlogbeat", "winlogbeat.yml"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "winlogbeat.yml \u2192 layers/imported/winlogbeat.toml (2 instance(s))\n"
            "  + routes/imported-winlogbeat.toml\n"
            "  + secrets/imported_winlogbeat_api_key.toml\n"
            "  warning: winlogbeat.yml: output.elasticsearch.api_key (a value in the file) is now Secret "
            "imported_winlogbeat_api_key: set its value\n"
            "  warning: winlogbeat.yml: logging.level is not imported\n");
  const std::string layer = b.read("layers/imported/winlogbeat.toml");
  // A null processor becomes an empty table, while the null option ignore_missing is left out.
  // Per-channel settings such as ignore_older and name go into the stream, whose id joins "winlog"
  // and the key.
  EXPECT_NE(layer.find("[spec.instances.\"inputs.security\".options]\n"
                       "type = \"winlog\"\n"
                       "use_output = \"imported-winlogbeat\"\n"
                       "\n"
                       "[[spec.instances.\"inputs.security\".options.processors]]\n"
                       "add_cloud_metadata = {}\n"
                       "\n"
                       "[[spec.instances.\"inputs.security\".options.processors]]\n"
                       "drop_fields = { fields = [\"a\"] }\n"
                       "\n"
                       "[[spec.instances.\"inputs.security\".options.streams]]\n"
                       "id = \"winlog-security\"\n"
                       "ignore_older = \"72h\"\n"
                       "name = \"Security\"\n"),
            std::string::npos)
      << layer;
  // The api_key text must not be present in any written file.
  for (const auto& file : b.files()) EXPECT_EQ(b.read(file).find("id:key"), std::string::npos) << file;
}

// A Windows host's configuration that lists its channels more than once,
// each time with other filters: every entry is imported, none replaced.
TEST(ImportBeats, WinlogbeatChannelsListedTwiceAllImported) {
  // Security appears three times and System twice, giving five instances. Each repeat is numbered
  // from the first entry with that key (-2, -3), and each warning names the repeat's index
  // together with the first one's.
  Beats b;
  b.write("winlogbeat.yml",
          "winlogbeat.event_logs:\n"
          "  - name: Security\n    event_id: 4624, 4625, 4634\n    ignore_older: 168h\n"
          "  - name: Security\n    event_id: 4688, 5140, 5156, 1102, 4740\n"
          "  - name: System\n"
          "  - name: Security\n    event_id: 5038, 6281\n"
          "  - name: System\n    event_id: 7045\n"
          "output.logstash:\n  hosts: [\"collector:5044\"]\n");
  auto run = b.run({"import", "winlogbeat", "winlogbeat.yml"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "winlogbeat.yml \u2192 layers/imported/winlogbeat.toml (5 instance(s))\n"
            "  + routes/imported-winlogbeat.toml\n"
            "  warning: winlogbeat.yml: winlogbeat.event_logs[1] and winlogbeat.yml: winlogbeat.event_logs[0] are "
            "both inputs.security; the later is imported as inputs.security-2\n"
            "  warning: winlogbeat.yml: winlogbeat.event_logs[3] and winlogbeat.yml: winlogbeat.event_logs[0] are "
            "both inputs.security; the later is imported as inputs.security-3\n"
            "  warning: winlogbeat.yml: winlogbeat.event_logs[4] and winlogbeat.yml: winlogbeat.event_logs[2] are "
            "both inputs.system; the later is imported as inputs.system-2\n");
  const std::string layer = b.read("layers/imported/winlogbeat.toml");
  // The event_id lists with commas stay strings, while the lone 7045 is read as a number and
  // written as a TOML integer.
  for (std::string_view kept : {"event_id = \"4624, 4625, 4634\"\nid = \"winlog-security\"\n",
                                "event_id = \"4688, 5140, 5156, 1102, 4740\"\nid = \"winlog-security-2\"\n",
                                "event_id = \"5038, 6281\"\nid = \"winlog-security-3\"\n",
                                "id = \"winlog-system\"\nname = \"System\"\n",
                                "event_id = 7045\nid = \"winlog-system-2\"\n"})
    EXPECT_NE(layer.find(kept), std::string::npos) << kept << "\n" << layer;
}

// A configuration of modules and autodiscover only: the error carries the
// warnings that say why nothing was imported, and nothing is written.
TEST(ImportBeats, NoInputsErrorSaysWhy) {
  // Only modules, autodiscover and template settings are present, so there are no inputs. The
  // password reference still yields a secret warning, but the error ends the command before
  // anything is written.
  Beats b;
  b.write("filebeat.yml",
          "filebeat.config.modules:\n"
          "  path: ${path.config}/modules.d/*.yml\n"
          "  reload.enabled: false\n"
          "filebeat.modules:\n"
          "  - module: nginx\n    access:\n      enabled: true\n"
          "  - module: system\n"
          "filebeat.autodiscover:\n"
          "  providers:\n    - type: docker\n      hints.enabled: true\n"
          "setup.template.settings:\n  index.number_of_shards: 1\n"
          "output.elasticsearch:\n  hosts: [\"localhost:9200\"]\n  password: \"${ES_PASSWORD}\"\n");
  auto run = b.run({"import", "filebeat", "filebeat.yml"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  // The error line comes first and is followed by every warning collected so far.
  EXPECT_EQ(run.err,
            "error: filebeat: no inputs to import\n"
            "  warning: filebeat.yml: output.elasticsearch.password (a keystore or environment reference) is now "
            "Secret imported_filebeat_password: set its value\n"
            "  warning: filebeat.yml: module nginx needs its Elastic integration package; not imported\n"
            "  warning: filebeat.yml: module system needs its Elastic integration package; not imported\n"
            "  warning: filebeat.yml: module ${path.config}/modules.d/*.yml needs its Elastic integration package; "
            "not imported\n"
            "  warning: filebeat.yml: filebeat.autodiscover is not imported\n"
            "  warning: filebeat.yml: setup.template is not imported\n");
  EXPECT_FALSE(b.written("layers") || b.written("routes") || b.written("secrets"));
}

// Each error in the order the command can raise it; nothing is written.
TEST(ImportBeats, ErrorsWriteNothing) {
  // The cases run in the order the command can fail: selector, PATH, reading, finding a config,
  // YAML, shape, enabled inputs, then TOML conversion. Each must exit with an error, print nothing
  // on stdout and write nothing.
  Beats b;
  const std::string good = "filebeat.inputs: [{type: filestream, id: x}]\n";
  b.write("ok/filebeat.yml", good);
  b.write("plain/notes.yml", "nothing here\n");
  b.write("bad-utf8/filebeat.yml", "filebeat.inputs: [\xff]\n");
  // As PowerShell's Out-File saves it: UTF-16 with a byte-order mark.
  std::string utf16 = "\xFF\xFE";
  // After the mark, each character is followed by a zero byte; UTF-8 decoding rejects the file and
  // the error names the encoding.
  for (char c : std::string_view("winlogbeat.event_logs:\r\n  - name: Security\r\n")) utf16 += {c, '\0'};
  b.write("utf16/winlogbeat.yml", utf16);
  // The unterminated quote makes the YAML invalid, and the check in the loop confirms that the
  // password text is not echoed in the parse error.
  b.write("bad-yaml/filebeat.yml", "filebeat.inputs:\n- type: log\n  password: \"hunter2\n");
  b.write("list/filebeat.yml", "- filebeat.inputs\n");
  // Neither input has an id, so they are named by type and position: log-1 (the default type) and
  // udp-2.
  b.write("off/filebeat.yml", "filebeat.inputs: [{enabled: false}, {type: udp, enabled: false}]\n");
  // The Beats read off as false: the input the user disabled stays out.
  b.write("off-word/filebeat.yml",
          "filebeat.inputs: [{type: filestream, id: app, enabled: off, paths: [/var/log/app.log]}]\n");
  // The integer is beyond what a TOML integer can hold. The error is the same whether the value
  // sits in an input, in the route's output, or is written in hex.
  b.write("u64/filebeat.yml", "filebeat.inputs: [{type: udp, id: u, n: 18446744073709551615}]\n");
  b.write("route-u64/filebeat.yml", good + "output.kafka.n: 18446744073709551615\n");
  b.write("hex/filebeat.yml", "filebeat.inputs: [{type: udp, id: u, n: 0xFFFFFFFFFFFFFFFF}]\n");
  // A FIFO given as PATH is treated as a directory and fails to be listed, as the "Not a
  // directory" case below expects.
  ASSERT_EQ(::mkfifo((b.wc() / "fifo").c_str(), 0600), 0);

  struct Case {
    std::vector<std::string> args;
    std::string err;
    int exit_code = 1;
  };
  const std::string root = b.wc().string();
  // The selector case exits with 2, the usage code; every other case exits with 1.
  const Case cases[] = {
      {{"import", "filebeat", "ok", "--selector", "env in (prod"}, "error: invalid selector: ", 2},
      {{"import", "filebeat", "missing"}, "error: reading " + root + "/missing: No such file or directory"},
      {{"import", "filebeat", "fifo"}, "error: reading " + root + "/fifo: Not a directory"},
      {{"import", "filebeat", "bad-utf8"},
       "error: reading " + root +
           "/bad-utf8/filebeat.yml: stream did not contain valid UTF-8: first bad byte at line 1, column 19\n"},
      {{"import", "winlogbeat", "utf16/winlogbeat.yml"},
       "error: reading " + root +
           "/utf16/winlogbeat.yml: stream did not contain valid UTF-8: it is UTF-16 (it begins with a byte-order "
           "mark); save it as UTF-8\n"},
      {{"import", "filebeat", "plain/notes.yml"}, "error: no filebeat config in " + root + "/plain/notes.yml\n"},
      {{"import", "winlogbeat", "ok"}, "error: no winlogbeat config in " + root + "/ok\n"},
      {{"import", "filebeat", "bad-yaml"}, "error: filebeat.yml: not valid YAML: "},
      {{"import", "filebeat", "list"}, "error: filebeat.yml: the top level is not a table\n"},
      {{"import", "filebeat", "off/filebeat.yml"},
       "error: filebeat: no inputs to import\n"
       "  warning: filebeat.yml: no output imported; attach a route to the layer\n"
       "  warning: filebeat.yml: input log-1 is disabled; not imported\n"
       "  warning: filebeat.yml: input udp-2 is disabled; not imported\n"},
      {{"import", "filebeat", "off"}, "error: off: no inputs to import\n  warning: filebeat.yml: no output imported"},
      {{"import", "filebeat", "off-word"},
       "error: off-word: no inputs to import\n"
       "  warning: filebeat.yml: no output imported; attach a route to the layer\n"
       "  warning: filebeat.yml: input app is disabled; not imported\n"},
      {{"import", "filebeat", "u64"}, "error: not representable as TOML: u64 value was too large\n"},
      {{"import", "filebeat", "route-u64"}, "error: not representable as TOML: u64 value was too large\n"},
      {{"import", "filebeat", "hex"}, "error: not representable as TOML: u64 value was too large\n"},
  };
  for (const auto& c : cases) {
    auto run = b.run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.err;
    // Only a prefix is compared, because some messages go on with parser detail or further
    // warnings.
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(b.written("layers") || b.written("routes") || b.written("secrets")) << c.err;
  }

  // Outside a working copy nothing else is looked at.
  auto outside = b.run({"import", "winlogbeat", "missing", "--selector", "(("}, b.dir.path());
  EXPECT_EQ(outside.exit_code, 1);
  EXPECT_EQ(outside.err, "error: not in a working copy (run `corvctl spec pull` first)\n");
}

// A configuration in the Beats' YAML 1.1: disabled inputs and outputs
// written as words stay out, numbers reach the layer and the route as the
// Beats hold them (0x800 is 2048, a decimal past 64 bits a float), and an
// enabled that is text is named.
TEST(ImportBeats, ScalarsAsTheBeatsReadThem) {
  // Words such as off, yes, NO and on are read as booleans. The quoted "false" stays text, is
  // warned about, and is taken as enabled. 10_000 becomes 10000, and a decimal one below the
  // 64-bit minimum becomes a float.
  Beats b;
  b.write("filebeat.yml",
          "filebeat.inputs:\n"
          "- type: filestream\n  id: app\n  enabled: off\n  paths: [/var/log/app.log]\n"
          "- type: filestream\n  id: audit\n  enabled: yes\n  paths: [/var/log/audit/audit.log]\n"
          "- type: tcp\n  id: syslog\n  enabled: \"false\"\n  host: \"0.0.0.0:9000\"\n"
          "  max_message_size: 10_000\n  offset: -9223372036854775809\n"
          "filebeat.registry.file_permissions: 0600\n"
          "output.elasticsearch:\n  enabled: NO\n  hosts: [\"es:9200\"]\n"
          "output.logstash:\n  enabled: on\n  hosts: [\"ls:5044\"]\n  bulk_max_size: 0x800\n  ssl.enabled: Yes\n");
  auto run = b.run({"import", "filebeat", "filebeat.yml"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Two instances remain, audit and syslog. The disabled Elasticsearch output is skipped, so the
  // route comes from the Logstash output alone.
  EXPECT_EQ(run.out,
            "filebeat.yml \u2192 layers/imported/filebeat.toml (2 instance(s))\n"
            "  + routes/imported-filebeat.toml\n"
            "  warning: filebeat.yml: filebeat.registry is not imported\n"
            "  warning: filebeat.yml: input app is disabled; not imported\n"
            "  warning: filebeat.yml: input syslog: enabled is neither true nor false; taken as enabled, check it\n");
  const std::string layer = b.read("layers/imported/filebeat.toml");
  // The out-of-range offset is written as the nearest double, shown as -9223372036854776000.0.
  EXPECT_NE(layer.find("id = \"tcp-syslog\"\nmax_message_size = 10000\noffset = -9223372036854776000.0\n"),
            std::string::npos)
      << layer;
  EXPECT_NE(layer.find("\"inputs.audit\""), std::string::npos) << layer;
  // 0x800 becomes 2048, and the dotted ssl.enabled key with Yes becomes a nested table holding
  // true.
  EXPECT_NE(b.read("routes/imported-filebeat.toml")
                .find("[spec.output]\nbulk_max_size = 2048\nhosts = [\"ls:5044\"]\nssl = { enabled = true }\n"),
            std::string::npos)
      << b.read("routes/imported-filebeat.toml");
}

// Hostile files end with a YAML error naming the bound or budget, under
// the sanitizers, and write nothing.
TEST(ImportBeats, HostileFiles) {
  // Each input breaks a different bound: one complex key that unfolds 500,000 dotted segments, a
  // chain of aliases, and 100,000 nested brackets. Each must fail quickly with a short message.
  Beats b;
  std::string dotted = "filebeat.inputs: []\n? a";
  for (int i = 0; i < 500'000; ++i) dotted += ".a";
  dotted += "\n: 1\n";
  std::string bomb = "filebeat.inputs:\n- &a [x, x, x, x, x, x, x, x, x, x]\n";
  // Levels a through i each list ten aliases of the level before, so fully copying the last level
  // would produce 10^9 scalars.
  for (char c = 'b'; c <= 'i'; ++c)
    bomb += fmt::format("- &{} [*{}, *{}, *{}, *{}, *{}, *{}, *{}, *{}, *{}, *{}]\n", c, char(c - 1), char(c - 1),
                        char(c - 1), char(c - 1), char(c - 1), char(c - 1), char(c - 1), char(c - 1), char(c - 1),
                        char(c - 1));
  const std::string deep = "filebeat.inputs: " + std::string(100'000, '[') + std::string(100'000, ']') + "\n";
  struct Case {
    std::string_view name;
    std::string text;
    std::string_view reason;
  };
  const Case cases[] = {
      {"dotted", dotted, "nesting deeper than 128 levels once dotted keys are unfolded"},
      {"bomb", bomb, "anchors and aliases copy more than"},
      {"deep", deep, "nesting deeper than 128 levels at line 1 column"},
  };
  for (const auto& c : cases) {
    b.write(fmt::format("{}/filebeat.yml", c.name), c.text);
    auto run = b.run({"import", "filebeat", std::string(c.name)});
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_TRUE(run.err.starts_with("error: filebeat.yml: not valid YAML: ")) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    // The message stays under 200 bytes, so it names the bound it hit without quoting the huge
    // input.
    EXPECT_LT(run.err.size(), 200u) << c.name;
    EXPECT_FALSE(b.written("layers")) << c.name;
  }
}

// The copy of a configuration file with its inputs enabled, two
// credentials of its Elasticsearch output uncommented, and the input files
// of inputs.d behind filebeat.config.inputs (scripts/gen-beats-cases makes
// the same).
std::string enabled_copy(std::string_view text) {
  // Only lines that are exactly "  enabled: false" (two-space indent) are flipped to true, which
  // enables the top-level inputs of the sample configuration.
  std::vector<std::string> lines;
  for (std::string_view line : core::collect_split(text, '\n'))
    lines.emplace_back(line == "  enabled: false" ? "  enabled: true" : line);
  // Only the first match of each commented credential line after output.elasticsearch is
  // uncommented, by erasing the "#" at index 2 after the indent.
  if (const auto output = std::ranges::find(lines, "output.elasticsearch:"); output != lines.end())
    for (std::string_view commented : {"  #api_key: \"id:api_key\"", "  #password: \"changeme\""})
      if (const auto at = std::find(output, lines.end(), commented); at != lines.end()) at->erase(2, 1);
  return core::join_strings(lines, "\n") +
         "\nfilebeat.config.inputs:\n  enabled: true\n  path: ${path.config}/inputs.d/*.yml\n";
}

// Secret references of a route's output, in any depth.
void collect_secret_refs(const core::Json& value, std::vector<std::string>& out) {
  // Every object is searched, including those that hold a secretRef, so nested references are all
  // collected in depth-first order.
  if (value.is_object()) {
    if (const auto ref = value.find("secretRef"); ref != value.end() && ref->is_string())
      out.push_back(ref->get<std::string>());
    for (const auto& [key, member] : value.items()) collect_secret_refs(member, out);
  } else if (value.is_array()) {
    for (const auto& element : value) collect_secret_refs(element, out);
  }
}

// The configuration files of the Beats themselves, and copies with their
// inputs enabled, against what python's ruamel.yaml makes of them
// (tests/data/import/beats/expected.json): one instance per enabled input,
// the routes and secrets of the output, the repeats it warns about, every
// written file a clean spec file whose references are written too, and no
// credential anywhere.
TEST(ImportBeats, Oracle) {
  // The sample configurations come from the data directory, and the expected results from
  // expected.json, one case per source file, command and enabled flag.
  const fs::path beats = cv::testing::upstream_data("import/beats");
  const fs::path data = cv::testing::source_data_dir();
  const core::Json expected = cv::testing::json_value(cv::testing::read_whole_file(data / "import/beats/expected.json"));
  ASSERT_TRUE(expected.contains("cases"));
  std::size_t imported = 0;
  for (const auto& c : expected["cases"]) {
    Beats b;
    const std::string label = fmt::format("{} ({}, enabled: {})", c["source"].get<std::string>(),
                                          c["command"].get<std::string>(), c["enabled"].get<bool>());
    fs::path path = beats / c["source"].get<std::string>();
    // An enabled case imports a modified copy placed in cfg/ inside the working copy, together
    // with the sample input file; other cases read the sample in place.
    if (c["enabled"].get<bool>()) {
      const std::string copy = fmt::format("cfg/{}", path.filename().string());
      b.write(copy, enabled_copy(cv::testing::read_whole_file(path)));
      b.write("cfg/inputs.d/filestream.yml",
              cv::testing::read_whole_file(beats / "filebeat/inputs.d/filestream.yml"));
      path = b.wc() / copy;
    }
    auto run = b.run({"-o", "json", "import", c["command"].get<std::string>(), path.string()});
    if (c.contains("error")) {
      std::string want = c["error"].get<std::string>();
      // The "{path}" placeholder (6 characters) in the expected error is replaced with the PATH
      // actually used.
      if (const auto at = want.find("{path}"); at != std::string::npos) want.replace(at, 6, path.string());
      EXPECT_EQ(run.exit_code, 1) << label;
      // "no inputs to import" goes on with the warnings that say why.
      EXPECT_TRUE(run.err == "error: " + want + "\n" || run.err.starts_with("error: " + want + "\n  warning: "))
          << label << ": " << run.err;
      continue;
    }
    ASSERT_EQ(run.exit_code, 0) << label << ": " << run.err;
    ++imported;
    // A successful Beats import reports exactly one layer, so only the first item is examined.
    const core::Json item = cv::testing::json_value(run.out)["items"][0];
    EXPECT_EQ(item["instances"], c["instances"]) << label;
    EXPECT_EQ(item["secrets"], c["secrets"]) << label;
    // Keys given twice keep the later value, repeated input keys take a
    // suffix; both are said.
    for (const auto& warning : c["warnings"])
      EXPECT_NE(std::ranges::find(item["warnings"], warning), item["warnings"].end()) << label << ": " << warning;

    // The set of written files is the layer path plus every extra file; each one must pass the
    // spec-file check and parse as TOML.
    std::set<std::string> written{item["path"].get<std::string>()};
    for (const auto& file : item["files"]) written.insert(file.get<std::string>());
    std::vector<std::string> routes, refs;
    for (const auto& file : written) {
      const std::string text = b.read(file);
      EXPECT_TRUE(spec::check_spec_file(file, text).has_value()) << label << ": " << file;
      const auto document = spec::read_toml_source(file, text);
      ASSERT_TRUE(document.has_value()) << label << ": " << file;
      const core::Json& body = (*document)["spec"];
      if (file == item["path"]) {
        for (const auto& route : body.value("routes", core::Json::array())) routes.push_back(route.get<std::string>());
        for (const auto& [key, instance] : body["instances"].items()) {
          // Each instance that names an output must point to a route file that was written in the
          // same import.
          if (instance["options"].contains("use_output")) {
            EXPECT_TRUE(written.contains(fmt::format("routes/{}.toml", instance["options"]["use_output"].get<std::string>())))
                << label << ": " << key;
          }
        }
      } else if ((*document)["kind"] == "Route") {
        collect_secret_refs(body["output"], refs);
      }
      for (const auto& value : c["credentials"])
        EXPECT_EQ(text.find(value.get<std::string>()), std::string::npos) << label << ": " << file;
    }
    EXPECT_EQ(core::Json(routes), c["routes"]) << label;
    for (const auto& route : routes) EXPECT_TRUE(written.contains(fmt::format("routes/{}.toml", route))) << label;
    for (const auto& ref : refs) EXPECT_TRUE(written.contains(fmt::format("secrets/{}.toml", ref))) << label << ": " << ref;
    // The number of secretRef values across all routes must equal the number of secrets reported,
    // and each one must have its secret file.
    EXPECT_EQ(refs.size(), c["secrets"].size()) << label;
    for (const auto& value : c["credentials"]) {
      EXPECT_EQ(run.out.find(value.get<std::string>()), std::string::npos) << label;
      EXPECT_EQ(run.err.find(value.get<std::string>()), std::string::npos) << label;
    }
  }
  // At least six cases must import successfully, so the checks above do not pass merely because
  // every case failed.
  EXPECT_GE(imported, 6u);
}

}  // namespace import_beats_test
}  // namespace cv::commands
