#include "cv-commands/grammar/tools.hpp"

namespace cv::commands {

void declare_journey_command(cli::Command&) {}
cli::ReadResult<JourneyCommand> read_journey_command(const cli::ArgMatches&) { return JourneyCommand{}; }

void declare_telegraf_parse_args(cli::Command&) {}
cli::ReadResult<TelegrafParseArgs> read_telegraf_parse_args(const cli::ArgMatches&) { return TelegrafParseArgs{}; }

void declare_vector_vrl_args(cli::Command&) {}
cli::ReadResult<VectorVrlArgs> read_vector_vrl_args(const cli::ArgMatches&) { return VectorVrlArgs{}; }

void declare_mib_args(cli::Command&) {}
cli::ReadResult<MibArgs> read_mib_args(const cli::ArgMatches&) { return MibArgs{}; }

void declare_catalog_command(cli::Command&) {}
cli::ReadResult<CatalogCommand> read_catalog_command(const cli::ArgMatches&) { return CatalogCommand{}; }

}  // namespace cv::commands
