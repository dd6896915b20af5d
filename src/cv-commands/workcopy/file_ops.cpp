/*
 * Implements FileOps on open directory descriptors. Each operation splits its path into a parent
 * directory and a final name with parent_of and opens that parent below the held root without
 * following links. It then calls the matching core "_at" function on the name, and errors gain a
 * context naming the whole path. look classifies the entry and reads it only as far as asked,
 * checking again on the open descriptor. move_where_nothing_is builds on rename and look. The
 * hooks do nothing, and real_file_ops hands out one shared instance.
 */
#include "cv-commands/workcopy/file_ops.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "cv-core/digest.hpp"
#include "cv-core/files.hpp"
#include "cv-core/io.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

namespace {

// Wraps an errno value as a core error and prefixes the operation's context.
core::Error os_error_at(int err, std::string context) {
  return core::Error(core::os_error(err)).context(std::move(context));
}

// The open directory that holds `at` (its own directory when `at` is a
// name in it, else one opened below that for this call), and the entry's
// name in it.
struct Parent {
  // Used only when base is null: the parent opened below the root for this one call.
  core::DirBelow opened;
  const core::Dir* base = nullptr;  // `at`'s own directory, when `at` is a name in it
  std::string name;
  // A name directly in the root always counts as open, since the root is already held.
  core::Way way() const { return base ? core::Way::open : opened.way; }
  const core::Dir* dir() const { return base ? base : &opened.dir; }
};

// split_last splits rel at its last "/". A single name uses the root itself with nothing opened.
// Any deeper path opens its parent with create false, so a missing parent comes back as
// Way::missing and a link or file on the way as Way::blocked, not as an error. An empty rel has an
// empty name and still goes through open_dir_below, and look treats that empty name as other.
core::Result<Parent> parent_of(const Below& at) {
  const auto [dir, name] = core::split_last(at.rel);
  Parent parent;
  parent.name = name;
  if (dir.empty() && !name.empty()) {
    parent.base = &at.dir;
    return parent;
  }
  parent.opened = CV_TRY(core::open_dir_below(at.dir, dir, /*create=*/false));
  return parent;
}

// The parent directory of `at`, open, or the error `context` names.
core::Result<Parent> open_parent(const Below& at, std::string_view context) {
  // Unlike parent_of, a missing or blocked parent is an error here: way_error names the blocker or
  // gives ENOENT.
  auto parent = parent_of(at);
  if (!parent) return core::fail(std::move(parent).error().context(std::string(context)));
  if (parent->way() != core::Way::open)
    return core::fail(way_error(at.dir, parent->opened).context(std::string(context)));
  return parent;
}

std::string writing(const Below& at) { return fmt::format("writing {}", at.path().string()); }

}  // namespace

// core::open_directory is given the whole path, so links in the root's own path are followed; only
// paths below it are resolved without links.
core::Result<core::Dir> open_root(const fs::path& dir) {
  auto opened = core::open_directory(dir);
  if (!opened) return core::fail(std::move(opened).error().context(fmt::format("reading {}", dir.string())));
  return opened;
}

// The blocker is joined onto the base path for the message. Any way that is not blocked is
// reported as a missing entry, ENOENT.
core::Error way_error(const core::Dir& base, const core::DirBelow& way) {
  if (way.way == core::Way::blocked)
    return core::Error(fmt::format("{} is {}", (base.path() / way.blocker).string(),
                                   way.blocker_is_link ? "a symbolic link" : "not a directory"));
  return core::Error(core::os_error(ENOENT));
}

// An empty rel names the directory itself, so nothing is appended.
fs::path Below::path() const { return rel.empty() ? dir.path() : dir.path() / rel; }

// The same digest that look gives a regular file holding these bytes, so states compare equal.
FileState state_of_text(std::string_view text) { return FileState::file(core::sha256_hex(text)); }

// The error context says "creating" or "reading" according to create.
core::Result<core::DirBelow> FileOps::open_dir(const Below& at, bool create) {
  auto opened = core::open_dir_below(at.dir, at.rel, create);
  if (!opened)
    return core::fail(std::move(opened).error().context(
        fmt::format("{} {}", create ? "creating" : "reading", at.path().string())));
  return opened;
}

