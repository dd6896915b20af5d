// libFuzzer target of the module section check: any bytes end in a checked
// module or an error, never a crash; a checked module checks again to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv-wasm/module_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto checked = cv::wasm::check_module(bytes, 512ull << 20);
  if (!checked) return 0;
  auto again = cv::wasm::check_module(checked->bytes, 512ull << 20);
  if (!again || again->bytes != checked->bytes) std::abort();
  return 0;
}
