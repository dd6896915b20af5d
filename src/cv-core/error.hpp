// Errors as values: one message plus a chain of context messages, and an
// optional typed detail (usage error, API error) that callers recognise by
// type, never by text.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace cv::core {

/// Base of the typed details an error may carry. Details are immutable and
/// shared, so copying an error is cheap.
class ErrorDetail {
 public:
  virtual ~ErrorDetail();
};

/// An error: the outermost message first, then each underlying cause.
class Error {
 public:
  explicit Error(std::string message);
  Error(std::string message, std::shared_ptr<const ErrorDetail> detail);

  /// Wraps the error in a context message ("reading {}"); the old outermost
  /// message becomes the first cause. The detail is kept.
  Error context(std::string message) &&;
  Error context(std::string message) const&;

  /// The plain form: the outermost message alone.
  const std::string& message() const { return chain_.front(); }
  /// The full form: every message of the chain joined by ": ".
  std::string full() const;
  const std::vector<std::string>& chain() const { return chain_; }

  /// The typed detail, when it is of type D, whatever context surrounds it.
  template <class D>
  const D* find() const {
    return dynamic_cast<const D*>(detail_.get());
  }
  const std::shared_ptr<const ErrorDetail>& detail() const { return detail_; }

 private:
  std::vector<std::string> chain_;
  std::shared_ptr<const ErrorDetail> detail_;
};

/// Detail of a wrong use of the command line found by a command (exit code 2).
class UsageError final : public ErrorDetail {};

Error usage_error(std::string message);
bool is_usage_error(const Error& error);

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
template <class... Args>
std::unexpected<Error> failf(fmt::format_string<Args...> format, Args&&... args) {
  return fail(fmt::format(format, std::forward<Args>(args)...));
}
inline std::unexpected<Error> fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}

/// The result with a context message around its error (g++ 12's expected
/// has no monadic operations).
template <class T>
std::expected<T, Error> add_context(std::expected<T, Error> result, std::string message) {
  if (!result) return std::unexpected(std::move(result).error().context(std::move(message)));
  return result;
}

}  // namespace cv::core

/// Evaluates a Result expression; on error returns it from the enclosing
/// function, else yields the value.
#define CV_TRY(...)                                                     \
  ({                                                                    \
    auto&& cv_try_result_ = (__VA_ARGS__);                              \
    if (!cv_try_result_) return std::unexpected(std::move(cv_try_result_).error()); \
    std::move(cv_try_result_).value();                                  \
  })

/// Like CV_TRY, with a context message added to the error.
#define CV_TRY_CTX(ctx, ...)                                            \
  ({                                                                    \
    auto&& cv_try_result_ = (__VA_ARGS__);                              \
    if (!cv_try_result_)                                                \
      return std::unexpected(std::move(cv_try_result_).error().context(ctx)); \
    std::move(cv_try_result_).value();                                  \
  })
