#include "cv-commands/cmds/workcopy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/api/requests.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/cli/value_parser.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/held_working_copy.hpp"
#include "cv-commands/repeated_entries.hpp"
#include "cv-commands/workcopy/archive.hpp"
#include "cv-commands/workcopy/file_items.hpp"
#include "cv-commands/workcopy/layout.hpp"
#include "cv-commands/workcopy/path_filters.hpp"
#include "cv-commands/workcopy/recovery.hpp"
#include "cv-commands/workcopy/spec_paths.hpp"
#include "cv-commands/workcopy/tree_view.hpp"
#include "cv-commands/workcopy/merge3.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/output/fields.hpp"
#include "cv-commands/output/views_revision.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-commands/cmds/revisions.hpp"
#include "cv-commands/workcopy/working_files.hpp"
#include "cv-core/files.hpp"
#include "cv-core/line_diff.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/spec_file.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

const SpecFileCheck& spec_file_check() {
  static const SpecFileCheck check{[](std::string_view path, std::string_view text) -> SpecFileCheck::Checked {
    auto file = spec::check_spec_file(path, text);
    if (!file) return {std::nullopt, file.error().size()};
    return {std::move(file->canonical), 0};
  }};
  return check;
}

CanonicalText SpecFileCheck::canonical() const {
  return [this](std::string_view path, std::string_view text) { return checked(path, text).canonical; };
}

namespace {

Json change_set_json(const std::optional<ChangeSetRef>& cs) {
  if (!cs) return nullptr;
  Json out{{"id", cs->id}, {"number", cs->number}};
  if (cs->state) out["state"] = *cs->state;
  return out;
}

// What the server says of a recorded change set: gone (404), finished
// ("merged" or "closed"), or still open (any other answer).
enum class ChangeSetFate : std::uint8_t { gone, finished, open };

core::Result<ChangeSetFate> recorded_change_set_fate(CommandContext& ctx, const ChangeSetRef& cs) {
  std::string path = CV_TRY(change_set_path(cs.id));
  std::optional<Json> answer = CV_TRY(api_get_optional(ctx.transport, path));
  if (!answer) return ChangeSetFate::gone;
  const Json& state = member(*answer, "state");
  if (state.is_string() && (state.get<std::string>() == "merged" || state.get<std::string>() == "closed"))
    return ChangeSetFate::finished;
  return ChangeSetFate::open;
}

}  // namespace

// ---- spec pull --------------------------------------------------------------------

