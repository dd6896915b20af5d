// Reading gzip-compressed tar archives in memory: the gzip stream is
// inflated only as far as the next header or entry needs, so that memory
// holds one entry at a time. A size a header claims is checked against the
// limits before any byte of the entry is inflated, so a small archive that
// claims or inflates to a huge entry is an error, never a large allocation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cv-core/error.hpp"

namespace cv::core {

/// One entry of a tar archive, long-name and extended-header records
/// already applied to its path.
struct TarEntry {
  std::string path;   // as the archive records it, not normalised
  char type = '0';    // the type flag; NUL is reported as '0'
  std::string_view data;  // valid during the visit only
};

/// Bounds of one read. An entry whose size passes `max_entry`, or one that
/// takes the inflated archive (headers and padding counted) past
/// `max_total`, ends the read with an error naming the entry.
struct TarLimits {
  // No defaults: every reader of an archive from outside says what it
  // allows, so that a header claiming a huge entry is never allocated for.
  std::uint64_t max_entry;
  std::uint64_t max_total;
};

/// Calls `visit` for every entry of the gzip-compressed tar archive in
/// `bytes`, in archive order, except the records that only describe the
/// next entry (GNU long names 'L' and 'K', PAX 'x') and global headers
/// ('g'). A path comes from a PAX "path" record, else a GNU long name, else
/// the ustar prefix and name. Gzip members one after another are read as one
/// stream. The walk ends at a zero block or at the end of the stream.
/// Errors: "gzip: {}" with the decoder's reason, "corrupt tar archive: {}"
/// for a short or damaged header or entry, the limits' errors, or an error
/// of `visit`, which ends the walk.
Status read_tar_gz(std::string_view bytes, const TarLimits& limits,
                   const std::function<Status(const TarEntry&)>& visit);

}  // namespace cv::core
