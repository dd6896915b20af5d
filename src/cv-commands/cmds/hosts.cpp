/*
 * Turns the parsed `hosts`, `host`, `agents` and `placements` arguments into server calls and
 * passes each answer to a renderer or to JSON output. Selectors used as filters are checked before
 * any request is built. Names placed in a path go through api_path. A refused value therefore ends
 * the command with nothing sent. Absent query values leave their key out, and the listing calls
 * read page after page through Call::get_all. The shared CommandContext goes to every call and
 * writer, and its json flag chooses between JSON and rendered text.
 */
#include "cv-commands/cmds/hosts.hpp"

#include <fmt/format.h>

#include "cv-commands/errors.hpp"
#include "cv-commands/output/views_fleet.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/kinds.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace {

// An empty list gives no value, so the query then has no such key at all; two kinds give
// "telegraf,vector".
std::optional<std::string> joined_or_absent(const std::vector<std::string>& texts) {
  if (texts.empty()) return std::nullopt;
  return core::join_strings(texts, ",");
}

// Makes two requests, the host and then the latest revision's files that match this host, and
// prints only after both succeed. If the second request fails, nothing is printed. With JSON
// output both answers go out in one object, under "host" and "files".
Exit host_show(const host_cmd::Show& a, CommandContext& ctx) {
  // Here the host is percent-encoded as one path segment, while the query below carries it as a
  // form-encoded value.
  auto path = CV_TRY(api_path("/api/v1/hosts/{}", {a.host}));
  core::Json host = CV_TRY(send_call(ctx, Call::get(path)));
  core::Json files = CV_TRY(send_call(
      ctx, Call::get(path_with_query("/api/v1/spec/revisions/latest/files", {{"matches_host", a.host}}))));
  if (ctx.json) CV_TRY(print_json(ctx, core::Json{{"host", host}, {"files", files}}));
  else CV_TRY(render_host_show(ctx, host, files));
  return 0;
}

}  // namespace

// Applies the items in order to one object, so a later edit of a key replaces an earlier one:
// "a=1" then "a=2" leaves "a":"2". The first bad item fails the whole call, and no partial object
// is returned.
core::Result<core::Json> manual_label_edits(const std::vector<std::string>& items) {
  core::Json labels = core::Json::object();
  for (const auto& item : items) {
    // "=" is looked for first, so "a-=b" sets the key "a-". The split is at the first "=", so
    // "url=a=b" gives "url":"a=b" and "empty=" gives an empty string.
    if (auto eq = item.find('='); eq != std::string::npos) {
      labels[item.substr(0, eq)] = item.substr(eq + 1);
    } else if (const auto key = core::str_strip_suffix_char(item, '-')) {
      labels[std::string(*key)] = nullptr;
    } else {
      // Anything else, such as "bare", is a usage error, and the command ends with exit code 2.
      return core::fail(usage_error_from_text(fmt::format("expected KEY=VALUE or KEY-, got {}", item)));
    }
  }
  return labels;
}

Exit run_hosts_command(HostsArgs a, CommandContext& ctx) {
  // A selector that does not parse is refused before the path is built.
  CV_TRY(check_selector(a.selector));
  auto path = path_with_query("/api/v1/hosts", {{"selector", a.selector}, {"kind", a.kind}, {"sort", a.sort}});
  return run_call(ctx, Call::get_all(path), table(table_views::hosts));
}

Exit run_host_command(HostCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const host_cmd::Show& a) { return host_show(a, ctx); },
          [&](const host_cmd::Label& a) -> Exit {
            core::Json labels = CV_TRY(manual_label_edits(a.labels));
            auto path = CV_TRY(api_path("/api/v1/hosts/{}", {a.host}));
            // The edits are sent as the "manual_labels" member of a PATCH body, where a null value
            // marks a removal.
            return run_call(ctx, Call::patch(path, {{"manual_labels", labels}}), render_host_labels);
          },
          [&](const host_cmd::Forget& a) -> Exit {
            auto path = CV_TRY(api_path("/api/v1/hosts/{}", {a.host}));
            return run_call(ctx, Call::del(path), action_line(fmt::format("forgot host {}", a.host)));
          },
          [&](const host_cmd::Owner& a) -> Exit {
            // --none and a missing --team both send a null owner. The selector goes into the body
            // as typed, without the check_selector step the listing branches make.
            core::Json owner = a.none || !a.team ? core::Json(nullptr) : core::Json(*a.team);
            return run_call(ctx, Call::post("/api/v1/hosts/owner", {{"selector", a.selector}, {"owner", owner}}),
                            render_host_owner_changed);
          },
      },
      command);
}

Exit run_agents_command(AgentsArgs a, CommandContext& ctx) {
  // With no subcommand the plain filtered listing runs; otherwise the visit below picks summary or
  // pipelines.
  if (!a.command) {
    CV_TRY(check_selector(a.filter.selector));
    auto path = path_with_query("/api/v1/agents", {{"selector", a.filter.selector},
                                                   {"kind", joined_or_absent(core::agent_kind_names(a.filter.kind))},
                                                   {"health", a.filter.health},
                                                   {"sync", a.filter.sync},
                                                   {"version", a.filter.version},
                                                   {"sort", a.sort}});
    return run_call(ctx, Call::get_all(path), render_agents);
  }
  return std::visit(
      Overloaded{
          [&](const agents_cmd::Summary& s) -> Exit {
            CV_TRY(check_selector(s.selector));
            std::optional<std::string> kind;
            // A single kind is sent as its text; with no kind the key is left out.
            if (s.kind) kind = std::string(core::agent_kind_text(*s.kind));
            // group_by joins the --by keys with ",", so "health,version" arrives as one value.
            auto path = path_with_query("/api/v1/agents/summary",
                                        {{"group_by", core::join_strings(s.by, ",")}, {"selector", s.selector}, {"kind", kind}});
            // The renderer also needs the --by keys to lay out the groups. The lambda holds s by
            // reference, and run_call uses it before this branch returns.
            return run_call(ctx, Call::get(path), [&s](CommandContext& c, const core::Json& answer) {
              return render_agents_summary(c, answer, s.by);
            });
          },
          [&](const agents_cmd::Pipelines& p) -> Exit {
            CV_TRY(check_selector(p.selector));
            // minutes and limit are plain numbers, so they are always sent; the tests expect
            // minutes=60 and limit=20 when neither is given.
            auto path = path_with_query("/api/v1/agents/pipelines", {{"measure", p.measure},
                                                                     {"minutes", std::to_string(p.minutes)},
                                                                     {"kind", p.kind},
                                                                     {"selector", p.selector},
                                                                     {"limit", std::to_string(p.limit)}});
            return run_call(ctx, Call::get(path), render_agents_pipelines);
          },
      },
      *a.command);
}

Exit run_placements_command(CommandContext& ctx) {
  return run_call(ctx, Call::get("/api/v1/placements"), render_placements);
}

}  // namespace cv::commands
