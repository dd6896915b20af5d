#include "cv-telegraf/hiera/data_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::telegraf {

namespace fs = std::filesystem;

namespace {

bool is_data_file_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return extension == "yaml" || extension == "yml";
}

// An entry of a directory: its name, and whether the listing already
// tells it is a regular file (links followed), so that a directory of
// 10,000 node files costs no status call per file.
struct EntryName {
  std::string name;
  bool regular = false;
};

// One directory being listed: its path, its path below the base, its
// entries in name order and the next one to visit.
struct OpenDirectory {
  fs::path path;
  fs::path relative;
  std::vector<EntryName> entries;
  std::size_t next = 0;
};

std::vector<EntryName> sorted_entries(const fs::path& dir) {
  std::vector<EntryName> entries;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    const bool regular = it->is_regular_file(type_ec) && !type_ec;
    entries.push_back({it->path().filename().native(), regular});
  }
  std::ranges::sort(entries, {}, &EntryName::name);
  return entries;
}

// A literal run of the pattern, a "*" or a variable.
struct Atom {
  enum class Kind : std::uint8_t { Text, Star, Variable };
  Kind kind;
  std::string_view text;     // Text only
  std::size_t piece = 0;     // Variable only: its piece
};

// The pieces as atoms: each literal split at its "*"s, runs of "*" as one
// (a run of "*" matches what one does, and they capture nothing).
std::vector<Atom> atoms_of(std::span<const PatternPiece> pieces) {
  std::vector<Atom> atoms;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].kind == PatternPiece::Kind::Variable) {
      atoms.push_back({Atom::Kind::Variable, {}, i});
      continue;
    }
    std::string_view text = pieces[i].text;
    while (!text.empty()) {
      const auto star = text.find('*');
      if (star != 0) atoms.push_back({Atom::Kind::Text, text.substr(0, star), 0});
      if (star == std::string_view::npos) break;
      if (atoms.empty() || atoms.back().kind != Atom::Kind::Star) atoms.push_back({Atom::Kind::Star, {}, 0});
      text.remove_prefix(star + 1);
    }
  }
  return atoms;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The failed states of one search, each a number below `states`: a bit
// each while that is at most 16 MiB, else a set of the ones reached (a
// long pattern against a long path reaches few of them).
class FailedStates {
 public:
  explicit FailedStates(std::size_t states) {
    if (states <= kMaxBits) bits_.resize((states + 63) / 64);
    else large_ = true;
  }
  bool contains(std::size_t state) const {
    return large_ ? set_.contains(state) : ((bits_[state / 64] >> (state % 64)) & 1U) != 0;
  }
  void insert(std::size_t state) {
    if (large_) set_.insert(state);
    else bits_[state / 64] |= std::uint64_t{1} << (state % 64);
  }

 private:
  static constexpr std::size_t kMaxBits = std::size_t{1} << 27;
  bool large_ = false;
  std::vector<std::uint64_t> bits_;
  std::unordered_set<std::size_t> set_;
};

}  // namespace

void list_data_files(const fs::path& dir, const fs::path& base, std::vector<fs::path>& out) {
  std::set<std::pair<dev_t, ino_t>> listed;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  listed.emplace(st.st_dev, st.st_ino);
  // Depth first with an explicit stack: nesting is bounded only by path
  // lengths, and a directory's files come at its place in its parent's order.
  std::vector<OpenDirectory> stack;
  stack.push_back({dir, dir.lexically_relative(base), sorted_entries(dir), 0});
  if (stack.back().relative == ".") stack.back().relative.clear();
  while (!stack.empty()) {
    OpenDirectory& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    const EntryName& entry = top.entries[top.next++];
    const std::string& name = entry.name;
    if (entry.regular) {
      if (is_data_file_name(name)) out.push_back(top.relative / name);
      continue;
    }
    fs::path path = top.path / name;
    if (::stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!listed.emplace(st.st_dev, st.st_ino).second) continue;
      fs::path relative = top.relative / name;
      auto entries = sorted_entries(path);
      stack.push_back({std::move(path), std::move(relative), std::move(entries), 0});
    } else if (S_ISREG(st.st_mode) && is_data_file_name(name)) {
      out.push_back(top.relative / name);
    }
  }
}

std::string data_file_text(const fs::path& relative) {
  std::string text;
  for (const auto& part : relative) {
    if (!text.empty()) text += '/';
    text += core::utf8_lossy(part.native());
  }
  return text;
}

std::vector<PatternPiece> parse_path_pattern(std::string_view text) {
  std::vector<PatternPiece> pieces;
  while (!text.empty()) {
    const auto open = text.find("%{");
    if (open == std::string_view::npos) {
      pieces.push_back({PatternPiece::Kind::Literal, std::string(text)});
      break;
    }
    if (open > 0) pieces.push_back({PatternPiece::Kind::Literal, std::string(text.substr(0, open))});
    const auto close = text.find('}', open + 2);
    if (close == std::string_view::npos) {
      pieces.push_back({PatternPiece::Kind::Literal, std::string(text.substr(open))});
      break;
    }
    pieces.push_back({PatternPiece::Kind::Variable, std::string(text.substr(open + 2, close - open - 2))});
    text.remove_prefix(close + 1);
  }
  return pieces;
}

