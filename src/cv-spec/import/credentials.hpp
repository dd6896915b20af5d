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
  None,  // texts are values as written
  // "${NAME}" and "${NAME:default}" (the Beats and Logstash: environment
  // and keystore; the Beats' "${NAME:?text}" is an error text)
  Braced,
  // "${NAME}", "$NAME", a name of word characters and "."; a default
  // "${NAME:-x}" or "${NAME-x}", an error text "${NAME:?x}" (Vector)
  BracedOrBare,
  // as BracedOrBare with shell names, a letter or "_" first ("${1}" in a
  // regex replacement stays text), and also "${NAME:+x}" (Telegraf)
  Shell,
};

/// Whether a text begins with such a reference: Braced "${"; BracedOrBare
/// "${", or "$" and a word character; Shell "$NAME", or "${NAME" followed
/// by "}" or an operator. Never with None.
bool is_environment_reference(std::string_view text, EnvReferences forms);

/// Whether a text holds a value in clear text: it is not empty, and it is
/// not a reference, or it is one whose default (or alternative) is written
/// in the file: "${PASS:-changeme}" carries "changeme" ("${PASS:-}",
/// "${PASS:-${OTHER}}" and "${PASS:?unset}" carry none).
bool holds_clear_text(std::string_view text, EnvReferences forms);

/// Whether the agent fills in any part of the text from its environment
/// when it loads the configuration: a reference anywhere in it ("$$" is a
/// "$" of its own). Never with None.
bool holds_environment_interpolation(std::string_view text, EnvReferences forms);

/// "{source}: {path} holds a credential in clear text; move it to a Secret".
std::string credential_warning(std::string_view source, std::string_view path);

/// One credential_warning per option below `value` whose key names a
/// credential and whose value holds a text or a number (directly or in a
/// list), and per text that is a URL holding a password; tables are
/// searched, in key order. A text that is an environment reference of
/// `references` is no clear text. `path` is where `value` stands in the
/// source: member keys are joined to it with ".", list positions appended
/// as "[N]". A number that is not finite is no credential (the importers
/// drop it).
void append_credential_warnings(std::vector<std::string>& warnings, std::string_view source, const std::string& path,
                                const core::Json& value, EnvReferences references);

}  // namespace cv::spec
