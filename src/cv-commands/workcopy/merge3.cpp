/*
 * Performs a three-way line merge and decides, for each file, what a rebase does with it.
 * `diff_hunks` turns `core::diff_lines` operations into hunks. `merge3` walks both sides' hunks in
 * base order and grows a group over hunks that overlap or touch. For each group it emits ours,
 * theirs or a conflict block. `rebase_file` chooses the action for one file from which of its
 * three texts exist and calls `merge3` where both sides edited. `holds_conflict_block` looks for
 * the markers that `rebase_file` writes.
 */
#include "cv-commands/workcopy/merge3.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cv-core/line_diff.hpp"

namespace cv::commands {
namespace {

constexpr std::string_view kOurs = "<<<<<<< ";
constexpr std::string_view kBetween = "=======";
constexpr std::string_view kTheirs = ">>>>>>> ";
constexpr std::string_view kWorkingCopy = "working copy";

// Ends a non-empty text with a line feed.
void close_line(std::string& text) {
  // Used only after a conflict section, so the next marker starts on its own line.
  if (!text.empty() && text.back() != '\n') text += '\n';
}

void append_lines(std::string& text, std::span<const std::string_view> lines) {
  for (auto line : lines) text += line;
}

}  // namespace

std::vector<Hunk> diff_hunks(std::span<const std::string_view> base, std::span<const std::string_view> side) {
  std::vector<Hunk> hunks;
  for (const auto& op : core::diff_lines(base, side)) {
    if (op.tag == core::DiffOp::equal) continue;
    // Operations that meet in the base join one hunk. A deletion of base [2,3) followed by an
    // insertion at 3 becomes one hunk [2,3).
    if (!hunks.empty() && hunks.back().end == op.old_start) {
      hunks.back().end = op.old_end;
      hunks.back().lines.insert(hunks.back().lines.end(), side.begin() + op.new_start, side.begin() + op.new_end);
      continue;
    }
    hunks.push_back(Hunk{{side.begin() + op.new_start, side.begin() + op.new_end}, op.old_start, op.old_end});
  }
  return hunks;
}

std::vector<std::string_view> apply_hunks(std::span<const std::string_view> base, std::size_t start, std::size_t end,
                                          std::span<const Hunk> hunks) {
  std::vector<std::string_view> out;
  std::size_t at = start;
  for (const auto& h : hunks) {
    out.insert(out.end(), base.begin() + at, base.begin() + h.start);
    out.insert(out.end(), h.lines.begin(), h.lines.end());
    at = h.end;
  }
  out.insert(out.end(), base.begin() + at, base.begin() + end);
  return out;
}

MergeResult merge3(std::string_view base, std::string_view ours, std::string_view theirs,
                   std::string_view ours_label, std::string_view theirs_label) {
  // Shortcuts with no conflicts: identical sides, or theirs unchanged, give ours; ours unchanged
  // gives theirs.
  if (ours == theirs || theirs == base) return {std::string(ours), 0};
  if (ours == base) return {std::string(theirs), 0};

  auto base_lines = core::split_lines_keeping_ends(base);
  auto ours_lines = core::split_lines_keeping_ends(ours);
  auto theirs_lines = core::split_lines_keeping_ends(theirs);
  auto ours_hunks = diff_hunks(base_lines, ours_lines);
  auto theirs_hunks = diff_hunks(base_lines, theirs_lines);

  MergeResult result;
  std::string& text = result.text;
  std::size_t oi = 0, ti = 0, prev_end = 0;
  const std::span<const std::string_view> base_span(base_lines);
  while (oi < ours_hunks.size() || ti < theirs_hunks.size()) {
    // The group starts at the earlier hunk of the two sides; on equal starts, ours is taken first.
    bool take_theirs = ti < theirs_hunks.size() &&
                       (oi >= ours_hunks.size() || theirs_hunks[ti].start < ours_hunks[oi].start);
    const Hunk& first = take_theirs ? theirs_hunks[ti] : ours_hunks[oi];
    std::size_t group_start = first.start, group_end = first.end;
    // A hunk joins the group when it overlaps or touches its range.
    std::size_t o0 = oi, t0 = ti;
    // Adding a hunk from one side can stretch the group over further hunks of the other, so the
    // scan repeats until neither side grows. Ours [2,4) and theirs [4,6) touch and join; a later
    // ours [6,7) then joins on the next pass.
    for (bool grew = true; grew;) {
      grew = false;
      while (oi < ours_hunks.size() && ours_hunks[oi].start <= group_end) {
        group_end = std::max(group_end, ours_hunks[oi].end);
        ++oi;
        grew = true;
      }
      while (ti < theirs_hunks.size() && theirs_hunks[ti].start <= group_end) {
        group_end = std::max(group_end, theirs_hunks[ti].end);
        ++ti;
        grew = true;
      }
    }
    // Lines are copied with their own ends: only a text's last line can
    // lack a line feed, so a missing one is the end of the merged text too,
    // and one side's removal of the final line feed is kept like any other
    // change of that line. Only a conflict block closes its sections.
    append_lines(text, base_span.subspan(prev_end, group_start - prev_end));
    std::span<const Hunk> ours_part(ours_hunks.data() + o0, oi - o0);
    std::span<const Hunk> theirs_part(theirs_hunks.data() + t0, ti - t0);
    auto ours_region = apply_hunks(base_lines, group_start, group_end, ours_part);
    auto theirs_region = apply_hunks(base_lines, group_start, group_end, theirs_part);
    // A group changed only by ours, or changed the same way by both sides, takes ours without a
    // conflict.
    if (theirs_part.empty() || ours_region == theirs_region) {
      append_lines(text, ours_region);
    } else if (ours_part.empty()) {
      append_lines(text, theirs_region);
    } else {
      text += kOurs;
      text += ours_label;
      text += '\n';
      append_lines(text, ours_region);
      close_line(text);
      text += kBetween;
      text += '\n';
      append_lines(text, theirs_region);
      close_line(text);
      text += kTheirs;
      text += theirs_label;
      text += '\n';
      ++result.conflicts;
    }
    prev_end = group_end;
  }
  append_lines(text, base_span.subspan(prev_end));
  return result;
}

FileRebase rebase_file(const std::string* b, const std::string* w, const std::string* n,
                       std::string_view theirs_label) {
  constexpr std::string_view kDeleted = "# (deleted)\n";
  auto with_line_feed = [](std::string_view text) {
    std::string out(text);
    if (out.empty() || out.back() != '\n') out += '\n';
    return out;
  };
  auto deletion_conflict = [&](std::string_view ours, std::string_view theirs) {
    return fmt::format("{}{}\n{}{}\n{}{}{}\n", kOurs, kWorkingCopy, ours, kBetween, theirs, kTheirs, theirs_label);
  };
  FileRebase out;
  std::optional<std::string> candidate;
  auto merge = [&](std::string_view base_text) {
    MergeResult merged = merge3(base_text, *w, *n, kWorkingCopy, theirs_label);
    out.conflict = merged.conflicts > 0;
    candidate = std::move(merged.text);
  };
  // Only identical bytes make a working file unchanged: a canonical form
  // drops some comments, and an edit to one must never be overwritten.
  const bool unchanged = b && w && *w == *b;
  // All three texts exist. An unchanged working file takes the incoming text. Incoming equal to
  // base (nothing new) or to working (already applied) means no change. Anything else is merged
  // against the base.
  if (b && w && n) {
    if (unchanged) candidate = *n;
    else if (*b == *n || *w == *n) return out;
    else merge(*b);
  } else if (b && w) {
    if (unchanged) {
      out.change = true;
      return out;
    }
    // with_line_feed makes the working text end with a line feed, so the "=======" marker starts
    // on its own line.
    out.conflict = true, candidate = deletion_conflict(with_line_feed(*w), kDeleted);
  } else if (b && n) {
    if (*b == *n) return out;
    out.conflict = true, candidate = deletion_conflict(kDeleted, with_line_feed(*n));
  } else if (w && n) {
    if (*w == *n) return out;
    merge("");
  } else if (n && !b && !w) {
    candidate = *n;
  } else {
    return out;
  }
  // Nothing is written when the result equals the working text; for example, a merge that yields
  // the working bytes exactly leaves the file alone.
  if (candidate && (!w || *candidate != *w)) {
    out.change = true;
    out.text = std::move(candidate);
  }
  return out;
}

bool holds_conflict_block(std::string_view text) {
  // The marker lines expected next: the opening one, the separator, then a
  // closing one with any label (the revision's number, or another name).
  int expected = 0;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a line feed makes find return npos; min clips it to the text's end, and
    // the loop stops once `at` passes the size.
    std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // Lines between the markers are skipped without resetting `expected`, so the three markers
    // only have to appear in order. The opening marker must carry exactly the "working copy"
    // label, and the closing one needs a non-empty label.
    if (expected == 0 && line.starts_with(kOurs) && line.substr(kOurs.size()) == kWorkingCopy) expected = 1;
    else if (expected == 1 && line == kBetween) expected = 2;
    else if (expected == 2 && line.starts_with(kTheirs) && line.size() > kTheirs.size()) return true;
  }
  return false;
}

}  // namespace cv::commands
