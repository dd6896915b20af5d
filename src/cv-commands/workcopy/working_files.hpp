// Writing the files of a tree below a directory (imported layers, a
// journey's answer files) through `FileOps`: every step through directory
// descriptors that follow no link, so nothing is written, moved or removed
// outside the directory; and pruning the directories a removal leaves
// empty.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "cv-commands/workcopy/file_ops.hpp"
#include "cv-commands/workcopy/recovery.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// Refuses to write dir/rel where a directory below `dir` on its way is a
/// symbolic link (a write would leave the tree) or is no directory at all
/// ("writing {}: {} is a symbolic link", "... is not a directory"); missing
/// directories pass, they will be created.
core::Status check_path_below(const std::filesystem::path& dir, std::string_view rel);

/// What a writer does with a file it replaces that may hold bytes of the
/// user's: those it does not know go to the recovery place.
struct DisplacedFiles {
  /// Whether the bytes a replaced file held may go (its base text, say);
  /// the text that replaces it always may.
  std::function<core::Result<bool>(std::string_view rel, std::string_view bytes)> known;
  Recovery& recovery;
};

/// Replaces dir/rel whole with `text` and flushes it, creating `dir` and the
/// directories below it ("writing {}"); a link or a file on the way is an
/// error ("writing {}: {} is a symbolic link"), and a link at the file
/// itself is replaced, never followed. A replaced file keeps its mode,
/// owner and group. With `displaced`, what the file held goes to the
/// recovery place unless it is known.
core::Status replace_file_below(const std::filesystem::path& dir, std::string_view rel, std::string_view text,
                                FileOps& ops = real_file_ops(), const DisplacedFiles* displaced = nullptr);
/// replace_file_below for many files (relative path and text; a path given
/// twice gets its last text) in groups: each group's temporaries are
/// written, flushed to disk by one pass over the file system, then renamed
/// into place, so thousands of files cost a few flushes; a group holds at
/// most half the descriptors the process has left, so any number of files
/// fits under a limit of open files. Each file is old or new, never half; a
/// failure leaves the files of the groups before it (and those of its own
/// group renamed before it) replaced.
core::Status replace_files_below(const std::filesystem::path& dir,
                                 std::span<const std::pair<std::string_view, std::string_view>> files,
                                 FileOps& ops = real_file_ops(), const DisplacedFiles* displaced = nullptr);
/// replace_files_below into the working copy at `root`, for writers other
/// than the update (the importers): a file holding bytes found neither in
/// the base snapshot nor in what replaces it goes to the recovery place,
/// named through `notice`.
core::Status replace_working_files(const std::filesystem::path& root,
                                   std::span<const std::pair<std::string_view, std::string_view>> files,
                                   const Notice& notice, FileOps& ops = real_file_ops());
/// Removes every directory on the way to root/rel that is empty, from the
/// file's own upwards, up to but not including the root.
core::Status prune_empty_dirs(const core::Dir& root, std::string_view rel, FileOps& ops);
core::Status prune_empty_dirs(const std::filesystem::path& dir, std::string_view rel, FileOps& ops = real_file_ops());

}  // namespace cv::commands
