// The environment file of an enrolled agent.
#pragma once

#include <string>
#include <string_view>

namespace cv::commands {

/// The lines of an environment file except those beginning with
/// "VECTOR_CONFIG=" after any leading white space, each ended by "\n".
std::string drop_vector_config_lines(std::string_view text);

}  // namespace cv::commands
