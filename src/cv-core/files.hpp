// Whole-file reads whose errors are the operating system's own text, without
// the path. Files are written by cv-core/file_write.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "cv-core/error.hpp"

namespace cv::core {

/// The file's bytes.
Result<std::string> read_whole_file(const std::filesystem::path& path);
/// The file's bytes when they are UTF-8 throughout; otherwise the error
/// "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const std::filesystem::path& path);
/// read_utf8_file of a file of at most `max_bytes` (the importers' read):
/// a larger one is the error "larger than {max_bytes} bytes", found from
/// its size before it is read (and, should it grow meanwhile, by reading no
/// more than one byte past the bound). Bytes that are not UTF-8 are the
/// error "stream did not contain valid UTF-8: " followed by why: "it is
/// UTF-16 (it begins with a byte-order mark); save it as UTF-8" (or
/// UTF-32), else "first bad byte at line {}, column {}".
Result<std::string> read_utf8_file(const std::filesystem::path& path, std::size_t max_bytes);
/// The bytes of the regular file at `path`, for a file a setting or a
/// command line names (a context file, a CA bundle, a sample): anything
/// else is refused before a byte is read, a directory with "Is a directory
/// (os error 21)", a pipe or a device (/dev/zero) with "not a regular
/// file", and opening it never waits for a pipe's writer. The null device
/// reads as an empty file. A file of more than `max_bytes` is "larger than
/// {max_bytes} bytes", as for read_utf8_file.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);
/// The same into `out`, reusing its buffer (a loop over many files);
/// emptied on failure.
Status read_regular_file_into(const std::filesystem::path& path, std::size_t max_bytes, std::string& out);
/// The bound of read_regular_file for a file of certificates or keys (PEM)
/// that a setting or an option names: the system's whole store is some
/// 200 KB, so a file of more than this is none.
inline constexpr std::size_t kMaxPemFileBytes = std::size_t{16} << 20;
/// Whether `path` is a regular file, not a symbolic link, holding exactly
/// `bytes`; a file of another length is not read. `buffer` is reused from
/// call to call. A file that cannot be looked at holds nothing.
bool file_holds(const std::filesystem::path& path, std::string_view bytes, std::string& buffer);
/// The file's bytes into `out`, reusing its buffer: a loop over many files
/// touches no fresh memory for each.
Status read_whole_file_into(const char* path, std::string& out);
/// The bytes of the file open as `fd`, from its offset to its end, into
/// `out`; `fd` is closed either way.
Status read_fd_to_end(int fd, std::string& out);
/// The bytes of the regular file `name` in the directory open as `dir_fd`
/// (as its listing typed it), into `out`, whose capacity is the first guess
/// of the file's length: a walk over a tree of small files makes three
/// system calls per file, since a read that returns less than asked ends it,
/// as only a regular file's end can. It is opened without blocking: a pipe
/// put in its place since the listing reads as empty instead of waiting for
/// a writer.
Status read_file_at_into(int dir_fd, const char* name, std::string& out);

}  // namespace cv::core
