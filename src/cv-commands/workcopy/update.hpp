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
// An update writes, moves over or removes a working file only while the
// file still holds the bytes the command based that on (its `FileBasis`):
// what pull checked as clean, what rebase merged, what restore saw, or no
// file. The replacement itself is the check: the staged file is exchanged
// with the working file in one step (renameat2 RENAME_EXCHANGE) and what
// that displaced is compared with the basis; anything else goes straight
// back. A new file goes in only where nothing is (RENAME_NOREPLACE); a
// removal moves the file aside first and looks at it there. A file found
// changed, whenever that was, is the user's: an update that moves the base
// (pull, rebase) merges it three-way as a rebase merges (the old base text,
// the bytes found, the new revision's text) and writes the merge through
// the same checked step, conflict markers and all; a restore, or a file
// that cannot be merged (a directory, a link, a way blocked by a file or a
// link), keeps it as it is. Each is named, and the caller hears what became
// of it (`FileFates`). Where the file system refuses the exchange (EINVAL)
// the check is a look right before a plain rename. Every step goes through
// `FileOps` on directory descriptors that follow no link, opened for the
// step: a directory replaced by a link meanwhile blocks the step, and the
// file is kept, never written outside the working copy.
//
// One invariant holds on every path, a kill and an error included: the
// update never deletes bytes that are neither the basis it decided on nor
// its own text. What an exchange or a move aside displaced and did not put
// back (a newer save took its place, a directory is in the way, an error
// came between) goes to the recovery place (recovery.hpp), named; the
// scratch is removed only once that is done.
//
// Pull and rebase download and stage before they lock: `StagedUpdate` keeps
// the new snapshot and the new texts in a temporary directory in ".corvane"
// that is the command's own (made at a fresh name and locked while the
// command lives), and the lock is taken only to decide and to write
// (`apply_staged_update`).
//
// Applying, the staging becomes ".corvane/update", is flushed to disk in one
// pass, and commits by writing its record ".corvane/update.json": base.json's
// new text, whether it merges, and, for each working file, the state of its
// basis and of the text it writes. Each working file is then put in place
// as above; what a placement displaced stays in the scratch until the
// update is done, and is looked at once more at the end (a program that had
// the file open may have written into it meanwhile); then the snapshot is
// swapped, base.json written, everything flushed once more, and the record
// removed.
//
// A kill leaves the record: the next command finishes the update from what
// the scratch holds, per file (F the record's basis, W its text):
//
//   slot                   holds              the file then
//   files/{path}           W                  was not placed: it is placed now
//   (a text it writes)     F                  was placed; a working file that no
//                                             longer holds W is the user's since: kept
//                          nothing            went in where nothing was (or its
//                                             directory did): the same
//                          anything else      the user's, displaced: it goes back
//                                             and is merged
//   aside/{path}           F                  was removed; a file made there since
//   (a file it removes)                       is kept
//                          nothing            was not removed: it is removed now
//                          anything else      the user's, moved aside: it goes back
//                                             and is merged
//   notes/{path}           a merge decided    the merge (of basis B, text M) is
//   with merged/{path}     on basis B         finished: merged/ holding B means M
//                                             went in ("merged", or kept when the
//                                             file no longer holds M); holding M or
//                                             nothing, the merge is made again from
//                                             what the file holds now; anything
//                                             else goes back, and the file is kept
//
// A save that a newer one replaced meanwhile, whatever the slot, goes to
// the recovery place. An update that fails with an error settles before it
// returns: displaced files go back, its record and scratch go, and the old
// snapshot and base.json stay, with the working files written so far
// (rebase) or with their old texts back (pull; a merged file gets back what
// the merge found).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/workcopy/base_record.hpp"
#include "cv-commands/workcopy/file_ops.hpp"
#include "cv-commands/workcopy/lock.hpp"
#include "cv-commands/workcopy/recovery.hpp"
#include "cv-commands/workcopy/spec_tree.hpp"
#include "cv-commands/workcopy/working_copy.hpp"
#include "cv-commands/workcopy/working_files.hpp"

