// The one function that turns a command line into an exit code. Everything
// the process gives (arguments, environment, streams, current directory) is
// passed in, so tests run the whole program in-process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cv-commands/api/transport.hpp"
#include "cv-core/env.hpp"
#include "cv-core/io.hpp"
#include "cv-core/sleeper.hpp"

namespace cv::corvctl {

/// The standard streams and start-up facts, before any command context.
struct ProcessIo {
  std::filesystem::path cwd;
  std::unique_ptr<core::Reader> stdin_reader;
  std::unique_ptr<core::Writer> stdout_writer;
  std::unique_ptr<core::Writer> stderr_writer;
  bool stdin_is_terminal = false;
};

/// Builds the API transport of a run from the chosen server, token and CA
/// file; the real one speaks HTTP.
using TransportFactory = std::function<core::Result<commands::TransportHandle>(
    std::optional<std::string> server, std::optional<std::string> token, std::optional<std::filesystem::path> ca_cert)>;

struct ProcessSetup {
  std::vector<std::string> args;  // the first one is replaced by "corvctl"
  core::Environment env;
  std::optional<std::filesystem::path> cwd;  // read from the process when absent
  std::unique_ptr<core::Reader> stdin_reader;
  std::unique_ptr<core::Writer> stdout_writer;
  std::unique_ptr<core::Writer> stderr_writer;
  bool stdin_is_terminal = false;
  bool stdout_is_terminal = false;
  std::shared_ptr<core::Sleeper> sleeper;
  TransportFactory make_transport;
};

std::uint8_t main_async(ProcessSetup setup);

/// The process entry: real streams, environment and transport.
int run_main(int argc, char** argv);

/// What the process entry sets for the whole process, first of all: the
/// standard streams are held (hold_closed_standard_streams), and SIGXFSZ and
/// SIGPIPE are ignored, so that a write past the file-size limit (`ulimit
/// -f`) or into a pipe nobody reads fails as an error naming what was
/// written instead of ending the process without a word.
void prepare_process();

/// A standard stream the caller closed (`>&-`) gets /dev/null opened the
/// other way round in its place: nothing the program opens later (a
/// socket, a lock file) takes its number and receives what was meant for
/// the stream, and using it still fails (EBADF) as on the closed stream, so
/// that a table written to a closed standard output fails the command.
void hold_closed_standard_streams();

/// Whether standard input is an interactive terminal.
bool stdin_is_terminal();

/// The process's standard input: a read of a stream the caller closed
/// (`<&-`) fails with "standard input is closed" rather than the system's
/// "Bad file descriptor".
class StandardInput final : public core::Reader {
 public:
  explicit StandardInput(int fd) : reader_(fd) {}
  core::Result<std::string> read_to_end() override;
  core::Result<std::optional<std::string>> read_line() override;

 private:
  core::FdReader reader_;
};

}  // namespace cv::corvctl
