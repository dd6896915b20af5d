/*
 * Runs the user, team (with team member) and role-binding subcommands. Each public run_* function
 * visits its parsed variant and makes the calls through run_call. Users and teams named on the
 * command line are resolved to ids by resolve_user_id and resolve_team_id before any path is
 * built, so a failed lookup ends the command before anything changes. List commands use
 * Call::get_all, which reads every page. Role-binding creation checks the subject, looks it up,
 * then checks and builds the scope.
 */
#include "cv-commands/cmds/admin_users.hpp"

#include <fmt/format.h>

#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/lookups.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/views_admin.hpp"
#include "cv-commands/output/views_generic.hpp"
#include "cv-core/selector.hpp"

namespace cv::commands {

namespace {

using core::Json;

/// A delete or member change prints {"ok": true} with JSON output, whatever
/// the server answered.

Exit team_member(const TeamMemberCommand& command, CommandContext& ctx) {
  // Both branches look up the team first and then the user, so an unknown user still costs one
  // team GET but changes nothing.
  return std::visit(
      Overloaded{
          [&](const team_member_cmd::Add& a) -> Exit {
            std::string team = CV_TRY(resolve_team_id(ctx, a.team));
            std::string user = CV_TRY(resolve_user_id(ctx, a.user));
            auto path = CV_TRY(api_path("/api/v1/teams/{}/members/{}", {team, user}));
            // Membership is added with a PUT whose body is an empty object; under JSON output
            // ok_line prints {"ok": true}.
            return run_call(ctx, Call::put(path, Json::object()),
                            ok_line(fmt::format("added {} to {}", a.user, a.team)));
          },
          [&](const team_member_cmd::Remove& a) -> Exit {
            std::string team = CV_TRY(resolve_team_id(ctx, a.team));
            std::string user = CV_TRY(resolve_user_id(ctx, a.user));
            auto path = CV_TRY(api_path("/api/v1/teams/{}/members/{}", {team, user}));
            // The confirmation repeats team and user as typed, even when they were ids.
            return run_call(ctx, Call::del(path), ok_line(fmt::format("removed {} from {}", a.user, a.team)));
          },
      },
      command);
}

// Sends the subject lookup, unless it is given as an id, and then one POST. The scope must be
// exactly one of tenant, owner or selector.
Exit role_binding_create(const role_binding_cmd::Create& a, CommandContext& ctx) {
  // Checked before any request, so a record with neither or both subjects never reaches the
  // server; the result is a usage error.
  if (a.user.has_value() == a.team.has_value()) return std::unexpected(usage_error_from_text("give --user or --team"));
  // The subject is looked up before the scope is checked.
  std::string subject_id = a.user ? CV_TRY(resolve_user_id(ctx, *a.user)) : CV_TRY(resolve_team_id(ctx, *a.team));
  // Counts the scope options given, e.g. --tenant with --owner ops gives 2, which is refused.
  const int scopes = int(a.tenant) + int(a.owner.has_value()) + int(a.selector.has_value());
  // This usage error (exit 2) comes after the subject lookup has already been sent, but before
  // anything is created.
  if (scopes != 1) return std::unexpected(usage_error_from_text("give one of --tenant, --owner TEAM or --selector S"));
  Json scope;
  if (a.tenant) {
    scope = {{"tenant", true}};
  } else if (a.owner) {
    // The owner is sent as typed, e.g. {"owner":"ops"}, with no team lookup.
    scope = {{"owner", *a.owner}};
  } else {
    // A malformed selector such as "=x" fails here with exit 2, after the subject lookup.
    core::Selector selector = CV_TRY(parse_selector_arg(*a.selector));
    // For example, env=prod is sent as {"matchLabels":{"env":"prod"}}.
    scope = {{"selector", core::selector_to_json(selector)}};
  }
  // The times are sent as typed, e.g. "soon" is passed through, and as null when absent.
  Json body = {{"expires_at", text_or_null(a.expires)},
               {"review_due", text_or_null(a.review_due)},
               {"role", a.role},
               {"scope", std::move(scope)},
               {"subject_id", subject_id},
               {"subject_kind", a.user ? "user" : "team"}};
  return run_call(ctx, Call::post("/api/v1/role-bindings", std::move(body)), [](CommandContext& c, const Json& answer) {
    // Prints the answer under JSON output, or "created role binding" with the id, or "-" when the
    // answer has none.
    return render_done(c, answer, fmt::format("created role binding {}", cell_at(answer, "id")));
  });
}

}  // namespace

Exit run_user_command(UserCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const user_cmd::List&) { return run_call(ctx, Call::get_all("/api/v1/users"), table(table_views::user_list)); },
          [&](const user_cmd::Add& a) {
            // The body carries only the username; the confirmation shows the id from the answer,
            // or "-".
            return run_call(ctx, Call::post("/api/v1/users", {{"username", a.username}}),
                            [&](CommandContext& c, const Json& answer) {
                              return render_done(c, answer, fmt::format("added {} ({})", a.username, cell_at(answer, "id")));
                            });
          },
          [&](const user_cmd::Disable& a) -> Exit {
            // The flag becomes the "disabled" field, true for disable, e.g. PATCH
            // {"disabled":true}. The lookup searches with q= and can fail on several matches (exit
            // 2) or none (exit 1), and set_user_enabled prints the confirmation itself.
            CV_TRY(set_user_enabled(ctx, a.user, true));
            return 0;
          },
          [&](const user_cmd::Enable& a) -> Exit {
            // false here sends {"disabled":false}, and an id-form argument skips the lookup.
            CV_TRY(set_user_enabled(ctx, a.user, false));
            return 0;
          },
      },
      command);
}

