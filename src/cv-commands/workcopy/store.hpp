// The working-copy store: finding a working copy from a directory, its
// record of the base revision and of the last change set submitted from it
// (".corvane/base.json"), the base snapshot (".corvane/base"), reading and
// comparing spec trees, writing working files, revision archives, and the
// path filters of validation output. Moving a working copy to another
// revision, its lock and the settling of interrupted updates live in
// workcopy/update.hpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/file_write.hpp"
#include "cv-core/json_read.hpp"

namespace cv::commands {

/// The change set last submitted from a working copy.
struct ChangeSetRef {
  std::string id;
  std::int64_t number = 0;  // shown as CS-{number}
  std::optional<std::string> state;

  bool operator==(const ChangeSetRef&) const = default;
};

/// The content of base.json.
struct BaseInfo {
  std::int64_t revision = 0;
  std::optional<ChangeSetRef> change_set;

  bool operator==(const BaseInfo&) const = default;
};

/// A working copy: the directory that holds ".corvane", exactly as the
/// search reached it (not made absolute, not resolved), and its record.
struct WorkingCopy {
  std::filesystem::path root;
  BaseInfo base;
};

/// Reads base.json text: exactly one value, an object (unknown members
/// ignored) or the array forms [revision, change_set] and [id, number,
/// state]. The error is the reader's, with its line and column.
core::JsonReadResult<BaseInfo> read_base_info(std::string_view text);

/// The base.json text: two-space pretty JSON, members "revision" then
/// "change_set" ("id", "number", "state"); absent values are left out, never
/// null; one final line feed.
std::string base_info_text(const BaseInfo& base);

/// The nearest directory, from `dir` up through its lexical parents, that
/// holds ".corvane/base.json" as a file; nothing when there is none. A
/// base.json that cannot be read or parsed ends the search with its error
/// ("reading {}: " and the reader's message for a parse failure). It only
/// reads: an interrupted update is settled by `open_working_copy`.
core::Result<std::optional<WorkingCopy>> find_working_copy(const std::filesystem::path& dir);
/// The working copy whose root is `root` itself: its base.json read, or
/// nothing when there is none.
core::Result<std::optional<WorkingCopy>> read_working_copy_at(const std::filesystem::path& root);

/// find_working_copy, with "not in a working copy (run `corvctl spec pull`
/// first)" when there is none.
core::Result<WorkingCopy> require_working_copy(const std::filesystem::path& dir);

/// The file operations through which the store changes the disk. Each one
/// is atomic and its error names the path ("creating {}", "writing {}",
/// "removing {}", "moving {} to {}"). Tests stop them after the k-th one to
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
  /// Removes an empty directory; false when it is not removed.
  virtual bool remove_empty_directory(const std::filesystem::path& dir);
  /// Makes every write and rename so far durable, in one pass over the file
  /// system that holds `dir`.
  virtual core::Status sync(const std::filesystem::path& dir);

  /// Run when a command has read the working file `path` to decide what to
  /// write there, and when it starts staging an update in `dir` (before it
  /// takes the lock): nothing by default; tests change the working copy at
  /// that exact moment.
  virtual void file_read(const std::filesystem::path& path);
  virtual void staging_started(const std::filesystem::path& dir);
};
FileOps& real_file_ops();

/// Writes the working copy's base.json (creating ".corvane"), replacing it
/// whole.
core::Status write_base_info(const WorkingCopy& wc, FileOps& ops = real_file_ops());

/// Relative spec path to the file's text, in byte order of the paths.
using SpecTree = std::map<std::string, std::string>;
/// Relative spec path to the new text, absent for a deleted file.
using TreeChanges = std::map<std::string, std::optional<std::string>>;
/// The canonical text of a spec file, or nothing when it has none. An empty
/// function means files compare by their bytes alone.
using CanonicalText = std::function<std::optional<std::string>(std::string_view path, std::string_view text)>;

/// The spec files below `dir` (nothing when it is not a directory). Names
/// beginning with ".", symbolic links, names that are not UTF-8 and paths
/// that fail the spec path rule are skipped. Errors: "reading {}".
core::Result<SpecTree> read_spec_tree(const std::filesystem::path& dir);
/// The text of one spec file, as a tree reading reads it ("reading {}").
core::Status read_spec_text(const std::string& path, std::string& text);
/// The same files, none of them read: relative spec path to the file's path.
using SpecFileList = std::map<std::string, std::string>;
core::Result<SpecFileList> list_spec_tree(const std::filesystem::path& dir);
core::Result<SpecTree> read_base_snapshot(const WorkingCopy& wc);
std::filesystem::path base_snapshot_dir(const WorkingCopy& wc);

