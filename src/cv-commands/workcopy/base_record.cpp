#include "cv-commands/workcopy/base_record.hpp"

#include <limits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "cv-core/json_read.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/typed_words.hpp"

namespace cv::commands {
namespace {

using core::Json;
using core::JsonReader;
using core::JsonReadError;

// --- typed reading of base.json ------------------------------------------------
//
// Errors of a field's value are placed where that value ended. Errors that
// concern a whole record (a missing or repeated field, a short array) are
// placed once the reader has tried the record's closing bracket, so that
// their line and column match what users of the format already see; until
// then they are pending texts.

struct Pending {
  std::string message;
};
using Failure = std::variant<JsonReadError, Pending>;
template <class T>
using Typed = std::expected<T, Failure>;

#define CV_READ(...)                                                    \
  ({                                                                    \
    auto&& cv_read_ = (__VA_ARGS__);                                    \
    if (!cv_read_) return std::unexpected(Failure(std::move(cv_read_).error())); \
    std::move(cv_read_).value();                                        \
  })

constexpr const char* kEofValue = "EOF while parsing a value";

// The found value was of the wrong kind: scalars are read (their syntax
// errors win) and the error is placed after them; for an array or object
// the error is placed before its bracket.
JsonReadError invalid_type(JsonReader& r, std::string_view expected) {
  auto c = r.peek();
  if (!c) return r.peek_error(kEofValue);
  if (*c == '[') return r.error(core::invalid_type_message(Json::array(), expected));
  if (*c == '{') return r.error(core::invalid_type_message(Json::object(), expected));
  if (*c == 'n' || *c == 't' || *c == 'f' || *c == '-' || *c == '"' || (*c >= '0' && *c <= '9')) {
    Json found;
    if (auto read = r.value(found); !read) return read.error();
    return r.error(core::invalid_type_message(found, expected));
  }
  return r.peek_error("expected value");
}

Typed<std::int64_t> read_i64(JsonReader& r) {
  auto c = r.peek();
  if (!c) return std::unexpected(Failure(r.peek_error(kEofValue)));
  if (*c != '-' && !(*c >= '0' && *c <= '9')) return std::unexpected(Failure(invalid_type(r, "i64")));
  Json n;
  CV_READ(r.value(n));
  if (n.is_number_unsigned()) {
    auto u = n.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected(Failure(r.error(fmt::format("invalid value: integer `{}`, expected i64", u))));
    return static_cast<std::int64_t>(u);
  }
  if (n.is_number_integer()) return n.get<std::int64_t>();
  return std::unexpected(Failure(r.error(core::invalid_type_message(n, "i64"))));
}

Typed<std::string> read_string(JsonReader& r) {
  auto c = r.peek();
  if (!c) return std::unexpected(Failure(r.peek_error(kEofValue)));
  if (*c != '"') return std::unexpected(Failure(invalid_type(r, "a string")));
  std::string out;
  CV_READ(r.string(out));
  return out;
}

// null (the literal) is nothing; anything else is read by `read`.
template <class F>
auto read_optional(JsonReader& r, F read) -> Typed<std::optional<typename decltype(read(r))::value_type>> {
  using T = typename decltype(read(r))::value_type;
  if (r.peek() == 'n') {
    CV_READ(r.ident("null"));
    return std::optional<T>();
  }
  T value = CV_READ(read(r));
  return std::optional<T>(std::move(value));
}

Typed<void> skip_value(JsonReader& r) {
  CV_READ(r.skip());
  return {};
}

// A record read as an object or an array; `name` is the record's name in
// messages ("struct BaseInfo").
template <class T, class FromMap, class FromSeq>
Typed<T> read_record(JsonReader& r, std::string_view name, FromMap from_map, FromSeq from_seq) {
  auto c = r.peek();
  if (!c) return std::unexpected(Failure(r.peek_error(kEofValue)));
  if (*c != '[' && *c != '{') return std::unexpected(Failure(invalid_type(r, name)));
  bool is_map = *c == '{';
  CV_READ(r.enter());
  Typed<T> value = is_map ? from_map(r) : from_seq(r);
  auto end = is_map ? r.end_object() : r.end_array();
  r.leave();
  if (!value) {
    if (auto* pending = std::get_if<Pending>(&value.error())) return std::unexpected(Failure(r.error(pending->message)));
    return value;
  }
  if (!end) return std::unexpected(Failure(std::move(end).error()));
  return value;
}

Pending duplicate_field(std::string_view field) { return Pending{fmt::format("duplicate field `{}`", field)}; }
Pending missing_field(std::string_view field) { return Pending{fmt::format("missing field `{}`", field)}; }
Pending invalid_length(std::size_t got, std::string_view expected) {
  return Pending{fmt::format("invalid length {}, expected {}", got, expected)};
}

Typed<ChangeSetRef> read_change_set_ref(JsonReader& r) {
  constexpr std::string_view kName = "struct ChangeSetRef";
  constexpr std::string_view kLength = "struct ChangeSetRef with 3 elements";
  auto from_map = [](JsonReader& r) -> Typed<ChangeSetRef> {
    std::optional<std::string> id;
    std::optional<std::int64_t> number;
    std::optional<std::optional<std::string>> state;
    bool first = true;
    std::string key;
    while (CV_READ(r.next_key(first, key))) {
      if (key == "id") {
        if (id) return std::unexpected(Failure(duplicate_field("id")));
        CV_READ(r.colon());
        id = CV_READ(read_string(r));
      } else if (key == "number") {
        if (number) return std::unexpected(Failure(duplicate_field("number")));
        CV_READ(r.colon());
        number = CV_READ(read_i64(r));
      } else if (key == "state") {
        if (state) return std::unexpected(Failure(duplicate_field("state")));
        CV_READ(r.colon());
        state = CV_READ(read_optional(r, read_string));
      } else {
        CV_READ(r.colon());
        CV_READ(skip_value(r));
      }
    }
    if (!id) return std::unexpected(Failure(missing_field("id")));
    if (!number) return std::unexpected(Failure(missing_field("number")));
    return ChangeSetRef{std::move(*id), *number, state ? std::move(*state) : std::nullopt};
  };
  auto from_seq = [&](JsonReader& r) -> Typed<ChangeSetRef> {
    bool first = true;
    ChangeSetRef ref;
    if (!CV_READ(r.next_element(first))) return std::unexpected(Failure(invalid_length(0, kLength)));
    ref.id = CV_READ(read_string(r));
    if (!CV_READ(r.next_element(first))) return std::unexpected(Failure(invalid_length(1, kLength)));
    ref.number = CV_READ(read_i64(r));
    if (!CV_READ(r.next_element(first))) return std::unexpected(Failure(invalid_length(2, kLength)));
    ref.state = CV_READ(read_optional(r, read_string));
    return ref;
  };
  return read_record<ChangeSetRef>(r, kName, from_map, from_seq);
}

Typed<BaseInfo> read_base_info_value(JsonReader& r) {
  constexpr std::string_view kName = "struct BaseInfo";
  constexpr std::string_view kLength = "struct BaseInfo with 2 elements";
  auto from_map = [](JsonReader& r) -> Typed<BaseInfo> {
    std::optional<std::int64_t> revision;
    std::optional<std::optional<ChangeSetRef>> change_set;
    bool first = true;
    std::string key;
    while (CV_READ(r.next_key(first, key))) {
      if (key == "revision") {
        if (revision) return std::unexpected(Failure(duplicate_field("revision")));
        CV_READ(r.colon());
        revision = CV_READ(read_i64(r));
      } else if (key == "change_set") {
        if (change_set) return std::unexpected(Failure(duplicate_field("change_set")));
        CV_READ(r.colon());
        change_set = CV_READ(read_optional(r, read_change_set_ref));
      } else {
        CV_READ(r.colon());
        CV_READ(skip_value(r));
      }
    }
    if (!revision) return std::unexpected(Failure(missing_field("revision")));
    return BaseInfo{*revision, change_set ? std::move(*change_set) : std::nullopt};
  };
  auto from_seq = [&](JsonReader& r) -> Typed<BaseInfo> {
    bool first = true;
    BaseInfo base;
    if (!CV_READ(r.next_element(first))) return std::unexpected(Failure(invalid_length(0, kLength)));
    base.revision = CV_READ(read_i64(r));
    if (!CV_READ(r.next_element(first))) return std::unexpected(Failure(invalid_length(1, kLength)));
    base.change_set = CV_READ(read_optional(r, read_change_set_ref));
    return base;
  };
  return read_record<BaseInfo>(r, kName, from_map, from_seq);
}

#undef CV_READ

}  // namespace

core::JsonReadResult<BaseInfo> read_base_info(std::string_view text) {
  JsonReader reader(text);
  auto base = read_base_info_value(reader);
  if (!base) {
    Failure& failure = base.error();
    if (auto* pending = std::get_if<Pending>(&failure)) return std::unexpected(reader.error(pending->message));
    return std::unexpected(std::get<JsonReadError>(std::move(failure)));
  }
  if (auto end = reader.finish(); !end) return std::unexpected(std::move(end).error());
  return std::move(*base);
}

std::string base_info_text(const BaseInfo& base) {
  std::string out = fmt::format("{{\n  \"revision\": {}", base.revision);
  if (const auto& cs = base.change_set) {
    out += ",\n  \"change_set\": {\n    \"id\": ";
    core::append_json_string(out, cs->id);
    out += fmt::format(",\n    \"number\": {}", cs->number);
    if (cs->state) {
      out += ",\n    \"state\": ";
      core::append_json_string(out, *cs->state);
    }
    out += "\n  }";
  }
  out += "\n}\n";
  return out;
}

}  // namespace cv::commands
