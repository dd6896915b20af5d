// Every way the program puts a file or a directory on disk, each named by
// what it promises:
//  - `replace_file_flushed` replaces one file whole: the content goes to a
//    temporary sibling that has its final mode (and owner, where asked)
//    from the moment it exists, is flushed to disk, and then replaces the
//    target by a rename, so a kill or failure at any moment leaves either
//    the old or the new file. A symbolic link at the target is replaced,
//    never followed, unless the caller asks (`ReplaceOptions::follow_link`).
//    `replace_file_at` does the same in a directory held open.
//  - `write_new_file_unflushed` (and `write_new_file_at`) writes a new file
//    at a name the caller chose (in a directory of its own); a link there
//    is removed, never followed. `write_temp_file` writes a temporary of
//    the one form that the caller renames itself (the working copy's
//    writers place many of them in groups, made durable together by one
//    flush of the file system: cv-commands/workcopy/working_files).
//  - `make_dirs_fixed_mode` makes directories with exactly the mode asked,
//    whatever the umask; `make_dirs_default_mode` with the usual mode.
// The modes: a file or directory that holds no credential gets the usual
// one, 0644 or 0755 narrowed by the umask (never wider than the umask
// allows, never wider than 0644 or 0755); credential files and private
// directories ask for theirs exactly (0600, 0700, ...). No writer
// truncates a file in place.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cv-core/below.hpp"
#include "cv-core/error.hpp"

namespace cv::core {

/// How `replace_file_flushed` names, owns and places a file.
struct ReplaceOptions {
  /// Mode of the new file, set with fchmod before the first byte (the umask
  /// neither widens nor narrows it): for credential files and the files of
  /// a private directory. Without it the file gets the usual mode, 0644
  /// narrowed by the umask. Ignored for an existing target when
  /// `keep_attributes` is set.
  std::optional<std::uint32_t> mode;
  /// Group given to the new file before the first byte (fchown). Where the
  /// system refuses it (EPERM) the file keeps the default group and
  /// `ReplaceReport::group_refused` says so; any other failure is an error.
  std::optional<gid_t> group;
  /// An existing target keeps its owner, group and mode (operator-owned
  /// files); a missing one gets `mode` and `group`.
  bool keep_attributes = false;
  /// A symbolic link at the target is followed and the file it names is
  /// replaced; otherwise the link itself is replaced by the file.
  bool follow_link = false;
  /// Missing parent directories are created (`make_dirs_default_mode`, or
  /// `make_dirs_fixed_mode` with `parents_mode`).
  bool create_parents = true;
  /// An existing entry at the target (a file, a link, anything) is never
  /// replaced: the rename refuses it atomically (EEXIST), so a file made
  /// there while the content was written is kept too. For names the user
  /// did not choose.
  bool keep_existing = false;
  /// Mode of the parent directories created here, exactly, whatever the
  /// umask; without it they get the usual mode, 0755 narrowed by the umask.
  std::optional<std::uint32_t> parents_mode;
};

/// What `replace_file_flushed` could not do without failing.
struct ReplaceReport {
  bool group_refused = false;
};

/// Creates `dir` and its missing parents. A directory made here gets its
/// mode exactly, whatever the umask: `dir` itself `mode` and `group` (for
/// one that holds credentials: 0750 and the agent's group), each parent
/// `parents_mode`. It is made owner-only and empty first, then given its
/// group and widened, so it is never wider than asked. Existing directories
/// are left as they are. A refused group (EPERM) leaves the default group
/// and sets `ReplaceReport::group_refused`.
Result<ReplaceReport> make_dirs_fixed_mode(const std::filesystem::path& dir, std::uint32_t mode,
                                           std::optional<gid_t> group, std::uint32_t parents_mode = 0755);

/// Creates `dir` and every missing parent with the usual mode of a
/// directory that holds no credential, 0755 narrowed by the umask; an
/// existing directory is no error. The error is the system's text alone.
Status make_dirs_default_mode(const std::filesystem::path& dir);

/// Writes `bytes` to `path` through a temporary sibling (`create_temp_file`
/// in its directory, held until it is renamed; the temporaries a killed
/// command left there are removed first), flushed, renamed over the target,
/// then the directory flushed. On failure the
/// target keeps its old content and the temporary file is removed. The error
/// is the system error of the failing step, without context.
Result<ReplaceReport> replace_file_flushed(const std::filesystem::path& path, std::string_view bytes,
                                           const ReplaceOptions& options);

/// `replace_file_flushed` of the entry `name` of a directory held open
/// (`create_parents` and `follow_link` do not apply): the temporary is made
/// there, and the rename goes through the descriptor.
Result<ReplaceReport> replace_file_at(const Dir& dir, std::string_view name, std::string_view bytes,
                                     const ReplaceOptions& options);

/// The owner, group and mode of a file.
struct FileAttributes {
  /// Exactly, whatever the umask; nothing: the usual mode, 0644 narrowed by
  /// the umask.
  std::optional<std::uint32_t> mode;
  std::optional<uid_t> owner;  // nothing: the writing process's own
  std::optional<gid_t> group;  // nothing: the default group
};

/// What a file written in place of the entry of status `st` keeps of it:
/// its mode, and its owner and group where they are not the writer's own.
/// Nothing when it is no regular file (a link, a directory).
std::optional<FileAttributes> attributes_to_keep(const struct stat& st);

/// Writes `bytes` to a new file at `path` without flushing it: for batches
/// of files that are made durable together with `sync_file_system`. With
/// `attributes` (those of a file it will replace) they are set before the
/// first byte; without, the file gets the usual mode. A link or
/// leftover at that name is removed, never followed; on failure the partial
/// file is removed.
Status write_new_file_unflushed(const std::filesystem::path& path, std::string_view bytes,
                                const std::optional<FileAttributes>& attributes);
/// write_new_file_unflushed of the entry `name` of a directory held open.
Status write_new_file_at(const Dir& dir, std::string_view name, std::string_view bytes,
                         const std::optional<FileAttributes>& attributes);

/// Flushes every buffered write of the file system that holds `dir`
/// (syncfs): one pass makes a batch of files and renames durable.
Status sync_file_system(const Dir& dir);

/// The names of temporary files and directories: the one form
/// ".corvctl-{pid}-{n}.tmp", n counting from 0. It is short whatever the
/// name of the file it stands in for (a file of the longest name the system
/// allows can still be replaced) and hidden from tree walks that skip dot
/// names. A name is only ever tried: the temporary is created exclusively,
/// and a name in use goes to the next n. The process names its own
/// (`process_temp_names`); a test gives a namer another id, to be a fresh
/// process of that id.
class TempNames {
 public:
  TempNames() = default;            // this process's id, counting within it
  explicit TempNames(pid_t pid) : pid_(pid) {}
  /// The next name to try (a file name, no directory).
  std::string next();