core::Status FileOps::replace_flushed(const Below& at, std::string_view bytes) {
  const std::string context = writing(at);
  Parent parent = CV_TRY(open_parent(at, context));
  core::ReplaceOptions options;
  // keep_attributes keeps the replaced file's mode on the new file.
  options.keep_attributes = true;
  auto replaced = core::replace_file_at(*parent.dir(), parent.name, bytes, options);
  if (!replaced) return core::fail(std::move(replaced).error().context(context));
  return {};
}

core::Status FileOps::write_new_unflushed(const Below& at, std::string_view bytes,
                                          const std::optional<core::FileAttributes>& attributes) {
  const std::string context = writing(at);
  Parent parent = CV_TRY(open_parent(at, context));
  auto written = core::write_new_file_at(*parent.dir(), parent.name, bytes, attributes);
  if (!written) return core::fail(std::move(written).error().context(context));
  return {};
}

// tried is filled with the temporary name that was attempted, so the error names that file rather
// than dir.
core::Result<core::HeldTemp> FileOps::write_temp(const core::Dir& dir, std::string_view bytes,
                                                 const core::FileAttributes& attributes, core::Flush flush) {
  fs::path tried;
  auto temp = core::write_temp_file(dir, bytes, attributes, flush, core::process_temp_names(), &tried);
  if (!temp) return core::fail(std::move(temp).error().context(fmt::format("writing {}", tried.string())));
  return temp;
}

// A missing or blocked parent means nothing of the tree is there, so it is success. A failure to
// split or open the parent is still an error.
core::Status FileOps::remove(const Below& at) {
  const std::string context = fmt::format("removing {}", at.path().string());
  auto parent = parent_of(at);
  if (!parent) return core::fail(std::move(parent).error().context(context));
  if (parent->way() != core::Way::open) return {};  // nothing of the tree there
  auto removed = core::remove_at(*parent->dir(), parent->name);
  if (!removed) return core::fail(std::move(removed).error().context(context));
  return {};
}

// A default Status is success and stays so when the parent is not open. A parent_of failure is
// moved into removed, so both error paths get the one "removing" context.
core::Status FileOps::remove_all(const Below& at) {
  auto parent = parent_of(at);
  core::Status removed;
  if (!parent)
    removed = std::unexpected(std::move(parent).error());
  else if (parent->way() == core::Way::open)
    removed = core::remove_tree_at(*parent->dir(), parent->name);
  if (!removed) return core::fail(std::move(removed).error().context(fmt::format("removing {}", at.path().string())));
  return {};
}

// Both parents are opened before anything moves, so if either open fails, neither path is touched.
core::Result<core::RenameResult> FileOps::rename(const Below& from, const Below& to, core::RenameMode mode) {
  const std::string context = mode == core::RenameMode::exchange
                                  ? fmt::format("exchanging {} and {}", from.path().string(), to.path().string())
                                  : fmt::format("moving {} to {}", from.path().string(), to.path().string());
  Parent a = CV_TRY(open_parent(from, context));
  Parent b = CV_TRY(open_parent(to, context));
  auto renamed = core::rename_at(*a.dir(), a.name, *b.dir(), b.name, mode);
  if (!renamed) return core::fail(std::move(renamed).error().context(context));
  return renamed;
}

// Every failure, including a missing parent or a directory that is not empty, is reported only as
// false.
bool FileOps::remove_empty_directory(const Below& at) {
  auto parent = parent_of(at);
  return parent && parent->way() == core::Way::open && core::remove_empty_dir_at(*parent->dir(), parent->name);
}

core::Status FileOps::sync(const core::Dir& dir) {
  auto synced = core::sync_file_system(dir);
  if (!synced)
    return core::fail(std::move(synced).error().context(fmt::format("flushing {} to disk", dir.path().string())));
  return {};
}

void FileOps::sync_renames(const core::Dir& dir) { core::sync_directory(dir); }

