/*
 * Implements the error chain: context inserts at the front, full joins the chain with ": ", and
 * every usage error shares one UsageError detail.
 */
#include "cv-core/error.hpp"

namespace cv::core {

ErrorDetail::~ErrorDetail() = default;

Error::Error(std::string message) : chain_{std::move(message)} {}

Error::Error(std::string message, std::shared_ptr<const ErrorDetail> detail)
    : chain_{std::move(message)}, detail_(std::move(detail)) {}

Error Error::context(std::string message) && {
  chain_.insert(chain_.begin(), std::move(message));
  return std::move(*this);
}

// Copies first, so the original error is left unchanged.
Error Error::context(std::string message) const& {
  Error copy = *this;
  return std::move(copy).context(std::move(message));
}

std::string Error::full() const {
  // front() needs a non-empty chain; both constructors seed it with one message.
  std::string out = chain_.front();
  for (size_t i = 1; i < chain_.size(); ++i) {
    out += ": ";
    out += chain_[i];
  }
  return out;
}

Error usage_error(std::string message) {
  // One static detail, shared by every usage error.
  static const auto detail = std::make_shared<const UsageError>();
  return Error(std::move(message), detail);
}

bool is_usage_error(const Error& error) { return error.find<UsageError>() != nullptr; }

}  // namespace cv::core
