// System libraries loaded on first use rather than linked. Every library
// linked into corvctl is mapped and relocated at every start, before any
// command runs; the large ones that few commands need (OpenSSL, ICU,
// libcurl) are opened here when first called. Their headers still give the
// types and constants; calls go through a table of function pointers that
// each user binds once.
#pragma once

#include <string>

#include "cv-core/error.hpp"

namespace cv::core {

class SharedLibrary {
 public:
  /// Opens `soname` (symbols resolved now, kept local); a failure is kept
  /// for `status`.
  explicit SharedLibrary(const char* soname);

  /// Sets `slot` to the library's symbol `name` (null when missing, which
  /// `status` then reports).
  template <class Fn>
  void bind(Fn*& slot, const char* name) {
    slot = reinterpret_cast<Fn*>(symbol(name));
  }

  /// "cannot load {soname}: {reason}" or "{soname} has no symbol {name}" for
  /// the first failure, else success. The library stays loaded either way.
  Status status() const;

 private:
  void* symbol(const char* name);

  const char* soname_;
  void* handle_ = nullptr;
  std::string error_;
};

/// For callers that cannot report a failure (digests, character
/// properties): a library that cannot be loaded is a broken installation.
/// Prints "error: {message}" on standard error and ends the process with 1.
[[noreturn]] void exit_for_missing_library(const Error& error);

}  // namespace cv::core
