#include "cv-core/file_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>  // renameat2
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "cv-core/io.hpp"

namespace cv::core {
namespace {

// The usual modes of a file and a directory that hold no credential, given
// at creation so that the umask narrows them.
constexpr mode_t kUsualFileMode = 0644;
constexpr mode_t kUsualDirMode = 0755;

// Creates a new file exclusively with `mode` narrowed by the umask; a
// leftover at the name (a link too) is removed, never followed.
Result<int> create_new_file(const std::filesystem::path& path, mode_t mode) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), kFlags, mode);
  if (fd < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0) fd = ::open(path.c_str(), kFlags, mode);
  if (fd < 0) return fail(os_error(errno));
  return fd;
}

// Creates the temporary file exclusively and gives it its owner and, when
// one is asked, its exact mode (fchmod, so that the umask cannot widen or
// narrow it) while still empty; it is never wider than that mode, not even
// for a moment. Without one it keeps the usual mode.
Result<int> create_temp(const std::filesystem::path& tmp, std::optional<std::uint32_t> mode,
                        std::optional<uid_t> owner, std::optional<gid_t> group, ReplaceReport& report,
                        bool group_is_required) {
  int fd = CV_TRY(create_new_file(tmp, mode ? static_cast<mode_t>(*mode & 0777) : kUsualFileMode));
  auto give_up = [&](int err) -> Result<int> {
    ::close(fd);
    return fail(os_error(err));
  };
  if (owner || group) {
    uid_t uid = owner ? *owner : static_cast<uid_t>(-1);
    gid_t gid = group ? *group : static_cast<gid_t>(-1);
    if (::fchown(fd, uid, gid) != 0) {
      int err = errno;
      if (err != EPERM || group_is_required || owner) return give_up(err);
      report.group_refused = true;
    }
  }
  // After fchown: changing the owner may clear set-id bits.
  if (mode && ::fchmod(fd, static_cast<mode_t>(*mode & 07777)) != 0) return give_up(errno);
  return fd;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status write_and_sync(int fd, std::string_view bytes) {
  CV_TRY(write_all(fd, bytes));
  if (::fsync(fd) != 0) return fail(os_error(errno));
  return {};
}

// Makes the rename itself durable; a failure here changes nothing for the
// caller, the file is in place.
void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// The file a followed link names; relative links are read from the link's
// directory. Chains are followed to their end.
Result<std::filesystem::path> resolve_link_target(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) return current;
    std::filesystem::path target = std::filesystem::read_symlink(current, ec);
    if (ec) return fail(os_error(ec.value()));
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return fail(os_error(ELOOP));
}

// Makes one directory owner-only, then gives it its group and mode through
// a descriptor (a link put in its place is not followed). EEXIST: someone
// else made it meanwhile, and it is left as it is.
Status make_dir(const std::filesystem::path& dir, std::uint32_t mode, std::optional<gid_t> group,
                ReplaceReport& report) {
  if (::mkdir(dir.c_str(), 0700) != 0) {
    if (errno == EEXIST) return {};
    return fail(os_error(errno));
  }
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  int err = 0;
  if (group && ::fchown(fd, static_cast<uid_t>(-1), *group) != 0) {
    if (errno == EPERM) report.group_refused = true;
    else err = errno;
  }
  if (!err && ::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) err = errno;
  ::close(fd);
  if (err) return fail(os_error(err));
  return {};
}

}  // namespace

namespace {

// The directories of `dir`'s chain that do not exist yet, from `dir` up to
// the first that exists. "a/b/" and "a/b/." name "a/b": without the
// normalising, "a/b" would count as a parent of the directory asked for.
Result<std::vector<std::filesystem::path>> missing_directories(const std::filesystem::path& dir) {
  std::filesystem::path target = dir.lexically_normal();
  if (!target.has_filename() && target.has_parent_path() && target != target.root_path())
    target = target.parent_path();
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path p = target; !p.empty();) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
      break;
    }
    if (errno != ENOENT) return fail(os_error(errno));
    missing.push_back(p);
    std::filesystem::path parent = p.parent_path();
    if (parent == p) break;
    p = std::move(parent);
  }
  return missing;
}

}  // namespace

Result<ReplaceReport> make_dirs_fixed_mode(const std::filesystem::path& dir, std::uint32_t mode,
                                           std::optional<gid_t> group, std::uint32_t parents_mode) {
  const std::vector<std::filesystem::path> missing = CV_TRY(missing_directories(dir));
  ReplaceReport report;
  for (std::size_t k = missing.size(); k-- > 0;) {
    if (k == 0) CV_TRY(make_dir(missing[k], mode, group, report));
    else CV_TRY(make_dir(missing[k], parents_mode, std::nullopt, report));
  }
  return report;
}

Status make_dirs_default_mode(const std::filesystem::path& dir) {
  // From the first missing one down, each with the usual mode; one made
  // meanwhile by someone else (EEXIST) is taken as it is.
  const std::vector<std::filesystem::path> missing = CV_TRY(missing_directories(dir));
  for (std::size_t k = missing.size(); k-- > 0;)
    if (::mkdir(missing[k].c_str(), kUsualDirMode) != 0 && errno != EEXIST) return fail(os_error(errno));
  return {};
}

