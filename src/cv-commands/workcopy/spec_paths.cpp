/*
 * Resolves "." and ".." without consulting the file system, and turns a path the user typed into a
 * "/"-joined spec path below the working copy's root, or into an error when the path leads outside
 * it.
 */
#include "cv-commands/workcopy/spec_paths.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

// names counts the components a ".." may undo, so a ".." with nothing to undo is dropped and the
// root is never removed: "/a/../../b" gives "/b", and "../a" gives "a".
fs::path normalize_relative_path(const fs::path& path) {
  fs::path out;
  std::size_t names = 0;  // components that ".." may remove
  for (const auto& part : path) {
    if (part == "." || part.empty()) continue;
    if (part == "..") {
      if (names > 0) {
        out = out.parent_path();
        --names;
      }
      continue;
    }
    out /= part;
    if (!part.has_root_directory() && !part.has_root_name()) ++names;
  }
  return out;
}

core::Result<std::string> relative_path_in_working_copy(const WorkingCopy& wc, const fs::path& cwd,
                                                        std::string_view user_path) {
  fs::path p = normalize_relative_path(cwd / fs::path(std::string(user_path)));
  fs::path root = normalize_relative_path(wc.root);
  // Compared by whole components, so "/w/rootx" does not count as inside "/w/root"; the root
  // itself gives "".
  auto r = root.begin(), q = p.begin();
  while (r != root.end() && q != p.end() && *r == *q) ++r, ++q;
  if (r != root.end()) return core::failf("{} is outside the working copy {}", user_path, wc.root.string());
  std::string out;
  for (; q != p.end(); ++q) {
    if (!out.empty()) out += '/';
    out += q->string();
  }
  return out;
}

}  // namespace cv::commands
