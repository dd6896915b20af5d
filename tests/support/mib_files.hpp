// MIB files compiled for the cv-mib tests.
#pragma once

#include <span>

#include "cv-mib/compile.hpp"

namespace cv::testing {

/// The files compiled in the order given, one at a time as the mib command
/// feeds them to the compiler.
mib::MibCompilation compile_mib_files(std::span<const mib::MibFile> files);

}  // namespace cv::testing
