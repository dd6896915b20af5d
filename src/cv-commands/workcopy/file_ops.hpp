// The file operations through which the working-copy store changes the
// disk, on cv-core/file_write, each with its error naming the path.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "cv-core/error.hpp"
#include "cv-core/file_write.hpp"

namespace cv::commands {

/// The file operations through which the store changes the disk. Each one
/// is atomic and its error names the path ("creating {}", "writing {}",
/// "removing {}", "moving {} to {}", "exchanging {} and {}"). Tests stop them after the k-th one to
/// model a kill, or fail one to model an error.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual core::Status create_directories(const std::filesystem::path& dir);
  /// The whole file replaced through a hidden temporary sibling and flushed
  /// (core::replace_file_flushed: its mode kept; a symbolic link at the path
  /// is replaced, never followed).
  virtual core::Status replace_flushed(const std::filesystem::path& path, std::string_view bytes);
  /// A new file, with the attributes of the file it will replace where
  /// there is one, not flushed (core::write_new_file_unflushed): staged
  /// files are made durable together by `sync`.
  virtual core::Status write_new_unflushed(const std::filesystem::path& path, std::string_view bytes,
                                           const std::optional<core::FileAttributes>& attributes);
  /// `replace_flushed` for many files, flushed to disk together
  /// (core::replace_files_batched).
  virtual core::Status replace_batched(std::span<const core::FileReplacement> files);
  /// Removes a file or symbolic link; a missing one (or a missing
  /// directory on its way) is no error.
  virtual core::Status remove(const std::filesystem::path& path);
  virtual core::Status remove_all(const std::filesystem::path& path);
  virtual core::Status rename(const std::filesystem::path& from, const std::filesystem::path& to);
  /// Moves `from` to `to` only while nothing is at `to`, in one step
  /// (core::rename_no_replace).
  virtual core::Result<core::RenameResult> rename_no_replace(const std::filesystem::path& from,
                                                            const std::filesystem::path& to);
  /// Swaps the entries at `a` and `b` in one step (core::exchange_entries).
  virtual core::Result<core::RenameResult> exchange(const std::filesystem::path& a, const std::filesystem::path& b);
  /// Removes an empty directory; false when it is not removed.
  virtual bool remove_empty_directory(const std::filesystem::path& dir);
  /// Makes every write and rename so far durable, in one pass over the file
  /// system that holds `dir`.
  virtual core::Status sync(const std::filesystem::path& dir);

  /// The names of the temporary directories the store makes (its
  /// stagings): the process's own; a test gives another process id.
  virtual core::TempNames& temp_names();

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

}  // namespace cv::commands
