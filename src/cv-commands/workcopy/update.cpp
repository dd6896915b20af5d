#include "cv-commands/workcopy/update.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cv-commands/workcopy/layout.hpp"
#include "cv-core/digest.hpp"
#include "cv-core/file_write.hpp"
#include "cv-core/files.hpp"
#include "cv-core/io.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"
#include "cv-core/typed_record.hpp"
#include "cv-spec/spec_file.hpp"

namespace cv::commands {

namespace fs = std::filesystem;
using core::Json;

namespace {

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// What a working file holds: nothing, or the digest of its bytes. A link
// and any other kind of entry get texts that no digest of file bytes equals.
using FileState = FileBasis;
constexpr std::string_view kNotAFile = "not a file";

core::Result<FileState> file_state(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileState();
    return core::fail(core::Error(core::os_error(errno)).context(fmt::format("reading {}", path.string())));
  }
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path to = fs::read_symlink(path, ec);
    if (ec) return core::fail(core::Error(core::os_error(ec.value())).context(fmt::format("reading {}", path.string())));
    return FileState("link to " + core::sha256_hex(to.string()));
  }
  if (!S_ISREG(st.st_mode)) return FileState(std::string(kNotAFile));
  std::string bytes;
  auto read = core::read_whole_file_into(path.c_str(), bytes);
  if (!read) return core::fail(std::move(read).error().context(fmt::format("reading {}", path.string())));
  return FileState(core::sha256_hex(bytes));
}

// --- the record ------------------------------------------------------------------

struct RecordEntry {
  std::string path;
  FileState found, written;
};

struct Record {
  std::string base_json;
  std::vector<RecordEntry> files;
};

void append_state(std::string& out, const FileState& state) {
  if (state)
    core::append_json_string(out, *state);
  else
    out += "null";
}

// {"base": base.json text, "files": [[path, found, written], ...]}, one
// file a line.
std::string record_text(const Record& record) {
  std::string out = "{\"base\":";
  core::append_json_string(out, record.base_json);
  out += ",\"files\":[";
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    const RecordEntry& e = record.files[i];
    out += i ? ",\n[" : "\n[";
    core::append_json_string(out, e.path);
    out += ',';
    append_state(out, e.found);
    out += ',';
    append_state(out, e.written);
    out += ']';
  }
  out += "]}\n";
  return out;
}

// The record as record_text writes it: an object (other members passed
// over) whose files are arrays of exactly their three fields.
const core::TypedRecord<RecordEntry>& typed_record_of(std::type_identity<RecordEntry>) {
  static const core::TypedRecord<RecordEntry> r("RecordEntry", {
      core::required<&RecordEntry::path>("path"),
      core::required<&RecordEntry::found>("found"),
      core::required<&RecordEntry::written>("written"),
  }, {.forms = core::RecordForms::ArrayOnly});
  return r;
}

const core::TypedRecord<Record>& typed_record_of(std::type_identity<Record>) {
  static const core::TypedRecord<Record> r("Record", {
      core::required<&Record::base_json>("base"),
      core::required<&Record::files>("files"),
  }, {.unknown_keys = core::UnknownKeys::Skip, .forms = core::RecordForms::ObjectOnly});
  return r;
}

core::Result<Record> read_record(const fs::path& path) {
  const auto context = fmt::format("reading {}", path.string());
  std::string text = CV_TRY_CTX(context, core::read_whole_file(path));
  Json json = CV_TRY_CTX(context, core::parse_json(text));
  auto record = core::read_typed<Record>(json);
  auto broken = [&] { return core::fail(core::Error("not an update record of this corvctl").context(context)); };
  if (!record) return broken();
  for (const RecordEntry& e : record->files)
    if (!spec::is_valid_spec_path(e.path)) return broken();
  return std::move(*record);
}

// --- directories -----------------------------------------------------------------

