// libFuzzer target of the Beats import: the first byte picks the Beat (bit
// 0) and whether the text is imported as two files (bit 1); the rest is a
// configuration text, with an optional input file after a NUL byte. Any
// input must end in a layer or an error, never a crash or a hang, and every
// credential path of a route must hold a secret reference, both in the
// mapping's route and in the written Route file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv-elastic/import.hpp"
#include "cv-elastic/inputs.hpp"
#include "cv-spec/import/sources.hpp"

namespace beats_fuzz {

using cv::core::Json;

constexpr std::array<std::string_view, 5> kCredentialPaths{"password", "api_key", "ssl.key_passphrase",
                                                           "sasl.password", "token"};

const Json* look_up(const Json& table, std::string_view path) {
  const Json* at = &table;
  while (true) {
    if (!at->is_object()) return nullptr;
    const auto dot = path.find('.');
    const auto found = at->find(std::string(path.substr(0, dot)));
    if (found == at->end()) return nullptr;
    if (dot == std::string_view::npos) return &*found;
    at = &*found;
    path.remove_prefix(dot + 1);
  }
}

void check_output(const Json& output) {
  for (std::string_view path : kCredentialPaths) {
    const Json* value = look_up(output, path);
    if (!value) continue;
    if (!value->is_object() || value->size() != 1 || !value->contains("secretRef") || !(*value)["secretRef"].is_string())
      std::abort();
  }
}

}  // namespace beats_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cv::elastic;
  if (size == 0) return 0;
  const BeatKind kind = (data[0] & 1) ? BeatKind::Winlogbeat : BeatKind::Filebeat;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<BeatInputFile> input_files;
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    input_files.push_back({"inputs.d/f.yml", std::string(text.substr(nul + 1))});
    text = text.substr(0, nul);
  }
  std::vector<BeatInstance> instances{{"a.yml", std::string(text), input_files}};
  if (data[0] & 2) instances.push_back({"b.yml", std::string(text), input_files});

  std::vector<std::string> warnings;
  BeatInputKeys taken;
  auto mapped = map_beats_inputs(kind, instances.front(), instances.size() > 1, warnings, taken);
  if (!mapped) {
    if (mapped.error().message().empty()) std::abort();
  } else if (mapped->route) {
    beats_fuzz::check_output(mapped->route->output);
  }

  cv::spec::ImportOptions options;
  auto layer = assemble_beats_layer(kind, "fuzz", instances, options);
  if (!layer) {
    if (layer.error().message().empty()) std::abort();
    return 0;
  }
  for (const auto& file : layer->files) {
    if (!file.path.starts_with("routes/")) continue;
    auto route = cv::spec::read_toml_source(file.path, file.content);
    if (!route || !(*route)["spec"].contains("output")) std::abort();
    beats_fuzz::check_output((*route)["spec"]["output"]);
  }
  return 0;
}
