/*
 * Builds ustar archives of regular files in memory and gzip-compresses them with one zlib deflate
 * call.
 */
#include "support/tar_gz.hpp"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace cv::testing {

std::string gzip_bytes(const std::string& bytes) {
  z_stream z{};
  // Window bits of 16 + MAX_WBITS make zlib write a gzip wrapper rather than a zlib one.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // The buffer is sized from deflateBound plus slack, so one Z_FINISH call must end the stream,
  // and any other result throws.
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string make_tar(const std::map<std::string, std::string>& files) {
  std::string tar;
  for (const auto& [path, content] : files) {
    char h[512] = {};
    // Longer paths are cut at 100 bytes. The mode is 0644, uid, gid and mtime are 0, and the type
    // is '0' (regular file).
    std::strncpy(h, path.c_str(), 100);
    std::snprintf(h + 100, 8, "%07o", 0644);
    std::snprintf(h + 108, 8, "%07o", 0);
    std::snprintf(h + 116, 8, "%07o", 0);
    std::snprintf(h + 124, 12, "%011zo", content.size());
    std::snprintf(h + 136, 12, "%011o", 0);
    h[156] = '0';
    std::memcpy(h + 257, "ustar\0" "00", 8);
    // The checksum field counts as eight spaces while all 512 bytes are summed, and then holds six
    // octal digits and a NUL.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    tar.append(h, 512);
    tar += content;
    // Content is padded to a whole block: a 700-byte file gets (512 - 188) % 512 = 324 zero bytes,
    // and an empty file gets none.
    tar.append((512 - content.size() % 512) % 512, '\0');
  }
  tar.append(1024, '\0');
  return tar;
}

std::string make_tar_gz(const std::map<std::string, std::string>& files) { return gzip_bytes(make_tar(files)); }

}  // namespace cv::testing
