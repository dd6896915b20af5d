// `import vector` on one configuration in every format a PATH can hold:
// the command writes what the importer gives.
#include "cv-vector/import.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cv-spec/import/model.hpp"
#include "cv-spec/import/sources.hpp"
#include "cv-spec/spec_file.hpp"
#include "support/import_run.hpp"
#include "support/json.hpp"
#include "support/layer_options.hpp"

namespace cv::commands {
namespace import_vector_test {

namespace fs = std::filesystem;
using cv::testing::json_value;
using cv::testing::layer_options;

// One configuration in every format a PATH can hold: a file of each
// extension, a file without one, a directory holding such a file, and a
// directory of component directories; each through the importer and
// through the command, each giving the same instances.
TEST(ImportVector, EveryFormatAsFileAndDirectory) {
  struct Format {
    std::string_view ext, whole, source, sink;
  };
  const Format formats[] = {
      {"toml",
       "data_dir = \"/var/lib/vector\"\n[sources.in]\ntype = \"stdin\"\n[sinks.out]\ntype = \"console\"\n"
       "inputs = [\"in\"]\nencoding.codec = \"json\"\n",
       "type = \"stdin\"\n", "type = \"console\"\ninputs = [\"in\"]\nencoding.codec = \"json\"\n"},
      {"json",
       R"({"data_dir": "/var/lib/vector", "sources": {"in": {"type": "stdin"}},
           "sinks": {"out": {"type": "console", "inputs": ["in"], "encoding": {"codec": "json"}}}})",
       R"({"type": "stdin"})", R"({"type": "console", "inputs": ["in"], "encoding": {"codec": "json"}})"},
      {"yaml",
       "data_dir: /var/lib/vector\nsources:\n  in:\n    type: stdin\nsinks:\n  out:\n    type: console\n"
       "    inputs: [in]\n    encoding:\n      codec: json\n",
       "type: stdin\n", "type: console\ninputs:\n  - in\nencoding: {codec: json}\n"},
      {"yml", "data_dir: /var/lib/vector\nsources: {in: {type: stdin}}\n"
              "sinks: {out: {type: console, inputs: [in], encoding: {codec: json}}}\n",
       "{type: stdin}\n", "{type: console, inputs: [in], encoding: {codec: json}}\n"},
  };
  const core::Json whole = json_value(R"({"settings.global": {"data_dir": "/var/lib/vector"},
      "sources.stdin.in": {}, "sinks.console.out": {"inputs": ["in"], "encoding": {"codec": "json"}}})");
  const core::Json components = json_value(R"({
      "sources.stdin.in": {}, "sinks.console.out": {"inputs": ["in"], "encoding": {"codec": "json"}}})");

  cv::testing::ImportWorkingCopy f;
  struct Case {
    std::string path;    // below the working copy
    std::string source;  // the layer's source
    std::string layer;   // its path
    const core::Json* instances;
  };
  std::vector<Case> cases;
  for (const auto& format : formats) {
    const std::string ext(format.ext);
    f.dir.write("wc/in/file/vector." + ext, format.whole);
    cases.push_back({"in/file/vector." + ext, "vector." + ext, "layers/imported/vector.toml", &whole});
    f.dir.write("wc/in/dir-" + ext + "/main." + ext, format.whole);
    cases.push_back({"in/dir-" + ext, "main." + ext, "layers/imported/main.toml", &whole});
    f.dir.write("wc/in/comp-" + ext + "/sources/in." + ext, format.source);
    f.dir.write("wc/in/comp-" + ext + "/sinks/out." + ext, format.sink);
    cases.push_back({"in/comp-" + ext, "comp-" + ext + ".d", "layers/imported/comp-" + ext + ".toml", &components});
  }
  f.dir.write("wc/in/file/vector", formats[2].whole);  // no extension: YAML
  cases.push_back({"in/file/vector", "vector", "layers/imported/vector.toml", &whole});

  for (const auto& c : cases) {
    auto layers = vector::import_vector(f.wc() / c.path, spec::ImportOptions{});
    ASSERT_TRUE(layers) << c.path << ": " << layers.error().full();
    ASSERT_EQ(layers->size(), 1u) << c.path;
    EXPECT_EQ((*layers)[0].source, c.source);
    EXPECT_EQ((*layers)[0].path, c.layer);
    EXPECT_EQ((*layers)[0].warnings, std::vector<std::string>{}) << c.path;
    EXPECT_EQ(layer_options((*layers)[0].content), *c.instances) << c.path;

    fs::remove_all(f.wc() / "layers");
    auto run = f.run({"import", "vector", c.path});
    ASSERT_EQ(run.exit_code, 0) << c.path << ": " << run.err;
    EXPECT_EQ(run.out, fmt::format("{} \u2192 {} ({} instance(s))\n", c.source, c.layer, c.instances->size()));
    EXPECT_EQ(f.dir.read("wc/" + c.layer), (*layers)[0].content) << c.path;
  }
}

// What the command shows of values a layer cannot take as Vector reads
// them: each warning names the file and the option; the layer written is a
// clean spec file (no "inf" the spec check would refuse).
TEST(ImportVector, WarningsNameFileAndOption) {
  cv::testing::ImportWorkingCopy f;
  f.dir.write("wc/vector/vector.yaml",
              "sources:\n"
              "  BaseList_src:\n    type: demo_logs\n    format: json\n    interval: .inf\n"
              "    count: ${COUNT:-10}\n"
              "sinks:\n"
              "  loki:\n    type: loki\n    inputs: [BaseList_src]\n    endpoint: http://loki:3100\n"
              "    auth: {strategy: basic, user: loki, password: \"${LOKI_PASSWORD}\"}\n");
  auto run = f.run({"import", "vector", "vector"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "vector.yaml \u2192 layers/imported/vector.toml (2 instance(s))\n"
            "  warning: sources.BaseList_src: renamed to baselist_src (component ids are [a-z0-9_-]; corvane* is "
            "reserved); VRL naming BaseList_src needs the same edit\n"
            "  warning: vector.yaml: sinks.loki.auth.password holds an environment interpolation; it is imported as "
            "written, not as Vector fills it in\n"
            "  warning: vector.yaml: sources.BaseList_src.interval is inf, which a layer cannot hold; not imported\n"
            "  warning: vector.yaml: sources.BaseList_src.count holds an environment interpolation; it is imported "
            "as written, not as Vector fills it in\n");
  const std::string layer = f.dir.read("wc/layers/imported/vector.toml");
  EXPECT_TRUE(spec::check_spec_file("layers/imported/vector.toml", layer).has_value()) << layer;
  EXPECT_EQ(layer.find("inf"), std::string::npos) << layer;
  EXPECT_EQ(layer_options(layer)["sinks.loki.loki"]["inputs"], json_value(R"(["baselist_src"])"));
}

}  // namespace import_vector_test
}  // namespace cv::commands
