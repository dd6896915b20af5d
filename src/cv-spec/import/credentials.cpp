#include "cv-spec/import/credentials.hpp"

#include "cv-core/text.hpp"
#include "cv-core/url.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>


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
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    return !text.empty() && !is_environment_reference(text, references);
  }
  if (value.is_number()) return true;
  if (value.is_array())
    for (const auto& element : value)
      if ((element.is_string() || element.is_number()) && holds_credential_value(element, references)) return true;
  return false;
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
  if (forms == EnvReferences::None) return false;
  if (text.starts_with("${")) return true;
  return forms == EnvReferences::BracedOrBare && text.size() >= 2 && text[0] == '$' &&
         (core::is_ascii_alnum(static_cast<unsigned char>(text[1])) || text[1] == '_');
}

std::string credential_warning(std::string_view source, std::string_view path) {
  return fmt::format("{}: {} holds a credential in clear text; move it to a Secret", source, path);
}

void append_credential_warnings(std::vector<std::string>& warnings, std::string_view source, const std::string& path,
                                const core::Json& value, EnvReferences references) {
  walk(warnings, source, path, {}, value, references);
}

}  // namespace cv::spec