namespace {

constexpr std::string_view kTempPrefix = ".corvctl-";
constexpr std::string_view kTempSuffix = ".tmp";
std::atomic<std::uint64_t> temp_counter{0};

// The process that made a temporary of the one form; nothing for any other
// name.
std::optional<pid_t> temp_owner(std::string_view name) {
  if (name.size() <= kTempPrefix.size() + kTempSuffix.size() || !name.starts_with(kTempPrefix) ||
      !name.ends_with(kTempSuffix))
    return std::nullopt;
  name = name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return std::nullopt;
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  if (ec != std::errc() || end != name.data() + dash || pid <= 0) return std::nullopt;
  for (char c : name.substr(dash + 1))
    if (c < '0' || c > '9') return std::nullopt;
  return pid;
}

}  // namespace

std::filesystem::path temp_path_in(const std::filesystem::path& dir) {
  return dir / fmt::format("{}{}-{}{}", kTempPrefix, ::getpid(), temp_counter++, kTempSuffix);
}

void remove_stale_temps(const std::filesystem::path& dir) {
  static std::mutex mutex;
  static std::unordered_set<std::string> looked_at;
  {
    std::lock_guard lock(mutex);
    if (looked_at.contains(dir.native())) return;
  }
  DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!listing) return;  // looked at again once it exists
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    // A process that has ended (and been reaped) is no longer there to be
    // signalled; one of another user is (EPERM), and its files stay.
    const auto owner = temp_owner(entry->d_name);
    if (owner && ::kill(*owner, 0) != 0 && errno == ESRCH) stale.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const auto& name : stale) {
    std::error_code ec;
    std::filesystem::remove_all(dir / name, ec);
  }
  std::lock_guard lock(mutex);
  looked_at.insert(dir.native());
}

namespace {

// A temporary sibling written in full, not yet flushed nor renamed.
struct StagedFile {
  std::filesystem::path path;  // the target (a followed link resolved)
  std::filesystem::path tmp;
  int fd = -1;
};

// Everything of replace_file_flushed up to the flush: parents, attributes, the
// temporary sibling and its bytes. On failure nothing is left behind.
Result<StagedFile> stage_file(const std::filesystem::path& given, std::string_view bytes,
                              const ReplaceOptions& options, ReplaceReport& report) {
  if (given.empty()) return fail("cannot write a file at an empty path");
  StagedFile staged;
  staged.path = given;
  if (options.follow_link) staged.path = CV_TRY(resolve_link_target(given));
  std::filesystem::path parent = staged.path.parent_path();
  if (options.create_parents && !parent.empty()) {
    if (options.parents_mode)
      CV_TRY(make_dirs_fixed_mode(parent, *options.parents_mode, std::nullopt, *options.parents_mode));
    else
      CV_TRY(make_dirs_default_mode(parent));
  }

  std::optional<std::uint32_t> mode = options.mode;
  std::optional<uid_t> owner;
  std::optional<gid_t> group = options.group;
  bool group_is_required = false;
  if (options.keep_attributes) {
    if (auto kept = CV_TRY(kept_attributes(staged.path))) {
      mode = kept->mode;
      owner = kept->owner;
      group = kept->group;
      group_is_required = true;  // an operator's file never silently changes group
    }
  }

  remove_stale_temps(parent);
  staged.tmp = temp_path_in(parent);
  auto created = create_temp(staged.tmp, mode, owner, group, report, group_is_required);
  if (!created) {
    // Something left at the temporary's name (a directory, which unlink
    // does not remove) is named: it, not the target, is in the way.
    struct stat st {};
    if (::lstat(staged.tmp.c_str(), &st) == 0)
      return std::unexpected(std::move(created).error().context("creating " + staged.tmp.string()));
    return std::unexpected(std::move(created).error());
  }
  staged.fd = *created;
  if (auto written = write_all(staged.fd, bytes); !written) {
    ::close(staged.fd);
    (void)::unlink(staged.tmp.c_str());
    return std::unexpected(std::move(written.error()));
  }
  return staged;
}

// Closes the staged file; when `flushed` is an error (or closing fails),
// the temporary is removed and the error returned.
Status close_staged(StagedFile& staged, Status flushed) {
  if (::close(staged.fd) != 0 && flushed) flushed = fail(os_error(errno));
  staged.fd = -1;
  if (!flushed) (void)::unlink(staged.tmp.c_str());
  return flushed;
}

Status rename_staged(const StagedFile& staged, bool keep_existing = false) {
  int renamed = keep_existing
                    ? ::renameat2(AT_FDCWD, staged.tmp.c_str(), AT_FDCWD, staged.path.c_str(), RENAME_NOREPLACE)
                    : ::rename(staged.tmp.c_str(), staged.path.c_str());
  if (renamed != 0) {
    int err = errno;
    (void)::unlink(staged.tmp.c_str());
    return fail(os_error(err));
  }
  return {};
}

}  // namespace

