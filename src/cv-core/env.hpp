// The process environment, read once at start and passed down, so that tests
// run the whole program with an environment of their own.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace cv::core {

using Environment = std::map<std::string, std::string>;

Environment environment_from_process();

/// The variable's value; absent when unset or empty.
std::optional<std::string> env_value(const Environment& env, const std::string& name);

}  // namespace cv::core
