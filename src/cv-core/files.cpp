#include "cv-core/files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "cv-core/io.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::core {

namespace {

// Reads `fd` to its end, or to `limit` bytes, into `out` and closes it.
// The buffer starts at `capacity` bytes and doubles when full, grown
// without zeroing: the bytes are read over at once. A short read of a
// regular file ends it when `short_read_ends` is set.
Status read_fd_into(int fd, std::string& out, std::size_t capacity, bool short_read_ends = false,
                    std::size_t limit = static_cast<std::size_t>(-1)) {
  std::size_t used = 0;
  out.clear();
  capacity = std::min(capacity, limit);
  for (;;) {
    if (used == limit) break;
    if (used == out.size()) {
      const std::size_t size = std::min(std::max(capacity, out.size() * 2), limit);
      // libstdc++ 12 hands the operation the grown capacity, which may be
      // more than asked: cut back to the size meant.
      out.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
      out.resize(size);
    }
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      out.clear();
      return std::unexpected(os_error(e));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (short_read_ends && used < out.size()) break;
  }
  ::close(fd);
  out.resize(used);
  return {};
}

// Why a text is not UTF-8: a byte-order mark of UTF-16 or UTF-32 (what
// Windows editors save), or where its first bad byte stands.
Error not_utf8_error(std::string_view text, std::size_t bad) {
  constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
  using namespace std::string_view_literals;
  if (text.starts_with("\xFF\xFE\0\0"sv) || text.starts_with("\0\0\xFE\xFF"sv))
    return Error(fmt::format("{}: it is UTF-32 (it begins with a byte-order mark); save it as UTF-8", kNotUtf8));
  if (text.starts_with("\xFF\xFE"sv) || text.starts_with("\xFE\xFF"sv))
    return Error(fmt::format("{}: it is UTF-16 (it begins with a byte-order mark); save it as UTF-8", kNotUtf8));
  const TextPosition at = position_of(text, bad);
  return Error(fmt::format("{}: first bad byte at line {}, column {}", kNotUtf8, at.line, at.column));
}

}  // namespace

Status read_whole_file_into(const char* path, std::string& out) {
  out.clear();
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error(errno));
  return read_fd_to_end(fd, out);
}

Status read_fd_to_end(int fd, std::string& out) {
  // Read straight into a buffer sized from the file's length (one more byte
  // to see the end at once); regrowing a large file's buffer, or copying it
  // through a bounce buffer, costs more than reading it.
  std::size_t capacity = 4096;
  if (struct stat st; ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) capacity = static_cast<std::size_t>(st.st_size) + 1;
  return read_fd_into(fd, out, capacity);
}

Status read_file_at_into(int dir_fd, const char* name, std::string& out) {
  out.clear();
  int fd = ::openat(dir_fd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error(errno));
  // No status call: the buffer keeps the capacity earlier files gave it.
  // A regular file reads short only at its end (nothing here interrupts a
  // read with a signal), so its end needs no read of its own.
  return read_fd_into(fd, out, std::max<std::size_t>(out.capacity(), 16384), /*short_read_ends=*/true);
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  std::string out;
  CV_TRY(read_whole_file_into(path.c_str(), out));
  return out;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  std::string out = CV_TRY(read_whole_file(path));
  if (!is_valid_utf8(out)) return fail("stream did not contain valid UTF-8");
  return out;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path, std::size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error(errno));
  const auto too_large = [&] { return failf("larger than {} bytes", max_bytes); };
  std::size_t capacity = 4096;
  bool regular = false;
  if (struct stat st; ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    regular = true;
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
      ::close(fd);
      return too_large();
    }
    capacity = static_cast<std::size_t>(st.st_size) + 1;
  }
  // A regular file that reads short of the buffer sized one past its
  // length has ended: no read of its own for the end.
  std::string out;
  CV_TRY(read_fd_into(fd, out, capacity, regular, max_bytes + 1));
  if (out.size() > max_bytes) return too_large();
  if (const auto bad = first_invalid_utf8(out)) return std::unexpected(not_utf8_error(out, *bad));
  return out;
}

Status read_regular_file_into(const std::filesystem::path& path, std::size_t max_bytes, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(os_error(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // The null device is the usual way to name an empty file
    // (CORVCTL_CONFIG=/dev/null: no contexts) and never blocks.
    if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) return {};
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error(EISDIR));
    return fail("not a regular file");
  }
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return failf("larger than {} bytes", max_bytes);
  }
  // Read to its end, one byte past the bound at most: a file that grew
  // meanwhile is refused too.
  CV_TRY(read_fd_into(fd, out, static_cast<std::size_t>(st.st_size) + 1, false, max_bytes + 1));
  if (out.size() > max_bytes) {
    out.clear();
    return failf("larger than {} bytes", max_bytes);
  }
  return {};
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  std::string out;
  CV_TRY(read_regular_file_into(path, max_bytes, out));
  return out;
}

bool file_holds(const std::filesystem::path& path, std::string_view bytes, std::string& buffer) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) != bytes.size()) {
    ::close(fd);
    return false;
  }
  // One byte more than expected shows a file that grew meanwhile.
  if (!read_fd_into(fd, buffer, bytes.size() + 1, true)) return false;
  return buffer == bytes;
}

}  // namespace cv::core
