// Builds gzip-compressed ustar archives in memory for tests that serve
// revision archives.
#pragma once

#include <map>
#include <string>

namespace cv::testing {

/// A ustar archive of regular files (path to content), gzip-compressed.
std::string make_tar_gz(const std::map<std::string, std::string>& files);
/// The bytes gzip-compressed.
std::string gzip_bytes(const std::string& bytes);

}  // namespace cv::testing
