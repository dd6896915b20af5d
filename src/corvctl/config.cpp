#include "corvctl/config.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "corvctl/report.hpp"
#include "cv-core/file_write.hpp"
#include "cv-core/files.hpp"
#include "cv-core/io.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/toml.hpp"
#include "cv-core/typed_record.hpp"
#include "cv-spec/canonical.hpp"

namespace cv::corvctl {
namespace {

namespace toml = core::toml;
namespace fs = std::filesystem;

// Contexts take some hundred bytes each: a file of more than this is none.
constexpr std::size_t kMaxContextFileBytes = std::size_t{16} << 20;

std::optional<std::string> present(const core::Environment& env, const char* name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

bool valid_utf8(std::string_view text) { return core::utf8_lossy(text) == text; }

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool has_control(std::string_view text, bool allow_tab) {
  for (unsigned char c : text)
    if (is_control(c) && !(allow_tab && c == '\t')) return true;
  return false;
}

// Bare when it can be; a name with a backslash or a double quote reads
// better in single quotes when it can be.
std::string toml_key(std::string_view key) {
  bool wants_literal = key.find_first_of("\\\"") != std::string_view::npos;
  if (wants_literal && key.find('\'') == std::string_view::npos && !has_control(key, false))
    return fmt::format("'{}'", key);
  return spec::format_toml_key(key);
}

std::string toml_string(std::string_view text) {
  if (text.find_first_of("\"\\") == std::string_view::npos && !has_control(text, false)) return fmt::format("\"{}\"", text);
  if (text.find('\'') == std::string_view::npos && !has_control(text, true)) return fmt::format("'{}'", text);
  return spec::write_basic_string(text);
}

}  // namespace

// An XDG base directory: an empty or relative value counts as unset, as the
// XDG rules say, so that the HOME fallback applies.
std::optional<fs::path> xdg_dir(const core::Environment& env, const std::string& name) {
  auto value = core::env_value(env, name);
  if (!value || fs::path(*value).is_relative()) return std::nullopt;
  return fs::path(*value);
}

fs::path config_file_path(const core::Environment& env) {
  if (auto explicit_path = present(env, "CORVCTL_CONFIG")) return fs::path(*explicit_path);
  if (auto xdg = xdg_dir(env, "XDG_CONFIG_HOME")) return *xdg / "corvctl" / "config.toml";
  return fs::path(present(env, "HOME").value_or("")) / ".config" / "corvctl" / "config.toml";
}

fs::path cache_dir(const core::Environment& env) {
  if (auto xdg = xdg_dir(env, "XDG_CACHE_HOME")) return *xdg / "corvctl";
  return fs::path(present(env, "HOME").value_or("")) / ".cache" / "corvctl";
}

EnvOverrides read_env_overrides(const core::Environment& env) {
  EnvOverrides o;
  o.config_path = config_file_path(env);
  o.cache_dir = cache_dir(env);
  auto text = [&](const char* name) -> std::optional<std::string> {
    auto v = core::env_value(env, name);
    if (v && !valid_utf8(*v)) return std::nullopt;
    return v;
  };
  o.server = text("CORVCTL_SERVER");
  o.token = text("CORVCTL_TOKEN");
  if (auto ca = core::env_value(env, "CORVCTL_CA_CERT")) o.ca_cert = fs::path(*ca);
  o.poll_interval = std::chrono::seconds(2);
  return o;
}

// Keys the program does not know are passed over (and gone after the next
// save); a context is a table, never an array.
constexpr core::RecordOptions kContextFileRecord{.unknown_keys = core::UnknownKeys::Skip,
                                                 .forms = core::RecordForms::ObjectOnly};

const core::TypedRecord<Ctx>& typed_record_of(std::type_identity<Ctx>) {
  static const core::TypedRecord<Ctx> r("Ctx", {
      core::required<&Ctx::server>("server"),
      core::required<&Ctx::token>("token"),
      core::optional<&Ctx::ca_cert>("ca_cert"),
  }, kContextFileRecord);
  return r;
}

const core::TypedRecord<Config>& typed_record_of(std::type_identity<Config>) {
  static const core::TypedRecord<Config> r("Config", {
      core::optional<&Config::current>("current"),
      core::defaulted<&Config::contexts>("contexts"),
  }, kContextFileRecord);
  return r;
}

core::Result<Config> parse_config(std::string_view text) {
  auto doc = toml::parse(text);
  if (!doc) return core::fail(toml::error_report(text, doc.error()));
  auto config = core::read_typed_toml<Config>(doc->root);
  if (!config) return core::fail(toml::error_report(text, config.error()));
  return std::move(*config);
}

core::Result<Config> load_config(const fs::path& path) {
  const std::string reading = fmt::format("reading {}", path.string());
  // Missing, or a directory on its way missing: no contexts yet.
  if (struct stat st {}; ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return Config{};
  // A pipe or a device named by CORVCTL_CONFIG is refused, never waited
  // on: every command reads this file first.
  auto text = core::read_regular_file(path, kMaxContextFileBytes);
  if (!text) return core::fail(std::move(text).error().context(reading));
  if (!valid_utf8(*text)) return core::fail(core::Error("stream did not contain valid UTF-8").context(reading));
  return core::add_context(parse_config(*text), reading);
}

core::Result<std::string> config_to_toml(const Config& config) {
  std::string out;
  if (config.current) out += fmt::format("current = {}\n", toml_string(*config.current));
  for (const auto& [name, ctx] : config.contexts) {
    if (!out.empty()) out += '\n';
    out += fmt::format("[contexts.{}]\n", toml_key(name));
    out += fmt::format("server = {}\n", toml_string(ctx.server));
    out += fmt::format("token = {}\n", toml_string(ctx.token));
    if (ctx.ca_cert) {
      const std::string& ca = ctx.ca_cert->native();
      if (!valid_utf8(ca)) return core::fail("path contains invalid UTF-8 characters");
      out += fmt::format("ca_cert = {}\n", toml_string(ca));
    }
  }
  return out;
}

core::Status save_config(const Config& config, const fs::path& path) {
  // An empty path (CORVCTL_CONFIG set to the empty text) would put the file,
  // tokens and all, in whatever the current directory is.
  if (path.empty())
    return core::fail("the context file path is empty: set CORVCTL_CONFIG to a file path, or unset it");
  // Directories made for it are the user's alone, whatever the umask: the
  // file holds tokens.
  if (fs::path parent = path.parent_path(); !parent.empty()) {
    auto made = core::make_dirs_fixed_mode(parent, 0700, std::nullopt, 0700);
    if (!made) return core::fail(std::move(made).error().context(fmt::format("creating {}", parent.string())));
  }
  std::string text = CV_TRY(config_to_toml(config));
  auto written = core::replace_file_flushed(path, text, core::ReplaceOptions{.mode = 0600});
  if (!written) return core::fail(std::move(written).error().context(fmt::format("writing {}", path.string())));
  return {};
}

void put_context(Config& config, const std::string& name, Ctx ctx) {
  config.contexts[name] = std::move(ctx);
  config.current = name;
}

namespace {
// The context named on the command line, else the file's current one.
core::Result<const Ctx*> chosen_context(const Config& config, const std::optional<std::string>& name) {
  if (name) {
    auto it = config.contexts.find(*name);
    if (it == config.contexts.end()) return core::fail(no_context_error(*name));
    return &it->second;
  }
  if (config.current)
    if (auto it = config.contexts.find(*config.current); it != config.contexts.end()) return &it->second;
  return nullptr;
}
}  // namespace

core::Result<std::pair<std::optional<std::string>, std::optional<std::string>>> resolve_connection(
    const Config& config, const std::optional<std::string>& context_name, const EnvOverrides& env) {
  const Ctx* ctx = CV_TRY(chosen_context(config, context_name));
  std::optional<std::string> server = env.server ? env.server : ctx ? std::optional(ctx->server) : std::nullopt;
  std::optional<std::string> token = env.token ? env.token : ctx ? std::optional(ctx->token) : std::nullopt;
  return std::pair{std::move(server), std::move(token)};
}

std::optional<fs::path> resolve_ca_cert(const Config& config, const std::optional<std::string>& context_name,
                                        const EnvOverrides& env) {
  if (env.ca_cert) return env.ca_cert;
  auto ctx = chosen_context(config, context_name);
  if (ctx && *ctx) return (*ctx)->ca_cert;
  return std::nullopt;
}

}  // namespace cv::corvctl