namespace {

// The target lexically resolved ("." and ".." removed), so that the search
// for an enclosing working copy walks the directories the user named.
fs::path resolved_target(const fs::path& formed) {
  fs::path target = formed.lexically_normal();
  if (!target.has_filename() && target.has_parent_path() && target != target.root_path()) target = target.parent_path();
  return target.empty() ? fs::path(".") : target;
}

// What a pull found at its target before it sent anything: the clean
// working copy there (its record matters to the change set kept), the text
// of its base.json (the pull goes on only while that stays), and, for each
// of its spec files, the bytes it checked as clean.
struct PullStart {
  std::optional<WorkingCopy> old;
  std::optional<std::string> base_json;
  std::map<std::string, FileBasis, std::less<>> basis;
};

// The raw base.json of the working copy at `root`, nothing when there is
// none.
core::Result<std::optional<std::string>> base_json_text(const fs::path& root) {
  const fs::path path = StoreLayout(root).base_json;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::optional<std::string>();
  return std::optional<std::string>(CV_TRY(core::read_whole_file(path)));
}

// What a pull may do to `target`, looked at under its shared lock once an
// interrupted update there is finished (a killed first pull leaves no
// base.json until then). A working copy there must be clean byte for byte:
// a file whose bytes differ from the snapshot's is local work, even when
// its canonical form is the same (status and diff call that no change), for
// a pull would lose its comments and layout.
core::Result<PullStart> start_pull(const fs::path& formed, const fs::path& target, const LockWait& wait,
                                   FileOps& ops) {
  std::optional<WorkingCopyLock> lock;
  std::error_code ec;
  if (fs::is_directory(StoreLayout(target).store, ec)) {
    lock = CV_TRY(lock_working_copy(target, LockMode::shared, wait));
    while (has_interrupted_update(target)) {
      CV_TRY(lock->change_mode(LockMode::exclusive, wait));
      CV_TRY(finish_interrupted_update(*lock, wait.notice, ops));
      CV_TRY(lock->change_mode(LockMode::shared, wait));
    }
  }
  PullStart start;
  if (auto found = CV_TRY(find_working_copy(target))) {
    if (found->root != target) return core::failf("{} is inside the working copy {}", formed.string(), found->root.string());
    start.base_json = CV_TRY(base_json_text(target));
    const ChangeDetails details{.unchanged = [&](std::string_view path, std::string_view text) {
      start.basis.emplace(path, basis_of(text));
      ops.file_read(target / fs::path(std::string(path)));
    }};
    TreeChanges changes = CV_TRY(working_copy_changes(*found, CanonicalText(), details));
    if (!changes.empty())
      return core::failf("the working copy has {} changed file(s); submit them, or use `corvctl rebase`", changes.size());
    start.old = std::move(found);
    return start;
  }
  if (fs::is_directory(target, ec)) {
    fs::directory_iterator it(target, ec);
    if (ec) return core::fail(core::os_error(ec.value()));
    if (it != fs::directory_iterator()) {
      SpecTree present = CV_TRY(read_spec_tree(target));
      if (!present.empty()) return core::failf("{} already contains spec files", formed.string());
    }
  }
  return start;
}

// The exclusive lock of `root` for an update staged without it, with any
// interrupted update finished; nothing when base.json is no longer what the
// command started from (another command moved the working copy meanwhile),
// so that it starts again from what is there now.
core::Result<std::optional<WorkingCopyLock>> lock_for_update(const fs::path& root,
                                                             const std::optional<std::string>& base_json,
                                                             const LockWait& wait, FileOps& ops) {
  WorkingCopyLock lock = CV_TRY(lock_working_copy(root, LockMode::exclusive, wait));
  CV_TRY(finish_interrupted_update(lock, wait.notice, ops));
  if (CV_TRY(base_json_text(root)) != base_json) return std::optional<WorkingCopyLock>();
  return std::optional<WorkingCopyLock>(std::move(lock));
}

}  // namespace

Exit run_spec_command(SpecCommand command, CommandContext& ctx, FileOps& ops) {
  const PullArgs& args = std::get<spec_cmd::Pull>(command).args;
  const fs::path formed = ctx.cwd / (args.dir ? *args.dir : fs::path("."));
  const fs::path target = resolved_target(formed);
  const LockWait wait = lock_wait(ctx);
  // Nothing is locked while the requests wait for the server: the archive
  // is staged first, and the lock taken only to write.
  for (;;) {
    PullStart start = CV_TRY(start_pull(formed, target, wait, ops));
    std::int64_t revision = args.revision ? *args.revision : CV_TRY(get_latest_revision(ctx));
    const std::string archive = CV_TRY(fetch_revision_archive(ctx, revision));
    BaseInfo base{revision, std::nullopt};
    const std::optional<WorkingCopy>& old = start.old;
    if (old && old->base.revision == revision && old->base.change_set &&
        CV_TRY(recorded_change_set_fate(ctx, *old->base.change_set)) == ChangeSetFate::open)
      base.change_set = old->base.change_set;

    StagedUpdate staged = CV_TRY(StagedUpdate::begin(target, BaseChange::moves, ops));
    auto basis_at = [&](std::string_view path) {
      auto it = start.basis.find(path);
      return it == start.basis.end() ? FileBasis() : it->second;
    };
    CV_TRY(unpack_tar_gz(archive, [&](std::string_view path, std::string_view text) -> core::Status {
      CV_TRY(staged.add_snapshot_file(path, text));
      return staged.add_file(path, text, basis_at(path));
    }));
    for (const auto& [path, basis] : start.basis)
      if (!staged.has_snapshot_file(path)) CV_TRY(staged.add_file(path, std::nullopt, basis));
    const std::size_t files = staged.snapshot_file_count();

    std::optional<WorkingCopyLock> lock = CV_TRY(lock_for_update(target, start.base_json, wait, ops));
    if (!lock) continue;
    const FileFates fates =
        CV_TRY(apply_staged_update(*lock, std::move(staged), base, OnFailure::restore_old_files, wait.notice, ops));
    if (ctx.json)
      CV_TRY(print_json(ctx, Json{{"dir", formed.string()}, {"files", files}, {"revision", revision}}));
    else
      CV_TRY(write_out_line(
          ctx, fmt::format("r{}: {} files in {}", revision, files, core::shown_text(formed.string()))));
    // A file edited while the pull ran holds the edit merged with the new
    // revision; one merged with conflict markers, or kept unmerged, needs the
    // user before it can be submitted.
    const auto unsettled = std::count_if(fates.begin(), fates.end(), [](const auto& fate) {
      return fate.second == FileFate::kept || fate.second == FileFate::blocked || fate.second == FileFate::conflict;
    });
    if (unsettled > 0)
      return core::failf("{} file(s) changed while the pull ran and could not be merged cleanly (named above); "
                         "`corvctl status` shows them",
                         unsettled);
    return 0;
  }
}

