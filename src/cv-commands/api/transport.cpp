/*
 * Defines ApiTransport's out-of-line virtual destructor and the HTTP verb text for each ApiMethod.
 */
#include "cv-commands/api/transport.hpp"

namespace cv::commands {

ApiTransport::~ApiTransport() = default;

const char* method_text(ApiMethod method) {
  switch (method) {
    case ApiMethod::GET: return "GET";
    case ApiMethod::POST: return "POST";
    case ApiMethod::PUT: return "PUT";
    case ApiMethod::PATCH: return "PATCH";
    case ApiMethod::DELETE: return "DELETE";
  }
  // Reached only for a value outside the enumerators, which falls back to GET.
  return "GET";
}

}  // namespace cv::commands
