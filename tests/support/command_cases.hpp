// Table-driven runs of whole command lines against a scripted transport:
// each case gives the command line, the server's answers in order, the
// requests that must be sent (in order, with their bodies where given),
// standard output, standard error and the exit code.
//
//   check_command_cases({
//       {.name = "forget",
//        .args = {"host", "forget", "web 1"},
//        .replies = {{204, ""}},
//        .sent = {{"DELETE /api/v1/hosts/web%201"}},
//        .out = "forgot host web 1\n"},
//   });
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_transport.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace cv::testing {

struct Reply {
  std::uint16_t status = 200;
  std::string body;
  commands::HeaderList headers = {};
};

/// One expected request: "METHOD /path?query", and its body when given
/// (compared as JSON when both sides are JSON, else byte for byte).
struct Sent {
  std::string line;
  std::optional<std::string> body = std::nullopt;
  commands::HeaderList headers = {};  // each must be present
};

struct CommandCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<Reply> replies = {};
  std::vector<Sent> sent = {};
  std::string out = "";  // "{dir}" stands for the case's directory
  std::string err = "";
  int exit_code = 0;
  std::map<std::string, std::string> files = {};  // written below the working directory first
  std::string stdin_text = "";
  bool stdin_is_terminal = false;
  bool stdout_is_terminal = false;
  bool check_out = true;  // false: standard output and error are checked by the test itself
  /// Runs on the case's directory after `files` are written (for instance
  /// to make a working copy there).
  std::function<void(const std::filesystem::path& dir)> setup = {};
  std::string cwd = "";  // the directory to run in, relative to the case's directory
  /// Asked about each request before the queued replies, with the case's
  /// directory (for instance to change files while the server answers);
  /// nothing passes the request on to the replies.
  std::function<std::optional<core::Result<commands::ApiResponse>>(const commands::ApiRequest& request,
                                                                    const std::filesystem::path& dir)>
      on_request = {};
  /// Files whose content must be this after the run (relative to the case's
  /// directory).
  std::map<std::string, std::string> files_after = {};
  /// Environment variables set over the run's own (HOME, the server, the
  /// token and a missing context file).
  std::map<std::string, std::string> env = {};
};

/// The result of one case: the run and the transport it used.
struct CaseRun {
  CliRun run;
  std::shared_ptr<FakeTransport> transport;
  std::shared_ptr<FakeSleeper> sleeper;
};

/// Runs the case's command line with a server and token from the
/// environment and no context file; the working directory is a fresh
/// temporary directory holding the case's files.
/// With `files_after`, the contents of the case's files_after paths after
/// the run ("" for a missing file) are stored there.
/// With `dir`, the case's directory (removed after the run) is stored there.
CaseRun run_command_case(const CommandCase& c, std::map<std::string, std::string>* files_after = nullptr,
                         std::filesystem::path* dir = nullptr);
/// The requests sent match the case's, in order.
void check_sent(const CommandCase& c, const FakeTransport& t);
void check_command_case(const CommandCase& c);
void check_command_cases(const std::vector<CommandCase>& cases);

}  // namespace cv::testing
