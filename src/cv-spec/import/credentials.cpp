#include "cv-spec/import/credentials.hpp"

#include "cv-core/text.hpp"
#include "cv-core/url.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>


namespace cv::spec {
namespace {

// The one list of credential keys of every importer: last key segments
// compared whole, and endings.
constexpr std::array<std::string_view, 15> kCredentialWords{
    "password",    "passwd",        "token",         "api_key",  "apikey",     "secret",        "secret_key",
    "access_key",  "private_key",   "client_secret", "key_pass", "cloud_auth", "sasl_jaas_config",
    "authorization", "proxy-authorization"};
constexpr std::array<std::string_view, 7> kCredentialEndings{"_password",   "_token",      "_secret",    "_api_key",
                                                             "_access_key", "_secret_key", "_passphrase"};

bool holds_credential_value(const core::Json& value, EnvReferences references) {
  if (value.is_string()) return holds_clear_text(value.get_ref<const std::string&>(), references);
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_number()) return true;
  if (value.is_array())
    for (const auto& element : value)
      if ((element.is_string() || element.is_number()) && holds_credential_value(element, references)) return true;
  return false;
}

bool is_name_start(char c, EnvReferences forms) {
  const auto u = static_cast<unsigned char>(c);
  return core::is_ascii_alpha(u) || c == '_' || (forms == EnvReferences::BracedOrBare && core::is_ascii_digit(u));
}

// A character of a name after its first: Vector's names may hold ".".
bool is_name_char(char c, EnvReferences forms) {
  return is_name_start(c, forms) || core::is_ascii_digit(static_cast<unsigned char>(c)) ||
         (forms == EnvReferences::BracedOrBare && c == '.');
}

// What a text that begins with "$" refers to, as its agent reads it.
struct Reference {
  enum Kind : std::uint8_t { None, Plain, Literal, ErrorText } kind = None;
  std::string_view literal;  // after the operator of a Literal: a default, or an alternative
};

Reference read_reference(std::string_view text, EnvReferences forms) {
  if (forms == EnvReferences::None || !text.starts_with('$')) return {};
  if (!text.starts_with("${"))
    return forms != EnvReferences::Braced && text.size() >= 2 && is_name_start(text[1], forms)
               ? Reference{Reference::Plain, {}}
               : Reference{};
  if (forms == EnvReferences::Braced) {
    // Any name up to ":" (keystore keys hold "."); "${" alone counts too.
    const auto at = text.find_first_of(":}", 2);
    if (at == std::string_view::npos || text[at] == '}') return {Reference::Plain, {}};
    if (text.substr(at + 1).starts_with('?')) return {Reference::ErrorText, {}};
    return {Reference::Literal, text.substr(at + 1)};
  }
  std::size_t at = 2;
  if (forms == EnvReferences::Shell && !(at < text.size() && is_name_start(text[at], forms))) return {};
  while (at < text.size() && is_name_char(text[at], forms)) ++at;
  std::string_view rest = text.substr(at);
  if (rest.starts_with(':')) rest.remove_prefix(1);
  if (rest.starts_with('-') || rest.starts_with('+')) return {Reference::Literal, rest.substr(1)};
  if (rest.starts_with('?')) return {Reference::ErrorText, {}};
  // Telegraf keeps what is not one of its forms as written; Vector's
  // "${" counts as a reference, as it always has.
  if (forms == EnvReferences::Shell && !text.substr(at).starts_with('}')) return {};
  return {Reference::Plain, {}};
}

std::string joined(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

void walk(std::vector<std::string>& warnings, std::string_view source, const std::string& path, std::string_view key,
          const core::Json& value, EnvReferences references) {
  if ((!key.empty() && is_credential_key(key) && holds_credential_value(value, references)) ||
      (value.is_string() && url_holds_password(value.get_ref<const std::string&>()))) {
    warnings.push_back(credential_warning(source, path));
    return;
  }
  if (value.is_object()) {
    for (const auto& [k, member] : value.get_ref<const core::Json::object_t&>()) walk(warnings, source, joined(path, k), k, member, references);
  } else if (value.is_array()) {
    std::size_t i = 0;
    for (const auto& element : value) walk(warnings, source, fmt::format("{}[{}]", path, i++), {}, element, references);
  }
}

}  // namespace

bool is_credential_key(std::string_view key) {
  if (const auto dot = key.rfind('.'); dot != std::string_view::npos) key.remove_prefix(dot + 1);
  const std::string lower = core::ascii_lowercase(key);
  for (std::string_view word : kCredentialWords)
    if (lower == word) return true;
  for (std::string_view ending : kCredentialEndings)
    if (lower.ends_with(ending)) return true;
  return false;
}

bool url_holds_password(std::string_view text) {
  // Only a text with a scheme is a URL here; an option value such as
  // "u:p@h" may be anything.
  return core::url_has_scheme(text) && core::url_password(text).has_value();
}

bool is_environment_reference(std::string_view text, EnvReferences forms) {
  return read_reference(text, forms).kind != Reference::None;
}

bool holds_clear_text(std::string_view text, EnvReferences forms) {
  if (text.empty()) return false;
  // A default may itself be a reference with a default: each step moves
  // past what it read, so a text of any nesting is read once.
  for (;;) {
    const Reference reference = read_reference(text, forms);
    if (reference.kind == Reference::None) return true;
    if (reference.kind != Reference::Literal || reference.literal.empty() || reference.literal.starts_with('}'))
      return false;
    text = reference.literal;
  }
}

bool holds_environment_interpolation(std::string_view text, EnvReferences forms) {
  if (forms == EnvReferences::None) return false;
  for (auto at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
    const std::string_view rest = text.substr(at + 1);
    if (rest.starts_with('$') && forms != EnvReferences::Braced) {
      ++at;
      continue;
    }
    const bool closed = rest.starts_with('{') && rest.find('}') != std::string_view::npos;
    switch (forms) {
      case EnvReferences::Braced:
      case EnvReferences::BracedOrBare:
        if (closed) return true;
        break;
      case EnvReferences::Shell:
        if (closed && rest.size() > 1 && is_name_start(rest[1], forms)) return true;
        break;
      case EnvReferences::None: break;
    }
    if (forms != EnvReferences::Braced && !rest.empty() && is_name_start(rest[0], forms)) return true;
  }
  return false;
}

std::string credential_warning(std::string_view source, std::string_view path) {
  return fmt::format("{}: {} holds a credential in clear text; move it to a Secret", source, path);
}

void append_credential_warnings(std::vector<std::string>& warnings, std::string_view source, const std::string& path,
                                const core::Json& value, EnvReferences references) {
  walk(warnings, source, path, {}, value, references);
}

}  // namespace cv::spec
