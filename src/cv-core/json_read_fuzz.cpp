// Differential libFuzzer target of the JSON reader against nlohmann's own
// parser (linked into the fuzz build only). Within the reader's nesting
// limit both must accept or refuse the same texts, and accepted texts must
// give equal values: the same members and elements, texts byte for byte, and
// numbers of the same kind the program keeps (int64, uint64, double) with
// the same value (doubles bit for bit). Deeper texts must be refused.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cv-core/json_read.hpp"

namespace {

using cv::core::Json;
using Reference = nlohmann::json;

[[noreturn]] void differ(const char* what) {
  std::fprintf(stderr, "json_read differs from the reference parser: %s\n", what);
  std::abort();
}

// Nesting of arrays and objects (a scalar is 0), counted up to `cap` only so
// that very deep inputs do not exhaust the stack here.
int depth(const Reference& v, int cap) {
  if (!v.is_structured() || cap == 0) return 0;
  int deepest = 0;
  for (const auto& item : v) {
    int d = depth(item, cap - 1);
    if (d > deepest) deepest = d;
    if (deepest == cap - 1) break;
  }
  return deepest + 1;
}

void compare(const Json& ours, const Reference& ref) {
  using nlohmann::detail::value_t;
  if (static_cast<int>(ours.type()) != static_cast<int>(ref.type())) differ("type");
  switch (ref.type()) {
    case value_t::null:
      return;
    case value_t::boolean:
      if (ours.get<bool>() != ref.get<bool>()) differ("boolean");
      return;
    case value_t::number_integer:
      if (ours.get<std::int64_t>() != ref.get<std::int64_t>()) differ("int64");
      return;
    case value_t::number_unsigned:
      if (ours.get<std::uint64_t>() != ref.get<std::uint64_t>()) differ("uint64");
      return;
    case value_t::number_float:
      if (std::bit_cast<std::uint64_t>(ours.get<double>()) != std::bit_cast<std::uint64_t>(ref.get<double>()))
        differ("double");
      return;
    case value_t::string:
      if (ours.get_ref<const std::string&>() != ref.get_ref<const std::string&>()) differ("string");
      return;
    case value_t::array: {
      if (ours.size() != ref.size()) differ("array size");
      for (std::size_t i = 0; i < ref.size(); ++i) compare(ours[i], ref[i]);
      return;
    }
    case value_t::object: {
      if (ours.size() != ref.size()) differ("object size");
      auto o = ours.begin();
      for (auto r = ref.begin(); r != ref.end(); ++r, ++o) {
        if (o.key() != r.key()) differ("object key");
        compare(o.value(), r.value());
      }
      return;
    }
    default:
      differ("unexpected type");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto ours = cv::core::read_json(text);
  // Column 0 is a valid position: just after a line feed, or at the end of a
  // text whose last line is empty.
  if (!ours && (ours.error().offset > size || ours.error().line == 0 || ours.error().message.empty()))
    differ("error position outside the text");

  // Where nlohmann is lenient the program's reader is strict, and the texts
  // are not compared: nlohmann skips a leading UTF-8 byte-order mark and
  // takes a NUL byte as the end of the text (so accepts "1\0x"). A NUL byte
  // has no place anywhere in a JSON text (in strings it must be escaped).
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) {
    if (ours) differ("a byte-order mark or a NUL byte was accepted");
    return 0;
  }
  Reference ref = Reference::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  const bool ref_ok = !ref.is_discarded();
  if (ref_ok && depth(ref, cv::core::JsonReader::kDepthLimit + 1) > cv::core::JsonReader::kDepthLimit) {
    if (ours) differ("nesting beyond the limit was accepted");
    if (ours.error().message != "recursion limit exceeded") differ("deep nesting refused with another error");
    return 0;
  }
  if (ref_ok != ours.has_value()) differ(ref_ok ? "refused a text the reference accepts" : "accepted a text the reference refuses");
  if (ref_ok) compare(*ours, ref);
  return 0;
}
