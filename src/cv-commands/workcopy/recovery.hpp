// The recovery place of a working copy: where bytes go that an update or an
// import displaced and could not leave in place, since they are neither
// the basis the writer decided on nor its own text (an edit saved while an
// update ran, put back too late; the older of two saves; a hand edit of a
// file an import writes again). ".corvane/recovered/{when}/{spec path}";
// each is named on standard error with a hint, and `status` lists them
// until the user removes them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/workcopy/file_ops.hpp"

namespace cv::commands {

/// Receives lines for standard error.
using Notice = std::function<void(std::string_view line)>;

/// Who displaced the bytes that go to the recovery place.
enum class Displacer : std::uint8_t { update, import };

/// Moves displaced entries below the root of a working copy to its recovery
/// place; the directory of this run ("{when}", the time `FileOps::now`
/// gives, "-2" and on where that is taken) is made at its first use.
class Recovery {
 public:
  Recovery(const core::Dir& root, FileOps& ops, Notice notice, Displacer displacer);

  /// Moves the entry at `from` (below the root) to the recovery place under
  /// the spec path `rel` it was displaced from, and names it.
  core::Status keep(const Below& from, std::string_view rel);

 private:
  const core::Dir& root_;
  FileOps& ops_;
  Notice notice_;
  Displacer displacer_;
  std::string when_;
};

/// The files in the recovery place of the working copy at `root`, relative
/// to the root (".corvane/recovered/..."), in byte order.
core::Result<std::vector<std::string>> recovered_files(const std::filesystem::path& root);

}  // namespace cv::commands
