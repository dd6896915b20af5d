/*
 * Parses absolute URL text into a Url by the state machine of the URL Standard, with its own host
 * parsers for IPv4, IPv6 and domains, dot-segment handling in paths, and percent-encoding. It also
 * writes a Url back as text. parse_url cleans the input, replaces bytes that are not UTF-8, and
 * runs one Parser. The Parser walks the input a byte at a time, gathers each part in buffer_, and
 * moves it into url_ when a state ends. A second group of functions works on raw URL text without
 * parsing it: it finds the user information, then reads, drops or masks the password.
 */
#include "cv-core/url.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "cv-core/icu_api.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::core {

// Inside a namespace of their own: the parser's small helpers would meet
// the like-named ones of other files in a batched build.
namespace url_parser {
namespace {

// at() returns this past the input's end. It differs from every byte value 0 to 255.
constexpr int kEof = -1;


// Percent-encode sets, as tables over bytes. Every byte from 0x7F up is in
// each set: a non-ASCII code point is encoded byte by byte of its UTF-8.
using EncodeSet = std::array<bool, 256>;

// Every set holds the C0 controls and every byte from 0x7F up; `extra` adds ASCII bytes. E.g.
// kPathSet encodes ' ' but keeps 'a'.
constexpr EncodeSet make_set(std::string_view extra) {
  EncodeSet set{};
  for (int c = 0; c < 256; ++c) set[c] = c < 0x20 || c > 0x7E;
  for (char c : extra) set[static_cast<unsigned char>(c)] = true;
  return set;
}

constexpr EncodeSet kC0ControlSet = make_set("");
constexpr EncodeSet kFragmentSet = make_set(" \"<>`");
constexpr EncodeSet kQuerySet = make_set(" \"#<>");
constexpr EncodeSet kSpecialQuerySet = make_set(" \"#<>'");
constexpr EncodeSet kPathSet = make_set(" \"#<>?^`{}");
constexpr EncodeSet kUserinfoSet = make_set(" \"#<>?^`{}/:;=@[\\]|");

// A byte outside the set is appended unchanged; a byte inside it becomes %XX in upper-case hex, so
// ' ' becomes "%20".
void percent_encode(std::string& out, char c, const EncodeSet& set) {
  const auto b = static_cast<unsigned char>(c);
  if (!set[b]) {
    out += c;
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

struct SchemeInfo {
  std::string_view name;
  std::optional<std::uint16_t> default_port;
};
// A port equal to one of these defaults is dropped by the Port state. "file" has none, and the
// file states never read a port.
constexpr std::array<SchemeInfo, 6> kSpecialSchemes{{
    {"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

const SchemeInfo* special_scheme(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes)
    if (s.name == scheme) return &s;
  return nullptr;
}

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Beyond the host rules, a domain also forbids every C0 control, '%' and DEL. It is checked after
// domain_to_ascii, so percent-escapes have already been decoded.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// ---- IPv4 -----------------------------------------------------------------

// A part of an IPv4 address in decimal, octal ("0" first) or hexadecimal
// ("0x" first). Values beyond 2^32 are held as 2^32 + 1: every such value
// is refused alike.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  // An empty part fails. A lone "0" is decimal, because the octal rule needs two characters. "0x"
  // with nothing after it is hexadecimal with no digits, value 0. "08" fails, because 8 is no
  // octal digit.
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    radix = 8;
    text.remove_prefix(1);
  }
  constexpr std::uint64_t kBeyond = (std::uint64_t{1} << 32) + 1;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex_digit(c)) digit = hex_digit_value(c);
    else if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    // The clamp keeps a long run of digits from overflowing. Once past 2^32, the value stays at
    // kBeyond, so "99999999999" ends as 4294967297.
    value = std::min(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit), kBeyond);
  }
  return value;
}

// Splits at every dot and keeps empty parts: "a..b." gives a, "", b, "". An empty text gives one
// empty part, so back() is always valid.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Decides whether a host goes to the IPv4 parser. One trailing dot is ignored. The last label
// counts if it is all decimal digits or parses as an IPv4 number: "example.0x10" counts, "a.b"
// does not. A host of "." does not count either.
bool ends_in_a_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  // A single trailing dot is dropped, as in "1.2.3.4.".
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // Every part but the last is one byte, and the last fills the bytes left: with n parts it must
  // stay below 2^(8*(5-n)). E.g. "1.65536" has two parts, 65536 is below 2^24, and the address is
  // 1.1.0.0.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  // The leading parts fill bytes from the top down; the last part is added as a number.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 255, (address >> 8) & 255, address & 255);
}

