// What every command receives: streams, the API transport and the global
// output choices.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "cv-commands/api/transport.hpp"
#include "cv-core/io.hpp"

namespace cv::commands {

struct CommandContext {
  std::filesystem::path cwd;
  std::filesystem::path cache_dir;
  std::chrono::nanoseconds poll_interval{std::chrono::seconds(2)};
  TransportHandle transport;
  std::unique_ptr<core::Writer> stdout_writer;
  std::unique_ptr<core::Writer> stderr_writer;
  std::unique_ptr<core::Reader> stdin_reader;
  bool stdin_is_terminal = false;
  /// Whether standard output is a terminal: documents handed over whole
  /// are written byte for byte only when it is not.
  bool stdout_is_terminal = false;
  bool json = false;
  bool no_wait = false;
};

}  // namespace cv::commands