// ---- status -------------------------------------------------------------------------

Exit run_status_command(CommandContext& ctx, const SpecFileCheck& check) {
  HeldWorkingCopy held = CV_TRY(hold_working_copy(ctx, LockMode::shared));
  const WorkingCopy& wc = held.wc;
  std::set<std::string> in_base;
  // The diagnostics of the files the comparison checked, kept for their
  // suffix.
  std::map<std::string, std::size_t, std::less<>> diagnostics;
  // Each changed file is checked once: the comparison's check also gives
  // its suffix.
  CanonicalText canonical = [&](std::string_view path, std::string_view text) {
    SpecFileCheck::Checked checked = check.checked(path, text);
    diagnostics.insert_or_assign(std::string(path), checked.diagnostics);
    return std::move(checked.canonical);
  };
  TreeChanges changes = CV_TRY(working_copy_changes(wc, canonical, {.changed_in_base = &in_base}));
  // What an update or an import displaced and kept aside, until the user
  // removes it.
  const std::vector<std::string> recovered = CV_TRY(recovered_files(wc.root));
  auto kind_of = [&](const std::string& path, const std::optional<std::string>& text) {
    return change_kind_label(in_base.contains(path), text.has_value());
  };
  if (ctx.json) {
    std::map<std::string, std::string> kinds;
    for (const auto& [path, text] : changes) kinds.emplace(path, kind_of(path, text));
    Json out{{"root", wc.root.string()},
             {"base_revision", wc.base.revision},
             {"change_set", change_set_json(wc.base.change_set)},
             {"files", file_change_items(kinds)}};
    if (!recovered.empty()) out["recovered"] = recovered;
    CV_TRY(print_json(ctx, out));
    return 0;
  }
  std::string header = fmt::format("base r{}", wc.base.revision);
  if (const auto& cs = wc.base.change_set) {
    header += fmt::format(", change set CS-{}", cs->number);
    if (cs->state) header += fmt::format(" ({} when last submitted)", core::shown_text(*cs->state));
  }
  CV_TRY(write_out_line(ctx, header));
  if (changes.empty()) CV_TRY(write_out_line(ctx, "no changes"));
  for (const auto& [path, text] : changes) {
    std::string_view kind = kind_of(path, text);
    std::string_view letter = kind == "deleted" ? "D" : kind == "added" ? "A" : "M";
    std::string suffix;
    if (text) {
      auto known = diagnostics.find(path);
      const std::size_t n = known != diagnostics.end() ? known->second : check.checked(path, *text).diagnostics;
      if (n > 0) suffix = fmt::format("  ({} syntax error(s))", n);
    }
    CV_TRY(write_out_line(ctx, fmt::format("{} {}{}", letter, core::shown_text(path), suffix)));
  }
  for (const auto& path : recovered) CV_TRY(write_out_line(ctx, fmt::format("recovered: {}", core::shown_text(path))));
  return 0;
}

// ---- diff ----------------------------------------------------------------------------

std::string print_unified_file_diff(std::string_view path, std::string_view old_text, std::string_view new_text) {
  return core::unified_diff(old_text, new_text, fmt::format("a/{}", path), fmt::format("b/{}", path));
}

namespace {

// A diff as text output shows it: each line (the file headers with their
// paths, the files' own lines) by the one rule, the line feeds that end
// them kept, and the tabs in them too, as `diff -u` shows them: a tab is
// the file's own layout. A carriage return is part of a file's line and
// shows as \r.
std::string shown_diff_lines(std::string_view diff) {
  std::string out;
  out.reserve(diff.size());
  std::string scratch;
  const std::vector<std::string_view> lines = core::collect_split(diff, '\n');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += core::shown_text(lines[i], scratch, core::Tabs::kept);
  }
  return out;
}

}  // namespace

