#include "cv-commands/workcopy/file_ops.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "cv-core/io.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

namespace {

core::Error os_error_at(int err, std::string context) { return core::Error(core::os_error(err)).context(std::move(context)); }

}  // namespace

core::Status FileOps::create_directories(const fs::path& dir) {
  auto made = core::make_dirs_default_mode(dir);
  if (!made) return core::fail(std::move(made).error().context(fmt::format("creating {}", dir.string())));
  return {};
}

core::Status FileOps::replace_flushed(const fs::path& path, std::string_view bytes) {
  core::ReplaceOptions options;
  options.keep_attributes = true;
  options.create_parents = false;
  auto replaced = core::replace_file_flushed(path, bytes, options);
  if (!replaced) return core::fail(std::move(replaced).error().context(fmt::format("writing {}", path.string())));
  return {};
}

core::Status FileOps::write_new_unflushed(const fs::path& path, std::string_view bytes,
                                          const std::optional<core::FileAttributes>& attributes) {
  auto written = core::write_new_file_unflushed(path, bytes, attributes);
  if (!written) return core::fail(std::move(written).error().context(fmt::format("writing {}", path.string())));
  return {};
}

core::Status FileOps::replace_batched(std::span<const core::FileReplacement> files) {
  return core::replace_files_batched(files, {.keep_attributes = true, .create_parents = false});
}

core::Status FileOps::remove(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    return core::fail(os_error_at(errno, fmt::format("removing {}", path.string())));
  return {};
}

core::Status FileOps::remove_all(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return core::fail(os_error_at(ec.value(), fmt::format("removing {}", path.string())));
  return {};
}

core::Status FileOps::rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return core::fail(os_error_at(errno, fmt::format("moving {} to {}", from.string(), to.string())));
  return {};
}

core::Result<core::RenameResult> FileOps::rename_no_replace(const fs::path& from, const fs::path& to) {
  auto moved = core::rename_no_replace(from, to);
  if (!moved)
    return core::fail(std::move(moved).error().context(fmt::format("moving {} to {}", from.string(), to.string())));
  return moved;
}

core::Result<core::RenameResult> FileOps::exchange(const fs::path& a, const fs::path& b) {
  auto swapped = core::exchange_entries(a, b);
  if (!swapped)
    return core::fail(std::move(swapped).error().context(fmt::format("exchanging {} and {}", a.string(), b.string())));
  return swapped;
}

bool FileOps::remove_empty_directory(const fs::path& dir) { return ::rmdir(dir.c_str()) == 0; }

core::Status FileOps::sync(const fs::path& dir) {
  auto synced = core::sync_file_system(dir);
  if (!synced) return core::fail(std::move(synced).error().context(fmt::format("flushing {} to disk", dir.string())));
  return {};
}

core::TempNames& FileOps::temp_names() { return core::process_temp_names(); }

void FileOps::file_read(const fs::path&) {}

void FileOps::staging_started(const fs::path&) {}

void FileOps::file_placed(const fs::path&) {}

FileOps& real_file_ops() {
  static FileOps ops;
  return ops;
}

}  // namespace cv::commands
