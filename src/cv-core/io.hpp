// Reader and writer interfaces over the standard streams, so that commands
// depend on interfaces and tests can capture every byte.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "cv-core/error.hpp"

namespace cv::core {

/// The error of a failed system call, as "{strerror} (os error {errno})",
/// with the number as its detail.
Error os_error(int errnum);

/// Detail of an os_error: the number, for callers that act on one kind
/// (a broken pipe, a closed stream).
class OsError final : public ErrorDetail {
 public:
  explicit OsError(int errnum) : errnum(errnum) {}
  const int errnum;
};

/// The error's system error number, when it carries one.
std::optional<int> os_error_number(const Error& error);

class Writer {
 public:
  virtual ~Writer();
  /// Writes every byte or fails.
  virtual Status write_all(std::string_view bytes) = 0;
  virtual Status flush() = 0;
};

class Reader {
 public:
  virtual ~Reader();
  /// Reads everything up to the end of the input.
  virtual Result<std::string> read_to_end() = 0;
  /// Reads one line without its line end ("\n" or "\r\n"); nothing at the end
  /// of the input.
  virtual Result<std::optional<std::string>> read_line() = 0;
};

/// Writer over a file descriptor; buffered when asked, so that standard
/// output is written in few system calls and flushed once at the end.
class FdWriter final : public Writer {
 public:
  FdWriter(int fd, bool buffered) : fd_(fd), buffered_(buffered) {}
  ~FdWriter() override;
  Status write_all(std::string_view bytes) override;
  Status flush() override;

 private:
  Status write_raw(std::string_view bytes);
  int fd_;
  bool buffered_;
  std::string buffer_;
};

class FdReader final : public Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  Result<std::string> read_to_end() override;
  Result<std::optional<std::string>> read_line() override;

 private:
  Result<bool> fill();
  int fd_;
  std::string pending_;
  bool eof_ = false;
};

/// Writer into memory; can be told to fail, for tests of write failures
/// (a broken pipe unless another error number is given).
class StringWriter final : public Writer {
 public:
  Status write_all(std::string_view bytes) override;
  Status flush() override;
  const std::string& text() const { return text_; }
  void fail_writes(bool on, int errnum = EPIPE) { fail_writes_ = on ? errnum : 0; }
  void fail_flush(bool on, int errnum = EPIPE) { fail_flush_ = on ? errnum : 0; }

 private:
  std::string text_;
  int fail_writes_ = 0;
  int fail_flush_ = 0;
};

class StringReader final : public Reader {
 public:
  explicit StringReader(std::string text) : text_(std::move(text)) {}
  Result<std::string> read_to_end() override;
  Result<std::optional<std::string>> read_line() override;

 private:
  std::string text_;
  size_t pos_ = 0;
};

}  // namespace cv::core
