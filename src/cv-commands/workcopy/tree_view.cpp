/*
 * Builds the sorted set of working-copy paths that arguments name, and a filtered spec-tree view
 * whose present texts are canonicalized.
 */
#include "cv-commands/workcopy/tree_view.hpp"

namespace cv::commands {

core::Result<std::set<std::string>> collect_or_first_error(const std::vector<std::string>& arguments,
                                                           const RelativePath& relative) {
  std::set<std::string> out;
  // CV_TRY returns at the first failed argument, so later ones are never converted; repeats
  // collapse in the set.
  for (const auto& a : arguments) out.insert(CV_TRY(relative(a)));
  return out;
}

SpecTreeView canonical_tree_view(const SpecTreeView& tree, const PathFilter& keep, const Canonicalize& canonical) {
  SpecTreeView out;
  for (const auto& [path, text] : tree) {
    if (!keep(path)) continue;
    // A missing text is kept as missing, without calling the canonicalizer.
    if (!text) {
      out.emplace(path, std::nullopt);
      continue;
    }
    auto canonical_text = canonical(path, *text);
    out.emplace(path, canonical_text ? std::move(*canonical_text) : *text);
  }
  return out;
}

}  // namespace cv::commands
