#include "cv-commands/workcopy/update.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cv-commands/workcopy/layout.hpp"
#include "cv-commands/workcopy/merge3.hpp"
#include "cv-core/digest.hpp"
#include "cv-core/file_write.hpp"
#include "cv-core/files.hpp"
#include "cv-core/io.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"
#include "cv-core/typed_record.hpp"
#include "cv-spec/spec_file.hpp"

namespace cv::commands {

namespace fs = std::filesystem;
using core::Json;

namespace {

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// What a working file holds: nothing, or the digest of its bytes. A link
// and any other kind of entry get texts that no digest of file bytes equals.
using FileState = FileBasis;
constexpr std::string_view kNotAFile = "not a file";

// A look at the entry at a path: what it holds, and, for a regular file,
// its bytes (when asked) and its status, as read through one descriptor
// that follows no link.
struct Look {
  FileState state;
  bool regular = false;
  struct stat st {};
};

core::Result<Look> look_at(const fs::path& path, std::string* bytes = nullptr) {
  auto reading = [&](int err) {
    return core::fail(core::Error(core::os_error(err)).context(fmt::format("reading {}", path.string())));
  };
  Look look;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return look;
    if (errno != ELOOP) return reading(errno);
    std::error_code ec;
    fs::path to = fs::read_symlink(path, ec);
    if (ec) return reading(ec.value());
    look.state = "link to " + core::sha256_hex(to.string());
    return look;
  }
  if (::fstat(fd, &look.st) != 0) {
    const int err = errno;
    ::close(fd);
    return reading(err);
  }
  if (!S_ISREG(look.st.st_mode)) {
    ::close(fd);
    look.state = std::string(kNotAFile);
    return look;
  }
  std::string own;
  std::string& text = bytes ? *bytes : own;
  auto read = core::read_fd_to_end(fd, text);
  if (!read) return core::fail(std::move(read).error().context(fmt::format("reading {}", path.string())));
  look.state = core::sha256_hex(text);
  look.regular = true;
  return look;
}

core::Result<FileState> file_state(const fs::path& path) {
  Look look = CV_TRY(look_at(path));
  return std::move(look.state);
}

// Whether what a path holds now is the basis an update decided on. A
// directory or any other entry that is no file or link never is: an update
// moves it aside only to put it back, never to remove it with its contents.
bool holds_basis(const FileState& now, const FileState& basis) {
  return now == basis && (!now || *now != kNotAFile);
}

bool same_status(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// --- the record ------------------------------------------------------------------

struct RecordEntry {
  std::string path;
  FileState found, written;
};

struct Record {
  std::string base_json;
  std::vector<RecordEntry> files;
  // The update moves the base (a new snapshot and base.json), and a file
  // found changed is merged with its text. Otherwise (a restore) the base
  // stays as it is and such a file is kept. Records of earlier versions,
  // which lack the member, all moved the base.
  bool base_moves = true;
};

void append_state(std::string& out, const FileState& state) {
  if (state)
    core::append_json_string(out, *state);
  else
    out += "null";
}

// {"base": base.json text, "base_moves": false, "files": [[path, found,
// written], ...]}, one file a line; "base_moves" only when false.
std::string record_text(const Record& record) {
  std::string out = "{\"base\":";
  core::append_json_string(out, record.base_json);
  if (!record.base_moves) out += ",\"base_moves\":false";
  out += ",\"files\":[";
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    const RecordEntry& e = record.files[i];
    out += i ? ",\n[" : "\n[";
    core::append_json_string(out, e.path);
    out += ',';
    append_state(out, e.found);
    out += ',';
    append_state(out, e.written);
    out += ']';
  }
  out += "]}\n";
  return out;
}

// The record as record_text writes it: an object (other members passed
// over) whose files are arrays of exactly their three fields.
const core::TypedRecord<RecordEntry>& typed_record_of(std::type_identity<RecordEntry>) {
  static const core::TypedRecord<RecordEntry> r("RecordEntry", {
      core::required<&RecordEntry::path>("path"),
      core::required<&RecordEntry::found>("found"),
      core::required<&RecordEntry::written>("written"),
  }, {.forms = core::RecordForms::ArrayOnly});
  return r;
}

const core::TypedRecord<Record>& typed_record_of(std::type_identity<Record>) {
  static const core::TypedRecord<Record> r("Record", {
      core::required<&Record::base_json>("base"),
      core::required<&Record::files>("files"),
      core::defaulted<&Record::base_moves>("base_moves"),
  }, {.unknown_keys = core::UnknownKeys::Skip, .forms = core::RecordForms::ObjectOnly});
  return r;
}

core::Result<Record> read_record(const fs::path& path) {
  const auto context = fmt::format("reading {}", path.string());
  std::string text = CV_TRY_CTX(context, core::read_whole_file(path));
  Json json = CV_TRY_CTX(context, core::parse_json(text));
  auto record = core::read_typed<Record>(json);
  auto broken = [&] { return core::fail(core::Error("not an update record of this corvctl").context(context)); };
  if (!record) return broken();
  for (const RecordEntry& e : record->files)
    if (!spec::is_valid_spec_path(e.path)) return broken();
  return std::move(*record);
}

// --- directories -----------------------------------------------------------------

std::string_view parent_of(std::string_view rel) {
  auto slash = rel.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
}

// The parent directories of files below one root, each checked (no link,
// no other entry on the way) and created once.
class ParentDirs {
 public:
  // `clean_temps`: the directories are the user's, and what a killed
  // command left in those this writes to is removed.
  ParentDirs(fs::path root, FileOps& ops, bool clean_temps = false)
      : root_(std::move(root)), ops_(ops), clean_temps_(clean_temps) {}