Result<ReplaceReport> replace_file_flushed(const std::filesystem::path& given, std::string_view bytes,
                                           const ReplaceOptions& options) {
  ReplaceReport report;
  StagedFile staged = CV_TRY(stage_file(given, bytes, options, report));
  CV_TRY(close_staged(staged, ::fsync(staged.fd) == 0 ? Status{} : fail(os_error(errno))));
  CV_TRY(rename_staged(staged, options.keep_existing));
  sync_directory(staged.path.parent_path());
  return report;
}

Result<std::optional<FileAttributes>> kept_attributes(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<FileAttributes>();
    return fail(os_error(errno));
  }
  if (!S_ISREG(st.st_mode)) return std::optional<FileAttributes>();
  FileAttributes kept{st.st_mode & 07777, std::nullopt, st.st_gid};
  if (st.st_uid != ::geteuid()) kept.owner = st.st_uid;
  return std::optional<FileAttributes>(kept);
}

Status write_new_file_unflushed(const std::filesystem::path& path, std::string_view bytes,
                                const std::optional<FileAttributes>& attributes) {
  int fd = -1;
  if (attributes) {
    ReplaceReport report;
    fd = CV_TRY(create_temp(path, attributes->mode, attributes->owner, attributes->group, report,
                            attributes->group.has_value()));
  } else {
    fd = CV_TRY(create_new_file(path, kUsualFileMode));
  }
  Status written = write_all(fd, bytes);
  if (::close(fd) != 0 && written) written = fail(os_error(errno));
  if (!written) (void)::unlink(path.c_str());
  return written;
}

Status sync_file_system(const std::filesystem::path& path) {
  int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  int rc = ::syncfs(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return fail(os_error(err));
  return {};
}

Status replace_files_batched(std::span<const FileReplacement> files, const ReplaceOptions& options) {
  auto writing = [](const std::filesystem::path& path, Error error) {
    return std::unexpected(std::move(error).context("writing " + path.string()));
  };
  std::vector<StagedFile> staged;
  staged.reserve(files.size());
  auto drop_staged = [&](std::size_t from) {
    for (std::size_t i = from; i < staged.size(); ++i) {
      if (staged[i].fd >= 0) ::close(staged[i].fd);
      (void)::unlink(staged[i].tmp.c_str());
    }
  };
  // A path given twice gets its last bytes, as writing the files in turn
  // would leave it (and shares one temporary name).
  std::vector<std::string> keys;
  keys.reserve(files.size());
  std::unordered_map<std::string_view, std::size_t> last;
  for (std::size_t i = 0; i < files.size(); ++i) last[keys.emplace_back(files[i].path.lexically_normal().native())] = i;
  ReplaceReport report;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& file = files[i];
    if (last[keys[i]] != i) continue;
    auto one = stage_file(file.path, file.bytes, options, report);
    if (!one) {
      drop_staged(0);
      return writing(file.path, std::move(one.error()));
    }
    staged.push_back(std::move(*one));
  }
  if (staged.empty()) return {};
  // One flush per file system makes every temporary durable: one journal
  // commit for the batch, where a flush per file costs one each. A batch
  // can cross a mount point, so each file system the files are on is
  // flushed.
  Status flushed;
  std::size_t failed = 0;
  std::unordered_set<dev_t> devices;
  for (std::size_t i = 0; i < staged.size() && flushed; ++i) {
    struct stat st {};
    if (::fstat(staged[i].fd, &st) != 0 || (devices.insert(st.st_dev).second && ::syncfs(staged[i].fd) != 0)) {
      flushed = fail(os_error(errno));
      failed = i;
    }
  }
  for (std::size_t i = 0; i < staged.size(); ++i) {
    Status closed = close_staged(staged[i], flushed);
    if (!closed && flushed) {
      flushed = std::move(closed);
      failed = i;
    }
  }
  if (!flushed) {
    drop_staged(0);
    return writing(staged[failed].path, std::move(flushed.error()));
  }
  std::unordered_set<std::string> dirs;
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (auto renamed = rename_staged(staged[i]); !renamed) {
      drop_staged(i + 1);
      for (const auto& dir : dirs) sync_directory(dir);
      return writing(staged[i].path, std::move(renamed.error()));
    }
    dirs.insert(staged[i].path.parent_path().native());
  }
  for (const auto& dir : dirs) sync_directory(dir);
  return {};
}

Status write_new_file_flushed(const std::filesystem::path& path, std::string_view bytes, std::uint32_t mode) {
  (void)::unlink(path.c_str());
  ReplaceReport report;
  int fd = CV_TRY(create_temp(path, mode, std::nullopt, std::nullopt, report, false));
  Status written = write_and_sync(fd, bytes);
  if (::close(fd) != 0 && written) written = fail(os_error(errno));
  if (!written) (void)::unlink(path.c_str());
  return written;
}

}  // namespace cv::core