// The parent directories of files below one root, each checked (no link,
// no other entry on the way) and created once.
class ParentDirs {
 public:
  // `clean_temps`: the directories are the user's, and what a killed
  // command left in those this writes to is removed.
  ParentDirs(fs::path root, FileOps& ops, bool clean_temps = false)
      : root_(std::move(root)), ops_(ops), clean_temps_(clean_temps) {}

  core::Status check(std::string_view rel) {
    if (!checked_.insert(std::string(parent_of(rel))).second) return {};
    return check_path_below(root_, rel);
  }

  core::Status create(std::string_view rel) {
    CV_TRY(check(rel));
    std::string_view parent = parent_of(rel);
    if (created_.contains(std::string(parent))) return {};
    const fs::path dir = parent.empty() ? root_ : root_ / fs::path(std::string(parent));
    CV_TRY(ops_.create_directories(dir));
    if (clean_temps_) core::remove_stale_temps(dir);
    created_.insert(std::string(parent));
    return {};
  }

 private:
  static std::string_view parent_of(std::string_view rel) {
    auto slash = rel.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
  }

  fs::path root_;
  FileOps& ops_;
  bool clean_temps_;
  std::unordered_set<std::string> checked_, created_;
};

// --- applying -------------------------------------------------------------------

struct Progress {
  std::vector<std::size_t> applied;  // entries this run changed on disk
  std::vector<std::string> kept;     // files left alone: they changed meanwhile
  bool snapshot_swapped = false;
  bool base_written = false;
};

// The first directory on the way to `rel` that is missing below `root`
// while its staged twin exists: every file the update writes there is new,
// so the staged directory moves in whole, one rename for all of them.
std::optional<std::string> missing_directory(const StoreLayout& at, std::string_view rel) {
  for (std::size_t slash = rel.find('/'); slash != std::string_view::npos; slash = rel.find('/', slash + 1)) {
    const fs::path dir = at.root / fs::path(std::string(rel.substr(0, slash)));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return std::nullopt;
      continue;
    }
    if (errno != ENOENT) return std::nullopt;
    const fs::path staged = at.staged_files / fs::path(std::string(rel.substr(0, slash)));
    if (::lstat(staged.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return std::string(rel.substr(0, slash));
  }
  return std::nullopt;
}

bool is_below(std::string_view rel, std::string_view dir) {
  return rel.size() > dir.size() && rel.starts_with(dir) && rel[dir.size()] == '/';
}

// Whether every file the record writes below `dir` (a run of entries around
// entry `i`, the paths being in order) was missing when it was recorded:
// only then may the staged directory move in whole.
bool only_new_files_below(const Record& record, std::size_t i, std::string_view dir) {
  auto is_new = [&](std::size_t j) { return !record.files[j].written || !record.files[j].found; };
  for (std::size_t j = i; j < record.files.size() && is_below(record.files[j].path, dir); ++j)
    if (!is_new(j)) return false;
  for (std::size_t j = i; j-- > 0 && is_below(record.files[j].path, dir);)
    if (!is_new(j)) return false;
  return true;
}

// Every working file of the record, then the snapshot and base.json. Each
// step can run again after a kill and gives the same result.
core::Status apply_record(const StoreLayout& at, const Record& record, FileOps& ops, Progress& progress) {
  ParentDirs dirs(at.root, ops, /*clean_temps=*/true);
  std::string moved;  // the directory moved in last: its files are in place
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    const RecordEntry& e = record.files[i];
    if (!moved.empty() && is_below(e.path, moved)) {
      if (e.written) progress.applied.push_back(i);  // a removal below had nothing to remove
      continue;
    }
    if (e.written && !e.found) {
      // The staged directory is gone when it was moved in before a kill and
      // the user removed it since: its files are then judged one by one.
      if (auto dir = missing_directory(at, e.path);
          dir && only_new_files_below(record, i, *dir) && entry_exists(at.staged_files / fs::path(*dir))) {
        CV_TRY(check_path_below(at.root, *dir));
        CV_TRY(ops.rename(at.staged_files / fs::path(*dir), at.root / fs::path(*dir)));
        moved = std::move(*dir);
        progress.applied.push_back(i);
        continue;
      }
    }
    const fs::path target = at.root / fs::path(e.path);
    FileState now = CV_TRY(file_state(target));
    if (now == e.written) {
      if (!e.written) CV_TRY(remove_file_pruning_dirs(at.root, e.path, ops));  // prunes what a kill left
      continue;
    }
    if (now != e.found) {
      progress.kept.push_back(e.path);
      continue;
    }
    if (e.written) {
      const fs::path staged = at.staged_files / fs::path(e.path);
      if (!entry_exists(staged)) {
        // Moved in before a kill, then put back as it was by the user: the
        // text there now is theirs.
        progress.kept.push_back(e.path);
        continue;
      }
      CV_TRY(dirs.create(e.path));
      CV_TRY(ops.rename(staged, target));
    } else {
      CV_TRY(remove_file_pruning_dirs(at.root, e.path, ops));
    }
    progress.applied.push_back(i);
  }
  if (entry_exists(at.staged_snapshot)) {
    if (entry_exists(at.snapshot)) {
      if (entry_exists(at.old_snapshot)) CV_TRY(ops.remove_all(at.old_snapshot));
      CV_TRY(ops.rename(at.snapshot, at.old_snapshot));
    }
    CV_TRY(ops.rename(at.staged_snapshot, at.snapshot));
    progress.snapshot_swapped = true;
  }
  CV_TRY(ops.replace_flushed(at.base_json, record.base_json));
  progress.base_written = true;
  return {};
}

