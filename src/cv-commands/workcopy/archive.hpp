// Revision archives: the spec files of a gzip-compressed tar archive.
#pragma once

#include <functional>
#include <string_view>

#include "cv-commands/workcopy/spec_tree.hpp"
#include "cv-core/error.hpp"

namespace cv::commands {

/// The spec files of a gzip-compressed tar archive, each given to `visit`
/// as it is read (relative spec path, text valid during the call), so that
/// memory holds one entry at a time: regular files only, each path valid by
/// the spec path rule ("archive contains an invalid path {}", quoted) and
/// each text UTF-8; a path may come again, its later text replacing the
/// earlier. An entry may hold 16 MiB (sixteen times the largest spec file)
/// and the archive 1 GiB unpacked: a hostile archive that claims more ends
/// with an error naming the entry before its bytes are taken.
using ArchiveFileVisit = std::function<core::Status(std::string_view path, std::string_view text)>;
core::Status unpack_tar_gz(std::string_view bytes, const ArchiveFileVisit& visit);
/// The same files as one tree.
core::Result<SpecTree> unpack_tar_gz(std::string_view bytes);
/// The error of an archive entry whose name is no spec path (quoted).
core::Error invalid_archive_path_error(std::string_view path);

}  // namespace cv::commands
