/*
 * Builds request descriptions in steps: request_new sets method, path and the server target, and
 * each request_param takes the request by value, appends one header and returns it, so calls
 * chain.
 */
#include "cv-commands/api/requests.hpp"

#include <utility>

namespace cv::commands {

ApiRequest request_new(ApiMethod method, std::string_view path) {
  ApiRequest r;
  r.method = method;
  r.path = std::string(path);
  r.target = ApiTarget::server();
  return r;
}

ApiRequest request_param(ApiRequest request, std::string_view name, std::string value) {
  request.headers.emplace_back(std::string(name), std::move(value));
  return request;
}

ApiRequest request_param_str(ApiRequest request, std::string_view name, std::string_view value) {
  return request_param(std::move(request), name, std::string(value));
}

}  // namespace cv::commands
