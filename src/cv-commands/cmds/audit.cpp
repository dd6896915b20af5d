/*
 * Turns parsed `audit` and `assistant` commands into REST calls and prints their results.
 * run_audit_command and run_assistant_command pick the handler from the command variant. Most
 * handlers build one path and pass a single Call and a renderer to run_call. Setting providers
 * instead sends its own GET, then a conditional PUT through ctx.transport, and renders the answer
 * with finish. Commands that take a file read and parse it before building any request, so a bad
 * file sends nothing.
 */
#include "cv-commands/cmds/audit.hpp"

#include <fmt/format.h>

#include "cv-commands/api/requests.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/views_generic.hpp"

namespace cv::commands {

namespace {

using core::Json;

// Only list and create use this base path as is; update and delete build theirs with api_path so
// that the id is encoded.
constexpr std::string_view kSinks = "/api/v1/audit/sinks";
constexpr std::string_view kProviders = "/api/v1/assistant/providers";

// --object is split at its first slash only, so "team/a/b" gives kind "team" and id "a/b", and
// "/x" gives an empty kind. With no slash the call returns a usage error (exit code 2) before any
// request.
Exit audit_events(const audit_cmd::Events& a, CommandContext& ctx) {
  std::optional<std::string> kind, id;
  if (a.object) {
    auto slash = a.object->find('/');
    if (slash == std::string::npos) return std::unexpected(usage_error_from_text("--object is KIND/ID"));
    kind = a.object->substr(0, slash);
    id = a.object->substr(slash + 1);
  }
  // The filters go into the query in this fixed order, whatever their order on the command line.
  // The tests show that filters left unset are not sent.
  auto path = path_with_query("/api/v1/audit/events", {{"object_kind", kind},
                                                        {"object_id", id},
                                                        {"actor_id", a.actor},
                                                        {"since", a.since},
                                                        {"action", a.action}});
  // get_all follows the paging cursor (limit=1000, then cursor=… from each page), and the rows of
  // every page go into one table.
  return run_call(ctx, Call::get_all(path), table(table_views::audit_events));
}

Exit audit_sink(const AuditSinkCommand& command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const audit_sink_cmd::List&) {
            return run_call(ctx, Call::get(std::string(kSinks)), table(table_views::audit_sink_list));
          },
          [&](const audit_sink_cmd::Create& a) -> Exit {
            // CV_TRY returns the error at once, so no request is built if the file is missing or
            // is not JSON. The parsed value is posted unchanged.
            Json sink = CV_TRY(read_json_file(resolve_cwd_path(ctx, a.file)));
            // The message takes the id from the server's answer, because the file has none.
            return run_call(ctx, Call::post(std::string(kSinks), std::move(sink)), [](CommandContext& c, const Json& answer) {
              return render_done(c, answer, fmt::format("created audit sink {}", cell_at(answer, "id")));
            });
          },
          [&](const audit_sink_cmd::Update& a) -> Exit {
            // The file first: a bad file is reported before any request.
            Json sink = CV_TRY(read_json_file(resolve_cwd_path(ctx, a.file)));
            // The id is encoded in the path ("s 1" becomes s%201), but the message shows it as
            // typed.
            auto path = CV_TRY(api_path("/api/v1/audit/sinks/{}", {a.id}));
            return run_call(ctx, Call::patch(path, std::move(sink)), done_line(fmt::format("updated audit sink {}", a.id)));
          },
          [&](const audit_sink_cmd::Delete& a) -> Exit {
            auto path = CV_TRY(api_path("/api/v1/audit/sinks/{}", {a.id}));
            // In JSON mode ok_line prints {"ok": true} instead of the server's body.
            return run_call(ctx, Call::del(path), ok_line(fmt::format("deleted audit sink {}", a.id)));
          },
      },
      command);
}

/// Replaces the provider list, guarded by the list's ETag so that a change
/// made in between is refused by the server (412) instead of overwritten.
Exit set_providers(const assistant_providers_cmd::Set& a, CommandContext& ctx) {
  Json providers = CV_TRY(read_json_file(resolve_cwd_path(ctx, a.file)));
  // A bare array is wrapped, so [{"name":"a"}] is sent as {"items":[{"name":"a"}]}. An object is
  // sent as it stands.
  if (providers.is_array()) providers = Json{{"items", std::move(providers)}};
  // The GET is sent only for its ETag, and its body is not read. If the GET fails, the PUT is
  // never sent.
  ApiResponse current = CV_TRY(send_checked(*ctx.transport, request_new(ApiMethod::GET, kProviders)));
  ApiRequest put = set_json_body(request_new(ApiMethod::PUT, kProviders), providers);
  // The header is looked up without regard to case. Without an ETag the PUT carries no If-Match
  // and is unconditional.
  if (auto etag = find_header_ci(current.headers, "etag")) put = request_param(std::move(put), "if-match", *etag);
  ApiResponse response = CV_TRY(send_checked(*ctx.transport, std::move(put)));
  // The tests show that an empty body (204) leads to a count of 0, while a body that is not JSON
  // is an error.
  Json answer = CV_TRY(answer_json(response.body));
  const Json& items = member(answer, "items");
  // The count comes from the server's answer, not from the file: one provider sent and three
  // returned prints "set 3 provider(s)".
  const std::size_t count = items.is_array() ? items.size() : 0;
  return finish(ctx, answer, done_line(fmt::format("set {} provider(s)", count)));
}

}  // namespace

Exit run_audit_command(AuditCommand command, CommandContext& ctx) {
  return std::visit(Overloaded{
                        [&](const audit_cmd::Events& a) { return audit_events(a, ctx); },
                        [&](const audit_cmd::Sink& a) { return audit_sink(a.command, ctx); },
                    },
                    command);
}

Exit run_assistant_command(AssistantCommand command, CommandContext& ctx) {
  // std::get throws std::bad_variant_access unless the command holds Providers.
  const auto& providers = std::get<assistant_cmd::Providers>(command).command;
  return std::visit(Overloaded{
                        [&](const assistant_providers_cmd::Get&) {
                          return run_call(ctx, Call::get(std::string(kProviders)), table(table_views::assistant_providers));
                        },
                        [&](const assistant_providers_cmd::Set& a) { return set_providers(a, ctx); },
                    },
                    providers);
}

}  // namespace cv::commands
