/*
 * Runs the preview commands validate, render, explain and impact. Each posts a body built from the
 * working copy around the command's directory to an /api/v1/preview endpoint. The overlay in that
 * body holds the copy's base revision and its changed files, read while a shared lock holds the
 * copy. render and explain add a target that names either one agent, or a host with kind and
 * version. validate and render return exit code 3 when the answer shows failure, and 0 otherwise.
 */
#include "cv-commands/cmds/preview.hpp"

#include <fmt/format.h>

#include <set>

#include "cv-commands/api/rest.hpp"
#include "cv-commands/cmds/operations.hpp"
#include "cv-commands/cmds/workcopy.hpp"
#include "cv-commands/diagnostic_line.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/held_working_copy.hpp"
#include "cv-commands/output/answer_items.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/views_preview.hpp"
#include "cv-commands/output/views_revision.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-commands/workcopy/file_items.hpp"
#include "cv-commands/workcopy/spec_paths.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

namespace {

// The overlay of a working copy already found (or of none).
core::Result<Json> overlay_of(const std::optional<WorkingCopy>& wc, bool base_alone, const CanonicalText& canonical) {
  // With no working copy the overlay is an empty object, with no base_revision and no changes.
  Json overlay = Json::object();
  if (!wc) return overlay;
  TreeChanges changes;
  // base_alone still sends the base revision, with an empty change list.
  if (!base_alone) changes = CV_TRY(working_copy_changes(*wc, canonical));
  overlay["base_revision"] = wc->base.revision;
  overlay["changes"] = file_content_items(changes);
  return overlay;
}

// The --paths filters of validate as spec paths, sorted and distinct; each
// must name a file or directory of the working copy.
core::Result<std::vector<std::string>> validate_filters(const CommandContext& ctx, const std::optional<WorkingCopy>& wc,
                                                        const std::vector<std::string>& paths) {
  if (!wc) {
    // Paths without a working copy are a usage error; no paths simply means no filters.
    if (!paths.empty()) return core::fail(usage_error_from_text("paths need a working copy"));
    return std::vector<std::string>();
  }
  // A set sorts and drops duplicates, so two spellings of one path count once.
  std::set<std::string> relative;
  for (const auto& p : paths) relative.insert(CV_TRY(relative_path_in_working_copy(*wc, ctx.cwd, p)));
  for (const auto& rel : relative) {
    std::error_code ec;
    // An error from exists counts as missing, and the first missing path in sorted order is
    // reported.
    if (!fs::exists(wc->root / rel, ec))
      return std::unexpected(missing_in_working_copy_error(rel));
  }
  return std::vector<std::string>(relative.begin(), relative.end());
}

CanonicalText preview_canonical() { return spec_file_check().canonical(); }

// The working copy around the command's directory, if any, as the shared
// lock holds it.
core::Result<std::optional<WorkingCopy>> read_working_copy(CommandContext& ctx,
                                                           std::optional<HeldWorkingCopy>& held) {
  // The shared lock lives in held, so it lasts as long as the caller keeps held. The WorkingCopy
  // returned is copied out of it.
  held = CV_TRY(hold_working_copy_if_any(ctx, LockMode::shared));
  if (!held) return std::optional<WorkingCopy>();
  return std::optional<WorkingCopy>(held->wc);
}

}  // namespace

core::Result<Json> read_preview_files(CommandContext& ctx, bool base_alone, const CanonicalText& canonical) {
  // held lives until this function returns, so the lock also covers the reading of changes in
  // overlay_of.
  std::optional<HeldWorkingCopy> held;
  std::optional<WorkingCopy> wc = CV_TRY(read_working_copy(ctx, held));
  return overlay_of(wc, base_alone, canonical);
}

