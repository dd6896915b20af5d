// `journey explore`: sessions held open on exploration runners, driven one
// script fragment at a time.
#include <fmt/format.h>

#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/journey.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/views_secret_journey.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/document.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

namespace {

// A decimal number of at most 32 bits, with an optional leading "+".
std::optional<std::uint32_t> viewport_number(std::string_view text) {
  // Only the white space around the number is trimmed, so "12 80" still fails the digit check
  // below; the tests show that non-ASCII spaces such as U+00A0 and U+3000 are trimmed as well.
  text = core::trim_white_space(text);
  // At most one "+" is dropped: "++1" leaves "+1", which fails the digit check, and "+" alone
  // leaves an empty text, which is refused next.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // The value is held in 64 bits so the step below cannot wrap: it is at most UINT32_MAX before it
  // is multiplied, so it stays under about 4.3e10.
  std::uint64_t value = 0;
  for (char c : text) {
    if (!core::is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The limit is checked after every digit, so "4294967296" fails at its last digit and
    // "4294967295" passes; leading zeros are accepted, so "007" gives 7.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

core::Json viewport_json(std::uint32_t width, std::uint32_t height) {
  return core::Json{{"width", width}, {"height", height}};
}

core::Result<core::Json> start_body(const explore_cmd::Start& a, CommandContext& ctx) {
  // Both defaults come from the command line: "allow_hosts" starts as the --allow list, and
  // "screenshot" asks for one only when a path to save it to was given.
  core::Json body{{"allow_hosts", a.allow}, {"screenshot", a.screenshot.has_value()}};
  if (a.journey) {
    JourneyFile file = CV_TRY(load_journey_file(ctx, *a.journey));
    if (const auto& browser = file.journey.browser) {
      body["start_url"] = browser->start_url;
      std::vector<std::string> hosts = browser->allow_hosts;
      // The journey's hosts come first and the --allow hosts are appended after them, with no
      // duplicates removed: a journey with ["a"] plus --allow a sends ["a","a"].
      hosts.insert(hosts.end(), a.allow.begin(), a.allow.end());
      body["allow_hosts"] = std::move(hosts);
      if (browser->viewport) body["viewport"] = viewport_json(browser->viewport->width, browser->viewport->height);
    }
    // A journey with both a browser part and a desktop part sets both "start_url" and "app"; only
    // a --url or --app below removes one of them.
    if (const auto& desktop = file.journey.desktop) body["app"] = desktop->app;
  }
  // --url and --app are applied after the journey, so they override it, and each erases the other
  // target: --journey with a browser part plus --app X sends "app" X and no "start_url".
  if (a.url) {
    body["start_url"] = *a.url;
    body.erase("app");
  }
  if (a.app) {
    body["app"] = *a.app;
    body.erase("start_url");
  }
  if (!body.contains("start_url") && !body.contains("app"))
    return core::fail("journey explore start needs URL, --app NAME or --journey FILE");
  // --viewport is parsed after the journey, so it replaces the journey's viewport; a malformed
  // value fails only after the journey file has been read and checked.
  if (a.viewport) body["viewport"] = CV_TRY(parse_viewport_arg(*a.viewport));
  if (a.runner) body["runner"] = *a.runner;
  return body;
}

// The session to act on: the one given, else the only open one.
core::Result<std::string> find_explore_session(const std::optional<std::string>& session, CommandContext& ctx) {
  // A given session is used as it is, without sending any request.
  if (session) return *session;
  core::Json answer = CV_TRY(api_get(ctx.transport, "/api/v1/explore-sessions"));
  const core::Json& items = member(answer, "items");
  // A missing or non-array "items" counts as no open session.
  std::size_t count = items.is_array() ? items.size() : 0;
  if (count == 0) return core::fail("no open exploration session: journey explore start URL");
  // A session is picked on its own only when exactly one is open; with two or more, the message
  // gives their count, as in "2 open exploration sessions: ...".
  if (count > 1) return core::failf("{} open exploration sessions: pass --session (journey explore list)", count);
  std::string id = text_at(items[0], "id");
  // An item with an empty id is refused here, so it is never put into a request path.
  if (id.empty()) return core::fail("the open exploration session has no id: pass --session");
  return answer_id(std::move(id));
}

// The screenshot is taken out of the answer before either kind of output, so neither the JSON nor
// the text view prints its base64; in JSON mode the written path is added as "screenshot_file".
Exit save_explore_output(core::Json answer, CommandContext& ctx, const std::optional<fs::path>& screenshot) {
  auto file = CV_TRY(save_screenshot(ctx, answer, screenshot, decode_evidence_base64));
  if (ctx.json) {
    if (file) answer["screenshot_file"] = file->string();
    CV_TRY(print_json(ctx, answer));
  } else {
    CV_TRY(write_out_fmt(ctx, format_explore_answer(answer)));
    if (file) CV_TRY(write_out_line(ctx, fmt::format("wrote {}", core::shown_text(file->string()))));
  }
  // The exit code is computed after printing, so a result that is not "passed" still shows its
  // output and then exits with 3.
  return journey_result_exit_code(answer);
}

// Runs a fragment (empty: only reads the page) in the session.
Exit explore_do(const std::optional<std::string>& session, std::string script,
                const std::optional<fs::path>& screenshot, CommandContext& ctx) {
  // Without --session, this sends a GET of the session list before the POST below.
  std::string id = CV_TRY(find_explore_session(session, ctx));
  auto path = CV_TRY(api_path("/api/v1/explore-sessions/{}/do", {id}));
  // A snapshot arrives here with an empty script, which only reads the page; "screenshot" is true
  // only when a path to save it was given.
  core::Json body{{"script", std::move(script)}, {"screenshot", screenshot.has_value()}};
  core::Json answer = CV_TRY(api_post(ctx.transport, path, std::move(body)));
  return save_explore_output(std::move(answer), ctx, screenshot);
}

}  // namespace

core::Result<core::Json> parse_viewport_arg(std::string_view text) {
  // The text is split at the first "x" or "X": "1280x800x2" gives width "1280" and height "800x2",
  // which fails. A text with neither letter fails at once, and every failure gives the same usage
  // error.
  std::size_t x = text.find_first_of("xX");
  if (x != std::string_view::npos) {
    auto width = viewport_number(text.substr(0, x));
    auto height = viewport_number(text.substr(x + 1));
    if (width && height) return viewport_json(*width, *height);
  }
  return std::unexpected(viewport_option_error(text));
}

Exit run_explore_command(ExploreCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const explore_cmd::Start& a) -> Exit {
            // A journey file that fails its check, or a missing target, ends the command before
            // any request is sent.
            core::Json body = CV_TRY(start_body(a, ctx));
            core::Json answer = CV_TRY(api_post(ctx.transport, "/api/v1/explore-sessions", std::move(body)));
            return save_explore_output(std::move(answer), ctx, a.screenshot);
          },
          [&](const explore_cmd::Do& a) -> Exit {
            // Exactly one of SCRIPT and --file is needed: both given, or neither, is refused.
            if (a.script.has_value() == a.file.has_value())
              return core::fail("journey explore do needs SCRIPT or --file F");
            // A fragment of a journey script is no longer than a script.
            std::string script = a.script ? *a.script
                                          : CV_TRY(read_text_file(resolve_cwd_path(ctx, *a.file), spec::max_spec_string_bytes));
            return explore_do(a.session, std::move(script), a.screenshot, ctx);
          },
          [&](const explore_cmd::Snapshot& a) { return explore_do(a.session, "", a.screenshot, ctx); },
          [&](const explore_cmd::Stop& a) -> Exit {
            std::string id = CV_TRY(find_explore_session(a.session, ctx));
            auto path = CV_TRY(api_path("/api/v1/explore-sessions/{}", {id}));
            CV_TRY(api_delete(ctx.transport, path));
            // The id may be the server's, from its list of sessions.
            if (!ctx.json) CV_TRY(write_out_line(ctx, fmt::format("stopped {}", core::shown_text(id))));
            // In JSON mode a stop prints nothing and exits with 0.
            return 0;
          },
          [&](const explore_cmd::List&) {
            return run_call(ctx, Call::get("/api/v1/explore-sessions"), table(table_views::explore_sessions));
          },
          [&](const explore_cmd::Runners&) {
            return run_call(ctx, Call::get("/api/v1/explore-runners"), table(table_views::explore_runners));
          },
          [&](const explore_cmd::Pair&) {
            return run_call(ctx, Call::post("/api/v1/explore-pairings", core::Json::object()), render_explore_pairing);
          },
      },
      command);
}

}  // namespace cv::commands