Exit run_team_command(TeamCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const team_cmd::List&) { return run_call(ctx, Call::get_all("/api/v1/teams"), table(table_views::team_list)); },
          [&](const team_cmd::Show& a) -> Exit {
            // The slug match is case-sensitive, so "OPS" finds nothing and exits 1. An id-form
            // argument, braced or not, is used without a lookup, and an id from the server that is
            // "." or ".." is refused.
            std::string id = CV_TRY(resolve_team_id(ctx, a.team));
            auto path = CV_TRY(api_path("/api/v1/teams/{}", {id}));
            return run_call(ctx, Call::get(path), render_team_show);
          },
          [&](const team_cmd::Create& a) {
            // The display name falls back to the slug. An empty --external-id is sent as "",
            // unlike update, which clears it.
            Json body = {{"display_name", a.display_name.value_or(a.slug)},
                         {"external_id", text_or_null(a.external_id)},
                         {"slug", a.slug}};
            return run_call(ctx, Call::post("/api/v1/teams", std::move(body)), done_line(fmt::format("created team {}", a.slug)));
          },
          [&](const team_cmd::Update& a) -> Exit {
            std::string id = CV_TRY(resolve_team_id(ctx, a.team));
            auto path = CV_TRY(api_path("/api/v1/teams/{}", {id}));
            // Only the options given go into the PATCH, so no options send {}.
            Json body = Json::object();
            if (a.display_name) body["display_name"] = *a.display_name;
            // The empty text clears the external id.
            if (a.external_id) body["external_id"] = a.external_id->empty() ? Json(nullptr) : Json(*a.external_id);
            // The message names the team as typed, which may be an id.
            return run_call(ctx, Call::patch(path, std::move(body)), done_line(fmt::format("updated team {}", a.team)));
          },
          [&](const team_cmd::Delete& a) -> Exit {
            std::string id = CV_TRY(resolve_team_id(ctx, a.team));
            auto path = CV_TRY(api_path("/api/v1/teams/{}", {id}));
            // Under JSON output ok_line prints {"ok": true}, whatever the server answered.
            return run_call(ctx, Call::del(path), ok_line(fmt::format("deleted team {}", a.team)));
          },
          [&](const team_cmd::Member& a) { return team_member(a.command, ctx); },
      },
      command);
}

Exit run_role_binding_command(RoleBindingCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const role_binding_cmd::List& a) {
            // Every page: a binding due for review may sit on a later one.
            return run_call(ctx, Call::get_all(a.due ? "/api/v1/role-bindings?due=true" : "/api/v1/role-bindings"),
                            table(table_views::role_binding_list));
          },
          [&](const role_binding_cmd::Create& a) { return role_binding_create(a, ctx); },
          [&](const role_binding_cmd::Review& a) -> Exit {
            // The id is encoded into one segment, e.g. "a/b" becomes a%2Fb; an empty id is a usage
            // error with nothing sent.
            auto path = CV_TRY(api_path("/api/v1/role-bindings/{}/review", {a.id}));
            // review_due is always sent, as null when --next is absent.
            Json body = {{"review_due", text_or_null(a.next)}};
            // --no-expiry is checked first and sends null. --expires sends its value. With
            // neither, expires_at is left out and the expiry is unchanged.
            if (a.no_expiry) body["expires_at"] = nullptr;
            else if (a.expires) body["expires_at"] = *a.expires;
            // done_line prints the server's answer under JSON output, unlike ok_line, which prints
            // {"ok": true}.
            return run_call(ctx, Call::post(path, std::move(body)), done_line(fmt::format("reviewed role binding {}", a.id)));
          },
          [&](const role_binding_cmd::Delete& a) -> Exit {
            auto path = CV_TRY(api_path("/api/v1/role-bindings/{}", {a.id}));
            // The confirmation names the id as typed, e.g. "rb 1", while the path carries rb%201.
            return run_call(ctx, Call::del(path), ok_line(fmt::format("deleted role binding {}", a.id)));
          },
      },
      command);
}

}  // namespace cv::commands
