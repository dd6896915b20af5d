#pragma once

#include <sys/resource.h>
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

/// The source tree the tests were built from. Test data is part of it: each
/// of these three throws, so failing the test, when its directory or file
/// is missing; no test skips for want of data.
std::filesystem::path source_dir();
/// tests/data of the source tree.
std::filesystem::path source_data_dir();
/// `relative` below tests/data/upstream, the public data of other projects
/// (conformance suites, real configuration files; a README in each folder).
std::filesystem::path upstream_data(std::string_view relative = {});
/// The bytes of a file; empty when it cannot be read.
std::string read_whole_file(const std::filesystem::path& path);
/// Writes `content` as the whole file at `path`, creating its parents.
void put(const std::filesystem::path& path, std::string_view content);
/// How many temporaries of the program's one form (".corvctl-...") are
/// below `dir`.
int temporaries_in(const std::filesystem::path& dir);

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

/// While it lives, the process may hold at most `descriptors` open files
/// (RLIMIT_NOFILE's soft limit, as `ulimit -n` sets it; never above the
/// hard limit), as many desktops and services run programs.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t descriptors);
  ~OpenFileLimit();
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;

 private:
  rlimit was_{};
};

}  // namespace cv::testing
