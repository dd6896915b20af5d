// Every Telegraf configuration of the testdata (etc/, config/testdata*/, the
// plugins' sample.conf) imported and held against python3's tomllib
// (tests/data/import/telegraf/tomllib.json, by scripts/gen-telegraf-cases):
// each plugin's tables less "alias" are its instances' options, [agent]
// is "settings.agent", [global_tags] the tags, one warning per other
// top-level key; what tomllib refuses, the import refuses. Every layer the
// Telegraf and Hiera imports write is read back by tomllib too, to what our
// own reader reads there.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "cv-core/json_text.hpp"
#include "cv-spec/import/sources.hpp"
#include "cv-telegraf/hiera/hiera_import.hpp"
#include "cv-telegraf/telegraf_import.hpp"
#include "support/json.hpp"
#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace cv::telegraf {
namespace telegraf_oracle_test {

namespace fs = std::filesystem;

// The compact texts of tables, sorted: instance keys do not keep the file's
// order of one plugin's tables, aliases reorder them.
std::vector<std::string> sorted_texts(const std::vector<core::Json>& tables) {
  std::vector<std::string> texts;
  for (const auto& t : tables) texts.push_back(core::json_compact(t));
  std::ranges::sort(texts);
  return texts;
}

TEST(TelegrafOracle, TestdataAgreesWithTomllib) {
  const fs::path testdata = cv::testing::upstream_data("import/telegraf");
  const fs::path data = cv::testing::source_data_dir();
  const core::Json expected = cv::testing::json_value(cv::testing::read_whole_file(data / "import/telegraf/tomllib.json"));
  int imported = 0;
  for (const auto& [name, want] : expected.items()) {
    SCOPED_TRACE(name);
    auto layers = import_telegraf_dir(testdata / name, {});
    if (want.contains("error")) {
      ASSERT_FALSE(layers);
      EXPECT_NE(layers.error().full().find(want["error"].get<std::string>()), std::string::npos)
          << layers.error().full();
      continue;
    }
    const bool has_anything = !want["plugins"].empty() || want.contains("agent") || !want.value("tags", core::Json::object()).empty();
    if (!has_anything) {
      ASSERT_FALSE(layers);
      EXPECT_TRUE(layers.error().full().ends_with(": no plugins, [agent] or [global_tags]")) << layers.error().full();
      continue;
    }
    ASSERT_TRUE(layers) << layers.error().full();
    ASSERT_EQ(layers->size(), 1u);
    const auto& layer = layers->front();
    auto document = spec::read_toml_source("layer", layer.content);
    ASSERT_TRUE(document) << document.error().full();
    const core::Json& s = (*document)["spec"];

    std::map<std::string, std::vector<core::Json>> ours;
    if (s.contains("instances"))
      for (const auto& [key, instance] : s["instances"].items()) {
        const auto second = key.find('.', key.find('.') + 1);
        ours[key.substr(0, second)].push_back(instance.value("options", core::Json::object()));
      }
    if (want.contains("agent")) {
      ASSERT_EQ(ours.count("settings.agent"), 1u);
      EXPECT_EQ(core::json_compact(ours["settings.agent"].front()), core::json_compact(want["agent"]));
    }
    ours.erase("settings.agent");
    std::map<std::string, std::vector<core::Json>> theirs;
    for (const auto& [plugin, tables] : want["plugins"].items())
      if (!tables.empty()) theirs[plugin] = tables.get<std::vector<core::Json>>();
    ASSERT_EQ(ours.size(), theirs.size());
    for (const auto& [plugin, tables] : theirs) EXPECT_EQ(sorted_texts(ours[plugin]), sorted_texts(tables)) << plugin;
    EXPECT_EQ(s.value("tags", core::Json::object()), want.value("tags", core::Json::object()));

    std::vector<std::string> top_level;
    for (const auto& warning : layer.warnings)
      if (warning.starts_with("top-level ") && warning.ends_with(" is not imported"))
        top_level.push_back(warning.substr(10, warning.size() - 10 - 16));
    EXPECT_EQ(top_level, want["top_level"].get<std::vector<std::string>>());
    ++imported;
  }
  EXPECT_GT(imported, 350);
}

// Debian's python3 has tomllib; the one first on PATH may not.
std::string tomllib_python() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const auto run = cv::testing::run_tool({python, "-c", "import tomllib"});
    if (run && run->exit_code == 0) return python;
  }
  return {};
}

// One JSON line per file, as tomllib reads it; a float JSON cannot hold is
// {"float": its text}.
constexpr const char* kTomllibReader = R"(import json, math, sys, tomllib
def tag(v):
    if isinstance(v, dict): return {k: tag(x) for k, x in v.items()}
    if isinstance(v, list): return [tag(x) for x in v]
    if isinstance(v, float) and not math.isfinite(v): return {"float": str(v)}
    return v
