// The spec revisions of the server that several commands start from.
#pragma once

#include <cstdint>

#include "cv-commands/context.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// The number of the latest spec revision ("revision" of
/// "/api/v1/spec/revisions/latest"), or "no revision in {answer}".
core::Result<std::int64_t> get_latest_revision(CommandContext& ctx);

}  // namespace cv::commands
