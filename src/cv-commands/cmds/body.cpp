/*
 * Builds and runs the single request of a command body and turns its answer into output and an
 * exit code. api_path fills a path template, a Call names the method, path and body, and send_call
 * maps the method to a REST helper on ctx.transport. run_call chains send_call into finish, which
 * renders the answer and then chooses exit code 0 or 3. The Render factories return closures that
 * print either the answer or a fixed line, switching to JSON when ctx.json is set.
 */
#include "cv-commands/cmds/body.hpp"

#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/fleet_helpers.hpp"
#include "cv-commands/output/views_generic.hpp"
#include "cv-commands/output/writers.hpp"

namespace cv::commands {

// Scans left to right: text before each "{}" is copied as is, and the hole takes the next segment
// run through encode_path_segment, whose error returns at once. For "/api/v1/hosts/{}" with one
// segment, the hole is found at offset 14, so "/api/v1/hosts/" is copied, the encoded segment
// follows, pos becomes 16 and the empty tail is appended.
core::Result<std::string> api_path(std::string_view path_template, std::initializer_list<std::string_view> segments) {
  std::string out;
  auto next = segments.begin();
  std::size_t pos = 0;
  while (true) {
    std::size_t hole = path_template.find("{}", pos);
    if (hole == std::string_view::npos) break;
    out.append(path_template.substr(pos, hole - pos));
    if (next == segments.end()) return core::fail("path template has more holes than values");
    out += CV_TRY(encode_path_segment(*next));
    ++next;
    pos = hole + 2;
  }
  out.append(path_template.substr(pos));
  return out;
}

core::Result<core::Json> send_call(CommandContext& ctx, const Call& call) {
  switch (call.method) {
    case ApiMethod::GET:
      return call.all_pages ? api_get_all(ctx.transport, call.path) : api_get(ctx.transport, call.path);
    case ApiMethod::POST:
      // A write with no body sends an empty JSON object rather than no body at all.
      return api_post(ctx.transport, call.path, call.body.value_or(core::Json::object()));
    case ApiMethod::PUT:
      return api_put(ctx.transport, call.path, call.body.value_or(core::Json::object()));
    case ApiMethod::PATCH:
      return api_patch(ctx.transport, call.path, call.body.value_or(core::Json::object()));
    case ApiMethod::DELETE:
      return api_delete(ctx.transport, call.path);
  }
  // Reached only for a method value outside the named cases, since each named case returns.
  return core::fail("unknown request method");
}

Exit finish(CommandContext& ctx, const core::Json& answer, const Render& render, const ExitThreeWhen& exit_three) {
  CV_TRY(render(ctx, answer));
  // Rendering comes first, so a render error returns before the exit condition is tested; an empty
  // exit_three always gives 0.
  return static_cast<std::uint8_t>(exit_three && exit_three(answer) ? 3 : 0);
}

Exit run_call(CommandContext& ctx, const Call& call, const Render& render, const ExitThreeWhen& exit_three) {
  core::Json answer = CV_TRY(send_call(ctx, call));
  return finish(ctx, answer, render, exit_three);
}

Render table(const TableView& view) {
  // The closure holds view by reference, so the view must outlive every call of the returned
  // Render.
  return [&view](CommandContext& ctx, const core::Json& answer) { return render_table_view(ctx, answer, view); };
}

Render done_line(std::string message) {
  return [message = std::move(message)](CommandContext& ctx, const core::Json& answer) {
    return render_done(ctx, answer, message);
  };
}

Render action_line(std::string message) {
  // The answer is ignored; only the message reaches the output.
  return [message = std::move(message)](CommandContext& ctx, const core::Json&) {
    return print_action_result(ctx, message);
  };
}

Render fixed_json_line(core::Json json, std::string message) {
  return [json = std::move(json), message = std::move(message)](CommandContext& ctx, const core::Json&) {
    if (ctx.json) return print_json(ctx, json);
    return write_out_line(ctx, message);
  };
}

Render ok_line(std::string message) { return fixed_json_line(core::Json{{"ok", true}}, std::move(message)); }

core::Json text_or_null(const std::optional<std::string>& text) {
  return text ? core::Json(*text) : core::Json(nullptr);
}

core::Status check_selector(const std::optional<std::string>& selector) {
  // An absent selector passes; a given one is parsed only to surface its error, and the parsed
  // value is dropped.
  if (selector) CV_TRY(parse_selector_arg(*selector));
  return {};
}

}  // namespace cv::commands
