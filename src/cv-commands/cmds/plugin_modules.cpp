/*
 * Gets plug-in module bytes from the server and chooses the versions that name them.
 * fetch_plugin_module builds a digest file name from kind, version and module, makes the
 * owner-only cache directory, and finds a cached copy through that digest file. It then sends a
 * GET that carries the cached digest as an entity tag. A 304 or an unreachable server falls back
 * to the cached bytes only when they still hash to their digest; other successful bodies are
 * stored under their own digest. pick_agent_version and find_catalog_bundle pick a version from
 * the agent summary or the bundle catalogue.
 */
#include "cv-commands/cmds/plugin_modules.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <cerrno>
#include <optional>

#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/api/requests.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/cmds/body.hpp"
#include "cv-commands/cmds/default_version.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/output/answer_items.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/digest.hpp"
#include "cv-core/file_write.hpp"
#include "cv-core/files.hpp"
#include "cv-core/io.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/semver.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace {

using core::Json;

// The version may be the server's choice: one holding a NUL would name
// another file (the name ends there), so it is refused, as server-given
// file names are.
core::Result<std::string> digest_file_name(std::string_view kind, std::string_view version, std::string_view module) {
  if (version.find('\0') != std::string_view::npos)
    return core::failf("the agent version {} holds a NUL byte", core::quote_text(version));
  // Slashes of either kind become underscores, so the version stays within one file name:
  // "1.30/rc1" gives "telegraf-1.30_rc1-parsers.sha256".
  std::string v(version);
  for (char& c : v)
    if (c == '/' || c == '\\') c = '_';
  return fmt::format("{}-{}-{}.sha256", kind, v, module);
}

// A cache hit: the digest its digest file named, and the module file that digest names.
struct CachedCopy {
  std::string digest;
  std::filesystem::path file;
};

std::optional<CachedCopy> find_cached_copy(const std::filesystem::path& dir, const std::string& digest_name) {
  auto text = core::read_whole_file(dir / digest_name);
  // A missing digest file, or one that is not valid UTF-8 (lossy decoding would change it), means
  // there is no copy.
  if (!text || core::utf8_lossy(*text) != *text) return std::nullopt;
  // White space around the digest is dropped, so a digest file holding "  <digest>\r\n" still
  // matches.
  std::string digest(core::trim_white_space(*text));
  // Only a digest names a file: any other text could name another path.
  if (!core::is_sha256_hex(digest)) return std::nullopt;
  auto file = dir / (digest + ".wasm");
  std::error_code ec;
  // symlink_status does not follow links, so a link at the module's name is not taken as a copy.
  // On an error, ec is set and the status is not that of a regular file.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return std::nullopt;
  return CachedCopy{std::move(digest), std::move(file)};
}

// The cached bytes when they still have their digest.
std::optional<std::string> verified_copy(const CachedCopy& copy) {
  auto bytes = core::read_whole_file(copy.file);
  // Rehashing rejects a truncated or altered file even though its name still claims the digest.
  if (!bytes || core::sha256_hex(*bytes) != copy.digest) return std::nullopt;
  return std::move(*bytes);
}

core::Result<std::string> store_module(const std::optional<std::filesystem::path>& dir, const std::string& digest_name,
                                       std::string body) {
  // With no cache directory the body is returned without being stored.
  if (!dir) return body;
  // Files are named by the hash of the bytes received, so identical modules of different versions
  // share one .wasm file.
  std::string digest = core::sha256_hex(body);
  // The module first: a digest file never names a module not yet written.
  // Each replaced whole, a link in its place replaced rather than followed.
  const std::string digest_line = digest + "\n";
  for (const auto& [name, bytes] : {std::pair<std::string, std::string_view>(digest + ".wasm", body),
                                    std::pair<std::string, std::string_view>(digest_name, digest_line)}) {
    const std::filesystem::path file = *dir / name;
    // No parents are created here: fetch_plugin_module has already made the directory owner-only
    // through make_private_cache_dir.
    auto written = core::replace_file_flushed(file, bytes, core::ReplaceOptions{.mode = 0600, .create_parents = false});
    // The error names the file that could not be written; the bytes already downloaded are not
    // returned.
    if (!written) return std::unexpected(writing_file_error(file.string(), written.error()));
  }
  return body;
}

}  // namespace

core::Result<std::string> pick_agent_version(CommandContext& ctx, std::string_view kind) {
  // The summary groups the kind's agents by version, and most_common_version_of picks the group.
  Json summary = CV_TRY(api_get(ctx.transport, fmt::format("/api/v1/agents/summary?kind={}&group_by=version", kind)));
  std::optional<std::string> version = most_common_version_of(summary);
  // When no group yields a version, the error tells the user to give --version.
  if (!version) return std::unexpected(no_agents_for_version_error(kind));
  return answer_id(std::move(*version));
}