  core::Status check(std::string_view rel) {
    if (!checked_.insert(std::string(parent_of(rel))).second) return {};
    return check_path_below(root_, rel);
  }

  core::Status create(std::string_view rel) {
    CV_TRY(check(rel));
    if (created_.contains(std::string(parent_of(rel)))) return {};
    return make(rel);
  }

  // The directories on the way to `rel`, made where missing; false when
  // something else (a file, a link) is in the way. `again`: made even when
  // this made them before (the user may have removed them since).
  core::Result<bool> make_way(std::string_view rel, bool again = false) {
    if (!again && created_.contains(std::string(parent_of(rel)))) return true;
    if (!check_path_below(root_, rel)) return false;
    if (auto made = make(rel); !made) {
      if (!check_path_below(root_, rel)) return false;  // made in the way meanwhile
      return std::unexpected(std::move(made).error());
    }
    return true;
  }

  // Whether the way to `rel` holds directories only, no link (a write or
  // a removal through one would leave the tree); what passed is not looked
  // at again.
  bool way_is_clear(std::string_view rel) {
    const std::string parent(parent_of(rel));
    if (clear_.contains(parent)) return true;
    if (!check_path_below(root_, rel)) return false;
    clear_.insert(parent);
    return true;
  }

  // What a killed command left in the directory of `rel` goes, when the
  // directories are the user's.
  void clean_temps_in(std::string_view rel) {
    const std::string_view parent = parent_of(rel);
    if (clean_temps_) core::remove_stale_temps(parent.empty() ? root_ : root_ / fs::path(std::string(parent)));
  }

 private:
  core::Status make(std::string_view rel) {
    const std::string parent(parent_of(rel));
    CV_TRY(ops_.create_directories(parent.empty() ? root_ : root_ / fs::path(parent)));
    clean_temps_in(rel);
    created_.insert(parent);
    return {};
  }

