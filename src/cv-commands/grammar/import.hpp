// Arguments of `import` and its six subcommands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv-commands/cli/record.hpp"

namespace cv::commands {

struct ImportTelegrafArgs {
  std::filesystem::path dir;
  std::optional<std::filesystem::path> local;
  std::string owner;
  std::optional<std::string> selector;
  std::int64_t precedence = 0;
  std::string prefix;
};

struct ImportVectorArgs {
  std::filesystem::path path;
  std::string owner;
  std::optional<std::string> selector;
  std::int64_t precedence = 0;
  std::string prefix;
};

struct ImportLogstashArgs {
  std::filesystem::path path;
  std::string owner;
  std::optional<std::string> selector;
  std::int64_t precedence = 0;
  std::string prefix;
  bool escapes = false;
};

struct ImportHieraArgs {
  std::filesystem::path dir;
  std::string owner;
  std::string prefix;
  std::vector<std::string> facts;
};

namespace import_cmd {
struct Telegraf {
  ImportTelegrafArgs args;
};
struct Vector {
  ImportVectorArgs args;
};
struct Logstash {
  ImportLogstashArgs args;
};
struct Hiera {
  ImportHieraArgs args;
};
struct Filebeat {
  ImportVectorArgs args;
};
struct Winlogbeat {
  ImportVectorArgs args;
};
}  // namespace import_cmd

struct ImportCommand : std::variant<import_cmd::Telegraf, import_cmd::Vector, import_cmd::Logstash, import_cmd::Hiera,
                                    import_cmd::Filebeat, import_cmd::Winlogbeat> {
  using variant::variant;
};

void declare_import_command(cli::Command& cmd);
cli::ReadResult<ImportCommand> read_import_command(const cli::ArgMatches& m);

}  // namespace cv::commands
