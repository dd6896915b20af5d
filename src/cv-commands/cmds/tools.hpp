// Bodies of the local plug-in tools `telegraf-parse` and `vector-vrl`, and
// of `catalog`.
#pragma once

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/tools.hpp"
#include "cv-wasm/host.hpp"
#include "cv-wasm/messages.hpp"

namespace cv::commands {

Exit run_telegraf_parse_command(TelegrafParseArgs args, CommandContext& ctx);
Exit run_vector_vrl_command(VectorVrlArgs args, CommandContext& ctx);
Exit run_catalog_command(CatalogCommand command, CommandContext& ctx);

/// The field-type summary of a Telegraf parser reply.
core::Json summarize_parsed_metrics(const std::vector<wasm::SampleResult>& results);

/// The clock that fills a request's default_time (tests fix it).
void set_plugin_clock(wasm::Clock clock);

}  // namespace cv::commands
