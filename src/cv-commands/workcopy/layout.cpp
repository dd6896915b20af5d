#include "cv-commands/workcopy/layout.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

StoreLayout::StoreLayout(const fs::path& r)
    : root(r),
      store(r / ".corvane"),
      base_json(store / "base.json"),
      snapshot(store / "base"),
      lock(store / "lock"),
      submit_lock(store / "submit.lock"),
      record(store / "update.json"),
      scratch(store / "update"),
      staged_snapshot(snapshot_in(scratch)),
      staged_files(files_in(scratch)),
      staged_asides(scratch / "aside"),
      staged_merges(scratch / "merged"),
      old_snapshot(scratch / "base.old") {}

fs::path StoreLayout::snapshot_in(const fs::path& staging) { return staging / "base"; }

fs::path StoreLayout::files_in(const fs::path& staging) { return staging / "files"; }

}  // namespace cv::commands
