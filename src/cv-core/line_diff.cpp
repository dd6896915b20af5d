#include "cv-core/line_diff.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>

#include <fmt/format.h>

namespace cv::core {
namespace {

// The search of the middle snake of "An O(ND) Difference Algorithm and Its
// Variations" (Myers 1986, section 4b), without any cut-off heuristic, so
// that the script found is always a shortest one. Sequences are line ids.
class Myers {
 public:
  Myers(const std::vector<int>& a, const std::vector<int>& b, std::vector<char>& a_changed, std::vector<char>& b_changed)
      : a_(a), b_(b), a_changed_(a_changed), b_changed_(b_changed) {
    std::size_t diagonals = a.size() + b.size() + 3;
    fd_.resize(diagonals);
    bd_.resize(diagonals);
    offset_ = static_cast<std::ptrdiff_t>(b.size()) + 1;
  }

  // Marks the lines of a[xoff, xlim) and b[yoff, ylim) outside a longest
  // common subsequence as changed. Recursion depth is logarithmic in the
  // edit distance, since each split halves it.
  void compare(std::ptrdiff_t xoff, std::ptrdiff_t xlim, std::ptrdiff_t yoff, std::ptrdiff_t ylim) {
    while (xoff < xlim && yoff < ylim && a_[xoff] == b_[yoff]) ++xoff, ++yoff;
    while (xlim > xoff && ylim > yoff && a_[xlim - 1] == b_[ylim - 1]) --xlim, --ylim;
    if (xoff == xlim) {
      for (auto y = yoff; y < ylim; ++y) b_changed_[y] = 1;
    } else if (yoff == ylim) {
      for (auto x = xoff; x < xlim; ++x) a_changed_[x] = 1;
    } else {
      auto [xmid, ymid] = middle(xoff, xlim, yoff, ylim);
      compare(xoff, xmid, yoff, ymid);
      compare(xmid, xlim, ymid, ylim);
    }
  }

 private:
  std::ptrdiff_t& fd(std::ptrdiff_t k) { return fd_[k + offset_]; }
  std::ptrdiff_t& bd(std::ptrdiff_t k) { return bd_[k + offset_]; }

  // A point (x, y) on an optimal path that halves its edit count; diagonals
  // are k = x - y.
  std::pair<std::ptrdiff_t, std::ptrdiff_t> middle(std::ptrdiff_t xoff, std::ptrdiff_t xlim, std::ptrdiff_t yoff,
                                                   std::ptrdiff_t ylim) {
    const std::ptrdiff_t dmin = xoff - ylim, dmax = xlim - yoff;
    const std::ptrdiff_t fmid = xoff - yoff, bmid = xlim - ylim;
    std::ptrdiff_t fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
    const bool odd = ((fmid - bmid) & 1) != 0;
    fd(fmid) = xoff;
    bd(bmid) = xlim;
    for (;;) {
      // One more edit forwards.
      if (fmin > dmin) fd(--fmin - 1) = -1;
      else ++fmin;
      if (fmax < dmax) fd(++fmax + 1) = -1;
      else --fmax;
      for (std::ptrdiff_t d = fmax; d >= fmin; d -= 2) {
        std::ptrdiff_t tlo = fd(d - 1), thi = fd(d + 1);
        std::ptrdiff_t x = tlo >= thi ? tlo + 1 : thi;
        std::ptrdiff_t y = x - d;
        while (x < xlim && y < ylim && a_[x] == b_[y]) ++x, ++y;
        fd(d) = x;
        if (odd && bmin <= d && d <= bmax && bd(d) <= x) return {x, y};
      }
      // One more edit backwards.
      if (bmin > dmin) bd(--bmin - 1) = PTRDIFF_MAX;
      else ++bmin;
      if (bmax < dmax) bd(++bmax + 1) = PTRDIFF_MAX;
      else --bmax;
      for (std::ptrdiff_t d = bmax; d >= bmin; d -= 2) {
        std::ptrdiff_t tlo = bd(d - 1), thi = bd(d + 1);
        std::ptrdiff_t x = tlo < thi ? tlo : thi - 1;
        std::ptrdiff_t y = x - d;
        while (x > xoff && y > yoff && a_[x - 1] == b_[y - 1]) --x, --y;
        bd(d) = x;
        if (!odd && fmin <= d && d <= fmax && x <= fd(d)) return {x, y};
      }
    }
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  std::vector<char>& a_changed_;
  std::vector<char>& b_changed_;
  std::vector<std::ptrdiff_t> fd_, bd_;
  std::ptrdiff_t offset_ = 0;
};

// Line texts to dense ids: open addressing over a power-of-two table of ids,
// each id's hash kept beside it. Fresh memory is what a large diff pays for
// most, and this holds two small arrays instead of a node per distinct line.
class LineIds {
 public:
  explicit LineIds(std::size_t lines) {
    std::size_t size = 16;
    while (size < lines * 2) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
  }

