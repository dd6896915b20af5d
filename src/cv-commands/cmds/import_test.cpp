// The import frame end to end: the working copy first, the options, PATH
// from the current directory, nothing written after an importer error, the
// writer's files and both outputs.
#include "cv-commands/cmds/import.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/import_run.hpp"
#include "support/json.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace import_test {

namespace fs = std::filesystem;

using Fixture = cv::testing::ImportWorkingCopy;

// One stdin source plus a global data_dir, which import as sources.stdin.in and settings.global.
constexpr std::string_view kStdin = R"({"sources": {"in": {"type": "stdin"}}, "data_dir": "/d"})";

TEST(ImportCommand, WorkingCopyAndOptionsComeFirst) {
  Fixture f;
  f.dir.write("src/v.json", kStdin);
  // Outside a working copy even a bad selector is not looked at.
  auto outside = f.run({"import", "vector", "src/v.json", "--selector", "(("}, f.dir.path());
  EXPECT_EQ(outside.exit_code, 1);
  EXPECT_EQ(outside.err, "error: not in a working copy (run `corvctl spec pull` first)\n");

  struct Case {
    std::vector<std::string> options;
    std::string_view err;
  };
  // Every rejected prefix shares the message start; the empty prefix shows the full text.
  const Case cases[] = {
      {{"--selector", "env in (prod"}, "error: invalid selector: "},
      {{"--prefix", ""},
       "error: --prefix \"\": expected a relative directory inside the working copy, without empty segments or "
       "segments beginning with \".\"\n"},
      {{"--prefix", "/"}, "error: --prefix \"/\": expected"},
      {{"--prefix", "///"}, "error: --prefix \"///\": expected"},
      {{"--prefix", "/etc"}, "error: --prefix \"/etc\": expected"},
      {{"--prefix", "layers/../.."}, "error: --prefix \"layers/../..\": expected"},
      {{"--prefix", ".."}, "error: --prefix \"..\": expected"},
      {{"--prefix", "a/..//"}, "error: --prefix \"a/..//\": expected"},
      // Inside, but where no command reads: the store's own copy of the base,
      // hidden directories, and a path that is not canonical.
      {{"--prefix", ".corvane/base/layers/imported"}, "error: --prefix \".corvane/base/layers/imported\": expected"},
      {{"--prefix", ".hidden"}, "error: --prefix \".hidden\": expected"},
      {{"--prefix", "./layers"}, "error: --prefix \"./layers\": expected"},
      {{"--prefix", "layers/.x/y"}, "error: --prefix \"layers/.x/y\": expected"},
      {{"--prefix", "layers//x"}, "error: --prefix \"layers//x\": expected"},
  };
  for (const auto& c : cases) {
    // PATH does not exist: the options fail before it is read.
    std::vector<std::string> args{"import", "vector", "missing.json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto run = f.run(args);
    // Option errors are usage errors, exit 2.
    EXPECT_EQ(run.exit_code, 2) << c.err;
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  EXPECT_FALSE(f.written("layers"));
}

TEST(ImportCommand, WritesAndReports) {
  Fixture f;
  f.dir.write("wc/sub/v.json", kStdin);
  // A relative PATH is taken from the current directory, not the root.
  auto run = f.run({"import", "vector", "v.json", "--owner", "web", "--precedence=-5", "--selector", "tier=web",
                    "--prefix", "layers/vec//"},
                   f.wc() / "sub");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "v.json \u2192 layers/vec/v.toml (2 instance(s))\n");
  EXPECT_EQ(run.err, "");
  // The name comes from the file stem and the description from the source name; agentKind names
  // the importer.
  EXPECT_EQ(f.dir.read("wc/layers/vec/v.toml"),
            "apiVersion = \"v1\"\n"
            "kind = \"Layer\"\n"
            "\n"
            "[metadata]\n"
            "name = \"imported-v\"\n"
            "owner = \"web\"\n"
            "description = \"Imported from v.json\"\n"
            "\n"
            "[spec]\n"
            "precedence = -5\n"
            "agentKind = \"vector\"\n"
            "selector = { matchLabels = { tier = \"web\" } }\n"
            "\n"
            "[spec.instances]\n"
            "\"sources.stdin.in\" = {}\n"
            "\n"
            "[spec.instances.\"settings.global\".options]\n"
            "data_dir = \"/d\"\n");

  // Re-running replaces the file; an absolute PATH is used as it is; JSON
  // output lists every key.
  f.dir.write("wc/layers/vec/v.toml", "old");
  // Run from inside .corvane with an absolute PATH; the prefix still resolves from the
  // working-copy root.
  auto json = f.run({"-o", "json", "import", "vector", (f.wc() / "sub/v.json").string(), "--prefix", "layers/vec"},
                    f.dir.path() / "wc/.corvane");
  ASSERT_EQ(json.exit_code, 0) << json.err;
  // The instances list is sorted, so settings.global precedes sources.stdin.in.
  EXPECT_EQ(json.out,
            "{\n"
            "  \"items\": [\n"
            "    {\n"
            "      \"files\": [],\n"
            "      \"instances\": [\n"
            "        \"settings.global\",\n"
            "        \"sources.stdin.in\"\n"
            "      ],\n"
            "      \"path\": \"layers/vec/v.toml\",\n"
            "      \"secrets\": [],\n"
            "      \"source\": \"v.json\",\n"
            "      \"warnings\": []\n"
            "    }\n"
            "  ]\n"
            "}\n");
  EXPECT_TRUE(f.dir.read("wc/layers/vec/v.toml").starts_with("apiVersion"));
}

TEST(ImportCommand, NothingWrittenAfterAnImporterError) {
  Fixture f;
  f.dir.write("wc/cfg/a.json", kStdin);
  // The text ends after its 12th character, so the parser's error points at column 12.
  f.dir.write("wc/cfg/b.json", "{\"sources\": ");
  auto run = f.run({"import", "vector", "cfg"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "error: b.json: not valid JSON: EOF while parsing a value at line 1 column 12\n");
  EXPECT_EQ(run.out, "");
  // a.json parsed fine, yet no layer of it is written.
  EXPECT_FALSE(f.written("layers"));

  // Control characters of file names reach the terminal as escapes.
  f.dir.write("wc/cfg/b.json", kStdin);
  // An ESC byte in a file name, and a top level that is an array, not a table.
  f.dir.write("wc/cfg/c\x1b[2J.json", "[]");
  auto escaped = f.run({"import", "vector", "cfg"});
  EXPECT_EQ(escaped.exit_code, 1);
  EXPECT_EQ(escaped.err, "error: c\\u{1b}[2J.json: the top level is not a table\n");
  EXPECT_FALSE(f.written("layers"));
  fs::remove(f.wc() / "cfg/c\x1b[2J.json");
  // The sink id carries a BEL. The layer path drops the name's control character, giving d.toml.
  f.dir.write("wc/cfg/d\x1b.json", R"({"sinks": {"o\u0007": {"type": "console"}}})");
  auto table = f.run({"import", "vector", "cfg"});
  EXPECT_EQ(table.exit_code, 0) << table.err;
  EXPECT_EQ(table.out,
            "a.json \u2192 layers/imported/a.toml (2 instance(s))\n"
            "b.json \u2192 layers/imported/b.toml (2 instance(s))\n"
            "d\\u{1b}.json \u2192 layers/imported/d.toml (1 instance(s))\n"
            "  warning: sinks.o\\u{7}: renamed to o (component ids are [a-z0-9_-]; corvane* is reserved); VRL naming o\\u{7} needs the same edit\n");
}

// Re-importing unchanged sources replaces no file: a layer that already
// holds its text stays the same file; a changed one, or one edited by
// hand, is written again.
TEST(ImportCommand, UnchangedLayersAreNotRewritten) {
  Fixture f;
  f.dir.write("wc/cfg/a.json", kStdin);
  f.dir.write("wc/cfg/b.json", kStdin);
  ASSERT_EQ(f.run({"import", "vector", "cfg"}).exit_code, 0);
  // A replaced file gets a new inode, so an equal inode shows the layer was left untouched.
  const auto inode = [&](std::string_view rel) {
    struct stat st {};
    EXPECT_EQ(::stat((f.wc() / rel).c_str(), &st), 0) << rel;
    return st.st_ino;
  };
  const auto a = inode("layers/imported/a.toml"), b = inode("layers/imported/b.toml");
  const std::string a_text = f.dir.read("wc/layers/imported/a.toml");

  // Only b's source changes, so only b.toml should be replaced.
  f.dir.write("wc/cfg/b.json", R"({"sources": {"in": {"type": "stdin"}}, "data_dir": "/other"})");
  auto again = f.run({"import", "vector", "cfg"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out,
            "a.json \u2192 layers/imported/a.toml (2 instance(s))\n"
            "b.json \u2192 layers/imported/b.toml (2 instance(s))\n");
  EXPECT_EQ(inode("layers/imported/a.toml"), a);
  EXPECT_NE(inode("layers/imported/b.toml"), b);
  EXPECT_NE(f.dir.read("wc/layers/imported/b.toml").find("data_dir = \"/other\""), std::string::npos);

  // A hand edit counts as a difference: the next import writes the imported text back.
  f.dir.write("wc/layers/imported/a.toml", "edited");
  ASSERT_EQ(f.run({"import", "vector", "cfg"}).exit_code, 0);
  EXPECT_EQ(f.dir.read("wc/layers/imported/a.toml"), a_text);

  // An unchanged file is still refused where the writer refuses the way
  // to it: through a link out of the working copy.
  fs::rename(f.wc() / "layers/imported", f.dir.path() / "elsewhere");
  fs::create_directory_symlink(f.dir.path() / "elsewhere", f.wc() / "layers/imported");
  // a.json is unchanged, and the link is still reported as an error.
  auto linked = f.run({"import", "vector", "cfg/a.json"});
  EXPECT_EQ(linked.exit_code, 1);
  EXPECT_EQ(linked.err, "error: writing " + (f.wc() / "layers/imported/a.toml").string() + ": " +
                            (f.wc() / "layers/imported").string() + " is a symbolic link\n");
}

// Every source of every importer is judged by its size before it is read:
// 64 GiB of hole would not be read in any time a test has.
TEST(ImportCommand, SourcesOverTheBoundAreRefusedBeforeReading) {
  Fixture f;
  // resize_file on an empty file makes it 64 GiB long without writing data, so only a size check
  // can finish in time.
  const auto huge = [&](std::string_view rel) {
    const fs::path path = f.dir.write(std::string("wc/") + std::string(rel), "");
    fs::resize_file(path, std::uintmax_t{64} << 30);
    return path;
  };
  // The Hiera config is small here, so the over-size file reached is a data file.
  f.dir.write("wc/hiera-data/hiera.yaml", "version: 5\nhierarchy: [{path: common.yaml}]\n");
  // The small filebeat.yml points at inputs.d, where the over-size file is an input file.
  f.dir.write("wc/beats-inputs/filebeat.yml", "filebeat.config.inputs.path: inputs.d/*.yml\n");
  struct Case {
    std::vector<std::string> args;
    fs::path file;
  };
  const Case cases[] = {
      {{"import", "vector", "v/v.yaml"}, huge("v/v.yaml")},
      {{"import", "vector", "vd"}, huge("vd/sinks/out.toml")},
      {{"import", "logstash", "l"}, huge("l/pipeline.conf")},
      {{"import", "telegraf", "t"}, huge("t/telegraf.d/cpu.conf")},
      {{"import", "hiera", "hiera-config"}, huge("hiera-config/hiera.yaml")},
      {{"import", "hiera", "hiera-data"}, huge("hiera-data/data/common.yaml")},
      {{"import", "filebeat", "beats"}, huge("beats/filebeat.yml")},
      {{"import", "winlogbeat", "beats/filebeat.yml"}, f.wc() / "beats/filebeat.yml"},
      {{"import", "filebeat", "beats-inputs"}, huge("beats-inputs/inputs.d/x.yml")},
  };
  for (const auto& c : cases) {
    auto run = f.run(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.file;
    // Every importer reports the same bound, 16777216 bytes.
    EXPECT_EQ(run.err, "error: reading " + c.file.string() + ": larger than 16777216 bytes\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(f.written("layers"));
}

TEST(ImportCommand, WriteFailureKeepsEarlierFiles) {
  Fixture f;
  f.dir.write("wc/cfg/a.json", kStdin);
  f.dir.write("wc/cfg/b.json", kStdin);
  // A non-empty directory sits where b.toml should go, so writing b fails.
  fs::create_directories(f.wc() / "layers/imported/b.toml/x");
  auto run = f.run({"import", "vector", "cfg"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with("error: writing " + (f.wc() / "layers/imported/b.toml").string() + ": "))
      << run.err;
  EXPECT_EQ(run.out, "");
  // a.toml was written before the failure and stays: earlier files are not undone.
  EXPECT_TRUE(f.written("layers/imported/a.toml"));
}

TEST(ImportCommand, TableLinesOfExtraFilesAndWarnings) {
  // A control byte in the source name and a newline in a warning test the table escaping.
  spec::ImportedLayer layer{.source = "x\x01.yml",
                            .path = "layers/imported/x.toml",
                            .content = "c",
                            .instances = {"inputs.a", "inputs.b", "inputs.c"},
                            .files = {{"routes/imported-x.toml", "r"}},
                            .secrets = {"s"},
                            .warnings = {"first", "second\nline"}};
  cv::testing::TempDir root;
  WorkingCopy wc{root.path(), {}};
  testing::CapturedContext table;
  ASSERT_TRUE(write_import_result(table.ctx, wc, {layer}));
  // Extra files get a "+" line, and each warning is shown with its control characters escaped.
  EXPECT_EQ(table.text(),
            "x\\u{1}.yml \u2192 layers/imported/x.toml (3 instance(s))\n"
            "  + routes/imported-x.toml\n"
            "  warning: first\n"
            "  warning: second\\nline\n");
  EXPECT_EQ(root.read("routes/imported-x.toml"), "r");
  EXPECT_EQ(root.read("layers/imported/x.toml"), "c");

  testing::CapturedContext json(true);
  ASSERT_TRUE(write_import_result(json.ctx, wc, {layer}));
  // JSON keeps the raw text, since JSON strings escape the control characters themselves.
  EXPECT_EQ(cv::testing::json_value(json.text()), cv::testing::json_value(R"({"items": [{
      "files": ["routes/imported-x.toml"], "instances": ["inputs.a", "inputs.b", "inputs.c"],
      "path": "layers/imported/x.toml", "secrets": ["s"], "source": "x\u0001.yml",
      "warnings": ["first", "second\nline"]}]})"));

  testing::CapturedContext empty_table, empty_json(true);
  ASSERT_TRUE(write_import_result(empty_table.ctx, wc, {}));
  ASSERT_TRUE(write_import_result(empty_json.ctx, wc, {}));
  // With no layers the table prints nothing, while JSON still prints an empty items array.
  EXPECT_EQ(empty_table.text(), "");
  EXPECT_EQ(empty_json.text(), "{\n  \"items\": []\n}\n");
}

TEST(ImportCommand, Logstash) {
  Fixture f;
  // The id "My In" must be renamed, and the conditional must become a `when` option.
  f.dir.write("wc/pipe/1.conf", "input { stdin { id => \"My In\" } }\nfilter { if [a] { mutate { x => \"a\\tb\" } } }");
  f.dir.write("wc/pipe/2.conf", "input { stdin { } }\nfilter {");
  f.dir.write("wc/pipe/3.conf", "output { stdout { } }");
  // A syntax error in the second file: nothing written.
  auto failed = f.run({"import", "logstash", "pipe"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_TRUE(failed.err.starts_with("error: 2.conf: Expected one of ")) << failed.err;
  EXPECT_TRUE(failed.err.ends_with(" at line 2, column 9\n")) << failed.err;
  EXPECT_EQ(failed.out, "");
  EXPECT_FALSE(f.written("layers"));

  f.dir.write("wc/pipe/2.conf", "input { stdin { } }");
  // In the output TOML `\t` is a tab, so with `--escapes` the source's `\t` is read as an escape.
  auto run = f.run({"import", "logstash", "pipe", "--escapes"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "1.conf \u2192 layers/imported/1.toml (2 instance(s))\n"
            "  warning: input stdin id My In: renamed to my-in (ids are [a-z0-9_-], unique; corvane* is reserved)\n"
            "2.conf \u2192 layers/imported/2.toml (1 instance(s))\n"
            "3.conf \u2192 layers/imported/3.toml (1 instance(s))\n");
  // Without options the owner is admins, precedence 400 and the selector empty; the filter gets
  // order 0 and its condition as `when`.
  EXPECT_EQ(f.dir.read("wc/layers/imported/1.toml"),
            "apiVersion = \"v1\"\n"
            "kind = \"Layer\"\n"
            "\n"
            "[metadata]\n"
            "name = \"imported-1\"\n"
            "owner = \"admins\"\n"
            "description = \"Imported from 1.conf\"\n"
            "\n"
            "[spec]\n"
            "precedence = 400\n"
            "agentKind = \"logstash\"\n"
            "selector = {}\n"
            "\n"
            "[spec.instances]\n"
            "\"input.stdin.my-in\" = {}\n"
            "\n"
            "[spec.instances.\"filter.mutate.mutate\".options]\n"
            "order = 0\n"
            "when = \"[a]\"\n"
            "x = \"a\\tb\"\n");
  EXPECT_TRUE(f.written("layers/imported/2.toml"));
  EXPECT_TRUE(f.written("layers/imported/3.toml"));
}

}  // namespace import_test
}  // namespace cv::commands
