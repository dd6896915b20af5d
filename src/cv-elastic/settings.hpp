// The settings tree of a Beats configuration: YAML in which a dotted key is
// a path into nested tables ("output.elasticsearch.hosts" is the same as
// nested output, elasticsearch and hosts), read with every dotted key
// unfolded; the two path operations the import moves settings with; and
// the records every step shares (which Beat, one accepted file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::elastic {

/// Which Beat a command imports.
enum class BeatKind : std::uint8_t { Filebeat, Winlogbeat };

/// "filebeat" or "winlogbeat": accepts files, names files without a stem,
/// and is quoted in "no {} config in {}".
std::string_view beat_word(BeatKind kind);

/// An input file found through filebeat.config.inputs.path.
struct BeatInputFile {
  /// Relative to the configuration directory when below it, else the whole
  /// path; "/" separators.
  std::string name;
  std::string text;

  bool operator==(const BeatInputFile&) const = default;
};

/// One accepted configuration file.
struct BeatInstance {
  std::string name;  // file name with its extension; labels its warnings
  std::string text;
  std::vector<BeatInputFile> input_files;

  bool operator==(const BeatInstance&) const = default;
};

/// A text's settings tree: the YAML document read as the Beats' own loader
/// reads it (yaml.v2's YAML 1.1 scalars: "off" and "no" are false, "0600"
/// is 384, a decimal integer beyond 64 bits a float; a key repeated in one
/// mapping keeps its later value) with its dotted keys unfolded; the top
/// level may be any value. Each repeated key, then each
/// value that unfolding drops for another ("filebeat.inputs" beside a
/// "filebeat" table holding "inputs"), appends "{label}: {path} is given
/// twice; the later value is kept" to `warnings`. Errors: "{label}: not
/// valid YAML: {}", also for nesting past the reader's bound once dotted
/// keys are unfolded (each segment is one level).
core::Result<core::Json> read_beats_yaml(std::string_view label, std::string_view text,
                                         std::vector<std::string>& warnings);

/// The value with every table rebuilt so that no key holds ".": keys are
/// taken in byte order, each split at every "." (empty segments count);
/// missing middle tables are made and a middle value that is not a table is
/// replaced by one; a table landing on a table merges one level deep, any
/// other value replaces. Fails when the result nests deeper than
/// `max_depth` containers. The path of each value dropped for another (a
/// null replaced loses nothing and is not counted) is appended to
/// `collisions`: keys joined by ".", list positions as "[N]".
core::Result<core::Json> expand_dotted_keys(core::Json value, int max_depth,
                                            std::vector<std::string>* collisions = nullptr);

/// Removes the value at the dotted path and every table the removal left
/// empty on the way; nothing when the path does not lead through tables to
/// a value.
std::optional<core::Json> take_setting(core::Json& table, std::string_view path);

/// Stores the value at the dotted path, making missing tables; a middle
/// value that is not a table drops the value.
void put_setting(core::Json& table, std::string_view path, core::Json value);

/// Whether a setting such as `enabled` disables: only the boolean false
/// ("false", 0 and null do not).
bool is_disabled(const core::Json& value);

/// When an `enabled` value is neither a boolean nor null (a text such as
/// "false" or "${ENABLED}", a number), appends "{setting} is neither true
/// nor false; taken as enabled, check it": only the boolean false
/// disables, and what the agent makes of the rest is for the user to say.
/// `setting` names it ("filebeat.yml: output.console.enabled").
void warn_unclear_enabled(const core::Json& value, std::string_view setting, std::vector<std::string>& warnings);

/// Whether a filebeat.config.inputs table has an `enabled` that disables:
/// its files are then neither read nor imported.
bool config_inputs_disabled(const core::Json& config);

}  // namespace cv::elastic
