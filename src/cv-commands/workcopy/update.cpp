#include "cv-commands/workcopy/update.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cv-core/digest.hpp"
#include "cv-core/files.hpp"
#include "cv-core/io.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/json_text.hpp"
#include "cv-spec/spec_file.hpp"

namespace cv::commands {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Where an update keeps its parts, below one root.
struct Layout {
  explicit Layout(const fs::path& r)
      : root(r),
        record(r / ".corvane" / "update.json"),
        scratch(r / ".corvane" / "update"),
        staged_snapshot(scratch / "base"),
        staged_files(scratch / "files"),
        old_snapshot(scratch / "base.old"),
        snapshot(r / ".corvane" / "base"),
        base_json(r / ".corvane" / "base.json") {}
  fs::path root, record, scratch, staged_snapshot, staged_files, old_snapshot, snapshot, base_json;
};

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// What a working file holds: nothing, or the digest of its bytes. A link
// and any other kind of entry get texts that no digest of file bytes equals.
using FileState = std::optional<std::string>;
constexpr std::string_view kNotAFile = "not a file";

bool is_file_digest(const FileState& state) { return state && core::is_sha256_hex(*state); }

core::Result<FileState> file_state(const fs::path& path, std::string* text = nullptr) {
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
  std::string own;
  std::string& bytes = text ? *text : own;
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

core::Result<Record> read_record(const fs::path& path) {
  const auto context = fmt::format("reading {}", path.string());
  std::string text = CV_TRY_CTX(context, core::read_whole_file(path));
  Json json = CV_TRY_CTX(context, core::parse_json(text));
  auto broken = [&] { return core::fail(core::Error("not an update record of this corvctl").context(context)); };
  if (!json.is_object() || !json.contains("base") || !json["base"].is_string() || !json.contains("files") ||
      !json["files"].is_array())
    return broken();
  Record record{json["base"].get<std::string>(), {}};
  auto state = [](const Json& j) { return j.is_null() ? FileState() : FileState(j.get<std::string>()); };
  for (const auto& item : json["files"]) {
    if (!item.is_array() || item.size() != 3 || !item[0].is_string() || !(item[1].is_string() || item[1].is_null()) ||
        !(item[2].is_string() || item[2].is_null()))
      return broken();
    std::string rel = item[0].get<std::string>();
    if (!spec::is_valid_spec_path(rel)) return broken();
    record.files.push_back({std::move(rel), state(item[1]), state(item[2])});
  }
  return record;
}

// --- directories -----------------------------------------------------------------

// The parent directories of files below one root, each checked (no link,
// no other entry on the way) and created once.
class ParentDirs {
 public:
  ParentDirs(fs::path root, FileOps& ops) : root_(std::move(root)), ops_(ops) {}

  core::Status check(std::string_view rel) {
    if (!checked_.insert(std::string(parent_of(rel))).second) return {};
    return check_path_below(root_, rel);
  }

  // Whether the directory that holds `rel` exists; a file in a missing
  // directory needs no look.
  bool parent_exists(std::string_view rel) {
    std::string parent(parent_of(rel));
    auto [it, fresh] = exists_.try_emplace(parent, true);
    if (fresh) {
      struct stat st {};
      it->second = parent.empty() || ::lstat((root_ / fs::path(parent)).c_str(), &st) == 0;
    }
    return it->second;
  }

  core::Status create(std::string_view rel) {
    CV_TRY(check(rel));
    std::string_view parent = parent_of(rel);
    if (created_.contains(std::string(parent))) return {};
    CV_TRY(ops_.create_directories(parent.empty() ? root_ : root_ / fs::path(std::string(parent))));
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
  std::unordered_set<std::string> checked_, created_;
  std::unordered_map<std::string, bool> exists_;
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
std::optional<std::string> missing_directory(const Layout& at, std::string_view rel) {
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
core::Status apply_record(const Layout& at, const Record& record, FileOps& ops, Progress& progress) {
  ParentDirs dirs(at.root, ops);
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
  CV_TRY(ops.replace(at.base_json, record.base_json));
  progress.base_written = true;
  return {};
}

// The applied update made durable, then its record and scratch removed.
core::Status complete(const Layout& at, FileOps& ops) {
  CV_TRY(ops.sync(at.root));
  CV_TRY(ops.remove(at.record));
  return ops.remove_all(at.scratch);
}

void report_kept(const Notice& notice, const std::vector<std::string>& kept, std::string_view why) {
  if (!notice) return;
  for (const auto& path : kept) notice(fmt::format("kept {} as it is: {}", path, why));
}

core::Status require_exclusive(const WorkingCopyLock& lock) {
  if (lock.mode() != LockMode::exclusive)
    return core::failf("the working copy {} is changed only under its exclusive lock", lock.root().string());
  return {};
}

// The new texts staged, made durable, and the record committed.
core::Status stage_and_commit(const Layout& at, const SpecTree& snapshot, const Record& record,
                              const std::vector<std::optional<std::string_view>>& texts, FileOps& ops) {
  if (entry_exists(at.scratch)) CV_TRY(ops.remove_all(at.scratch));
  CV_TRY(ops.create_directories(at.staged_snapshot));
  ParentDirs snapshot_dirs(at.staged_snapshot, ops);
  for (const auto& [rel, text] : snapshot) {
    CV_TRY(snapshot_dirs.create(rel));
    CV_TRY(ops.write_new(at.staged_snapshot / fs::path(rel), text, std::nullopt));
  }
  CV_TRY(ops.create_directories(at.staged_files));
  ParentDirs file_dirs(at.staged_files, ops);
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    if (!texts[i]) continue;
    const std::string& rel = record.files[i].path;
    // A replaced file keeps its mode, owner and group.
    std::optional<core::FileAttributes> kept;
    if (record.files[i].found) kept = CV_TRY(core::kept_attributes(at.root / fs::path(rel)));
    CV_TRY(file_dirs.create(rel));
    CV_TRY(ops.write_new(at.staged_files / fs::path(rel), *texts[i], kept));
  }
  // One durability pass for every staged byte, before the record commits.
  CV_TRY(ops.sync(at.root));
  return ops.replace(at.record, record_text(record));
}

// Settles an update that failed after its commit: the old snapshot back,
// and the old working files too when the update asks for it; then the
// record and scratch go. Where a step of that fails, the record stays, so
// that the next command finishes the update instead of leaving a mix.
core::Error settle_failure(const Layout& at, const Record& record, const TreeUpdate& update,
                           const std::vector<std::optional<std::string>>& old_texts, const Progress& progress,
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
    if (update.on_failure == OnFailure::restore_old_files) {
      for (auto i = progress.applied.rbegin(); i != progress.applied.rend(); ++i) {
        const RecordEntry& e = record.files[*i];
        auto now = file_state(at.root / fs::path(e.path));
        if (!now || *now != e.written) continue;  // changed meanwhile: left alone
        if (old_texts[*i])
          undo(write_file_creating_dirs(at.root, e.path, *old_texts[*i], ops));
        else if (!e.found)
          undo(remove_file_pruning_dirs(at.root, e.path, ops));
      }
    }
    if (progress.snapshot_swapped) {
      undo(ops.rename(at.snapshot, at.staged_snapshot));
      if (!undo_failed && entry_exists(at.old_snapshot)) undo(ops.rename(at.old_snapshot, at.snapshot));
    } else if (!entry_exists(at.snapshot) && entry_exists(at.old_snapshot)) {
      undo(ops.rename(at.old_snapshot, at.snapshot));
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

bool has_interrupted_update(const fs::path& root) { return entry_exists(Layout(root).record); }

core::Status finish_interrupted_update(const WorkingCopyLock& lock, const Notice& notice, FileOps& ops) {
  CV_TRY(require_exclusive(lock));
  const Layout at(lock.root());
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
  if (notice) notice(fmt::format("finished an interrupted update of {}", at.root.string()));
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
  while (has_interrupted_update(root) || (mode == LockMode::exclusive && entry_exists(Layout(root).scratch))) {
    CV_TRY(lock.change_mode(LockMode::exclusive, wait));
    CV_TRY(finish_interrupted_update(lock, wait.notice, ops));
    CV_TRY(lock.change_mode(mode, wait));
    if (mode == LockMode::exclusive) break;
  }
  std::optional<WorkingCopy> wc = CV_TRY(read_working_copy_at(root));
  if (!wc) return std::optional<HeldWorkingCopy>();
  return std::optional<HeldWorkingCopy>(HeldWorkingCopy{std::move(*wc), std::move(lock)});
}

core::Status update_working_copy(const WorkingCopyLock& lock, const TreeUpdate& update, const Notice& notice,
                                 FileOps& ops) {
  CV_TRY(require_exclusive(lock));
  const Layout at(lock.root());
  if (entry_exists(at.record))
    return core::failf("an interrupted update of {} must be finished first", at.root.string());

  // What each working file holds now; a file that already holds its new
  // text needs nothing. Nothing is written before the checks pass.
  Record record{base_info_text(update.base), {}};
  std::vector<std::optional<std::string_view>> texts;
  std::vector<std::optional<std::string>> old_texts;
  const bool restore = update.on_failure == OnFailure::restore_old_files;
  ParentDirs dirs(at.root, ops);
  std::string found_text;
  for (const auto& [rel, text] : update.files) {
    const fs::path target = at.root / fs::path(rel);
    if (text) CV_TRY(dirs.check(rel));
    FileState found;
    if (!text || dirs.parent_exists(rel)) found = CV_TRY(file_state(target, &found_text));
    if (found == kNotAFile) return core::failf("writing {}: not a regular file", target.string());
    FileState written = text ? FileState(core::sha256_hex(*text)) : FileState();
    if (found == written) continue;
    record.files.push_back({rel, std::move(found), std::move(written)});
    texts.push_back(text);
    if (restore) old_texts.push_back(is_file_digest(record.files.back().found) ? std::optional(found_text) : std::nullopt);
  }

  if (auto committed = stage_and_commit(at, update.snapshot, record, texts, ops); !committed) {
    (void)ops.remove_all(at.scratch);  // a leftover is removed by the next exclusive opening too
    return committed;
  }
  Progress progress;
  core::Status applied = apply_record(at, record, ops, progress);
  report_kept(notice, progress.kept, "it changed while the update ran, so the update left it");
  if (applied) applied = complete(at, ops);
  if (!applied) return core::fail(settle_failure(at, record, update, old_texts, progress, std::move(applied).error(), ops));
  return {};
}

FileWrites file_writes_of(const TreeChanges& changes) {
  FileWrites writes;
  for (const auto& [path, text] : changes)
    writes.emplace_hint(writes.end(), path, text ? std::optional<std::string_view>(*text) : std::nullopt);
  return writes;
}

core::Result<WorkingCopy> write_working_copy(const WorkingCopyLock& lock, const BaseInfo& base, SpecTree tree,
                                             const Notice& notice, FileOps& ops) {
  WorkingCopy wc{lock.root(), base};
  SpecFileList old = CV_TRY(list_spec_tree(base_snapshot_dir(wc)));
  TreeUpdate update{{}, std::move(tree), base, OnFailure::restore_old_files};
  // The working texts are the snapshot's own: one copy of the tree in memory.
  for (const auto& [path, file] : old)
    if (!update.snapshot.contains(path)) update.files.emplace(path, std::nullopt);
  for (const auto& [path, text] : update.snapshot) update.files.emplace(path, std::string_view(text));
  CV_TRY(update_working_copy(lock, update, notice, ops));
  return wc;
}

}  // namespace cv::commands
