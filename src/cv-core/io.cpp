/*
 * Implements the reader and writer interfaces over file descriptors and over memory, with os_error
 * turning each failed system call into an Error that keeps its number. FdWriter can buffer bytes
 * and write them out through write_raw on flush or when the buffer would grow past 64 KiB.
 * FdReader keeps bytes it has read but not yet returned in pending_ and refills it in 64 KiB
 * reads, so read_line and read_to_end can be mixed on one reader. StringWriter fails on request
 * with a chosen error number.
 */
#include "cv-core/io.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace cv::core {

Error os_error(int errnum) {
  return Error(fmt::format("{} (os error {})", std::strerror(errnum), errnum), std::make_shared<OsError>(errnum));
}

std::optional<int> os_error_number(const Error& error) {
  if (const auto* os = error.find<OsError>()) return os->errnum;
  return std::nullopt;
}

Writer::~Writer() = default;
Reader::~Reader() = default;

namespace {
// Strips one line end from a line read up to "\n".
std::string strip_line_end(std::string line) {
  // "\n" is removed first and then "\r", so "a\r\n" and "a\n" both give "a", and a final line
  // ending in a lone "\r" also loses it.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}
}  // namespace

// The destructor drops any flush error, so a caller that must know whether output reached the
// descriptor calls flush() itself first.
FdWriter::~FdWriter() { (void)flush(); }

Status FdWriter::write_raw(std::string_view bytes) {
  while (!bytes.empty()) {
    // A short write loops to send the rest, and EINTR retries the call.
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status FdWriter::write_all(std::string_view bytes) {
  if (!buffered_) return write_raw(bytes);
  constexpr size_t kLimit = 64 * 1024;
  // For example, with 60 KiB already buffered, a 10 KiB write first flushes the buffer and then
  // buffers the new bytes. A write larger than 64 KiB goes out directly after that flush, so the
  // bytes keep their order.
  if (buffer_.size() + bytes.size() > kLimit) {
    CV_TRY(flush());
    if (bytes.size() > kLimit) return write_raw(bytes);
  }
  buffer_.append(bytes);
  return {};
}

Status FdWriter::flush() {
  if (buffer_.empty()) return {};
  std::string pending;
  // Swapping first empties buffer_ even if the write fails, so the destructor never sends those
  // bytes a second time.
  pending.swap(buffer_);
  return write_raw(pending);
}

Result<bool> FdReader::fill() {
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    // A read of zero bytes marks the end, and eof_ prevents any further reads.
    if (n == 0) {
      eof_ = true;
      return false;
    }
    pending_.append(chunk, static_cast<size_t>(n));
    return true;
  }
}

Result<std::string> FdReader::read_to_end() {
  while (!eof_ && CV_TRY(fill())) {
  }
  std::string out;
  out.swap(pending_);
  return out;
}

Result<std::optional<std::string>> FdReader::read_line() {
  for (;;) {
    auto nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl + 1);
      pending_.erase(0, nl + 1);
      return strip_line_end(std::move(line));
    }
    // At the end of the input, the loop breaks out to return the last line even if it has no "\n".
    if (eof_ || !CV_TRY(fill())) break;
  }
  if (pending_.empty()) return std::nullopt;
  std::string line;
  line.swap(pending_);
  return strip_line_end(std::move(line));
}

Status StringWriter::write_all(std::string_view bytes) {
  if (fail_writes_) return fail(os_error(fail_writes_));
  text_.append(bytes);
  return {};
}

Status StringWriter::flush() {
  if (fail_flush_) return fail(os_error(fail_flush_));
  return {};
}

Result<std::string> StringReader::read_to_end() {
  std::string out = text_.substr(pos_);
  pos_ = text_.size();
  return out;
}

Result<std::optional<std::string>> StringReader::read_line() {
  if (pos_ >= text_.size()) return std::nullopt;
  auto nl = text_.find('\n', pos_);
  size_t end = nl == std::string::npos ? text_.size() : nl + 1;
  std::string line = text_.substr(pos_, end - pos_);
  pos_ = end;
  return strip_line_end(std::move(line));
}

}  // namespace cv::core
