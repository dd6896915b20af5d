/*
 * Turns the text a person types for a tenant, team, user, connector or other listed object into
 * the id the server's paths take. Each resolver first checks whether the text already has an id's
 * form (is_uuid_text, or for connectors the lack of a "/"), and if so returns it as typed without
 * a request. Otherwise it fetches every page of a list with api_get_all and picks a match, exactly
 * by one string member through first_exact_id, or through collect_filtered_refs for users. Ids
 * found in a list go through answer_id before being returned. set_user_enabled chains
 * resolve_user_id, api_path and api_patch, then prints the confirmation.
 */
#include "cv-commands/cmds/lookups.hpp"

#include <fmt/format.h>

#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/api/query.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/cmds/body.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/output/answer_items.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/views_generic.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace {

// Empty text yields true; the only caller passes exactly 32 characters.
bool all_hex(std::string_view text) {
  for (char c : text)
    if (!core::is_ascii_hex_digit(c)) return false;
  return true;
}

// Checks the 8-4-4-4-12 layout: hyphens at 8, 13, 18 and 23, and hex digits everywhere else.
// "3F2504E04-F89-…" fails at index 8, which holds '4'.
bool is_hyphenated_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? text[i] != '-' : !core::is_ascii_hex_digit(text[i])) return false;
  }
  return true;
}

/// The "id" of the first item whose member `key` is the text exactly;
/// nothing when none matches or that item's "id" is no string.
std::optional<std::string> first_exact_id(const Json& list, std::string_view key, std::string_view text) {
  // An answer without an "items" array, such as {"other":1}, counts as no match, not as an error.
  const Json& items = member(list, "items");
  if (!items.is_array()) return std::nullopt;
  for (const auto& item : items) {
    const Json& value = member(item, key);
    if (!value.is_string() || value.get_ref<const std::string&>() != text) continue;
    const Json& id = member(item, "id");
    // The first match ends the search: a numeric id yields nothing, even when a later item with
    // the same key has a string id.
    if (!id.is_string()) return std::nullopt;
    return id.get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

// Dispatches on length: 32 is bare hex, 36 is hyphenated, 38 is 36 plus two braces, and 45 is the
// 9 characters of "urn:uuid:" plus 36. Any other length is false, so 35 hex digits are treated as
// a slug.
bool is_uuid_text(std::string_view text) {
  switch (text.size()) {
    case 32:
      return all_hex(text);
    case 36:
      return is_hyphenated_uuid(text);
    case 38:
      return text.front() == '{' && text.back() == '}' && is_hyphenated_uuid(text.substr(1, 36));
    case 45:
      // Only the prefix is compared without regard to ASCII case; the rest must be the hyphenated
      // form.
      return core::starts_with_ignoring_ascii_case(text, "urn:uuid:") && is_hyphenated_uuid(text.substr(9));
    default:
      return false;
  }
}

core::Result<std::string> resolve_id_in_list(CommandContext& ctx, std::string_view list_path, std::string_view key,
                                             std::string_view text) {
  // The text is returned unchanged, with any braces, urn prefix or upper case kept.
  if (is_uuid_text(text)) return std::string(text);
  // Every page: an object on a later page exists all the same.
  Json list = CV_TRY(api_get_all(ctx.transport, list_path));
  if (auto id = first_exact_id(list, key, text)) return answer_id(std::move(*id));
  return core::failf("no {} in {}", text, list_path);
}

core::Result<std::string> resolve_tenant_id(CommandContext& ctx, std::string_view text) {
  if (is_uuid_text(text)) return std::string(text);
  // The server's "q" search only narrows the list, and the slug must still match exactly.
  // "ops-eu", returned for "ops", is skipped.
  Json list = CV_TRY(api_get_all(ctx.transport, path_with_query("/api/v1/platform/tenants", {{"q", std::string(text)}})));
  if (auto id = first_exact_id(list, "slug", text)) return answer_id(std::move(*id));
  return core::failf("no tenant {}", text);
}

core::Result<std::string> resolve_team_id(CommandContext& ctx, std::string_view text) {
  if (is_uuid_text(text)) return std::string(text);
  Json list = CV_TRY(api_get_all(ctx.transport, "/api/v1/teams"));
  if (auto id = first_exact_id(list, "slug", text)) return answer_id(std::move(*id));
  return core::failf("no team {}", text);
}

core::Result<std::string> resolve_user_id(CommandContext& ctx, std::string_view text) {
  if (is_uuid_text(text)) return std::string(text);
  Json list = CV_TRY(api_get_all(ctx.transport, path_with_query("/api/v1/users", {{"q", std::string(text)}})));
  // The matches are dereferenced below, so they refer into list, which stays alive until the id
  // string is copied out.
  auto matches = collect_filtered_refs(list, text);
  if (matches.empty()) return core::failf("no member {}", text);
  // Two entries of one person are ambiguous too: the first is never guessed.
  if (matches.size() > 1) return core::fail(usage_error_from_text(fmt::format("{} matches several members; give the id", text)));
  const Json& id = member(*matches.front(), "id");
  // Without an id the request would go to the collection path.
  if (!id.is_string() || id.get_ref<const std::string&>().empty()) return core::failf("member {} has no id", text);
  return answer_id(id.get<std::string>());
}

core::Result<std::string> resolve_connector_id(CommandContext& ctx, std::string_view text) {
  // A text without "/" is never checked for UUID form; any such text is returned as the id. A text
  // with "/" is compared to "name" with case mattering.
  if (text.find('/') == std::string_view::npos) return std::string(text);
  Json list = CV_TRY(api_get_all(ctx.transport, "/api/v1/connectors"));
  if (auto id = first_exact_id(list, "name", text)) return answer_id(std::move(*id));
  // Unlike the other resolvers, this failure is a usage error.
  return std::unexpected(no_connector_error(text));
}

core::Status set_user_enabled(CommandContext& ctx, std::string_view user, bool disabled) {
  // The user text as typed goes into the confirmation, not the resolved id. api_path escapes the
  // id, so "u/1" becomes "u%2F1" in the path.
  std::string id = CV_TRY(resolve_user_id(ctx, user));
  std::string path = CV_TRY(api_path("/api/v1/users/{}", {id}));
  // The body holds only {"disabled": …}, so enabling sends false.
  Json answer = CV_TRY(api_patch(ctx.transport, path, Json{{"disabled", disabled}}));
  return render_done(ctx, answer, fmt::format("{} {}", disabled ? "disabled" : "enabled", user));
}

}  // namespace cv::commands
