// Arguments of `connection` (with its cloud steps), `connector`,
// `trust-anchor` and `zone`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv-commands/cli/record.hpp"

namespace cv::commands {

namespace connection_cmd {
// Every record here defines == as defaulted, comparing member by member in declaration order, so a
// read record can be checked against an expected one in a single comparison.
struct List {
  bool operator==(const List&) const = default;
};
struct Show {
  std::string connection;
  bool operator==(const Show&) const = default;
};
struct Create {
  std::filesystem::path file;
  bool operator==(const Create&) const = default;
};
struct Update {
  std::string connection;
  std::filesystem::path file;
  bool operator==(const Update&) const = default;
};
struct Delete {
  std::string connection;
  bool operator==(const Delete&) const = default;
};
struct Runs {
  std::string connection;
  bool operator==(const Runs&) const = default;
};
struct Run {
  std::string connection;
  bool operator==(const Run&) const = default;
};
struct Apply {
  std::string connection;
  std::string run;
  bool operator==(const Apply&) const = default;
};
struct Discard {
  std::string connection;
  // Run identifiers are plain strings, so a value such as "run-x" or "7" is kept exactly as typed
  // and not parsed as a number.
  std::string run;
  bool operator==(const Discard&) const = default;
};
struct CloudSetup {
  std::string connection;
  bool operator==(const CloudSetup&) const = default;
};
struct CloudDiscover {
  std::string file;  // "-": standard input
  bool operator==(const CloudDiscover&) const = default;
};
// The tests expect any action outside the three listed below to be refused with exit status 2, and
// that includes a different letter case such as "Renew".
struct CloudManage {
  std::string connection;
  std::string action;  // "check", "renew" or "disconnect"
  bool operator==(const CloudManage&) const = default;
};
// Member order matters: the tests build expected records by brace initialisation in this order,
// and the connection, layer path and signal are the three positionals.
struct CloudExport {
  std::string connection;
  std::string layer_path;
  std::string signal;  // "metrics" or "logs"
  // Empty when --change-set is not given.
  std::optional<std::string> change_set;
  // Each of these three lists gathers its repeated option in the order given, even when the
  // options are interleaved: two --measurement options give {"cpu", "mem"}. Label words are kept
  // whole, with or without '=', as "k=v" and "bare" show.
  std::vector<std::string> measurements;
  std::vector<std::string> inputs;
  std::vector<std::string> labels;
  std::string min_assurance = "low";  // "low" or "high"
  bool operator==(const CloudExport&) const = default;
};
}  // namespace connection_cmd

// Deriving from std::variant and inheriting its constructors lets any alternative convert straight
// into the command, as in ConnectionCommand(List{}). A default-constructed command holds List, the
// first alternative.
struct ConnectionCommand
    : std::variant<connection_cmd::List, connection_cmd::Show, connection_cmd::Create, connection_cmd::Update,
                   connection_cmd::Delete, connection_cmd::Runs, connection_cmd::Run, connection_cmd::Apply,
                   connection_cmd::Discard, connection_cmd::CloudSetup, connection_cmd::CloudDiscover,
                   connection_cmd::CloudManage, connection_cmd::CloudExport> {
  using variant::variant;
};

namespace connector_cmd {
struct List {
  bool operator==(const List&) const = default;
};
struct Show {
  // A connector name may contain '/', as in "prod/observability", and is still read as one word.
  std::string connector;
  bool operator==(const Show&) const = default;
};
struct Forget {
  std::string connector;
  bool operator==(const Forget&) const = default;
};
struct Workloads {
  bool operator==(const Workloads&) const = default;
};
}  // namespace connector_cmd

struct ConnectorCommand
    : std::variant<connector_cmd::List, connector_cmd::Show, connector_cmd::Forget, connector_cmd::Workloads> {
  using variant::variant;
};

namespace trust_anchor_cmd {
struct List {
  bool operator==(const List&) const = default;
};
struct Create {
  std::string name;
  // Only the path is stored: the tests expect a path to a file that does not exist to be read
  // without error.
  std::filesystem::path ca_cert;
  // Both stay empty unless --crl-url or --host-mapping is given.
  std::optional<std::string> crl_url;
  std::optional<std::string> host_mapping;
  bool operator==(const Create&) const = default;
};
struct Delete {
  std::string id;
  bool operator==(const Delete&) const = default;
};
}  // namespace trust_anchor_cmd

struct TrustAnchorCommand
    : std::variant<trust_anchor_cmd::List, trust_anchor_cmd::Create, trust_anchor_cmd::Delete> {
  using variant::variant;
};

namespace zone_cmd {
struct List {
  bool operator==(const List&) const = default;
};
struct Create {
  std::string cidr;
  // One or more words after the CIDR. A command with none is refused.
  std::vector<std::string> labels;
  bool operator==(const Create&) const = default;
};
struct Delete {
  std::string id;
  bool operator==(const Delete&) const = default;
};
}  // namespace zone_cmd

struct ZoneCommand : std::variant<zone_cmd::List, zone_cmd::Create, zone_cmd::Delete> {
  using variant::variant;
};

// Each declare function registers the grammar on a command, and the matching read function builds
// the record from that command's matches, so both must be given the same command.
void declare_connection_command(cli::Command& cmd);
cli::ReadResult<ConnectionCommand> read_connection_command(const cli::ArgMatches& m);
void declare_connector_command(cli::Command& cmd);
cli::ReadResult<ConnectorCommand> read_connector_command(const cli::ArgMatches& m);
void declare_trust_anchor_command(cli::Command& cmd);
cli::ReadResult<TrustAnchorCommand> read_trust_anchor_command(const cli::ArgMatches& m);
void declare_zone_command(cli::Command& cmd);
cli::ReadResult<ZoneCommand> read_zone_command(const cli::ArgMatches& m);

}  // namespace cv::commands