std::string print_overlay_diff(const SpecTree& base, const TreeChanges& selected) {
  // One summary line per file, its "|" under the others': the paths padded
  // to the widest, in terminal columns.
  struct Summary {
    std::string path;
    std::uint32_t added = 0, removed = 0;
    std::string_view suffix;
  };
  std::vector<Summary> summaries;
  std::size_t path_columns = 0;
  ReplacementIndex replacements;
  for (const auto& [path, text] : selected) {
    auto b = base.find(path);
    std::string_view old_text = b == base.end() ? std::string_view() : std::string_view(b->second);
    std::string_view new_text = text ? std::string_view(*text) : std::string_view();
    auto old_lines = core::split_lines_keeping_ends(old_text);
    auto new_lines = core::split_lines_keeping_ends(new_text);
    std::uint32_t added = 0, removed = 0;
    for (const auto& op : core::diff_lines(old_lines, new_lines)) {
      if (op.tag == core::DiffOp::equal) continue;
      added += static_cast<std::uint32_t>(op.new_end - op.new_start);
      removed += static_cast<std::uint32_t>(op.old_end - op.old_start);
      Replacement r;
      for (std::size_t i = op.old_start; i < op.old_end; ++i) r.first.emplace_back(core::trim_end_white_space(old_lines[i]));
      for (std::size_t j = op.new_start; j < op.new_end; ++j) r.second.emplace_back(core::trim_end_white_space(new_lines[j]));
      replacements[std::move(r)].insert(path);
    }
    std::string_view suffix = !text ? " (deleted)" : b == base.end() ? " (added)" : "";
    summaries.push_back({core::shown_text(path), added, removed, suffix});
    path_columns = std::max(path_columns, core::terminal_columns(summaries.back().path));
  }
  std::string out;
  for (const auto& line : summaries) {
    const std::string padding = core::repeat_str(" ", path_columns - core::terminal_columns(line.path));
    out += fmt::format(" {}{} | +{} -{}{}\n", line.path, padding, line.added, line.removed, line.suffix);
  }
  out += fmt::format(" {} file(s) changed\n", selected.size());
  auto repeated = repeated_replacements(replacements);
  if (!repeated.empty()) {
    out += "repeated replacements:\n";
    for (const auto& [replacement, paths] : repeated) {
      out += fmt::format(" {} files:\n", paths->size());
      std::string scratch;
      for (const auto& line : replacement->first)
        out += fmt::format("   -{}\n", core::shown_text(line, scratch, core::Tabs::kept));
      for (const auto& line : replacement->second)
        out += fmt::format("   +{}\n", core::shown_text(line, scratch, core::Tabs::kept));
    }
  }
  return out;
}

Exit run_diff_command(DiffArgs args, CommandContext& ctx, const SpecFileCheck& check) {
  HeldWorkingCopy held = CV_TRY(hold_working_copy(ctx, LockMode::shared));
  const WorkingCopy& wc = held.wc;
  std::set<std::string> filter_set = CV_TRY(collect_or_first_error(
      args.paths, [&](std::string_view path) { return relative_path_in_working_copy(wc, ctx.cwd, path); }));
  std::vector<std::string> filters(filter_set.begin(), filter_set.end());
  // The base texts of the changed files: all a diff shows of the base.
  SpecTree base;
  const CanonicalText canonical = check.canonical();
  TreeChanges changes = CV_TRY(working_copy_changes(wc, canonical, {.changed_base_texts = &base}));
  // A filter names a file or directory of the working copy, or one that was
  // deleted from it; any other (a typing error) would show nothing at all.
  for (const std::string& filter : filters) {
    std::error_code ec;
    const bool changed = std::ranges::any_of(
        changes, [&](const auto& change) { return path_matches_filters(change.first, {filter}); });
    if (!changed && !fs::exists(fs::symlink_status(wc.root / filter, ec)))
      return std::unexpected(missing_in_working_copy_error(filter));
  }
  TreeChanges selected = canonical_tree_view(
      changes, [&](std::string_view path) { return path_matches_filters(path, filters); }, canonical);
  if (ctx.json) {
    std::map<std::string, std::pair<std::string, std::optional<std::string>>> files;
    std::map<std::string, std::string> base_texts;
    for (const auto& [path, text] : selected) {
      files.emplace(path, std::pair(std::string(change_kind_label(base, path, text)), text));
      if (auto b = base.find(path); b != base.end()) base_texts.emplace(path, b->second);
    }
    CV_TRY(print_json(ctx, Json{{"from", wc.base.revision},
                                {"files", file_diff_items(files, base_texts, print_unified_file_diff)}}));
    return 0;
  }
  if (args.stat) {
    CV_TRY(write_out_fmt(ctx, print_overlay_diff(base, selected), core::Tabs::kept));
    return 0;
  }
  for (const auto& [path, text] : selected) {
    auto b = base.find(path);
    std::string diff = print_unified_file_diff(path, b == base.end() ? std::string_view() : std::string_view(b->second),
                                               text ? std::string_view(*text) : std::string_view());
    if (!diff.empty()) CV_TRY(write_out_fmt(ctx, shown_diff_lines(diff), core::Tabs::kept));
  }
  return 0;
}

