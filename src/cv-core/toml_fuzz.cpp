// libFuzzer target of the TOML reader: any input must end in a document or
// an error with an offset inside the text, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv-core/toml.hpp"

namespace {

using namespace cv::core::toml;

std::size_t walk(const Value& v, int depth) {
  if (depth > max_nesting + 1) std::abort();
  std::size_t n = 1;
  switch (v.type()) {
    case Type::array:
      for (const auto& item : v.as_array()) n += walk(item, depth + 1);
      break;
    case Type::table:
      for (const auto& e : v.as_table()) {
        if (v.as_table().find(e.key) != &e.value) std::abort();
        n += walk(e.value, depth + 1);
      }
      break;
    case Type::datetime:
      n += datetime_text(v.as_datetime()).size();
      break;
    default:
      break;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = parse(text);
  if (!doc) {
    if (doc.error().offset > size || doc.error().message.empty()) std::abort();
    (void)error_report(text, doc.error());
    return 0;
  }
  for (const auto& e : doc->root) {
    if (doc->root.find(e.key) != &e.value) std::abort();
    walk(e.value, 1);
  }
  return 0;
}