// ---- IPv6 -----------------------------------------------------------------

std::optional<std::string> parse_ipv6(std::string_view input) {
  // Fills eight 16-bit pieces from the text between the brackets, then writes them back in short
  // form. compress records the piece where "::" stood; the pieces after it are moved to the end
  // once parsing is done.
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof; };
  // A leading colon must be part of "::".
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits form a piece; a fifth digit reaches the separator check below and
    // fails.
    while (length < 4 && is_ascii_hex_digit(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_digit_value(at(p)));
      ++p;
      ++length;
    }
    // A dot after digits starts an embedded IPv4 tail. The digits are read again as decimal, and
    // the tail needs room for two pieces.
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        while (is_ascii_digit(at(p))) {
          const unsigned number = static_cast<unsigned>(at(p) - '0');
          // A part that starts with zero and has more digits is refused, e.g. "01".
          if (!v4) v4 = number;
          else if (*v4 == 0) return std::nullopt;
          else v4 = *v4 * 10 + number;
          if (*v4 > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        // Two decimal parts fill one piece: "1.2" gives 0x0102.
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single trailing ':' fails.
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  // Moves the pieces written after "::" to the end of the address. E.g. "1::2" ends as
  // 1:0:0:0:0:0:0:2.
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  // The first longest run of two or more zero pieces is written "::".
  std::optional<std::size_t> run_start;
  // Starting at 1 makes only runs of two or more zeros win. The strict comparison keeps the first
  // of two equal runs, so "[0:0:0:0:0:0:0:1]" is written "[::1]".
  std::size_t run_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > run_length) {
      run_start = i;
      run_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (run_start && i == *run_start) {
      // At the start, "::" stands for both colons; elsewhere the piece before has already written
      // one colon. A run that reaches piece 7 ends the address with "::".
      out += i == 0 ? "::" : ":";
      i += run_length - 1;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- Domains --------------------------------------------------------------

std::string percent_decode(std::string_view text) {
  // Decodes %XX escapes. A '%' without two hex digits after it stays as it is.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) && is_ascii_hex_digit(text[i + 2])) {
      out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// UTS 46 processing as the URL Standard asks for it: nontransitional,
// with the bidi and joiner checks, without the STD3 rules, the hyphen
// checks or the DNS length limits. A domain of ASCII characters only is
// lower-cased, "xn--" labels unchecked, as the standard now maps it; so ICU
// is loaded only for the others.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string out;
  if (ascii) {
    out.reserve(domain.size());
    for (char c : domain) out += ascii_lower(c);
  } else {
    // Opened once, for the first non-ASCII domain. If the open fails, the pointer stays null and
    // every later non-ASCII domain fails.
    static const UIDNA* const idna = [] {
      UErrorCode status = U_ZERO_ERROR;
      return icu().idna_open_uts46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                       UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                   &status);
    }();
    if (!idna) return std::nullopt;
    const std::string input = utf8_lossy(domain);
    if (input.size() > 0x7FFFFFFF) return std::nullopt;
    // This is a first guess at the size. On overflow, ICU reports the length it needs, and the
    // second attempt runs with a buffer of that size.
    out.resize(input.size() * 4 + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length =
          icu().idna_name_to_ascii_utf8(idna, input.data(), static_cast<int32_t>(input.size()), out.data(),
                                        static_cast<int32_t>(out.size()), &info, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        out.resize(static_cast<std::size_t>(length));
        continue;
      }
      if (U_FAILURE(status)) return std::nullopt;
      // These errors come from the rules left out above, so they do not fail the domain.
      constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
      if ((info.errors & ~kIgnored) != 0) return std::nullopt;
      out.resize(static_cast<std::size_t>(length));
      break;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Text in brackets is IPv6. Hosts of non-special schemes stay opaque: only forbidden characters
// fail, and C0 controls and high bytes are encoded. Special hosts are decoded, mapped to ASCII and
// checked, then read as IPv4 when their last label is a number.
std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    std::string out;
    for (char c : input) {
      if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
      percent_encode(out, c, kC0ControlSet);
    }
    return out;
  }
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return std::nullopt;
  for (char c : *ascii)
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// ---- Paths ----------------------------------------------------------------

bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }
// "%2e" is an encoded dot, matched in either case, because Path encodes as it reads and sees the
// escapes themselves.
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':'; }

// Holds the input, the position p_ and the Url being built. run() moves url_ out at its end, so
// each Parser serves one run.
class Parser {
 public:
  explicit Parser(std::string input) : in_(std::move(input)) {}

  std::optional<Url> run();

 private:
  enum class State {
    SchemeStart, Scheme, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, PathOrAuthority, Authority,
    Host, Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment
  };

  int at(std::size_t i) const { return i < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof; }
  bool remaining_starts_with(char c) const { return at(p_ + 1) == c; }
  bool special() const { return special_ != nullptr; }
  // A backslash counts as a slash only for special schemes.
  bool is_slash(int c) const { return c == '/' || (special() && c == '\\'); }
  // After "/" or a backslash the state `next`; anything else starts the path.
  State slash_or_path(int c, State next) {
    if (c == '/' || c == '\\') return next;
    // Stepping back lets the next state read c again after the loop's increment.
    --p_;
    return State::Path;
  }
  State start_query() {
    url_.query.emplace();
    return State::Query;
  }
  State start_fragment() {
    url_.fragment.emplace();
    return State::Fragment;
  }
  // A file URL's lone drive letter, such as "C:", is never removed by "..".
  void shorten_path() {
    if (url_.scheme == "file" && url_.path.size() == 1 && is_normalized_windows_drive_letter(url_.path[0])) return;
    if (!url_.path.empty()) url_.path.pop_back();
  }

  std::string in_;
  std::size_t p_ = 0;
  Url url_;
  const SchemeInfo* special_ = nullptr;
  std::string buffer_;
  // Set after the first '@' of the authority; a later '@' means the earlier one belonged to the
  // user information.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  // Set after the first ':' of the user information; later bytes go to the password.
  bool password_token_seen_ = false;
};

std::optional<Url> Parser::run() {
  State state = State::SchemeStart;
  // The pointer moves one past the input's end: the end-of-input step of
  // every state runs once.
  for (;; ++p_) {
    const int c = at(p_);
    switch (state) {
      case State::SchemeStart:
        if (!is_ascii_alpha(c)) return std::nullopt;  // no base URL to resolve against
        buffer_ += ascii_lower(static_cast<char>(c));
        state = State::Scheme;
        break;
      case State::Scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_ += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
          // The scheme ends at ':'. E.g. "HTTP:" has been lowered to "http", which is special,
          // with default port 80.
          url_.scheme = std::move(buffer_);
          buffer_.clear();
          special_ = special_scheme(url_.scheme);
          if (url_.scheme == "file") {
            state = State::File;
          } else if (special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state = State::PathOrAuthority;
            ++p_;
          } else {
            url_.opaque_path = true;
            url_.path.emplace_back();
            state = State::OpaquePath;
          }
        } else {
          return std::nullopt;
        }
        break;
      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        // Skips one expected slash pair; the next state skips any further slashes or backslashes,
        // so extra ones still reach the authority.
        if (c == '/' && remaining_starts_with('/')) ++p_;
        else --p_;
        break;
      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p_;
        }
        break;
      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p_;
        }
        break;
      case State::Authority:
        if (c == '@') {
          // The buffer holds the text since the previous '@', so that '@' is put back as %40:
          // "user@a@host" gives the username "user%40a".
          if (at_sign_seen_) buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          for (char b : buffer_) {
            // Only the first ':' splits username from password; later colons are encoded into the
            // password.
            if (b == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            percent_encode(password_token_seen_ ? url_.password : url_.username, b, kUserinfoSet);
          }
          buffer_.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          // "user@" with nothing after it fails. Otherwise the rewind covers the buffer and c, so
          // after the loop's step Host re-reads the text after the last '@'.
          if (at_sign_seen_ && buffer_.empty()) return std::nullopt;
          p_ -= buffer_.size() + 1;
          buffer_.clear();
          state = State::Host;
        } else {
          buffer_ += static_cast<char>(c);
        }
        break;
      case State::Host:
        // A ':' inside brackets belongs to an IPv6 address, not to a port.
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return std::nullopt;
          auto host = parse_host(buffer_, special());
          if (!host) return std::nullopt;
          url_.host = std::move(*host);
          buffer_.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --p_;
          if (special() && buffer_.empty()) return std::nullopt;
          auto host = parse_host(buffer_, special());
          if (!host) return std::nullopt;
          url_.host = std::move(*host);
          buffer_.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_ += static_cast<char>(c);
        }
        break;
      case State::Port:
        if (is_ascii_digit(c)) {
          buffer_ += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer_) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // The check after each digit fails a long run of digits before it can overflow.
              // "65536" fails, and "0080" reads as 80.
              if (port > 65535) return std::nullopt;
            }
            if (special_ && special_->default_port == port) url_.port.reset();
            else url_.port = static_cast<std::uint16_t>(port);
            buffer_.clear();
          }
          state = State::PathStart;
          --p_;
        } else {
          // Any other character, as in "h:8a", fails.
          return std::nullopt;
        }
        break;
      case State::File:
        // The host is set empty here, so every file URL writes "//" in href, even without a host.
        url_.host = "";
        state = slash_or_path(c, State::FileSlash);
        break;
      case State::FileSlash:
        state = slash_or_path(c, State::FileHost);
        break;
      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p_;
          // buffer_ is kept, so Path continues from "C:".
          if (is_windows_drive_letter(buffer_)) {
            // "file://C:/x": the drive letter starts the path, not a host.
            state = State::Path;
          } else if (buffer_.empty()) {
            url_.host = "";
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer_, true);
            if (!host) return std::nullopt;
            // A host of "localhost" is stored empty.
            if (*host == "localhost") host->clear();
            url_.host = std::move(*host);
            buffer_.clear();
            state = State::PathStart;
          }
        } else {
          buffer_ += static_cast<char>(c);
        }
        break;
      case State::PathStart:
        // For special schemes, one leading slash or backslash is taken. For others, '?', '#' or
        // the end right after the host leave the path empty.
        if (special()) {
          state = State::Path;
          if (c != '/' && c != '\\') --p_;
        } else if (c == '?') {
          state = start_query();
        } else if (c == '#') {
          state = start_fragment();
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p_;
        }
        break;
      case State::Path:
        if (c == kEof || is_slash(c) || c == '?' || c == '#') {
          // ".." removes the last segment. When no slash follows, an empty segment is added, so
          // "/a/b/.." gives "/a/".
          if (is_double_dot(buffer_)) {
            shorten_path();
            if (!is_slash(c)) url_.path.emplace_back();
          } else if (is_single_dot(buffer_)) {
            if (!is_slash(c)) url_.path.emplace_back();
          } else {
            // A drive letter as the first segment of a file path is normalized: "C|" becomes "C:".
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
            url_.path.push_back(std::move(buffer_));
          }
          buffer_.clear();
          if (c == '?') state = start_query();
          if (c == '#') state = start_fragment();
        } else {
          percent_encode(buffer_, static_cast<char>(c), kPathSet);
        }
        break;
      case State::OpaquePath:
        if (c == '?') {
          state = start_query();
        } else if (c == '#') {
          state = start_fragment();
        } else if (c == ' ' && (remaining_starts_with('?') || remaining_starts_with('#'))) {
          // A space that would end the path is kept visible.
          url_.path[0] += "%20";
        } else if (c != kEof) {
          percent_encode(url_.path[0], static_cast<char>(c), kC0ControlSet);
        }
        break;
      case State::Query:
        if (c == '#') {
          state = start_fragment();
        } else if (c != kEof) {
          // Special schemes also encode the apostrophe in the query.
          percent_encode(*url_.query, static_cast<char>(c), special() ? kSpecialQuerySet : kQuerySet);
        }
        break;
      case State::Fragment:
        if (c != kEof) percent_encode(*url_.fragment, static_cast<char>(c), kFragmentSet);
        break;
    }
    // On the pass one past the end, c is kEof. A state that stepped back there (p_ now below the
    // size) gets the end once more in its new state, as when Host hands over to PathStart.
    if (c == kEof && p_ >= in_.size()) break;
  }
  return std::move(url_);
}

}  // namespace
}  // namespace url_parser

