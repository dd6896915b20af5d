/*
 * Builds one TreeUpdate from the old snapshot, removing the paths the new tree drops and writing
 * every tree path with its old basis, then applies it through update_working_copy.
 */
#include "support/working_copy.hpp"

namespace cv::testing {

using namespace cv::commands;

core::Result<WorkingCopy> write_working_copy(const WorkingCopyLock& lock, const BaseInfo& base, SpecTree tree,
                                             const Notice& notice, FileOps& ops) {
  WorkingCopy wc{lock.root(), base};
  const SpecTree old = CV_TRY(read_base_snapshot(wc));
  auto old_basis = [&](const std::string& path) {
    auto it = old.find(path);
    // A path the old snapshot lacks gets a default FileBasis.
    return it == old.end() ? FileBasis() : basis_of(it->second);
  };
  TreeUpdate update{{}, std::move(tree), base, OnFailure::restore_old_files};
  // A removal is an absent text; these paths are missing from the new snapshot, so the writes
  // below never collide with them.
  for (const auto& [path, text] : old)
    if (!update.snapshot.contains(path)) update.files.emplace(path, FileWrite{std::nullopt, old_basis(path)});
  // The working texts are the snapshot's own: one copy of the tree in memory.
  for (const auto& [path, text] : update.snapshot)
    update.files.emplace(path, FileWrite{std::string_view(text), old_basis(path)});
  CV_TRY(update_working_copy(lock, update, notice, ops));
  return wc;
}

}  // namespace cv::testing
