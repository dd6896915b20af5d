// The line diff of two texts: a minimal edit script (Myers' algorithm in
// linear space over interned line ids), its operations, and the unified diff
// text. Lines keep their line feed, so a last line without one differs from
// the same line with it; a carriage return is an ordinary byte.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cv::core {

/// The text cut after every line feed; only the last line can lack one, and
/// a text that ends with a line feed has no empty line after it.
std::vector<std::string_view> split_lines_keeping_ends(std::string_view text);

/// One operation of a diff: an equal run, or a maximal run of removed and
/// added lines between two equal runs (`replace` when it has both).
struct DiffOp {
  enum Tag { equal, remove, insert, replace };
  Tag tag = equal;
  std::size_t old_start = 0, old_end = 0;  // old line range [start, end)
  std::size_t new_start = 0, new_end = 0;  // new line range [start, end)
  bool operator==(const DiffOp&) const = default;
};

/// A shortest edit script from `old_lines` to `new_lines`, as operations in
/// order; adjacent operations never have the same tag, and every non-equal
/// operation is followed by an equal one or the end.
std::vector<DiffOp> diff_lines(std::span<const std::string_view> old_lines,
                               std::span<const std::string_view> new_lines);

/// The unified diff of two texts with `context` lines of context: the
/// headers "--- {old_label}" and "+++ {new_label}" and the hunks, or the
/// empty text when no line differs. Hunks closer than 2 * context equal lines
/// are joined; removed lines come before added ones; a line without its line
/// feed is followed by "\ No newline at end of file".
std::string unified_diff(std::string_view old_text, std::string_view new_text, std::string_view old_label,
                         std::string_view new_label, std::size_t context = 3);
/// The same over lines already split, with their operations.
std::string unified_diff(std::span<const std::string_view> old_lines, std::span<const std::string_view> new_lines,
                         const std::vector<DiffOp>& ops, std::string_view old_label, std::string_view new_label,
                         std::size_t context = 3);

}  // namespace cv::core
