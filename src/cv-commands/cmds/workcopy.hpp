// Bodies of the working-copy commands: `spec pull`, `status`, `diff`, `log`,
// `restore` and `rebase`, and the texts and merge plan they build.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/workcopy.hpp"
#include "cv-commands/workcopy/file_ops.hpp"
#include "cv-commands/workcopy/spec_tree.hpp"
#include "cv-commands/workcopy/tree_compare.hpp"

namespace cv::commands {

/// What the working-copy commands need of the spec-file check, both from
/// one check of a file: its canonical text (status and diff compare through
/// it) and the number of its diagnostics (the status suffix).
struct SpecFileCheck {
  struct Checked {
    std::optional<std::string> canonical;
    std::size_t diagnostics = 0;
  };
  std::function<Checked(std::string_view path, std::string_view text)> checked;
  /// The canonical text alone, as the tree comparisons take it; valid while
  /// this check lives.
  CanonicalText canonical() const;
};
/// The check the commands run with: check_spec_file's canonical text and
/// findings.
const SpecFileCheck& spec_file_check();

/// `ops`: the file operations of the update (tests stop or watch them).
Exit run_spec_command(SpecCommand command, CommandContext& ctx, FileOps& ops = real_file_ops());
Exit run_status_command(CommandContext& ctx, const SpecFileCheck& check = spec_file_check());
Exit run_diff_command(DiffArgs args, CommandContext& ctx, const SpecFileCheck& check = spec_file_check());
Exit run_log_command(LogArgs args, CommandContext& ctx);
Exit run_restore_command(RestoreArgs args, CommandContext& ctx, FileOps& ops = real_file_ops());
Exit run_rebase_command(CommandContext& ctx, FileOps& ops = real_file_ops());

/// The unified diff of one file with the headers "--- a/{path}" and
/// "+++ b/{path}"; empty when no line differs.
std::string print_unified_file_diff(std::string_view path, std::string_view old_text, std::string_view new_text);
/// The `diff --stat` text: a line per file (the paths shown and padded so
/// that every "|" stands in one column), the count line, and the
/// replacements found in two files or more, their tabs kept.
std::string print_overlay_diff(const SpecTree& base, const TreeChanges& selected);

/// The working files a rebase changes (absent text: removed) and the paths
/// that got conflict blocks, in path order.
struct RebaseOutcome {
  TreeChanges changed;
  std::vector<std::string> conflicts;
  bool operator==(const RebaseOutcome&) const = default;
};
/// The plan of a rebase onto revision `revision`; reads and writes nothing.
/// A working file counts as unchanged only when its bytes equal the base's,
/// so no local edit is ever replaced unmerged.
RebaseOutcome rebase_working_copy(const SpecTree& base, const SpecTree& working, const SpecTree& incoming,
                                  std::int64_t revision);

}  // namespace cv::commands