// ---- log -----------------------------------------------------------------------------

Exit run_log_command(LogArgs args, CommandContext& ctx) {
  // Only a path makes the working copy matter: the whole log never waits
  // for it.
  std::optional<std::string> path;
  if (args.path) {
    std::optional<HeldWorkingCopy> held = CV_TRY(hold_working_copy_if_any(ctx, LockMode::shared));
    path = held ? CV_TRY(relative_path_in_working_copy(held->wc, ctx.cwd, *args.path)) : *args.path;
  }
  std::string limit = std::to_string(args.limit);
  std::string request = path ? path_with_query("/api/v1/spec/history", {{"path", *path}, {"limit", limit}})
                             : path_with_query("/api/v1/spec/revisions", {{"limit", limit}});
  Json answer = CV_TRY(api_get(ctx.transport, request));
  CV_TRY(render_log(ctx, answer, path));
  return 0;
}

// ---- restore -------------------------------------------------------------------------

namespace {

// The file's text at the revision, or nothing when the revision lacks it.
core::Result<std::optional<std::string>> file_at_revision(CommandContext& ctx, std::int64_t revision,
                                                          const std::string& rel) {
  std::string path = path_with_query(fmt::format("/api/v1/spec/revisions/{}/files", revision), {{"path", rel}});
  ApiRequest request = request_param_str(request_new(ApiMethod::GET, path), "accept", "application/toml");
  ApiResponse answer = CV_TRY(execute_with_retries(*ctx.transport, std::move(request)));
  if (answer.status == 200) {
    if (!cli::is_valid_utf8(answer.body)) return core::fail("stream did not contain valid UTF-8");
    return std::optional<std::string>(std::move(answer.body));
  }
  if (answer.status == 404) {
    auto exists = CV_TRY(api_get_optional(ctx.transport, fmt::format("/api/v1/spec/revisions/{}", revision)));
    if (!exists) return core::failf("revision {} does not exist", revision);
    return std::optional<std::string>();
  }
  CV_TRY(send_checked(*ctx.transport, request_new(ApiMethod::GET, path)));
  return core::fail(http_status_error(answer.status));
}

}  // namespace

