// Arguments of the journey and local tool commands. Each type is an empty placeholder until its
// grammar lands: the top-level command exists with its name, about text and
// settings, but declares no arguments or subcommands yet.
#pragma once

#include "cv-commands/cli/record.hpp"

namespace cv::commands {

struct JourneyCommand {
  bool operator==(const JourneyCommand&) const = default;
};
void declare_journey_command(cli::Command& cmd);
cli::ReadResult<JourneyCommand> read_journey_command(const cli::ArgMatches& m);

struct TelegrafParseArgs {
  bool operator==(const TelegrafParseArgs&) const = default;
};
void declare_telegraf_parse_args(cli::Command& cmd);
cli::ReadResult<TelegrafParseArgs> read_telegraf_parse_args(const cli::ArgMatches& m);

struct VectorVrlArgs {
  bool operator==(const VectorVrlArgs&) const = default;
};
void declare_vector_vrl_args(cli::Command& cmd);
cli::ReadResult<VectorVrlArgs> read_vector_vrl_args(const cli::ArgMatches& m);

struct MibArgs {
  bool operator==(const MibArgs&) const = default;
};
void declare_mib_args(cli::Command& cmd);
cli::ReadResult<MibArgs> read_mib_args(const cli::ArgMatches& m);

struct CatalogCommand {
  bool operator==(const CatalogCommand&) const = default;
};
void declare_catalog_command(cli::Command& cmd);
cli::ReadResult<CatalogCommand> read_catalog_command(const cli::ArgMatches& m);

}  // namespace cv::commands
