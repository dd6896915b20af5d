// libFuzzer target: revision archives from the network are unpacked in
// memory; no input may crash the reader or make it hold more than one entry
// of the archive limits at a time besides the tree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cv-commands/workcopy/archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto tree = cv::commands::unpack_tar_gz(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)tree;
  return 0;
}
