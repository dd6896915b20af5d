// The one comparison of a working copy with its base snapshot, used by
// every command that asks what changed (status, diff, preview, submit, a
// pull's check that the working copy is clean).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "cv-commands/workcopy/spec_tree.hpp"
#include "cv-commands/workcopy/working_copy.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// Relative spec path to the new text, absent for a deleted file.
using TreeChanges = std::map<std::string, std::optional<std::string>>;
/// The canonical text of a spec file, or nothing when it has none. An empty
/// function means files compare by their bytes alone.
using CanonicalText = std::function<std::optional<std::string>(std::string_view path, std::string_view text)>;
/// Receives each file a comparison found unchanged: its relative spec path
/// and its working text.
using UnchangedFile = std::function<void(std::string_view path, std::string_view text)>;

/// What a comparison gives besides the changes, each where asked for.
struct ChangeDetails {
  /// The changed paths that the base snapshot has.
  std::set<std::string>* changed_in_base = nullptr;
  /// Their base texts.
  SpecTree* changed_base_texts = nullptr;
  /// Every file found unchanged.
  UnchangedFile unchanged;
};

/// The working tree against the base snapshot (the trees as
/// `list_spec_directory` lists them). Both are walked together, directory
/// by directory in the byte order of the spec paths, and compared file by
/// file through two reused buffers: only changed texts (and the base texts
/// asked for) are kept. Errors: "reading {}".
core::Result<TreeChanges> working_copy_changes(const WorkingCopy& wc, const CanonicalText& canonical,
                                               const ChangeDetails& details = {});
/// Equal bytes, or the working text's canonical form equals the base text.
bool same_spec_content(std::string_view path, std::string_view working, std::string_view base,
                       const CanonicalText& canonical);
/// "deleted", "modified" or "added".
std::string_view change_kind_label(const SpecTree& base, std::string_view path, const std::optional<std::string>& text);
std::string_view change_kind_label(bool in_base, bool has_text);

}  // namespace cv::commands
