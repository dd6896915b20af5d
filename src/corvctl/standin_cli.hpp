// Placeholder command line: version, help and unknown commands only. The
// declarative grammar replaces it.
#pragma once

#include <string>
#include <vector>

#include "corvctl/version.hpp"

namespace cv::corvctl {

struct ParseOutcome {
  bool is_request = false;  // help or version the user asked for
  std::string text;         // with its own line ends
};

ParseOutcome parse_command_line(const std::vector<std::string>& args);

}  // namespace cv::corvctl
