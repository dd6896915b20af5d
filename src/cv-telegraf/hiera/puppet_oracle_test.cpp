// The Hiera import against Puppet itself (Debian's puppet; skipped where it
// is not installed): for the host each layer's labels describe, `puppet
// lookup --explain` with a deep merge names every data file it reads at each
// level. Each layer's data file must be among them, at the layer's level,
// and the value Puppet found there must be the value tree our reader makes
// of that file and the instances of the layer.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>

#include "cv-core/json_text.hpp"
#include "cv-core/yaml_read.hpp"
#include "cv-spec/import/sources.hpp"
#include "cv-telegraf/hiera/hiera_import.hpp"
#include "support/json.hpp"
#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace cv::telegraf {
namespace hiera_puppet_oracle_test {

namespace fs = std::filesystem;
using cv::testing::json_value;

constexpr std::string_view kHierarchy = R"(version: 5
defaults:
  datadir: data
  data_hash: yaml_data
hierarchy:
  - name: Per-node data
    path: nodes/%{trusted.certname}.yaml
  - name: Datacenter
    path: dc/%{::datacenter}.yaml
  - name: OS family
    paths: ["os/%{facts.os.family}.yaml", "os/%{facts.os.family}-extra.yaml"]
  - name: Common
    path: common.yaml
)";

// Files whose scalars Puppet's YAML 1.1 loader reads unlike YAML 1.2, with
// anchors and merge keys.
const std::map<std::string, std::string> kDataFiles{
    {"data/nodes/web01.example.com.yaml", R"(telegraf::inputs:
  cpu: {percpu: yes, totalcpu: Off, mode: 0755, ratio: 1e3, big: 1.5e+3, neg: -0b101, sexa: 1:30, port: ":8125"}
  disk: &disk {ignore_fs: [tmpfs, devtmpfs], mount_points: ["/"]}
  diskio: {<<: *disk, skip_serial_number: TRUE}
telegraf::interval: 10s
)"},
    {"data/nodes/db01.example.com.yaml", "telegraf::inputs:\n  postgresql: {address: 'host=localhost', max_lifetime: 0s}\n"},
    {"data/dc/eu1.yaml", "telegraf::inputs:\n  ping: {urls: [10.0.0.1], count: 1, timeout: 1.0, enabled: on}\n"},
    {"data/os/RedHat.yaml", "telegraf::inputs:\n  kernel: {}\n  net: {interfaces: [eth0], ignore_protocol_stats: n}\n"},
    {"data/os/RedHat-extra.yaml", "telegraf::inputs:\n  mdstat: {file_name: /proc/mdstat, null_text: 'null'}\n"},
    {"data/common.yaml", "telegraf::inputs:\n  mem: {}\n  system: {load_warning: 1_000}\n"},
};

// The host a layer's labels name, as Puppet's facts; what the labels leave
// open takes a value no data file has.
struct Host {
  std::string certname;
  std::string facts;
  auto operator<=>(const Host&) const = default;
};

Host host_of(const core::Json& labels) {
  const auto label = [&](const char* key) {
    return labels.contains(key) ? labels[key].get<std::string>() : std::string("unmatched");
  };
  const std::string name = labels.contains("host.name") ? label("host.name") : "unmatched.example.com";
  const auto dot = name.find('.');
  return {name, fmt::format("hostname: {}\ndomain: {}\nfqdn: {}\nclientcert: {}\ndatacenter: {}\nos:\n  family: {}\n",
                            name.substr(0, dot), dot == std::string::npos ? "" : name.substr(dot + 1), name, name,
                            label("dc"), label("os.family"))};
}

// Every data file Puppet found the key in: level name and file to value.
using Found = std::map<std::pair<std::string, std::string>, core::Json>;

void collect(const core::Json& node, std::string level, Found& found) {
  if (node.value("type", "") == "data_provider") {
    const std::string name = node.value("name", "");
    if (name.starts_with("Hierarchy entry \"")) level = name.substr(17, name.size() - 18);
  }
  if (node.value("type", "") == "path" && node.value("key", "") == "telegraf::inputs" &&
      node.value("event", "") == "found")
    found[{level, node["path"].get<std::string>()}] = node["value"];
  if (node.contains("branches"))
    for (const auto& branch : node["branches"]) collect(branch, level, found);
}

