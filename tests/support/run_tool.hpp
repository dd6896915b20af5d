// Runs a program of the system (an oracle such as diff or git) and captures
// its standard output and exit status. Arguments are passed without a shell.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cv::testing {

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;  // captured by the run with an environment only
};

/// The run of argv[0] found on PATH; nothing when it cannot be started.
std::optional<ToolRun> run_tool(const std::vector<std::string>& argv);
/// The run of argv[0] (a path, or a name found on PATH) in the directory
/// `cwd` with exactly the environment `env` ("NAME=value" items), its
/// standard error captured apart; nothing when it cannot be started.
std::optional<ToolRun> run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                const std::filesystem::path& cwd);
/// Whether a program of that name is found on PATH.
bool have_tool(const std::string& name);

}  // namespace cv::testing
