/*
 * Provides a self-removing temporary directory, file helpers, lookups of test data in the source
 * tree, and guards that change the process-wide umask or resource limits. Each guard saves the old
 * setting in its constructor and restores it in its destructor.
 */
#include "support/temp_dir.hpp"

#include <sys/stat.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace cv::testing {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "cvtest-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place and creates the directory with mode 0700, and the
  // filled-in template becomes the path.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

// umask returns the previous mask, and the destructor puts it back.
UmaskGuard::UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
UmaskGuard::~UmaskGuard() { ::umask(old_); }

TempDir::~TempDir() {
  std::error_code ec;
  // Removal errors go into the error_code, so the destructor never throws.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view content) const {
  auto p = path_ / relative;
  put(p, content);
  return p;
}

std::string TempDir::read(std::string_view relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened yields an empty string.
  s << in.rdbuf();
  return s.str();
}

namespace {

std::filesystem::path existing(std::filesystem::path p) {
  std::error_code ec;
  if (!std::filesystem::exists(p, ec))
    throw std::runtime_error("test data missing: " + p.string());
  return p;
}

}  // namespace

std::filesystem::path source_dir() { return existing(CV_SOURCE_DIR); }

std::filesystem::path source_data_dir() { return existing(source_dir() / "tests" / "data"); }

std::filesystem::path upstream_data(std::string_view relative) {
  const std::filesystem::path upstream = source_data_dir() / "upstream";
  // An empty relative path returns the upstream folder itself.
  return existing(relative.empty() ? upstream : upstream / relative);
}

std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  // Parents are created first, and the stream truncates any existing file.
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace cv::testing

namespace cv::testing {

int temporaries_in(const std::filesystem::path& dir) {
  int n = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    n += entry.path().filename().string().starts_with(".corvctl-");
  return n;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &was_);
  rlimit limit = was_;
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &was_); }

OpenFileLimit::OpenFileLimit(rlim_t descriptors) {
  ::getrlimit(RLIMIT_NOFILE, &was_);
  rlimit lowered = was_;
  // The soft limit is clamped to the hard limit, because setrlimit rejects a soft limit above it.
  lowered.rlim_cur = std::min(descriptors, was_.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &lowered);
}

OpenFileLimit::~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &was_); }

}  // namespace cv::testing
