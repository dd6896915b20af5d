// Runs a program of the system (an oracle such as diff or git) and captures
// its standard output and exit status. Arguments are passed without a shell.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cv::testing {

struct ToolRun {
  int exit_code = -1;
  std::string out;
};

/// The run of argv[0] found on PATH; nothing when it cannot be started.
std::optional<ToolRun> run_tool(const std::vector<std::string>& argv);
/// Whether a program of that name is found on PATH.
bool have_tool(const std::string& name);

}  // namespace cv::testing