core::Result<std::string> find_catalog_bundle(CommandContext& ctx, core::AgentKind kind) {
  // The kind's name is needed only for the error message when no bundle matches.
  std::string kind_name = core::agent_kind_name(kind).get<std::string>();
  Json bundles = CV_TRY(api_get(ctx.transport, "/api/v1/catalog/bundles"));
  std::optional<std::string> newest;
  const Json* items = core::find_member(bundles, "items");
  if (items && items->is_array()) {
    for (const Json& item : *items) {
      const std::optional<std::string> version = bundle_version_of_kind(item, kind);
      if (!version) continue;
      // The test is "not less", so an equal version also replaces newest: among equal versions the
      // last item wins.
      if (!newest || !core::version_text_less(*version, *newest)) newest = version;
    }
  }
  if (!newest) return core::failf("no catalog bundle for {}", kind_name);
  return answer_id(std::move(*newest));
}

std::optional<std::filesystem::path> plugin_module_dir(const CommandContext& ctx) {
  // A relative cache directory turns the disk cache off entirely; the module is still fetched and
  // returned.
  if (ctx.cache_dir.is_relative()) return std::nullopt;
  return ctx.cache_dir / "wasm";
}

core::Status make_private_cache_dir(const std::filesystem::path& dir) {
  // Missing parents are made 0700 too, whatever the umask.
  auto made = core::make_dirs_fixed_mode(dir, 0700, std::nullopt, 0700);
  if (!made) return core::fail(std::move(made).error().context(fmt::format("creating {}", dir.string())));
  // An existing directory keeps its mode through creation, so it is changed here. A refusal, such
  // as EPERM on a directory the user cannot change, is returned with its path.
  if (::chmod(dir.c_str(), 0700) != 0)
    return core::fail(core::Error(core::os_error(errno)).context(fmt::format("making {} owner-only", dir.string())));
  return {};
}

core::Result<std::string> fetch_plugin_module(CommandContext& ctx, std::string_view kind, std::string_view version,
                                              std::string_view module) {
  // The name is checked before any directory or request, so a version holding a NUL leaves nothing
  // behind.
  const std::string digest_name = CV_TRY(digest_file_name(kind, version, module));
  auto dir = plugin_module_dir(ctx);
  // The directory is made before the lookup and the request, so a failure here stops the command
  // before anything is sent.
  if (dir) CV_TRY(make_private_cache_dir(*dir));
  std::optional<CachedCopy> cached = dir ? find_cached_copy(*dir, digest_name) : std::nullopt;

  // Only the version and the module are escaped into path segments: "1.30/rc1" becomes
  // "1.30%2Frc1". The kind is formatted in as it is.
  std::string path = fmt::format("/api/v1/catalog/{}/", kind) + CV_TRY(api_path("{}/wasm/{}", {version, module}));
  ApiRequest plain = request_new(ApiMethod::GET, path);
  // The conditional request adds the cached digest, quoted as a strong entity tag. The plain
  // request is kept for the cases that need a second, untagged GET.
  ApiRequest conditional = plain;
  if (cached) conditional.headers.emplace_back("if-none-match", fmt::format("\"{}\"", cached->digest));

  auto answer = execute_with_retries(*ctx.transport, conditional);
  // No HTTP answer came at all: only a copy that still verifies replaces the transport error, and
  // a note on the error stream gives that error's text.
  if (!answer) {
    if (cached) {
      if (auto bytes = verified_copy(*cached)) {
        write_err_line(ctx, fmt::format("offline ({}); using the cached module", answer.error().full()));
        return std::move(*bytes);
      }
    }
    return std::unexpected(answer.error());
  }
  // A 304 is trusted only when the copy found still hashes to its digest.
  if (answer->status == 304 && cached) {
    if (auto bytes = verified_copy(*cached)) return std::move(*bytes);
  }
  // For any failure status other than 304, the plain request is sent again so that send_checked
  // turns the server's problem body into the error. If that second try succeeds, the first status
  // is reported anyway: 500 then 200 gives "HTTP 500".
  if (answer->status != 304 && !status_is_success(*answer)) {
    // A refusal: the plain request's problem body tells the user why.
    CV_TRY(send_checked(*ctx.transport, plain));
    return std::unexpected(http_status_error(answer->status));
  }
  // A 304 here means the copy was damaged, or no tag was sent. The module is fetched again without
  // the tag, and the new bytes are stored.
  if (answer->status == 304) {
    auto fresh = CV_TRY(send_checked(*ctx.transport, plain));
    return store_module(dir, digest_name, std::move(fresh.body));
  }
  // A successful answer is stored under its own digest, which replaces any older copy the digest
  // file named.
  return store_module(dir, digest_name, std::move(answer->body));
}

}  // namespace cv::commands
