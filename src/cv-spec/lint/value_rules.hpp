// Value rules that several checks share: owners, label values and names,
// Kubernetes names and keys, resource quantities and IPv4 networks. Each
// check turns a false answer into its own finding. Pure, on bytes unless a
// rule counts characters.
#pragma once

#include <cstddef>
#include <string_view>

namespace cv::spec {

/// 1 to 63 bytes of lower-case ASCII letters, digits and "-", the first a
/// letter or a digit (a trailing "-" is allowed).
bool is_team_slug(std::string_view text);

/// At most 256 characters (Unicode scalar values; the empty text passes),
/// none a control character.
bool is_valid_label_value(std::string_view text);

/// A non-empty run of lower-case ASCII letters, digits, "_" and, when
/// `hyphen` is set, "-": the plugin and name pieces of instance keys.
bool is_lower_word(std::string_view text, bool hyphen);
/// 1 to 63 bytes of lower-case ASCII letters, digits and "_", the first a
/// letter: the fields of targets and the columns of their sources.
bool is_lower_identifier(std::string_view text);

/// A label name of alerting: non-empty, ASCII letters, digits and "_", not
/// starting with a digit, not starting with "__" (reserved for the system).
bool is_label_name(std::string_view text);

/// 1 to `max` bytes of a-z, 0-9 and "-", neither first nor last "-".
bool is_dns_label(std::string_view text, std::size_t max);
/// At most 253 bytes whose "."-separated pieces are DNS labels of at most 63
/// bytes each (so no empty piece).
bool is_dns_name(std::string_view text);
/// A config map or secret key: 1 to 253 bytes of letters, digits, "-", "."
/// and "_", neither "." nor "..".
bool is_object_key(std::string_view text);
/// A resource quantity: a decimal number not below zero ("1", ".5", "+3",
/// "1e3", "-0") followed by nothing, "k", "m", "M", "G", "T", "Ki", "Mi",
/// "Gi" or "Ti".
bool is_quantity(std::string_view text);
/// An Infoblox extensible attribute name: 1 to 128 bytes, no control
/// character and none of "=", "~", "," and "&".
bool is_valid_extensible_attribute_name(std::string_view text);
/// An IPv4 network in CIDR notation: a dotted-quad address without leading
/// zeros, "/", then a prefix length of at most 32 (an optional "+" and any
/// number of leading zeros allowed).
bool is_ipv4_network(std::string_view text);

}  // namespace cv::spec
