#include "cv-lscl/value.hpp"

namespace cv::lscl {

bool LsclPlugin::operator==(const LsclPlugin&) const = default;
bool LsclAttribute::operator==(const LsclAttribute&) const = default;
bool LsclHashEntry::operator==(const LsclHashEntry&) const = default;

std::string unescape_lscl_string(std::string_view text, bool escapes) {
  if (!escapes) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[i + 1];
    switch (next) {
      case '"': out += '"'; break;
      case '\'': out += '\''; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      default:
        // Any other character stays together with its backslash; it is
        // copied on the next turn, so a multi-byte character stays whole.
        out += '\\';
        continue;
    }
    ++i;
  }
  return out;
}

}  // namespace cv::lscl
