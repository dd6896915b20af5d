/*
 * Writes the host files that vector and logstash enrollments leave below --root, and holds the
 * file helpers that enroll.cpp shares. host_file places each fixed system path under the root.
 * lookup_group_id finds the agent's group in that root's /etc/group. New credential files go
 * through write_enrollment_file at 0640 with that group. Files the operator already owns go
 * through replace_operator_file and keep their attributes. Edited files carry a "# BEGIN corvane"
 * … "# END corvane" block that strip_marker_block removes on each run, so enrolling again replaces
 * the block instead of stacking a second one. Logstash builds both new texts before writing
 * either.
 */
#include "cv-commands/cmds/enroll_files.hpp"

#include <charconv>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "cv-commands/agent_env_file.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/enroll.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/file_write.hpp"
#include "cv-core/files.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/paths.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace {

// These are matched as line prefixes, so "# BEGIN corvane" followed by more text still opens a
// block.
constexpr std::string_view kBegin = "# BEGIN corvane";
constexpr std::string_view kEnd = "# END corvane";

constexpr std::string_view kVectorBootstrap = "/etc/vector/corvane.toml";
constexpr std::string_view kVectorEnv = "/etc/default/vector";
constexpr std::string_view kVectorDropIn = "/etc/systemd/system/vector.service.d/corvane.conf";
// In systemd, an empty ExecStartPre= or ExecReload= clears the unit's own entries. A zero
// start-limit interval lets the 10s restarts go on without limit.
constexpr std::string_view kVectorDropInText =
    "# Written by Corvane enrollment (docs/agents/vector.md \u00a72).\n"
    "[Unit]\n"
    "StartLimitIntervalSec=0\n"
    "\n"
    "[Service]\n"
    "ExecStartPre=\n"
    "ExecReload=\n"
    "RestartSec=10s\n"
    "StartLimitInterval=0\n";

constexpr std::string_view kLogstashYml = "/etc/logstash/logstash.yml";
constexpr std::string_view kLogstashCa = "/etc/logstash/corvane/ca.pem";
// Logstash settings the server's settings block sets. check_logstash_yml refuses any of them
// outside that block.
constexpr std::string_view kManagedKeys[] = {"path.config", "config.string", "config.reload.automatic",
                                             "config.reload.interval", "config.support_escapes"};
// These are dropped from the logstash environment file before the server's environment text is
// appended, so none is left set twice.
constexpr std::string_view kRemovedNames[] = {"CORVANE_CONFIG_URL", "RUBYOPT", "SSL_CERT_FILE"};

// Joins the paths with ", ", each shown by shown_text, for the summary's "wrote" part.
std::string join_paths(const std::vector<std::filesystem::path>& paths) {
  std::string out;
  for (const auto& p : paths) {
    if (!out.empty()) out += ", ";
    out += core::shown_text(p.string());
  }
  return out;
}

/// The present text of a file the enrollment edits: nothing when it does not
/// exist; an error when it exists but cannot be read as text, so that it is
/// never replaced by a text that lost its lines.
core::Result<std::optional<std::string>> read_present_text(const std::filesystem::path& path) {
  std::error_code ec;
  auto st = std::filesystem::status(path, ec);
  // Only a missing file counts as absent. Any other status result, failures included, goes on to
  // the read, which reports its own error.
  if (st.type() == std::filesystem::file_type::not_found) return std::nullopt;
  // A file of the host, which the command itself chose: not bounded as a
  // file the command line names.
  auto text = core::read_utf8_file(path);
  if (!text) return std::unexpected(file_read_error(path.string(), text.error()));
  return std::optional<std::string>(std::move(*text));
}

/// Replaces a file the operator owns: it keeps its owner, group and mode, a
/// link is followed to its file, and a failed write leaves it whole.
core::Status replace_operator_file(const std::filesystem::path& path, std::string_view bytes) {
  auto written =
      core::replace_file_flushed(path, bytes, core::ReplaceOptions{.keep_attributes = true, .follow_link = true});
  if (!written) return std::unexpected(writing_file_error(path.string(), written.error()));
  return {};
}