// The applied update made durable, then its record and scratch removed.
core::Status complete(const StoreLayout& at, FileOps& ops) {
  CV_TRY(ops.sync(at.root));
  CV_TRY(ops.remove(at.record));
  return ops.remove_all(at.scratch);
}

void report_kept(const Notice& notice, const std::vector<std::string>& kept, std::string_view why) {
  if (!notice) return;
  for (const auto& path : kept) notice(fmt::format("kept {} as it is: {}", core::shown_text(path), why));
}

core::Status require_exclusive(const WorkingCopyLock& lock) {
  if (lock.mode() != LockMode::exclusive)
    return core::failf("the working copy {} is changed only under its exclusive lock", lock.root().string());
  return {};
}

// Settles an update that failed after its commit: the old snapshot back,
// and the old working files too when the update asks for it; then the
// record and scratch go. Where a step of that fails, the record stays, so
// that the next command finishes the update instead of leaving a mix.
core::Error settle_failure(const StoreLayout& at, const Record& record, OnFailure on_failure, const Progress& progress,
                           core::Error error, FileOps& ops) {
  std::optional<core::Error> undo_failed;
  auto undo = [&](core::Status step) {
    if (!step && !undo_failed) undo_failed = std::move(step).error();
  };
  if (progress.base_written) {
    // Everything is in place; only the clean-up failed.
    undo(ops.remove(at.record));
    undo(ops.remove_all(at.scratch));
  } else {
    if (progress.snapshot_swapped) {
      undo(ops.rename(at.snapshot, at.staged_snapshot));
      if (!undo_failed && entry_exists(at.old_snapshot)) undo(ops.rename(at.old_snapshot, at.snapshot));
    } else if (!entry_exists(at.snapshot) && entry_exists(at.old_snapshot)) {
      undo(ops.rename(at.old_snapshot, at.snapshot));
    }
    if (on_failure == OnFailure::restore_old_files && !undo_failed) {
      // The files held the old snapshot's texts (a clean working copy): each
      // goes back while it holds what the update wrote.
      std::string old;
      for (auto i = progress.applied.rbegin(); i != progress.applied.rend(); ++i) {
        const RecordEntry& e = record.files[*i];
        auto now = file_state(at.root / fs::path(e.path));
        if (!now || *now != e.written) continue;  // changed meanwhile: left alone
        if (!e.found) {
          undo(remove_file_pruning_dirs(at.root, e.path, ops));
        } else if (core::read_whole_file_into((at.snapshot / fs::path(e.path)).c_str(), old) &&
                   core::sha256_hex(old) == *e.found) {
          undo(replace_file_below(at.root, e.path, old, ops));
        }
      }
    }
    if (!undo_failed) undo(ops.remove(at.record));
    if (!undo_failed) undo(ops.remove_all(at.scratch));
  }
  if (!undo_failed) return error;
  return core::Error(fmt::format("{}; settling the failed update failed too ({}), so the next corvctl command in {} "
                                 "finishes it",
                                 error.full(), undo_failed->full(), at.root.string()));
}

}  // namespace

