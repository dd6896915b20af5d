/*
 * Lists and reads spec trees on disk. list_spec_directory is the one filter of entries, giving a
 * directory's kept names sorted as spec paths. list_spec_tree walks a tree depth-first with a
 * stack of directory paths and spec-path prefixes, collecting files into a map by spec path.
 * read_spec_tree then reads each file in that order and requires UTF-8.
 */
#include "cv-commands/workcopy/spec_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "cv-core/files.hpp"
#include "cv-core/io.hpp"
#include "cv-core/utf8.hpp"
#include "cv-spec/spec_file.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

namespace {

// The type of an entry as a spec tree sees it: DT_DIR, DT_REG, or
// DT_UNKNOWN for one it skips.
core::Result<unsigned char> spec_entry_type(DIR* dir, const dirent& entry) {
  const std::string_view name = entry.d_name;
  // Dot-names and names that are not UTF-8 are skipped before any system call.
  if (name.starts_with('.') || !core::is_valid_utf8(name)) return DT_UNKNOWN;
  unsigned char type = entry.d_type;
  if (type == DT_UNKNOWN) {
    // Only when readdir gives no type: fstatat does not follow links, so a link is neither a
    // directory nor a regular file and is skipped.
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return core::fail(core::os_error(errno));
    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
  }
  if (type == DT_DIR || type == DT_REG) return type;
  return DT_UNKNOWN;
}

}  // namespace

core::Status list_spec_directory(DIR* dir, std::string_view prefix, std::vector<SpecDirEntry>& out) {
  out.clear();
  std::string rel;
  for (;;) {
    // errno is cleared first, so a null entry with errno still 0 is the end of the listing, not an
    // error.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno != 0) return core::fail(core::os_error(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    const unsigned char type = CV_TRY(spec_entry_type(dir, *entry));
    if (type == DT_UNKNOWN) continue;
    if (type == DT_DIR) {
      out.push_back({fmt::format("{}/", name)});
      continue;
    }
    // ".toml" alone is 5 bytes, so the name needs a stem; the test is case-sensitive.
    if (name.size() <= 5 || !name.ends_with(".toml")) continue;
    rel.assign(prefix);
    rel += name;
    // The spec path rule is applied to the full path from the tree's top, not to the name alone.
    if (!spec::is_valid_spec_path(rel)) continue;
    out.push_back({std::string(name)});
  }
  // Sorting keys with "/" appended puts "a.toml" before "a/", since '.' sorts before '/'. That
  // matches "a.toml" sorting before "a/x.toml".
  std::sort(out.begin(), out.end(), [](const SpecDirEntry& a, const SpecDirEntry& b) { return a.key < b.key; });
  return {};
}

core::Result<SpecFileList> list_spec_tree(const fs::path& dir) {
  SpecFileList tree;
  std::error_code ec;
  // A missing path, or a file, gives an empty tree, not an error.
  if (!fs::is_directory(dir, ec)) return tree;
  // Plain directory reads with the entry types they give: a large tree costs
  // no status call and no path object per file. Each entry is its directory's
  // path and its spec path ("" or ending in "/").
  std::vector<std::pair<std::string, std::string>> stack{{dir.string(), ""}};
  // Reused for every directory; list_spec_directory clears it.
  std::vector<SpecDirEntry> entries;
  while (!stack.empty()) {
    auto [current, prefix] = std::move(stack.back());
    stack.pop_back();
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(current.c_str()), &::closedir);
    if (!listing) return core::fail(core::Error(core::os_error(errno)).context(fmt::format("reading {}", current)));
    CV_TRY(list_spec_directory(listing.get(), prefix, entries));
    for (const SpecDirEntry& entry : entries) {
      std::string path = current;
      if (!path.ends_with('/')) path += '/';
      path += entry.name();
      // A directory goes on the stack with the prefix plus its key, which ends in "/"; a file is
      // recorded under its full spec path.
      if (entry.is_dir()) stack.emplace_back(std::move(path), prefix + entry.key);
      else tree.insert_or_assign(prefix + entry.key, std::move(path));
    }
  }
  return tree;
}

core::Status read_spec_text(const std::string& path, std::string& text) {
  auto read = core::read_whole_file_into(path.c_str(), text);
  if (read && !core::is_valid_utf8(text)) read = core::fail("stream did not contain valid UTF-8");
  if (!read) return core::fail(std::move(read).error().context(fmt::format("reading {}", path)));
  return {};
}

core::Result<SpecTree> read_spec_tree(const fs::path& dir) {
  SpecFileList files = CV_TRY(list_spec_tree(dir));
  SpecTree tree;
  for (auto& [rel, path] : files) {
    std::string text;
    CV_TRY(read_spec_text(path, text));
    // Files come in ascending key order, so each insertion hinted at the end is an append.
    tree.emplace_hint(tree.end(), rel, std::move(text));
  }
  return tree;
}

core::Result<SpecTree> read_base_snapshot(const WorkingCopy& wc) { return read_spec_tree(base_snapshot_dir(wc)); }

}  // namespace cv::commands
