#include "cv-commands/cmds/changeset.hpp"

#include <fmt/format.h>

#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/change_set_ref.hpp"
#include "cv-commands/cmds/operations.hpp"
#include "cv-commands/cmds/workcopy.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/held_working_copy.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/views_generic.hpp"
#include "cv-commands/output/views_revision.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-commands/workcopy/file_items.hpp"
#include "cv-commands/workcopy/merge3.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace {

namespace cs_cmd = changeset_cmd;

// The validation operation to its end; one that failed is the error
// "validation failed to run: {}" with its error's detail text, else the
// compact JSON of its error.
core::Status wait_for_validation(CommandContext& ctx, const Json& operation) {
  Json done = CV_TRY(wait_for_operation(ctx, operation));
  if (text_at(done, "state") != "failed") return {};
  const Json& error = member(done, "error");
  const Json& detail = member(error, "detail");
  return core::failf("validation failed to run: {}",
                     core::shown_text(detail.is_string() ? detail.get<std::string>() : core::json_compact(error)));
}

// A change set passed its validation when the server ran it to "ok" and
// marked the change set validated.
bool validation_passed(const Json& change_set) {
  return core::member_is_true(member(change_set, "validation"), "ok") && core::member_is_true(change_set, "validated");
}

// ---- subcommands other than submit -------------------------------------------

// {cs} of a subcommand whose CS may be left to the working copy.
core::Result<std::string> resolved_change_set_path(CommandContext& ctx, const std::optional<std::string>& cs) {
  std::string reference = CV_TRY(resolve_change_set_ref(ctx, cs));
  return change_set_path(reference);
}

Exit validate_change_set(CommandContext& ctx, const cs_cmd::Validate& a) {
  std::string path = CV_TRY(resolved_change_set_path(ctx, a.cs));
  Json operation = CV_TRY(api_post(ctx.transport, path + "/validate", Json::object()));
  if (ctx.no_wait) return finish(ctx, operation, render_id_line);
  CV_TRY(wait_for_validation(ctx, operation));
  Json change_set = CV_TRY(api_get(ctx.transport, path));
  const bool passed = validation_passed(change_set);
  CV_TRY(render_changeset_validation(ctx, change_set, passed));
  return static_cast<std::uint8_t>(passed ? 0 : 3);
}

Exit revert_revision(CommandContext& ctx, const cs_cmd::Revert& a) {
  Json body{{"revert_revision", a.rev}, {"title", a.message}, {"external_ref", text_or_null(a.external_ref)}};
  Json draft = CV_TRY(api_post(ctx.transport, "/api/v1/change-sets", std::move(body)));
  CV_TRY(render_changeset_reverted(ctx, draft, a.rev, change_set_link(ctx, member(draft, "number"))));
  return 0;
}

Exit list_change_sets(CommandContext& ctx, const cs_cmd::List& a) {
  std::optional<std::string> author;
  if (a.mine) {
    Json me = CV_TRY(api_get(ctx.transport, "/api/v1/me"));
    if (const Json& id = member(me, "id"); id.is_string()) author = id.get<std::string>();
  }
  QueryPairs query{{"state", a.state},
                   {"author", author},
                   {"needs_review_by_me", a.needs_review ? std::optional<std::string>("true") : std::nullopt}};
  return run_call(ctx, Call::get_all(path_with_query("/api/v1/change-sets", query)), render_changeset_list);
}

Exit show_change_set(CommandContext& ctx, const cs_cmd::Show& a) {
  std::string path = CV_TRY(resolved_change_set_path(ctx, a.cs));
  Json change_set = CV_TRY(api_get(ctx.transport, path));
  Json reviews = CV_TRY(api_get(ctx.transport, path + "/reviews"));
  if (ctx.json) {
    CV_TRY(print_json(ctx, Json{{"change_set", change_set}, {"reviews", reviews}}));
  } else {
    std::string link = change_set_link(ctx, member(change_set, "number"));
    CV_TRY(write_out_fmt(ctx, render_changeset_show(change_set, reviews, link)));
  }
  return 0;
}

