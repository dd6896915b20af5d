// Where the plug-in commands get their inputs from the server: the agent
// version most agents of a kind run, the newest catalogue bundle of a kind,
// and the plug-in module bytes through the download cache.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "cv-commands/context.hpp"
#include "cv-core/error.hpp"
#include "cv-core/kinds.hpp"

namespace cv::commands {

/// The version of the largest group of the kind's agents (equal counts: the
/// greatest version text, byte-wise).
core::Result<std::string> pick_agent_version(CommandContext& ctx, std::string_view kind);

/// The newest catalogue bundle of the kind: semantic versions by
/// precedence and above other texts, the rest byte-wise.
core::Result<std::string> find_catalog_bundle(CommandContext& ctx, core::AgentKind kind);

/// The module directory, "wasm" below the cache directory; nothing when the
/// cache directory is relative (no home directory): no disk cache then.
std::optional<std::filesystem::path> plugin_module_dir(const CommandContext& ctx);

/// Makes a directory of the module cache owner-only (0700): the module
/// directory and its "compiled" directory hold code that runs. Missing
/// parents are made 0700 too (they hold the cache), whatever the umask; an
/// existing directory is made 0700, and a failure to is an error.
core::Status make_private_cache_dir(const std::filesystem::path& dir);

/// The module's bytes: from the server, with the cached copy's digest as a
/// strong entity tag, or from the cache when the server answers 304 or
/// cannot be reached. A copy is used only when its bytes have the digest
/// its digest file names.
core::Result<std::string> fetch_plugin_module(CommandContext& ctx, std::string_view kind, std::string_view version,
                                              std::string_view module);

}  // namespace cv::commands