  fs::path root_;
  FileOps& ops_;
  bool clean_temps_;
  std::unordered_set<std::string> checked_, created_, clear_;
};

// --- applying -------------------------------------------------------------------

struct Progress {
  std::vector<std::size_t> applied;  // entries this run changed on disk
  FileFates fates;                   // files that no longer held their basis
  bool snapshot_swapped = false;
  bool base_written = false;
};

// The first directory on the way to `rel` that is missing below `root`
// while its staged twin exists: every file the update writes there is new,
// so the staged directory moves in whole, one rename for all of them.
std::optional<std::string> missing_directory(const StoreLayout& at, std::string_view rel) {
  for (std::size_t slash = rel.find('/'); slash != std::string_view::npos; slash = rel.find('/', slash + 1)) {
    const fs::path dir = at.root / fs::path(std::string(rel.substr(0, slash)));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return std::nullopt;
      continue;
    }
    if (errno != ENOENT) return std::nullopt;
    const fs::path staged = at.staged_files / fs::path(std::string(rel.substr(0, slash)));
    if (::lstat(staged.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return std::string(rel.substr(0, slash));
  }
  return std::nullopt;
}

bool is_below(std::string_view rel, std::string_view dir) {
  return rel.size() > dir.size() && rel.starts_with(dir) && rel[dir.size()] == '/';
}

// Whether every file the record writes below `dir` (a run of entries around
// entry `i`, the paths being in order) was missing when it was recorded:
// only then may the staged directory move in whole.
bool only_new_files_below(const Record& record, std::size_t i, std::string_view dir) {
  auto is_new = [&](std::size_t j) { return !record.files[j].written || !record.files[j].found; };
  for (std::size_t j = i; j < record.files.size() && is_below(record.files[j].path, dir); ++j)
    if (!is_new(j)) return false;
  for (std::size_t j = i; j-- > 0 && is_below(record.files[j].path, dir);)
    if (!is_new(j)) return false;
  return true;
}

// A file's text in a tree, nothing when the tree lacks it.
core::Result<std::optional<std::string>> text_in(const fs::path& tree, std::string_view rel) {
  const fs::path path = tree / fs::path(std::string(rel));
  auto text = core::read_whole_file(path);
  if (text) return std::optional<std::string>(std::move(*text));
  if (!entry_exists(path)) return std::optional<std::string>();
  return core::fail(std::move(text).error().context(fmt::format("reading {}", path.string())));
}

// How putting a file at a working path went.
enum class Placement : std::uint8_t {
  placed,   // it is there; what it displaced held what was expected
  refused,  // the path no longer held what was expected; it is as it was
  blocked,  // something that is no directory (or a link) is on the way to the path
  absent,   // a removal found nothing there
};

// Tries to put back what a file displaced, when the user saved over that
// file in between: bounded, as a file rewritten without pause is.
constexpr int kPutBackTries = 4;

// Applies the record: every working file, the last look at what they
// displaced, then the snapshot and base.json. Each working file goes into
// place in one step that is itself the check: the staged file is exchanged
// with the working file, and what that displaces is compared with the
// file's basis; anything else goes straight back. A new file is moved in
// only where nothing is (RENAME_NOREPLACE), and a removal moves the file
// aside into the scratch before it looks at it. Every step can run again
// after a kill and gives the same result: what a placement displaced stays
// in the scratch at the staged file's path (a removal's, at its path in
// "aside"), so that a replay tells from the scratch what was done.
class Applier {
 public:
  // `replay`: the record is an earlier run's, whose steps may have been
  // made; otherwise the scratch is as the staging left it.
  Applier(const StoreLayout& at, const Record& record, FileOps& ops, Progress& progress, bool replay)
      : at_(at), record_(record), ops_(ops), progress_(progress), replay_(replay),
        dirs_(at.root, ops, /*clean_temps=*/true),
        old_tree_(entry_exists(at.staged_snapshot) ? at.snapshot : at.old_snapshot),
        new_tree_(entry_exists(at.staged_snapshot) ? at.staged_snapshot : at.snapshot) {}

  core::Status run() {
    std::string moved;  // the directory moved in last: its files are in place
    for (std::size_t i = 0; i < record_.files.size(); ++i) {
      const RecordEntry& e = record_.files[i];
      if (!moved.empty() && is_below(e.path, moved)) {
        if (e.written) progress_.applied.push_back(i);  // a removal below had nothing to remove
        continue;
      }
      if (e.written && !e.found) {
        // The staged directory is gone when it was moved in before a kill and
        // the user removed it since: its files are then judged one by one.
        if (auto dir = missing_directory(at_, e.path);
            dir && only_new_files_below(record_, i, *dir) && entry_exists(at_.staged_files / fs::path(*dir)) &&
            check_path_below(at_.root, *dir)) {
          auto r = ops_.rename_no_replace(at_.staged_files / fs::path(*dir), at_.root / fs::path(*dir));
          if (r && *r == core::RenameResult::done) {
            moved = std::move(*dir);
            progress_.applied.push_back(i);
            continue;
          }
          // Made meanwhile (or refused): its files are judged one by one.
        }
      }
      CV_TRY(e.written ? write(i) : remove(i));
    }
    CV_TRY(last_look());
    if (entry_exists(at_.staged_snapshot)) {
      if (entry_exists(at_.snapshot)) {
        if (entry_exists(at_.old_snapshot)) CV_TRY(ops_.remove_all(at_.old_snapshot));
        CV_TRY(ops_.rename(at_.snapshot, at_.old_snapshot));
      }
      CV_TRY(ops_.rename(at_.staged_snapshot, at_.snapshot));
      progress_.snapshot_swapped = true;
    }
    if (record_.base_moves) CV_TRY(ops_.replace_flushed(at_.base_json, record_.base_json));
    progress_.base_written = true;
    return {};
  }

 private:
  fs::path staged(const RecordEntry& e) const { return at_.staged_files / fs::path(e.path); }
  // Where a removal moves the file aside: a tree apart from the staged
  // files, which may move into the working tree a directory at a time.
  fs::path set_aside(const RecordEntry& e) const { return at_.staged_asides / fs::path(e.path); }
  fs::path target(const RecordEntry& e) const { return at_.root / fs::path(e.path); }

  core::Status write(std::size_t i) {
    const RecordEntry& e = record_.files[i];
    const fs::path from = staged(e), to = target(e);
    Look in_staging;
    if (replay_)
      in_staging = CV_TRY(look_at(from));
    else
      in_staging.state = e.written;  // as staged
    if (!in_staging.state) {
      // Moved in before a kill (a new file, or its directory), or settled
      // as changed: what is there now is the update's, or the user's since.
      if (CV_TRY(file_state(to)) != e.written) keep(e.path);
      return {};
    }
    if (in_staging.state != e.written) {
      // What a placement before a kill displaced: the update's file went in,
      // and what is there now is the update's, or the user's since.
      if (holds_basis(in_staging.state, e.found)) {
        looked_.emplace_back(i, in_staging.st);
        if (CV_TRY(file_state(to)) != e.written) keep(e.path);
        return {};
      }
      // The user's bytes, displaced and not yet put back.
      CV_TRY(put_back(from, to, e.written, in_staging.state));
      return changed(i);
    }
    struct stat displaced {};
    switch (CV_TRY(place(e.path, from, to, e.found, e.written, &displaced))) {
      case Placement::placed:
        progress_.applied.push_back(i);
        if (e.found) looked_.emplace_back(i, displaced);
        return {};
      case Placement::refused:
      case Placement::absent:
        return changed(i);
      case Placement::blocked:
        keep(e.path);
        return {};
    }
    return {};
  }

  core::Status remove(std::size_t i) {
    const RecordEntry& e = record_.files[i];
    const fs::path aside = set_aside(e), from = target(e);
    Look in_staging;
    if (replay_) in_staging = CV_TRY(look_at(aside));
    if (in_staging.state) {
      // Moved aside before a kill.
      if (!holds_basis(in_staging.state, e.found)) {
        CV_TRY(put_back_removed(aside, from));
        return changed(i);
      }
      looked_.emplace_back(i, in_staging.st);
      if (CV_TRY(file_state(from))) keep(e.path);  // made again by the user since
      return prune_empty_dirs(at_.root, e.path, ops_);
    }
    struct stat displaced {};
    switch (CV_TRY(move_aside(e.path, from, aside, e.found, &displaced))) {
      case Placement::placed:
        progress_.applied.push_back(i);
        looked_.emplace_back(i, displaced);
        return prune_empty_dirs(at_.root, e.path, ops_);
      case Placement::refused:
        return changed(i);
      case Placement::absent:
        return prune_empty_dirs(at_.root, e.path, ops_);  // what a kill left
      case Placement::blocked:
        return {};  // no file of the tree there
    }
    return {};
  }

  // Puts `from` (in the scratch, holding `ours`) at `to` in one step, only
  // while `to` holds `expected`. `displaced` receives the status of what an
  // exchange moved to `from`.
  core::Result<Placement> place(std::string_view rel, const fs::path& from, const fs::path& to,
                                const FileState& expected, const FileState& ours, struct stat* displaced,
                                bool make_way_again = false) {
    if (!expected) {
      if (!CV_TRY(dirs_.make_way(rel, make_way_again))) return Placement::blocked;
      auto moved = ops_.rename_no_replace(from, to);
      if (!moved) return blocked_or(rel, std::move(moved).error());
      switch (*moved) {
        case core::RenameResult::done:
          break;
        case core::RenameResult::unsupported:
          // A file system without the flag: a look, then the rename.
          if (CV_TRY(file_state(to))) return Placement::refused;
          CV_TRY(ops_.rename(from, to));
          break;
        default:
          return Placement::refused;
      }
      ops_.file_placed(to);
      return Placement::placed;
    }
    if (!dirs_.way_is_clear(rel)) return Placement::blocked;
    dirs_.clean_temps_in(rel);
    auto swapped = ops_.exchange(from, to);
    if (!swapped) return blocked_or(rel, std::move(swapped).error());
    switch (*swapped) {
      case core::RenameResult::done:
        break;
      case core::RenameResult::unsupported:
        if (!holds_basis(CV_TRY(file_state(to)), expected)) return Placement::refused;
        CV_TRY(ops_.rename(from, to));
        ops_.file_placed(to);
        return Placement::placed;
      default:
        return Placement::refused;  // nothing there any more
    }
    ops_.file_placed(to);
    Look was = CV_TRY(look_at(from));
    *displaced = was.st;
    if (holds_basis(was.state, expected)) return Placement::placed;
    CV_TRY(put_back(from, to, ours, was.state));
    return Placement::refused;
  }

  // Moves the file at `from` aside to `aside` (in the scratch), and keeps
  // it there only while it held `expected`; otherwise it goes back.
  core::Result<Placement> move_aside(std::string_view rel, const fs::path& from, const fs::path& aside,
                                     const FileState& expected, struct stat* displaced) {
    // Through a link, or past a file, there is no file of the tree.
    if (!dirs_.way_is_clear(rel)) return Placement::blocked;
    CV_TRY(ops_.create_directories(aside.parent_path()));
    auto moved = ops_.rename_no_replace(from, aside);
    if (!moved) {
      if (!CV_TRY(file_state(from))) return Placement::absent;
      return blocked_or(rel, std::move(moved).error());
    }
    if (*moved == core::RenameResult::unsupported) {
      // A file system without the flag: a look, then the removal.
      FileState now = CV_TRY(file_state(from));
      if (!holds_basis(now, expected)) return now ? Placement::refused : Placement::absent;
      CV_TRY(ops_.remove(from));
      ops_.file_placed(from);
      return Placement::placed;
    }
    if (*moved != core::RenameResult::done) return core::failf("{} is in the way", aside.string());
    ops_.file_placed(from);
    Look was = CV_TRY(look_at(aside));
    *displaced = was.st;
    if (holds_basis(was.state, expected)) return Placement::placed;
    CV_TRY(put_back_removed(aside, from));
    return Placement::refused;
  }

  // An error of a rename into the working tree: the path is blocked when
  // something that is no directory is now on its way.
  core::Result<Placement> blocked_or(std::string_view rel, core::Error error) {
    if (!check_path_below(at_.root, rel)) return Placement::blocked;
    return core::fail(std::move(error));
  }

  // Puts the displaced file at `from` (holding `displaced`) back at `to`,
  // which holds `ours`. When the user saved over `ours` meanwhile, that
  // save is newer than what was displaced: it goes back in place, and what
  // it replaced is dropped.
  core::Status put_back(const fs::path& from, const fs::path& to, FileState ours, FileState displaced) {
    for (int tries = 0; tries < kPutBackTries; ++tries) {
      auto swapped = CV_TRY(ops_.exchange(from, to));
      if (swapped == core::RenameResult::target_missing) return put_back_removed(from, to);  // removed meanwhile
      if (swapped != core::RenameResult::done) return core::failf("{} cannot be put back", to.string());
      FileState back = CV_TRY(file_state(from));
      if (back == ours) return {};
      ours = std::move(displaced);
      displaced = std::move(back);
    }
    return {};
  }

  // Puts a file moved aside back where nothing is (its directories made
  // again where they were pruned); what was made there meanwhile is newer
  // and stays.
  core::Status put_back_removed(const fs::path& aside, const fs::path& to) {
    const std::string rel = to.lexically_relative(at_.root).generic_string();
    if (!CV_TRY(dirs_.make_way(rel, /*again=*/true)))
      return core::failf("{} cannot be put back: {} is in the way", aside.string(), to.parent_path().string());
    auto moved = CV_TRY(ops_.rename_no_replace(aside, to));
    if (moved == core::RenameResult::unsupported && !CV_TRY(file_state(to))) CV_TRY(ops_.rename(aside, to));
    return {};
  }

  // The working file no longer held its basis: it is the user's. An update
  // that moves the base merges it three-way with its own text, as a rebase
  // merges (the old base text, the bytes found, the new revision's text),
  // and writes the result through the same checked step; a restore, or a
  // file that cannot be merged (a link, a directory), is kept as it is.
  core::Status changed(std::size_t i) {
    const RecordEntry& e = record_.files[i];
    const fs::path to = target(e);
    std::string found_text;
    Look found = CV_TRY(look_at(to, &found_text));
    if (!record_.base_moves || (found.state && !found.regular)) {
      keep(e.path);
      return {};
    }
    const std::optional<std::string> base = CV_TRY(text_in(old_tree_, e.path));
    const std::optional<std::string> incoming = CV_TRY(text_in(new_tree_, e.path));
    FileRebase merged = rebase_file(base ? &*base : nullptr, found.state ? &found_text : nullptr,
                                    incoming ? &*incoming : nullptr, theirs_label());
    if (!merged.change) {
      progress_.fates[e.path] = FileFate::left;
      return {};
    }
    // From here the staged text must never go in (it holds no merge), and
    // a file set aside before a newer one appeared is dropped: a kill
    // before the merge is in leaves the file as the user left it.
    CV_TRY(ops_.remove(e.written ? staged(e) : set_aside(e)));
    const fs::path merge_path = at_.staged_merges / fs::path(e.path);
    CV_TRY(ops_.create_directories(merge_path.parent_path()));
    struct stat displaced {};
    Placement placement = Placement::refused;
    if (merged.text) {
      std::optional<core::FileAttributes> kept = CV_TRY(core::kept_attributes(to));
      CV_TRY(ops_.remove(merge_path));
      CV_TRY(ops_.write_new_unflushed(merge_path, *merged.text, kept));
      CV_TRY(ops_.sync(at_.root));  // the user's bytes are replaced only by a text on disk
      placement = CV_TRY(place(e.path, merge_path, to, found.state, basis_of(*merged.text), &displaced,
                               /*make_way_again=*/true));
    } else {
      placement = CV_TRY(move_aside(e.path, to, merge_path, found.state, &displaced));
      if (placement == Placement::absent) placement = Placement::placed;  // gone meanwhile, as the merge has it
      if (placement == Placement::placed) CV_TRY(prune_empty_dirs(at_.root, e.path, ops_));
    }
    if (placement == Placement::placed)
      progress_.fates[e.path] = merged.conflict ? FileFate::conflict : FileFate::merged;
    else
      keep(e.path);
    return {};
  }

 public:
  // Undoes what this run did to entry `i` (a pull that failed: the working
  // copy was clean, and its files go back), in the same checked steps: a
  // file that holds anything but the update's text is left alone.
  core::Status undo(std::size_t i) {
    const RecordEntry& e = record_.files[i];
    const fs::path to = target(e), spare = at_.staged_merges / fs::path(e.path);
    CV_TRY(ops_.create_directories(spare.parent_path()));
    CV_TRY(ops_.remove(spare));
    struct stat displaced {};
    if (!e.found) {
      if (CV_TRY(move_aside(e.path, to, spare, e.written, &displaced)) == Placement::placed)
        CV_TRY(prune_empty_dirs(at_.root, e.path, ops_));
      return {};
    }
    // The old text is the old snapshot's, when it is the one the update
    // found there.
    std::optional<std::string> old = CV_TRY(text_in(at_.snapshot, e.path));
    if (!old || basis_of(*old) != e.found) return {};
    CV_TRY(ops_.write_new_unflushed(spare, *old, CV_TRY(core::kept_attributes(to))));
    CV_TRY(place(e.path, spare, to, e.written, e.found, &displaced, /*make_way_again=*/true));
    return {};
  }

 private:
  void keep(const std::string& path) { progress_.fates[path] = FileFate::kept; }

  // A program that had a working file open before the update put its own
  // in place may have written into the displaced file since: such a file
  // goes back and is handled as found changed.
  core::Status last_look() {
    for (const auto& [i, status] : looked_) {
      const RecordEntry& e = record_.files[i];
      const fs::path at = e.written ? staged(e) : set_aside(e);
      struct stat now {};
      if (::lstat(at.c_str(), &now) != 0 || same_status(now, status)) continue;
      FileState displaced = CV_TRY(file_state(at));
      if (holds_basis(displaced, e.found)) continue;
      if (e.written)
        CV_TRY(put_back(at, target(e), e.written, displaced));
      else
        CV_TRY(put_back_removed(at, target(e)));
      CV_TRY(changed(i));
    }
    return {};
  }

  std::string theirs_label() const {
    auto base = read_base_info(record_.base_json);
    return base ? fmt::format("r{}", base->revision) : std::string("the update");
  }

  const StoreLayout& at_;
  const Record& record_;
  FileOps& ops_;
  Progress& progress_;
  bool replay_;
  ParentDirs dirs_;
  fs::path old_tree_, new_tree_;  // where the old and the new snapshot are
  std::vector<std::pair<std::size_t, struct stat>> looked_;  // displaced files kept, as they were checked
};

core::Status apply_record(const StoreLayout& at, const Record& record, FileOps& ops, Progress& progress, bool replay) {
  return Applier(at, record, ops, progress, replay).run();
}

// The applied update made durable, then its record and scratch removed.
core::Status complete(const StoreLayout& at, FileOps& ops) {
  CV_TRY(ops.sync(at.root));
  CV_TRY(ops.remove(at.record));
  return ops.remove_all(at.scratch);
}

// Names each file found changed, and what became of it. `when`: "while the
// update ran" or after a kill.
void report_fates(const Notice& notice, const FileFates& fates, std::string_view when) {
  if (!notice) return;
  for (const auto& [path, fate] : fates) {
    const std::string shown = core::shown_text(path);
    switch (fate) {
      case FileFate::kept:
        notice(fmt::format("kept {} as it is: it changed {}, so the update left it", shown, when));
        break;
      case FileFate::merged:
        notice(fmt::format("merged {} with the changes saved to it {}", shown, when));
        break;
      case FileFate::conflict:
        notice(fmt::format("merged {} with the changes saved to it {}: it holds conflict markers", shown, when));
        break;
      case FileFate::left:
        break;
    }
  }
}

core::Status require_exclusive(const WorkingCopyLock& lock) {
  if (lock.mode() != LockMode::exclusive)
    return core::failf("the working copy {} is changed only under its exclusive lock", lock.root().string());
  return {};
}

// Settles an update that failed after its commit: the old snapshot back,
// and the old working files too when the update asks for it; then the
// record and scratch go. Where a step of that fails, the record stays, so
// that the next command finishes the update instead of leaving a mix.
core::Error settle_failure(const StoreLayout& at, const Record& record, OnFailure on_failure, const Progress& progress,
                           core::Error error, FileOps& ops) {
  std::optional<core::Error> undo_failed;
  auto undo = [&](core::Status step) {
    if (!step && !undo_failed) undo_failed = std::move(step).error();
  };
  if (progress.base_written) {
    // Everything is in place; only the clean-up failed.
    undo(ops.remove(at.record));
    undo(ops.remove_all(at.scratch));
  } else {
    if (progress.snapshot_swapped) {
      undo(ops.rename(at.snapshot, at.staged_snapshot));
      if (!undo_failed && entry_exists(at.old_snapshot)) undo(ops.rename(at.old_snapshot, at.snapshot));
    } else if (!entry_exists(at.snapshot) && entry_exists(at.old_snapshot)) {
      undo(ops.rename(at.old_snapshot, at.snapshot));
    }
    if (on_failure == OnFailure::restore_old_files && !undo_failed) {
      // The files held the old snapshot's texts (a clean working copy): each
      // goes back while it holds what the update wrote.
      Progress undone;
      Applier applier(at, record, ops, undone, /*replay=*/false);
      for (auto i = progress.applied.rbegin(); i != progress.applied.rend() && !undo_failed; ++i)
        undo(applier.undo(*i));
    }
    if (!undo_failed) undo(ops.remove(at.record));
    if (!undo_failed) undo(ops.remove_all(at.scratch));
  }
  if (!undo_failed) return error;
  return core::Error(fmt::format("{}; settling the failed update failed too ({}), so the next corvctl command in {} "
                                 "finishes it",
                                 error.full(), undo_failed->full(), at.root.string()));
}

}  // namespace

bool has_interrupted_update(const fs::path& root) { return entry_exists(StoreLayout(root).record); }

core::Status finish_interrupted_update(const WorkingCopyLock& lock, const Notice& notice, FileOps& ops) {
  CV_TRY(require_exclusive(lock));
  const StoreLayout at(lock.root());
  if (!entry_exists(at.record)) {
    // The scratch of an update that never committed: the old state stands.
    if (entry_exists(at.scratch)) CV_TRY(ops.remove_all(at.scratch));
    return {};
  }
  Record record = CV_TRY(read_record(at.record));
  Progress progress;
  core::Status applied = apply_record(at, record, ops, progress, /*replay=*/true);
  report_fates(notice, progress.fates, "after an interrupted update was recorded");
  CV_TRY(applied);
  CV_TRY(complete(at, ops));
  if (notice) notice(fmt::format("finished an interrupted update of {}", core::shown_text(at.root.string())));
  return {};
}

core::Result<std::optional<HeldWorkingCopy>> open_working_copy(const fs::path& dir, LockMode mode,
                                                               const LockWait& wait, FileOps& ops) {
  std::optional<WorkingCopy> found = CV_TRY(find_working_copy(dir));
  if (!found) return std::optional<HeldWorkingCopy>();
  const fs::path root = found->root;
  WorkingCopyLock lock = CV_TRY(lock_working_copy(root, mode, wait));
  // Under a shared lock a new record can only come from a command killed
  // while this one waited for the exclusive step; so look again.
  while (has_interrupted_update(root) || (mode == LockMode::exclusive && entry_exists(StoreLayout(root).scratch))) {
    CV_TRY(lock.change_mode(LockMode::exclusive, wait));
    CV_TRY(finish_interrupted_update(lock, wait.notice, ops));
    CV_TRY(lock.change_mode(mode, wait));
    if (mode == LockMode::exclusive) break;
  }
  std::optional<WorkingCopy> wc = CV_TRY(read_working_copy_at(root));
  if (!wc) return std::optional<HeldWorkingCopy>();
  return std::optional<HeldWorkingCopy>(HeldWorkingCopy{std::move(*wc), std::move(lock)});
}

FileBasis basis_of(std::optional<std::string_view> text) {
  return text ? FileBasis(core::sha256_hex(*text)) : FileBasis();
}

core::Result<FileBasis> basis_at(const fs::path& path) { return file_state(path); }

// --- staging --------------------------------------------------------------------

namespace {

struct Planned {
  FileBasis found, written;
  bool staged = false;  // a text waits in the staging
};

}  // namespace

struct StagedUpdate::State {
  State(fs::path r, core::HeldTemp h, BaseChange b, FileOps& o)
      : root(std::move(r)), held(std::move(h)), dir(held.path()), base_change(b), ops(o),
        snapshot_dirs(StoreLayout::snapshot_in(dir), o), file_dirs(StoreLayout::files_in(dir), o), work_dirs(root, o) {}
  fs::path root;
  core::HeldTemp held;  // the staging directory, locked while this command lives
  fs::path dir;
  BaseChange base_change;
  FileOps& ops;
  std::vector<fs::path> made;  // directories made for the staging, deepest first
  ParentDirs snapshot_dirs, file_dirs, work_dirs;
  std::set<std::string, std::less<>> snapshot;
  std::map<std::string, Planned, std::less<>> files;
  // Texts waiting to be written: the snapshot's, and the working files'
  // (nothing: the snapshot's text of the same path, waiting too).
  std::map<std::string, std::string, std::less<>> snapshot_pending;
  std::map<std::string, std::optional<std::string>, std::less<>> files_pending;
  std::size_t pending_bytes = 0;
  bool applied = false;

