// libFuzzer target of the Hiera path matcher (scripts/fuzz-hiera-match):
// the input is a level text and a path, split at the first NUL byte; the
// matcher's verdict and captures must be RE2's for the same pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv-core/utf8.hpp"
#include "cv-telegraf/hiera/data_files.hpp"
#include "cv-telegraf/hiera/match_oracle.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  if (nul == std::string_view::npos) return 0;
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view path = input.substr(nul + 1);
  // Level texts come from a YAML reader and paths through the lossy
  // conversion: both are UTF-8.
  if (!cv::core::is_valid_utf8(pattern) || !cv::core::is_valid_utf8(path)) return 0;
  const auto pieces = cv::telegraf::parse_path_pattern(pattern);
  std::vector<cv::telegraf::Capture> captures;
  const bool ours = cv::telegraf::match_path_pattern(pieces, path, captures);
  bool built = true;
  const auto theirs = cv::telegraf::oracle::regex_match(pieces, path, &built);
  if (!built) return 0;
  if (ours != theirs.has_value()) std::abort();
  if (!ours) return 0;
  if (captures.size() != theirs->size()) std::abort();
  for (std::size_t i = 0; i < captures.size(); ++i)
    if (captures[i].text != (*theirs)[i]) std::abort();
  return 0;
}
