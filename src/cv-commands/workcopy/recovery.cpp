/*
 * Moves bytes an update or an import displaced into a per-run directory of the working copy's
 * recovery place, at their spec path there, and lists what that place holds. Recovery holds the
 * root, the FileOps it works through, the notice sink and who displaced the bytes. The first keep
 * fixes the name of its run directory and later keeps reuse it. recovered_files reads the place
 * through the standard library and needs no Recovery.
 */
#include "cv-commands/workcopy/recovery.hpp"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "cv-commands/workcopy/layout.hpp"
#include "cv-core/io.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

namespace {

// The name of a recovery directory: the time in UTC, to the second.
std::string when_of(std::chrono::system_clock::time_point at) {
  // The format gives the year through the seconds with a trailing "Z", well within the 32-byte
  // buffer.
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%SZ", &utc);
  return text;
}

}  // namespace

Recovery::Recovery(const core::Dir& root, FileOps& ops, Notice notice, Displacer displacer)
    : root_(root), ops_(ops), notice_(std::move(notice)), displacer_(displacer) {}

core::Status Recovery::keep(const Below& from, std::string_view rel) {
  // Taken once, from FileOps rather than from the clock directly, so every keep of this object
  // lands under one name.
  if (when_.empty()) when_ = when_of(ops_.now());
  const auto [dir, name] = core::split_last(rel);
  // tried 0 uses "{when}", tried 1 "{when}-2", tried 2 "{when}-3", and so on. The loop ends only
  // by a move that succeeds or by an error.
  for (int tried = 0;; ++tried) {
    // A directory of this run that already holds the path (two earlier
    // texts of one file) gives way to the next.
    const std::string place = StoreLayout::below(
        StoreLayout::Rel::recovered, tried == 0 ? when_ : fmt::format("{}-{}", when_, tried + 1));
    const std::string at = StoreLayout::below(place, dir);
    // Creates the run directory and the spec path's parent directories as needed. An entry of
    // another kind on the way gives a way that is not open, along with the blocker's name.
    core::DirBelow parent = CV_TRY(ops_.open_dir(Below{root_, at}, /*create=*/true));
    if (parent.way != core::Way::open)
      return core::failf("{} cannot be kept: {} is in the way", from.path().string(),
                         (root_.path() / at / parent.blocker).string());
    // False means something already sits at that name in this run directory, so the next numbered
    // directory is tried.
    if (!CV_TRY(move_where_nothing_is(ops_, from, Below{parent.dir, std::string(name)}))) continue;
    if (notice_) {
      const std::string shown = core::shown_text(rel), kept = core::shown_text(StoreLayout::below(place, rel));
      // The notice shows the spec path and its kept path, with a reason that depends on who
      // displaced the file.
      notice_(displacer_ == Displacer::update
                  ? fmt::format("kept an earlier text of {} in {}: it was saved while the update ran and could not "
                                "be put back; compare it with {}, then remove it",
                                shown, kept, shown)
                  : fmt::format("kept the earlier text of {} in {}: it was neither the base's nor the import's; "
                                "compare it with {}, then remove it",
                                shown, kept, shown));
    }
    return {};
  }
}

// A missing recovery place, or one that is not a directory, gives an empty list; any other error,
// at the start or on a step, fails with "reading {place}". Directories are not listed, but a
// symbolic link is, even one to a directory, since the iterator does not follow links. Paths are
// made relative to the root, "/"-joined and sorted.
core::Result<std::vector<std::string>> recovered_files(const fs::path& root) {
  std::vector<std::string> found;
  const fs::path place = root / StoreLayout::Rel::recovered;
  std::error_code ec;
  fs::recursive_directory_iterator it(place, fs::directory_options::none, ec), end;
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return found;
    return core::fail(core::Error(core::os_error(ec.value())).context(fmt::format("reading {}", place.string())));
  }
  for (; it != end; it.increment(ec)) {
    if (ec) return core::fail(core::Error(core::os_error(ec.value())).context(fmt::format("reading {}", place.string())));
    if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
    found.push_back(it->path().lexically_relative(root).generic_string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace cv::commands
