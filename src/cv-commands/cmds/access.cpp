/*
 * Runs the service-account, token, MCP grant and enrollment-token subcommands. Each public run_*
 * function visits its parsed command variant and turns the chosen alternative into server calls
 * through run_call or send_call, with a renderer that prints a table, the JSON answer or one
 * confirmation line. Service-account and enrollment-token names are first resolved to ids by
 * listing the collection, so a delete or revoke may send several GETs before its DELETE. Creating
 * a token or an enrollment token prints the returned secret alone on standard output and only then
 * a notice on the error stream. Enrollment creation also adds install instructions built from the
 * transport's server URL.
 */
#include "cv-commands/cmds/access.hpp"

#include <fmt/format.h>

#include "cv-commands/agent_url.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/lookups.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/views_fleet.hpp"
#include "cv-commands/output/views_generic.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/url.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace {

using core::Json;

// Collection paths shared by list, create and the name lookup. They are string_views, so each Call
// that needs an owned path gets a std::string copy.
constexpr std::string_view kServiceAccounts = "/api/v1/service-accounts";
constexpr std::string_view kEnrollmentTokens = "/api/v1/enrollment-tokens";

/// A new credential: its text alone on standard output, so that a script
/// captures exactly the secret; the notice goes to the error stream only
/// after that line was written.
core::Status print_credential_once(CommandContext& ctx, const Json& answer, std::string_view notice) {
  // The answer may lack "token" or hold a non-string there. For example, {"token":7} still prints
  // one line, an empty one, so standard output keeps its one-line shape.
  const Json& token = member(answer, "token");
  // CV_TRY returns as soon as the secret line fails to write, so the notice below is never
  // reached. The error stream then stays empty, and nothing claims a token was shown.
  CV_TRY(write_out_line(ctx, token.is_string() ? core::shown_text(token.get_ref<const std::string&>()) : std::string()));
  write_err_line(ctx, notice);
  return {};
}

// Sends one POST, or a lookup GET and then the POST when --service-account is a name; an id-form
// argument is sent without a lookup. expires_at and service_account_id are always in the body, as
// null when not given.
Exit token_create(const token_cmd::Create& a, CommandContext& ctx) {
  Json account = nullptr;
  // An unknown account name ends the command here with exit 1, before any token is created.
  if (a.service_account) account = CV_TRY(resolve_id_in_list(ctx, kServiceAccounts, "name", *a.service_account));
  Json body = {{"expires_at", text_or_null(a.expires)}, {"name", a.name}, {"service_account_id", std::move(account)}};
  // The "roles" key is left out rather than sent empty, and the roles keep the order they were
  // given in, e.g. ["writer","reader"].
  if (!a.roles.empty()) body["roles"] = a.roles;
  return run_call(ctx, Call::post("/api/v1/tokens", std::move(body)), [](CommandContext& c, const Json& answer) {
    // With JSON output the whole answer, secret included, goes to standard output, and no notice
    // is written.
    if (c.json) return print_json(c, answer);
    // cell_at gives "-" for a missing field, so an answer with only a token produces the notice
    // "token - (-): shown once, store it now".
    return print_credential_once(
        c, answer, fmt::format("token {} ({}): shown once, store it now", cell_at(answer, "name"), cell_at(answer, "id")));
  });
}

// Labels are parsed before anything is sent, so "site" or "=x" fails with exit 2 and makes no
// request. A later label with the same key replaces an earlier one, and only the first '=' splits,
// e.g. site=x=y gives "x=y".
Exit enrollment_token_create(const enrollment_token_cmd::Create& a, CommandContext& ctx) {
  auto labels = CV_TRY(parse_key_value_pairs(a.labels));
  // This kind string is both sent as agent_kind and used to pick the install instructions, e.g.
  // "telegraf" or "elastic-agent".
  const std::string kind(value_name(a.kind));
  // Every field is sent even when unset: null for absent text, {} for no labels, false for
  // requires_approval.
  Json body = {{"agent_kind", kind},
               {"expires_at", text_or_null(a.expires)},
               {"host_kind", text_or_null(a.host_kind)},
               {"labels", labels},
               {"max_uses", a.max_uses ? Json(*a.max_uses) : Json(nullptr)},
               {"mode", text_or_null(a.mode)},
               {"name", a.name},
               {"owner", text_or_null(a.owner)},
               {"requires_approval", a.requires_approval}};
  // This uses send_call instead of run_call because the answer must be combined with the install
  // text before printing. A failed call returns before any output.
  Json answer = CV_TRY(send_call(ctx, Call::post(std::string(kEnrollmentTokens), std::move(body))));

  // When the transport has no server URL, the instructions are rendered with an empty agent URL.
  auto server = ctx.transport->server_url();
  const std::string install =
      render_enroll_instructions(kind, server ? core::shown_url(default_agent_url(*server)) : std::string());
  if (ctx.json) {
    // "install" joins an object answer (an empty answer counts as {}); any
    // other answer is printed as it came.
    Json out = answer.is_null() ? Json::object() : answer;
    // Any "install" the server itself returned is replaced. An answer {"install":"old"} prints the
    // locally rendered text instead.
    if (out.is_object()) out["install"] = install;
    CV_TRY(print_json(ctx, out));
    return 0;
  }
  // The notice carries the name and id, a blank line, and then the install instructions, so a
  // script reading standard output still gets only the secret.
  CV_TRY(print_credential_once(ctx, answer,
                               fmt::format("enrollment token {} ({}): shown once\n\n{}", cell_at(answer, "name"),
                                           cell_at(answer, "id"), install)));
  return 0;
}

}  // namespace

