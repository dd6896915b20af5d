/*
 * Builds the grammar of `agents` and `agent` and reads parsed matches back into AgentsArgs and
 * AgentCommand. Shared pieces are built once as function-local statics and reused. measures()
 * feeds both measure options, and agent_filter() is included in the listing. agent_ref() supplies
 * host and --kind to fourteen of the sixteen agent subcommands, either included beside other
 * fields or wrapped as the only argument. `agents` takes an optional subcommand, so without one
 * the words describe the filtered listing, while diagnostics nests a further level under `agent`.
 */
#include "cv-commands/grammar/agents.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;
using cli::include;

// Accepted values of --measure for both `agents pipelines` and `agent pipeline`; each option's
// default_value ("errors" and "received") is a member of this list.
const std::vector<std::string>& measures() {
  static const std::vector<std::string> m{"received", "sent",         "discarded",  "errors",
                                          "buffer_events", "buffer_bytes", "utilization"};
  return m;
}

// ---- agents ----------------------------------------------------------------

const cli::Record<AgentFilter>& agent_filter() {
  // --kind splits on commas, so two comma-separated kinds give two entries in AgentFilter::kind.
  // health, sync and version have no delimiter and are kept as one string each.
  static const cli::Record<AgentFilter> r(
      "AgentFilter",
      {
          bind(&AgentFilter::selector, Arg::option("selector")),
          bind(&AgentFilter::kind, Arg::option("kind").value_delimiter(',').help(
                                       "One or more kinds, comma-separated (as --health, --sync and --version)")),
          bind(&AgentFilter::health, Arg::option("health")),
          bind(&AgentFilter::sync, Arg::option("sync")),
          bind(&AgentFilter::version, Arg::option("version")),
      });
  return r;
}

const cli::Subcommands<AgentsCommand>& agents_subcommands() {
  using namespace agents_cmd;
  // --by is required and comma-split, so `--by health,sync` gives {"health", "sync"}. Unlike the
  // filter, --kind here takes a single AgentKind.
  static const cli::Record<Summary> summary("Summary", {
                                                           bind(&Summary::by, Arg::option("by").value_delimiter(',').required()),
                                                           bind(&Summary::selector, Arg::option("selector")),
                                                           bind(&Summary::kind, Arg::option("kind")),
                                                       });
  // Each default lies inside its parser's range: minutes 60 in 5..1440 and limit 20 in 1..100.
  // These defaults equal the member initialisers of agents_cmd::Pipelines, so omitting the options
  // gives the same values as a default-constructed Pipelines.
  static const cli::Record<Pipelines> pipelines(
      "Pipelines", {
                       bind(&Pipelines::measure,
                            Arg::option("measure").value_parser(cli::listed_text_parser(measures())).default_value("errors")),
                       bind(&Pipelines::minutes,
                            Arg::option("minutes").value_parser(cli::new_u32_range_parser(5, 1440)).default_value("60")),
                       bind(&Pipelines::kind, Arg::option("kind").value_parser(
                                                  cli::listed_text_parser({"vector", "telegraf", "logstash"}))),
                       bind(&Pipelines::selector, Arg::option("selector")),
                       bind(&Pipelines::limit,
                            Arg::option("limit").value_parser(cli::new_u32_range_parser(1, 100)).default_value("20")),
                   });
  static const cli::Subcommands<AgentsCommand> s({
      cli::record_variant<AgentsCommand>("summary", "Counts grouped by health, sync, version, revisions or label keys",
                                         summary),
      cli::record_variant<AgentsCommand>(
          "pipelines", "Vector, Telegraf and Logstash agents ranked by a component measure over a window", pipelines),
  });
  return s;
}

