// Finding the data files a Hiera level reaches without knowing any host's
// facts: every YAML file below the level's data directory is listed, and
// each file's path is matched against the level's path or glob text, the
// interpolations capturing what they stand for in that path. Pure but for
// the listing, which reads directories and never fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cv::telegraf {

/// The label a fact or variable of the hierarchy's paths stands for
/// (`--fact VAR=LABEL`), by variable.
using Facts = std::map<std::string, std::string, std::less<>>;

/// One piece of a level text: a literal text ("*" in it matches a run of
/// characters within one path part), or an interpolation `%{...}`, whose
/// variable is kept exactly as written (spaces and an empty name too).
struct PatternPiece {
  enum class Kind : std::uint8_t { Literal, Variable };
  Kind kind = Kind::Literal;
  std::string text;

  bool operator==(const PatternPiece&) const = default;
};

/// What a variable matched in a path: never empty, never holding "/".
struct Capture {
  std::string variable;  // as written
  std::string text;

  bool operator==(const Capture&) const = default;
};

/// Appends the path, relative to `base`, of every file below `dir` whose
/// extension is exactly "yaml" or "yml", entries sorted by name byte by
/// byte at each level, a subdirectory's files at its place in that order.
/// Links are followed; a directory already listed in this call (same
/// device and inode) is passed over, so links back into the tree end. A
/// directory or entry that cannot be read adds nothing; only regular files
/// are taken (a pipe or device named x.yaml is never opened).
void list_data_files(const std::filesystem::path& dir, const std::filesystem::path& base,
                     std::vector<std::filesystem::path>& out);

/// A listed path as the matcher and messages see it: its parts joined by
/// "/", each invalid UTF-8 sequence replaced by U+FFFD.
std::string data_file_text(const std::filesystem::path& relative);

/// The pieces of a level text: literals between interpolations; a "%{"
/// without a closing "}" is literal to the end.
std::vector<PatternPiece> parse_path_pattern(std::string_view text);

/// Whether the pieces match the whole path (UTF-8 text). Variables take one
/// or more characters, "*" zero or more, neither a "/", each the shortest
/// run for which the rest matches; on success `captures` gets one capture
/// per variable in piece order, on failure it is left as it was. Failed
/// (piece, offset) states are remembered, so the search is polynomial
/// whatever the pattern.
bool match_path_pattern(std::span<const PatternPiece> pieces, std::string_view path, std::vector<Capture>& captures);

/// The label key a variable stands for: the fact given for it as written
/// (trimmed), else, after stripping leading "::", then "facts.", then
/// "trusted.extensions.", the fact given for that name, "host.name" for the
/// host-name variables (fqdn, clientcert, networking.fqdn,
/// trusted.certname), or the stripped name itself. The caller checks it.
std::string label_key_for_variable(std::string_view variable, const Facts& facts);

}  // namespace cv::telegraf
