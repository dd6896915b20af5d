#include "cv-commands/workcopy/tree_compare.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "cv-core/files.hpp"
#include "cv-core/io.hpp"
#include "cv-core/utf8.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

bool same_spec_content(std::string_view path, std::string_view working, std::string_view base,
                       const CanonicalText& canonical) {
  if (working == base) return true;
  if (!canonical) return false;
  auto text = canonical(path, working);
  return text && *text == base;
}

namespace {

// Both trees are walked together, directory by directory, with their
// entries in the byte order of the spec paths, so files are read in the
// order a listing of each tree would give, and nothing is kept per file.
// Files are opened relative to their directory: the kernel looks up one
// name, not the whole path; no status call precedes a read, and a regular
// file's short read ends it. System calls are most of such a run.

using DirHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

// The shown path of `rel` below a tree's top, as the listing of the tree
// names it.
std::string shown_path(const std::string& top, std::string_view rel) {
  std::string out = top;
  if (!rel.empty()) {
    if (!out.ends_with('/')) out += '/';
    out += rel;
  }
  return out;
}

// One of the two trees: its top as given and held open, and the directory
// being walked (held open while its files are read).
struct TreeSide {
  std::string top;
  DirHandle top_dir{nullptr, &::closedir};
  DirHandle current{nullptr, &::closedir};
  bool present = false;  // the directory being walked exists on this side
};

core::Result<DirHandle> open_dir_at(int parent_fd, const char* name, const std::string& shown) {
  int fd = ::openat(parent_fd, name, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!dir) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    return core::fail(core::Error(core::os_error(err)).context(fmt::format("reading {}", shown)));
  }
  return DirHandle(dir, &::closedir);
}

class ChangeWalk {
 public:
  ChangeWalk(const CanonicalText& canonical, const ChangeDetails& details) : canonical_(canonical), details_(details) {}

  core::Result<TreeChanges> run(const fs::path& base_dir, const fs::path& work_dir) {
    CV_TRY(open_top(base_, base_dir));
    CV_TRY(open_top(work_, work_dir));
    std::string prefix;
    CV_TRY(walk(prefix));
    return std::move(changes_);
  }

 private:
  static core::Status open_top(TreeSide& side, const fs::path& dir) {
    side.top = dir.string();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return {};
    side.top_dir = CV_TRY(open_dir_at(AT_FDCWD, side.top.c_str(), side.top));
    side.present = true;
    return {};
  }

  // The directory `dir` ("" for the top, else ending in "/") of a side.
  // Only the top and one directory below it stay open, whatever the depth:
  // a directory whose subdirectory was walked is opened again, by its path
  // below the top, when its next entry needs it.
  static core::Result<DIR*> dir_at(TreeSide& side, std::string_view dir) {
    if (dir.empty()) return side.top_dir.get();
    if (!side.current) {
      const std::string rel(dir.substr(0, dir.size() - 1));
      side.current = CV_TRY(open_dir_at(::dirfd(side.top_dir.get()), rel.c_str(), shown_path(side.top, rel)));
    }
    return side.current.get();
  }

  // The directory `prefix` of both sides, just opened where present.
  core::Status walk(std::string& prefix) {
    std::vector<SpecDirEntry> base, work;
    if (base_.present) CV_TRY(list_spec_directory(CV_TRY(dir_at(base_, prefix)), prefix, base));
    if (work_.present) CV_TRY(list_spec_directory(CV_TRY(dir_at(work_, prefix)), prefix, work));
    auto b = base.begin(), w = work.begin();
    while (b != base.end() || w != work.end()) {
      const bool in_base = b != base.end() && (w == work.end() || b->key <= w->key);
      const bool in_work = w != work.end() && (b == base.end() || w->key <= b->key);
      const SpecDirEntry& entry = in_work ? *w : *b;
      const std::size_t length = prefix.size();
      prefix += entry.key;
      if (entry.is_dir()) CV_TRY(descend(prefix, length, entry.name(), in_base, in_work));
      else CV_TRY(compare_file(prefix, length, in_base ? &*b : nullptr, in_work ? &*w : nullptr));
      prefix.resize(length);
      if (in_base) ++b;
      if (in_work) ++w;
    }
    return {};
  }

