// The one YAML reader: one YAML document into the program's JSON value
// (Vector configurations, Hiera files and data, Beats configurations).
//
// libfyaml scans and parses (its event interface, loaded on first use);
// the value tree is ours. What the library does not check is checked here:
// the text must be UTF-8 (UTF-16 and UTF-32 are refused by name) of
// printable characters, at most 16 MiB and 2^19 indicators; nesting is
// bounded at 128 on the tree as it is once aliases are expanded; aliases
// are expanded under a budget; an alias to a node still open (a cycle) and
// an undefined alias are refused. Where libfyaml reads what YAML refuses
// and reads it wrong, the reader refuses it too: a node on a line below
// its key not indented past the mapping ("m:\nb" is not {"m": "b"}), a NEL
// inside a plain scalar.
//
// The value tree:
// - mappings become objects, sequences arrays; keys must be scalars and
//   are kept as their text ("1", "true", "~" stay those texts);
// - scalars: a plain scalar without a tag resolves by the chosen rules
//   (YamlScalars); quoted and block scalars, and scalars tagged "!" or
//   "!!str", are strings; "!!int", "!!float", "!!bool" and "!!null" resolve
//   by the same rules and must give their type ("!!float 1" is 1.0); other
//   tags are refused (the Puppet and Beats rules say which they read);
// - numbers as the JSON reader keeps them: integers in uint64 (not
//   negative) or int64 (negative), integers beyond both as a double (or a
//   wide integer, YamlOptions::mark_wide_integers), floats as doubles
//   (".inf", ".nan" and overflowing texts too);
// - merge keys: a plain "<<" key with a mapping, or a list of mappings, as
//   its value merges their entries into its mapping where it stands: they
//   replace the keys before it, keys after it replace them, and of a list
//   the earlier mappings win. That is how Psych (Hiera) and go-yaml
//   (Beats) merge; a Vector configuration that names "<<" would be refused
//   by Vector unless merged, so one rule serves all three.
//
// Errors read "{what} at line {line} column {column}" (1-based; columns
// count characters). They name positions and keys, never values or other
// source text, so a credential on a faulty line cannot reach a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::core {

/// How plain untagged scalars resolve.
enum class YamlScalars : std::uint8_t {
  /// YAML 1.2 core schema: null, Null, NULL, ~ and the empty scalar are
  /// null; true/True/TRUE and false/False/FALSE booleans; integers in
  /// decimal, 0o octal and 0x hex; floats, .inf, -.inf and .nan in three
  /// casings; everything else is a string ("yes" and "off" stay text,
  /// "0755" is the decimal 755).
  Core,
  /// Puppet's loader (Psych's safe_load, YAML 1.1 as Hiera data is read):
  /// yes/no/on/off/true/false and null in any letter case, "0755" octal
  /// (493), 0b binary, "_" and "," inside numbers, sexagesimal 1:30 (90);
  /// "1e3" and "1.5e3" stay text (Psych needs a "." and a signed
  /// exponent), so do dates and times.
  Puppet,
  /// The Beats' loader (gopkg.in/yaml.v2 into Go's interface{}, YAML 1.1
  /// words): y/Y/yes/Yes/YES/on/On/ON and true in three casings are true,
  /// their n/no/off/false forms false, null in three casings and ~ null;
  /// integers in Go's syntax once every "_" is dropped ("0600" and "0o600"
  /// 384, 0b binary, 0x hex, a sign before any of them); a decimal integer
  /// past 64 bits and "08" are floats (no wide integers); a float past the
  /// range of doubles, "1e400", stays text, as do sexagesimal forms (1:30),
  /// dates and ".iNF". Tags other than the standard scalar ones leave the
  /// text as it is ("!custom 3" is "3"); !!binary and !!timestamp are
  /// refused; collections take any tag.
  Beats,
};

/// What a key given twice in one mapping does.
enum class YamlRepeatedKeys : std::uint8_t {
  /// An error (Vector's loader refuses them).
  Refuse,
  /// The later value replaces the earlier one and the key is reported in
  /// YamlDocument::repeated_keys (the Beats and Hiera loaders keep the
  /// later value).
  KeepLater,
};

struct YamlOptions {
  YamlScalars scalars = YamlScalars::Core;
  YamlRepeatedKeys repeated_keys = YamlRepeatedKeys::Refuse;
  /// An integer beyond both 64-bit ranges becomes a wide_integer
  /// (json_values.hpp) rather than its nearest double: the importers, which
  /// cannot write it, must not take it for a float.
  bool mark_wide_integers = false;
};

/// A key given twice in one mapping, under YamlRepeatedKeys::KeepLater.
struct YamlRepeatedKey {
  /// The key's path from the top: keys joined by ".", list positions as
  /// "[N]" ("filebeat.inputs[0].id"). Keys as written: control characters
  /// are not escaped here.
  std::string path;
  std::size_t line = 0;    // 1-based, of the later key
  std::size_t column = 0;  // 1-based, in characters
};

struct YamlDocument {
  /// The document's value; nothing when the text holds no document at all
  /// (empty, or only comments and white space). A text of "---" alone is a
  /// document whose value is null.
  std::optional<Json> value;
  /// Under YamlRepeatedKeys::KeepLater, every repeated key in the order
  /// found (a repeat inside an anchored node is reported once, where it is
  /// written).
  std::vector<YamlRepeatedKey> repeated_keys;
};

/// The deepest nesting of sequences and mappings, counted on the expanded
/// tree; one level more is refused.
inline constexpr int kYamlDepthLimit = 128;
/// The longest text read, in bytes.
inline constexpr std::size_t kYamlMaxTextBytes = std::size_t{16} << 20;
/// The most indicator characters ([]{},:?-!&*|>'") a text may hold: they
/// bound what the parser scans ahead of the value tree (a flow collection
/// that may be a key is tokenised to its end first). Some 6 MB of ordinary
/// YAML; the largest Beats reference file holds 8,400.
inline constexpr std::size_t kYamlMaxIndicators = std::size_t{1} << 19;
/// Anchors and aliases may copy at most this many nodes, and at most
/// kYamlAliasTextBudget bytes of keys and strings, in one document.
inline constexpr std::size_t kYamlAliasNodeBudget = std::size_t{1} << 20;
inline constexpr std::size_t kYamlAliasTextBudget = std::size_t{16} << 20;

/// Reads a text of at most one document. Errors: the text's encoding, size,
/// characters or indicator count, a syntax error, more than one document, a
/// key that is not a scalar, a repeated key (under Refuse), nesting past
/// kYamlDepthLimit, an alias that is undefined, cyclic or over budget, a
/// tag refused or not matching its scalar, a merge value that is not a
/// mapping or a list of mappings (Core; Puppet keeps such a "<<" as a key,
/// as Psych does). Thread-safe; libfyaml is loaded on the first call.
Result<YamlDocument> read_yaml(std::string_view text, const YamlOptions& options = {});

}  // namespace cv::core
