#include "support/terminal_texts.hpp"

#include <fmt/format.h>

#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::testing {

const std::vector<std::pair<std::string, std::string>>& hostile_texts() {
  static const std::vector<std::pair<std::string, std::string>> texts = {
      {"an escape sequence", "HOSTILE\x1b[2J\x1b]0;owned\x07z"},
      {"a carriage return", "HOSTILE ok\rFAKED"},
      {"a line feed", "HOSTILE one\ntwo"},
      {"a NUL", std::string("HOSTILE nu\0l", 12)},
      {"a C1 control", "HOSTILE c\xc2\x9b" "31m"},
      {"bidi embeddings and overrides", "HOSTILE \u202a\u202b\u202c\u202d\u202euser"},
      {"bidi isolates", "HOSTILE \u2066\u2067\u2068x\u2069"},
      {"bidi marks", "HOSTILE m\u200e\u200f\u061c"},
      {"zero-width characters", "HOSTILE z\u200b\u200c\u200d\u2060\ufeffw"},
  };
  return texts;
}

std::optional<std::string> raw_terminal_character(std::string_view output) {
  for (std::size_t i = 0; i < output.size();) {
    if (core::utf8_sequence_length(output, i) == 0)
      return fmt::format("byte 0x{:02x}", static_cast<unsigned char>(output[i]));
    const char32_t c = core::next_code_point(output, i);
    const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
                      c == 0x061C;
    const bool invisible = (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;
    if ((core::is_control_code_point(c) && c != '\n') || bidi || invisible)
      return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
  }
  return std::nullopt;
}

}  // namespace cv::testing
