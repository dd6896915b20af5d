// Arguments of the journey commands (journey.hpp), the local tools
// `telegraf-parse`, `vector-vrl` and `mib`, and `catalog`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv-commands/cli/record.hpp"
#include "cv-commands/grammar/journey.hpp"
#include "cv-commands/grammar/values.hpp"

namespace cv::commands {

struct TelegrafParseArgs {
  std::optional<std::string> version;
  std::string parser;
  std::filesystem::path config;
  std::optional<std::string> metric_name;
  std::optional<std::string> time;
  std::vector<std::filesystem::path> samples;
  bool operator==(const TelegrafParseArgs&) const = default;
};

struct VectorVrlArgs {
  std::optional<std::string> version;
  std::filesystem::path program;
  std::optional<std::string> time;
  std::optional<std::string> timezone;
  std::vector<std::string> tables;
  std::vector<std::filesystem::path> events;
  bool operator==(const VectorVrlArgs&) const = default;
};

struct MibArgs {
  std::vector<std::string> objects;
  bool telegraf = false;
  std::string instance = "inputs.snmp";
  std::vector<std::filesystem::path> files;
  bool operator==(const MibArgs&) const = default;
};

namespace catalog_cmd {
struct Search {
  std::string query;
  AgentKind kind = AgentKind::Telegraf;
  std::optional<std::string> version;
  bool operator==(const Search&) const = default;
};
struct Show {
  AgentKind kind = AgentKind::Telegraf;
  std::string plugin;
  std::optional<std::string> version;
  bool operator==(const Show&) const = default;
};
}  // namespace catalog_cmd

struct CatalogCommand : std::variant<catalog_cmd::Search, catalog_cmd::Show> {
  using variant::variant;
};

void declare_telegraf_parse_args(cli::Command& cmd);
cli::ReadResult<TelegrafParseArgs> read_telegraf_parse_args(const cli::ArgMatches& m);
void declare_vector_vrl_args(cli::Command& cmd);
cli::ReadResult<VectorVrlArgs> read_vector_vrl_args(const cli::ArgMatches& m);
void declare_mib_args(cli::Command& cmd);
cli::ReadResult<MibArgs> read_mib_args(const cli::ArgMatches& m);
void declare_catalog_command(cli::Command& cmd);
cli::ReadResult<CatalogCommand> read_catalog_command(const cli::ArgMatches& m);

}  // namespace cv::commands