// An opaque path is its single segment. Otherwise each segment gets a leading '/': ["a", ""] gives
// "/a/", and an empty path gives "".
std::string Url::pathname() const {
  if (opaque_path) return path.empty() ? std::string() : path.front();
  std::string out;
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (has_credentials()) {
      out += username;
      // A ':' is written only when the password is not empty.
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += fmt::format(":{}", *port);
  } else if (!opaque_path && path.size() > 1 && path.front().empty()) {
    // "web+demo:/.//p": without the "/." the path would read as an authority.
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

namespace {

// The input as the parser reads it: without leading and trailing C0
// controls and spaces, and without tabs and line breaks.
std::string cleaned_url_input(std::string_view input) {
  // Bytes up to 0x20 are trimmed at both ends, which covers C0 controls and the space. Inside,
  // only tabs and line breaks are removed; the other controls stay for the parser to encode.
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string text;
  text.reserve(end - begin);
  for (char c : input.substr(begin, end - begin))
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  return text;
}

// Where the user information of a URL text stands: from `begin` up to the
// "@" at `at` (the last one of the authority).
struct UserInfoSpan {
  std::size_t begin = 0;
  std::size_t at = 0;
};

std::optional<UserInfoSpan> find_user_info(std::string_view url) {
  // A "://" further on (in a query, say) does not start the authority.
  const std::size_t authority = url_has_scheme(url) ? url.find("://") + 3 : 0;
  const std::size_t authority_end = std::min(url.find_first_of("/?#", authority), url.size());
  const std::size_t at = url.substr(0, authority_end).rfind('@');
  if (at == std::string_view::npos || at < authority) return std::nullopt;
  return UserInfoSpan{authority, at};
}

}  // namespace

// Returns nullopt for any input the parser refuses, including relative references.
std::optional<Url> parse_url(std::string_view input) {
  std::string text = cleaned_url_input(input);
  // The parser reads code points; bytes that are no UTF-8 read as U+FFFD.
  if (!is_valid_utf8(text)) text = utf8_lossy(text);
  return url_parser::Parser(std::move(text)).run();
}

// Checks only the text before the first "://", which must be non-empty and made of scheme
// characters. "mailto:x" has no "://" and does not count.
bool url_has_scheme(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return false;
  const auto scheme_char = [](char c) { return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.'; };
  return std::ranges::all_of(url.substr(0, scheme_end), scheme_char);
}

std::optional<std::string_view> url_password(std::string_view url) {
  const auto info = find_user_info(url);
  if (!info) return std::nullopt;
  const std::size_t colon = url.substr(0, info->at).find(':', info->begin);
  if (colon == std::string_view::npos) return std::nullopt;
  return url.substr(colon + 1, info->at - colon - 1);
}

std::optional<std::string> without_url_user_info(std::string_view url) {
  const std::string text = cleaned_url_input(url);
  if (!url_has_scheme(text)) return std::nullopt;
  const auto info = find_user_info(text);
  if (!info || info->at == info->begin) return std::nullopt;
  return text.substr(0, info->begin) + text.substr(info->at + 1);
}

std::string shown_url(std::string_view url) {
  const std::optional<std::string_view> password = url_password(url);
  if (!password || password->empty()) return std::string(url);
  const std::size_t start = static_cast<std::size_t>(password->data() - url.data());
  std::string out(url.substr(0, start));
  out += "***";
  out += url.substr(start + password->size());
  return out;
}

}  // namespace cv::core