core::Result<Json> resolve_preview_target(CommandContext& ctx, std::string_view host, std::optional<AgentKind> kind,
                                          const std::optional<std::string>& version) {
  HostAgents read = CV_TRY(read_host_agents(ctx, host));
  const Json& agents = member(read.host, "agents");
  std::string kind_name;
  if (kind) {
    kind_name = value_name(*kind);
  } else {
    // With no --kind, the agents' distinct kind names must number exactly one; none or several is
    // a usage error.
    std::set<std::string> kinds = sort_texts_dedup(agents);
    if (kinds.empty()) return core::fail(usage_error_from_text(fmt::format("host {} has no agents; give --kind", host)));
    if (kinds.size() > 1)
      return core::fail(usage_error_from_text(fmt::format("host {} has several agent kinds; give --kind", host)));
    kind_name = *kinds.begin();
  }
  std::vector<const Json*> selected = filter_json_by_kind(agents, kind_name);
  // With exactly one agent of the kind and no version, the target is that agent's id. Otherwise it
  // is host name, kind and version, the version null when not given: two vector agents with no
  // --version give that second form.
  if (!version && selected.size() == 1) return Json{{"agent_id", member(*selected.front(), "id")}};
  return Json{{"host", member(read.host, "name")},
              {"agent_kind", kind_name},
              {"agent_version", version ? Json(*version) : Json(nullptr)}};
}

Exit run_validate_command(ValidateArgs args, CommandContext& ctx) {
  std::optional<HeldWorkingCopy> held;
  std::optional<WorkingCopy> wc = CV_TRY(read_working_copy(ctx, held));
  // validate always sends the changes, never the base alone.
  Json body = CV_TRY(overlay_of(wc, false, preview_canonical()));
  // The filters are not sent; they only narrow the report rendered from the answer.
  std::vector<std::string> filters = CV_TRY(validate_filters(ctx, wc, args.paths));
  body["levels"] = Json::array({"syntax", "spec", "schema"});
  Json answer = CV_TRY(api_post(ctx.transport, "/api/v1/preview/validate", std::move(body)));
  const bool ok = core::member_is_true(answer, "ok");
  CV_TRY(render_validation_report(ctx, answer, filters, ok));
  // A missing or false "ok" gives exit 3, after the report has been written.
  return static_cast<std::uint8_t>(ok ? 0 : 3);
}

Exit run_render_command(RenderArgs args, CommandContext& ctx) {
  Json body = CV_TRY(read_preview_files(ctx, args.base, preview_canonical()));
  body["target"] = CV_TRY(resolve_preview_target(ctx, args.host, args.kind, args.version));
  Json answer = CV_TRY(api_post(ctx.transport, "/api/v1/preview/render", std::move(body)));
  std::vector<spec::Diagnostic> diagnostics = diagnostics_from_json(member(answer, "diagnostics"));
  bool has_error = false;
  for (const auto& d : diagnostics) has_error = has_error || d.severity == spec::Severity::error;
  const bool no_artifact = member(answer, "artifact_hash").is_null();
  // In JSON mode the whole answer is printed, and no diagnostic lines go to the error stream.
  if (ctx.json) {
    CV_TRY(print_json(ctx, answer));
  } else {
    // The rendered configuration, to be saved: written as it came (shown by
    // the one rule on a terminal).
    CV_TRY(write_out_document(ctx, text_at(answer, "content")));
    for (const auto& d : diagnostics) write_err_line(ctx, format_diagnostic_line(d));
  }
  // Exit 3 needs both an error diagnostic and a null artifact_hash. Errors that still came with an
  // artifact, or no errors at all, give 0.
  return static_cast<std::uint8_t>(has_error && no_artifact ? 3 : 0);
}

Exit run_explain_command(ExplainArgs args, CommandContext& ctx) {
  Json body = CV_TRY(read_preview_files(ctx, args.base, preview_canonical()));
  body["target"] = CV_TRY(resolve_preview_target(ctx, args.host, args.kind, std::nullopt));
  // The key to explain goes in "path", and the target never names a version.
  body["path"] = args.key;
  return run_call(ctx, Call::post("/api/v1/preview/explain", std::move(body)), render_explain);
}

Exit run_impact_command(ImpactArgs args, CommandContext& ctx) {
  Json body = CV_TRY(read_preview_files(ctx, false, preview_canonical()));
  // Several --by values are sent as one comma-joined group_by; with none, no group_by is sent.
  if (!args.by.empty()) body["group_by"] = core::join_strings(args.by, ",");
  return run_call(ctx, Call::post("/api/v1/preview/impact", std::move(body)),
                  [&](CommandContext& c, const Json& answer) { return render_impact(c, answer, args.by); });
}

}  // namespace cv::commands
