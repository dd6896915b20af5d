#include "cv-commands/output/cells.hpp"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "cv-core/json_values.hpp"
#include "cv-core/utf8.hpp"

namespace cv::commands {
namespace {

const Json& null_json() {
  static const Json null;
  return null;
}

void append_cell(std::string& out, const Json& value);

void append_object_entries(std::string& out, const Json& object) {
  bool first = true;
  for (const auto& [key, value] : object.items()) {
    if (!first) out += ',';
    first = false;
    out += key;
    out += '=';
    append_cell(out, value);
  }
}

void append_cell(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      out += '-';
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "yes" : "no";
      return;
    case Json::value_t::number_integer:
      out += fmt::format("{}", value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += fmt::format("{}", value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      out += core::float_text(value.get<double>());
      return;
    case Json::value_t::string: {
      const auto& s = value.get_ref<const std::string&>();
      if (s.empty())
        out += '-';
      else
        out += s;
      return;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out += '-';
        return;
      }
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        append_cell(out, element);
      }
      return;
    }
    case Json::value_t::object: {
      if (value.empty()) {
        out += '-';
        return;
      }
      auto it = value.find("display_name");
      if (it != value.end() && it->is_string()) {
        out += it->get_ref<const std::string&>();
        return;
      }
      append_object_entries(out, value);
      return;
    }
    default:
      out += '-';
      return;
  }
}

bool digits(std::string_view t, std::size_t from, std::size_t n) {
  if (from + n > t.size()) return false;
  for (std::size_t i = from; i < from + n; ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

int number(std::string_view t, std::size_t from, std::size_t n) {
  int v = 0;
  std::from_chars(t.data() + from, t.data() + from + n, v);
  return v;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// The UTC form of an RFC 3339 date-time with a numeric offset, or nothing
// when the text is not one.
std::optional<std::string> utc_form(std::string_view t) {
  if (!(digits(t, 0, 4) && t[4] == '-' && digits(t, 5, 2) && t[7] == '-' && digits(t, 8, 2) && t[10] == 'T' &&
        digits(t, 11, 2) && t[13] == ':' && digits(t, 14, 2) && t[16] == ':' && digits(t, 17, 2)))
    return std::nullopt;
  std::size_t i = 19;
  if (i < t.size() && t[i] == '.') {
    std::size_t start = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == start) return std::nullopt;
  }
  int offset_minutes = 0;
  if (i == t.size() || ((t[i] == 'Z' || t[i] == 'z') && i + 1 == t.size())) {
    offset_minutes = 0;
  } else if (t[i] == '+' || t[i] == '-') {
    const int sign = t[i] == '-' ? -1 : 1;
    std::string_view z = t.substr(i + 1);
    int hh, mm;
    if (z.size() == 5 && digits(z, 0, 2) && z[2] == ':' && digits(z, 3, 2)) {
      hh = number(z, 0, 2), mm = number(z, 3, 2);
    } else if (z.size() == 4 && digits(z, 0, 4)) {
      hh = number(z, 0, 2), mm = number(z, 2, 2);
    } else if (z.size() == 2 && digits(z, 0, 2)) {
      hh = number(z, 0, 2), mm = 0;
    } else {
      return std::nullopt;
    }
    if (hh > 23 || mm > 59) return std::nullopt;
    offset_minutes = sign * (hh * 60 + mm);
  } else {
    return std::nullopt;
  }
  if (offset_minutes == 0) return std::string(t.substr(0, 19)) + "Z";
  const int year = number(t, 0, 4), month = number(t, 5, 2), day = number(t, 8, 2);
  const int hour = number(t, 11, 2), minute = number(t, 14, 2), second = number(t, 17, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  std::int64_t total = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                       hour * 3600 + minute * 60 + second - static_cast<std::int64_t>(offset_minutes) * 60;
  std::int64_t days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  std::int64_t secs = total - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  if (y < 0 || y > 9999) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", y, m, d, secs / 3600, secs / 60 % 60, secs % 60);
}

}  // namespace

std::string cell_text(const Json& value) {
  std::string out;
  append_cell(out, value);
  return out;
}

std::vector<std::string> object_entry_texts(const Json& object) {
  std::vector<std::string> out;
  if (!object.is_object()) return out;
  for (const auto& [key, value] : object.items()) {
    std::string text = key;
    text += '=';
    append_cell(text, value);
    out.push_back(std::move(text));
  }
  return out;
}

const Json* json_pointer_find(const Json& root, std::string_view pointer) {
  if (pointer.empty()) return &root;
  if (pointer.front() != '/') return nullptr;
  const Json* current = &root;
  std::size_t pos = 1;
  while (true) {
    std::size_t end = pointer.find('/', pos);
    std::string_view raw = pointer.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    std::string segment;
    segment.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '~') {
        segment += raw[i];
        continue;
      }
      if (i + 1 >= raw.size()) return nullptr;
      if (raw[i + 1] == '0')
        segment += '~';
      else if (raw[i + 1] == '1')
        segment += '/';
      else
        return nullptr;
      ++i;
    }
    if (current->is_object()) {
      auto it = current->find(segment);
      if (it == current->end()) return nullptr;
      current = &*it;
    } else if (current->is_array()) {
      if (segment.empty() || segment.size() > 19 || (segment.size() > 1 && segment[0] == '0')) return nullptr;
      std::uint64_t index = 0;
      for (char c : segment) {
        if (c < '0' || c > '9') return nullptr;
        index = index * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (index >= current->size()) return nullptr;
      current = &(*current)[static_cast<std::size_t>(index)];
    } else {
      return nullptr;
    }
    if (end == std::string_view::npos) return current;
    pos = end + 1;
  }
}

const Json* find_key(const Json& item, std::string_view key) {
  if (!key.empty() && key.front() == '/') return json_pointer_find(item, key);
  if (!item.is_object()) return nullptr;
  auto it = item.find(key);
  return it == item.end() ? nullptr : &*it;
}

const Json& member(const Json& item, std::string_view key) {
  if (!item.is_object()) return null_json();
  auto it = item.find(key);
  return it == item.end() ? null_json() : *it;
}

std::string cell_at(const Json& item, std::string_view key) {
  const Json* found = find_key(item, key);
  return found ? cell_text(*found) : std::string("-");
}

std::string shorten_timestamp(std::string_view t) {
  if (t.size() < 20 || t[10] != 'T') return std::string(t);
  if (auto utc = utc_form(t)) return *utc;
  // Not a date-time we can read: keep whole seconds as written, but never cut
  // a character in two.
  if (!core::utf8_is_boundary(t, 19)) return std::string(t);
  return std::string(t.substr(0, 19)) + "Z";
}

std::string cell_time(const Json& item, std::string_view key) { return shorten_timestamp(cell_at(item, key)); }

std::string compact_at(const Json& item, std::string_view key) { return core::json_compact(member(item, key)); }

std::string text_at(const Json& item, std::string_view key) {
  const Json& v = member(item, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::optional<std::int64_t> as_int64(const Json& value) {
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::int64_t int64_or_zero(const Json& value) { return as_int64(value).value_or(0); }

bool is_true_at(const Json& item, std::string_view key) {
  const Json& v = member(item, key);
  return v.is_boolean() && v.get<bool>();
}

std::vector<std::string> string_items(const Json& value) { return core::collect_json_texts(value); }

}  // namespace cv::commands
