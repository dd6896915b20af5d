/*
 * Builds the API path of one named object by appending the name, encoded as a single segment, to a
 * fixed collection prefix. A user-given name that is empty, "." or ".." is refused as a usage
 * error. Ids taken from server answers get the same check but a plain error.
 */
#include "cv-commands/api/object_paths.hpp"

#include <fmt/format.h>

#include "cv-commands/api/query.hpp"

namespace cv::commands {
namespace {

// CV_TRY returns the usage error from encode_path_segment before any prefix is joined.
core::Result<std::string> object_path(std::string_view prefix, std::string_view name) {
  std::string segment = CV_TRY(encode_path_segment(name));
  return std::string(prefix) + segment;
}

}  // namespace

core::Result<std::string> encode_path_segment(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return core::fail(core::usage_error(fmt::format("invalid name \"{}\": a name cannot be empty, \".\" or \"..\"", name)));
  // Query-value encoding also escapes "/", "?", "+" and space, so "a b/../c?d" stays one segment:
  // "a%20b%2F..%2Fc%3Fd".
  return encode_query_value(name);
}

// An accepted id is returned unchanged, without encoding.
core::Result<std::string> answer_id(std::string id) {
  if (id.empty() || id == "." || id == "..")
    return core::failf("the server's answer holds the id \"{}\", which cannot name an object in a request path", id);
  return id;
}

core::Result<std::string> connection_path(std::string_view name) { return object_path("/api/v1/connections/", name); }
core::Result<std::string> targets_path(std::string_view name) { return object_path("/api/v1/targets/", name); }
core::Result<std::string> rollout_path(std::string_view id) { return object_path("/api/v1/rollouts/", id); }
core::Result<std::string> change_set_path(std::string_view reference) {
  return object_path("/api/v1/change-sets/", reference);
}

}  // namespace cv::commands