  // The id of `line`, a new one (the next in order) when it is new.
  int intern(std::string_view line) {
    const std::size_t hash = std::hash<std::string_view>{}(line);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const std::uint32_t slot = slots_[at];
      if (slot == 0) {
        slots_[at] = static_cast<std::uint32_t>(texts_.size() + 1);
        texts_.push_back(line);
        hashes_.push_back(hash);
        return static_cast<int>(texts_.size() - 1);
      }
      if (hashes_[slot - 1] == hash && texts_[slot - 1] == line) return static_cast<int>(slot - 1);
    }
  }

 private:
  std::vector<std::uint32_t> slots_;  // id + 1; 0 is free
  std::vector<std::string_view> texts_;
  std::vector<std::size_t> hashes_;
  std::size_t mask_ = 0;
};

}  // namespace

std::vector<std::string_view> split_lines_keeping_ends(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::vector<DiffOp> diff_lines(std::span<const std::string_view> old_lines,
                               std::span<const std::string_view> new_lines) {
  const std::size_t n = old_lines.size(), m = new_lines.size();
  std::vector<char> old_changed(n, 0), new_changed(m, 0);

  // Common ends never take part in the search.
  std::size_t head = 0;
  while (head < n && head < m && old_lines[head] == new_lines[head]) ++head;
  std::size_t tail = 0;
  while (tail < n - head && tail < m - head && old_lines[n - 1 - tail] == new_lines[m - 1 - tail]) ++tail;

  if (head + tail < n || head + tail < m) {
    // Intern the middle lines; count on which sides each id occurs.
    LineIds ids(n + m - 2 * (head + tail));
    std::vector<std::uint8_t> sides;  // bit 1: old, bit 2: new
    auto intern = [&](std::string_view line, std::uint8_t side) {
      const int id = ids.intern(line);
      if (static_cast<std::size_t>(id) == sides.size()) sides.push_back(0);
      sides[static_cast<std::size_t>(id)] |= side;
      return id;
    };
    std::vector<int> old_ids, new_ids;
    old_ids.reserve(n - head - tail);
    new_ids.reserve(m - head - tail);
    for (std::size_t i = head; i < n - tail; ++i) old_ids.push_back(intern(old_lines[i], 1));
    for (std::size_t j = head; j < m - tail; ++j) new_ids.push_back(intern(new_lines[j], 2));

    // A line found on one side only is changed in every shortest script; set
    // it aside so that the search runs on lines that can match.
    std::vector<int> a, b;
    std::vector<std::size_t> a_index, b_index;
    for (std::size_t i = 0; i < old_ids.size(); ++i) {
      if (sides[old_ids[i]] == 3) {
        a.push_back(old_ids[i]);
        a_index.push_back(head + i);
      } else {
        old_changed[head + i] = 1;
      }
    }
    for (std::size_t j = 0; j < new_ids.size(); ++j) {
      if (sides[new_ids[j]] == 3) {
        b.push_back(new_ids[j]);
        b_index.push_back(head + j);
      } else {
        new_changed[head + j] = 1;
      }
    }
    std::vector<char> a_changed(a.size(), 0), b_changed(b.size(), 0);
    Myers(a, b, a_changed, b_changed).compare(0, static_cast<std::ptrdiff_t>(a.size()), 0,
                                              static_cast<std::ptrdiff_t>(b.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a_changed[i]) old_changed[a_index[i]] = 1;
    for (std::size_t j = 0; j < b.size(); ++j)
      if (b_changed[j]) new_changed[b_index[j]] = 1;
  }

  // Unchanged lines pair up in order; between two pairs lies one operation.
  std::vector<DiffOp> ops;
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    std::size_t i0 = i, j0 = j;
    while (i < n && j < m && !old_changed[i] && !new_changed[j]) ++i, ++j;
    if (i > i0) ops.push_back({DiffOp::equal, i0, i, j0, j});
    i0 = i, j0 = j;
    while (i < n && old_changed[i]) ++i;
    while (j < m && new_changed[j]) ++j;
    if (i > i0 || j > j0) {
      DiffOp::Tag tag = i == i0 ? DiffOp::insert : j == j0 ? DiffOp::remove : DiffOp::replace;
      ops.push_back({tag, i0, i, j0, j});
    }
  }
  return ops;
}

namespace {

// "start,count", or "start" alone for one line; an empty range names the
// line before it.
std::string hunk_range(std::size_t start, std::size_t count) {
  if (count == 1) return fmt::format("{}", start + 1);
  return fmt::format("{},{}", count == 0 ? start : start + 1, count);
}

void append_line(std::string& out, char sign, std::string_view line) {
  out += sign;
  out += line;
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string unified_diff(std::span<const std::string_view> old_lines, std::span<const std::string_view> new_lines,
                         const std::vector<DiffOp>& ops, std::string_view old_label, std::string_view new_label,
                         std::size_t context) {
  std::string out;
  // Room for every line once with its sign: a large buffer is mapped lazily,
  // so only what is written costs, while regrowing copies it all.
  std::size_t room = 128 + old_label.size() + new_label.size();
  for (const auto& op : ops)
    if (op.tag != DiffOp::equal) room += 2 * (op.old_end - op.old_start + op.new_end - op.new_start);
  for (auto line : old_lines) room += line.size();
  for (auto line : new_lines) room += line.size();
  out.reserve(room);
  std::size_t k = 0;
  while (k < ops.size()) {
    if (ops[k].tag == DiffOp::equal) {
      ++k;
      continue;
    }
    // A hunk: changes from ops[k] up to the last one whose gap to the
    // previous change is at most 2 * context equal lines.
    std::size_t last = k;
    while (last + 2 < ops.size() && ops[last + 1].old_end - ops[last + 1].old_start <= 2 * context) last += 2;
    std::size_t old_start = ops[k].old_start - std::min(context, ops[k].old_start);
    std::size_t new_start = ops[k].new_start - (ops[k].old_start - old_start);
    std::size_t trailing = 0;
    if (last + 1 < ops.size()) trailing = std::min(context, ops[last + 1].old_end - ops[last + 1].old_start);
    std::size_t old_end = ops[last].old_end + trailing, new_end = ops[last].new_end + trailing;
    if (out.empty()) out = fmt::format("--- {}\n+++ {}\n", old_label, new_label);
    out += fmt::format("@@ -{} +{} @@\n", hunk_range(old_start, old_end - old_start),
                       hunk_range(new_start, new_end - new_start));
    for (std::size_t i = old_start; i < ops[k].old_start; ++i) append_line(out, ' ', old_lines[i]);
    for (std::size_t op = k; op <= last; ++op) {
      const DiffOp& d = ops[op];
      if (d.tag == DiffOp::equal) {
        for (std::size_t i = d.old_start; i < d.old_end; ++i) append_line(out, ' ', old_lines[i]);
        continue;
      }
      for (std::size_t i = d.old_start; i < d.old_end; ++i) append_line(out, '-', old_lines[i]);
      for (std::size_t j = d.new_start; j < d.new_end; ++j) append_line(out, '+', new_lines[j]);
    }
    for (std::size_t i = ops[last].old_end; i < old_end; ++i) append_line(out, ' ', old_lines[i]);
    k = last + 1;
  }
  return out;
}

std::string unified_diff(std::string_view old_text, std::string_view new_text, std::string_view old_label,
                         std::string_view new_label, std::size_t context) {
  auto old_lines = split_lines_keeping_ends(old_text);
  auto new_lines = split_lines_keeping_ends(new_text);
  auto ops = diff_lines(old_lines, new_lines);
  return unified_diff(old_lines, new_lines, ops, old_label, new_label, context);
}

}  // namespace cv::core
