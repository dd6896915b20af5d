// The spec revisions of the server that several commands start from.
#pragma once

#include <cstdint>
#include <string>

#include "cv-commands/context.hpp"
#include "cv-commands/workcopy/archive.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// The number of the latest spec revision ("revision" of
/// "/api/v1/spec/revisions/latest"), or "no revision in {answer}".
core::Result<std::int64_t> get_latest_revision(CommandContext& ctx);

/// The archive of a revision ("/api/v1/spec/revisions/{}/archive"), as the
/// server sent it: gzip-compressed tar, for `unpack_tar_gz`.
core::Result<std::string> fetch_revision_archive(CommandContext& ctx, std::int64_t revision);

}  // namespace cv::commands
