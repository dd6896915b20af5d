#include "cv-commands/workcopy/working_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "cv-commands/workcopy/layout.hpp"
#include "cv-core/io.hpp"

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

// The error of a step on a file, named by the file ("writing {}").
core::Error writing(const core::Dir& root, std::string_view rel, const core::Error& error) {
  return core::Error(error.chain().back()).context(fmt::format("writing {}", join_relative(root.path(), rel).string()));
}

// A file of a group: its text waits in a held temporary in its directory.
struct Pending {
  std::string_view rel, bytes;
  const core::Dir* parent;
  std::string name;
  core::HeldTemp temp;
  std::string temp_name() const { return temp.path().filename().string(); }
};

// Puts a written temporary in place. Without `displaced` it replaces what
// is there; with it, it goes in where nothing is, or is exchanged with what
// is there, which is then looked at: bytes it does not know go to the
// recovery place, never away.
core::Status place(Pending& p, FileOps& ops, const DisplacedFiles* displaced) {
  const Below temp{*p.parent, p.temp_name()}, to{*p.parent, p.name};
  if (!displaced) {
    CV_TRY(ops.rename(temp, to, core::RenameMode::replace));
    return {};
  }
  auto keep_unknown = [&](const Below& at) -> core::Status {
    Look was = CV_TRY(ops.look(at, Reading::text));
    const bool known = was.state.missing() ||
                       (was.state.kind == FileState::Kind::file &&
                        (was.text == p.bytes || CV_TRY(displaced->known(p.rel, was.text))));
    if (known) return ops.remove(at);
    return displaced->recovery.keep(at, p.rel);
  };
  for (int tries = 0; tries < 3; ++tries) {
    switch (CV_TRY(ops.rename(temp, to, core::RenameMode::no_replace))) {
      case core::RenameResult::done:
        return {};
      case core::RenameResult::target_exists:
        // A directory is never replaced by a file, as a rename would refuse.
        if (S_ISDIR(CV_TRY(ops.look(to, Reading::status)).st.st_mode)) return core::fail(core::os_error(EISDIR));
        switch (CV_TRY(ops.rename(temp, to, core::RenameMode::exchange))) {
          case core::RenameResult::done:
            return keep_unknown(temp);  // what the file held is now at the temporary's name
          case core::RenameResult::target_missing:
            continue;  // gone meanwhile: the file goes where nothing is
          default:
            break;
        }
        break;
      default:
        break;
    }
    break;
  }
  // A file system without the flags: a look, then the rename.
  CV_TRY(keep_unknown(to));
  CV_TRY(ops.rename(temp, to, core::RenameMode::replace));
  return {};
}

// The files of one group: temporaries, one flush, renames.
core::Status write_group(const core::Dir& root, std::span<const std::pair<std::string_view, std::string_view>> files,
                         bool alone, FileOps& ops, const DisplacedFiles* displaced) {
  std::unordered_map<std::string_view, core::Dir> parents;
  std::vector<Pending> pending;
  pending.reserve(files.size());
  auto drop = [&](std::size_t from) {
    for (std::size_t i = from; i < pending.size(); ++i)
      (void)ops.remove(Below{*pending[i].parent, pending[i].temp_name()});
  };
  for (const auto& [rel, bytes] : files) {
    const auto [dir, name] = core::split_last(rel);
    auto parent = parents.find(dir);
    if (parent == parents.end()) {
      auto opened = ops.open_dir(Below{root, std::string(dir)}, /*create=*/true);
      if (!opened) {
        drop(0);
        return core::fail(writing(root, rel, opened.error()));
      }
      if (opened->way != core::Way::open) {
        drop(0);
        return core::fail(writing(root, rel, way_error(root, *opened)));
      }
      core::remove_stale_temps(opened->dir);
      parent = parents.emplace(dir, std::move(opened->dir)).first;
    }
    // A replaced file keeps its mode, owner and group.
    auto there = ops.look(Below{parent->second, std::string(name)}, Reading::status);
    std::optional<core::FileAttributes> kept;
    if (there) kept = core::attributes_to_keep(there->st);
    auto temp = there ? ops.write_temp(parent->second, bytes, kept.value_or(core::FileAttributes{}),
                                       alone ? core::Flush::now : core::Flush::later)
                      : std::unexpected(std::move(there).error());
    if (!temp) {
      drop(0);
      return core::fail(writing(root, rel, temp.error()));
    }
    pending.push_back(Pending{rel, bytes, &parent->second, std::string(name), std::move(*temp)});
  }
  if (!alone) {
    if (auto synced = ops.sync(root); !synced) {
      drop(0);
      return synced;
    }
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (auto placed = place(pending[i], ops, displaced); !placed) {
      drop(i);
      for (const auto& [dir, parent] : parents) ops.sync_renames(parent);
      return core::fail(writing(root, pending[i].rel, placed.error()));
    }
    (void)pending[i].temp.release();  // flushed before: closing has nothing left to report
  }
  for (const auto& [dir, parent] : parents) ops.sync_renames(parent);
  return {};
}

}  // namespace

