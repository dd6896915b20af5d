// Every Telegraf configuration of the testdata (etc/, config/testdata*/, the
// plugins' sample.conf) imported and held against python3's tomllib
// (tests/data/import/telegraf/tomllib.json, by scripts/gen-telegraf-cases):
// each plugin's tables less "alias" are its instances' options, [agent]
// is "settings.agent", [global_tags] the tags, one warning per other
// top-level key; what tomllib refuses, the import refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cv-core/json_text.hpp"
#include "cv-spec/import/sources.hpp"
#include "cv-telegraf/telegraf_import.hpp"
#include "support/json.hpp"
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
  const fs::path testdata = cv::testing::testdata_dir() / "import/telegraf";
  const fs::path data = cv::testing::source_data_dir();
  if (!fs::exists(testdata) || data.empty()) GTEST_SKIP() << "no Telegraf testdata";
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

}  // namespace telegraf_oracle_test
}  // namespace cv::telegraf
