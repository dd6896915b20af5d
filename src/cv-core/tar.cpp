#include "cv-core/tar.hpp"

#include <zlib.h>

#include <cstdint>
#include <optional>

#include <fmt/format.h>

namespace cv::core {
namespace {

constexpr std::size_t kBlock = 512;

Error corrupt(std::string_view reason) { return Error(fmt::format("corrupt tar archive: {}", reason)); }

// A numeric header field: octal digits between optional spaces and NULs, or
// the base-256 form (first byte with its high bit set) of GNU tar.
std::optional<std::uint64_t> header_number(std::string_view field) {
  if (!field.empty() && (static_cast<unsigned char>(field[0]) & 0x80)) {
    if (static_cast<unsigned char>(field[0]) & 0x40) return std::nullopt;  // negative
    std::uint64_t value = static_cast<unsigned char>(field[0]) & 0x3f;
    for (std::size_t i = 1; i < field.size(); ++i) {
      if (value > (UINT64_MAX >> 8)) return std::nullopt;
      value = (value << 8) | static_cast<unsigned char>(field[i]);
    }
    return value;
  }
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  std::uint64_t value = 0;
  bool digits = false;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (value > (UINT64_MAX >> 3)) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
    digits = true;
  }
  for (; i < field.size(); ++i)
    if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
  if (!digits) return std::nullopt;
  return value;
}

// The text of a NUL-padded field.
std::string_view field_text(std::string_view field) {
  auto nul = field.find('\0');
  return nul == std::string_view::npos ? field : field.substr(0, nul);
}

bool checksum_matches(std::string_view header) {
  auto recorded = header_number(header.substr(148, 8));
  if (!recorded) return false;
  std::uint64_t unsigned_sum = 0;
  std::int64_t signed_sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    unsigned char c = (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    unsigned_sum += c;
    signed_sum += static_cast<signed char>(c);
  }
  return *recorded == unsigned_sum || static_cast<std::int64_t>(*recorded) == signed_sum;
}

// The "path" of a PAX extended header ("{length} {key}={value}\n" records).
Result<std::optional<std::string>> pax_path(std::string_view data) {
  std::optional<std::string> path;
  while (!data.empty()) {
    std::size_t space = data.find(' ');
    if (space == std::string_view::npos || space == 0 || space > 20) return fail(corrupt("bad extended header"));
    std::uint64_t length = 0;
    for (char c : data.substr(0, space)) {
      if (c < '0' || c > '9') return fail(corrupt("bad extended header"));
      length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (length <= space + 1 || length > data.size() || data[length - 1] != '\n')
      return fail(corrupt("bad extended header"));
    std::string_view record = data.substr(space + 1, length - space - 2);
    std::size_t eq = record.find('=');
    if (eq == std::string_view::npos) return fail(corrupt("bad extended header"));
    if (record.substr(0, eq) == "path") path = std::string(record.substr(eq + 1));
    data.remove_prefix(length);
  }
  return path;
}

}  // namespace

Result<std::string> gunzip(std::string_view bytes) {
  std::string out;
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return fail("gzip: cannot start the decoder");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(0);
  std::size_t fed = 0;
  char buf[65536];
  for (;;) {
    if (z.avail_in == 0 && fed < bytes.size()) {
      std::size_t n = std::min<std::size_t>(bytes.size() - fed, 1u << 30);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
      z.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    int rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
    if (rc == Z_STREAM_END) {
      if (z.avail_in == 0 && fed == bytes.size()) break;
      inflateReset(&z);  // the next member
      continue;
    }
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && fed == bytes.size()) {
      inflateEnd(&z);
      return fail("gzip: unexpected end of stream");
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      std::string reason = z.msg ? z.msg : "invalid data";
      inflateEnd(&z);
      return fail(fmt::format("gzip: {}", reason));
    }
  }
  inflateEnd(&z);
  return out;
}

Status read_tar(std::string_view bytes, const std::function<Status(const TarEntry&)>& visit) {
  std::optional<std::string> long_name, pax_name;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < kBlock) return fail(corrupt("truncated header"));
    std::string_view header = bytes.substr(at, kBlock);
    if (header.find_first_not_of('\0') == std::string_view::npos) break;  // end of archive
    if (!checksum_matches(header)) return fail(corrupt("header checksum mismatch"));
    auto size = header_number(header.substr(124, 12));
    if (!size) return fail(corrupt("bad size field"));
    at += kBlock;
    if (*size > bytes.size() - at) return fail(corrupt("entry extends past the end of the archive"));
    std::string_view data = bytes.substr(at, *size);
    std::uint64_t padded = (*size + kBlock - 1) / kBlock * kBlock;
    if (padded > bytes.size() - at) return fail(corrupt("truncated archive"));
    at += padded;

    char type = header[156] == '\0' ? '0' : header[156];
    switch (type) {
      case 'L':
        long_name = std::string(field_text(data));
        continue;
      case 'x': {
        auto path = CV_TRY(pax_path(data));
        if (path) pax_name = std::move(path);
        continue;
      }
      case 'K':
      case 'g':
        continue;
      default:
        break;
    }
    TarEntry entry;
    entry.type = type;
    entry.data = data;
    if (pax_name) {
      entry.path = std::move(*pax_name);
    } else if (long_name) {
      entry.path = std::move(*long_name);
    } else {
      std::string_view name = field_text(header.substr(0, 100));
      std::string_view prefix;
      if (header.substr(257, 6) == std::string_view("ustar\0", 6)) prefix = field_text(header.substr(345, 155));
      entry.path = prefix.empty() ? std::string(name) : fmt::format("{}/{}", prefix, name);
    }
    pax_name.reset();
    long_name.reset();
    CV_TRY(visit(entry));
  }
  return {};
}

}  // namespace cv::core
