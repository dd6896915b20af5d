// The pipeline files `import logstash` reads from a directory.
#pragma once

#include <filesystem>
#include <vector>

namespace cv::lscl {

/// The entries of an opened directory that are Logstash configuration
/// files, each the directory path joined with the entry's name, in the
/// order of the enumeration (not sorted). Entries that fail are skipped.
std::vector<std::filesystem::path> list_logstash_config_files(std::filesystem::directory_iterator listing);

/// A regular file (links followed) whose name does not end in "~".
bool is_logstash_config_file(const std::filesystem::path& path);

}  // namespace cv::lscl
