// libFuzzer target of the Logstash import of one file: any bytes through
// parsing, conversion and the layer builder (with and without escapes),
// never a crash or a hang; a produced layer keeps its path, its instance
// keys in order and one instance per key, and its text reads back as TOML.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv-lscl/import.hpp"
#include "cv-core/toml.hpp"
#include "cv-core/utf8.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!cv::core::is_valid_utf8(text)) return 0;  // the importer reads UTF-8 files only
  for (bool escapes : {false, true}) {
    cv::lscl::LogstashIdRegistry registry;
    auto layer = cv::lscl::convert_logstash_file(registry, "f.conf", text, {}, escapes);
    if (!layer) {
      require(!layer.error().message().empty());
      continue;
    }
    require(layer->path == "layers/imported/f.toml" && !layer->instances.empty());
    for (std::size_t i = 1; i < layer->instances.size(); ++i) require(layer->instances[i - 1] < layer->instances[i]);
    require(cv::core::toml::parse(layer->content).has_value());
  }
  return 0;
}
