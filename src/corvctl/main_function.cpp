#include "corvctl/main_function.hpp"

#include <unistd.h>

#include <system_error>

#include "corvctl/report.hpp"
#include "corvctl/standin_cli.hpp"
#include "cv-commands/output/writers.hpp"

namespace cv::corvctl {

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

std::uint8_t main_async(ProcessSetup setup) {
  // Usage lines and the version output always name the program corvctl.
  std::vector<std::string> args = std::move(setup.args);
  if (args.empty()) args.emplace_back();
  args[0] = kProgramName;

  ProcessIo io;
  io.stdin_is_terminal = setup.stdin_is_terminal;
  io.stdin_reader = std::move(setup.stdin_reader);
  io.stdout_writer = std::move(setup.stdout_writer);
  io.stderr_writer = std::move(setup.stderr_writer);
  if (setup.cwd) {
    io.cwd = *setup.cwd;
  } else {
    std::error_code ec;
    io.cwd = std::filesystem::current_path(ec);
    if (ec) io.cwd = ".";
  }

  ParseOutcome outcome = parse_command_line(args);
  // Help and version requests go to standard output with 0; every other
  // parser outcome is an error on the error stream with 2.
  if (outcome.is_request) {
    (void)io.stdout_writer->write_all(outcome.text);
    (void)io.stdout_writer->flush();
    return 0;
  }
  (void)io.stderr_writer->write_all(outcome.text);
  return 2;
}

int run_main(int argc, char** argv) {
  ProcessSetup setup;
  setup.args.assign(argv, argv + argc);
  setup.env = core::environment_from_process();
  setup.stdin_is_terminal = stdin_is_terminal();
  setup.stdin_reader = std::make_unique<core::FdReader>(STDIN_FILENO);
  setup.stdout_writer = std::make_unique<core::FdWriter>(STDOUT_FILENO, /*buffered=*/true);
  setup.stderr_writer = std::make_unique<core::FdWriter>(STDERR_FILENO, /*buffered=*/false);
  setup.sleeper = std::make_shared<core::RealSleeper>();
  return main_async(std::move(setup));
}

}  // namespace cv::corvctl