  // The subdirectory `name` of the directory prefix[0, parent).
  core::Status descend(std::string& prefix, std::size_t parent, std::string_view name, bool in_base, bool in_work) {
    const std::string_view parent_dir = std::string_view(prefix).substr(0, parent);
    const std::string name_z(name), rel = prefix.substr(0, prefix.size() - 1);
    const bool base_here = base_.present, work_here = work_.present;
    for (auto [side, present] : {std::pair{&base_, in_base}, std::pair{&work_, in_work}}) {
      if (present) {
        DIR* dir = CV_TRY(dir_at(*side, parent_dir));
        DirHandle child = CV_TRY(open_dir_at(::dirfd(dir), name_z.c_str(), shown_path(side->top, rel)));
        side->current = std::move(child);
      } else {
        side->current.reset();
      }
      side->present = present;
    }
    CV_TRY(walk(prefix));
    base_.current.reset();
    work_.current.reset();
    base_.present = base_here;
    work_.present = work_here;
    return {};
  }

  core::Status read_at(TreeSide& side, const std::string& rel, std::size_t parent, std::string& text) {
    DIR* dir = CV_TRY(dir_at(side, std::string_view(rel).substr(0, parent)));
    auto read = core::read_file_at_into(::dirfd(dir), rel.c_str() + parent, text);
    if (read && !core::is_valid_utf8(text)) read = core::fail("stream did not contain valid UTF-8");
    if (!read) return core::fail(std::move(read).error().context(fmt::format("reading {}", shown_path(side.top, rel))));
    return {};
  }

  // The file `rel` (its name from `parent` on), as each side listed it.
  core::Status compare_file(const std::string& rel, std::size_t parent, const SpecDirEntry* in_base,
                            const SpecDirEntry* in_work) {
    if (!in_work) {
      if (details_.changed_base_texts) CV_TRY(read_at(base_, rel, parent, base_text_));
      changed_in_base(rel);
      changes_.emplace_hint(changes_.end(), rel, std::nullopt);
      return {};
    }
    CV_TRY(read_at(work_, rel, parent, working_text_));
    if (in_base) {
      CV_TRY(read_at(base_, rel, parent, base_text_));
      if (same_spec_content(rel, working_text_, base_text_, canonical_)) {
        if (details_.unchanged) details_.unchanged(rel, working_text_);
        return {};
      }
      changed_in_base(rel);
    }
    changes_.emplace_hint(changes_.end(), rel, working_text_);
    return {};
  }

  // A changed file the base has, its base text in `base_text_`.
  void changed_in_base(const std::string& rel) {
    if (details_.changed_in_base) details_.changed_in_base->insert(rel);
    if (details_.changed_base_texts)
      details_.changed_base_texts->emplace_hint(details_.changed_base_texts->end(), rel, base_text_);
  }

  const CanonicalText& canonical_;
  const ChangeDetails& details_;
  TreeSide base_, work_;
  TreeChanges changes_;
  // Two reused buffers: only changed files keep their text.
  std::string working_text_, base_text_;
};

}  // namespace

core::Result<TreeChanges> working_copy_changes(const WorkingCopy& wc, const CanonicalText& canonical,
                                               const ChangeDetails& details) {
  return ChangeWalk(canonical, details).run(base_snapshot_dir(wc), wc.root);
}

std::string_view change_kind_label(bool in_base, bool has_text) {
  if (!in_base) return "added";
  return has_text ? "modified" : "deleted";
}

std::string_view change_kind_label(const SpecTree& base, std::string_view path, const std::optional<std::string>& text) {
  return change_kind_label(base.find(std::string(path)) != base.end(), text.has_value());
}

}  // namespace cv::commands
