/*
 * Starts system programs with posix_spawnp, reads their output through pipes, reports their exit
 * status, and looks up program names along PATH. Both run_tool overloads go through
 * spawn_and_read. The first passes this process's environment and captures only standard output.
 * The second builds a null-terminated array of "NAME=value" items, also captures standard error,
 * and can change the child's directory. A result of nullopt means a pipe, the spawn or the wait
 * failed.
 */
#include "support/run_tool.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace cv::testing {

namespace {

// Spawns argv[0] with `envp` (in `cwd` unless empty), its standard output
// (and, when `capture_err`, its standard error) read to the end, and waits
// for it.
std::optional<ToolRun> spawn_and_read(const std::vector<std::string>& argv, char* const* envp, bool capture_err,
                                      const std::filesystem::path& cwd = {}) {
  int out[2];
  int err[2] = {-1, -1};
  if (::pipe(out) != 0) return std::nullopt;
  if (capture_err && ::pipe(err) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (capture_err) posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // Every pipe end is closed in the child after the dup2 actions, so the child is left with only
  // descriptors 1 and 2 on the pipes.
  for (int fd : {out[0], out[1], err[0], err[1]})
    if (fd >= 0) posix_spawn_file_actions_addclose(&actions, fd);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (err[1] >= 0) ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    if (err[0] >= 0) ::close(err[0]);
    return std::nullopt;
  }
  ToolRun run;
  // Both streams at once, so that neither fills its pipe while the other
  // is read.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  // When standard error is not captured, err[0] stays -1 and poll ignores that entry, so only one
  // stream counts as open.
  int open = capture_err ? 2 : 1;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      // A read of 0 (end of file) or an error closes that stream and takes it out of the open
      // count.
      ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        texts[k]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) return std::nullopt;
  // A child ended by a signal reports -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

std::optional<ToolRun> run_tool(const std::vector<std::string>& argv) { return spawn_and_read(argv, environ, false); }

std::optional<ToolRun> run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                const std::filesystem::path& cwd) {
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  return spawn_and_read(argv, envp.data(), true, cwd);
}

bool have_tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  // Empty PATH entries are skipped rather than taken as the current directory, and only existence
  // is checked, not whether the file can be executed.
  while (std::getline(dirs, dir, ':')) {
    std::error_code ec;
    if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / name, ec)) return true;
  }
  return false;
}

}  // namespace cv::testing