Exit review_change_set(CommandContext& ctx, const cs_cmd::Review& a) {
  std::string path = CV_TRY(change_set_path(a.cs));
  Json change_set = CV_TRY(api_get(ctx.transport, path));
  Json body{{"decision", value_name(a.decision)}, {"digest", member(change_set, "digest")}};
  if (a.message) body["comment"] = *a.message;
  if (!a.acting_as.empty()) body["acting_teams"] = a.acting_as;
  Json review = CV_TRY(api_post(ctx.transport, path + "/reviews", std::move(body)));
  CV_TRY(render_changeset_reviewed(ctx, review, change_set));
  return 0;
}

Exit merge_change_set(CommandContext& ctx, const cs_cmd::Merge& a) {
  std::string path = CV_TRY(resolved_change_set_path(ctx, a.cs));
  Json change_set = CV_TRY(api_get(ctx.transport, path));
  Json body{{"digest", member(change_set, "digest")}, {"start_rollout", a.rollout}};
  Json merged = CV_TRY(api_post(ctx.transport, path + "/merge", std::move(body)));
  CV_TRY(render_changeset_merged(ctx, merged, change_set));
  return 0;
}

Exit close_change_set(CommandContext& ctx, const cs_cmd::Close& a) {
  std::string reference = CV_TRY(resolve_change_set_ref(ctx, a.cs));
  std::string path = CV_TRY(change_set_path(reference));
  return run_call(ctx, Call::post(path + "/close", Json::object()),
                  fixed_json_line(Json{{"closed", reference}}, "closed " + reference));
}

// ---- submit --------------------------------------------------------------------

// The record of a change-set answer: a change set without a non-empty text
// "id" and an integer "number" would be recorded as nothing and addressed
// as the collection itself, so such an answer ends the run.
core::Result<ChangeSetRef> change_set_record(const Json& change_set) {
  const Json& id = member(change_set, "id");
  std::optional<std::int64_t> number = as_int64(member(change_set, "number"));
  if (!id.is_string() || id.get_ref<const std::string&>().empty() || !number)
    return core::failf("the server's change set has no id and number: {}",
                       core::shown_text(core::json_compact(change_set)));
  const Json& state = member(change_set, "state");
  return ChangeSetRef{id.get<std::string>(), *number,
                      state.is_string() ? std::optional<std::string>(state.get<std::string>()) : std::nullopt};
}

// The recorded change set as the server has it, unless it is gone or
// finished ("merged", "closed").
core::Result<std::optional<Json>> open_recorded_change_set(CommandContext& ctx, const ChangeSetRef& recorded) {
  std::string path = CV_TRY(change_set_path(recorded.id));
  std::optional<Json> answer = CV_TRY(api_get_optional(ctx.transport, path));
  if (!answer) return answer;
  const Json& state = member(*answer, "state");
  if (state == "merged" || state == "closed") return std::optional<Json>();
  return answer;
}

// Brings an existing change set in line with the working copy; gives the
// change set as the server then has it.
core::Result<Json> update_change_set(CommandContext& ctx, const WorkingCopy& wc, const Json& existing,
                                     const TreeChanges& changes, const SpecTree& base, const std::string& message,
                                     const std::optional<std::string>& external_ref) {
  ChangeSetRef record = CV_TRY(change_set_record(existing));
  std::string path = CV_TRY(change_set_path(record.id));
  if (as_int64(member(existing, "base_revision")) != wc.base.revision)
    CV_TRY(api_post(ctx.transport, path + "/rebase", Json{{"onto", wc.base.revision}}));
  Json files = CV_TRY(api_get(ctx.transport, path + "/files?include_content=false"));

  // The local changes, then every file the change set touches that the
  // working copy no longer changes, put back to its base text (or removed
  // when the base has no such file).
  std::vector<Json> entries = file_content_items(changes);
  if (const Json& items = member(files, "items"); items.is_array())
    for (const auto& item : items) {
      std::string file = text_at(item, "path");
      if (changes.contains(file)) continue;
      auto in_base = base.find(file);
      entries.push_back(Json{{"path", file}, {"content", in_base != base.end() ? Json(in_base->second) : Json(nullptr)}});
    }
  if (!entries.empty()) CV_TRY(api_patch(ctx.transport, path + "/files", Json{{"changes", std::move(entries)}}));

  Json metadata = Json::object();
  if (member(existing, "title") != Json(message)) metadata["title"] = message;
  if (external_ref && member(existing, "external_ref") != Json(*external_ref)) metadata["external_ref"] = *external_ref;
  if (!metadata.empty()) CV_TRY(api_patch(ctx.transport, path, std::move(metadata)));
  return api_get(ctx.transport, path);
}

