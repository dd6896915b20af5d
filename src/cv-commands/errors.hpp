// The command layer's own error messages. Each constructor builds one
// message from its parts and gives it the kind that decides the exit code:
// plain (exit code 1) or usage (exit code 2). Parts marked "quoted" are
// written as a quoted string literal (core::quote_text).
#pragma once

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "cv-core/error.hpp"

namespace cv::commands {

/// A plain message error from a template and its parts.
template <class... Args>
core::Error error_from_fmt(fmt::format_string<Args...> format, Args&&... args) {
  return core::Error(fmt::format(format, std::forward<Args>(args)...));
}
/// A finished text as a usage error.
core::Error usage_error_from_text(std::string_view text);

// ---- Messages of the command bodies ------------------------------------------
core::Error cloud_discovery_input_error();                                      // plain
core::Error label_option_error(std::string_view option);                        // usage
core::Error file_read_error(std::string_view path, const core::Error& cause);   // plain
core::Error no_agent_url_error();                                               // plain
core::Error reuse_unsupported_error();                                          // plain
core::Error table_option_error(std::string_view option);                        // plain
core::Error table_file_error(std::string_view option, std::string_view message);  // plain
core::Error event_line_error(std::string_view path, std::size_t line, std::string_view json_error);  // plain
core::Error http_status_error(std::uint16_t status);                           // plain
core::Error fact_option_error(std::string_view option);                         // usage, as typed
core::Error no_agents_for_version_error(std::string_view kind);                 // plain
core::Error plugin_ref_error();                                                 // plain
core::Error no_connector_error(std::string_view name);                          // usage
core::Error import_prefix_error(std::string_view prefix);                       // usage, quoted
core::Error missing_in_working_copy_error(std::string_view path);              // usage

// ---- Messages of the shared helpers --------------------------------------------
core::Error writing_file_error(std::string_view path, const core::Error& cause);  // plain
core::Error logstash_not_installed_error(std::string_view path, const core::Error& cause);  // plain
core::Error logstash_yml_check_error(std::string_view path, std::string_view message);  // plain
core::Error enrollment_field_missing_error(std::string_view field);             // plain
core::Error line_value_error(std::string_view field);                          // plain
/// "unknown object(s): a, b"
core::Error joined_messages_error(std::string_view unknown_objects_text);       // plain
core::Error viewport_option_error(std::string_view option);                     // usage, quoted
core::Error invalid_selector_error(std::string_view parser_message);            // usage
core::Error key_value_option_error(std::string_view argument);                  // usage, quoted
core::Error error_with_cause(std::string_view path, const core::Error& cause);  // plain
/// The messages joined by "; ".
core::Error journey_file_check_error(std::string_view file, const std::vector<std::string>& messages);  // plain
core::Error no_change_set_error();                                              // plain

}  // namespace cv::commands
