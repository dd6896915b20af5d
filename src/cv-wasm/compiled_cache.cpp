/*
 * Builds, checks, reads and writes the files of the on-disk cache of compiled module code. A file
 * is a 76-byte header (magic, layout version, module digest, payload SHA-256) followed by the
 * engine's payload. compiled_file_content lays the header out and compiled_file_payload checks
 * each field against the expected module before returning a view into the same content.
 * compiled_file_name and engine_fingerprint name the file, so code built under another engine
 * setup lands under another name. read_compiled_file and write_compiled_file do the I/O, and what
 * is read must pass compiled_file_payload before the engine may see it.
 */
#include "cv-wasm/compiled_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "cv-core/digest.hpp"
#include "cv-core/file_write.hpp"
#include "cv-core/io.hpp"

namespace cv::wasm {

namespace {

// The explicit length keeps the trailing NUL, so the magic is 8 bytes.
constexpr std::string_view kMagic{"cvcwasm\0", 8};
// 8 + 4 + 32 + 32 = 76: layout version at offset 8, module digest at 12, payload digest at 44,
// payload from 76.
constexpr std::size_t kHeaderSize = kMagic.size() + 4 + 32 + 32;

}  // namespace

std::uint64_t engine_fingerprint(std::string_view engine_version, std::string_view engine_settings,
                                 std::uint64_t memory_limit) {
  // Each input sits on its own labelled line, so changing any of the four changes the hashed text
  // and so the fingerprint.
  return core::siphash13_zero_key(fmt::format("engine {}\nsettings {}\nformat {}\nmemory limit {}\n", engine_version,
                                              engine_settings, kCompiledFormat, memory_limit));
}

std::string compiled_file_name(const ModuleId& id, std::uint64_t fingerprint) {
  // {:016x} zero-pads to 16 hex digits: 0x2a gives "000000000000002a", so names of one module
  // differ only in this fixed-width field.
  return fmt::format("{}-{:016x}.cwasm", id.hex(), fingerprint);
}

std::string compiled_file_content(const ModuleId& id, std::string_view payload) {
  std::string out;
  out.reserve(kHeaderSize + payload.size());
  out += kMagic;
  // Little-endian: byte i holds bits 8i to 8i+7, so layout 1 is written as 01 00 00 00.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((kCompiledFormat >> (8 * i)) & 0xff);
  out.append(reinterpret_cast<const char*>(id.digest.data()), id.digest.size());
  auto digest = core::sha256(payload);
  out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  out += payload;
  return out;
}

std::optional<std::string_view> compiled_file_payload(std::string_view content, const ModuleId& id) {
  if (content.size() < kHeaderSize || content.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  std::string_view rest = content.substr(kMagic.size());
  std::uint32_t format = 0;
  // Reads bytes 3 down to 0 to undo the little-endian order of compiled_file_content.
  for (int i = 3; i >= 0; --i) format = format << 8 | static_cast<std::uint8_t>(rest[static_cast<std::size_t>(i)]);
  if (format != kCompiledFormat) return std::nullopt;
  rest.remove_prefix(4);
  // The size check above guarantees at least 76 bytes, so both 32-byte comparisons stay inside the
  // content.
  if (std::memcmp(rest.data(), id.digest.data(), 32) != 0) return std::nullopt;
  std::string_view payload = content.substr(kHeaderSize);
  auto digest = core::sha256(payload);
  // An empty payload is refused even when its digest matches, so the engine is never handed zero
  // bytes to load.
  if (std::memcmp(rest.data() + 32, digest.data(), 32) != 0 || payload.empty()) return std::nullopt;
  return payload;
}

std::optional<std::string> read_compiled_file(const std::filesystem::path& path) {
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO from blocking the open;
  // fstat below then refuses anything that is not a regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on every return path below.
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close_fd{fd};
  struct stat st {};
  // Native code runs only from files of the user's own.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  // Read, not mapped: the bytes checked are the bytes loaded, whatever
  // happens to the file meanwhile.
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  // Reads exactly the size fstat reported, retrying on EINTR; a read error, or end of file before
  // that size, gives nothing.
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

PluginResult<void> write_compiled_file(const std::filesystem::path& path, std::string_view content) {
  // Clears leftover temporary files beside the target before creating a new one.
  core::remove_stale_temps(path.parent_path());
  std::filesystem::path tried;
  // Mode 0600, and the data is flushed before the rename, so the final name only ever holds
  // complete content; `tried` receives the temporary path for the error.
  auto temp = core::write_temp_file(path.parent_path(), content, core::FileAttributes{.mode = 0600}, core::Flush::now,
                                    core::process_temp_names(), &tried);
  if (!temp) return std::unexpected(PluginError::cache(tried, temp.error().message()));
  // rename replaces whatever holds the name, a link included, instead of writing through it; on
  // failure the temporary file stays.
  if (::rename(temp->path().c_str(), path.c_str()) != 0)
    return std::unexpected(PluginError::cache(path, core::os_error(errno).message()));
  return {};
}

}  // namespace cv::wasm
