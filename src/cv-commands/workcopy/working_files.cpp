#include "cv-commands/workcopy/working_files.hpp"

#include <sys/stat.h>

#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "cv-commands/workcopy/spec_paths.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

namespace {

// Refuses a symbolic link among the directories between `dir` and the file,
// and an entry there that is no directory.
core::Status check_no_link_between(const fs::path& dir, const fs::path& target) {
  fs::path at = dir;
  fs::path rel = target.lexically_relative(dir);
  for (auto it = rel.begin(); it != rel.end(); ++it) {
    if (std::next(it) == rel.end()) break;
    at /= *it;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) break;  // missing from here on: created when written
    if (S_ISLNK(st.st_mode)) return core::failf("{} is a symbolic link", at.string());
    if (!S_ISDIR(st.st_mode)) return core::failf("{} is not a directory", at.string());
  }
  return {};
}

fs::path join_relative(const fs::path& dir, std::string_view rel) { return dir / fs::path(std::string(rel)); }

}  // namespace

core::Status check_path_below(const fs::path& dir, std::string_view rel) {
  fs::path target = join_relative(dir, rel);
  auto checked = check_no_link_between(dir, target);
  if (!checked) return core::fail(std::move(checked).error().context(fmt::format("writing {}", target.string())));
  return {};
}

core::Status replace_file_below(const fs::path& dir, std::string_view rel, std::string_view text, FileOps& ops) {
  CV_TRY(check_path_below(dir, rel));
  fs::path target = join_relative(dir, rel);
  CV_TRY(ops.create_directories(target.parent_path()));
  return ops.replace_flushed(target, text);
}

core::Status replace_files_below(const fs::path& dir,
                                 std::span<const std::pair<std::string_view, std::string_view>> files, FileOps& ops) {
  std::vector<core::FileReplacement> replacements;
  replacements.reserve(files.size());
  std::unordered_set<std::string> created;
  for (const auto& [rel, text] : files) {
    fs::path target = join_relative(dir, rel);
    // The way to a directory is the same for all its files: checked once.
    if (created.insert(target.parent_path().native()).second) {
      CV_TRY(check_path_below(dir, rel));
      CV_TRY(ops.create_directories(target.parent_path()));
    }
    replacements.push_back({std::move(target), text});
  }
  return ops.replace_batched(replacements);
}

core::Status prune_empty_dirs(const fs::path& dir, std::string_view rel, FileOps& ops) {
  const fs::path target = join_relative(dir, rel);
  fs::path base = normalize_relative_path(dir);
  for (fs::path at = target.parent_path(); !at.empty(); at = at.parent_path()) {
    if (normalize_relative_path(at) == base || at == at.parent_path()) break;
    std::error_code ec;
    if (!fs::is_empty(at, ec) || ec) break;
    if (!ops.remove_empty_directory(at)) break;
  }
  return {};
}

}  // namespace cv::commands
