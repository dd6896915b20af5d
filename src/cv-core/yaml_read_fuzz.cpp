// libFuzzer target of the YAML reader. The first byte picks the rules (bit 0:
// Puppet's scalars, bit 2: the Beats' scalars, over bit 0; bit 1: repeated
// keys kept) and the rest is the text. Any
// input must end in a value or an error, never a crash or a hang; a value is
// at most 128 levels deep, an error carries a message, and repeated keys are
// reported only where they are kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv-core/yaml_read.hpp"

namespace yaml_read_fuzz {

using cv::core::Json;

void walk(const Json& value, int depth) {
  if (!value.is_array() && !value.is_object()) return;
  if (depth > cv::core::kYamlDepthLimit) std::abort();
  for (const auto& item : value) walk(item, depth + 1);
}

}  // namespace yaml_read_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cv::core;
  if (size == 0) return 0;
  const YamlOptions options{(data[0] & 4)   ? YamlScalars::Beats
                            : (data[0] & 1) ? YamlScalars::Puppet
                                            : YamlScalars::Core,
                            (data[0] & 2) ? YamlRepeatedKeys::KeepLater : YamlRepeatedKeys::Refuse};
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto doc = read_yaml(text, options);
  if (!doc) {
    if (doc.error().message().empty()) std::abort();
    return 0;
  }
  if (options.repeated_keys == YamlRepeatedKeys::Refuse && !doc->repeated_keys.empty()) std::abort();
  if (doc->value) yaml_read_fuzz::walk(*doc->value, 1);
  return 0;
}
