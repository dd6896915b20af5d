// Importers copy plug-in options verbatim, credentials included; each
// option that holds one is named in a warning (never its value), so that
// the operator moves it to a Secret before the layer reaches the server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/json_text.hpp"

namespace cv::spec {

/// Whether an option key names a credential: its last segment (after the
/// last "."), lower-cased, is password, passwd, token, api_key, apikey,
/// secret, secret_key, access_key, private_key, client_secret, key_pass,
/// cloud_auth, sasl_jaas_config, or the HTTP headers authorization and
/// proxy-authorization, or ends in "_password", "_token", "_secret",
/// "_api_key", "_access_key", "_secret_key" or "_passphrase".
bool is_credential_key(std::string_view key);

/// Whether a text is a URL whose user part holds a password
/// ("https://user:password@host").
bool url_holds_password(std::string_view text);

/// How an agent's configuration names a value it takes from its
/// environment (or keystore) in place of the value.
enum class EnvReferences : std::uint8_t {
  None,          // texts are values as written
  Braced,        // "${NAME}" (the Beats and Logstash: environment and keystore)
  BracedOrBare,  // "${NAME}", "${NAME:-default}" and "$NAME" (Vector, Telegraf)
};

/// Whether a text is such a reference: it begins with "${", or, with
/// BracedOrBare, with "$" and a letter, a digit or "_". Never with None.
bool is_environment_reference(std::string_view text, EnvReferences forms);

/// "{source}: {path} holds a credential in clear text; move it to a Secret".
std::string credential_warning(std::string_view source, std::string_view path);

/// One credential_warning per option below `value` whose key names a
/// credential and whose value holds a text or a number (directly or in a
/// list), and per text that is a URL holding a password; tables are
/// searched, in key order. A text that is an environment reference of
/// `references` is no clear text. `path` is where `value` stands in the
/// source: member keys are joined to it with ".", list positions appended
/// as "[N]".
void append_credential_warnings(std::vector<std::string>& warnings, std::string_view source, const std::string& path,
                                const core::Json& value, EnvReferences references);

}  // namespace cv::spec
