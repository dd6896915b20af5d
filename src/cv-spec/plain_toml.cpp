/*
 * Turns a JSON object tree into TOML text: the plain keys of each table first, as key = value
 * lines, then nested tables under [a.b] headers and arrays of tables under [[a.b]] headers. A
 * single Writer template runs twice over the same tree. The first run uses Measure, which only
 * counts characters; the second writes into a std::string reserved to that count. Writer keeps the
 * header path as a stack of key pointers, pushing a key before it descends and popping it
 * afterwards. A fault (invalid UTF-8, a null, an unsigned value above the int64 range) stops the
 * run, and its message is returned.
 */
#include "cv-spec/plain_toml.hpp"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "cv-core/utf8.hpp"
#include "cv-spec/canonical.hpp"

namespace cv::spec {
namespace {

using Fault = std::unexpected<std::string>;

// 1 << 20 is 1 MiB; a measured text at or above this size makes write_plain_toml call malloc_trim
// before it reserves the output.
constexpr std::size_t kHandBackBefore = std::size_t{1} << 20;

// An array is a table array only if it is non-empty and every element is an object, so [] or [{},
// 1] stays an inline value.
bool is_table_array(const core::Json& value) {
  if (!value.is_array() || value.empty()) return false;
  for (const auto& element : value)
    if (!element.is_object()) return false;
  return true;
}

// Header entries go after all plain keys of a table, because in TOML every key line after a header
// belongs to that header's table.
bool is_header_entry(const core::Json& value) { return value.is_object() || is_table_array(value); }

// What a writer would append, counted: the text is then allocated once, at
// its length, instead of doubling past a long value (a 16 MiB text grew
// to 32 MiB while the 16 MiB before it was still held).
struct Measure {
  std::size_t size = 0;
  bool empty() const { return size == 0; }
  Measure& operator+=(std::string_view piece) {
    size += piece.size();
    return *this;
  }
  Measure& operator+=(char) {
    ++size;
    return *this;
  }
};

void put_basic_string(std::string& out, std::string_view text) { append_basic_string(out, text); }
// Adds the quoted and escaped length from basic_string_size without building the text, so both
// passes count each string the same way.
void put_basic_string(Measure& out, std::string_view text) { out.size += basic_string_size(text); }

template <class Out>
std::expected<void, std::string> append_key(Out& out, const std::string& key) {
  if (!core::is_valid_utf8(key)) return Fault("a key is not valid UTF-8");
  out += format_toml_key(key);
  return {};
}

template <class Out>
std::expected<void, std::string> append_value(Out& out, const core::Json& value) {
  switch (value.type()) {
    case core::Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return {};
    case core::Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return {};
    // TOML integers are signed 64-bit, so anything above 9223372036854775807 (2^63 − 1) is
    // refused; 2^63 itself faults.
    case core::Json::value_t::number_unsigned: {
      const auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Fault("u64 value was too large");
      out += std::to_string(n);
      return {};
    }
    // NaN and the infinities have no digits, so they use the TOML words nan, inf and -inf.
    case core::Json::value_t::number_float: {
      const double d = value.get<double>();
      if (std::isnan(d)) out += "nan";
      else if (std::isinf(d)) out += d < 0 ? "-inf" : "inf";
      else out += core::float_text_positional(d);
      return {};
    }
    case core::Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      if (!core::is_valid_utf8(text)) return Fault("a text is not valid UTF-8");
      put_basic_string(out, text);
      return {};
    }
    case core::Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ", ";
        first = false;
        if (auto r = append_value(out, element); !r) return r;
      }
      out += ']';
      return {};
    }
    // Reached only for objects inside arrays or other inline values, which become inline tables;
    // an empty one is written as {}.
    case core::Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return {};
      }
      out += "{ ";
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const core::Json::object_t&>()) {
        if (!first) out += ", ";
        first = false;
        if (auto r = append_key(out, key); !r) return r;
        out += " = ";
        if (auto r = append_value(out, member); !r) return r;
      }
      out += " }";
      return {};
    }
    default: return Fault("invalid type: null");
  }
}

template <class Out>
class Writer {
 public:
  explicit Writer(Out& out) : out_(out) {}
  std::expected<void, std::string> run(const core::Json& root) { return body(root); }

 private:
  // Puts a blank line before every header except when nothing has been written yet, so a document
  // that starts with a table has no leading newline.
  std::expected<void, std::string> header(std::string_view open, std::string_view close) {
    if (!out_.empty()) out_ += '\n';
    out_ += open;
    for (std::size_t i = 0; i < path_.size(); ++i) {
      if (i > 0) out_ += '.';
      if (auto r = append_key(out_, *path_[i]); !r) return r;
    }
    out_ += close;
    out_ += '\n';
    return {};
  }

  // The table must be an object: the root is checked by write_plain_toml, and body descends only
  // into object values and the elements of table arrays.
  std::expected<void, std::string> body(const core::Json& table) {
    const auto& members = table.get_ref<const core::Json::object_t&>();
    for (const auto& [key, value] : members) {
      if (is_header_entry(value)) continue;
      if (auto r = append_key(out_, key); !r) return r;
      out_ += " = ";
      if (auto r = append_value(out_, value); !r) return r;
      out_ += '\n';
    }
    for (const auto& [key, value] : members) {
      if (!is_header_entry(value)) continue;
      path_.push_back(&key);
      if (value.is_object()) {
        // A table of nothing but tables needs no header of its own.
        const bool implicit = !value.empty() && std::ranges::all_of(value, is_header_entry);
        if (!implicit)
          if (auto r = header("[", "]"); !r) return r;
        if (auto r = body(value); !r) return r;
      } else {
        // Each element repeats the full [[path]] header, which starts a new table in that array.
        for (const auto& element : value) {
          if (auto r = header("[[", "]]"); !r) return r;
          if (auto r = body(element); !r) return r;
        }
      }
      // Popping after the subtree gives the next sibling key the path of its parent again.
      path_.pop_back();
    }
    return {};
  }

  Out& out_;
  // Points at keys inside the tree, which the caller holds by reference for the whole run.
  std::vector<const std::string*> path_;
};

}  // namespace

std::expected<std::string, std::string> write_plain_toml(const core::Json& table) {
  if (!table.is_object()) return Fault("invalid type: " + std::string(table.type_name()) + ", expected a table");
  Measure measure;
  // The measuring pass meets every fault the writing pass would, so a failing input returns before
  // any output is allocated.
  if (auto r = Writer<Measure>(measure).run(table); !r) return std::unexpected(std::move(r).error());
  // A long text is written after the source it came from was released,
  // whose block lies below the value tree and is too short for the text:
  // handed back first, it does not stay in memory beside the new one.
  if (measure.size >= kHandBackBefore) ::malloc_trim(0);
  std::string out;
  // The second pass makes the same appends in the same order, so the text fills exactly the
  // reserved capacity.
  out.reserve(measure.size);
  if (auto r = Writer<std::string>(out).run(table); !r) return std::unexpected(std::move(r).error());
  return out;
}

}  // namespace cv::spec
