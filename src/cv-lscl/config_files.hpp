// The pipeline files `import logstash` reads from a directory.
#pragma once

#include <filesystem>

namespace cv::lscl {

/// A regular file (links followed) whose name does not end in "~".
bool is_logstash_config_file(const std::filesystem::path& path);

}  // namespace cv::lscl
