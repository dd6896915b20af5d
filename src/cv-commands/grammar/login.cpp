/*
 * Builds the grammars of three top-level commands: login's options, context's two subcommands and
 * the two flags of commands. Each record or table is a function-local static built once. Each
 * declare function adds its arguments to a cli::Command, and the matching read turns parsed
 * matches back into the struct using the same record or table.
 */
#include "cv-commands/grammar/login.hpp"

namespace cv::commands {

namespace {

using cli::Arg;
using cli::bind;

// server binds a plain string with no default value, and name and ca_cert stay empty when their
// options are absent.
const cli::Record<LoginArgs>& login_record() {
  static const cli::Record<LoginArgs> r(
      "LoginArgs",
      {
          bind(&LoginArgs::server, Arg::option("server").help("Tenant (or platform) URL, e.g. https://acme.corvane.example")),
          bind(&LoginArgs::name, Arg::option("name").help("Context name (default: the server's host name)")),
          bind(&LoginArgs::ca_cert,
               Arg::option("ca_cert").value_name("FILE").help(
                   "CA certificates (PEM) to trust for the server, kept with the context (a private CA)")),
      });
  return r;
}

// Use takes a single positional name, while list in the context table is a unit entry with no
// arguments.
const cli::Record<context_cmd::Use>& use_record() {
  static const cli::Record<context_cmd::Use> r("Use", {bind(&context_cmd::Use::name, Arg::positional("name"))});
  return r;
}

const cli::Subcommands<ContextCommand>& context_subcommands() {
  static const cli::Subcommands<ContextCommand> s({
      cli::unit<ContextCommand, context_cmd::List>("list", "List contexts"),
      cli::record_variant<ContextCommand>("use", "Make a context current", use_record()),
  });
  return s;
}

// Both flags default to false and take no value; they declare no conflict, so they may be
// combined.
const cli::Record<CommandsArgs>& commands_record() {
  static const cli::Record<CommandsArgs> r(
      "CommandsArgs",
      {
          bind(&CommandsArgs::json, Arg::flag("json").help("Print the registry as JSON (for the browser assistant)")),
          bind(&CommandsArgs::assistant, Arg::flag("assistant").help("Only the commands the assistant's shell offers")),
      });
  return r;
}

}  // namespace

// Each declare/read pair shares one static record or table, so what is declared is what is read.
void declare_login_args(cli::Command& cmd) { login_record().declare(cmd); }
cli::ReadResult<LoginArgs> read_login_args(const cli::ArgMatches& m) { return login_record().read(m); }
void declare_context_command(cli::Command& cmd) { context_subcommands().declare(cmd); }
cli::ReadResult<ContextCommand> read_context_command(const cli::ArgMatches& m) {
  return context_subcommands().read(m);
}
void declare_commands_args(cli::Command& cmd) { commands_record().declare(cmd); }
cli::ReadResult<CommandsArgs> read_commands_args(const cli::ArgMatches& m) { return commands_record().read(m); }

}  // namespace cv::commands
