/*
 * Unpacks a gzip-compressed tar archive through core::read_tar_gz under fixed size limits,
 * screening each entry before the caller's visitor sees it. Entries of any type other than '0' are
 * skipped, and the path and the text are checked in turn. The first failed check, or any error the
 * visitor returns, ends the whole read with that error. The tree overload stores each entry's path
 * and text in a SpecTree, so a path that comes again keeps its later text.
 */
#include "cv-commands/workcopy/archive.hpp"

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "cv-core/tar.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"
#include "cv-spec/spec_file.hpp"

namespace cv::commands {

core::Error invalid_archive_path_error(std::string_view path) {
  return core::Error(fmt::format("archive contains an invalid path {}", core::quote_text(path)));
}

namespace {

// The first limit is per entry (16 * max_spec_file_bytes, which the tests show as 16777216 bytes)
// and the second is for the whole unpacked archive (1 << 30 bytes).
constexpr core::TarLimits kArchiveLimits{16 * spec::max_spec_file_bytes, std::uint64_t{1} << 30};

}  // namespace

core::Status unpack_tar_gz(std::string_view bytes, const ArchiveFileVisit& visit) {
  return core::read_tar_gz(bytes, kArchiveLimits, [&](const core::TarEntry& entry) -> core::Status {
    // Type '0' is the tar regular-file type byte. Links, directories and every other type are
    // dropped without an error, which is why they never reach the tree.
    if (entry.type != '0') return {};
    // UTF-8 is checked before the spec path rule, so the path quoted in the invalid-path error is
    // always valid UTF-8.
    if (!core::is_valid_utf8(entry.path)) return core::fail("archive contains a path that is not valid UTF-8");
    if (!spec::is_valid_spec_path(entry.path)) return core::fail(invalid_archive_path_error(entry.path));
    if (!core::is_valid_utf8(entry.data)) return core::fail("stream did not contain valid UTF-8");
    return visit(entry.path, entry.data);
  });
}

core::Result<SpecTree> unpack_tar_gz(std::string_view bytes) {
  SpecTree tree;
  CV_TRY(unpack_tar_gz(bytes, [&](std::string_view path, std::string_view text) -> core::Status {
    // insert_or_assign overwrites the text of an existing path, so the later archive entry wins.
    tree.insert_or_assign(std::string(path), std::string(text));
    return {};
  }));
  return tree;
}

}  // namespace cv::commands