TEST(HieraPuppetOracle, PuppetReadsEachLayersFileAtItsLevel) {
  if (!cv::testing::have_tool("puppet")) GTEST_SKIP() << "puppet is not installed";
  cv::testing::TempDir t;
  t.write("hiera.yaml", kHierarchy);
  for (const auto& [path, text] : kDataFiles) t.write(path, text);
  auto result = import_hiera(t.path(), {.owner = "admins", .prefix = "layers/hiera", .facts = {{"::datacenter", "dc"}}});
  ASSERT_TRUE(result) << result.error().full();
  ASSERT_EQ(result->layers.size(), kDataFiles.size());

  // One lookup per distinct host, run side by side.
  std::map<Host, std::vector<const spec::ImportedLayer*>> by_host;
  std::map<const spec::ImportedLayer*, std::string> name_of;
  for (const auto& layer : result->layers) {
    auto document = spec::read_toml_source("layer", layer.content);
    ASSERT_TRUE(document);
    const core::Json& selector = (*document)["spec"]["selector"];
    by_host[host_of(selector.value("matchLabels", core::Json::object()))].push_back(&layer);
    name_of[&layer] = (*document)["metadata"]["name"].get<std::string>();
  }
  std::vector<std::pair<std::vector<const spec::ImportedLayer*>, std::future<std::optional<cv::testing::ToolRun>>>> runs;
  for (const auto& [host, layers] : by_host) {
    const std::string rel = fmt::format("puppet{}", runs.size());
    const fs::path dir = t.path() / rel;
    t.write(rel + "/facts.yaml", host.facts);
    std::vector<std::string> argv{"puppet", "lookup", "--explain", "--render-as", "json", "--merge", "deep",
                                  "--hiera_config", (t.path() / "hiera.yaml").string(), "--facts",
                                  (dir / "facts.yaml").string(), "--node", host.certname};
    // Puppet's own directories inside the test's, so that it leaves nothing.
    for (const char* kind : {"conf", "var", "code", "log", "run"})
      argv.insert(argv.end(), {fmt::format("--{}dir", kind), (dir / kind).string()});
    argv.push_back("telegraf::inputs");
    runs.emplace_back(layers, std::async(std::launch::async, [argv] { return cv::testing::run_tool(argv); }));
  }

  const std::map<std::string, std::string> level_names{{"per-node-data", "Per-node data"}, {"datacenter", "Datacenter"},
                                                       {"os-family", "OS family"},         {"common", "Common"}};
  std::set<std::string> checked;
  for (auto& [layers, future] : runs) {
    const auto run = future.get();
    ASSERT_TRUE(run && run->exit_code == 0) << (run ? run->out : "puppet did not start");
    Found found;
    collect(json_value(run->out), "", found);
    ASSERT_FALSE(found.empty()) << run->out;
    // Whatever Puppet found is what our reader reads in that file.
    for (const auto& [where, value] : found) {
      auto ours = core::read_yaml(cv::testing::read_whole_file(where.second),
                                  {core::YamlScalars::Puppet, core::YamlRepeatedKeys::KeepLater});
      ASSERT_TRUE(ours && ours->value) << where.second;
      EXPECT_EQ(core::json_compact((*ours->value)["telegraf::inputs"]), core::json_compact(value)) << where.second;
    }
    for (const auto* layer : layers) {
      // The layer's name is "hiera-{level slug}-{file slug}".
      const std::string level_slug = name_of[layer].substr(6);
      std::string level;
      for (const auto& [slug, name] : level_names)
        if (level_slug.starts_with(slug + "-")) level = name;
      const auto at = found.find({level, (t.path() / layer->source).string()});
      ASSERT_NE(at, found.end()) << layer->source << " at " << level << " is not where Puppet looked:\n" << run->out;
      // Each plugin Puppet found is the layer's instance, option for option.
      auto document = spec::read_toml_source("layer", layer->content);
      ASSERT_TRUE(document);
      const core::Json& instances = (*document)["spec"]["instances"];
      for (const auto& [plugin, options] : at->second.items()) {
        const std::string key = "inputs." + plugin;
        ASSERT_TRUE(instances.contains(key)) << layer->source << " " << key;
        const core::Json ours = instances[key].value("options", core::Json::object());
        EXPECT_EQ(core::json_compact(ours), core::json_compact(options)) << layer->source << " " << key;
      }
      EXPECT_EQ(instances.size(), at->second.size() + (instances.contains("settings.agent") ? 1 : 0));
      checked.insert(layer->source);
    }
  }
  EXPECT_EQ(checked.size(), kDataFiles.size());
}

}  // namespace hiera_puppet_oracle_test
}  // namespace cv::telegraf