bool has_interrupted_update(const fs::path& root) { return entry_exists(StoreLayout(root).record); }

core::Status finish_interrupted_update(const WorkingCopyLock& lock, const Notice& notice, FileOps& ops) {
  CV_TRY(require_exclusive(lock));
  const StoreLayout at(lock.root());
  if (!entry_exists(at.record)) {
    // The scratch of an update that never committed: the old state stands.
    if (entry_exists(at.scratch)) CV_TRY(ops.remove_all(at.scratch));
    return {};
  }
  Record record = CV_TRY(read_record(at.record));
  Progress progress;
  core::Status applied = apply_record(at, record, ops, progress);
  report_kept(notice, progress.kept, "it changed after an interrupted update was recorded, so the update left it");
  CV_TRY(applied);
  CV_TRY(complete(at, ops));
  if (notice) notice(fmt::format("finished an interrupted update of {}", core::shown_text(at.root.string())));
  return {};
}

core::Result<std::optional<HeldWorkingCopy>> open_working_copy(const fs::path& dir, LockMode mode,
                                                               const LockWait& wait, FileOps& ops) {
  std::optional<WorkingCopy> found = CV_TRY(find_working_copy(dir));
  if (!found) return std::optional<HeldWorkingCopy>();
  const fs::path root = found->root;
  WorkingCopyLock lock = CV_TRY(lock_working_copy(root, mode, wait));
  // Under a shared lock a new record can only come from a command killed
  // while this one waited for the exclusive step; so look again.
  while (has_interrupted_update(root) || (mode == LockMode::exclusive && entry_exists(StoreLayout(root).scratch))) {
    CV_TRY(lock.change_mode(LockMode::exclusive, wait));
    CV_TRY(finish_interrupted_update(lock, wait.notice, ops));
    CV_TRY(lock.change_mode(mode, wait));
    if (mode == LockMode::exclusive) break;
  }
  std::optional<WorkingCopy> wc = CV_TRY(read_working_copy_at(root));
  if (!wc) return std::optional<HeldWorkingCopy>();
  return std::optional<HeldWorkingCopy>(HeldWorkingCopy{std::move(*wc), std::move(lock)});
}

FileBasis basis_of(std::optional<std::string_view> text) {
  return text ? FileBasis(core::sha256_hex(*text)) : FileBasis();
}

// --- staging --------------------------------------------------------------------

namespace {

struct Planned {
  FileBasis found, written;
  bool staged = false;  // a text waits in the staging
};

}  // namespace

struct StagedUpdate::State {
  State(fs::path r, fs::path d, FileOps& o)
      : root(std::move(r)), dir(std::move(d)), ops(o), snapshot_dirs(StoreLayout::snapshot_in(dir), o),
        file_dirs(StoreLayout::files_in(dir), o),
        work_dirs(root, o) {}
  fs::path root, dir;
  FileOps& ops;
  std::vector<fs::path> made;  // directories made for the staging, deepest first
  ParentDirs snapshot_dirs, file_dirs, work_dirs;
  std::set<std::string, std::less<>> snapshot;
  std::map<std::string, Planned, std::less<>> files;
  // Texts waiting to be written: the snapshot's, and the working files'
  // (nothing: the snapshot's text of the same path, waiting too).
  std::map<std::string, std::string, std::less<>> snapshot_pending;
  std::map<std::string, std::optional<std::string>, std::less<>> files_pending;
  std::size_t pending_bytes = 0;
  bool applied = false;