core::Status check_path_below(const fs::path& dir, std::string_view rel) {
  fs::path target = join_relative(dir, rel);
  auto checked = check_no_link_between(dir, target);
  if (!checked) return core::fail(std::move(checked).error().context(fmt::format("writing {}", target.string())));
  return {};
}

core::Status replace_file_below(const fs::path& dir, std::string_view rel, std::string_view text, FileOps& ops,
                                const DisplacedFiles* displaced) {
  const std::pair<std::string_view, std::string_view> one[] = {{rel, text}};
  return replace_files_below(dir, one, ops, displaced);
}

core::Status replace_files_below(const fs::path& dir,
                                 std::span<const std::pair<std::string_view, std::string_view>> files, FileOps& ops,
                                 const DisplacedFiles* displaced) {
  if (files.empty()) return {};
  if (auto made = core::make_dirs_default_mode(dir); !made)
    return core::fail(std::move(made).error().context(fmt::format("creating {}", dir.string())));
  const core::Dir root = CV_TRY(open_root(dir));
  // A path given twice gets its last text, as writing the files in turn
  // would leave it.
  std::unordered_map<std::string_view, std::size_t> last;
  for (std::size_t i = 0; i < files.size(); ++i) last[files[i].first] = i;
  std::vector<std::pair<std::string_view, std::string_view>> once;
  once.reserve(last.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    if (last[files[i].first] == i) once.push_back(files[i]);
  // A group holds a temporary per file and its directories open: at most
  // what the process has left of its open files, less a margin.
  const std::size_t left = core::descriptors_left();
  const std::size_t budget = std::max<std::size_t>(2, left > 64 ? left - 32 : left / 2);
  for (std::size_t at = 0; at < once.size();) {
    std::unordered_set<std::string_view> dirs;
    std::size_t end = at;
    while (end < once.size() && end - at + dirs.size() + 2 <= budget) {
      dirs.insert(core::split_last(once[end].first).first);
      ++end;
    }
    CV_TRY(write_group(root, std::span(once).subspan(at, end - at), once.size() == 1, ops, displaced));
    at = end;
  }
  return {};
}

core::Status replace_working_files(const fs::path& root,
                                   std::span<const std::pair<std::string_view, std::string_view>> files,
                                   const Notice& notice, FileOps& ops) {
  const core::Dir dir = CV_TRY(open_root(root));
  Recovery recovery(dir, ops, notice, Displacer::import);
  const DisplacedFiles displaced{
      [&](std::string_view rel, std::string_view bytes) -> core::Result<bool> {
        Look base = CV_TRY(ops.look(Below{dir, StoreLayout::below(StoreLayout::Rel::snapshot, rel)}, Reading::text));
        return base.state.kind == FileState::Kind::file && base.text == bytes;
      },
      recovery};
  return replace_files_below(root, files, ops, &displaced);
}

core::Status prune_empty_dirs(const core::Dir& root, std::string_view rel, FileOps& ops) {
  for (std::string_view dir = core::split_last(rel).first; !dir.empty(); dir = core::split_last(dir).first)
    if (!ops.remove_empty_directory(Below{root, std::string(dir)})) break;
  return {};
}

core::Status prune_empty_dirs(const fs::path& dir, std::string_view rel, FileOps& ops) {
  auto root = core::open_directory(dir);
  if (!root) return {};  // nothing there to prune
  return prune_empty_dirs(*root, rel, ops);
}

}  // namespace cv::commands
