#include "cv-commands/arg_helpers.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "cv-commands/cmds/errors.hpp"
#include "cv-core/io.hpp"
#include "cv-core/json_text.hpp"

namespace cv::commands {

core::Result<core::Selector> parse_selector_arg(std::string_view text) {
  auto parsed = core::parse_selector_text(text);
  if (!parsed) return std::unexpected(invalid_selector_error(parsed.error().full()));
  return std::move(*parsed);
}

core::Result<std::string> read_text_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::unexpected(error_with_cause(path.string(), core::os_error(EISDIR)));
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(error_with_cause(path.string(), core::os_error(errno)));
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::unexpected(error_with_cause(path.string(), core::os_error(EIO)));
  std::string text = std::move(buf).str();
  if (core::utf8_lossy(text) != text)
    return std::unexpected(error_with_cause(path.string(), core::Error("stream did not contain valid UTF-8")));
  return text;
}

}  // namespace cv::commands