bool match_path_pattern(std::span<const PatternPiece> pieces, std::string_view path, std::vector<Capture>& captures) {
  const std::vector<Atom> atoms = atoms_of(pieces);
  // Variables and "*" never take a "/", so every "/" of the path is one of
  // the literals', and each atom takes at least this much.
  std::size_t least = 0;
  std::size_t slashes = 0;
  for (const auto& atom : atoms) {
    if (atom.kind == Atom::Kind::Text) {
      least += atom.text.size();
      slashes += static_cast<std::size_t>(std::ranges::count(atom.text, '/'));
    } else if (atom.kind == Atom::Kind::Variable) {
      ++least;
    }
  }
  if (least > path.size() || slashes != static_cast<std::size_t>(std::ranges::count(path, '/'))) return false;

  const std::size_t n = path.size();
  // Failed states (atom, offset): reached again, they fail again, whatever
  // the runs before them took. Each atom only ever stands in one part of
  // the path (the literals' "/"s place it), and there a run ("*" or a
  // variable) that fails from an offset fails from every later one, having
  // tried every end after it: one offset per run atom says all of that.
  FailedStates failed((atoms.size() + 1) * (n + 1));
  std::vector<std::size_t> run_failed_from(atoms.size(), kNone);
  const auto state = [n](std::size_t atom, std::size_t offset) { return atom * (n + 1) + offset; };
  const auto is_run = [&](std::size_t atom) { return atom < atoms.size() && atoms[atom].kind != Atom::Kind::Text; };
  const auto known_failed = [&](std::size_t atom, std::size_t offset) {
    return is_run(atom) ? offset >= run_failed_from[atom] : failed.contains(state(atom, offset));
  };
  // One more character of a run from `at`, or none at a "/" or the end.
  const auto next_char = [&](std::size_t at) {
    if (at >= n || path[at] == '/') return kNone;
    return at + std::max<std::size_t>(1, core::utf8_sequence_length(path, at));
  };

  // Each frame is an atom at an offset and, for a run, the end it tries.
  struct Frame {
    std::size_t atom;
    std::size_t offset;
    std::size_t end;
  };
  std::vector<Frame> stack{{0, 0, kNone}};
  const auto fail_top = [&] {
    const Frame& top = stack.back();
    if (is_run(top.atom)) run_failed_from[top.atom] = std::min(run_failed_from[top.atom], top.offset);
    else failed.insert(state(top.atom, top.offset));
    stack.pop_back();
  };
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.atom == atoms.size()) {
      if (frame.offset == n) break;
      fail_top();
      continue;
    }
    const Atom& atom = atoms[frame.atom];
    std::size_t end = kNone;
    if (atom.kind == Atom::Kind::Text) {
      // A literal has one way to match; back here, its rest failed.
      if (frame.end == kNone && path.substr(frame.offset).starts_with(atom.text))
        end = frame.offset + atom.text.size();
    } else {
      const bool star = atom.kind == Atom::Kind::Star;
      if (frame.end == kNone) end = star ? frame.offset : next_char(frame.offset);
      else end = next_char(frame.end);
      // Ends the failed offset's search already tried are failed ends.
      const std::size_t failed_at = run_failed_from[frame.atom];
      if (end != kNone && failed_at != kNone && end >= failed_at + (star ? 0 : 1)) end = kNone;
    }
    if (end == kNone) {
      fail_top();
      continue;
    }
    frame.end = end;
    const std::size_t next_atom = frame.atom + 1;
    if (!known_failed(next_atom, end)) stack.push_back({next_atom, end, kNone});
  }
  if (stack.empty()) return false;
  for (const auto& frame : stack)
    if (frame.atom < atoms.size() && atoms[frame.atom].kind == Atom::Kind::Variable)
      captures.push_back({pieces[atoms[frame.atom].piece].text,
                          std::string(path.substr(frame.offset, frame.end - frame.offset))});
  return true;
}

std::string label_key_for_variable(std::string_view variable, const Facts& facts) {
  std::string_view name = core::trim_white_space(variable);
  if (const auto found = facts.find(name); found != facts.end()) return found->second;
  for (std::string_view prefix : {"::", "facts.", "trusted.extensions."})
    while (name.starts_with(prefix)) name.remove_prefix(prefix.size());
  if (const auto found = facts.find(name); found != facts.end()) return found->second;
  constexpr std::array<std::string_view, 4> kHostNames{"fqdn", "clientcert", "networking.fqdn", "trusted.certname"};
  if (std::ranges::find(kHostNames, name) != kHostNames.end()) return "host.name";
  return std::string(name);
}

}  // namespace cv::telegraf
