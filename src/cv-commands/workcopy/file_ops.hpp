// The file operations through which the working-copy store reads and
// changes the disk, on cv-core/below and cv-core/file_write: every one on a
// path below a directory held open, resolved there without following a
// link, each with its error naming the path.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cv-core/below.hpp"
#include "cv-core/error.hpp"
#include "cv-core/file_write.hpp"

namespace cv::commands {

/// A path below a directory held open: the store's operations resolve it
/// there, one step at a time, following no link, so that a directory of the
/// way replaced by a link since it was last looked at is never passed.
struct Below {
  const core::Dir& dir;
  std::string rel;  // "/"-separated, relative; "" is the directory itself

  /// The whole path, for messages (and tests): the operations go through
  /// the descriptor.
  std::filesystem::path path() const;
};

/// The directory `dir` the caller chose (a working copy's root), held open
/// for the operations below it; the links in its own path are followed.
/// The error names it ("reading {}").
core::Result<core::Dir> open_root(const std::filesystem::path& dir);

/// Why `way` (opened below `base`) gave no directory: a link or a file on
/// it ("{path} is a symbolic link", "{path} is not a directory"), or a
/// missing one.
core::Error way_error(const core::Dir& base, const core::DirBelow& way);

/// What a path holds, by kind: nothing; a regular file, named by the
/// SHA-256 (hex) of its bytes; a symbolic link, by that of its target text;
/// or anything else (a directory, a socket, a file this process may not
/// read), which no digest stands for.
struct FileState {
  enum class Kind : std::uint8_t { missing, file, link, other };
  Kind kind = Kind::missing;
  std::string digest;  // file and link

  static FileState file(std::string digest) { return {Kind::file, std::move(digest)}; }
  static FileState link(std::string digest) { return {Kind::link, std::move(digest)}; }
  static FileState other() { return {Kind::other, {}}; }
  bool missing() const { return kind == Kind::missing; }
  bool operator==(const FileState&) const = default;
};

/// How much of an entry `FileOps::look` reads.
enum class Reading : std::uint8_t {
  status,  // its kind and status only (a file's digest left empty)
  digest,  // and a file's or link's digest
  text,    // and a regular file's bytes
};

/// A look at the entry at a path (a link is not followed).
struct Look {
  FileState state;
  struct stat st {};  // the entry's status; zero when nothing is there
  std::string text;   // Reading::text: a regular file's bytes
};

/// The file operations through which the store reads and changes the disk.
/// Each one is atomic and its error names the path ("creating {}",
/// "writing {}", "removing {}", "moving {} to {}", "exchanging {} and {}",
/// "reading {}", "flushing {} to disk"). Tests stop them after the k-th one
/// to model a kill, or fail one (a read too) to model an error.
class FileOps {
 public:
  virtual ~FileOps() = default;

  /// The directory at `at`, opened following no link; with `create`,
  /// missing directories are made (the usual mode). A link or a file on the
  /// way is `core::Way::blocked`, no error.
  virtual core::Result<core::DirBelow> open_dir(const Below& at, bool create);
  /// The whole file replaced through a hidden temporary sibling and flushed
  /// (core::replace_file_at: its mode kept; a symbolic link at the path is
  /// replaced, never followed).
  virtual core::Status replace_flushed(const Below& at, std::string_view bytes);
  /// A new file, with the attributes of the file it will replace where
  /// there is one, not flushed (core::write_new_file_at): staged files are
  /// made durable together by `sync`.
  virtual core::Status write_new_unflushed(const Below& at, std::string_view bytes,
                                           const std::optional<core::FileAttributes>& attributes);
  /// A temporary of the one form in `dir`, held (locked) until the caller
  /// renames it (core::write_temp_file).
  virtual core::Result<core::HeldTemp> write_temp(const core::Dir& dir, std::string_view bytes,
                                                  const core::FileAttributes& attributes, core::Flush flush);
  /// Removes a file or symbolic link; a missing one (or a missing
  /// directory on its way) is no error.
  virtual core::Status remove(const Below& at);
  /// Removes the entry with everything below it; a missing one is no error.
  virtual core::Status remove_all(const Below& at);
  /// Renames `from` to `to` (core::rename_at): replacing what is there,
  /// only where nothing is, or exchanging the two in one step.
  virtual core::Result<core::RenameResult> rename(const Below& from, const Below& to, core::RenameMode mode);
  /// Removes an empty directory; false when it is not removed.
  virtual bool remove_empty_directory(const Below& at);
  /// Makes every write and rename so far durable, in one pass over the file
  /// system that holds `dir`.
  virtual core::Status sync(const core::Dir& dir);
  /// Makes the renames into `dir` durable (fsync of the directory); a
  /// failure changes nothing for the caller and is not reported.
  virtual void sync_renames(const core::Dir& dir);
  /// What the entry at `at` holds, read as far as `reading` asks; a path
  /// whose way is blocked holds something that is no file of the tree
  /// (`FileState::Kind::other`).
  virtual core::Result<Look> look(const Below& at, Reading reading);

  /// The names of the temporary directories the store makes (its
  /// stagings): the process's own; a test gives another process id.
  virtual core::TempNames& temp_names();
  /// The time that names a recovery directory.
  virtual std::chrono::system_clock::time_point now();

  /// Run when a command has read the working file `path` to decide what to
  /// write there, when it starts staging an update in `dir` (before it
  /// takes the lock), and when an update has put its file at `path` (or
  /// moved the file there aside) and has not yet looked at what it
  /// displaced: nothing by default; tests change the working copy at that
  /// exact moment.
  virtual void file_read(const std::filesystem::path& path);
  virtual void staging_started(const std::filesystem::path& dir);
  virtual void file_placed(const std::filesystem::path& path);
};
FileOps& real_file_ops();

/// Moves `from` to `to` only while nothing is at `to`: in one step
/// (RENAME_NOREPLACE), or, where the file system refuses the flag, right
/// after a look. False when something is there; nothing moved then.
core::Result<bool> move_where_nothing_is(FileOps& ops, const Below& from, const Below& to);

/// The digest of a text, as a file holding it.
FileState state_of_text(std::string_view text);

}  // namespace cv::commands
