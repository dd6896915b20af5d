/*
 * Locates a working copy by probing each directory upward for its base.json record, parses that
 * record, and writes it back through FileOps, creating the root and store directory first.
 */
#include "cv-commands/workcopy/working_copy.hpp"

#include <fmt/format.h>

#include "cv-commands/workcopy/layout.hpp"
#include "cv-core/file_write.hpp"
#include "cv-core/files.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

core::Result<std::optional<WorkingCopy>> read_working_copy_at(const std::filesystem::path& root) {
  const std::filesystem::path candidate = StoreLayout(root).base_json;
  std::error_code ec;
  // A failed check, or a directory named base.json, counts as no record, so the search moves on
  // upward.
  if (!std::filesystem::is_regular_file(candidate, ec)) return std::optional<WorkingCopy>();
  // Read errors such as invalid UTF-8 pass up unchanged; only parse failures get the path as
  // context.
  std::string text = CV_TRY(core::read_utf8_file(candidate));
  auto base = read_base_info(text);
  if (!base) return core::fail(core::Error(base.error().text()).context(fmt::format("reading {}", candidate.string())));
  return std::optional<WorkingCopy>(WorkingCopy{root, std::move(*base)});
}

core::Result<std::optional<WorkingCopy>> find_working_copy(const std::filesystem::path& dir) {
  std::filesystem::path current = dir;
  for (;;) {
    if (auto found = CV_TRY(read_working_copy_at(current))) return found;
    std::filesystem::path parent = current.parent_path();
    // Parents are lexical: "/" is its own parent, and a relative "a/b" stops after "a", whose
    // parent is empty.
    if (parent.empty() || parent == current) return std::optional<WorkingCopy>();
    current = std::move(parent);
  }
}

core::Status write_base_info(const WorkingCopy& wc, FileOps& ops) {
  if (auto made = core::make_dirs_default_mode(wc.root); !made)
    return core::fail(std::move(made).error().context(fmt::format("creating {}", wc.root.string())));
  const core::Dir root = CV_TRY(open_root(wc.root));
  core::DirBelow store = CV_TRY(ops.open_dir(Below{root, std::string(StoreLayout::Rel::store)}, /*create=*/true));
  // Anything other than a directory at the store's place stops the write, and the error names the
  // blocker.
  if (store.way != core::Way::open)
    return core::failf("writing {}: {} is in the way", StoreLayout(wc.root).base_json.string(),
                       (wc.root / store.blocker).string());
  return ops.replace_flushed(Below{root, std::string(StoreLayout::Rel::base_json)}, base_info_text(wc.base));
}

fs::path base_snapshot_dir(const WorkingCopy& wc) { return StoreLayout(wc.root).snapshot; }

}  // namespace cv::commands
