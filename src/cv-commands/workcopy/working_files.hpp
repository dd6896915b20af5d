// Writing the files of a tree below a directory (working files, a journey's
// answer files) through `FileOps`, never through a symbolic link on the
// way, and pruning the directories a removal leaves empty.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "cv-commands/workcopy/file_ops.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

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
/// Removes every directory on the way to dir/rel that is empty, from the
/// file's own upwards, up to but not including `dir`.
core::Status prune_empty_dirs(const std::filesystem::path& dir, std::string_view rel, FileOps& ops = real_file_ops());

}  // namespace cv::commands
