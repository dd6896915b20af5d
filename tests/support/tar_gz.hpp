// Builds gzip-compressed ustar archives in memory for tests that serve
// revision archives.
#pragma once

#include <map>
#include <string>

namespace cv::testing {

/// A ustar archive of regular files (path to content), ending in two zero
/// blocks.
std::string make_tar(const std::map<std::string, std::string>& files);
/// The same archive, gzip-compressed.
std::string make_tar_gz(const std::map<std::string, std::string>& files);
/// The bytes gzip-compressed.
std::string gzip_bytes(const std::string& bytes);

}  // namespace cv::testing
