// The YAML reader against other loaders on the same texts (written by
// scripts/gen-yaml-cases into tests/data/yaml): python3-ruamel.yaml for the
// core rules, Ruby's Psych as Puppet calls it for the Puppet rules,
// gopkg.in/yaml.v2 as the Beats call it for the Beats rules. The
// differences that remain are listed with their reasons in
// differences.json; a listed case that no longer differs fails too, so the
// list stays true.
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "cv-core/yaml_read.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::core {
namespace yaml_oracle_test {

using cv::testing::json_value;
using cv::testing::read_whole_file;

// What JSON cannot hold, as the generator writes it.
Json with_markers(const Json& value) {
  if (value.is_number_float() && !std::isfinite(value.get<double>())) {
    const double d = value.get<double>();
    return Json::object({{"!float", std::isnan(d) ? ".nan" : (d > 0 ? ".inf" : "-.inf")}});
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(with_markers(item));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, item] : value.items()) out[key] = with_markers(item);
    return out;
  }
  return value;
}

// One outcome as text: "error", "none", or the compact value, whose number
// texts tell 1 from 1.0.
std::string expected_outcome(const Json& entry) {
  if (entry.contains("error")) return "error";
  if (entry.contains("none")) return "none";
  return json_compact(entry.at("value"));
}

std::string our_outcome(std::string_view text, const YamlOptions& options) {
  auto doc = read_yaml(text, options);
  if (!doc) return "error";
  if (!doc->value) return "none";
  return json_compact(with_markers(*doc->value));
}

struct Inputs {
  std::map<std::string, std::string> texts;  // by case name
};

Inputs load_inputs(const std::filesystem::path& data) {
  Inputs inputs;
  for (const auto& c : json_value(read_whole_file(data / "corpus.json")))
    inputs.texts[c.at("name").get<std::string>()] = c.at("text").get<std::string>();
  for (const char* table : {"psych-scalars.json", "goyaml-scalars.json"})
    for (const auto& s : json_value(read_whole_file(data / table)))
      inputs.texts["scalar " + s.get<std::string>()] = "k: " + s.get<std::string>() + "\n";
  return inputs;
}

void compare(const char* oracle, const YamlOptions& options) {
  const auto data = cv::testing::source_data_dir();
  const auto yaml = data / "yaml";
  const Inputs inputs = load_inputs(yaml);
  const Json expected = json_value(read_whole_file(yaml / (std::string(oracle) + ".json")));
  const Json differences = json_value(read_whole_file(yaml / "differences.json")).at(oracle);
  int compared = 0;
  for (const auto& [name, entry] : expected.items()) {
    std::string text;
    if (name.starts_with("import/")) {
      text = read_whole_file(cv::testing::upstream_data(name));
    } else {
      const auto found = inputs.texts.find(name);
      ASSERT_NE(found, inputs.texts.end()) << name << " is not in the corpus: run scripts/gen-yaml-cases";
      text = found->second;
    }
    ++compared;
    const std::string theirs = expected_outcome(entry);
    const std::string ours = our_outcome(text, options);
    if (differences.contains(name)) {
      EXPECT_NE(ours, theirs) << oracle << " " << name << " no longer differs; remove it from differences.json";
    } else {
      EXPECT_EQ(ours, theirs) << oracle << " " << name;
    }
  }
  EXPECT_GE(compared, 150);
  for (const auto& [name, reason] : differences.items())
    EXPECT_TRUE(expected.contains(name)) << oracle << " difference of an unknown case: " << name;
}

TEST(YamlOracle, CoreRulesAgreeWithRuamel) { compare("ruamel", {YamlScalars::Core, YamlRepeatedKeys::Refuse}); }

TEST(YamlOracle, PuppetRulesAgreeWithPsych) {
  compare("psych", {YamlScalars::Puppet, YamlRepeatedKeys::KeepLater});
}

TEST(YamlOracle, BeatsRulesAgreeWithGoYaml) { compare("goyaml", {YamlScalars::Beats, YamlRepeatedKeys::KeepLater}); }

}  // namespace yaml_oracle_test
}  // namespace cv::core
