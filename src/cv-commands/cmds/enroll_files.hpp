// What an enrollment leaves on the host: the careful writer of credential
// files, the placement of host files below --root, the agent's group, and
// the Vector and Logstash file layouts with the pure rewrites of the files
// they share with the operator.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cv-commands/context.hpp"
#include "cv-commands/grammar/agents.hpp"
#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::commands {

// ---- Writing -------------------------------------------------------------------

/// Writes a credential-bearing file through a temporary sibling with mode
/// 0640 (and the group, where given, before the first byte). A system that
/// refuses the group keeps its default group, with one warning line on the
/// error stream. Fails with "writing {path}: {cause}".
core::Status write_enrollment_file(CommandContext& ctx, const std::filesystem::path& path, std::string_view bytes,
                                   std::optional<gid_t> group = std::nullopt);

/// Makes a directory that holds credential files (and its missing parents,
/// 0755): 0750 with the agent's group, so the agent reaches its files
/// whatever the umask. An existing directory is left as it is.
core::Status make_credential_dir(CommandContext& ctx, const std::filesystem::path& dir, std::optional<gid_t> group);

/// The files the command line names, read before anything is sent, so
/// that an unreadable one stops the command before the server has enrolled
/// anything: --cert and --key whenever given, and --ca-cert where it is
/// copied (Logstash without --out). A failure names the file.
struct EnrollInputs {
  std::optional<std::string> cert;
  std::optional<std::string> key;
  std::optional<std::string> ca_cert;
};
core::Result<EnrollInputs> read_enroll_inputs(const CommandContext& ctx, const EnrollArgs& args);

/// The current directory joined with --root.
std::filesystem::path enrollment_root(const CommandContext& ctx, const EnrollArgs& args);
/// A fixed absolute host path placed below the root (its leading "/" dropped).
std::filesystem::path host_file(const std::filesystem::path& root, std::string_view fixed_path);

/// The numeric id of the group in "etc/group" below the root, or nothing
/// (no file, no such group, no readable id).
std::optional<std::uint32_t> lookup_group_id(const std::filesystem::path& root, std::string_view group);

/// Whether two paths spell the same path: compared component by component,
/// repeated and trailing separators and inner "." components not counted.
/// The file system is not consulted.
bool path_is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// ---- The enrollment's marker block and the rewrites ------------------------------

/// The text without the lines from "# BEGIN corvane" through the next
/// "# END corvane". A BEGIN line without its END line gives the 1-based
/// number of that line instead: dropping everything after it would take the
/// operator's own lines with it.
std::expected<std::string, std::size_t> strip_marker_block(std::string_view text);
/// The refusal text of an unclosed marker block at a line.
std::string unclosed_marker_text(std::size_t line);

/// The environment file of Vector: every line kept except `VECTOR_CONFIG=`
/// assignments (leading white space ignored), then the new assignment.
std::string rewrite_vector_env(std::string_view present);

/// logstash.yml with the settings block in place of the old one, or the
/// refusal text (a managed key or its parent map set by the operator at top
/// level, or an unclosed marker block).
std::expected<std::string, std::string> check_logstash_yml(std::string_view present, std::string_view settings_block);
/// The Logstash environment file without its old block and the assignments
/// the enrollment takes over, then the new block; or the refusal text of an
/// unclosed marker block.
std::expected<std::string, std::string> rewrite_logstash_env(std::string_view present, std::string_view environment);

/// The value of the first `CORVANE_CONFIG_URL=` line (white space trimmed).
std::optional<std::string> config_url_from_env(std::string_view text);
/// The pipeline directory id ("cvl_...") of a pipeline address ending in
/// "/pipeline.conf".
std::optional<std::string> pipeline_dir_id(std::string_view address);

// ---- The two layouts ------------------------------------------------------------------

core::Status enroll_vector(CommandContext& ctx, const EnrollArgs& args, const EnrollInputs& inputs,
                           const core::Json& answer, std::string_view host_name);
core::Status enroll_logstash(CommandContext& ctx, const EnrollArgs& args, const EnrollInputs& inputs,
                             const core::Json& answer, std::string_view host_name);

}  // namespace cv::commands