Exit run_restore_command(RestoreArgs args, CommandContext& ctx, FileOps& ops) {
  const LockWait wait = lock_wait(ctx);
  fs::path root;
  // Every path is checked before the first request: one outside the working
  // copy, or one that names no spec file (".corvane/base.json", a README),
  // would otherwise delete a file the server has never held.
  std::vector<std::string> rels;
  {
    std::optional<HeldWorkingCopy> held = CV_TRY(open_working_copy(ctx.cwd, LockMode::shared, wait, ops));
    if (!held) return std::unexpected(not_in_working_copy());
    root = held->wc.root;
    for (const auto& user_path : args.paths) {
      std::string rel = CV_TRY(relative_path_in_working_copy(held->wc, ctx.cwd, user_path));
      if (!spec::is_valid_spec_path(rel))
        return core::fail(usage_error_from_text(fmt::format("{} is not a spec file of the working copy", user_path)));
      rels.push_back(std::move(rel));
    }
  }
  Json items = Json::array();
  std::size_t kept = 0;
  for (const auto& rel : rels) {
    // What the file holds now is what the restore replaces; the request
    // waits for the server holding no lock, and the lock is taken only to
    // write, so that `status` never waits for the network.
    const fs::path file = root / fs::path(rel);
    FileBasis basis = CV_TRY(basis_at(root, rel, ops));
    ops.file_read(file);
    std::optional<std::string> content = CV_TRY(file_at_revision(ctx, args.revision, rel));
    std::optional<HeldWorkingCopy> held = CV_TRY(open_working_copy(root, LockMode::exclusive, wait, ops));
    if (!held) return std::unexpected(not_in_working_copy());
    TreeUpdate update{{}, {}, held->wc.base, OnFailure::keep_written_files, BaseChange::stays};
    update.files.emplace(rel, FileWrite{content ? std::optional<std::string_view>(*content) : std::nullopt, basis});
    const FileFates fates = CV_TRY(update_working_copy(held->lock, update, wait.notice, ops));
    if (!content) CV_TRY(prune_empty_dirs(root, rel, ops));  // also when there was no file
    held.reset();
    if (fates.contains(rel)) {
      ++kept;
      continue;
    }
    items.push_back(Json{{"path", rel}, {"revision", args.revision}, {"deleted", !content}});
    if (!ctx.json) {
      // Each line as soon as its file is written: one interrupted later still
      // names every file it changed.
      CV_TRY(write_out_line(ctx, fmt::format("{} {} from r{}", content ? "restored" : "removed (absent at)",
                                             core::shown_text(rel), args.revision)));
      CV_TRY(flush_out(ctx));
    }
  }
  if (ctx.json) CV_TRY(print_json(ctx, Json{{"items", std::move(items)}}));
  if (kept > 0)
    return core::failf(
        "{} file(s) changed while the restore ran and were kept as they are; `corvctl status` shows them", kept);
  return 0;
}

// ---- rebase --------------------------------------------------------------------------

RebaseOutcome rebase_working_copy(const SpecTree& base, const SpecTree& working, const SpecTree& incoming,
                                  std::int64_t revision) {
  const std::string theirs_label = fmt::format("r{}", revision);
  RebaseOutcome outcome;
  std::set<std::string> paths;
  for (const auto* tree : {&base, &working, &incoming})
    for (const auto& [path, text] : *tree) paths.insert(path);
  auto find = [](const SpecTree& tree, const std::string& path) -> const std::string* {
    auto it = tree.find(path);
    return it == tree.end() ? nullptr : &it->second;
  };
  for (const auto& path : paths) {
    FileRebase step = rebase_file(find(base, path), find(working, path), find(incoming, path), theirs_label);
    if (step.conflict) outcome.conflicts.push_back(path);
    if (step.change) outcome.changed.emplace(path, std::move(step.text));
  }
  return outcome;
}

namespace {

// The paths a rebase changes and those it leaves with a conflict, in path
// order; the new texts are staged, not kept.
struct StagedRebase {
  std::vector<std::string> changed, conflicts;
};

// The rebase of the working copy onto the staged revision, file by file:
// each path's three texts are read, merged and the result staged with the
// working text it is based on, so memory holds one file's texts at a time.
core::Result<StagedRebase> stage_rebase(const WorkingCopy& wc, StagedUpdate& staged, std::int64_t revision,
                                        FileOps& ops) {
  const SpecFileList base = CV_TRY(list_spec_tree(base_snapshot_dir(wc)));
  const SpecFileList working = CV_TRY(list_spec_tree(wc.root));
  const SpecFileList incoming = CV_TRY(list_spec_tree(staged.snapshot_dir()));
  std::set<std::string_view> paths;
  for (const auto* files : {&base, &working, &incoming})
    for (const auto& [path, file] : *files) paths.insert(path);
  const std::string theirs_label = fmt::format("r{}", revision);
  StagedRebase out;
  std::string b, w, n;
  for (std::string_view path : paths) {
    auto read = [&](const SpecFileList& files, std::string& text) -> core::Result<const std::string*> {
      auto it = files.find(std::string(path));
      if (it == files.end()) return nullptr;
      CV_TRY(read_spec_text(it->second, text));
      return &text;
    };
    const std::string* base_text = CV_TRY(read(base, b));
    const std::string* working_text = CV_TRY(read(working, w));
    if (working_text) ops.file_read(wc.root / fs::path(std::string(path)));
    const std::string* incoming_text = CV_TRY(read(incoming, n));
    FileRebase step = rebase_file(base_text, working_text, incoming_text, theirs_label);
    if (step.conflict) out.conflicts.emplace_back(path);
    if (!step.change) continue;
    CV_TRY(staged.add_file(path, step.text ? std::optional<std::string_view>(*step.text) : std::nullopt,
                           basis_of(working_text ? std::optional<std::string_view>(*working_text) : std::nullopt)));
    out.changed.emplace_back(path);
  }
  return out;
}

}  // namespace

