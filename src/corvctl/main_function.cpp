#include "corvctl/main_function.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <system_error>

#include "corvctl/config.hpp"
#include "corvctl/http.hpp"
#include "corvctl/login.hpp"
#include "corvctl/report.hpp"
#include "corvctl/version.hpp"
#include "cv-commands/cmds/dispatch.hpp"
#include "cv-commands/grammar/root.hpp"
#include "cv-commands/output/writers.hpp"

namespace cv::corvctl {

namespace cli = commands::cli;

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

namespace {

template <class T>
core::Result<T> named_stdin_failure(core::Result<T> read) {
  if (!read && core::os_error_number(read.error()) == EBADF) return core::fail("standard input is closed");
  return read;
}

}  // namespace

core::Result<std::string> StandardInput::read_to_end() { return named_stdin_failure(reader_.read_to_end()); }

core::Result<std::optional<std::string>> StandardInput::read_line() {
  return named_stdin_failure(reader_.read_line());
}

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

  // The environment, read once.
  const EnvOverrides env = read_env_overrides(setup.env);
  TransportFactory make_transport = setup.make_transport;
  if (!make_transport) {
    make_transport = [client_env = ClientEnvironment{setup.env, setup.sleeper}](
                         std::optional<std::string> server, std::optional<std::string> token,
                         std::optional<std::filesystem::path> ca_cert) -> core::Result<commands::TransportHandle> {
      return CV_TRY(build_api_client(std::move(server), std::move(token), ca_cert, client_env));
    };
  }

  // What runs here before any command context (help and version, login,
  // context) is sent before the run ends: output that never arrived is no
  // success. A broken pipe ends the run quietly.
  auto own_command = [&](core::Status status) -> std::uint8_t {
    if (status) status = commands::flush_to(*io.stdout_writer);
    if (status) return 0;
    if (commands::is_broken_stdout_pipe(status.error())) return 1;
    commands::write_err_line_to(*io.stderr_writer, "error: " + status.error().full());
    return exit_code_for_error(status.error());
  };

  // The command line. Help and version requests go to standard output with
  // 0; every other parser outcome is an error on the error stream with 2.
  cli::Command definition = commands::cli_command();
  definition.version(kVersionWithBuild);
  auto parsed = commands::parse_cli(definition, args, setup.env);
  if (!parsed) {
    const cli::ParseError& outcome = parsed.error();
    if (outcome.is_request()) return own_command(commands::write_text_to(*io.stdout_writer, outcome.text));
    (void)commands::write_text_to(*io.stderr_writer, outcome.text);
    (void)io.stderr_writer->flush();
    return static_cast<std::uint8_t>(outcome.exit_code());
  }
  commands::Cli command_line = std::move(*parsed);

  // login and context run here, on the context file itself.
  if (const auto* login = std::get_if<commands::LoginArgs>(&command_line.command))
    return own_command(run_login(*login, io, env, make_transport));
  if (const auto* context = std::get_if<commands::ContextCommand>(&command_line.command))
    return own_command(
        run_context_command(*context, io, env, command_line.global.output == commands::OutputFormat::Json));

  // The context file, the connection and the API client. Their failures end
  // the run with 1 before the command runs.
  auto connect = [&]() -> core::Result<commands::TransportHandle> {
    Config config = CV_TRY(load_config(env.config_path));
    std::optional<std::filesystem::path> ca_cert = resolve_ca_cert(config, command_line.global.context, env);
    auto [server, token] = CV_TRY(resolve_connection(config, command_line.global.context, env));
    return make_transport(std::move(server), std::move(token), std::move(ca_cert));
  };
  core::Result<commands::TransportHandle> transport = connect();
  if (!transport) {
    commands::write_err_line_to(*io.stderr_writer, "error: " + transport.error().full());
    return 1;
  }

  // The command context and the dispatcher.
  commands::CommandContext ctx;
  ctx.cwd = std::move(io.cwd);
  ctx.cache_dir = env.cache_dir;
  ctx.poll_interval = env.poll_interval;
  ctx.transport = std::move(*transport);
  ctx.stdout_writer = std::move(io.stdout_writer);
  ctx.stderr_writer = std::move(io.stderr_writer);
  ctx.stdin_reader = std::move(io.stdin_reader);
  ctx.stdin_is_terminal = io.stdin_is_terminal;
  ctx.stdout_is_terminal = setup.stdout_is_terminal;
  ctx.json = command_line.global.output == commands::OutputFormat::Json;
  ctx.no_wait = command_line.global.no_wait;
  auto result = commands::dispatch_command(std::move(command_line.command), ctx);

  // The final report and one flush of standard output.
  return finish_command(ctx, result);
}

void hold_closed_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened the other way round: reading standard input or writing
    // standard output fails with EBADF, as on the closed stream.
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held < 0 || held == fd) continue;  // the lowest free number: fd itself
    ::dup2(held, fd);
    ::close(held);
  }
}

void prepare_process() {
  hold_closed_standard_streams();
  // A write past `ulimit -f` or into a pipe nobody reads fails with its
  // error (EFBIG, EPIPE), which names what was written; a signal would end
  // the process without a word.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

int run_main(int argc, char** argv) {
  prepare_process();
  ProcessSetup setup;
  setup.args.assign(argv, argv + argc);
  setup.env = core::environment_from_process();
  setup.stdin_is_terminal = stdin_is_terminal();
  setup.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  setup.stdin_reader = std::make_unique<StandardInput>(STDIN_FILENO);
  setup.stdout_writer = std::make_unique<core::FdWriter>(STDOUT_FILENO, /*buffered=*/true);
  setup.stderr_writer = std::make_unique<core::FdWriter>(STDERR_FILENO, /*buffered=*/false);
  setup.sleeper = std::make_shared<core::RealSleeper>();
  return main_async(std::move(setup));
}

}  // namespace cv::corvctl
