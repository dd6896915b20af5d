// Name-to-id lookups of the administration commands: people name tenants,
// teams, users, connectors and other objects by slug, name, e-mail or CIDR,
// while the server's paths take ids. Each lookup takes a text that already
// has the form of an id as the id, without a request.
#pragma once

#include <string>
#include <string_view>

#include "cv-commands/context.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// A UUID in one of its standard text forms: 32 hex digits, the hyphenated
/// 36-character form, that form in braces, or "urn:uuid:" (any case) before
/// it. Hex digits in either case.
bool is_uuid_text(std::string_view text);

/// The "id" of the first item (all pages of the list) whose member `key` is
/// a string equal to the text byte for byte; "no {text} in {list_path}".
core::Result<std::string> resolve_id_in_list(CommandContext& ctx, std::string_view list_path, std::string_view key,
                                             std::string_view text);
/// By exact "slug" over the tenants the server's "q" search returns;
/// "no tenant {text}".
core::Result<std::string> resolve_tenant_id(CommandContext& ctx, std::string_view text);
/// By exact "slug" over all teams; "no team {text}".
core::Result<std::string> resolve_team_id(CommandContext& ctx, std::string_view text);
/// The one member whose subject, e-mail or display name equals the text in
/// any ASCII case; "no member {text}", or the usage error
/// "{text} matches several members; give the id".
core::Result<std::string> resolve_user_id(CommandContext& ctx, std::string_view text);
/// A text without "/" is an id; a `<cluster>/<namespace>` name is looked up
/// by exact "name"; the usage error "no connector {text}".
core::Result<std::string> resolve_connector_id(CommandContext& ctx, std::string_view text);

/// `user disable` / `user enable`: resolves the user, PATCHes {"disabled"}
/// and confirms with "disabled {user}" / "enabled {user}" as typed.
core::Status set_user_enabled(CommandContext& ctx, std::string_view user, bool disabled);

}  // namespace cv::commands