/// Copies a PEM file (its text read before the request) into the agent's
/// directory unless it already is that file; the target is listed either
/// way.
core::Status copy_credential(CommandContext& ctx, std::string_view text, const std::filesystem::path& source,
                             const std::filesystem::path& target, std::optional<gid_t> group,
                             std::vector<std::filesystem::path>& written) {
  std::error_code ec_source, ec_target;
  // canonical fails for a target that does not exist yet, and any failure counts as a different
  // file. The copy is then written.
  auto source_real = std::filesystem::canonical(source, ec_source);
  auto target_real = std::filesystem::canonical(target, ec_target);
  // Skipping the copy when --cert already names the target keeps the source from being replaced by
  // itself.
  if (ec_source || ec_target || !path_is_same_file(source_real, target_real))
    CV_TRY(write_enrollment_file(ctx, target, text, group));
  written.push_back(target);
  return {};
}

// The client certificate and key given with --cert and --key, copied as
// cert.pem and key.pem into the agent's own directory below the root.
core::Status copy_client_identity(CommandContext& ctx, const EnrollArgs& args, const EnrollInputs& inputs,
                                  const std::filesystem::path& root, std::string_view dir, std::optional<gid_t> group,
                                  std::vector<std::filesystem::path>& written) {
  // Only both together are copied, as client_identity in enroll.cpp also requires. The directory
  // is made at 0750 first.
  if (!args.cert || !args.key) return {};
  CV_TRY(make_credential_dir(ctx, host_file(root, dir), group));
  CV_TRY(copy_credential(ctx, *inputs.cert, resolve_cwd_path(ctx, *args.cert),
                         host_file(root, fmt::format("{}/cert.pem", dir)), group, written));
  CV_TRY(copy_credential(ctx, *inputs.key, resolve_cwd_path(ctx, *args.key),
                         host_file(root, fmt::format("{}/key.pem", dir)), group, written));
  return {};
}

// A refused group is only a warning; the file or directory keeps the group the system gave it.
void warn_group_refused(CommandContext& ctx, const std::filesystem::path& path, gid_t group) {
  write_err_line(ctx, fmt::format("warning: {} keeps its default group: the system refused the group id {}",
                                  core::shown_text(path.string()), group));
}

}  // namespace

// ---- Writing ---------------------------------------------------------------------

core::Status write_enrollment_file(CommandContext& ctx, const std::filesystem::path& path, std::string_view bytes,
                                   std::optional<gid_t> group) {
  // Directories made on the way get 0755 whatever the umask: the agent must
  // reach its files below them.
  auto written = core::replace_file_flushed(path, bytes,
                                            core::ReplaceOptions{.mode = 0640, .group = group, .parents_mode = 0755});
  if (!written) return std::unexpected(writing_file_error(path.string(), written.error()));
  // The file is written anyway; only the group change failed.
  if (written->group_refused) warn_group_refused(ctx, path, *group);
  return {};
}

core::Status make_credential_dir(CommandContext& ctx, const std::filesystem::path& dir, std::optional<gid_t> group) {
  // 0750 gives the owner full access and the group read and search, and others nothing.
  auto made = core::make_dirs_fixed_mode(dir, 0750, group);
  if (!made) return std::unexpected(writing_file_error(dir.string(), made.error()));
  if (made->group_refused) warn_group_refused(ctx, dir, *group);
  return {};
}

// Everything is read before the enroll request, so a missing or bad PEM stops the command before
// the server issues an enrollment. The CA is read only for logstash without --out, the one route
// that copies it.
core::Result<EnrollInputs> read_enroll_inputs(const CommandContext& ctx, const EnrollArgs& args) {
  EnrollInputs inputs;
  if (args.cert) inputs.cert = CV_TRY(read_pem_option_file(resolve_cwd_path(ctx, *args.cert)));
  if (args.key) inputs.key = CV_TRY(read_pem_option_file(resolve_cwd_path(ctx, *args.key)));
  if (args.ca_cert && args.agent == EnrollAgentKind::Logstash && !args.out)
    inputs.ca_cert = CV_TRY(read_pem_option_file(resolve_cwd_path(ctx, *args.ca_cert)));
  return inputs;
}

std::filesystem::path enrollment_root(const CommandContext& ctx, const EnrollArgs& args) {
  // A relative --root is resolved against the command's working directory.
  return resolve_cwd_path(ctx, args.root);
}

