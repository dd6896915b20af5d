// Writing files that hold credentials (the context file, enrollment files):
// the content goes to a temporary sibling that is owner-only from the moment
// it exists, is flushed to disk, and then replaces the target by a rename.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "cv-core/error.hpp"

namespace cv::core {

/// Writes `bytes` to `path` through "{path}.tmp", created exclusively (a link
/// at that name is not followed) with `mode` (0600 for the context file,
/// 0640 for enrollment files) before any byte is written. Missing parent
/// directories are created. On failure the target keeps its old content and
/// the temporary file is removed, so no credential is left behind. The error
/// is the system error of the failing step, without context.
Status write_private_file(const std::filesystem::path& path, std::string_view bytes, std::uint32_t mode);

}  // namespace cv::core
