#include "cv-core/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "cv-core/io.hpp"

namespace cv::core {
namespace {

// The platform layer: everything that differs between hosts with file modes
// and hosts with access lists lives in these three functions.

// Creates the temporary file exclusively and gives it the caller's mode
// (fchmod, so that the umask cannot widen or narrow it) while still empty.
Result<int> create_owner_only(const std::filesystem::path& tmp, std::uint32_t mode) {
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode & 07777));
  if (fd < 0) return fail(os_error(errno));
  if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) {
    int err = errno;
    ::close(fd);
    return fail(os_error(err));
  }
  return fd;
}

Status write_and_sync(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd) != 0) return fail(os_error(errno));
  return {};
}

// Makes the rename itself durable; a failure here changes nothing for the
// caller, the file is in place.
void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Status write_private_file(const std::filesystem::path& path, std::string_view bytes, std::uint32_t mode) {
  if (path.empty()) return fail("cannot write a file at an empty path");
  std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail(os_error(ec.value()));
  }
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  (void)::unlink(tmp.c_str());  // a leftover of an earlier failed write

  int fd = CV_TRY(create_owner_only(tmp, mode));
  Status written = write_and_sync(fd, bytes);
  if (::close(fd) != 0 && written) written = fail(os_error(errno));
  if (!written) {
    (void)::unlink(tmp.c_str());
    return written;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    (void)::unlink(tmp.c_str());
    return fail(os_error(err));
  }
  sync_directory(parent);
  return {};
}

}  // namespace cv::core
