// A working copy written whole, as a pull of a clean working copy leaves
// it, for the tests that start from one.
#pragma once

#include "cv-commands/workcopy/spec_tree.hpp"
#include "cv-commands/workcopy/update.hpp"

namespace cv::testing {

/// Materialises `tree` in the locked directory as a working copy on `base`
/// through the program's update: files of the old snapshot that the tree
/// lacks are removed, every tree file written, each only while it holds its
/// old snapshot text (or, for a file the old snapshot lacks, while there is
/// none); the snapshot and base.json are replaced; a failure restores the
/// old files.
core::Result<commands::WorkingCopy> write_working_copy(const commands::WorkingCopyLock& lock,
                                                       const commands::BaseInfo& base, commands::SpecTree tree,
                                                       const commands::Notice& notice = {},
                                                       commands::FileOps& ops = commands::real_file_ops());

}  // namespace cv::testing
