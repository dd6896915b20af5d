// Finding a working copy from a directory and reading its record; where its
// base snapshot is; writing its record again.
#pragma once

#include <filesystem>
#include <optional>

#include "cv-commands/workcopy/base_record.hpp"
#include "cv-commands/workcopy/file_ops.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// A working copy: the directory that holds ".corvane", exactly as the
/// search reached it (not made absolute, not resolved), and its record.
struct WorkingCopy {
  std::filesystem::path root;
  BaseInfo base;
};

/// The nearest directory, from `dir` up through its lexical parents, that
/// holds ".corvane/base.json" as a file; nothing when there is none. A
/// base.json that cannot be read or parsed ends the search with its error
/// ("reading {}: " and the reader's message for a parse failure). It only
/// reads: an interrupted update is settled by `open_working_copy`.
core::Result<std::optional<WorkingCopy>> find_working_copy(const std::filesystem::path& dir);
/// The working copy whose root is `root` itself: its base.json read, or
/// nothing when there is none.
core::Result<std::optional<WorkingCopy>> read_working_copy_at(const std::filesystem::path& root);

/// Writes the working copy's base.json (creating ".corvane"), replacing it
/// whole.
core::Status write_base_info(const WorkingCopy& wc, FileOps& ops = real_file_ops());

/// The directory of its base snapshot (".corvane/base").
std::filesystem::path base_snapshot_dir(const WorkingCopy& wc);

}  // namespace cv::commands
