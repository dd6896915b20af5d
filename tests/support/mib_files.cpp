/*
 * Adds each file's name and text to one compiler in order, then returns what finish() yields.
 */
#include "support/mib_files.hpp"

namespace cv::testing {

mib::MibCompilation compile_mib_files(std::span<const mib::MibFile> files) {
  mib::MibCompiler compiler;
  for (const mib::MibFile& f : files) compiler.add_file(f.name, f.text);
  return compiler.finish();
}

}  // namespace cv::testing