// Files still holding a conflict block of a rebase or of an update's merge
// are not the user's finished work: none is sent, each is named.
core::Status refuse_conflicted_files(const TreeChanges& changes) {
  std::vector<std::string> conflicted;
  for (const auto& [path, text] : changes)
    if (text && holds_conflict_block(*text)) conflicted.push_back(core::shown_text(path));
  if (conflicted.empty()) return {};
  return core::fail(usage_error_from_text(fmt::format("conflict markers remain in {}: resolve them, then submit again",
                                                      core::join_strings(conflicted, ", "))));
}

// The working copy, held exclusively, and its submit lock, taken first and
// kept for the whole command: one submit at a time.
struct HeldForSubmit {
  WorkingCopyLock submitting;
  HeldWorkingCopy held;
};

core::Result<HeldForSubmit> hold_for_submit(CommandContext& ctx) {
  std::optional<WorkingCopy> found = CV_TRY(find_working_copy(ctx.cwd));
  if (!found) return std::unexpected(not_in_working_copy());
  WorkingCopyLock submitting = CV_TRY(lock_submissions(found->root, lock_wait(ctx)));
  std::optional<HeldWorkingCopy> held = CV_TRY(open_working_copy(found->root, LockMode::exclusive, lock_wait(ctx)));
  if (!held) return std::unexpected(not_in_working_copy());
  return HeldForSubmit{std::move(submitting), std::move(*held)};
}

}  // namespace

