#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace cv::testing {

/// A fresh directory below the system's temporary directory, removed with
/// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Writes a file below the directory, creating its parents.
  std::filesystem::path write(std::string_view relative, std::string_view content) const;
  std::string read(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

/// Sets the process's umask while it lives, then restores the old one.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask);
  ~UmaskGuard();
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

 private:
  mode_t old_;
};

/// The directory of the shared conformance suites, or empty when absent.
std::filesystem::path testdata_dir();
/// tests/data of the source tree ($CORVCTL_SOURCE_DIR), or empty when absent.
std::filesystem::path source_data_dir();
/// The bytes of a file; empty when it cannot be read.
std::string read_whole_file(const std::filesystem::path& path);
/// Writes `content` as the whole file at `path`, creating its parents.
void put(const std::filesystem::path& path, std::string_view content);

}  // namespace cv::testing