// Service-account list reads one page only, while delete resolves names across every page.
Exit run_service_account_command(ServiceAccountCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const service_account_cmd::List&) {
            // A single GET: a next_cursor in the answer is not followed, so the table shows only
            // the first page.
            return run_call(ctx, Call::get(std::string(kServiceAccounts)), table(table_views::service_account_list));
          },
          [&](const service_account_cmd::Create& a) {
            // Description and owner are sent as null when not given, e.g.
            // {"description":null,"name":"ci","owner":null}.
            Json body = {{"description", text_or_null(a.description)}, {"name", a.name}, {"owner", text_or_null(a.owner)}};
            return run_call(ctx, Call::post(std::string(kServiceAccounts), std::move(body)),
                            [&](CommandContext& c, const Json& answer) {
                              // render_done prints the answer under JSON output and the line
                              // otherwise, with "-" when the answer has no id.
                              return render_done(
                                  c, answer, fmt::format("created service account {} ({})", a.name, cell_at(answer, "id")));
                            });
          },
          [&](const service_account_cmd::Delete& a) -> Exit {
            // The name match is case-sensitive and pages through the list with limit=1000 and
            // cursor, so "ci-bot" skips "CI-bot". An unknown name exits 1 with no DELETE, and an
            // id-form argument is used without any lookup.
            std::string id = CV_TRY(resolve_id_in_list(ctx, kServiceAccounts, "name", a.account));
            // api_path makes the id a single encoded segment, e.g. "s 2" becomes s%202.
            auto path = CV_TRY(api_path("/api/v1/service-accounts/{}", {id}));
            // The confirmation names the account as typed, not its id. Under JSON output ok_line
            // prints {"ok": true} whatever the server answered.
            return run_call(ctx, Call::del(path), ok_line(fmt::format("deleted service account {}", a.account)));
          },
      },
      command);
}

// Tokens are revoked by the id as given; no name lookup is made.
Exit run_token_command(TokenCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const token_cmd::List&) { return run_call(ctx, Call::get("/api/v1/tokens"), table(table_views::token_list)); },
          [&](const token_cmd::Create& a) { return token_create(a, ctx); },
          [&](const token_cmd::Revoke& a) -> Exit {
            // api_path refuses ".", "..", and the empty string with exit 2 before any request, and
            // encodes "/" so that "k/1" becomes k%2F1.
            auto path = CV_TRY(api_path("/api/v1/tokens/{}", {a.id}));
            // A refusal such as 412 ends with exit 3 and the server's title, e.g. "error: 412
            // changed".
            return run_call(ctx, Call::del(path), ok_line(fmt::format("revoked token {}", a.id)));
          },
      },
      command);
}

// MCP grants are listed with one GET and revoked by the grant id as given.
Exit run_mcp_grant_command(McpGrantCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const mcp_grant_cmd::List&) {
            return run_call(ctx, Call::get("/api/v1/mcp/grants"), table(table_views::mcp_grant_list));
          },
          [&](const mcp_grant_cmd::Revoke& a) -> Exit {
            // A blank inside the id is sent as %20, while the confirmation prints "g 1" as typed.
            auto path = CV_TRY(api_path("/api/v1/mcp/grants/{}", {a.grant}));
            return run_call(ctx, Call::del(path), ok_line(fmt::format("revoked MCP grant {}", a.grant)));
          },
      },
      command);
}

// Unlike tokens, enrollment tokens are revoked by name as well as by id.
Exit run_enrollment_token_command(EnrollmentTokenCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const enrollment_token_cmd::List&) {
            return run_call(ctx, Call::get(std::string(kEnrollmentTokens)), table(table_views::enrollment_token_list));
          },
          [&](const enrollment_token_cmd::Create& a) { return enrollment_token_create(a, ctx); },
          [&](const enrollment_token_cmd::Revoke& a) -> Exit {
            // The case-sensitive lookup picks "edge" over "Edge", giving e1; an unknown name exits
            // 1 before any DELETE.
            std::string id = CV_TRY(resolve_id_in_list(ctx, kEnrollmentTokens, "name", a.id));
            auto path = CV_TRY(api_path("/api/v1/enrollment-tokens/{}", {id}));
            // Unlike service-account delete, the message names the resolved id, e.g. "revoked
            // enrollment token e1".
            return run_call(ctx, Call::del(path), ok_line(fmt::format("revoked enrollment token {}", id)));
          },
      },
      command);
}

}  // namespace cv::commands
