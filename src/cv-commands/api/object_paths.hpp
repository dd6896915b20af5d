// Server paths of one named object, with the name kept in one path segment.
#pragma once

#include <string>
#include <string_view>

#include "cv-core/error.hpp"

namespace cv::commands {

/// "/api/v1/connections/{}", "/api/v1/targets/{}", "/api/v1/rollouts/{}"
/// with the name encoded into one path segment. A name that URL
/// normalisation would drop or climb with ("", ".", "..") is refused with a
/// usage error, so that a name never changes which resource is addressed.
core::Result<std::string> connection_path(std::string_view name);
core::Result<std::string> targets_path(std::string_view name);
core::Result<std::string> rollout_path(std::string_view id);
/// "/api/v1/change-sets/{}", with the same rule.
core::Result<std::string> change_set_path(std::string_view reference);

/// The encoded path segment of a name, or the usage error for "", "." and "..".
core::Result<std::string> encode_path_segment(std::string_view name);

/// An id (or version) taken from a server answer for use in a path, as it
/// is; "", "." and ".." are refused with a plain error: the user typed
/// nothing wrong, the answer is.
core::Result<std::string> answer_id(std::string id);

}  // namespace cv::commands
