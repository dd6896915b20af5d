// Three-way merge of whole lines: the changes of ours and theirs against
// their common base are combined; where both sides changed the same or
// touching lines differently, a conflict block holds ours then theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cv::commands {

/// One change of one side against the base: `lines` replace the base lines
/// [start, end); start == end is an insertion before base line start.
struct Hunk {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Hunk&) const = default;
};

struct MergeResult {
  std::string text;
  std::uint64_t conflicts = 0;
  bool operator==(const MergeResult&) const = default;
};

/// The merged text and the number of conflict blocks written into it; the
/// markers are "<<<<<<< {ours_label}", "=======" and ">>>>>>> {theirs_label}".
/// Lines keep their own ends, so the text lacks a final line feed when the
/// side whose last line it takes lacks one; a conflict block's sections
/// always end with a line feed.
MergeResult merge3(std::string_view base, std::string_view ours, std::string_view theirs,
                   std::string_view ours_label, std::string_view theirs_label);

/// What a rebase does to one working file, from its texts in the base
/// snapshot, the working tree and the incoming revision (each absent where
/// the tree lacks the path): nothing, a new text, or its removal. Files
/// changed on both sides are merged with `merge3` (labels "working copy"
/// and `theirs_label`); a deletion on one side against a change on the
/// other is one conflict block in which the deleted side reads
/// "# (deleted)".
struct FileRebase {
  bool change = false;              // the working file is written or removed
  std::optional<std::string> text;  // its new text; nothing: removed
  bool conflict = false;
};
FileRebase rebase_file(const std::string* base, const std::string* working, const std::string* incoming,
                       std::string_view theirs_label);

/// Whether `text` holds a conflict block as `rebase_file` writes one: the
/// lines "<<<<<<< working copy", "=======" and ">>>>>>> " with a label, in
/// this order.
bool holds_conflict_block(std::string_view text);

/// The changes of `side` against `base`, ordered by start, at least one
/// unchanged base line between two of them.
std::vector<Hunk> diff_hunks(std::span<const std::string_view> base, std::span<const std::string_view> side);

/// The side's lines for base[start, end), given its hunks inside that range.
std::vector<std::string_view> apply_hunks(std::span<const std::string_view> base, std::size_t start, std::size_t end,
                                          std::span<const Hunk> hunks);

}  // namespace cv::commands
