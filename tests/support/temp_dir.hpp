#pragma once

#include <sys/resource.h>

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

/// The directory of the shared conformance suites, or empty when absent.
std::filesystem::path testdata_dir();
/// tests/data of the source tree ($CORVCTL_SOURCE_DIR), or empty when absent.
std::filesystem::path source_data_dir();
/// The bytes of a file; empty when it cannot be read.
std::string read_whole_file(const std::filesystem::path& path);
/// Writes `content` as the whole file at `path`, creating its parents.
void put(const std::filesystem::path& path, std::string_view content);

/// While it lives, no file of this process may grow past `bytes`
/// (RLIMIT_FSIZE), so that a write fails; SIGXFSZ is ignored, as the
/// program's entry has it, and the write fails with "File too large".
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit was_{};
};

}  // namespace cv::testing
