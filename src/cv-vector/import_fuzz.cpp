// libFuzzer target of the Vector import of one configuration: the first
// byte picks the format (TOML, JSON or YAML), the rest is the text; reading,
// conversion and the layer builder never crash or hang, and a produced
// layer keeps its path and its instance keys in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv-vector/import.hpp"
#include "cv-core/utf8.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view names[] = {"f.toml", "f.json", "f.yaml"};
  const std::string_view name = names[data[0] % 3];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!cv::core::is_valid_utf8(text)) return 0;  // the importer reads UTF-8 files only
  auto table = cv::vector::read_vector_file(name, text);
  if (!table) return 0;
  require(table->is_object());
  auto layer = cv::vector::convert_vector_config(name, std::move(*table), {});
  if (!layer) return 0;
  require(layer->path == "layers/imported/f.toml" && !layer->instances.empty() && !layer->content.empty());
  for (std::size_t i = 1; i < layer->instances.size(); ++i) require(layer->instances[i - 1] < layer->instances[i]);
  return 0;
}