std::filesystem::path host_file(const std::filesystem::path& root, std::string_view fixed_path) {
  while (fixed_path.starts_with('/')) fixed_path.remove_prefix(1);
  return root / std::filesystem::path(fixed_path);
}

// Lines read name:password:id:members. For example, "vector:x:997:" yields 997. The first matching
// line with a whole decimal id wins. Unparsable or overflowing ids are skipped. An unreadable file
// or no match yields nothing, so files keep the default group.
std::optional<std::uint32_t> lookup_group_id(const std::filesystem::path& root, std::string_view group) {
  auto text = core::read_utf8_file(root / "etc/group");
  if (!text) return std::nullopt;
  for (std::string_view line : core::split_lines(*text)) {
    auto first = line.find(':');
    if (first == std::string_view::npos || line.substr(0, first) != group) continue;
    auto second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    std::string_view id = line.substr(second + 1);
    id = id.substr(0, id.find(':'));
    // from_chars takes no sign, so a leading '+' is removed before parsing.
    if (id.starts_with('+')) id.remove_prefix(1);
    if (id.empty()) continue;
    std::uint32_t value = 0;
    auto [end, err] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (err == std::errc() && end == id.data() + id.size()) return value;
  }
  return std::nullopt;
}

// The comparison is purely textual: it ignores empty components and every "." except a leading
// one. For example, "/a/./b/" equals "/a/b". Links are not followed, so callers pass canonical
// paths.
bool path_is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto parts = [](const std::filesystem::path& p) {
    std::vector<std::string> out;
    bool first = true;
    for (const auto& part : p) {
      std::string s = part.string();
      if (s.empty() || (s == "." && !first)) continue;
      out.push_back(s);
      first = false;
    }
    return out;
  };
  return parts(a) == parts(b);
}

// ---- Marker block and rewrites --------------------------------------------------------

std::expected<std::string, std::size_t> strip_marker_block(std::string_view text) {
  std::string out;
  // Line numbers start at 1, so 0 can mean outside a block.
  std::size_t open_line = 0;  // the BEGIN line of the block we are in, 0 outside
  std::size_t number = 0;
  for (std::string_view line : core::split_lines(text)) {
    ++number;
    if (line.starts_with(kBegin)) {
      open_line = number;
    } else if (open_line) {
      if (line.starts_with(kEnd)) open_line = 0;
    } else {
      out += line;
      out += '\n';
    }
  }
  if (open_line) return std::unexpected(open_line);
  return out;
}

std::string unclosed_marker_text(std::size_t line) {
  return fmt::format("line {}: \"{}\" has no \"{}\" line after it; the file was left as it is", line, kBegin, kEnd);
}

// Appends the one VECTOR_CONFIG line naming the bootstrap after whatever drop_vector_config_lines
// keeps.
std::string rewrite_vector_env(std::string_view present) {
  std::string out = drop_vector_config_lines(present);
  out += fmt::format("VECTOR_CONFIG={}\n", kVectorBootstrap);
  return out;
}

// Removes the earlier block first, so settings written by a previous run do not trip the checks.
// Only top-level keys are looked at: text after '#' is cut, indented lines are skipped, and quotes
// around a key are removed.
std::expected<std::string, std::string> check_logstash_yml(std::string_view present, std::string_view settings_block) {
  auto stripped = strip_marker_block(present);
  if (!stripped) return std::unexpected(unclosed_marker_text(stripped.error()));
  for (std::string_view line : core::split_lines(*stripped)) {
    std::string_view part = line.substr(0, line.find('#'));
    if (part.starts_with(' ') || part.starts_with('\t')) continue;
    auto colon = part.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = core::trim_white_space(part.substr(0, colon));
    while (!key.empty() && (key.front() == '"' || key.front() == '\'')) key.remove_prefix(1);
    while (!key.empty() && (key.back() == '"' || key.back() == '\'')) key.remove_suffix(1);
    // A top-level "path" or "config" key means the nested map form, where the managed keys cannot
    // be seen by this flat check, so it is refused.
    if (key == "path" || key == "config") {
      std::string managed;
      for (auto k : kManagedKeys) managed += (managed.empty() ? "" : ", ") + std::string(k);
      return std::unexpected(fmt::format(
          "logstash.yml has a nested {}: map; write its settings flat ({}.\u2026) so Corvane can own {}", key, key,
          managed));
    }
    for (auto k : kManagedKeys)
      if (key == k) return std::unexpected(fmt::format("{} is set in logstash.yml; remove it, Corvane sets it", key));
  }
  std::string out = std::move(*stripped);
  // Ensures a blank line before the block. For example, "pipeline.workers: 2\n" becomes
  // "pipeline.workers: 2\n\n" plus the block. An empty file gets the block alone.
  if (!out.empty() && !out.ends_with("\n\n")) out += '\n';
  out += settings_block;
  return out;
}

