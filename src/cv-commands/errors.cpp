/*
 * Builds the error values that command runners return, each with fixed wording around the
 * offending option, path or message. Some are made with core::usage_error, which marks misuse of
 * the command line, and the rest are plain core::Error values. Where an error wraps another,
 * cause_text inserts that cause's whole chain via full(), so one message holds all of it. Option
 * values go through core::shown_text or core::quote_text only where a builder calls them; the
 * others are inserted as given.
 */
#include "cv-commands/errors.hpp"

#include <string>
#include <vector>

#include "cv-core/text.hpp"

namespace cv::commands {

namespace {
// The cause's own text: its whole chain, as the main function would print it.
std::string cause_text(const core::Error& cause) { return cause.full(); }
}  // namespace

core::Error usage_error_from_text(std::string_view text) { return core::usage_error(std::string(text)); }

core::Error cloud_discovery_input_error() { return core::Error("expected Cloud discovery JSON on stdin"); }
core::Error label_option_error(std::string_view option) {
  return core::usage_error(fmt::format("--label {}: expected KEY=VALUE", option));
}
// The form is "path: cause": path "a.toml" with a cause whose full text is "not found" gives
// "a.toml: not found".
core::Error file_read_error(std::string_view path, const core::Error& cause) {
  return error_from_fmt("{}: {}", path, cause_text(cause));
}
core::Error no_agent_url_error() { return core::Error("no agent URL: give --agent-url or log in"); }
core::Error reuse_unsupported_error() { return core::Error("--reuse supports telegraf, vector and logstash"); }
core::Error table_option_error(std::string_view option) {
  return error_from_fmt("--table {}: expected NAME=FILE", option);
}
core::Error table_file_error(std::string_view option, std::string_view message) {
  return error_from_fmt("--table {}: {}", option, message);
}
core::Error event_line_error(std::string_view path, std::size_t line, std::string_view json_error) {
  return error_from_fmt("{}:{}: {}", path, line, json_error);
}
// Status 404, for example, gives "HTTP 404".
core::Error http_status_error(std::uint16_t status) { return error_from_fmt("HTTP {}", status); }
core::Error fact_option_error(std::string_view option) {
  // The option passes through core::shown_text before it enters the message, unlike the --label
  // builder, which inserts its option as given.
  return core::usage_error(fmt::format("--fact {}: expected VAR=LABEL", core::shown_text(option)));
}
core::Error no_agents_for_version_error(std::string_view kind) {
  return error_from_fmt("no {} agents to take the version from; give --version", kind);
}
core::Error plugin_ref_error() { return core::Error("expected SECTION.PLUGIN, e.g. inputs.cpu"); }
core::Error no_connector_error(std::string_view name) { return core::usage_error(fmt::format("no connector {}", name)); }

core::Error writing_file_error(std::string_view path, const core::Error& cause) {
  return error_from_fmt("writing {}: {}", path, cause_text(cause));
}
core::Error logstash_not_installed_error(std::string_view path, const core::Error& cause) {
  return error_from_fmt("{}: {}; is Logstash installed?", path, cause_text(cause));
}
core::Error logstash_yml_check_error(std::string_view path, std::string_view message) {
  return error_from_fmt("{}: {}", path, message);
}
core::Error enrollment_field_missing_error(std::string_view field) {
  return error_from_fmt("the enrollment response has no {}", field);
}
core::Error line_value_error(std::string_view field) {
  return error_from_fmt("{} holds a control character, which cannot stand in a line of the agent's file; "
                        "nothing was written",
                        field);
}
// The given text becomes the whole message, with nothing added.
core::Error joined_messages_error(std::string_view unknown_objects_text) {
  return core::Error(std::string(unknown_objects_text));
}
core::Error viewport_option_error(std::string_view option) {
  // The option is passed through core::quote_text before it is inserted, as in the --prefix and
  // KEY=VALUE errors.
  return core::usage_error(fmt::format("--viewport {}: expected WIDTHxHEIGHT", core::quote_text(option)));
}
core::Error import_prefix_error(std::string_view prefix) {
  return core::usage_error(fmt::format(
      "--prefix {}: expected a relative directory inside the working copy, without empty segments or segments "
      "beginning with \".\"",
      core::quote_text(prefix)));
}
core::Error invalid_selector_error(std::string_view parser_message) {
  return core::usage_error(fmt::format("invalid selector: {}", parser_message));
}
core::Error key_value_option_error(std::string_view argument) {
  return core::usage_error(fmt::format("expected KEY=VALUE, got {}", core::quote_text(argument)));
}
core::Error error_with_cause(std::string_view path, const core::Error& cause) {
  return error_from_fmt("{}: {}", path, cause_text(cause));
}
// Messages are joined with "; ", so file "j.yaml" with messages "a" and "b" gives "j.yaml: a; b".
// With no messages the result is "j.yaml: ".
core::Error journey_file_check_error(std::string_view file, const std::vector<std::string>& messages) {
  std::string joined;
  for (const auto& m : messages) {
    if (!joined.empty()) joined += "; ";
    joined += m;
  }
  return error_from_fmt("{}: {}", file, joined);
}

// This is one of the usage errors, and the path is inserted as given.
core::Error missing_in_working_copy_error(std::string_view path) {
  return core::usage_error(fmt::format("{} does not exist in the working copy", path));
}
core::Error no_change_set_error() { return core::Error("no change set given and the working copy has none"); }

}  // namespace cv::commands