for name in open(sys.argv[1], encoding="utf-8").read().splitlines():
    with open(name, "rb") as f:
        line = json.dumps(tag(tomllib.load(f)), ensure_ascii=False, sort_keys=True)
    sys.stdout.buffer.write(line.encode("utf-8") + b"\n")
)";

core::Json tag_floats(core::Json value) {
  if (value.is_structured())
    for (auto& item : value) item = tag_floats(std::move(item));
  else if (value.is_number_float() && !std::isfinite(value.get<double>()))
    value = core::Json{{"float", std::isnan(value.get<double>()) ? "nan" : value.get<double>() > 0 ? "inf" : "-inf"}};
  return value;
}

// Each layer's text as tomllib reads it equals what our reader makes of it.
void expect_tomllib_reads_back(const std::vector<spec::ImportedLayer>& layers) {
  const std::string python = tomllib_python();
  if (python.empty()) GTEST_SKIP() << "no python3 with tomllib";
  cv::testing::TempDir dir;
  std::string list;
  for (std::size_t i = 0; i < layers.size(); ++i)
    list += dir.write(std::to_string(i) + ".toml", layers[i].content).string() + "\n";
  const auto run =
      cv::testing::run_tool({python, dir.write("read.py", kTomllibReader).string(), dir.write("list", list).string()});
  ASSERT_TRUE(run && run->exit_code == 0) << "tomllib refused a written layer";
  std::string_view out = run->out;
  for (const auto& layer : layers) {
    const auto end = out.find('\n');
    ASSERT_NE(end, std::string_view::npos) << "tomllib's output ends before " << layer.source;
    auto ours = spec::read_toml_source("layer", layer.content);
    ASSERT_TRUE(ours) << ours.error().full();
    EXPECT_EQ(cv::testing::json_value(out.substr(0, end)), tag_floats(std::move(*ours)))
        << layer.source << "\n" << layer.content;
    out.remove_prefix(end + 1);
  }
}

TEST(TelegrafOracle, WrittenLayersReadBackByTomllib) {
  // Values a writer may get wrong: keys that need quotes, escapes, the
  // extremes of integers and floats, date-times (text in a layer), arrays
  // of arrays and of tables, deep inline tables.
  auto hostile = convert_telegraf_file("hostile.conf", R"([agent]
interval = "10s"
"quoted key" = 'lit\eral'
[global_tags]
"ünï" = "v\u0001\"\\"
when = 1979-05-27T07:32:00Z
[[inputs.x]]
big = 9223372036854775807
neg = -9223372036854775808
f = 1e300
tiny = 5e-324
negzero = -0.0
pinf = inf
ninf = -inf
nan = nan
odt = 1979-05-27T00:32:00.999999-07:00
ldt = 1979-05-27T07:32:00
ld = 1979-05-27
lt = 07:32:00
"a.b" = 1
"" = "empty key"
"tab\tkey" = 2
multi = """line1
line2	tab"""
del = "\u007f\u0085\u2028"
arr = [[1, 2], ["a"], [{x = 1}], []]
[inputs.x.tagpass]
"key with spaces" = ["*"]
[[inputs.x.nested]]
deep = {a = {b = {c = [1]}}}
[[inputs.x.nested]]
)",
                                       {});
  ASSERT_TRUE(hostile) << hostile.error().full();
  std::vector<spec::ImportedLayer> layers{*hostile};

  const fs::path testdata = cv::testing::upstream_data("import");
  for (const auto& entry : fs::recursive_directory_iterator(testdata / "telegraf"))
    if (entry.is_regular_file())
      if (auto imported = import_telegraf_dir(entry.path(), {}))
        layers.insert(layers.end(), imported->begin(), imported->end());
  cv::testing::TempDir t;
  t.write("hiera.yaml", fmt::format("version: 5\nhierarchy:\n"
                                    "  - name: module tests\n    datadir: {}\n    glob: '*.yaml'\n"
                                    "  - name: readme\n    datadir: {}\n    path: hiera-example.yaml\n",
                                    (testdata / "hiera/spec/hieradata/test").string(),
                                    (testdata / "hiera/readme").string()));
  auto imported = import_hiera(t.path(), {});
  ASSERT_TRUE(imported) << imported.error().full();
  layers.insert(layers.end(), imported->layers.begin(), imported->layers.end());
  expect_tomllib_reads_back(layers);
}

}  // namespace telegraf_oracle_test
}  // namespace cv::telegraf
