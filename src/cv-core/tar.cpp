#include "cv-core/tar.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <array>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "cv-core/text.hpp"

namespace cv::core {
namespace {

constexpr std::size_t kTarBlock = 512;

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
  for (std::size_t i = 0; i < kTarBlock; ++i) {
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

// The inflated bytes of a gzip stream, produced as they are asked for.
class Inflater {
 public:
  explicit Inflater(std::string_view in) : in_(in) {}
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (started_) inflateEnd(&z_);
  }

  Status start() {
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) return fail("gzip: cannot start the decoder");
    started_ = true;
    return {};
  }

  // Reads the stream to its end, discarding what it inflates, so that a
  // damaged or cut stream is found; gives how many bytes that was, or
  // stops once they pass `limit`.
  Result<std::uint64_t> drain(std::uint64_t limit) {
    std::uint64_t drained = buf_.size() - pos_;
    buf_.clear();
    pos_ = 0;
    while (drained <= limit) {
      CV_TRY(fill(1u << 16));
      if (buf_.empty()) break;
      drained += buf_.size();
      buf_.clear();
    }
    return drained;
  }

  // The next `n` bytes of the stream, fewer only at its end; valid until
  // the next call.
  Result<std::string_view> take(std::size_t n) {
    CV_TRY(fill(n));
    const std::size_t got = std::min(n, buf_.size() - pos_);
    std::string_view out(buf_.data() + pos_, got);
    pos_ += got;
    return out;
  }

 private:
  Status fill(std::size_t want) {
    if (buf_.size() - pos_ >= want) return {};
    buf_.erase(0, pos_);  // what was taken is never asked for again
    pos_ = 0;
    while (buf_.size() < want && !ended_) {
      if (z_.avail_in == 0 && fed_ < in_.size()) {
        const std::size_t n = std::min<std::size_t>(in_.size() - fed_, 1u << 30);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in_.data() + fed_));
        z_.avail_in = static_cast<uInt>(n);
        fed_ += n;
      }
      const std::size_t old = buf_.size();
      // zlib counts in 32 bits: a larger want is filled in several rounds.
      const std::size_t room =
          std::min<std::size_t>(std::max<std::size_t>(want - old, 1u << 16), std::numeric_limits<uInt>::max());
      buf_.resize(old + room);
      z_.next_out = reinterpret_cast<Bytef*>(buf_.data() + old);
      z_.avail_out = static_cast<uInt>(room);
      const int rc = inflate(&z_, Z_NO_FLUSH);
      buf_.resize(old + room - z_.avail_out);
      if (rc == Z_STREAM_END) {
        if (z_.avail_in == 0 && fed_ == in_.size())
          ended_ = true;
        else
          inflateReset(&z_);  // the next member
        continue;
      }
      if (rc == Z_BUF_ERROR && z_.avail_in == 0 && fed_ == in_.size()) return fail("gzip: unexpected end of stream");
      if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(fmt::format("gzip: {}", z_.msg ? z_.msg : "invalid data"));
    }
    return {};
  }

  z_stream z_{};
  std::string_view in_;
  std::size_t fed_ = 0;
  std::string buf_;
  std::size_t pos_ = 0;
  bool started_ = false;
  bool ended_ = false;
};

Error over_limit(std::string_view path, std::string_view what) {
  return Error(fmt::format("archive entry {} {}", quote_text(path), what));
}

}  // namespace

Status read_tar_gz(std::string_view bytes, const TarLimits& limits,
                   const std::function<Status(const TarEntry&)>& visit) {
  Inflater in(bytes);
  CV_TRY(in.start());
  std::optional<std::string> long_name, pax_name;
  std::uint64_t total = 0;  // inflated bytes so far, headers and padding counted
  std::array<char, kTarBlock> block;
  for (;;) {
    std::string_view taken = CV_TRY(in.take(kTarBlock));
    if (taken.empty()) break;  // the stream ends without a zero block
    if (taken.size() < kTarBlock) return fail(corrupt("truncated header"));
    std::copy(taken.begin(), taken.end(), block.begin());
    const std::string_view header(block.data(), block.size());
    if (header.find_first_not_of('\0') == std::string_view::npos) {
      // The end of the archive; the rest of the stream (padding) must still
      // be whole.
      total += kTarBlock;
      const std::uint64_t room = total > limits.max_total ? 0 : limits.max_total - total;
      if (CV_TRY(in.drain(room)) > room)
        return fail(fmt::format("the archive passes {} bytes unpacked", limits.max_total));
      break;
    }
    if (!checksum_matches(header)) return fail(corrupt("header checksum mismatch"));
    auto size = header_number(header.substr(124, 12));
    if (!size) return fail(corrupt("bad size field"));
    const char type = header[156] == '\0' ? '0' : header[156];

    // The entry's path: what the records before it said, else its header's.
    auto own_path = [&] {
      std::string_view name = field_text(header.substr(0, 100));
      std::string_view prefix;
      if (header.substr(257, 6) == std::string_view("ustar\0", 6)) prefix = field_text(header.substr(345, 155));
      return prefix.empty() ? std::string(name) : fmt::format("{}/{}", prefix, name);
    };
    const bool described = type != 'L' && type != 'x' && type != 'K' && type != 'g';
    std::string path = described && pax_name ? *pax_name : described && long_name ? *long_name : own_path();

    // Bounds first: nothing of the entry is inflated before they pass.
    total += kTarBlock;
    if (*size > limits.max_entry)
      return fail(over_limit(path, fmt::format("is {} bytes, more than the {} bytes one entry may hold", *size,
                                               limits.max_entry)));
    const std::uint64_t padded = (*size + kTarBlock - 1) / kTarBlock * kTarBlock;
    if (total > limits.max_total || padded > limits.max_total - total)
      return fail(over_limit(path, fmt::format("takes the archive past {} bytes unpacked", limits.max_total)));
    total += padded;
    std::string_view data = CV_TRY(in.take(static_cast<std::size_t>(padded)));
    if (data.size() < *size) return fail(corrupt("entry extends past the end of the archive"));
    if (data.size() < padded) return fail(corrupt("truncated archive"));
    data = data.substr(0, static_cast<std::size_t>(*size));

    switch (type) {
      case 'L':
        long_name = std::string(field_text(data));
        continue;
      case 'x': {
        auto pax = CV_TRY(pax_path(data));
        if (pax) pax_name = std::move(pax);
        continue;
      }
      case 'K':
      case 'g':
        continue;
      default:
        break;
    }
    pax_name.reset();
    long_name.reset();
    CV_TRY(visit(TarEntry{std::move(path), type, data}));
  }
  return {};
}

}  // namespace cv::core