/// `path` relative to `dir`, its normal components joined with "/".
std::string relative_spec_path(const std::filesystem::path& dir, const std::filesystem::path& path);
/// "." and ".." resolved lexically; the file system is not consulted.
std::filesystem::path normalize_relative_path(const std::filesystem::path& path);
/// The user's path relative to the working copy's root, "/"-joined, or
/// "{} is outside the working copy {}" (the path as typed, then the root).
core::Result<std::string> relative_path_in_working_copy(const WorkingCopy& wc, const std::filesystem::path& cwd,
                                                        std::string_view user_path);

/// Refuses to write dir/rel where a directory below `dir` on its way is a
/// symbolic link (a write would leave the tree) or is no directory at all
/// ("writing {}: {} is a symbolic link", "... is not a directory"); missing
/// directories pass, they will be created.
core::Status check_path_below(const std::filesystem::path& dir, std::string_view rel);

/// Replaces dir/rel whole with `text` and flushes it (`FileOps::replace_flushed`),
/// creating its directories ("writing {}"); the way there is checked by
/// `check_path_below`, and a link at the file itself is replaced, never
/// followed.
core::Status replace_file_below(const std::filesystem::path& dir, std::string_view rel, std::string_view text,
                                FileOps& ops = real_file_ops());
/// replace_file_below for many files (relative path and text) as one batch
/// (`FileOps::replace_batched`), flushed to disk at once: for an import that
/// writes thousands of files, one flush instead of one per file. Each file
/// is old or new, never half.
core::Status replace_files_below(const std::filesystem::path& dir,
                                 std::span<const std::pair<std::string_view, std::string_view>> files,
                                 FileOps& ops = real_file_ops());
/// Removes dir/rel (missing is fine), then every directory it leaves empty
/// up to but not including `dir`. Links are refused as above.
core::Status remove_file_pruning_dirs(const std::filesystem::path& dir, std::string_view rel,
                                      FileOps& ops = real_file_ops());
/// replace_file_below with a text, remove_file_pruning_dirs without.
core::Status replace_or_remove_file_below(const std::filesystem::path& dir, std::string_view rel,
                                          const std::optional<std::string>& text, FileOps& ops = real_file_ops());

/// Receives each file a comparison found unchanged: its relative spec path
/// and its working text.
using UnchangedFile = std::function<void(std::string_view path, std::string_view text)>;

/// The working tree against the base snapshot. `changed_in_base`, when
/// given, receives the changed paths that the base snapshot has;
/// `unchanged`, when given, every file found unchanged.
core::Result<TreeChanges> working_copy_changes(const WorkingCopy& wc, const CanonicalText& canonical,
                                               std::set<std::string>* changed_in_base = nullptr,
                                               const UnchangedFile& unchanged = {});
TreeChanges compare_spec_trees(const SpecTree& base, const SpecTree& working, const CanonicalText& canonical);
/// Equal bytes, or the working text's canonical form equals the base text.
bool same_spec_content(std::string_view path, std::string_view working, std::string_view base,
                       const CanonicalText& canonical);
/// "deleted", "modified" or "added".
std::string_view change_kind_label(const SpecTree& base, std::string_view path, const std::optional<std::string>& text);
std::string_view change_kind_label(bool in_base, bool has_text);

/// The spec files of a gzip-compressed tar archive, each given to `visit`
/// as it is read (relative spec path, text valid during the call), so that
/// memory holds one entry at a time: regular files only, each path valid by
/// the spec path rule ("archive contains an invalid path {}", quoted) and
/// each text UTF-8; a path may come again, its later text replacing the
/// earlier. An entry may hold 16 MiB (sixteen times the largest spec file)
/// and the archive 1 GiB unpacked: a hostile archive that claims more ends
/// with an error naming the entry before its bytes are taken.
using ArchiveFileVisit = std::function<core::Status(std::string_view path, std::string_view text)>;
core::Status unpack_tar_gz(std::string_view bytes, const ArchiveFileVisit& visit);
/// The same files as one tree.
core::Result<SpecTree> unpack_tar_gz(std::string_view bytes);
/// The error of an archive entry whose name is no spec path (quoted).
core::Error invalid_archive_path_error(std::string_view path);

/// True when the path passes the path filters of validation output: no
/// filters, an empty filter, a filter equal to the path, or a filter that
/// (without its trailing "/") names a directory above the path.
bool path_matches_filters(std::string_view path, const std::vector<std::string>& filters);

}  // namespace cv::commands
