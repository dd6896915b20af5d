// Operations on the entries below a directory held open: each resolves its
// path there, one step at a time, following no symbolic link, so that
// nothing is read, written, moved or removed outside the directory however
// its tree changes meanwhile. A link, or an entry that is no directory, on
// the way stops the operation (`Way::blocked`); the caller decides what that
// means. The kernel's own resolution (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS) does it in one call; where the kernel lacks it, a
// walk of O_DIRECTORY|O_NOFOLLOW opens does the same.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cv-core/error.hpp"

namespace cv::core {

/// A directory held open, and the path it was opened at (for messages
/// only: every operation goes through the descriptor).
class Dir {
 public:
  Dir() = default;
  Dir(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  Dir(Dir&& other) noexcept;
  Dir& operator=(Dir&& other) noexcept;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir();

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  /// Another descriptor of the same directory.
  Result<Dir> dup() const;

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

/// Opens the directory `path` names (the links in `path` itself are
/// followed: it is the directory the caller chose). The error is the
/// system's text alone.
Result<Dir> open_directory(const std::filesystem::path& path);

/// How the way to a directory below another one went.
enum class Way : std::uint8_t {
  open,     // the directory is open
  missing,  // a directory on the way is missing (and was not to be made)
  blocked,  // a link, or an entry that is no directory, is on the way
};

/// A directory below another one, or why there is none.
struct DirBelow {
  Way way = Way::missing;
  Dir dir;  // Way::open
  /// Way::blocked: the relative path of the entry in the way, and whether
  /// it is a symbolic link (else it is no directory).
  std::string blocker;
  bool blocker_is_link = false;
};

/// The directory `rel` ("/"-separated; "" is `base` itself) below `base`,
/// opened following no link. With `create`, missing directories are made
/// with the usual mode (0755 narrowed by the umask). A "." or ".." segment
/// is an error: no path climbs.
Result<DirBelow> open_dir_below(const Dir& base, std::string_view rel, bool create);

/// The parent directory and last segment of a relative path ("a/b/c.toml":
/// "a/b" and "c.toml"; "c.toml": "" and "c.toml").
std::pair<std::string_view, std::string_view> split_last(std::string_view rel);

/// How a rename that must not lose what is at its target went.
enum class RenameResult : std::uint8_t {
  done,
  target_exists,   // RenameMode::no_replace: something is at the target; nothing moved
  target_missing,  // RenameMode::exchange: nothing at the target; nothing moved
  unsupported,     // the file system refuses the flag (EINVAL); nothing moved
};

enum class RenameMode : std::uint8_t {
  replace,     // rename(2): what is at the target goes
  no_replace,  // only while nothing is at the target, in one step (RENAME_NOREPLACE)
  exchange,    // the two entries swap places in one step (RENAME_EXCHANGE): whatever
               // was at the target, and whoever holds it open, is then at the source
};

/// Renames the entry `from` of `from_dir` to `to` of `to_dir` (single
/// names). Failures other than those `RenameResult` names are the system's
/// error.
Result<RenameResult> rename_at(const Dir& from_dir, std::string_view from, const Dir& to_dir, std::string_view to,
                               RenameMode mode);

/// The status of the entry `name` of `dir`, the entry itself (a link is
/// not followed); nothing when there is none.
Result<std::optional<struct stat>> status_at(const Dir& dir, std::string_view name);
/// Removes the file or link `name` of `dir`; a missing one is no error.
Status remove_at(const Dir& dir, std::string_view name);
/// Removes the empty directory `name` of `dir`; false when it is not removed
/// (not empty, missing, no directory).
bool remove_empty_dir_at(const Dir& dir, std::string_view name);
/// Removes the entry `name` of `dir` with everything below it, never
/// following a link; a missing one is no error.
Status remove_tree_at(const Dir& dir, std::string_view name);
/// Makes the renames in `dir` durable; a failure changes nothing for the
/// caller (the entries are in place) and is not reported.
void sync_directory(const Dir& dir);
/// How many more descriptors the process may open under its soft limit
/// (RLIMIT_NOFILE, a thousand and some on most systems): writers that hold
/// one per file hold at most a share of these at a time.
std::size_t descriptors_left();
/// The target text of the link `name` of `dir`.
Result<std::string> read_link_at(const Dir& dir, std::string_view name);

}  // namespace cv::core
