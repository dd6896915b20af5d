// Every way the program puts a file or a directory on disk, each named by
// what it promises:
//  - `replace_file_flushed` replaces one file whole: the content goes to a
//    temporary sibling that has its final mode (and owner, where asked)
//    from the moment it exists, is flushed to disk, and then replaces the
//    target by a rename, so a kill or failure at any moment leaves either
//    the old or the new file. A symbolic link at the target is replaced,
//    never followed, unless the caller asks (`ReplaceOptions::follow_link`).
//  - `replace_files_batched` does the same for many files at once, made
//    durable together by one flush of the file system.
//  - `write_new_file_flushed` and `write_new_file_unflushed` write a new
//    file at a name the caller chose (a temporary of its own that it
//    renames itself); a link there is removed, never followed.
//  - `make_dirs_fixed_mode` makes directories with exactly the mode asked,
//    whatever the umask; `make_dirs_default_mode` with the usual mode.
// The modes: a file or directory that holds no credential gets the usual
// one, 0644 or 0755 narrowed by the umask (never wider than the umask
// allows, never wider than 0644 or 0755); credential files and private
// directories ask for theirs exactly (0600, 0700, ...). No writer
// truncates a file in place.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "cv-core/error.hpp"

namespace cv::core {

/// How `replace_file_flushed` and `replace_files_batched` name, own and place
/// files.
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

/// Writes `bytes` to `path` through a temporary sibling (`temp_path_in` its
/// directory; the temporaries a killed command left there are removed first)
/// created exclusively (a link or leftover at that name is removed, never
/// followed), flushed, renamed over the target, then the directory flushed. On failure the
/// target keeps its old content and the temporary file is removed. The error
/// is the system error of the failing step, without context.
Result<ReplaceReport> replace_file_flushed(const std::filesystem::path& path, std::string_view bytes,
                                           const ReplaceOptions& options);

/// One file of `replace_files_batched`.
struct FileReplacement {
  std::filesystem::path path;
  std::string_view bytes;
};

/// `replace_file_flushed` for many files at once, each old or new and never
/// half: every temporary sibling is written first, one flush of the file
/// system (syncfs) makes them all durable, then each is renamed over its
/// target and each directory is flushed once. A failure before the renames removes
/// every temporary and leaves every target as it was; a failing rename
/// leaves the files renamed before it replaced. The error is "writing
/// {path}" (the file that failed) over the system error. A path given
/// twice gets its last bytes. A refused group is
/// not reported.
Status replace_files_batched(std::span<const FileReplacement> files, const ReplaceOptions& options);

/// Writes `bytes` to a new file at `path` with `mode`: a link or leftover
/// at that name is removed, never followed; the file is created
/// exclusively, written and flushed. On failure the partial file is removed.
/// For callers that name their own temporary file and rename it themselves.
Status write_new_file_flushed(const std::filesystem::path& path, std::string_view bytes, std::uint32_t mode);

/// The owner, group and mode of a file.
struct FileAttributes {
  std::uint32_t mode = 0644;
  std::optional<uid_t> owner;  // nothing: the writing process's own
  std::optional<gid_t> group;  // nothing: the default group
};

/// What a file written in place of the regular file at `path` keeps of it:
/// its mode, and its owner and group where they are not the writer's own.
/// Nothing when no regular file is there (missing, a link, a directory).
Result<std::optional<FileAttributes>> kept_attributes(const std::filesystem::path& path);

/// Writes `bytes` to a new file at `path` without flushing it: for batches
/// of files that are made durable together with `sync_file_system`. With
/// `attributes` (those of a file it will replace) they are set before the
/// first byte; without, the file gets the usual mode. A link or
/// leftover at that name is removed, never followed; on failure the partial
/// file is removed.
Status write_new_file_unflushed(const std::filesystem::path& path, std::string_view bytes,
                                const std::optional<FileAttributes>& attributes);

/// Flushes every buffered write of the file system that holds `path`
/// (syncfs): one pass makes a batch of files and renames durable.
Status sync_file_system(const std::filesystem::path& path);

/// The one form of every temporary file or directory the program makes:
/// ".corvctl-{pid}-{n}.tmp" in `dir`, n counting within the process. It is
/// short whatever the name of the file it stands in for (a file of the
/// longest name the system allows can still be replaced), hidden from tree
/// walks that skip dot names, and it names the process that made it, so that
/// one a killed command left can be told from one in use.
std::filesystem::path temp_path_in(const std::filesystem::path& dir);

/// Removes from `dir` the temporaries of that form whose process has ended
/// (a directory with everything below it): what a killed command left. Every
/// writer calls it for the directories it writes; each directory is looked
/// at once per process, and failures are ignored.
void remove_stale_temps(const std::filesystem::path& dir);

}  // namespace cv::core