// Drops our old block and every line assigning a removed name, with or without leading "export ".
// For example, "  export RUBYOPT=-W0" is dropped, while "RUBYOPT_X=1" stays because '=' must
// follow the name directly. The server's environment text is then appended as given.
std::expected<std::string, std::string> rewrite_logstash_env(std::string_view present, std::string_view environment) {
  auto stripped = strip_marker_block(present);
  if (!stripped) return std::unexpected(unclosed_marker_text(stripped.error()));
  std::string out;
  for (std::string_view line : core::split_lines(*stripped)) {
    std::string_view rest = core::trim_start_white_space(line);
    while (rest.starts_with("export ")) rest.remove_prefix(7);
    bool removed = false;
    for (auto name : kRemovedNames)
      if (rest.starts_with(name) && rest.substr(name.size()).starts_with('=')) removed = true;
    if (removed) continue;
    out += line;
    out += '\n';
  }
  out += environment;
  return out;
}

std::optional<std::string> config_url_from_env(std::string_view text) {
  constexpr std::string_view name = "CORVANE_CONFIG_URL=";
  for (std::string_view line : core::split_lines(text)) {
    std::string_view trimmed = core::trim_white_space(line);
    // The first trimmed line with the name wins. Its value is taken as written, with no quote
    // removal.
    if (trimmed.starts_with(name)) return std::string(trimmed.substr(name.size()));
  }
  return std::nullopt;
}

// For example, ".../logstash/cvl_ab12/pipeline.conf" yields "cvl_ab12". The last directory
// component must start with "cvl_", and anything else yields nothing.
std::optional<std::string> pipeline_dir_id(std::string_view address) {
  constexpr std::string_view ending = "/pipeline.conf";
  if (!address.ends_with(ending)) return std::nullopt;
  std::string_view before = address.substr(0, address.size() - ending.size());
  auto slash = before.rfind('/');
  std::string_view component = slash == std::string_view::npos ? before : before.substr(slash + 1);
  if (component.size() >= 4 && component.starts_with("cvl_")) return std::string(component);
  return std::nullopt;
}

// ---- Vector ----------------------------------------------------------------------------

core::Status enroll_vector(CommandContext& ctx, const EnrollArgs& args, const EnrollInputs& inputs,
                           const core::Json& answer, std::string_view host_name) {
  auto bootstrap = core::text_member(answer, "bootstrap");
  // The bootstrap is required even with --out, where it is the only text written and nothing below
  // the root is touched.
  if (!bootstrap) return std::unexpected(core::Error("the enrollment response has no bootstrap"));
  if (args.out) return write_out_file(ctx, args, answer, host_name, *bootstrap);
  std::filesystem::path root = enrollment_root(ctx, args);
  // No vector group found leaves every file with its default group.
  std::optional<gid_t> group = lookup_group_id(root, "vector");
  std::vector<std::filesystem::path> written;

  std::filesystem::path boot = host_file(root, kVectorBootstrap);
  CV_TRY(write_enrollment_file(ctx, boot, *bootstrap, group));
  written.push_back(boot);

  CV_TRY(copy_client_identity(ctx, args, inputs, root, "/etc/vector/corvane", group, written));

  std::filesystem::path env = host_file(root, kVectorEnv);
  auto present = CV_TRY(read_present_text(env));
  std::string env_text = rewrite_vector_env(present.value_or(""));
  // A non-empty existing file belongs to the operator and is replaced keeping its attributes. An
  // absent or empty one is written fresh at 0640 with the vector group.
  if (present && !present->empty()) CV_TRY(replace_operator_file(env, env_text));
  else CV_TRY(write_enrollment_file(ctx, env, env_text, group));
  written.push_back(env);

  std::filesystem::path drop_in = host_file(root, kVectorDropIn);
  // systemd reads it as root: it holds no credential and takes the usual
  // modes, narrowed by the umask.
  auto dropped = core::replace_file_flushed(drop_in, kVectorDropInText, core::ReplaceOptions{});
  if (!dropped) return std::unexpected(writing_file_error(drop_in.string(), dropped.error()));
  written.push_back(drop_in);

  // The summary is followed by the systemd step that loads the drop-in and starts vector.
  return print_enroll_outcome(ctx, answer,
                              enroll_summary(host_name, answer, join_paths(written)) +
                                  "\nnext: systemctl daemon-reload && systemctl enable --now vector");
}

