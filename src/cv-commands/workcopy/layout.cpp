/*
 * Builds a working copy's absolute store paths by joining its root with the `Rel` names. It also
 * joins relative store paths. The two lock files sit directly in the store.
 */
#include "cv-commands/workcopy/layout.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

StoreLayout::StoreLayout(const fs::path& r)
    : root(r),
      store(r / Rel::store),
      base_json(r / Rel::base_json),
      snapshot(r / Rel::snapshot),
      lock(store / "lock"),
      submit_lock(store / "submit.lock"),
      record(r / Rel::record),
      scratch(r / Rel::scratch) {}

fs::path StoreLayout::snapshot_in(const fs::path& staging) { return staging / "base"; }

fs::path StoreLayout::files_in(const fs::path& staging) { return staging / "files"; }

// The separator is added only when both parts are non-empty: below("a", "") gives "a", below("",
// "x") gives "x", below("a", "x") gives "a/x".
std::string StoreLayout::below(std::string_view dir, std::string_view rel) {
  std::string out(dir);
  if (!rel.empty()) {
    if (!out.empty()) out += '/';
    out += rel;
  }
  return out;
}

}  // namespace cv::commands
