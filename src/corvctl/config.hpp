// The context file (saved servers, tokens and CA files, and the current
// context), where it and the cache directory live, and the environment
// variables that override what a context gives.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "cv-core/env.hpp"
#include "cv-core/error.hpp"

namespace cv::corvctl {

/// One saved context.
struct Ctx {
  std::string server;
  std::string token;
  std::optional<std::filesystem::path> ca_cert;
  bool operator==(const Ctx&) const = default;
};

/// The context file in memory; contexts in ascending byte order of names.
struct Config {
  std::optional<std::string> current;
  std::map<std::string, Ctx> contexts;
  bool operator==(const Config&) const = default;
};

/// The environment read once at start.
struct EnvOverrides {
  std::filesystem::path config_path;
  std::filesystem::path cache_dir;
  std::optional<std::string> server;  // CORVCTL_SERVER
  std::optional<std::string> token;   // CORVCTL_TOKEN
  std::optional<std::filesystem::path> ca_cert;  // CORVCTL_CA_CERT
  std::chrono::nanoseconds poll_interval{std::chrono::seconds(2)};
};

/// CORVCTL_CONFIG as given (even empty), else $XDG_CONFIG_HOME/corvctl/
/// config.toml, else $HOME/.config/corvctl/config.toml (relative to the
/// current directory without HOME).
std::filesystem::path config_file_path(const core::Environment& env);
/// $XDG_CACHE_HOME/corvctl, else $HOME/.cache/corvctl. Nothing is created.
std::filesystem::path cache_dir(const core::Environment& env);
/// Never fails; absent or empty variables count as unset.
EnvOverrides read_env_overrides(const core::Environment& env);

/// A missing file (or directory on its path) gives an empty Config; other
/// failures are "reading {path}" over the cause.
core::Result<Config> load_config(const std::filesystem::path& path);
/// The TOML text read into a Config; the error text is the reader's report
/// ("TOML parse error at line ..., column ...") or the field error
/// ("missing field `token`", "invalid type: ..., expected ...").
core::Result<Config> parse_config(std::string_view text);
/// The whole file as written by save_config: no comments, fixed layout.
core::Result<std::string> config_to_toml(const Config& config);
/// Creates the parent directories and writes the file owner-only (0600).
core::Status save_config(const Config& config, const std::filesystem::path& path);
/// Stores the context under the name (replacing one of that name) and makes
/// it current.
void put_context(Config& config, const std::string& name, Ctx ctx);

/// The server and token a command uses: the environment's over the chosen
/// context's (the given name, else `current` when the file holds it).
/// A given name that the file does not hold is "no context {}".
core::Result<std::pair<std::optional<std::string>, std::optional<std::string>>> resolve_connection(
    const Config& config, const std::optional<std::string>& context_name, const EnvOverrides& env);
/// CORVCTL_CA_CERT, else the chosen context's CA file, else none.
std::optional<std::filesystem::path> resolve_ca_cert(const Config& config,
                                                     const std::optional<std::string>& context_name,
                                                     const EnvOverrides& env);

}  // namespace cv::corvctl