 private:
  pid_t pid_ = 0;  // 0: the process's own
  std::atomic<std::uint64_t> count_{0};
};
TempNames& process_temp_names();

/// A temporary file or directory this process made at a fresh name and
/// holds: it is locked (flock) while the value lives, which is how
/// `remove_stale_temps` tells it from one whose maker has ended. The entry
/// itself is the caller's to rename or remove; the lock goes with the value
/// (or `release`).
class HeldTemp {
 public:
  HeldTemp() = default;
  HeldTemp(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  HeldTemp(HeldTemp&& other) noexcept;
  HeldTemp& operator=(HeldTemp&& other) noexcept;
  HeldTemp(const HeldTemp&) = delete;
  HeldTemp& operator=(const HeldTemp&) = delete;
  ~HeldTemp();

  const std::filesystem::path& path() const { return path_; }
  /// The descriptor the lock is on, open for writing (file systems that
  /// emulate flock with POSIX locks, NFS, lock no other): a file's own, a
  /// directory's lock file inside it.
  int fd() const { return fd_; }
  /// Closes the descriptor, giving up the lock.
  Status release();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

/// Whether a file is flushed to disk as it is written, or later with the
/// rest of a batch (`sync_file_system`).
enum class Flush : std::uint8_t { now, later };

/// A new temporary file in `dir` holding `bytes`, for the caller to rename:
/// created exclusively (never at a name in use, never through a link) with
/// `attributes` set before its first byte. On failure nothing is left, and
/// `tried`, when given, receives the name that failed.
Result<HeldTemp> write_temp_file(const std::filesystem::path& dir, std::string_view bytes,
                                 const FileAttributes& attributes, Flush flush,
                                 TempNames& names = process_temp_names(), std::filesystem::path* tried = nullptr);
Result<HeldTemp> write_temp_file(const Dir& dir, std::string_view bytes, const FileAttributes& attributes,
                                 Flush flush, TempNames& names = process_temp_names(),
                                 std::filesystem::path* tried = nullptr);
/// A new temporary directory in `dir` (the usual mode, 0755 narrowed by the
/// umask), created exclusively; its lock is on a file inside it
/// (".lock"), which goes wherever the directory is moved.
Result<HeldTemp> create_temp_directory(const std::filesystem::path& dir, TempNames& names = process_temp_names());
Result<HeldTemp> create_temp_directory(const Dir& dir, TempNames& names = process_temp_names());

/// Removes from `dir` the temporaries of the one form whose maker has ended
/// (a directory with everything below it): what a killed command left.
/// Whether the maker lives is told by the temporary's lock, not by the
/// process id in its name (a fresh process namespace gives every run the
/// same id); only where the file system has no such locks does the id
/// decide. Every writer calls it for the directories it writes; each
/// directory is looked at once per process, and failures are ignored.
void remove_stale_temps(const std::filesystem::path& dir);
void remove_stale_temps(const Dir& dir);

}  // namespace cv::core