// Checks run in order. A missing parent gives nothing, and a blocked way or empty name gives
// other. No status means nothing, and a link gives its target's digest unless only the status is
// asked. Any other non-regular entry gives other, and a status-only request gives a file with an
// empty digest. Only then is the file opened and read.
core::Result<Look> FileOps::look(const Below& at, Reading reading) {
  const std::string context = fmt::format("reading {}", at.path().string());
  auto failed = [&](int err) { return core::fail(os_error_at(err, context)); };
  Look look;
  auto parent = parent_of(at);
  if (!parent) return core::fail(std::move(parent).error().context(context));
  if (parent->way() == core::Way::missing) return look;
  if (parent->way() == core::Way::blocked || parent->name.empty()) {
    look.state = FileState::other();
    return look;
  }
  const core::Dir& dir = *parent->dir();
  auto st = core::status_at(dir, parent->name);
  if (!st) return core::fail(std::move(st).error().context(context));
  if (!*st) return look;
  look.st = **st;
  if (S_ISLNK(look.st.st_mode)) {
    look.state = FileState::link({});
    if (reading != Reading::status) {
      auto target = core::read_link_at(dir, parent->name);
      if (!target) return core::fail(std::move(target).error().context(context));
      look.state.digest = core::sha256_hex(*target);
    }
    return look;
  }
  if (!S_ISREG(look.st.st_mode)) {
    look.state = FileState::other();
    return look;
  }
  if (reading == Reading::status) {
    look.state = FileState::file({});
    return look;
  }
  // Opened without blocking and never through a link: what is there now
  // may have changed since its status was taken.
  const int fd = ::openat(dir.fd(), parent->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Look{} also clears the status taken earlier, so a file gone since then looks as if nothing
    // was there.
    if (errno == ENOENT) return Look{};
    // A file this process may not read, a socket, a link made meanwhile:
    // nothing a digest stands for.
    if (errno == EACCES || errno == EPERM || errno == ENXIO || errno == ELOOP) {
      look.state = FileState::other();
      return look;
    }
    return failed(errno);
  }
  // The status is taken again on the descriptor, since the entry opened may differ from the one
  // examined by name.
  if (::fstat(fd, &look.st) != 0) {
    const int err = errno;
    ::close(fd);
    return failed(err);
  }
  if (!S_ISREG(look.st.st_mode)) {
    ::close(fd);
    look.state = FileState::other();
    return look;
  }
  auto read = core::read_fd_to_end(fd, look.text);
  if (!read) return core::fail(std::move(read).error().context(context));
  // The digest is always taken from the bytes read; the bytes are kept only for Reading::text,
  // which an empty string replaces otherwise.
  look.state = state_of_text(look.text);
  if (reading != Reading::text) look.text = std::string();
  return look;
}

core::TempNames& FileOps::temp_names() { return core::process_temp_names(); }

std::chrono::system_clock::time_point FileOps::now() { return std::chrono::system_clock::now(); }

// The three hooks do nothing here; an override runs at these moments.
void FileOps::file_read(const fs::path&) {}

void FileOps::staging_started(const fs::path&) {}

void FileOps::file_placed(const fs::path&) {}

// A function-local static, so every caller shares one instance, built on first use.
FileOps& real_file_ops() {
  static FileOps ops;
  return ops;
}

// The rename is tried with no_replace first. If the file system reports that mode unsupported, to
// is looked at and, if it is missing, a replacing rename follows. Any other result counts as
// something already at to, and false is returned with nothing moved.
core::Result<bool> move_where_nothing_is(FileOps& ops, const Below& from, const Below& to) {
  switch (CV_TRY(ops.rename(from, to, core::RenameMode::no_replace))) {
    case core::RenameResult::done:
      return true;
    case core::RenameResult::unsupported:
      if (!CV_TRY(ops.look(to, Reading::status)).state.missing()) return false;
      CV_TRY(ops.rename(from, to, core::RenameMode::replace));
      return true;
    default:
      return false;
  }
}

}  // namespace cv::commands
