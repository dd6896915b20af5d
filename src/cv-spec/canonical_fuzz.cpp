// libFuzzer target of the canonical writer: any text the spec reader takes,
// written with its own comments, reads back to the values of the members
// written, and written again without comments gives the same bytes. Growth
// check: a canonical text is itself a spec file the reader takes, and the
// writer gives nothing exactly when its text would pass the limit it is
// given (scripts/fuzz-canonical also caps every allocation, so a writer
// that grew its text past the limit before stopping is found).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cv-spec/canonical.hpp"
#include "cv-spec/document.hpp"

namespace {

using cv::core::Json;
using cv::core::SpecKind;

// Far past any spec file, yet small enough to write whole for an input of
// the fuzzer's size.
constexpr std::size_t kGenerous = std::size_t{8} << 20;

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s\n----\n%s\n----\n", what, text.c_str());
  std::abort();
}

// The value of a canonical text, read as any spec file is: within the
// reader's limits.
Json read_back(const std::string& text) {
  auto value = cv::spec::load_spec_text(text);
  if (!value) fail(("canonical text does not read: " + value.error().message).c_str(), text);
  return std::move(*value);
}

// Typed equality: integers apart from floats, floats by their bits.
bool same(const Json& a, const Json& b) {
  if (a.is_number_float() || b.is_number_float()) {
    if (!a.is_number_float() || !b.is_number_float()) return false;
    const double x = a.get<double>(), y = b.get<double>();
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  if (a.is_number() && b.is_number()) return !a.is_number_float() && !b.is_number_float() && a == b;
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !same(*it, *other)) return false;
    }
    return true;
  }
  return a == b;
}

// The members the writer writes: apiVersion, kind, and metadata and spec
// when they are tables.
Json written_members(const Json& document) {
  Json out = Json::object();
  for (const char* key : {"apiVersion", "kind"})
    if (auto it = document.find(key); it != document.end()) out[key] = *it;
  for (const char* key : {"metadata", "spec"})
    if (auto it = document.find(key); it != document.end() && it->is_object()) out[key] = *it;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = cv::spec::load_spec_text(text);
  if (!value || !value->is_object()) return 0;
  const auto kind = cv::core::all_spec_kinds[size % cv::core::all_spec_kinds.size()];

  const auto with_comments = cv::spec::write_canonical_toml(*value, kind, cv::spec::collect_source_comments(text));
  if (with_comments && !same(read_back(*with_comments), written_members(*value)))
    fail("values differ after writing", *with_comments);

  // The growth check: with a generous limit as the whole text, smaller
  // limits give that text or nothing, by its length alone.
  const auto whole = cv::spec::write_canonical_toml(*value, kind, {}, kGenerous);
  if (!whole) return 0;
  for (std::size_t limit : {std::size_t{0}, size / 2, whole->size() - 1, whole->size(), cv::spec::max_canonical_text_bytes}) {
    if (limit == static_cast<std::size_t>(-1)) continue;
    const auto bounded = cv::spec::write_canonical_toml(*value, kind, {}, limit);
    if (bounded ? *bounded != *whole : whole->size() <= limit)
      fail(("the limit " + std::to_string(limit) + " changed the text").c_str(), *whole);
  }

  const auto once = cv::spec::write_canonical_toml(*value, kind, {});
  if (!once) return 0;
  const auto twice = cv::spec::write_canonical_toml(read_back(*once), kind, {});
  if (!twice || *once != *twice) fail(("not a fixed point; second text:\n" + twice.value_or("(none)")).c_str(), *once);
  return 0;
}