Exit submit_change_set(CommandContext& ctx, const std::string& message, const std::optional<std::string>& external_ref,
                       const CanonicalText& canonical) {
  HeldForSubmit locks = CV_TRY(hold_for_submit(ctx));
  HeldWorkingCopy& held = locks.held;
  WorkingCopy& wc = held.wc;
  TreeChanges changes = CV_TRY(working_copy_changes(wc, canonical));
  CV_TRY(refuse_conflicted_files(changes));
  SpecTree base = CV_TRY(read_base_snapshot(wc));
  // base.json is written again before anything is sent: a change set the
  // server creates must not go unrecorded for a file that cannot be written.
  CV_TRY(write_base_info(wc));
  // The requests wait for the server under the shared lock: other commands
  // may read the working copy meanwhile (`status` never waits for the
  // network), none may change it.
  CV_TRY(held.lock.change_mode(LockMode::shared, lock_wait(ctx)));

  std::optional<Json> existing;
  if (wc.base.change_set) existing = CV_TRY(open_recorded_change_set(ctx, *wc.base.change_set));
  Json change_set;
  if (existing) {
    change_set = CV_TRY(update_change_set(ctx, wc, *existing, changes, base, message, external_ref));
  } else {
    if (changes.empty()) return core::fail("nothing to submit: the working copy has no changes");
    Json body{{"title", message},
              {"external_ref", text_or_null(external_ref)},
              {"base_revision", wc.base.revision},
              {"changes", file_content_items(changes)}};
    change_set = CV_TRY(api_post(ctx.transport, "/api/v1/change-sets", std::move(body)));
  }
  const ChangeSetRef record = CV_TRY(change_set_record(change_set));
  // Recorded under the exclusive lock, taken only for that. Taking it gives
  // up the shared lock for a moment, in which another command (never
  // another submit: the submit lock keeps those out) may have moved the
  // working copy: then the change set is not recorded there.
  auto recorded = [&]() -> core::Status {
    CV_TRY(held.lock.change_mode(LockMode::exclusive, lock_wait(ctx)));
    std::optional<WorkingCopy> now = CV_TRY(read_working_copy_at(wc.root));
    if (!now || now->base != wc.base) return core::fail("it was changed by another command meanwhile");
    wc.base.change_set = record;
    return write_base_info(wc);
  }();
  if (!recorded)
    return core::fail(std::move(recorded).error().context(
        fmt::format("CS-{} ({}) is on the server, but the working copy could not record it", record.number,
                    change_set_link(ctx, member(change_set, "number")))));
  std::string path = CV_TRY(change_set_path(record.id));
  // The validation may take minutes: other commands may read the working
  // copy meanwhile, none may change it.
  CV_TRY(held.lock.change_mode(LockMode::shared, lock_wait(ctx)));

  const Json& files_changed = member(change_set, "files_changed");
  write_err_line(ctx, fmt::format("CS-{}: {} file(s)", record.number, core::shown_text(core::json_compact(files_changed))));
  if (as_int64(files_changed) == 0)
    return core::failf("nothing to submit: CS-{} has no changes against r{}", record.number, wc.base.revision);

  Json operation = CV_TRY(api_post(ctx.transport, path + "/validate", Json::object()));
  if (ctx.no_wait) {
    if (ctx.json) {
      CV_TRY(print_json(ctx, Json{{"change_set", change_set}, {"operation", operation}}));
    } else {
      CV_TRY(write_out_fmt(ctx, fmt::format("CS-{}: validating, operation {}; submit again to submit\n{}\n",
                                            record.number, shown_at(operation, "id"),
                                            change_set_link(ctx, member(change_set, "number")))));
    }
    return 0;
  }
  CV_TRY(wait_for_validation(ctx, operation));
  Json validated = CV_TRY(api_get(ctx.transport, path));
  if (!validation_passed(validated)) {
    CV_TRY(render_changeset_validation(ctx, validated, false));
    return 3;
  }
  Json submitted = CV_TRY(api_post(ctx.transport, path + "/submit", Json{{"digest", member(validated, "digest")}}));
  const Json& state = member(submitted, "state");
  // The state goes into base.json as it is now, and only while it still
  // records this change set; the exclusive lock is taken for that alone.
  auto state_recorded = [&]() -> core::Status {
    CV_TRY(held.lock.change_mode(LockMode::exclusive, lock_wait(ctx)));
    std::optional<WorkingCopy> now = CV_TRY(read_working_copy_at(wc.root));
    if (now && now->base.change_set && now->base.change_set->id == record.id) {
      now->base.change_set->state =
          state.is_string() ? std::optional<std::string>(state.get<std::string>()) : std::nullopt;
      CV_TRY(write_base_info(*now));
    }
    return {};
  }();
  if (!state_recorded)
    return core::fail(std::move(state_recorded).error().context(
        fmt::format("CS-{} was submitted, but the working copy could not record its state", record.number)));
  CV_TRY(render_changeset_submitted(ctx, submitted, change_set_link(ctx, member(submitted, "number"))));
  return 0;
}

Exit run_changeset_command(ChangesetCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](cs_cmd::Submit& a) {
            return submit_change_set(ctx, a.message, a.external_ref, spec_file_check().canonical());
          },
          [&](cs_cmd::Validate& a) { return validate_change_set(ctx, a); },
          [&](cs_cmd::Revert& a) { return revert_revision(ctx, a); },
          [&](cs_cmd::List& a) { return list_change_sets(ctx, a); },
          [&](cs_cmd::Show& a) { return show_change_set(ctx, a); },
          [&](cs_cmd::Review& a) { return review_change_set(ctx, a); },
          [&](cs_cmd::Merge& a) { return merge_change_set(ctx, a); },
          [&](cs_cmd::Close& a) { return close_change_set(ctx, a); },
      },
      static_cast<ChangesetCommand::variant&>(command));
}

}  // namespace cv::commands
