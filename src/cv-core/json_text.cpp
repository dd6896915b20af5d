/*
 * Writes JSON values as text in one fixed layout and formats doubles from their shortest
 * round-trip digits. write_value walks a value recursively, emitting object members in the map's
 * own order, strings through append_json_string and floats through float_text; json_pretty and
 * json_compact differ only in the indent they pass, 2 or -1. shortest_digits turns std::to_chars
 * scientific output into a digit string and a decimal point position, which append_positional or
 * the exponent branch of float_text then lays out. append_json_string and utf8_lossy both replace
 * invalid UTF-8 by U+FFFD, using invalid_run_length to decide how many bytes one replacement
 * covers.
 */
#include "cv-core/json_text.hpp"

#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace cv::core {
namespace {

// Shortest round-trip digits of |value| (no leading zeros) and the decimal
// exponent of the first digit: value = 0.d1d2... * 10^(point).
struct Digits {
  std::string digits;
  int point = 0;  // position of the decimal point relative to the digits
};

Digits shortest_digits(double value) {
  char buf[64];
  // std::to_chars without a precision gives the shortest digits that read back as the same double;
  // fabs drops the sign, which the callers write themselves. Example: 1.5e-7 gives "1.5e-07".
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  auto e = text.find('e');
  Digits d;
  for (char c : text.substr(0, e))
    if (c != '.') d.digits += c;
  int exp = 0;
  // Skips a '+' after the 'e', which from_chars does not accept, while a '-' is parsed as part of
  // the number. For "1.5e-07" exp is -7, so point is -6: value = 0.15 * 10^-6.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exp);
  d.point = exp + 1;
  return d;
}

void append_positional(std::string& out, const Digits& d) {
  const int len = static_cast<int>(d.digits.size());
  // Three cases by where the point falls: before all digits (digits "15", point -6 give
  // "0.00000015"), at or after their end (digits "2", point 4 give "2000.0"), or inside them
  // (digits "123456789", point 6 give "123456.789").
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d.point), '0');
    out += d.digits;
  } else if (d.point >= len) {
    out += d.digits;
    out.append(static_cast<size_t>(d.point - len), '0');
    out += ".0";
  } else {
    out.append(d.digits, 0, static_cast<size_t>(d.point));
    out += '.';
    out.append(d.digits, static_cast<size_t>(d.point));
  }
}

// Length of the maximal invalid prefix to replace by one U+FFFD (the
// "maximal subpart" rule), at least 1.
size_t invalid_run_length(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  // Expected length from the lead byte alone; continuation bytes and ASCII get 1, and lead bytes
  // that can never start a sequence are cut off at k == 1 below.
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  size_t k = 1;
  while (k < n && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) {
    // Stop where the prefix can no longer begin a valid sequence.
    unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    // Only the second byte can rule out a start: leads below 0xC2 or above 0xF4 never begin one,
    // and E0, ED, F0 and F4 narrow the second byte's range. Example: ED A0 80 stops at k = 1, so
    // each of its three bytes becomes its own replacement.
    if (k == 1 && ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
                   (c == 0xF4 && c1 > 0x8F) || c < 0xC2 || c > 0xF4))
      break;
    ++k;
  }
  return k;
}

// A negative indent means compact: newline does nothing and keys get ":" without a space; depth
// counts nesting levels for the indent width.
void write_value(std::string& out, const Json& v, int indent, int depth, JsonStrings strings) {
  auto newline = [&](int level) {
    if (indent < 0) return;
    out += '\n';
    out.append(static_cast<size_t>(level * indent), ' ');
  };
  switch (v.type()) {
    case Json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      // Members come out in the map's order, which JsonKeyLess makes byte order, so nothing is
      // sorted here.
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        append_json_string(out, it.key(), strings);
        out += indent < 0 ? ":" : ": ";
        write_value(out, it.value(), indent, depth + 1, strings);
      }
      // The closing bracket goes on its own line at the parent's depth; empty containers returned
      // above, so "{}" and "[]" never spread over lines.
      newline(depth);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        write_value(out, e, indent, depth + 1, strings);
      }
      newline(depth);
      out += ']';
      return;
    }
    case Json::value_t::string:
      append_json_string(out, v.get_ref<const std::string&>(), strings);
      return;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      out += std::to_string(v.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(v.get<std::uint64_t>());
      return;
    case Json::value_t::number_float: {
      double d = v.get<double>();
      // NaN and infinities have no JSON form, so they are written as null rather than as
      // float_text's words.
      out += std::isfinite(d) ? float_text(d) : "null";
      return;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
    case Json::value_t::null:
      out += "null";
      return;
  }
}

}  // namespace

std::string float_text(double value) {
  // Non-finite values get fixed words; float_text_positional returns these same words for them.
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  std::string out;
  if (std::signbit(value)) out += '-';
  // signbit is checked before this, so -0.0 is written as "-0.0".
  if (value == 0) return out + "0.0";
  Digits d = shortest_digits(value);
  // Positional exactly when 1e-5 <= |value| < 1e16: 0.00001 has point -4, and 9999999999999998 has
  // point 16. Otherwise exponent form, e.g. digits "15" with point -6 give "1.5e-7".
  if (d.point > -5 && d.point <= 16) {
    append_positional(out, d);
    return out;
  }
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  out += 'e';
  // point - 1 is the exponent of the first digit: 1e16 has point 17 and is written "1e16".
  out += std::to_string(d.point - 1);
  return out;
}

std::string float_text_positional(double value) {
  if (!std::isfinite(value)) return float_text(value);
  std::string out;
  if (std::signbit(value)) out += '-';
  if (value == 0) return out + "0.0";
  append_positional(out, shortest_digits(value));
  return out;
}

void append_json_string(std::string& out, std::string_view text, JsonStrings strings) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto append_u_escape = [&](char32_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
  };
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A length of 0 is taken as an invalid sequence at i; a valid one is copied or escaped
      // whole.
      size_t n = utf8_sequence_length(text, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        i += invalid_run_length(text, i);
        continue;
      }
      size_t at = i;
      // next_code_point advances a copy of i, so i itself moves only by n below.
      const char32_t cp = next_code_point(text, at);
      if (strings == JsonStrings::shown && is_shown_as_escape(cp)) {
        if (cp < 0x10000) {
          append_u_escape(cp);
        } else {  // as its UTF-16 surrogate pair
          // Example: U+1F600 minus 0x10000 is 0xF600, giving high unit 0xD83D and low unit 0xDE00.
          append_u_escape(0xD800 + ((cp - 0x10000) >> 10));
          append_u_escape(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
      } else {
        out.append(text.substr(i, n));
      }
      i += n;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        if (c < 0x20 || (c == 0x7F && strings == JsonStrings::shown)) {
          append_u_escape(c);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII are copied whole: most texts are mostly ASCII.
    size_t ascii = i;
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
    out.append(bytes.substr(i, ascii - i));
    i = ascii;
    // Leaves the loop when the text ends in ASCII, before any read past its end.
    if (i == bytes.size()) break;
    size_t n = utf8_sequence_length(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // One replacement per maximal invalid run: E2 86 followed by 'x' covers two bytes and
      // becomes a single U+FFFD.
      i += invalid_run_length(bytes, i);
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string json_pretty(const Json& value, JsonStrings strings) {
  std::string out;
  out.reserve(128);
  write_value(out, value, 2, 0, strings);
  return out;
}

std::string json_compact(const Json& value, JsonStrings strings) {
  std::string out;
  write_value(out, value, -1, 0, strings);
  return out;
}

}  // namespace cv::core
