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

// local is the only optional path here and stays empty unless --local is given with a value; a
// bare --local is refused.
struct ImportTelegrafArgs {
  std::filesystem::path dir;
  std::optional<std::filesystem::path> local;
  std::string owner;
  std::optional<std::string> selector;
  // The in-class 0 applies only to a default-constructed struct; a parsed command line without
  // --precedence gets the grammar's default of 400. The full int64 range is accepted, up to
  // 9223372036854775807.
  std::int64_t precedence = 0;
  std::string prefix;
  bool operator==(const ImportTelegrafArgs&) const = default;
};

struct ImportVectorArgs {
  std::filesystem::path path;
  std::string owner;
  std::optional<std::string> selector;
  std::int64_t precedence = 0;
  std::string prefix;
  bool operator==(const ImportVectorArgs&) const = default;
};

struct ImportLogstashArgs {
  std::filesystem::path path;
  std::string owner;
  std::optional<std::string> selector;
  std::int64_t precedence = 0;
  std::string prefix;
  bool escapes = false;
  bool operator==(const ImportLogstashArgs&) const = default;
};

// Has no selector or precedence fields; the hiera subcommand instead gives a precedence band per
// level.
struct ImportHieraArgs {
  std::filesystem::path dir;
  std::string owner;
  std::string prefix;
  std::vector<std::string> facts;
  bool operator==(const ImportHieraArgs&) const = default;
};

namespace import_cmd {
struct Telegraf {
  ImportTelegrafArgs args;
  bool operator==(const Telegraf&) const = default;
};
struct Vector {
  ImportVectorArgs args;
  bool operator==(const Vector&) const = default;
};
struct Logstash {
  ImportLogstashArgs args;
  bool operator==(const Logstash&) const = default;
};
struct Hiera {
  ImportHieraArgs args;
  bool operator==(const Hiera&) const = default;
};
// Filebeat and Winlogbeat carry ImportVectorArgs because they are read through the vector record;
// only the alternative's type tells them apart from Vector.
struct Filebeat {
  ImportVectorArgs args;
  bool operator==(const Filebeat&) const = default;
};
struct Winlogbeat {
  ImportVectorArgs args;
  bool operator==(const Winlogbeat&) const = default;
};
}  // namespace import_cmd

// Inherits the variant's constructors, so an ImportCommand is built straight from any one
// alternative, and the defaulted == on each alternative lets tests compare whole commands.
struct ImportCommand : std::variant<import_cmd::Telegraf, import_cmd::Vector, import_cmd::Logstash, import_cmd::Hiera,
                                    import_cmd::Filebeat, import_cmd::Winlogbeat> {
  using variant::variant;
};

void declare_import_command(cli::Command& cmd);
cli::ReadResult<ImportCommand> read_import_command(const cli::ArgMatches& m);

}  // namespace cv::commands
