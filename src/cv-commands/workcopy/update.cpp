#include "cv-commands/workcopy/update.hpp"

#include <sys/stat.h>

#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cv-commands/workcopy/layout.hpp"
#include "cv-commands/workcopy/merge3.hpp"
#include "cv-core/digest.hpp"
#include "cv-core/file_write.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"
#include "cv-core/typed_record.hpp"
#include "cv-spec/spec_file.hpp"

namespace cv::commands {

namespace fs = std::filesystem;
using core::Json;
using Rel = StoreLayout::Rel;

namespace {

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether what a path holds now is the basis an update decided on. A
// directory or any other entry that is no file or link never is: an update
// moves it aside only to put it back, never to remove it with its contents.
bool holds_basis(const FileState& now, const FileState& basis) {
  return now == basis && now.kind != FileState::Kind::other;
}

bool same_status(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// --- states as the record spells them ------------------------------------------

// A state in JSON: null (missing), the digest (a file), "link to " and the
// digest of its target text (a link), "not a file" (anything else).
constexpr std::string_view kLinkPrefix = "link to ", kOther = "not a file";

std::optional<std::string> state_text(const FileState& state) {
  switch (state.kind) {
    case FileState::Kind::missing:
      return std::nullopt;
    case FileState::Kind::file:
      return state.digest;
    case FileState::Kind::link:
      return std::string(kLinkPrefix) + state.digest;
    case FileState::Kind::other:
      return std::string(kOther);
  }
  return std::nullopt;
}

FileState state_from_text(const std::optional<std::string>& text) {
  if (!text) return {};
  if (*text == kOther) return FileState::other();
  if (text->starts_with(kLinkPrefix)) return FileState::link(text->substr(kLinkPrefix.size()));
  return FileState::file(*text);
}

void append_state(std::string& out, const FileState& state) {
  if (auto text = state_text(state))
    core::append_json_string(out, *text);
  else
    out += "null";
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

// The record as JSON holds it, before its states are typed.
struct RawEntry {
  std::string path;
  std::optional<std::string> found, written;
};

struct RawRecord {
  std::string base_json;
  std::vector<RawEntry> files;
  bool base_moves = true;
};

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
const core::TypedRecord<RawEntry>& typed_record_of(std::type_identity<RawEntry>) {
  static const core::TypedRecord<RawEntry> r("RecordEntry", {
      core::required<&RawEntry::path>("path"),
      core::required<&RawEntry::found>("found"),
      core::required<&RawEntry::written>("written"),
  }, {.forms = core::RecordForms::ArrayOnly});
  return r;
}

const core::TypedRecord<RawRecord>& typed_record_of(std::type_identity<RawRecord>) {
  static const core::TypedRecord<RawRecord> r("Record", {
      core::required<&RawRecord::base_json>("base"),
      core::required<&RawRecord::files>("files"),
      core::defaulted<&RawRecord::base_moves>("base_moves"),
  }, {.unknown_keys = core::UnknownKeys::Skip, .forms = core::RecordForms::ObjectOnly});
  return r;
}

core::Result<Record> read_record(const core::Dir& root, FileOps& ops) {
  const Below at{root, std::string(Rel::record)};
  const auto context = fmt::format("reading {}", at.path().string());
  Look look = CV_TRY(ops.look(at, Reading::text));
  auto broken = [&] { return core::fail(core::Error("not an update record of this corvctl").context(context)); };
  if (look.state.kind != FileState::Kind::file) return broken();
  Json json = CV_TRY_CTX(context, core::parse_json(look.text));
  auto raw = core::read_typed<RawRecord>(json);
  if (!raw) return broken();
  Record record{std::move(raw->base_json), {}, raw->base_moves};
  for (RawEntry& e : raw->files) {
    if (!spec::is_valid_spec_path(e.path)) return broken();
    record.files.push_back({std::move(e.path), state_from_text(e.found), state_from_text(e.written)});
  }
  return record;
}

// --- merge notes -----------------------------------------------------------------

// What a merge of a file found changed was decided on, written before the
// update's own text of that file goes: the bytes found (`basis`), the
// merge's text (`merge`; missing: the merge removes the file) and whether it
// holds conflict markers. A replay finishes that merge from it.
struct MergeNote {
  FileState basis, merge;
  bool conflict = false;
};

struct RawNote {
  std::optional<std::string> basis, merge;
  bool conflict = false;
};

const core::TypedRecord<RawNote>& typed_record_of(std::type_identity<RawNote>) {
  static const core::TypedRecord<RawNote> r("MergeNote", {
      core::required<&RawNote::basis>("basis"),
      core::required<&RawNote::merge>("merge"),
      core::defaulted<&RawNote::conflict>("conflict"),
  }, {.unknown_keys = core::UnknownKeys::Skip, .forms = core::RecordForms::ObjectOnly});
  return r;
}

std::string note_text(const MergeNote& note) {
  std::string out = "{\"basis\":";
  append_state(out, note.basis);
  out += ",\"merge\":";
  append_state(out, note.merge);
  out += note.conflict ? ",\"conflict\":true}\n" : "}\n";
  return out;
}

// --- applying -------------------------------------------------------------------

struct Progress {
  FileFates fates;                   // files that no longer held their basis
  bool snapshot_swapped = false;
  bool base_written = false;
};

bool is_below(std::string_view rel, std::string_view dir) {
  return rel.size() > dir.size() && rel.starts_with(dir) && rel[dir.size()] == '/';
}

// Whether every file the record writes below `dir` (a run of entries around
// entry `i`, the paths being in order) was missing when it was recorded:
// only then may the staged directory move in whole.
bool only_new_files_below(const Record& record, std::size_t i, std::string_view dir) {
  auto is_new = [&](std::size_t j) { return record.files[j].written.missing() || record.files[j].found.missing(); };
  for (std::size_t j = i; j < record.files.size() && is_below(record.files[j].path, dir); ++j)
    if (!is_new(j)) return false;
  for (std::size_t j = i; j-- > 0 && is_below(record.files[j].path, dir);)
    if (!is_new(j)) return false;
  return true;
}

// How putting a file at a working path went.
enum class Placement : std::uint8_t {
  placed,   // it is there; what it displaced held what was expected
  refused,  // the path no longer held what was expected; it is as it was
  blocked,  // something that is no directory (or a link) is on the way to the path
  absent,   // a removal found nothing there
};

// The places in the scratch where a file's bytes wait: the staged text, and
// what its placement displaced ("files"); a removed file ("aside"); a merge,
// and what it displaced ("merged"); an added file a failed pull takes back
// ("undo").
enum class Slot : std::uint8_t { files, aside, merged, undo };

// Bounds the rounds of a file that is written again and again while the
// update runs: its older saves go to the recovery place after that.
constexpr int kRemergeRounds = 4;

// A slot whose bytes were in the working tree, as the update last looked at
// them: at the end it looks again (a program that had the working file open
// may have written into them since).
struct Watched {
  std::size_t i;
  Slot slot;
  struct stat st;
  FileState held;
  bool displaced;  // what a placement displaced (the basis); else the update's text, put back
};

// Applies the record: every working file, the last look at what they
// displaced, then the snapshot and base.json. Each working file goes into
// place in one step that is itself the check: the staged file is exchanged
// with the working file, and what that displaces is compared with the
// file's basis; anything else goes straight back. A new file is moved in
// only where nothing is (RENAME_NOREPLACE), and a removal moves the file
// aside into the scratch before it looks at it. Every step can run again
// after a kill and gives the same result: the scratch tells what was done
// (the table in update.hpp). Every step opens the directories it works in
// below the root, following no link, and holds them for that step only.
class Applier {
 public:
  // `replay`: the record is an earlier run's, whose steps may have been
  // made; otherwise the scratch is as the staging left it.
  Applier(const core::Dir& root, const Record& record, FileOps& ops, Progress& progress, Recovery& recovery,
          bool replay)
      : root_(root), record_(record), ops_(ops), progress_(progress), recovery_(recovery), replay_(replay) {}

  core::Status run() {
    CV_TRY(locate_trees());
    std::string moved;  // the directory moved in last: its files are in place
    for (std::size_t i = 0; i < record_.files.size(); ++i) {
      const RecordEntry& e = record_.files[i];
      reached_ = i + 1;
      if (!moved.empty() && is_below(e.path, moved)) {
        continue;
      }
      if (writes(e) && e.found.missing()) {
        // The staged directory is gone when it was moved in before a kill and
        // the user removed it since: its files are then judged one by one.
        if (auto dir = CV_TRY(missing_directory(e.path)); dir && only_new_files_below(record_, i, *dir)) {
          if (CV_TRY(move_in_whole(*dir))) {
            moved = std::move(*dir);
            continue;
          }
          // Made meanwhile (or refused): its files are judged one by one.
        }
      }
      CV_TRY(writes(e) ? write(i) : remove(i));
    }
    CV_TRY(last_look());
    if (CV_TRY(exists(Rel::staged_snapshot))) {
      if (CV_TRY(exists(Rel::snapshot))) {
        if (CV_TRY(exists(Rel::old_snapshot))) CV_TRY(ops_.remove_all(at(Rel::old_snapshot)));
        CV_TRY(ops_.rename(at(Rel::snapshot), at(Rel::old_snapshot), core::RenameMode::replace));
      }
      CV_TRY(ops_.rename(at(Rel::staged_snapshot), at(Rel::snapshot), core::RenameMode::replace));
      progress_.snapshot_swapped = true;
    }
    if (record_.base_moves) CV_TRY(ops_.replace_flushed(at(Rel::base_json), record_.base_json));
    progress_.base_written = true;
    return {};
  }

  // A failed update: what this run displaced and has not put back goes back
  // (the user's bytes, taken out by a step an error cut short).
  core::Status put_back_displaced() {
    for (std::size_t i = 0; i < reached_; ++i) {
      const RecordEntry& e = record_.files[i];
      if (writes(e)) {
        Look in = CV_TRY(look(slot(Slot::files, e), Reading::digest));
        if (!in.state.missing() && in.state != e.written && !holds_basis(in.state, e.found))
          CV_TRY(put_back(i, Slot::files, e.written));
      }
      Look aside = CV_TRY(look(slot(Slot::aside, e), Reading::digest));
      if (!aside.state.missing() && !holds_basis(aside.state, e.found)) CV_TRY(put_back_removed(i, Slot::aside));
      if (const MergeNote* note = CV_TRY(note_of(i))) {
        Look merged = CV_TRY(look(slot(Slot::merged, e), Reading::digest));
        if (!merged.state.missing() && merged.state != note->merge && !holds_basis(merged.state, note->basis))
          CV_TRY(put_back_merged(i, *note));
      }
    }
    return {};
  }

  // A pull that failed: the working copy was clean, and every file this run
  // placed or merged goes back to what it held, in the same checked steps
  // (told from the scratch, so that a step an error cut short is undone
  // too); a file that holds anything but the update's text is the user's
  // since and stays.
  core::Status undo_all() {
    for (std::size_t i = reached_; i-- > 0;) CV_TRY(undo(i));
    return {};
  }

  // Before the scratch goes: every slot is looked at, and what holds bytes
  // that are neither the update's text nor a basis it decided on goes to the
  // recovery place. (A run that did not fail has watched every such slot;
  // a replay and a failure look at all of them.)
  core::Status recover_unknown() {
    for (std::size_t i = 0; i < record_.files.size(); ++i) {
      const RecordEntry& e = record_.files[i];
      const MergeNote* note = CV_TRY(note_of(i));
      CV_TRY(discard_unknown(i, Slot::files, {&e.written, &e.found}, /*remove=*/false));
      CV_TRY(discard_unknown(i, Slot::aside, {&e.found}, false));
      CV_TRY(discard_unknown(i, Slot::merged, {note ? &note->merge : nullptr, note ? &note->basis : nullptr}, false));
      CV_TRY(discard_unknown(i, Slot::undo, {&e.written}, false));
    }
    return {};
  }

 private:
  static bool writes(const RecordEntry& e) { return !e.written.missing(); }
  Below at(std::string_view rel) const { return Below{root_, std::string(rel)}; }
  static std::string slot(Slot s, const RecordEntry& e) {
    switch (s) {
      case Slot::files:
        return StoreLayout::below(Rel::staged_files, e.path);
      case Slot::aside:
        return StoreLayout::below(Rel::staged_asides, e.path);
      case Slot::merged:
        return StoreLayout::below(Rel::staged_merges, e.path);
      case Slot::undo:
        return StoreLayout::below(Rel::undone, e.path);
    }
    return {};
  }
  static std::string note_path(const RecordEntry& e) { return StoreLayout::below(Rel::merge_notes, e.path); }

  core::Result<Look> look(std::string_view rel, Reading reading) { return ops_.look(at(rel), reading); }
  core::Result<bool> exists(std::string_view rel) { return !CV_TRY(look(rel, Reading::status)).state.missing(); }

  // The directory of working file `rel`, opened for one step; with
  // `create`, made where missing.
  core::Result<core::DirBelow> way_to(std::string_view rel, bool create) {
    return ops_.open_dir(at(core::split_last(rel).first), create);
  }
  static std::string name_of(std::string_view rel) { return std::string(core::split_last(rel).second); }

  // The directory in the scratch that holds a slot, made where missing.
  core::Result<core::Dir> scratch_dir_of(std::string_view rel) {
    core::DirBelow dir = CV_TRY(ops_.open_dir(at(core::split_last(rel).first), /*create=*/true));
    if (dir.way != core::Way::open)
      return core::failf("{} is in the way", (root_.path() / dir.blocker).string());
    return std::move(dir.dir);
  }

  void keep(std::size_t i) { progress_.fates[record_.files[i].path] = FileFate::kept; }
  // Named apart from a kept file: nothing changed at the path, something
  // stands on the way to it.
  void blocked(std::size_t i) { progress_.fates[record_.files[i].path] = FileFate::blocked; }

  core::Status locate_trees() {
    const bool staged = CV_TRY(exists(Rel::staged_snapshot));
    old_tree_ = staged ? Rel::snapshot : Rel::old_snapshot;
    new_tree_ = staged ? Rel::staged_snapshot : Rel::snapshot;
    return {};
  }

  // A file's text in a tree of the store, nothing when the tree lacks it.
  core::Result<std::optional<std::string>> text_in(std::string_view tree, std::string_view rel) {
    Look in = CV_TRY(look(StoreLayout::below(tree, rel), Reading::text));
    if (in.state.kind != FileState::Kind::file) return std::optional<std::string>();
    return std::optional<std::string>(std::move(in.text));
  }

  // --- watching ------------------------------------------------------------------

  void unwatch(std::size_t i, Slot s) {
    if (watched_slots_.erase({i, s}))
      std::erase_if(watched_, [&](const Watched& w) { return w.i == i && w.slot == s; });
  }
  void watch(std::size_t i, Slot s, const Look& look, bool displaced) {
    unwatch(i, s);
    watched_.push_back(Watched{i, s, look.st, look.state, displaced});
    watched_slots_.insert({i, s});
  }

  // What slot `s` of entry `i` holds goes: removed when it is one of
  // `known` (the update's text, a basis it decided on) or, with `remove`
  // false, left for the scratch's removal; anything else goes to the
  // recovery place.
  core::Status discard_unknown(std::size_t i, Slot s, std::initializer_list<const FileState*> known, bool remove) {
    const RecordEntry& e = record_.files[i];
    const std::string rel = slot(s, e);
    Look in = CV_TRY(look(rel, Reading::digest));
    if (in.state.missing()) return {};
    unwatch(i, s);
    for (const FileState* state : known)
      if (state && holds_basis(in.state, *state)) return remove ? ops_.remove(at(rel)) : core::Status();
    return recovery_.keep(at(rel), e.path);
  }

  // A merge of entry `i` is decided: the update's own text (or removal)
  // never goes in now, and what its slot holds goes.
  core::Status discard_own_step(std::size_t i) {
    const RecordEntry& e = record_.files[i];
    if (writes(e)) return discard_unknown(i, Slot::files, {&e.written, &e.found}, /*remove=*/true);
    return discard_unknown(i, Slot::aside, {&e.found}, /*remove=*/true);
  }

  // --- the steps of one file -------------------------------------------------------

  // The first directory on the way to `rel` that is missing below the root
  // while its staged twin exists: every file the update writes there is
  // new, so the staged directory moves in whole, one rename for all of them.
  core::Result<std::optional<std::string>> missing_directory(std::string_view rel) {
    for (std::size_t slash = rel.find('/'); slash != std::string_view::npos; slash = rel.find('/', slash + 1)) {
      const std::string_view dir = rel.substr(0, slash);
      Look there = CV_TRY(look(dir, Reading::status));
      if (!there.state.missing()) {
        if (!S_ISDIR(there.st.st_mode)) return std::optional<std::string>();
        continue;
      }
      Look staged = CV_TRY(look(StoreLayout::below(Rel::staged_files, dir), Reading::status));
      if (staged.state.missing() || !S_ISDIR(staged.st.st_mode)) return std::optional<std::string>();
      // A merge decided below it was not in the staged directory.
      if (CV_TRY(exists(StoreLayout::below(Rel::merge_notes, dir)))) return std::optional<std::string>();
      return std::optional<std::string>(std::string(dir));
    }
    return std::optional<std::string>();
  }

  core::Result<bool> move_in_whole(const std::string& dir) {
    core::DirBelow way = CV_TRY(way_to(dir, /*create=*/true));
    if (way.way != core::Way::open) return false;
    auto moved = CV_TRY(ops_.rename(at(StoreLayout::below(Rel::staged_files, dir)), Below{way.dir, name_of(dir)},
                                    core::RenameMode::no_replace));
    return moved == core::RenameResult::done;
  }

  core::Status write(std::size_t i) {
    const RecordEntry& e = record_.files[i];
    const std::string staged = slot(Slot::files, e);
    if (replay_) {
      if (CV_TRY(note_of(i))) return resume_merge(i);
      Look in = CV_TRY(look(staged, Reading::digest));
      if (in.state != e.written) {
        if (!in.state.missing() && !holds_basis(in.state, e.found)) {
          // The user's bytes, displaced and not put back.
          CV_TRY(put_back(i, Slot::files, e.written));
          return changed(i);
        }
        // Placed before the kill (what it displaced held the basis, or it
        // went in where nothing was): what is there now is the update's, or
        // the user's since.
        if (!in.state.missing()) watch(i, Slot::files, in, /*displaced=*/true);
        if (CV_TRY(look(e.path, Reading::digest)).state != e.written) keep(i);
        return {};
      }
    }
    switch (CV_TRY(place(i, staged, e.found, e.written, Slot::files))) {
      case Placement::placed:
        return {};
      case Placement::refused:
      case Placement::absent:
        return changed(i);
      case Placement::blocked:
        blocked(i);
        return {};
    }
    return {};
  }

  core::Status remove(std::size_t i) {
    const RecordEntry& e = record_.files[i];
    const std::string aside = slot(Slot::aside, e);
    if (replay_) {
      if (CV_TRY(note_of(i))) return resume_merge(i);
      Look in = CV_TRY(look(aside, Reading::digest));
      if (!in.state.missing()) {
        if (!holds_basis(in.state, e.found)) {
          CV_TRY(put_back_removed(i, Slot::aside));
          return changed(i);
        }
        // Moved aside before the kill.
        watch(i, Slot::aside, in, /*displaced=*/true);
        if (!CV_TRY(look(e.path, Reading::status)).state.missing()) keep(i);  // made again by the user since
        return prune_empty_dirs(root_, e.path, ops_);
      }
    }
    switch (CV_TRY(move_aside(i, aside, e.found, Slot::aside))) {
      case Placement::placed:
        return prune_empty_dirs(root_, e.path, ops_);
      case Placement::refused:
        return changed(i);
      case Placement::absent:
        return prune_empty_dirs(root_, e.path, ops_);  // what a kill left
      case Placement::blocked:
        return {};  // no file of the tree there
    }
    return {};
  }

  // Puts `from` (a slot of entry `i`, holding `ours`) at the working file in
  // one step, only while that holds `expected`; what an exchange displaced
  // stays in the slot, watched.
  core::Result<Placement> place(std::size_t i, const std::string& from, const FileState& expected,
                                const FileState& ours, Slot s) {
    const RecordEntry& e = record_.files[i];
    core::DirBelow way = CV_TRY(way_to(e.path, /*create=*/expected.missing()));
    if (way.way == core::Way::blocked) return Placement::blocked;
    if (way.way == core::Way::missing) return Placement::refused;  // its directory is gone, and the file with it
    core::remove_stale_temps(way.dir);
    const Below to{way.dir, name_of(e.path)}, src = at(from);
    if (expected.missing()) {
      if (!CV_TRY(move_where_nothing_is(ops_, src, to))) return Placement::refused;
      ops_.file_placed(to.path());
      return Placement::placed;
    }
    switch (CV_TRY(ops_.rename(src, to, core::RenameMode::exchange))) {
      case core::RenameResult::done:
        break;
      case core::RenameResult::unsupported:
        if (!holds_basis(CV_TRY(ops_.look(to, Reading::digest)).state, expected)) return Placement::refused;
        CV_TRY(ops_.rename(src, to, core::RenameMode::replace));
        ops_.file_placed(to.path());
        return Placement::placed;
      default:
        return Placement::refused;  // nothing there any more
    }
    ops_.file_placed(to.path());
    Look was = CV_TRY(ops_.look(src, Reading::digest));
    if (holds_basis(was.state, expected)) {
      watch(i, s, was, /*displaced=*/true);
      return Placement::placed;
    }
    CV_TRY(put_back(i, s, ours));
    return Placement::refused;
  }

  // Moves the working file of entry `i` aside to `aside` (a slot), and keeps
  // it there only while it held `expected`; otherwise it goes back.
  core::Result<Placement> move_aside(std::size_t i, const std::string& aside, const FileState& expected, Slot s) {
    const RecordEntry& e = record_.files[i];
    core::DirBelow way = CV_TRY(way_to(e.path, /*create=*/false));
    if (way.way == core::Way::missing) return Placement::absent;
    if (way.way == core::Way::blocked) return Placement::blocked;  // through a link, or past a file: no file of the tree
    const core::Dir into = CV_TRY(scratch_dir_of(aside));
    const Below from{way.dir, name_of(e.path)}, to{into, name_of(aside)};
    auto moved = ops_.rename(from, to, core::RenameMode::no_replace);
    if (!moved) {
      if (CV_TRY(ops_.look(from, Reading::status)).state.missing()) return Placement::absent;
      return core::fail(std::move(moved).error());
    }
    if (*moved == core::RenameResult::unsupported) {
      // A file system without the flag: a look, then the removal.
      FileState now = CV_TRY(ops_.look(from, Reading::digest)).state;
      if (!holds_basis(now, expected)) return now.missing() ? Placement::absent : Placement::refused;
      CV_TRY(ops_.remove(from));
      ops_.file_placed(from.path());
      return Placement::placed;
    }
    if (*moved != core::RenameResult::done) return core::failf("{} is in the way", to.path().string());
    ops_.file_placed(from.path());
    Look was = CV_TRY(ops_.look(to, Reading::digest));
    if (holds_basis(was.state, expected)) {
      watch(i, s, was, /*displaced=*/true);
      return Placement::placed;
    }
    CV_TRY(put_back_removed(i, s));
    return Placement::refused;
  }

  // Slot `s` of entry `i` holds what a step displaced from the working
  // file, which now holds `ours` (or a save made over it meanwhile): the
  // displaced bytes go back. A save made over `ours` is newer than them: it
  // goes back in place, and they go to the recovery place.
  core::Status put_back(std::size_t i, Slot s, const FileState& ours) {
    const RecordEntry& e = record_.files[i];
    const std::string from = slot(s, e);
    for (int round = 0; round < 2; ++round) {
      core::DirBelow way = CV_TRY(way_to(e.path, /*create=*/false));
      if (way.way != core::Way::open) return put_back_removed(i, s);
      const Below to{way.dir, name_of(e.path)};
      switch (CV_TRY(ops_.rename(at(from), to, core::RenameMode::exchange))) {
        case core::RenameResult::done:
          break;
        case core::RenameResult::target_missing:
          return put_back_removed(i, s);  // removed meanwhile
        default: {
          // A file system without the exchange: back only over `ours`.
          if (CV_TRY(ops_.look(to, Reading::digest)).state != ours) return keep_in_recovery(i, s);
          CV_TRY(ops_.rename(at(from), to, core::RenameMode::replace));
          return {};
        }
      }
      Look back = CV_TRY(look(from, Reading::digest));
      if (back.state == ours) {
        watch(i, s, back, /*displaced=*/false);
        return {};
      }
      if (round == 1) return keep_in_recovery(i, s);  // the older save, the newest being in place
    }
    return {};
  }

  // Puts what slot `s` of entry `i` holds back where nothing is (its
  // directories made again where they were pruned); when something was
  // made there meanwhile (it is newer), or a file or link is where its
  // directory was, it goes to the recovery place.
  core::Status put_back_removed(std::size_t i, Slot s) {
    const RecordEntry& e = record_.files[i];
    const std::string from = slot(s, e);
    core::DirBelow way = CV_TRY(way_to(e.path, /*create=*/true));
    if (way.way != core::Way::open) return keep_in_recovery(i, s);
    if (!CV_TRY(move_where_nothing_is(ops_, at(from), Below{way.dir, name_of(e.path)}))) return keep_in_recovery(i, s);
    unwatch(i, s);
    return {};
  }

  core::Status put_back_merged(std::size_t i, const MergeNote& note) {
    return note.merge.missing() ? put_back_removed(i, Slot::merged) : put_back(i, Slot::merged, note.merge);
  }

  core::Status keep_in_recovery(std::size_t i, Slot s) {
    unwatch(i, s);
    return recovery_.keep(at(slot(s, record_.files[i])), record_.files[i].path);
  }

  // The merge note of entry `i`: this run's, or one a killed run wrote.
  core::Result<const MergeNote*> note_of(std::size_t i) {
    if (auto known = notes_.find(i); known != notes_.end()) return &known->second;
    if (!replay_ || !read_notes_.insert(i).second) return nullptr;
    Look note = CV_TRY(look(note_path(record_.files[i]), Reading::text));
    if (note.state.missing()) return nullptr;
    const std::string context = fmt::format("reading {}", at(note_path(record_.files[i])).path().string());
    Json json = CV_TRY_CTX(context, core::parse_json(note.text));
    auto raw = core::read_typed<RawNote>(json);
    if (!raw) return core::fail(core::Error("not a merge note of this corvctl").context(context));
    return &(notes_[i] = MergeNote{state_from_text(raw->basis), state_from_text(raw->merge), raw->conflict});
  }

  // The working file no longer held its basis: it is the user's. An update
  // that moves the base merges it three-way with its own text, as a rebase
  // merges (the old base text, the bytes found, the new revision's text),
  // and writes the result through the same checked step; a restore, or a
  // file that cannot be merged (a link, a directory, a way blocked), is
  // kept as it is.
  core::Status changed(std::size_t i) {
    const RecordEntry& e = record_.files[i];
    if (!record_.base_moves) {
      keep(i);
      return {};
    }
    core::DirBelow way = CV_TRY(way_to(e.path, /*create=*/false));
    if (way.way == core::Way::blocked) {
      blocked(i);
      return {};
    }
    Look found;
    if (way.way == core::Way::open) found = CV_TRY(ops_.look(Below{way.dir, name_of(e.path)}, Reading::text));
    if (found.state.kind == FileState::Kind::link || found.state.kind == FileState::Kind::other) {
      keep(i);
      return {};
    }
    const std::optional<std::string> base = CV_TRY(text_in(old_tree_, e.path));
    const std::optional<std::string> incoming = CV_TRY(text_in(new_tree_, e.path));
    FileRebase merged = rebase_file(base ? &*base : nullptr, found.state.missing() ? nullptr : &found.text,
                                    incoming ? &*incoming : nullptr, theirs_label());
    if (!merged.change) {
      progress_.fates[e.path] = FileFate::left;
      return {};
    }
    const MergeNote note{found.state, merged.text ? state_of_text(*merged.text) : FileState{}, merged.conflict};
    const std::string merge_slot = slot(Slot::merged, e);
    // What an earlier merge of this file left in the slot goes first.
    const MergeNote* earlier = CV_TRY(note_of(i));
    CV_TRY(discard_unknown(i, Slot::merged, {earlier ? &earlier->merge : nullptr, earlier ? &earlier->basis : nullptr},
                           /*remove=*/true));
    // The note first: from here on a kill finishes this merge, never
    // reverts the file to its old base unnamed.
    const core::Dir notes = CV_TRY(scratch_dir_of(note_path(e)));
    CV_TRY(ops_.write_new_unflushed(Below{notes, name_of(e.path)}, note_text(note), std::nullopt));
    notes_[i] = note;
    if (merged.text) {
      const core::Dir into = CV_TRY(scratch_dir_of(merge_slot));
      CV_TRY(ops_.write_new_unflushed(Below{into, name_of(e.path)}, *merged.text,
                                      core::attributes_to_keep(found.st)));
    }
    CV_TRY(ops_.sync(root_));  // the user's bytes are replaced only by a merge on disk
    CV_TRY(discard_own_step(i));
    Placement placement = Placement::refused;
    if (merged.text) {
      placement = CV_TRY(place(i, merge_slot, found.state, note.merge, Slot::merged));
    } else {
      placement = CV_TRY(move_aside(i, merge_slot, found.state, Slot::merged));
      if (placement == Placement::absent) placement = Placement::placed;  // gone meanwhile, as the merge has it
      if (placement == Placement::placed) CV_TRY(prune_empty_dirs(root_, e.path, ops_));
    }
    if (placement == Placement::placed)
      progress_.fates[e.path] = merged.conflict ? FileFate::conflict : FileFate::merged;
    else
      keep(i);
    return {};
  }

  // A replay of entry `i`, whose merge a killed run decided: finished from
  // what the merge's slot holds.
  core::Status resume_merge(std::size_t i) {
    const RecordEntry& e = record_.files[i];
    const MergeNote note = *CV_TRY(note_of(i));
    CV_TRY(discard_own_step(i));
    Look in = CV_TRY(look(slot(Slot::merged, e), Reading::digest));
    const FileState now = CV_TRY(look(e.path, Reading::digest)).state;
    // It went in: what it displaced is in the slot, or (a file made where
    // nothing was) the slot is empty and the file holds the merge.
    const bool went_in = in.state.missing() ? note.basis.missing() && !note.merge.missing() && now == note.merge
                                            : holds_basis(in.state, note.basis);
    if (went_in) {
      if (!in.state.missing()) watch(i, Slot::merged, in, /*displaced=*/true);
      if (now == note.merge)
        progress_.fates[e.path] = note.conflict ? FileFate::conflict : FileFate::merged;
      else
        keep(i);  // the user's since
      if (note.merge.missing()) CV_TRY(prune_empty_dirs(root_, e.path, ops_));
      return {};
    }
    if (in.state.missing() || in.state == note.merge) return changed(i);  // made again from what the file holds now
    // The user's bytes, displaced by the merge and not put back: the file
    // changed again, and is kept as it is.
    CV_TRY(put_back_merged(i, note));
    keep(i);
    return {};
  }

  // A program that had a working file open before the update put its own
  // in place may have written into the displaced file since: such a file
  // goes back and is merged like any file found changed (a few rounds; the
  // older saves of a file written again and again go to the recovery
  // place). What the update put back, written into, is the user's too.
  core::Status last_look() {
    for (std::size_t k = 0; k < watched_.size(); ++k) {
      const Watched w = watched_[k];
      const RecordEntry& e = record_.files[w.i];
      const std::string rel = slot(w.slot, e);
      Look now = CV_TRY(look(rel, Reading::status));
      if (now.state.missing() || same_status(now.st, w.st)) continue;
      Look held = CV_TRY(look(rel, Reading::digest));
      if (held.state == w.held && held.state.kind != FileState::Kind::other) continue;
      if (!w.displaced || ++remerges_[w.i] > kRemergeRounds) {
        CV_TRY(keep_in_recovery(w.i, w.slot));
        continue;
      }
      switch (w.slot) {
        case Slot::files:
          CV_TRY(put_back(w.i, Slot::files, e.written));
          break;
        case Slot::merged:
          CV_TRY(put_back_merged(w.i, *CV_TRY(note_of(w.i))));
          break;
        default:
          CV_TRY(put_back_removed(w.i, w.slot));
          break;
      }
      CV_TRY(changed(w.i));
    }
    return {};
  }

  // Entry `i` back to what it held before this run, in the same checked
  // steps: a merged file gets back the bytes its merge found, a replaced
  // one the basis its placement displaced, a removed one comes back, and an
  // added one goes.
  core::Status undo(std::size_t i) {
    const RecordEntry& e = record_.files[i];
    if (const MergeNote* note = CV_TRY(note_of(i))) {
      Look in = CV_TRY(look(slot(Slot::merged, e), Reading::digest));
      if (in.state.missing() || !holds_basis(in.state, note->basis)) return {};
      if (note->merge.missing()) return put_back_removed(i, Slot::merged);
      (void)CV_TRY(place(i, slot(Slot::merged, e), note->merge, note->basis, Slot::merged));
      return {};
    }
    if (!writes(e)) {
      Look aside = CV_TRY(look(slot(Slot::aside, e), Reading::digest));
      if (!aside.state.missing() && holds_basis(aside.state, e.found)) return put_back_removed(i, Slot::aside);
      return {};
    }
    Look in = CV_TRY(look(slot(Slot::files, e), Reading::digest));
    if (e.found.missing()) {
      // Moved in (alone, or with its directory): its staged text is gone.
      if (!in.state.missing()) return {};
      if (CV_TRY(move_aside(i, slot(Slot::undo, e), e.written, Slot::undo)) == Placement::placed)
        CV_TRY(prune_empty_dirs(root_, e.path, ops_));
      return {};
    }
    if (!holds_basis(in.state, e.found)) return {};
    (void)CV_TRY(place(i, slot(Slot::files, e), e.written, e.found, Slot::files));
    return {};
  }

  std::string theirs_label() const {
    auto base = read_base_info(record_.base_json);
    return base ? fmt::format("r{}", base->revision) : std::string("the update");
  }

  const core::Dir& root_;
  const Record& record_;
  FileOps& ops_;
  Progress& progress_;
  Recovery& recovery_;
  bool replay_;
  std::string_view old_tree_, new_tree_;  // where the old and the new snapshot are
  std::size_t reached_ = 0;               // entries this run has begun
  std::map<std::size_t, MergeNote> notes_;
  std::set<std::size_t> read_notes_;
  std::vector<Watched> watched_;
  std::set<std::pair<std::size_t, Slot>> watched_slots_;
  std::map<std::size_t, int> remerges_;
};

// The applied update made durable, then its record and scratch removed.
core::Status complete(const core::Dir& root, FileOps& ops) {
  CV_TRY(ops.sync(root));
  CV_TRY(ops.remove(Below{root, std::string(Rel::record)}));
  return ops.remove_all(Below{root, std::string(Rel::scratch)});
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
      case FileFate::blocked:
        notice(fmt::format("left {} out: a file or a link stands where its directory must be", shown));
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

// Settles an update that failed after its commit: what it displaced goes
// back, the old snapshot too, and the old working files when the update
// asks for it; what the scratch still holds of the user's goes to the
// recovery place; everything is flushed, then the record and scratch go.
// Where a step of that fails, the record stays, so that the next command
// finishes the update instead of leaving a mix.
core::Error settle_failure(const core::Dir& root, Applier& applier, OnFailure on_failure, const Progress& progress,
                           core::Error error, FileOps& ops) {
  std::optional<core::Error> undo_failed;
  auto undo = [&](auto step) {
    if (!step && !undo_failed) undo_failed = std::move(step).error();
  };
  auto at = [&](std::string_view rel) { return Below{root, std::string(rel)}; };
  auto exists = [&](std::string_view rel) {
    auto look = ops.look(at(rel), Reading::status);
    return look && !look->state.missing();
  };
  if (!progress.base_written) {
    undo(applier.put_back_displaced());
    if (!undo_failed && progress.snapshot_swapped) {
      undo(ops.rename(at(Rel::snapshot), at(Rel::staged_snapshot), core::RenameMode::replace));
      if (!undo_failed && exists(Rel::old_snapshot))
        undo(ops.rename(at(Rel::old_snapshot), at(Rel::snapshot), core::RenameMode::replace));
    } else if (!undo_failed && !exists(Rel::snapshot) && exists(Rel::old_snapshot)) {
      undo(ops.rename(at(Rel::old_snapshot), at(Rel::snapshot), core::RenameMode::replace));
    }
    if (!undo_failed && on_failure == OnFailure::restore_old_files) undo(applier.undo_all());
  }
  if (!undo_failed) undo(applier.recover_unknown());
  if (!undo_failed) undo(ops.sync(root));
  if (!undo_failed) undo(ops.remove(at(Rel::record)));
  if (!undo_failed) undo(ops.remove_all(at(Rel::scratch)));
  if (!undo_failed) return error;
  return core::Error(fmt::format("{}; settling the failed update failed too ({}), so the next corvctl command in {} "
                                 "finishes it",
                                 error.full(), undo_failed->full(), root.path().string()));
}

}  // namespace

bool has_interrupted_update(const fs::path& root) { return entry_exists(StoreLayout(root).record); }

core::Status finish_interrupted_update(const WorkingCopyLock& lock, const Notice& notice, FileOps& ops) {
  CV_TRY(require_exclusive(lock));
  const StoreLayout layout(lock.root());
  if (!entry_exists(layout.store)) return {};
  const core::Dir root = CV_TRY(open_root(lock.root()));
  const Below record_at{root, std::string(Rel::record)};
  if (CV_TRY(ops.look(record_at, Reading::status)).state.missing()) {
    // The scratch of an update that never committed: staged texts only, the
    // old state stands.
    const Below scratch{root, std::string(Rel::scratch)};
    if (!CV_TRY(ops.look(scratch, Reading::status)).state.missing()) CV_TRY(ops.remove_all(scratch));
    return {};
  }
  Record record = CV_TRY(read_record(root, ops));
  Progress progress;
  Recovery recovery(root, ops, notice, Displacer::update);
  Applier applier(root, record, ops, progress, recovery, /*replay=*/true);
  core::Status applied = applier.run();
  report_fates(notice, progress.fates, "after an interrupted update was recorded");
  CV_TRY(applied);
  CV_TRY(applier.recover_unknown());
  CV_TRY(complete(root, ops));
  if (notice) notice(fmt::format("finished an interrupted update of {}", core::shown_text(lock.root().string())));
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

FileBasis basis_of(std::optional<std::string_view> text) { return text ? state_of_text(*text) : FileBasis(); }

core::Result<FileBasis> basis_at(const fs::path& root, std::string_view rel, FileOps& ops) {
  const core::Dir dir = CV_TRY(open_root(root));
  return CV_TRY(ops.look(Below{dir, std::string(rel)}, Reading::digest)).state;
}

// --- staging --------------------------------------------------------------------

namespace staging {

struct Planned {
  FileBasis found, written;
  bool staged = false;  // a text waits in the staging
};

// The directories of a tree being written below a directory of the
// staging, made where missing: the last one used is held open (texts come
// in path order), one at a time.
class DirCache {
 public:
  DirCache(const core::Dir& root, std::string base, FileOps& ops) : root_(root), base_(std::move(base)), ops_(ops) {}

  // The directory that holds `rel`.
  core::Result<const core::Dir*> dir_of(std::string_view rel) {
    const std::string_view dir = core::split_last(rel).first;
    if (open_.is_open() && dir == open_rel_) return &open_;
    const Below at{root_, StoreLayout::below(base_, dir)};
    core::DirBelow made = CV_TRY(ops_.open_dir(at, /*create=*/true));
    if (made.way != core::Way::open)
      return core::failf("creating {}: {} is in the way", at.path().string(), (root_.path() / made.blocker).string());
    open_ = std::move(made.dir);
    open_rel_ = dir;
    return &open_;
  }

 private:
  const core::Dir& root_;
  std::string base_;
  FileOps& ops_;
  core::Dir open_;
  std::string open_rel_;
};

}  // namespace staging

using staging::DirCache;
using staging::Planned;

struct StagedUpdate::State {
  State(fs::path r, core::Dir d, core::HeldTemp h, BaseChange b, FileOps& o)
      : root_path(std::move(r)), root(std::move(d)), held(std::move(h)),
        dir(StoreLayout::below(Rel::store, held.path().filename().string())), base_change(b), ops(o),
        snapshot_dirs(root, StoreLayout::below(dir, "base"), o), file_dirs(root, StoreLayout::below(dir, "files"), o) {}
  fs::path root_path;
  core::Dir root;       // the working copy's root, held while the command lives
  core::HeldTemp held;  // the staging directory, locked while this command lives
  std::string dir;      // the staging directory, below the root
  BaseChange base_change;
  FileOps& ops;
  std::vector<fs::path> made;  // directories made for the staging, deepest first
  DirCache snapshot_dirs, file_dirs;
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
  Below at(std::string_view rel) const { return Below{root, std::string(rel)}; }
};

StagedUpdate::StagedUpdate(std::unique_ptr<State> state) : state_(std::move(state)) {}
StagedUpdate::StagedUpdate(StagedUpdate&&) noexcept = default;
StagedUpdate& StagedUpdate::operator=(StagedUpdate&&) noexcept = default;

namespace {

// Removes the directories a staging made that are still empty, deepest
// first: ".corvane" through the root's descriptor, the root and its parents
// (made by this command where there was nothing) by their paths.
void unmake(const std::vector<fs::path>& made, const core::Dir* root, const fs::path& root_path, FileOps& ops) {
  for (const auto& dir : made) {
    const bool removed = root && dir == StoreLayout(root_path).store
                             ? ops.remove_empty_directory(Below{*root, std::string(Rel::store)})
                             : ::rmdir(dir.c_str()) == 0;
    if (!removed) break;
  }
}

}  // namespace

StagedUpdate::~StagedUpdate() {
  if (!state_ || state_->applied) return;
  (void)state_->ops.remove_all(state_->at(state_->dir));
  unmake(state_->made, &state_->root, state_->root_path, state_->ops);
}

core::Result<StagedUpdate> StagedUpdate::begin(const fs::path& root, BaseChange base_change, FileOps& ops) {
  const fs::path store = StoreLayout(root).store;
  std::vector<fs::path> made;
  for (fs::path at = store; !at.empty() && !entry_exists(at); at = at.parent_path()) {
    made.push_back(at);
    if (at == at.parent_path()) break;
  }
  auto failed = [&](core::Error error, const core::Dir* dir) {
    unmake(made, dir, root, ops);
    return core::fail(std::move(error));
  };
  // The root is the directory the user named: made by its path.
  if (auto created = core::make_dirs_default_mode(root); !created)
    return failed(std::move(created).error().context(fmt::format("creating {}", root.string())), nullptr);
  auto dir = open_root(root);
  if (!dir) return failed(std::move(dir).error(), nullptr);
  auto store_dir = ops.open_dir(Below{*dir, std::string(Rel::store)}, /*create=*/true);
  if (!store_dir) return failed(std::move(store_dir).error(), &*dir);
  if (store_dir->way != core::Way::open)
    return failed(core::Error(fmt::format("creating {}: {} is in the way", store.string(),
                                          (root / store_dir->blocker).string())),
                  &*dir);
  core::remove_stale_temps(store_dir->dir);
  // A directory of its own: made at a name nobody uses, never one a killed
  // command left (a fresh process namespace gives the same process id
  // again), and locked while this command lives.
  auto held = core::create_temp_directory(store_dir->dir, ops.temp_names());
  if (!held)
    return failed(std::move(held).error().context(fmt::format("creating a directory in {}", store.string())), &*dir);
  StagedUpdate staged(std::make_unique<State>(root, std::move(*dir), std::move(*held), base_change, ops));
  State& s = *staged.state_;
  s.made = std::move(made);
  if (base_change == BaseChange::moves) {
    core::DirBelow snapshot = CV_TRY(ops.open_dir(s.at(StoreLayout::below(s.dir, "base")), /*create=*/true));
    if (snapshot.way != core::Way::open) return core::failf("creating {}: something is in the way", staged.snapshot_dir().string());
  }
  ops.staging_started(s.held.path());
  return staged;
}

fs::path StagedUpdate::snapshot_dir() const {
  return state_->root_path / StoreLayout::below(state_->dir, "base");
}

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
    if (earlier->second.staged)
      CV_TRY(s.ops.remove(s.at(StoreLayout::below(StoreLayout::below(s.dir, "files"), rel))));
    if (auto waiting = s.files_pending.find(rel); waiting != s.files_pending.end()) {
      if (waiting->second) s.pending_bytes -= waiting->second->size();
      s.files_pending.erase(waiting);
    }
    s.files.erase(earlier);
  }
  Planned planned{std::move(basis), basis_of(text)};
  if (planned.written == planned.found) return {};
  if (text) {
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
    const core::Dir* dir = CV_TRY(s.snapshot_dirs.dir_of(rel));
    CV_TRY(s.ops.write_new_unflushed(Below{*dir, std::string(core::split_last(rel).second)}, text, std::nullopt));
  }
  for (const auto& [rel, text] : s.files_pending) {
    Planned& planned = s.files.find(rel)->second;
    // A replaced file keeps its mode, owner and group.
    std::optional<core::FileAttributes> kept;
    if (!planned.found.missing()) kept = core::attributes_to_keep(CV_TRY(s.ops.look(s.at(rel), Reading::status)).st);
    const core::Dir* dir = CV_TRY(s.file_dirs.dir_of(rel));
    auto written = s.ops.write_new_unflushed(Below{*dir, std::string(core::split_last(rel).second)},
                                             text ? *text : s.snapshot_pending.find(rel)->second, kept);
    // The error names the working file the text is for, not its staging.
    if (!written)
      return core::fail(core::Error(written.error().chain().back())
                            .context(fmt::format("writing {}", (s.root_path / fs::path(rel)).string())));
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
  StagedUpdate::State& s = *staged.state_;
  const core::Dir& root = s.root;
  if (!CV_TRY(ops.look(s.at(Rel::record), Reading::status)).state.missing())
    return core::failf("an interrupted update of {} must be finished first", lock.root().string());
  CV_TRY(staged.write_pending());
  Record record{base_info_text(base), {}, s.base_change == BaseChange::moves};
  for (const auto& [path, planned] : s.files) record.files.push_back({path, planned.found, planned.written});

  // The staging becomes the update's scratch, made durable with everything
  // in it before the record commits.
  if (!CV_TRY(ops.look(s.at(Rel::scratch), Reading::status)).state.missing())
    CV_TRY(ops.remove_all(s.at(Rel::scratch)));
  CV_TRY(ops.rename(s.at(s.dir), s.at(Rel::scratch), core::RenameMode::replace));
  s.applied = true;
  (void)s.held.release();  // the scratch is the working copy's lock's to guard
  core::Status committed = ops.sync(root);
  if (committed) committed = ops.replace_flushed(s.at(Rel::record), record_text(record));
  if (!committed) {
    (void)ops.remove_all(s.at(Rel::scratch));  // a leftover is removed by the next exclusive opening too
    return std::unexpected(std::move(committed).error());
  }
  Progress progress;
  Recovery recovery(root, ops, notice, Displacer::update);
  Applier applier(root, record, ops, progress, recovery, /*replay=*/false);
  core::Status applied = applier.run();
  report_fates(notice, progress.fates, "while the update ran");
  if (applied) applied = complete(root, ops);
  if (!applied)
    return core::fail(settle_failure(root, applier, on_failure, progress, std::move(applied).error(), ops));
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
