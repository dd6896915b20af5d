#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvctl/main_function.hpp"
#include "support/fake_sleeper.hpp"

namespace cv::testing {

struct CliRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

/// What a test run of the program is given besides its arguments.
struct CliOptions {
  core::Environment env;
  std::optional<std::filesystem::path> cwd;
  std::string stdin_text;
  bool stdin_is_terminal = false;
  bool stdout_is_terminal = false;
  bool fail_stdout = false;        // every write to standard output fails
  bool fail_stdout_flush = false;  // the final flush of standard output fails
  int stdout_failure = EPIPE;      // the error number of those failures
  std::shared_ptr<FakeSleeper> sleeper;
  corvctl::TransportFactory make_transport;
};

/// Runs the whole program in-process; args exclude the program name.
CliRun run_cli(const std::vector<std::string>& args, CliOptions options = {});

}  // namespace cv::testing