  core::Status write_if_full(StagedUpdate& staged) {
    return pending_bytes >= StagedUpdate::kBatchBytes ? staged.write_pending() : core::Status();
  }
};

StagedUpdate::StagedUpdate(std::unique_ptr<State> state) : state_(std::move(state)) {}
StagedUpdate::StagedUpdate(StagedUpdate&&) noexcept = default;
StagedUpdate& StagedUpdate::operator=(StagedUpdate&&) noexcept = default;

StagedUpdate::~StagedUpdate() {
  if (!state_ || state_->applied) return;
  (void)state_->ops.remove_all(state_->dir);
  for (const auto& dir : state_->made)
    if (!state_->ops.remove_empty_directory(dir)) break;
}

core::Result<StagedUpdate> StagedUpdate::begin(const fs::path& root, BaseChange base_change, FileOps& ops) {
  const fs::path store = StoreLayout(root).store;
  std::vector<fs::path> made;
  for (fs::path at = store; !at.empty() && !entry_exists(at); at = at.parent_path()) {
    made.push_back(at);
    if (at == at.parent_path()) break;
  }
  auto unmake = [&](core::Error error) {
    for (const auto& dir : made)
      if (!ops.remove_empty_directory(dir)) break;
    return core::fail(std::move(error));
  };
  if (auto created = ops.create_directories(store); !created) return unmake(std::move(created).error());
  core::remove_stale_temps(store);
  // A directory of its own: made at a name nobody uses, never one a killed
  // command left (a fresh process namespace gives the same process id
  // again), and locked while this command lives.
  auto held = core::create_temp_directory(store, ops.temp_names());
  if (!held) return unmake(std::move(held).error().context(fmt::format("creating a directory in {}", store.string())));
  StagedUpdate staged(std::make_unique<State>(root, std::move(*held), base_change, ops));
  staged.state_->made = std::move(made);
  if (base_change == BaseChange::moves) CV_TRY(ops.create_directories(staged.snapshot_dir()));
  ops.staging_started(staged.state_->dir);
  return staged;
}

fs::path StagedUpdate::snapshot_dir() const { return StoreLayout::snapshot_in(state_->dir); }

core::Status StagedUpdate::add_snapshot_file(std::string_view rel, std::string_view text) {
  State& s = *state_;
  // A full batch goes first, not after this text: the working file that a
  // pull adds next for it shares the text in the same batch.
  CV_TRY(s.write_if_full(*this));
  auto [it, fresh] = s.snapshot_pending.try_emplace(std::string(rel));
  if (!fresh) {
    // A working file that shares the earlier text keeps it.
    if (auto file = s.files_pending.find(rel); file != s.files_pending.end() && !file->second) {
      file->second = it->second;
      s.pending_bytes += it->second.size();
    }
    s.pending_bytes -= it->second.size();
  }
  it->second.assign(text);
  s.pending_bytes += text.size();
  s.snapshot.emplace(rel);
  return {};
}

bool StagedUpdate::has_snapshot_file(std::string_view rel) const { return state_->snapshot.contains(rel); }

std::size_t StagedUpdate::snapshot_file_count() const { return state_->snapshot.size(); }

core::Status StagedUpdate::add_file(std::string_view rel, std::optional<std::string_view> text, FileBasis basis) {
  State& s = *state_;
  if (auto earlier = s.files.find(rel); earlier != s.files.end()) {
    // A staged text that is no longer wanted goes, so that no move of a
    // whole staged directory takes it along.
    if (earlier->second.staged) CV_TRY(s.ops.remove(StoreLayout::files_in(s.dir) / fs::path(std::string(rel))));
    if (auto waiting = s.files_pending.find(rel); waiting != s.files_pending.end()) {
      if (waiting->second) s.pending_bytes -= waiting->second->size();
      s.files_pending.erase(waiting);
    }
    s.files.erase(earlier);
  }
  Planned planned{std::move(basis), basis_of(text)};
  if (planned.written == planned.found) return {};
  if (text) {
    CV_TRY(s.work_dirs.check(rel));
    auto shared = s.snapshot_pending.find(rel);
    if (shared != s.snapshot_pending.end() && shared->second == *text) {
      s.files_pending.emplace(std::string(rel), std::nullopt);
    } else {
      s.files_pending.emplace(std::string(rel), std::string(*text));
      s.pending_bytes += text->size();
    }
  }
  s.files.emplace(std::string(rel), std::move(planned));
  return s.write_if_full(*this);
}

core::Status StagedUpdate::write_pending() {
  State& s = *state_;
  // In path order, one tree after the other: the file system's directory
  // blocks stay warm (writing each text to both trees in turn, in archive
  // order, cost a fifth more system time).
  for (const auto& [rel, text] : s.snapshot_pending) {
    CV_TRY(s.snapshot_dirs.create(rel));
    CV_TRY(s.ops.write_new_unflushed(snapshot_dir() / fs::path(rel), text, std::nullopt));
  }
  for (const auto& [rel, text] : s.files_pending) {
    Planned& planned = s.files.find(rel)->second;
    // A replaced file keeps its mode, owner and group.
    std::optional<core::FileAttributes> kept;
    if (planned.found) kept = CV_TRY(core::kept_attributes(s.root / fs::path(rel)));
    CV_TRY(s.file_dirs.create(rel));
    auto written = s.ops.write_new_unflushed(StoreLayout::files_in(s.dir) / fs::path(rel),
                                             text ? *text : s.snapshot_pending.find(rel)->second, kept);
    // The error names the working file the text is for, not its staging.
    if (!written)
      return core::fail(core::Error(written.error().chain().back())
                            .context(fmt::format("writing {}", (s.root / fs::path(rel)).string())));
    planned.staged = true;
  }
  s.snapshot_pending.clear();
  s.files_pending.clear();
  s.pending_bytes = 0;
  return {};
}

core::Result<FileFates> apply_staged_update(const WorkingCopyLock& lock, StagedUpdate staged, const BaseInfo& base,
                                            OnFailure on_failure, const Notice& notice, FileOps& ops) {
  CV_TRY(require_exclusive(lock));
  const StoreLayout at(lock.root());
  if (entry_exists(at.record))
    return core::failf("an interrupted update of {} must be finished first", at.root.string());
  CV_TRY(staged.write_pending());
  StagedUpdate::State& s = *staged.state_;
  Record record{base_info_text(base), {}, s.base_change == BaseChange::moves};
  for (const auto& [path, planned] : s.files) record.files.push_back({path, planned.found, planned.written});

  // The staging becomes the update's scratch, made durable with everything
  // in it before the record commits.
  if (entry_exists(at.scratch)) CV_TRY(ops.remove_all(at.scratch));
  CV_TRY(ops.rename(s.dir, at.scratch));
  s.applied = true;
  (void)s.held.release();  // the scratch is the working copy's lock's to guard
  core::Status committed = ops.sync(at.root);
  if (committed) committed = ops.replace_flushed(at.record, record_text(record));
  if (!committed) {
    (void)ops.remove_all(at.scratch);  // a leftover is removed by the next exclusive opening too
    return std::unexpected(std::move(committed).error());
  }
  Progress progress;
  core::Status applied = apply_record(at, record, ops, progress, /*replay=*/false);
  report_fates(notice, progress.fates, "while the update ran");
  if (applied) applied = complete(at, ops);
  if (!applied) return core::fail(settle_failure(at, record, on_failure, progress, std::move(applied).error(), ops));
  return std::move(progress.fates);
}

core::Result<FileFates> update_working_copy(const WorkingCopyLock& lock, const TreeUpdate& update, const Notice& notice,
                                            FileOps& ops) {
  CV_TRY(require_exclusive(lock));
  StagedUpdate staged = CV_TRY(StagedUpdate::begin(lock.root(), update.base_change, ops));
  for (const auto& [path, text] : update.snapshot) CV_TRY(staged.add_snapshot_file(path, text));
  for (const auto& [path, write] : update.files) CV_TRY(staged.add_file(path, write.text, write.basis));
  return apply_staged_update(lock, std::move(staged), update.base, update.on_failure, notice, ops);
}

}  // namespace cv::commands