// ---- Logstash ----------------------------------------------------------------------------

core::Status enroll_logstash(CommandContext& ctx, const EnrollArgs& args, const EnrollInputs& inputs,
                             const core::Json& answer, std::string_view host_name) {
  auto environment = core::text_member(answer, "environment");
  // Both members are required even with --out, which writes the environment text alone.
  if (!environment) return std::unexpected(enrollment_field_missing_error("environment"));
  auto settings = core::text_member(answer, "settings_block");
  if (!settings) return std::unexpected(enrollment_field_missing_error("settings_block"));
  if (args.out) return write_out_file(ctx, args, answer, host_name, *environment);
  std::filesystem::path root = enrollment_root(ctx, args);
  std::optional<gid_t> group = lookup_group_id(root, "logstash");
  std::vector<std::filesystem::path> written;

  std::filesystem::path yml = host_file(root, kLogstashYml);
  auto yml_text = read_text_file_bare(yml);
  // Any read failure of logstash.yml is reported as logstash not being installed below the root.
  if (!yml_text) return std::unexpected(logstash_not_installed_error(yml.string(), yml_text.error()));
  auto merged = check_logstash_yml(*yml_text, *settings);
  if (!merged) return std::unexpected(logstash_yml_check_error(yml.string(), merged.error()));

  // The environment file is checked before logstash.yml is touched, so that
  // a refusal of either leaves both as they were.
  std::filesystem::path env = host_file(root, "/etc/default/logstash");
  // The first candidate whose directory exists wins. When neither exists, the /etc/default path is
  // used and its directories are made on writing.
  for (std::string_view candidate : {"/etc/default/logstash", "/etc/sysconfig/logstash"}) {
    std::error_code ec;
    if (std::filesystem::is_directory(host_file(root, candidate).parent_path(), ec)) {
      env = host_file(root, candidate);
      break;
    }
  }
  auto present = CV_TRY(read_present_text(env));
  auto env_text = rewrite_logstash_env(present.value_or(""), *environment);
  if (!env_text) return std::unexpected(logstash_yml_check_error(env.string(), env_text.error()));

  // Writing starts only here, after both new texts were built without refusal.
  CV_TRY(replace_operator_file(yml, *merged));
  written.push_back(yml);
  CV_TRY(write_enrollment_file(ctx, env, *env_text, group));
  written.push_back(env);

  CV_TRY(copy_client_identity(ctx, args, inputs, root, "/etc/logstash/corvane", group, written));
  std::string next = "next: systemctl restart logstash (its pipelines.yml is no longer used)";
  // inputs.ca_cert was read only for logstash without --out, which holds on this route.
  if (args.ca_cert && inputs.ca_cert) {
    const std::filesystem::path ca = host_file(root, kLogstashCa);
    CV_TRY(make_credential_dir(ctx, ca.parent_path(), group));
    CV_TRY(copy_credential(ctx, *inputs.ca_cert, resolve_cwd_path(ctx, *args.ca_cert), ca, group, written));
    next += fmt::format("; the heartbeat trusts the CA once heartbeat.caFile = \"{}\" is set in settings/logstash.toml",
                        kLogstashCa);
  }
  return print_enroll_outcome(ctx, answer, enroll_summary(host_name, answer, join_paths(written)) + "\n" + next);
}

}  // namespace cv::commands
