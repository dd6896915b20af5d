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
//                         and what those displace) and "base.old" (the old
//                         snapshot, once swapped)
// A staging directory is made in ".corvane" under a temporary name and has
// the same "base" and "files" inside.
#pragma once

#include <filesystem>

namespace cv::commands {

struct StoreLayout {
  explicit StoreLayout(const std::filesystem::path& root);

  /// The new snapshot and the new working files inside a staging directory.
  static std::filesystem::path snapshot_in(const std::filesystem::path& staging);
  static std::filesystem::path files_in(const std::filesystem::path& staging);

  std::filesystem::path root;
  std::filesystem::path store;            // .corvane
  std::filesystem::path base_json;        // .corvane/base.json
  std::filesystem::path snapshot;         // .corvane/base
  std::filesystem::path lock;             // .corvane/lock
  std::filesystem::path submit_lock;      // .corvane/submit.lock
  std::filesystem::path record;           // .corvane/update.json
  std::filesystem::path scratch;          // .corvane/update
  std::filesystem::path staged_snapshot;  // .corvane/update/base
  std::filesystem::path staged_files;     // .corvane/update/files
  std::filesystem::path staged_asides;    // .corvane/update/aside
  std::filesystem::path staged_merges;    // .corvane/update/merged
  std::filesystem::path old_snapshot;     // .corvane/update/base.old
};

}  // namespace cv::commands