Exit run_rebase_command(CommandContext& ctx, FileOps& ops) {
  const LockWait wait = lock_wait(ctx);
  // Nothing is locked while the requests wait for the server: the working
  // copy is read under its shared lock, the archive staged, and the lock
  // taken exclusively only to merge and write.
  for (;;) {
    std::optional<HeldWorkingCopy> held = CV_TRY(open_working_copy(ctx.cwd, LockMode::shared, wait, ops));
    if (!held) return std::unexpected(not_in_working_copy());
    WorkingCopy wc = held->wc;
    const std::optional<std::string> base_json = CV_TRY(base_json_text(wc.root));
    held.reset();

    std::int64_t latest = CV_TRY(get_latest_revision(ctx));
    // Unlike a pull, a rebase keeps a change set the server does not know
    // (404): only a finished one is dropped.
    if (wc.base.change_set && CV_TRY(recorded_change_set_fate(ctx, *wc.base.change_set)) == ChangeSetFate::finished)
      wc.base.change_set.reset();
    if (latest == wc.base.revision) {
      std::optional<WorkingCopyLock> lock = CV_TRY(lock_for_update(wc.root, base_json, wait, ops));
      if (!lock) continue;
      CV_TRY(write_base_info(wc, ops));
      if (ctx.json)
        CV_TRY(print_json(ctx, Json{{"revision", latest}, {"changed", Json::array()}, {"conflicts", Json::array()}}));
      else
        CV_TRY(write_out_line(ctx, fmt::format("already at the latest revision r{}", latest)));
      return 0;
    }
    const std::string archive = CV_TRY(fetch_revision_archive(ctx, latest));
    StagedUpdate staged = CV_TRY(StagedUpdate::begin(wc.root, BaseChange::moves, ops));
    CV_TRY(unpack_tar_gz(archive, [&](std::string_view path, std::string_view text) {
      return staged.add_snapshot_file(path, text);
    }));
    CV_TRY(staged.write_pending());

    std::optional<WorkingCopyLock> lock = CV_TRY(lock_for_update(wc.root, base_json, wait, ops));
    if (!lock) continue;
    StagedRebase rebase = CV_TRY(stage_rebase(wc, staged, latest, ops));
    const std::int64_t from = wc.base.revision;
    wc.base.revision = latest;
    // Working files, snapshot and base.json move together: a kill leaves the
    // old working copy or the new one. A file changed since it was merged is
    // merged again, from what was found; one kept as it is does not hold the
    // merge, and is a conflict.
    const FileFates fates =
        CV_TRY(apply_staged_update(*lock, std::move(staged), wc.base, OnFailure::keep_written_files, wait.notice, ops));
    std::set<std::string> conflict_set(rebase.conflicts.begin(), rebase.conflicts.end());
    for (const auto& [path, fate] : fates) {
      if (fate == FileFate::kept || fate == FileFate::blocked || fate == FileFate::conflict)
        conflict_set.insert(path);
      else
        conflict_set.erase(path);
    }
    std::vector<std::string> updated;
    for (const auto& path : rebase.changed) {
      auto fate = fates.find(path);
      if (fate == fates.end() || fate->second == FileFate::merged || fate->second == FileFate::conflict)
        updated.push_back(path);
    }
    const std::vector<std::string> conflicts(conflict_set.begin(), conflict_set.end());
    if (ctx.json) {
      CV_TRY(print_json(ctx, Json{{"from", from}, {"revision", latest}, {"changed", updated}, {"conflicts", conflicts}}));
    } else {
      std::vector<FieldEntry> fields{{"rebased", fmt::format("r{} \u2192 r{}", from, latest)},
                                     {"files updated", std::to_string(updated.size())}};
      CV_TRY(write_out_fmt(ctx, format_field_block(fields)));
      for (const auto& path : conflicts)
        CV_TRY(write_out_line(ctx, fmt::format("conflict: {}", core::shown_text(path))));
    }
    return conflicts.empty() ? 0 : 3;
  }
}

}  // namespace cv::commands