  core::Status write_if_full(StagedUpdate& staged) {
    return pending_bytes >= StagedUpdate::kBatchBytes ? staged.write_pending() : core::Status();
  }
};

StagedUpdate::StagedUpdate(std::unique_ptr<State> state) : state_(std::move(state)) {}
StagedUpdate::StagedUpdate(StagedUpdate&&) noexcept = default;
StagedUpdate& StagedUpdate::operator=(StagedUpdate&&) noexcept = default;

StagedUpdate::~StagedUpdate() {
  if (!state_ || state_->applied) return;
  (void)state_->ops.remove_all(state_->dir);
  for (const auto& dir : state_->made)
    if (!state_->ops.remove_empty_directory(dir)) break;
}

core::Result<StagedUpdate> StagedUpdate::begin(const fs::path& root, FileOps& ops) {
  const fs::path store = StoreLayout(root).store;
  std::vector<fs::path> made;
  for (fs::path at = store; !at.empty() && !entry_exists(at); at = at.parent_path()) {
    made.push_back(at);
    if (at == at.parent_path()) break;
  }
  core::remove_stale_temps(store);
  StagedUpdate staged(std::make_unique<State>(root, core::temp_path_in(store), ops));
  staged.state_->made = std::move(made);
  CV_TRY(ops.create_directories(staged.snapshot_dir()));
  ops.staging_started(staged.state_->dir);
  return staged;
}

fs::path StagedUpdate::snapshot_dir() const { return StoreLayout::snapshot_in(state_->dir); }

core::Status StagedUpdate::add_snapshot_file(std::string_view rel, std::string_view text) {
  State& s = *state_;
  // A full batch goes first, not after this text: the working file that a
  // pull adds next for it shares the text in the same batch.
  CV_TRY(s.write_if_full(*this));
  auto [it, fresh] = s.snapshot_pending.try_emplace(std::string(rel));
  if (!fresh) {
    // A working file that shares the earlier text keeps it.
    if (auto file = s.files_pending.find(rel); file != s.files_pending.end() && !file->second) {
      file->second = it->second;
      s.pending_bytes += it->second.size();
    }
    s.pending_bytes -= it->second.size();
  }
  it->second.assign(text);
  s.pending_bytes += text.size();
  s.snapshot.emplace(rel);
  return {};
}

bool StagedUpdate::has_snapshot_file(std::string_view rel) const { return state_->snapshot.contains(rel); }

std::size_t StagedUpdate::snapshot_file_count() const { return state_->snapshot.size(); }

core::Status StagedUpdate::add_file(std::string_view rel, std::optional<std::string_view> text, FileBasis basis) {
  State& s = *state_;
  if (auto earlier = s.files.find(rel); earlier != s.files.end()) {
    // A staged text that is no longer wanted goes, so that no move of a
    // whole staged directory takes it along.
    if (earlier->second.staged) CV_TRY(s.ops.remove(StoreLayout::files_in(s.dir) / fs::path(std::string(rel))));
    if (auto waiting = s.files_pending.find(rel); waiting != s.files_pending.end()) {
      if (waiting->second) s.pending_bytes -= waiting->second->size();
      s.files_pending.erase(waiting);
    }
    s.files.erase(earlier);
  }
  Planned planned{std::move(basis), basis_of(text)};
  if (planned.written == planned.found) return {};
  if (text) {
    CV_TRY(s.work_dirs.check(rel));
    auto shared = s.snapshot_pending.find(rel);
    if (shared != s.snapshot_pending.end() && shared->second == *text) {
      s.files_pending.emplace(std::string(rel), std::nullopt);
    } else {
      s.files_pending.emplace(std::string(rel), std::string(*text));
      s.pending_bytes += text->size();
    }
  }
  s.files.emplace(std::string(rel), std::move(planned));
  return s.write_if_full(*this);
}

