// Body of `journey import-chrome`: a Chrome Recorder recording becomes the
// journey file "journeys/{name}.toml" of the working copy around the current
// directory (or below the directory itself outside one). Sends nothing.
#pragma once

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/journey.hpp"

namespace cv::commands {

Exit run_journey_import_chrome(journey_cmd::ImportChrome args, CommandContext& ctx);

}  // namespace cv::commands
