// libFuzzer target of the spec-file check: any path and text give a spec
// file or a non-empty list of findings, each about the path as given, level
// syntax, severity error, sorted by message; the canonical text of a file
// that passes passes again and is its own canonical text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cv-core/kinds.hpp"
#include "cv-spec/spec_file.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view path, std::string_view text) {
  std::fprintf(stderr, "%s\npath: %.*s\n----\n%.*s\n----\n", what, static_cast<int>(path.size()), path.data(),
               static_cast<int>(text.size()), text.data());
  std::abort();
}

// Mostly the directory of the kind the text names, so that documents reach
// the lint; sometimes a bare name; sometimes the input's first line.
std::pair<std::string, std::string_view> split_input(std::string_view input) {
  switch (input.size() % 8) {
    case 0: {
      const std::size_t end = input.find('\n');
      if (end == std::string_view::npos) return {std::string(input), {}};
      return {std::string(input.substr(0, end)), input.substr(end + 1)};
    }
    case 1: return {"f.toml", input};
    default: break;
  }
  std::string_view directory = "layers/";
  if (const std::size_t at = input.find("kind = \""); at != std::string_view::npos) {
    const std::string_view rest = input.substr(at + 8);
    if (auto kind = cv::core::parse_spec_kind(rest.substr(0, rest.find('"')))) directory = cv::core::spec_kind_directory(*kind);
  }
  return {std::string(directory) + "f.toml", input};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [path, text] = split_input(std::string_view(reinterpret_cast<const char*>(data), size));
  auto checked = cv::spec::check_spec_file(path, text);
  if (!checked) {
    const auto& findings = checked.error();
    if (findings.empty()) fail("a failed check without findings", path, text);
    for (const auto& d : findings) {
      if (d.file != path) fail("a finding about another file", path, text);
      if (d.level != cv::spec::Level::syntax || d.severity != cv::spec::Severity::error)
        fail("a finding that is not a syntax error", path, text);
      if (d.line && d.code != "spec.syntax") fail("a line outside the parse stage", path, text);
      if (d.path && d.path->empty()) fail("an empty location", path, text);
    }
    if (!std::is_sorted(findings.begin(), findings.end(),
                        [](const auto& a, const auto& b) { return a.message < b.message; }))
      fail("findings not sorted by message", path, text);
    return 0;
  }
  if (checked->path != path) fail("the spec file has another path", path, text);
  auto again = cv::spec::check_spec_file(path, checked->canonical);
  if (!again) fail(("the canonical text fails: " + again.error().front().message).c_str(), path, checked->canonical);
  if (again->canonical != checked->canonical) fail("the canonical text is not its own canonical text", path, checked->canonical);
  return 0;
}