namespace cv::commands {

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

/// What an update did with a working file that no longer held its basis.
enum class FileFate : std::uint8_t {
  kept,      // left as it is, not written (a conflict for the caller)
  blocked,   // not written: a file or a link stands where its directory must be (a conflict too)
  left,      // left as it is: it already holds what the merge gives
  merged,    // merged with the update's text and written
  conflict,  // merged with conflict markers and written
};
/// The files an update found changed, by relative spec path.
using FileFates = std::map<std::string, FileFate>;

/// Whether an update moves the base (a new snapshot; a file found changed
/// is merged) or leaves it (a restore; such a file is kept).
enum class BaseChange : std::uint8_t { moves, stays };

/// What a failed update leaves of the working files it wrote.
enum class OnFailure : std::uint8_t {
  keep_written_files,  // rebase: its merged texts are the user's work
  restore_old_files,   // pull: the working copy was clean, it goes back
};

/// What a working file held when a command decided to write or remove it:
/// nothing, a file (the digest of its bytes), or a link it replaces.
using FileBasis = FileState;
FileBasis basis_of(std::optional<std::string_view> text);
/// What the working file `rel` below `root` holds now, as a basis, looked at
/// through `ops` following no link.
core::Result<FileBasis> basis_at(const std::filesystem::path& root, std::string_view rel,
                                 FileOps& ops = real_file_ops());

/// A working-file write (the new text) or removal (nothing), and its basis.
/// The text stays the caller's while the update runs.
struct FileWrite {
  std::optional<std::string_view> text;
  FileBasis basis;
};
/// Working-file writes and removals by relative spec path.
using FileWrites = std::map<std::string, FileWrite>;

/// An update being made ready before the lock is taken: the new snapshot and
/// the new texts of working files, written as they come into a temporary
/// directory (`core::create_temp_directory`) in the root's ".corvane" that
/// belongs to this command, so that a download is never held whole in
/// memory and never holds the lock. Texts wait in memory until they pass
/// `kBatchBytes`, then go to disk as one batch in path order. Dropped
/// unapplied, it removes what it staged and the directories it made for
/// that.
class StagedUpdate {
 public:
  static constexpr std::size_t kBatchBytes = std::size_t{4} << 20;

  /// Starts staging below `root` (".corvane" is made when missing); an
  /// update that leaves the base stages no snapshot.
  static core::Result<StagedUpdate> begin(const std::filesystem::path& root, BaseChange base_change = BaseChange::moves,
                                          FileOps& ops = real_file_ops());
  StagedUpdate(StagedUpdate&&) noexcept;
  StagedUpdate& operator=(StagedUpdate&&) noexcept;
  ~StagedUpdate();

  /// A file of the new snapshot; a path staged again gets its last text.
  core::Status add_snapshot_file(std::string_view rel, std::string_view text);
  bool has_snapshot_file(std::string_view rel) const;
  std::size_t snapshot_file_count() const;
  /// Where the new snapshot's files are staged, at their relative paths
  /// (all of them once `write_pending` has run).
  std::filesystem::path snapshot_dir() const;
  /// Writes the texts that wait in memory (`apply_staged_update` does so
  /// itself).
  core::Status write_pending();

  /// A working file to write (a text) or remove (nothing), decided on
  /// `basis`; nothing is to be done when the basis already is the new text.
  /// A path staged again replaces the earlier decision. A file or a link
  /// where the update needs a directory is found when it is applied: that
  /// file is kept, the rest of the update goes on.
  core::Status add_file(std::string_view rel, std::optional<std::string_view> text, FileBasis basis);

 private:
  struct State;
  explicit StagedUpdate(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  friend core::Result<FileFates> apply_staged_update(const WorkingCopyLock&, StagedUpdate, const BaseInfo&, OnFailure,
                                                     const Notice&, FileOps&);
};

/// Under the exclusive lock of the staging's working copy: commits the
/// update (base.json becomes `base`) and applies it. Gives the working
/// files that no longer held their basis and what became of them, each also
/// named through `notice` (unless left as it was). A failure before the
/// commit leaves the old state; after it, see the header comment.
core::Result<FileFates> apply_staged_update(const WorkingCopyLock& lock, StagedUpdate staged, const BaseInfo& base,
                                            OnFailure on_failure, const Notice& notice = {},
                                            FileOps& ops = real_file_ops());

/// A whole update in memory: working-file writes and removals, the new base
/// snapshot (none when the base stays) and the new base.json.
struct TreeUpdate {
  FileWrites files;
  SpecTree snapshot;
  BaseInfo base;
  OnFailure on_failure = OnFailure::keep_written_files;
  BaseChange base_change = BaseChange::moves;
};

/// Stages, commits and applies the update under the exclusive lock; the
/// result is that of `apply_staged_update`.
core::Result<FileFates> update_working_copy(const WorkingCopyLock& lock, const TreeUpdate& update,
                                            const Notice& notice = {}, FileOps& ops = real_file_ops());

}  // namespace cv::commands
