// Spec trees on disk: the one rule of which files a tree holds, its listing
// and its reading.
#pragma once

#include <dirent.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/workcopy/working_copy.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// Relative spec path to the file's text, in byte order of the paths.
using SpecTree = std::map<std::string, std::string>;
/// The files of a tree, none of them read: relative spec path to the
/// file's path.
using SpecFileList = std::map<std::string, std::string>;

/// One entry of a directory of a spec tree: its name, "/" appended for a
/// directory, so that the names sort as the spec paths below them do.
struct SpecDirEntry {
  std::string key;
  bool is_dir() const { return key.back() == '/'; }
  std::string_view name() const { return is_dir() ? std::string_view(key).substr(0, key.size() - 1) : key; }
};

/// The entries a spec tree keeps of the open directory `dir`, whose spec
/// path is `prefix` ("" for the top, else ending in "/"), sorted: its
/// directories, and its regular files named "*.toml" whose spec path passes
/// the spec path rule. Names beginning with ".", names that are not UTF-8
/// (no lossy text of one is ever written back as another file), symbolic
/// links and anything that is no regular file (a pipe would block its read
/// for good) are skipped. Only a file system that gives no entry types
/// costs a status call. Every reading of a tree lists through this.
core::Status list_spec_directory(DIR* dir, std::string_view prefix, std::vector<SpecDirEntry>& out);

/// The spec files below `dir` (nothing when it is not a directory), none of
/// them read. Errors: "reading {}".
core::Result<SpecFileList> list_spec_tree(const std::filesystem::path& dir);
/// The same files with their texts; each must be UTF-8.
core::Result<SpecTree> read_spec_tree(const std::filesystem::path& dir);
/// The text of one spec file, as a tree reading reads it ("reading {}").
core::Status read_spec_text(const std::string& path, std::string& text);
/// The working copy's base snapshot, read.
core::Result<SpecTree> read_base_snapshot(const WorkingCopy& wc);

}  // namespace cv::commands
