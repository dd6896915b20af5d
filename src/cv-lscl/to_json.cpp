/*
 * Converts parsed Logstash configuration values into JSON. Scalars are converted by their kind,
 * arrays and hashes recursively, and a plugin value becomes a one-member object mapping its name
 * to its options. lscl_value_to_json dispatches on the variant and calls back into
 * lscl_hash_to_json and lscl_attributes_to_options for nested values, so one ConvertFlags travels
 * through every level. Number text is tried as a 64-bit integer (octal after a leading zero), then
 * as a finite double, and is kept as a string when neither fits. Repeated plugin attributes are
 * folded pairwise by merge_option_values.
 */
#include "cv-lscl/to_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

namespace cv::lscl {

namespace {

// True only for one optional sign followed by at least one ASCII digit. "--1" fails because its
// second '-' is no digit, and "+" alone is empty once the sign is removed.
bool is_decimal_integer(std::string_view text) {
  if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Octal digits as the nearest double: regrouped into hexadecimal, whose
// reading rounds correctly.
std::optional<double> octal_to_double(std::string_view digits, bool negative) {
  // Each octal digit becomes three bits, most significant first: 7 gives 111 and 1 gives 001.
  std::string bits;
  for (char c : digits)
    for (int shift : {2, 1, 0}) bits += static_cast<char>('0' + (((c - '0') >> shift) & 1));
  // Zeros in front make the length a multiple of four, so each group of four is one hex digit. For
  // example, octal 10 gives 001000, padded to 00001000, which is hex 08.
  bits.insert(0, (4 - bits.size() % 4) % 4, '0');
  std::string hex;
  for (std::size_t i = 0; i < bits.size(); i += 4) hex += "0123456789abcdef"[std::stoi(bits.substr(i, 4), nullptr, 2)];
  double value = 0;
  // The hex format takes digits without a 0x prefix. A value beyond the double range reports an
  // error, so a zero followed by 400 sevens (over 1200 bits) gives nullopt.
  auto [end, err] = std::from_chars(hex.data(), hex.data() + hex.size(), value, std::chars_format::hex);
  if (err != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
  return negative ? -value : value;
}

// An integer with a leading zero is octal, as the pipeline loader reads it:
// 010 is 8, -010 is -8, 007 is 7.
core::Json integer_to_json(const std::string& text) {
  std::string_view digits = text;
  const bool negative = digits.starts_with('-');
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  // A lone 0 is decimal, while 00 and 007 are octal. Octal text holding an 8 or 9 is no base-8
  // number, so its text is returned.
  const bool octal = digits.size() >= 2 && digits.front() == '0';
  if (octal && digits.find_first_of("89") != std::string_view::npos) return text;
  // from_chars for integers accepts a leading '-' but not '+', so '+' stays dropped and only '-'
  // is put back.
  std::string signed_digits(digits);
  if (negative) signed_digits.insert(signed_digits.begin(), '-');
  std::int64_t value = 0;
  // Example: -010 reads as -8 in base 8. 0777777777777777777777 is 2^63-1 and still fits; one more
  // overflows.
  auto [end, err] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value, octal ? 8 : 10);
  if (err == std::errc() && end == signed_digits.data() + signed_digits.size()) return value;
  // Beyond the 64-bit range: the nearest finite float, else the text.
  if (octal) {
    // Example: 01000000000000000000000 is 2^63, overflows int64, and becomes the double
    // 9.223372036854776e18.
    if (auto wide = octal_to_double(digits, negative)) return *wide;
    return text;
  }
  double wide = 0;
  // Decimal overflow such as 99999999999999999999 becomes 1e20. A text too large for any double
  // reports an error here and stays a string.
  auto [wend, werr] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), wide);
  if (werr == std::errc() && wend == signed_digits.data() + signed_digits.size()) return wide;
  return text;
}

core::Json number_to_json(const std::string& text) {
  // Only whole integers get the octal rule, so 010.5 is read in decimal as 10.5.
  if (is_decimal_integer(text)) return integer_to_json(text);
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  double value = 0;
  auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // 1e999 reports out of range and stays text, and isfinite also turns away an infinity or NaN
  // spelling that from_chars accepts.
  if (err == std::errc() && end == digits.data() + digits.size() && std::isfinite(value)) return value;
  return text;
}

std::string key_text(const LsclHashKey& key, ConvertFlags flags) {
  return std::visit(
      [&](const auto& k) -> std::string {
        using K = std::decay_t<decltype(k)>;
        // Only quoted keys are unescaped. A number key keeps its text, so 007 stays the key "007"
        // rather than 7.
        if constexpr (std::is_same_v<K, LsclString>) return unescape_lscl_string(k.text, flags.escapes);
        else return k.text;
      },
      key);
}

}  // namespace

