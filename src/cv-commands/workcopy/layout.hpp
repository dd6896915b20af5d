// Where a working copy keeps what is not a working file: everything below
// its root's ".corvane". The names are spelled here only.
//   .corvane/base.json    the record of the base revision (base_record.hpp)
//   .corvane/base/        the base snapshot: the revision's spec files
//   .corvane/lock         the file the lock is taken on (lock.hpp)
//   .corvane/submit.lock  the file only `changeset submit` locks (lock.hpp)
//   .corvane/update.json  an applied update's commit record (update.hpp)
//   .corvane/update/      the applied staging: "base" (the new snapshot),
//                         "files" (the new working files, and what they
//                         displace), "aside" (the files it removes, moved
//                         aside), "merged" (merges of files found changed,
//                         and what those displace), "notes" (what each
//                         merge was decided on), "undo" (the old texts a
//                         failed pull puts back) and "base.old" (the old
//                         snapshot, once swapped)
//   .corvane/recovered/   what an update or an import displaced and could
//                         not put back: "{when}/{spec path}" (recovery.hpp)
// A staging directory is made in ".corvane" under a temporary name and has
// the same "base" and "files" inside.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cv::commands {

struct StoreLayout {
  explicit StoreLayout(const std::filesystem::path& root);

  /// The new snapshot and the new working files inside a staging directory.
  static std::filesystem::path snapshot_in(const std::filesystem::path& staging);
  static std::filesystem::path files_in(const std::filesystem::path& staging);

  std::filesystem::path root;
  std::filesystem::path store;        // .corvane
  std::filesystem::path base_json;    // .corvane/base.json
  std::filesystem::path snapshot;     // .corvane/base
  std::filesystem::path lock;         // .corvane/lock
  std::filesystem::path submit_lock;  // .corvane/submit.lock
  std::filesystem::path record;       // .corvane/update.json
  std::filesystem::path scratch;      // .corvane/update

  /// The same, and the scratch's parts, relative to the root: the store's
  /// operations go through the root's descriptor (file_ops.hpp).
  struct Rel {
    static constexpr std::string_view store = ".corvane";
    static constexpr std::string_view base_json = ".corvane/base.json";
    static constexpr std::string_view snapshot = ".corvane/base";
    static constexpr std::string_view record = ".corvane/update.json";
    static constexpr std::string_view scratch = ".corvane/update";
    static constexpr std::string_view staged_snapshot = ".corvane/update/base";
    static constexpr std::string_view staged_files = ".corvane/update/files";
    static constexpr std::string_view staged_asides = ".corvane/update/aside";
    static constexpr std::string_view staged_merges = ".corvane/update/merged";
    static constexpr std::string_view merge_notes = ".corvane/update/notes";
    static constexpr std::string_view undone = ".corvane/update/undo";
    static constexpr std::string_view old_snapshot = ".corvane/update/base.old";
    static constexpr std::string_view recovered = ".corvane/recovered";
  };
  /// `dir` (one of `Rel`) joined with a relative path.
  static std::string below(std::string_view dir, std::string_view rel);
};

}  // namespace cv::commands
