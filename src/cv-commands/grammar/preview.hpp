// Arguments of the preview commands `validate`, `render`, `explain` and
// `impact`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cv-commands/cli/record.hpp"
#include "cv-commands/grammar/values.hpp"

namespace cv::commands {

// Parsed `validate` arguments; the defaulted == lets tests compare a parsed record with an
// expected one.
struct ValidateArgs {
  std::vector<std::string> paths;
  bool operator==(const ValidateArgs&) const = default;
};

// kind and version stay empty unless given, and base is false unless --base is present. The global
// -o never lands here.
struct RenderArgs {
  std::string host;
  std::optional<AgentKind> kind;
  std::optional<std::string> version;
  bool base = false;
  bool operator==(const RenderArgs&) const = default;
};

// key is kept as one string with any option path included; nothing here splits it at dots.
struct ExplainArgs {
  std::string host;
  std::string key;
  std::optional<AgentKind> kind;
  bool base = false;
  bool operator==(const ExplainArgs&) const = default;
};

// by keeps every key in command-line order, already split at commas.
struct ImpactArgs {
  std::vector<std::string> by;
  bool operator==(const ImpactArgs&) const = default;
};

void define_validate_args(cli::Command& cmd);
void define_render_args(cli::Command& cmd);
void define_explain_args(cli::Command& cmd);
void define_impact_args(cli::Command& cmd);
cli::ReadResult<ValidateArgs> read_validate_args(const cli::ArgMatches& m);
cli::ReadResult<RenderArgs> read_render_args(const cli::ArgMatches& m);
cli::ReadResult<ExplainArgs> read_explain_args(const cli::ArgMatches& m);
cli::ReadResult<ImpactArgs> read_impact_args(const cli::ArgMatches& m);

}  // namespace cv::commands
