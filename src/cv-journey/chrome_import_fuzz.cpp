// libFuzzer target of the recording import, without the script checker:
// any JSON text either is refused with one of the import's own messages or
// gives a file that passes the spec-file check, whose script holds only
// empty lines, "//" comments and `app` calls (a recorded text never ends a
// comment and runs as code), and whose comment lines hold no line
// terminator JavaScript would end them at.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "cv-core/json_read.hpp"
#include "cv-journey/chrome_import.hpp"
#include "cv-spec/objects/journey.hpp"
#include "cv-spec/spec_file.hpp"

namespace {

[[noreturn]] void fault(const char* what, std::string_view detail) {
  std::fprintf(stderr, "recording import: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

bool has_js_line_break(std::string_view line) {
  return line.find('\r') != std::string_view::npos || line.find("\xE2\x80\xA8") != std::string_view::npos ||
         line.find("\xE2\x80\xA9") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto recording = cv::core::read_json(text);
  if (!recording) return 0;
  const cv::journey::ChromeImportOptions options{"fuzz", "web", std::nullopt, std::nullopt};
  auto imported = cv::journey::import_chrome_recording(options, *recording, {});
  if (!imported) {
    const std::string message = imported.error().text();
    if (message != "invalid recording: no steps" &&
        message != "invalid recording: the recording has no navigate step" && !message.starts_with("invalid journey: "))
      fault("unexpected refusal", message);
    return 0;
  }
  auto file = cv::spec::check_spec_file(imported->path, imported->content);
  if (!file) fault("written file does not check", file.error().front().message);
  const auto& script = std::get<cv::spec::Journey>(file->document.body).script;
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    if (end == std::string::npos) fault("script does not end with a line feed", script);
    const std::string_view line = std::string_view(script).substr(start, end - start);
    if (!line.empty() && !line.starts_with("// ") && !line.starts_with("app.")) fault("a line runs as code", line);
    if (line.starts_with("//") && has_js_line_break(line)) fault("a comment holds a line break", line);
    start = end + 1;
  }
  return 0;
}