core::Status StagedUpdate::write_pending() {
  State& s = *state_;
  // In path order, one tree after the other: the file system's directory
  // blocks stay warm (writing each text to both trees in turn, in archive
  // order, cost a fifth more system time).
  for (const auto& [rel, text] : s.snapshot_pending) {
    CV_TRY(s.snapshot_dirs.create(rel));
    CV_TRY(s.ops.write_new_unflushed(snapshot_dir() / fs::path(rel), text, std::nullopt));
  }
  for (const auto& [rel, text] : s.files_pending) {
    Planned& planned = s.files.find(rel)->second;
    // A replaced file keeps its mode, owner and group.
    std::optional<core::FileAttributes> kept;
    if (planned.found) kept = CV_TRY(core::kept_attributes(s.root / fs::path(rel)));
    CV_TRY(s.file_dirs.create(rel));
    CV_TRY(s.ops.write_new_unflushed(StoreLayout::files_in(s.dir) / fs::path(rel),
                                     text ? *text : s.snapshot_pending.find(rel)->second, kept));
    planned.staged = true;
  }
  s.snapshot_pending.clear();
  s.files_pending.clear();
  s.pending_bytes = 0;
  return {};
}

core::Result<std::vector<std::string>> apply_staged_update(const WorkingCopyLock& lock, StagedUpdate staged,
                                                           const BaseInfo& base, OnFailure on_failure,
                                                           const Notice& notice, FileOps& ops) {
  CV_TRY(require_exclusive(lock));
  const StoreLayout at(lock.root());
  if (entry_exists(at.record))
    return core::failf("an interrupted update of {} must be finished first", at.root.string());
  CV_TRY(staged.write_pending());
  StagedUpdate::State& s = *staged.state_;
  Record record{base_info_text(base), {}};
  for (const auto& [path, planned] : s.files) record.files.push_back({path, planned.found, planned.written});

  // The staging becomes the update's scratch, made durable with everything
  // in it before the record commits.
  if (entry_exists(at.scratch)) CV_TRY(ops.remove_all(at.scratch));
  CV_TRY(ops.rename(s.dir, at.scratch));
  s.applied = true;
  core::Status committed = ops.sync(at.root);
  if (committed) committed = ops.replace_flushed(at.record, record_text(record));
  if (!committed) {
    (void)ops.remove_all(at.scratch);  // a leftover is removed by the next exclusive opening too
    return std::unexpected(std::move(committed).error());
  }
  Progress progress;
  core::Status applied = apply_record(at, record, ops, progress);
  report_kept(notice, progress.kept, "it changed while the update ran, so the update left it");
  if (applied) applied = complete(at, ops);
  if (!applied) return core::fail(settle_failure(at, record, on_failure, progress, std::move(applied).error(), ops));
  return std::move(progress.kept);
}

core::Result<std::vector<std::string>> update_working_copy(const WorkingCopyLock& lock, const TreeUpdate& update,
                                                           const Notice& notice, FileOps& ops) {
  CV_TRY(require_exclusive(lock));
  StagedUpdate staged = CV_TRY(StagedUpdate::begin(lock.root(), ops));
  for (const auto& [path, text] : update.snapshot) CV_TRY(staged.add_snapshot_file(path, text));
  for (const auto& [path, write] : update.files) CV_TRY(staged.add_file(path, write.text, write.basis));
  return apply_staged_update(lock, std::move(staged), update.base, update.on_failure, notice, ops);
}

}  // namespace cv::commands