core::Json lscl_value_to_json(const LsclValue& value, ConvertFlags flags) {
  return std::visit(
      [&](const auto& v) -> core::Json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, LsclBareword>) {
          if (flags.bareword_booleans && v.text == "true") return true;
          if (flags.bareword_booleans && v.text == "false") return false;
          return v.text;
        } else if constexpr (std::is_same_v<V, LsclString>) {
          return unescape_lscl_string(v.text, flags.escapes);
        } else if constexpr (std::is_same_v<V, LsclNumber>) {
          return number_to_json(v.text);
        } else if constexpr (std::is_same_v<V, LsclArray>) {
          core::Json out = core::Json::array();
          // Each element converts with the same flags, so nested arrays, hashes and plugins follow
          // the same rules.
          for (const auto& element : v) out.push_back(lscl_value_to_json(element, flags));
          return out;
        } else if constexpr (std::is_same_v<V, LsclHash>) {
          return lscl_hash_to_json(v, flags);
        } else {
          // The one alternative left is LsclPlugin. It becomes a one-member object of name to
          // options, and its position is dropped.
          return core::Json{{v.name, lscl_attributes_to_options(v.attributes, flags)}};
        }
      },
      static_cast<const LsclValue::variant&>(value));
}

core::Json lscl_hash_to_json(const LsclHash& entries, ConvertFlags flags) {
  // The object keeps its members in byte order of the keys; assigning in
  // written order leaves the last of equal keys.
  core::Json out = core::Json::object();
  // Keys collide by their converted text, so a bareword a and a quoted 'a', or the number 1 and
  // the string "1", land on one member.
  for (const auto& entry : entries) out[key_text(entry.key, flags)] = lscl_value_to_json(entry.value, flags);
  return out;
}

core::Json lscl_attributes_to_options(const std::vector<LsclAttribute>& attributes, ConvertFlags flags) {
  core::Json out = core::Json::object();
  for (const auto& attribute : attributes) {
    core::Json value = lscl_value_to_json(attribute.value, flags);
    auto it = out.find(attribute.name);
    // A first occurrence is stored as converted. Only a repeat calls merge_option_values, so a
    // single array-valued attribute stays that array.
    if (it == out.end()) out[attribute.name] = std::move(value);
    else *it = merge_option_values(std::move(*it), std::move(value));
  }
  return out;
}

core::Json merge_option_values(core::Json earlier, core::Json later) {
  // An earlier array absorbs the later value: an array's elements are appended one by one, and
  // anything else as one element. Example: "a", "b", "a" first merge to ["a", "b"], then append to
  // ["a", "b", "a"].
  if (earlier.is_array()) {
    if (later.is_array())
      for (auto& element : later) earlier.push_back(std::move(element));
    else earlier.push_back(std::move(later));
    return earlier;
  }
  // Objects merge key by key under these same rules, recursively. An object meeting a non-object
  // falls through to the pair below.
  if (earlier.is_object() && later.is_object()) {
    for (auto& [key, value] : later.items()) {
      auto it = earlier.find(key);
      if (it == earlier.end()) earlier[key] = std::move(value);
      else *it = merge_option_values(std::move(*it), std::move(value));
    }
    return earlier;
  }
  bool scalar = earlier.is_string() || earlier.is_number() || earlier.is_boolean();
  // Integer and float numbers count as one kind here, so whether they stay once rests on Json's
  // ==.
  bool same_kind = (earlier.is_number() && later.is_number()) || earlier.type() == later.type();
  if (scalar && same_kind && earlier == later) return earlier;
  // Example: 1 then "1" differ in kind and give [1, "1"]. A string then an array gives ["a",
  // ["b"]], since only an earlier array is extended.
  return core::Json::array({std::move(earlier), std::move(later)});
}

}  // namespace cv::lscl
