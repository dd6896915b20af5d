#include "cv-spec/plain_toml.hpp"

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

bool is_table_array(const core::Json& value) {
  if (!value.is_array() || value.empty()) return false;
  for (const auto& element : value)
    if (!element.is_object()) return false;
  return true;
}

bool is_header_entry(const core::Json& value) { return value.is_object() || is_table_array(value); }

std::expected<void, std::string> append_key(std::string& out, const std::string& key) {
  if (!core::is_valid_utf8(key)) return Fault("a key is not valid UTF-8");
  out += format_toml_key(key);
  return {};
}

std::expected<void, std::string> append_value(std::string& out, const core::Json& value) {
  switch (value.type()) {
    case core::Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return {};
    case core::Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return {};
    case core::Json::value_t::number_unsigned: {
      const auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Fault("u64 value was too large");
      out += std::to_string(n);
      return {};
    }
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
      out += write_basic_string(text);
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

class Writer {
 public:
  std::expected<std::string, std::string> run(const core::Json& root) {
    if (auto r = body(root); !r) return std::unexpected(std::move(r).error());
    return std::move(out_);
  }

 private:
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
        for (const auto& element : value) {
          if (auto r = header("[[", "]]"); !r) return r;
          if (auto r = body(element); !r) return r;
        }
      }
      path_.pop_back();
    }
    return {};
  }

  std::string out_;
  std::vector<const std::string*> path_;
};

}  // namespace

std::expected<std::string, std::string> write_plain_toml(const core::Json& table) {
  if (!table.is_object()) return Fault("invalid type: " + std::string(table.type_name()) + ", expected a table");
  return Writer().run(table);
}

}  // namespace cv::spec
