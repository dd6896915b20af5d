// Writes the canonical text of one spec-like TOML text of 1 MiB many times
// (collecting its comments, then writing from its JSON form) and compares it
// with toml++ reading and re-serialising the same text. Built and run by
// scripts/bench-canonical; toml++ is the yardstick only.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <toml++/toml.h>

#include "cv-spec/canonical.hpp"
#include "cv-spec/document.hpp"
#include "bench_support.hpp"

namespace {


// The JSON form of the text. The text holds more keys than one spec file may,
// so tables are assembled here and only their values go through the spec
// reader's conversion.
cv::core::Json to_json(const cv::core::toml::Table& table) {
  cv::core::Json out = cv::core::Json::object();
  for (const auto& entry : table) {
    if (entry.value.is_table()) {
      out[entry.key] = to_json(entry.value.as_table());
      continue;
    }
    std::uint32_t keys = 0;
    auto value = cv::spec::convert_toml_value(entry.value, 0, keys);
    if (!value) {
      std::fprintf(stderr, "conversion failed: %s\n", value.error().message.c_str());
      std::exit(1);
    }
    out[entry.key] = std::move(*value);
  }
  return out;
}

// The whole text is written, whatever its length, as before the bound.
constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  const std::string text = bench::spec_like_text(1 << 20);
  auto doc = cv::core::toml::parse(text);
  if (!doc) {
    std::fprintf(stderr, "our reader failed: %s\n", doc.error().message.c_str());
    return 1;
  }
  const cv::core::Json json = to_json(doc->root);
  std::size_t checksum = 0;
  {
    const std::string canonical =
        cv::spec::write_canonical_toml(json, cv::core::SpecKind::Layer, cv::spec::collect_source_comments(text), kNoLimit)
            .value();
    std::ostringstream theirs;
    theirs << toml::parse(text);
    std::printf("file: %zu bytes; canonical text %zu bytes, toml++ text %zu bytes\n", text.size(), canonical.size(),
                theirs.str().size());
  }
  const double ours = bench::best_ms(rounds, [&] {
    const auto comments = cv::spec::collect_source_comments(text);
    checksum += cv::spec::write_canonical_toml(json, cv::core::SpecKind::Layer, comments, kNoLimit)->size();
  });
  const double theirs = bench::best_ms(rounds, [&] {
    std::ostringstream out;
    out << toml::parse(text);
    checksum += out.str().size();
  });
  const cv::spec::SourceComments comments = cv::spec::collect_source_comments(text);
  const double collecting = bench::best_ms(rounds, [&] { checksum += cv::spec::collect_source_comments(text).trailing.size() + 1; });
  const double writing = bench::best_ms(rounds, [&] {
    checksum += cv::spec::write_canonical_toml(json, cv::core::SpecKind::Layer, comments, kNoLimit)->size();
  });
  std::printf("corvctl comments + canonical writer: %8.2f ms (comments %.2f ms, writer %.2f ms)\n", ours, collecting,
              writing);
  std::printf("toml++ 3 parse + serialise:          %8.2f ms\n", theirs);
  std::printf("ratio (ours / toml++): %.2f\n", ours / theirs);
  if (checksum == 0) return 1;
  return ours <= theirs ? 0 : 1;
}
