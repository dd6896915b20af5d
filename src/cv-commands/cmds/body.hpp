// The common shape of a command body: local checks first, then one request
// at a time, the answer handed to its renderer (which prints the answer's
// JSON with --output json) or one confirmation line, and the exit code 0, or
// 3 where the command names the condition.
//
// A command path is then a few lines:
//
//   CV_TRY(check_selector(a.selector));                      // local checks
//   auto path = CV_TRY(api_path("/api/v1/hosts/{}", {a.host}));
//   return run_call(ctx, Call::del(path), action_line(fmt::format("forgot host {}", a.host)));
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "cv-commands/api/query.hpp"
#include "cv-commands/api/transport.hpp"
#include "cv-commands/context.hpp"
#include "cv-commands/output/table_views.hpp"
#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"

namespace cv::commands {

/// Visits a subcommand variant with one lambda per alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

/// A body's outcome: its exit code (0, or 3), or its error.
using Exit = core::Result<std::uint8_t>;

/// The template with each "{}" replaced by the next segment, percent-encoded
/// as one path segment. An empty segment, "." or ".." is refused (a usage
/// error) so that a value never addresses the collection or another object.
core::Result<std::string> api_path(std::string_view path_template, std::initializer_list<std::string_view> segments);

/// One request of a body.
struct Call {
  ApiMethod method = ApiMethod::GET;
  std::string path;                // with its query
  std::optional<core::Json> body;  // POST, PUT, PATCH
  bool all_pages = false;          // a GET of every page (api_get_all)

  static Call get(std::string path) { return {ApiMethod::GET, std::move(path), std::nullopt, false}; }
  static Call get_all(std::string path) { return {ApiMethod::GET, std::move(path), std::nullopt, true}; }
  static Call post(std::string path, core::Json body) { return {ApiMethod::POST, std::move(path), std::move(body), false}; }
  static Call put(std::string path, core::Json body) { return {ApiMethod::PUT, std::move(path), std::move(body), false}; }
  static Call patch(std::string path, core::Json body) { return {ApiMethod::PATCH, std::move(path), std::move(body), false}; }
  static Call del(std::string path) { return {ApiMethod::DELETE, std::move(path), std::nullopt, false}; }
};

/// Sends the call through the context's transport with the REST helpers.
core::Result<core::Json> send_call(CommandContext& ctx, const Call& call);

/// Prints an answer: a view, a table, or a confirmation line.
using Render = std::function<core::Status(CommandContext& ctx, const core::Json& answer)>;
/// The condition under which a finished body ends with exit code 3.
using ExitThreeWhen = std::function<bool(const core::Json& answer)>;

/// Sends the call, renders its answer, and gives 3 when `exit_three` holds
/// for the answer (the output is printed all the same), else 0.
Exit run_call(CommandContext& ctx, const Call& call, const Render& render, const ExitThreeWhen& exit_three = {});
/// Renders an answer already in hand the same way.
Exit finish(CommandContext& ctx, const core::Json& answer, const Render& render, const ExitThreeWhen& exit_three = {});

/// A request member that is null when the option was not given.
core::Json text_or_null(const std::optional<std::string>& text);

// ---- Renderers ----------------------------------------------------------------
/// A plain result table (the answer itself with JSON output).
Render table(const TableView& view);
/// One confirmation line; with JSON output the answer, or {"ok": true}.
Render done_line(std::string message);
/// One confirmation line; with JSON output {"ok": true, "message": line}.
Render action_line(std::string message);
/// A fixed JSON object with JSON output, else the line.
Render fixed_json_line(core::Json json, std::string message);
/// The line; with JSON output {"ok": true}.
Render ok_line(std::string message);

// ---- Local checks ---------------------------------------------------------------
/// Parses an optional selector text; a text that does not parse is the
/// usage error "invalid selector: {}".
core::Status check_selector(const std::optional<std::string>& selector);

}  // namespace cv::commands
