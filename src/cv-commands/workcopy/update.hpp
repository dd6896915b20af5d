// Changing a working copy without losing an edit: opening it under its lock,
// settling an update that a killed command left, and moving it to another
// revision (pull, rebase).
//
// Every command that uses a working copy opens it with `open_working_copy`
// (the command bodies through `hold_working_copy` of
// cv-commands/held_working_copy.hpp), which finds it, takes its lock (see
// workcopy/lock.hpp) and settles an interrupted update first:
//
//   HeldWorkingCopy held = CV_TRY(hold_working_copy(ctx, LockMode::exclusive));
//   ... write working files below held.wc.root while `held` lives ...
//
// Commands that write working files or base.json hold the lock exclusively;
// read-only commands hold it shared. A command that makes a working copy
// where there is none yet (the first pull) locks the directory with
// `lock_working_copy` and calls `finish_interrupted_update` itself.
//
// An update is staged in ".corvane/update" (the new snapshot, and the new
// text of every working file it writes), flushed to disk in one pass, and
// committed by writing its record ".corvane/update.json": base.json's new
// text and, for each working file, a digest of the text it found there and
// of the text it writes (null: no file). Applying it moves each working
// file into place, or removes it, only while the file holds one of those
// two texts; then the snapshot is swapped, base.json written, everything
// flushed once more, and the record removed.
//
// An update that fails with an error settles before it returns: its record
// and scratch go, and the old snapshot and base.json stay, with the working
// files written so far (rebase) or with their old texts back (pull). A kill
// leaves the record: the next command finishes the update, writing no file
// that changed after the kill; it keeps such a file and says so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "cv-commands/workcopy/lock.hpp"
#include "cv-commands/workcopy/store.hpp"

namespace cv::commands {

/// Receives lines for standard error.
using Notice = std::function<void(std::string_view line)>;

/// A working copy held under its lock, with no update left half done.
struct HeldWorkingCopy {
  WorkingCopy wc;
  WorkingCopyLock lock;
};

/// The working copy around `dir` (as `find_working_copy` finds it), locked
/// in `mode`. An interrupted update is finished first, under the lock taken
/// exclusively for that step, and base.json is read after it. Nothing when
/// there is no working copy (and no lock is taken).
core::Result<std::optional<HeldWorkingCopy>> open_working_copy(const std::filesystem::path& dir, LockMode mode,
                                                               const LockWait& wait, FileOps& ops = real_file_ops());

/// Under an exclusive lock: finishes the committed update that a killed
/// command left (files changed since are kept, each named through
/// `notice`), or removes the scratch of one that never committed.
core::Status finish_interrupted_update(const WorkingCopyLock& lock, const Notice& notice,
                                       FileOps& ops = real_file_ops());

/// Whether the working copy at `root` has a committed update that no live
/// command is making (ask under its lock).
bool has_interrupted_update(const std::filesystem::path& root);

/// What a failed update leaves of the working files it wrote.
enum class OnFailure : std::uint8_t {
  keep_written_files,  // rebase: its merged texts are the user's work
  restore_old_files,   // pull: the working copy was clean, it goes back
};

/// Working-file writes (the new text) and removals (nothing) by relative
/// spec path; the texts stay the caller's while the update runs.
using FileWrites = std::map<std::string, std::optional<std::string_view>>;
/// The writes and removals of a comparison or a merge plan.
FileWrites file_writes_of(const TreeChanges& changes);

/// A move of a working copy: working-file writes and removals, the new base
/// snapshot and the new base.json.
struct TreeUpdate {
  FileWrites files;
  SpecTree snapshot;
  BaseInfo base;
  OnFailure on_failure = OnFailure::keep_written_files;
};

/// Stages, commits and applies the update under an exclusive lock. A file
/// that already holds its new text is not written; one that changes while
/// the update runs is kept (named through `notice`). A failure before the
/// commit leaves the old state; after it, see the header comment.
core::Status update_working_copy(const WorkingCopyLock& lock, const TreeUpdate& update, const Notice& notice = {},
                                 FileOps& ops = real_file_ops());

/// Materialises `tree` in the locked directory as a working copy on `base`:
/// files of the old snapshot that the tree lacks are removed, every tree
/// file written, the snapshot and base.json replaced; a failure restores
/// the old files.
core::Result<WorkingCopy> write_working_copy(const WorkingCopyLock& lock, const BaseInfo& base, SpecTree tree,
                                             const Notice& notice = {}, FileOps& ops = real_file_ops());

}  // namespace cv::commands