const cli::Record<AgentsArgs>& agents_args() {
  // With no subcommand word, command stays empty and the included filter options and --sort
  // describe the listing. allow_hyphen_values lets `--sort -last_seen_at` take "-last_seen_at" as
  // the value instead of reading it as an option.
  static const cli::Record<AgentsArgs> r(
      "AgentsArgs",
      {
          cli::optional_subcommands(&AgentsArgs::command, agents_subcommands()),
          include(&AgentsArgs::filter, agent_filter()),
          bind(&AgentsArgs::sort, Arg::option("sort").allow_hyphen_values().help(
                                      "Order: external_id, host_name, kind, health, sync, version, applied_revision or "
                                      "last_seen_at; a leading '-' descends")),
          // Once an option of the listing is given, a later word is no
          // subcommand name.
          cli::setting<AgentsArgs>([](cli::Command& c) { c.args_conflicts_with_subcommands(); }),
      });
  return r;
}

// ---- agent -----------------------------------------------------------------

const cli::Record<AgentRef>& agent_ref() {
  // host is a positional and --kind is optional; the same record is shared by every subcommand
  // that includes or wraps it.
  static const cli::Record<AgentRef> r(
      "AgentRef", {
                      bind(&AgentRef::host, Arg::positional("host")),
                      bind(&AgentRef::kind, Arg::option("kind").help("Agent kind (default: the host's only agent)")),
                  });
  return r;
}

const cli::Subcommands<AgentDiagnosticsCommand>& diagnostics_subcommands() {
  using namespace agent_diagnostics_cmd;
  // The diagnostics records bind host directly instead of through agent_ref, so none of them
  // accepts --kind.
  static const cli::Record<Request> request("Request", {
                                                           bind(&Request::host, Arg::positional("host")),
                                                           bind(&Request::cpu, Arg::flag("cpu").help("Add a CPU profile")),
                                                       });
  static const cli::Record<List> list("List", {bind(&List::host, Arg::positional("host"))});
  // host and action are positionals in that order, so `download h1 a-7` gives host "h1" and action
  // "a-7". Without --out the path stays nullopt.
  static const cli::Record<Download> download(
      "Download", {
                      bind(&Download::host, Arg::positional("host")),
                      bind(&Download::action, Arg::positional("action").help("The request's action id")),
                      bind(&Download::out, Arg::option("out").help("Output file (default: the bundle's name)")),
                  });
  static const cli::Subcommands<AgentDiagnosticsCommand> s({
      cli::record_variant<AgentDiagnosticsCommand>(
          "request", "Ask the Elastic Agent on HOST for a bundle (REQUEST_DIAGNOSTICS)", request),
      cli::record_variant<AgentDiagnosticsCommand>("list", "Requests and bundles of the Elastic Agent on HOST", list),
      cli::record_variant<AgentDiagnosticsCommand>(
          "download", "Download a ready bundle (secret-admin; recorded as a secret delivery)", download),
  });
  return s;
}

const cli::Record<EnrollArgs>& enroll_args() {
  // cert and key each require the other, so mTLS material is given as a pair or not at all.
  // --reuse requires --out, since it keeps an existing output file. --root defaults to "/",
  // matching EnrollArgs::root.
  static const cli::Record<EnrollArgs> r(
      "EnrollArgs",
      {
          bind(&EnrollArgs::agent, Arg::positional("agent")),
          // A credential: help names the variable, never its value.
          bind(&EnrollArgs::token, Arg::option("token")
                                       .env("CORVANE_ENROLLMENT_TOKEN")
                                       .hide_env_values()
                                       .help("Enrollment token (cve_\u2026)")),
          bind(&EnrollArgs::cert, Arg::option("cert").requires_arg("key").help("Client certificate (PEM) for mTLS")),
          bind(&EnrollArgs::key, Arg::option("key").requires_arg("cert").help("Client key (PEM) for mTLS")),
          bind(&EnrollArgs::out, Arg::option("out").help("Env file to write (default: stdout); vector: the bootstrap "
                                                         "only; logstash: the environment block only")),
          bind(&EnrollArgs::reuse,
               Arg::flag("reuse").requires_arg("out").help(
                   "Keep the --out file while the server accepts its token, enrolling only when it is missing or "
                   "refused (telegraf, vector, logstash), so a pod or a configuration run can repeat the command")),
          bind(&EnrollArgs::root,
               Arg::option("root").default_value("/").help(
                   "vector: the root the bootstrap, /etc/default/vector, the systemd drop-in and the identity files "
                   "are written under; logstash: the root of logstash.yml, the unit's environment file and the "
                   "identity and CA files")),
          bind(&EnrollArgs::ca_cert,
               Arg::option("ca_cert").help("vector, logstash: CA certificates on this host for the agent listener's "
                                           "certificate (logstash: copied to /etc/logstash/corvane/ca.pem)")),
          bind(&EnrollArgs::hostname, Arg::option("hostname").help("Host name to enroll as (default: this machine's)")),
          bind(&EnrollArgs::agent_url, Arg::option("agent_url")
                                           .env("CORVCTL_AGENT_URL")
                                           .help("Agent listener URL (default: the server's, port 8444 for 8443)")),
      });
  return r;
}

