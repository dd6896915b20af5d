// yaml_dump core|puppet|beats FILE...: one line per file, what the YAML
// reader makes of it: "error" and a tab and the message, "none" (no
// document) or the value as compact JSON.
// scripts/fuzz-yaml --diff runs the fuzz corpus through it and through
// ruamel, Psych and yaml.v2.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "cv-core/yaml_read.hpp"

int main(int argc, char** argv) {
  using namespace cv::core;
  if (argc < 2) return 2;
  const std::string_view rules = argv[1];
  const YamlOptions options{rules == "puppet"  ? YamlScalars::Puppet
                            : rules == "beats" ? YamlScalars::Beats
                                               : YamlScalars::Core,
                            rules == "core" ? YamlRepeatedKeys::Refuse : YamlRepeatedKeys::KeepLater};
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto doc = read_yaml(text, options);
    const std::string line = !doc ? "error\t" + doc.error().full() : !doc->value ? "none" : json_compact(*doc->value);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}
