// The Logstash import against upstream pipelines: the 18 numbered files of
// the pipeline compiler's tests, read as one pipeline, give the instances
// of complex.cfg (their concatenation, less two lines changed upstream);
// the sample and Filebeat-module pipelines import.
#include <gtest/gtest.h>

#include "cv-lscl/import.hpp"
#include "cv-spec/import/sources.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::lscl {
namespace import_oracle_test {

namespace fs = std::filesystem;

// Every instance of the layers, key to options.
core::Json all_instances(const std::vector<spec::ImportedLayer>& layers) {
  // Reads each layer's written TOML back rather than trusting its instance list, so the test sees
  // what a user would load; a key found in two layers fails the test, and an instance with no
  // options maps to an empty object so that layers compare by key alone.
  core::Json out = core::Json::object();
  for (const auto& layer : layers) {
    auto document = spec::read_toml_source(layer.path, layer.content);
    EXPECT_TRUE(document) << layer.path;
    if (!document) continue;
    for (const auto& [key, instance] : (*document)["spec"]["instances"].items()) {
      EXPECT_FALSE(out.contains(key)) << key;
      out[key] = instance.contains("options") ? instance["options"] : core::Json::object();
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text (at + to.size()), so a replacement that itself
  // contains `from` is not rewritten again: from "a" to "aa" turns "ab" into "aab" and stops.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

TEST(ImportLogstashOracle, NumberedFilesAreComplexCfg) {
  const fs::path data = cv::testing::upstream_data("import/logstash");
  cv::testing::TempDir dir;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(data / "ir")) {
    if (entry.path().extension() != ".conf") continue;
    fs::copy_file(entry.path(), dir.path() / entry.path().filename());
    ++files;
  }
  // The directory import yields one layer per numbered file, so 18 copied files must give 18
  // layers; the single complex.cfg gives one layer named after it.
  ASSERT_EQ(files, 18);
  auto parts = import_logstash(dir.path(), spec::ImportOptions{}, false);
  ASSERT_TRUE(parts) << parts.error().full();
  EXPECT_EQ(parts->size(), 18u);
  auto whole = import_logstash(data / "ir/complex.cfg", spec::ImportOptions{}, false);
  ASSERT_TRUE(whole) << whole.error().full();
  ASSERT_EQ(whole->size(), 1u);
  EXPECT_EQ(whole->front().path, "layers/imported/complex.toml");

  // The two lines complex.cfg changed: a condition and an id's spelling.
  core::Json parts_instances = all_instances(*parts);
  core::Json expected = core::Json::object();
  // The expected instances are the parts' instances with the two spots where complex.cfg differs
  // rewritten: the misspelled id in the instance key, and the regex condition in "when" that
  // complex.cfg writes as an equality.
  for (auto& [key, options] : parts_instances.items()) {
    std::string k = key;
    replace_all(k, "add_receieved_at", "add_received_at");
    if (auto when = options.find("when"); when != options.end()) {
      std::string text = when->get<std::string>();
      replace_all(text, R"([logsource] =~ "freenas.*")", R"([logsource] == "freenas.mds.home.local")");
      *when = text;
    }
    expected[k] = options;
  }
  const core::Json got = all_instances(*whole);
  // Checking the count as well as the equality keeps the comparison from passing on two empty
  // objects.
  EXPECT_EQ(got.size(), 98u);
  EXPECT_EQ(got, expected);
}

TEST(ImportLogstashOracle, SampleAndModulePipelines) {
  const fs::path data = cv::testing::upstream_data("import/logstash");
  auto sample = import_logstash(data / "config/logstash-sample.conf", spec::ImportOptions{}, false);
  ASSERT_TRUE(sample) << sample.error().full();
  EXPECT_EQ(all_instances(*sample), cv::testing::json_value(R"({
      "input.beats.beats": {"port": 5044},
      "output.elasticsearch.elasticsearch": {"hosts": ["http://localhost:9200"],
        "index": "%{[@metadata][beat]}-%{[@metadata][version]}-%{+YYYY.MM.dd}"}})"));
  EXPECT_EQ(sample->front().warnings, std::vector<std::string>{});

  std::vector<fs::path> pipelines;
  for (const auto& entry : fs::directory_iterator(data / "filebeat_modules"))
    pipelines.push_back(entry.path() / "pipeline.conf");
  for (const auto& entry : fs::directory_iterator(data / "ir/cache")) pipelines.push_back(entry.path());
  // Each Filebeat module directory adds its pipeline.conf and each cache entry adds itself; the
  // count of 8 fails the test when the data set changes instead of silently testing fewer files.
  EXPECT_EQ(pipelines.size(), 8u);
  for (const auto& file : pipelines) {
    auto layers = import_logstash(file, spec::ImportOptions{}, false);
    ASSERT_TRUE(layers) << file << ": " << layers.error().full();
    EXPECT_FALSE(layers->front().instances.empty()) << file;
  }
}

}  // namespace import_oracle_test
}  // namespace cv::lscl