const cli::Subcommands<AgentCommand>& agent_subcommands() {
  using namespace agent_cmd;
  using E = AgentCommand;
  // Config includes agent_ref for its target and then three view flags; giving none leaves all
  // three false.
  static const cli::Record<Config> config(
      "Config", {
                    include(&Config::agent, agent_ref()),
                    bind(&Config::desired, Arg::flag("desired")),
                    bind(&Config::served, Arg::flag("served")),
                    bind(&Config::applied, Arg::flag("applied")),
                    // At most one of the three: they form a group of their own.
                    cli::setting<Config>([](cli::Command& c) {
                      // The group name "which" belongs to this Config command only. The --which
                      // option of Pipeline below is a separate argument of another subcommand.
                      c.add_to_group("which", "desired");
                      c.add_to_group("which", "served");
                      c.add_to_group("which", "applied");
                    }),
                });
  // --which picks one of three config views and defaults to "applied". --minutes allows 5..60
  // here, against 5..1440 for `agents pipelines`, with a default of 15; all three defaults equal
  // the member initialisers of agent_cmd::Pipeline.
  static const cli::Record<Pipeline> pipeline(
      "Pipeline",
      {
          include(&Pipeline::agent, agent_ref()),
          bind(&Pipeline::which, Arg::option("which")
                                     .value_parser(cli::listed_text_parser({"applied", "served", "desired"}))
                                     .default_value("applied")),
          bind(&Pipeline::measure,
               Arg::option("measure").value_parser(cli::listed_text_parser(measures())).default_value("received")),
          bind(&Pipeline::minutes,
               Arg::option("minutes").value_parser(cli::new_u32_range_parser(5, 60)).default_value("15")),
      });
  // The outputs and inputs ids are spelled --of and --into. Both fill vectors, so `--of a --of b`
  // gives outputs {"a", "b"}. limit and interval_ms are range-checked (1..100 and 100..10000),
  // while seconds and max_events get no bounds here.
  static const cli::Record<Tap> tap(
      "Tap",
      {
          include(&Tap::agent, agent_ref()),
          bind(&Tap::outputs, Arg::option("outputs").long_name("of").help(
                                  "Sample the output of this component (a Vector named output, route.keep; a Logstash "
                                  "input or filter; a Telegraf input); globs allowed (repeatable)")),
          bind(&Tap::inputs, Arg::option("inputs").long_name("into").help(
                                 "Sample what flows into this component instead (Logstash: an output; repeatable)")),
          bind(&Tap::limit, Arg::option("limit")
                                .value_parser(cli::new_u32_range_parser(1, 100))
                                .default_value("5")
                                .help("Events per interval (and pod)")),
          bind(&Tap::interval_ms,
               Arg::option("interval_ms").value_parser(cli::new_u32_range_parser(100, 10000)).default_value("500")),
          bind(&Tap::seconds,
               Arg::option("seconds").default_value("10").help("Duration; at most tap.maxSeconds of the kind's Settings")),
          bind(&Tap::max_events, Arg::option("max_events").help("Events kept; at most tap.maxEvents")),
      });
  static const cli::Record<Logs> logs("Logs", {include(&Logs::agent, agent_ref()), bind(&Logs::level, Arg::option("level"))});
  // labels is a vector positional that collects the words after the host: `approve h1 env=prod
  // tier=1` gives labels {"env=prod", "tier=1"}.
  static const cli::Record<Approve> approve(
      "Approve", {
                     include(&Approve::agent, agent_ref()),
                     bind(&Approve::labels, Arg::positional("labels").help("KEY=VALUE manual labels")),
                 });
  static const cli::Record<Quarantine> quarantine(
      "Quarantine", {include(&Quarantine::agent, agent_ref()), bind(&Quarantine::reason, Arg::option("reason"))});
  // action and data follow the host, and data collects the remainder: `action h1 settings
  // log_level=debug` gives action "settings" and data {"log_level=debug"}.
  static const cli::Record<Action> action(
      "Action", {
                    include(&Action::agent, agent_ref()),
                    bind(&Action::action, Arg::positional("action").help("settings, or upgrade (a retry, without data)")),
                    bind(&Action::data, Arg::positional("data").help("KEY=VALUE data")),
                });

  // wrapping stores a single record in the named field when it is the subcommand's only argument;
  // record_variant is used where other fields sit beside the agent reference. Entries follow the
  // alternative order of AgentCommand.
  static const cli::Subcommands<AgentCommand> s({
      cli::wrapping<E, Show>("show", "Health, sync and reason, desired/served/applied, flags, identity", &Show::agent,
                             agent_ref()),
      cli::record_variant<E>("config", "A rendered config of the agent", config),
      cli::record_variant<E>("pipeline",
                             "Configuration graph of a Vector, Telegraf, Logstash or Elastic Agent instance and its "
                             "runtime history",
                             pipeline),
      cli::wrapping<E, Live>("live",
                             "The components a pod enrolled through a connector runs, with counters, from its API",
                             &Live::agent, agent_ref()),
      cli::record_variant<E>("tap",
                             "Sample the events of a Vector, Logstash or Telegraf agent (or a pod enrolled through a "
                             "connector), redacted; prints them as JSON lines",
                             tap),
      cli::wrapping<E, Restart>("restart", "Restart the pod of an agent enrolled through a connector",
                                &Restart::agent, agent_ref()),
      cli::record_variant<E>("logs", "Heartbeat logs, or component and unit state for Elastic Agent", logs),
      cli::wrapping<E, Events>("events", "Status transitions", &Events::agent, agent_ref()),
      cli::record_variant<E>("approve", "Approve a pending enrollment, optionally setting manual labels", approve),
      cli::record_variant<E>("quarantine", "Stop config and secret delivery", quarantine),
      cli::wrapping<E, Release>("release", "Resume config and secret delivery", &Release::agent, agent_ref()),
      cli::record_variant<E>("action", "Queue an action (Elastic Agent), e.g. settings log_level=debug", action),
      cli::nested<E, Diagnostics>("diagnostics", "Elastic Agent diagnostics bundles", &Diagnostics::command,
                                  diagnostics_subcommands()),
      cli::wrapping<E, RevokeCredential>("revoke-credential", "Force re-enrollment", &RevokeCredential::agent,
                                         agent_ref()),
      cli::wrapping<E, Forget>("forget", "Forget the instance", &Forget::agent, agent_ref()),
      cli::wrapping<E, Enroll>("enroll", "Enroll this machine and write the env file", &Enroll::args, enroll_args()),
  });
  return s;
}

}  // namespace

// One call declares both the listing options and the optional subcommands on the same command.
void declare_agents_args(cli::Command& cmd) { agents_args().declare(cmd); }
cli::ReadResult<AgentsArgs> read_agents_args(const cli::ArgMatches& m) { return agents_args().read(m); }

void declare_agent_command(cli::Command& cmd) { agent_subcommands().declare(cmd); }
cli::ReadResult<AgentCommand> read_agent_command(const cli::ArgMatches& m) { return agent_subcommands().read(m); }

}  // namespace cv::commands
