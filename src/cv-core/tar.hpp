// Reading gzip-compressed tar archives in memory: the gzip stream is
// inflated whole, then the tar records are walked over the inflated bytes.
// A size a header claims is checked against the bytes that exist before
// anything is taken, so a lying header is a corrupt archive, never a large
// allocation.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cv-core/error.hpp"

namespace cv::core {

/// The inflated bytes of a gzip stream (members one after another are read
/// as one stream). Errors: "gzip: {}" with the decoder's reason.
Result<std::string> gunzip(std::string_view bytes);

/// One entry of a tar archive, long-name and extended-header records
/// already applied to its path.
struct TarEntry {
  std::string path;   // as the archive records it, not normalised
  char type = '0';    // the type flag; NUL is reported as '0'
  std::string_view data;
};

/// Calls `visit` for every entry in archive order, except the records that
/// only describe the next entry (GNU long names 'L' and 'K', PAX 'x') and
/// global headers ('g'). A path comes from a PAX "path" record, else a GNU
/// long name, else the ustar prefix and name. The walk ends at a zero block
/// or at the end of the bytes; a short or damaged header fails with
/// "corrupt tar archive: {}". An error of `visit` ends the walk with it.
Status read_tar(std::string_view bytes, const std::function<Status(const TarEntry&)>& visit);

}  // namespace cv::core
