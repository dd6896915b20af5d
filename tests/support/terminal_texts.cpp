/*
 * Supplies strings that carry terminal-hostile characters, a checker that finds the first such
 * character in program output, and JSON answers that put a hostile string in keys and values. Each
 * sample pairs a description with text that begins with "HOSTILE". raw_terminal_character returns
 * a description of the first offending byte or code point, or nothing when none is found.
 */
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
      {"Hangul fillers", "HOSTILE f\u115f\u1160\u3164\uffa0ill"},
      {"other default-ignorable characters", "HOSTILE s\u00adh\u034fy\ufe0f\U000E0041\u180e"},
      {"line and paragraph separators", "HOSTILE l\u2028p\u2029s"},
      {"unassigned and annotation characters", "HOSTILE u\u0378\ufff9a\ufffb"},
  };
  return texts;
}

std::optional<std::string> raw_terminal_character(std::string_view output) {
  for (std::size_t i = 0; i < output.size();) {
    // A position where no UTF-8 sequence starts is reported as its raw byte in hex.
    if (core::utf8_sequence_length(output, i) == 0)
      return fmt::format("byte 0x{:02x}", static_cast<unsigned char>(output[i]));
    const char32_t c = core::next_code_point(output, i);
    const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
                      c == 0x061C;
    const bool invisible = (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF || c == 0x00AD ||
                           c == 0x034F || c == 0x180E || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0000 && c <= 0xE0FFF);
    const bool filler = c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0;
    const bool separator = c == 0x2028 || c == 0x2029;
    const bool unassigned_or_annotation = c == 0x0378 || (c >= 0xFFF9 && c <= 0xFFFB);
    // Every control code point except line feed is reported, in the form "U+202E".
    if ((core::is_control_code_point(c) && c != '\n') || bidi || invisible || filler || separator ||
        unassigned_or_annotation)
      return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
  }
  return std::nullopt;
}

std::vector<core::Json> hostile_answers(const std::string& hostile, std::span<const char* const> nested) {
  core::Json texts = core::Json::object();
  for (const char* key : kAnswerKeys) texts[key] = hostile;
  // The hostile text also serves as a key, so keys carry it as well as values.
  texts[hostile] = hostile;
  // lists and objects start as copies of texts. Each nested key then becomes an array of the texts
  // object and the bare string, or the texts object itself.
  core::Json lists = texts;
  core::Json objects = texts;
  for (const char* key : nested) {
    lists[key] = core::Json::array({texts, hostile});
    objects[key] = texts;
  }
  return {texts, lists, objects};
}

}  // namespace cv::testing
