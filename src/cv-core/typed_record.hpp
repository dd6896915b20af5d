// Typed records: a struct plus one field table. Every record the program
// reads (the parts of spec documents, base.json and update.json, plug-in
// replies, the diagnostics of server answers, the context file) is read by
// one walk over its table, in typed_read.cpp, from one of three sources:
//
//   - a JSON value (`read_typed`, `read_typed_value`): the error names the
//     failing field's path (`SpecFieldError`);
//   - JSON text (`read_typed_json`): the error is placed at a line and
//     column, where serde_json places it;
//   - a TOML table (`read_typed_toml`): the error is placed at the byte
//     offset of the failing value, or of the table for a missing field.
//
// The JSON form of a record is written from the same table (typed_write.cpp),
// so reading and writing cannot disagree.
//
// Declaring a record (header or .cpp, in the record's own namespace, where
// argument-dependent lookup finds it; then one function in a .cpp file):
//
//   struct ForEach {
//     std::string param;
//     std::optional<std::string> tag;
//     bool operator==(const ForEach&) const = default;
//   };
//   const TypedRecord<ForEach>& typed_record_of(std::type_identity<ForEach>);
//
//   const TypedRecord<ForEach>& typed_record_of(std::type_identity<ForEach>) {
//     static const TypedRecord<ForEach> r("ForEach", {
//         required<&ForEach::param>("param"),
//         optional<&ForEach::tag>("tag"),
//     });
//     return r;
//   }
//
// Fields are listed in declaration order under their keys. `required` fails
// the read when the key is absent; `optional` needs a `std::optional<T>`
// member (absent or null gives none); `defaulted` keeps the member's
// initialiser when the key is absent (`std::uint32_t replicas = 1;`, an empty
// list or map, false). The member's C++ type picks the value type:
// std::string (text), bool, std::uint16_t, std::uint32_t, std::uint64_t,
// std::int32_t, std::int64_t, double (f64), std::filesystem::path (a text),
// std::vector<T> (list), std::map<std::string, T> (map), std::optional<T>,
// another record, an enumeration (declared with `typed_enum_of`, see
// cv-spec/spec_enums.hpp), Selector and Json (any value, kept as read).
//
// A record is read from an object or from an array of its fields in order
// (fields after the last required one may be left out). `RecordOptions`
// changes that per record: which forms it takes, whether unknown keys are
// refused (the default) or passed over, whether the array form must hold
// every field, and whether a value found in the record's place is shown in
// the message.
//
// The JSON form writes required fields always, optional ones when present,
// lists and maps when not empty, defaulted booleans when true and other
// defaulted fields always; `.json(JsonRule::...)` overrides that per field
// (`WhenNotDefault` leaves a field out while it equals the member's
// initialiser).
//
// As in the command-line records, the tables are plain data walked by code in
// typed_read.cpp and typed_write.cpp; per C++ type only member access and
// container handling are instantiated.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/selector.hpp"
#include "cv-core/toml.hpp"

namespace cv::core {

/// One step from the root of a read value to the failing place.
struct PathSegment {
  enum class Kind : std::uint8_t { Key, Index, Variant, Unknown };
  Kind kind = Kind::Key;
  std::string text;       // Key, Variant
  std::size_t index = 0;  // Index
  bool operator==(const PathSegment&) const = default;
};
using FieldPath = std::vector<PathSegment>;

/// "." for the empty path; keys and variants as their text (control
/// characters escaped), indexes as "[2]", unknown keys as "?", a "." before
/// every segment but an index or the first: "ports[0].name".
std::string format_field_path(const FieldPath& path);

/// The failure of a typed read of a JSON value: the innermost failing place
/// and one line.
struct SpecFieldError {
  FieldPath path;
  std::string message;
  /// The path-bearing message: "{path}: {message}", or the message alone
  /// when the path renders as ".".
  std::string text() const;
  bool operator==(const SpecFieldError&) const = default;
};

class RecordType;
struct EnumType;

/// How a value of one C++ type is read and written. Plain data; the
/// containers' operations are the only per-type code.
struct ValueType {
  enum class Kind : std::uint8_t {
    Text, Boolean, U16, U32, U64, I32, I64, F64, Path, List, Map, Optional, Record, Enum, Selector, Any
  };
  Kind kind = Kind::Any;
  const ValueType* element = nullptr;             // List, Map, Optional
  const RecordType& (*record)() = nullptr;        // Record
  const EnumType& (*enumeration)() = nullptr;     // Enum
  // List: clear, append a default element, size, element i.
  // Map: clear, emplace under a key (replacing), size, visit every entry.
  // Optional: reset, emplace, has value (size 0 or 1), the value.
  void (*clear)(void* container) = nullptr;
  void* (*add)(void* container, const std::string& key) = nullptr;
  std::size_t (*size)(const void* container) = nullptr;
  const void* (*at)(const void* container, std::size_t i) = nullptr;
  using Visit = void (*)(void* context, const std::string& key, const void* value);
  void (*each)(const void* container, Visit visit, void* context) = nullptr;
};

/// An enumeration without content: the type name and the variant texts in
/// declaration order; values are stored as their position (one byte).
struct EnumType {
  std::string_view name;
  std::span<const std::string_view> variants;
};

/// When the JSON writer puts a field into the object. WhenNotDefault compares
/// the field's JSON form with that of a default record's member.
enum class JsonRule : std::uint8_t { Always, WhenPresent, WhenNotEmpty, WhenTrue, WhenNotDefault };
enum class Presence : std::uint8_t { Required, Optional, Defaulted };

/// One entry of a record's field table, whatever the record.
struct FieldSpec {
  std::string_view key;
  Presence presence = Presence::Required;
  JsonRule json_rule = JsonRule::Always;
  const ValueType* type = nullptr;  // of the member (an Optional for optional fields)
  void* (*locate)(void* record) = nullptr;
  FieldSpec& json(JsonRule rule) & {
    json_rule = rule;
    return *this;
  }
  FieldSpec&& json(JsonRule rule) && {
    json_rule = rule;
    return std::move(*this);
  }
};

/// Whether a value of the wrong kind is named with its content in the
/// invalid-type message ("string \"x\"") or by its kind alone ("string"): a
/// record that stands where people write passwords by mistake hides it.
enum class FoundValues : std::uint8_t { Shown, Hidden };
/// What a key that names no field does: fails the read ("unknown field"), or
/// is passed over with its value (whose syntax a JSON text still checks).
enum class UnknownKeys : std::uint8_t { Refuse, Skip };
/// The forms a record is read from. In the array form fields after the last
/// required one may be left out, unless the form is ObjectOrFullArray (the
/// serde form of a record without defaults: every element present).
enum class RecordForms : std::uint8_t { ObjectOrArray, ObjectOrFullArray, ObjectOnly, ArrayOnly };

struct RecordOptions {
  FoundValues found_values = FoundValues::Shown;
  UnknownKeys unknown_keys = UnknownKeys::Refuse;
  RecordForms forms = RecordForms::ObjectOrArray;
};

/// A record's name and field table; the expected text is "struct " + name.
class RecordType {
 public:
  RecordType(std::string_view name, std::initializer_list<FieldSpec> fields, RecordOptions options = {});
  std::string_view name() const { return name_; }
  const RecordOptions& options() const { return options_; }
  std::span<const FieldSpec> fields() const { return fields_; }
  /// The field keys in declaration order, for messages.
  std::span<const std::string_view> keys() const { return keys_; }

  /// A default record of the declared type, and its end.
  void* (*create)() = nullptr;
  void (*destroy)(void* record) = nullptr;

 private:
  std::string_view name_;
  RecordOptions options_;
  std::vector<FieldSpec> fields_;
  std::vector<std::string_view> keys_;
};

template <class R>
class TypedRecord : public RecordType {
 public:
  TypedRecord(std::string_view name, std::initializer_list<FieldSpec> fields, RecordOptions options = {})
      : RecordType(name, fields, options) {
    create = []() -> void* { return new R(); };
    destroy = [](void* record) { delete static_cast<R*>(record); };
  }
};

/// The field of a key, or "unknown field `{}`, expected ..." (there are no
/// fields) as the message.
std::expected<std::size_t, std::string> match_spec_field(const RecordType& record, std::string_view key);
/// The variant of a text, or "unknown variant `{}`, expected ...".
std::expected<std::size_t, std::string> match_spec_field(const EnumType& enumeration, std::string_view text);

namespace typed_detail {

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_map : std::false_type {};
template <class T>
struct is_map<std::map<std::string, T>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

const ValueType& text_type();
const ValueType& boolean_type();
const ValueType& u16_type();
const ValueType& u32_type();
const ValueType& u64_type();
const ValueType& i32_type();
const ValueType& i64_type();
const ValueType& f64_type();
const ValueType& path_type();
const ValueType& selector_type();
const ValueType& any_type();

template <class T>
const ValueType& value_type_of();

template <class T>
const RecordType& record_of() {
  return typed_record_of(std::type_identity<T>{});
}
template <class E>
const EnumType& enum_of() {
  return typed_enum_of(std::type_identity<E>{});
}

template <class V>
ValueType list_type() {
  using T = typename V::value_type;
  ValueType t;
  t.kind = ValueType::Kind::List;
  t.element = &value_type_of<T>();
  t.clear = [](void* c) { static_cast<V*>(c)->clear(); };
  t.add = [](void* c, const std::string&) -> void* { return &static_cast<V*>(c)->emplace_back(); };
  t.size = [](const void* c) { return static_cast<const V*>(c)->size(); };
  t.at = [](const void* c, std::size_t i) -> const void* { return &(*static_cast<const V*>(c))[i]; };
  return t;
}

template <class M>
ValueType map_type() {
  ValueType t;
  t.kind = ValueType::Kind::Map;
  t.element = &value_type_of<typename M::mapped_type>();
  t.clear = [](void* c) { static_cast<M*>(c)->clear(); };
  t.add = [](void* c, const std::string& key) -> void* {
    // Keys of a JSON value come in order, so each new one goes at the end
    // (the hint only costs a comparison when they do not); a key met again
    // gets a fresh value.
    auto& map = *static_cast<M*>(c);
    const std::size_t before = map.size();
    auto slot = map.try_emplace(map.end(), key);
    if (map.size() == before) slot->second = typename M::mapped_type{};
    return &slot->second;
  };
  t.size = [](const void* c) { return static_cast<const M*>(c)->size(); };
  t.each = [](const void* c, ValueType::Visit visit, void* context) {
    for (const auto& [k, v] : *static_cast<const M*>(c)) visit(context, k, &v);
  };
  return t;
}

template <class O>
ValueType optional_type() {
  ValueType t;
  t.kind = ValueType::Kind::Optional;
  t.element = &value_type_of<typename O::value_type>();
  t.clear = [](void* c) { static_cast<O*>(c)->reset(); };
  t.add = [](void* c, const std::string&) -> void* { return &static_cast<O*>(c)->emplace(); };
  t.size = [](const void* c) -> std::size_t { return static_cast<const O*>(c)->has_value() ? 1 : 0; };
  t.at = [](const void* c, std::size_t) -> const void* { return &**static_cast<const O*>(c); };
  return t;
}

template <class T>
const ValueType& value_type_of() {
  if constexpr (std::is_same_v<T, std::string>) {
    return text_type();
  } else if constexpr (std::is_same_v<T, bool>) {
    return boolean_type();
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return u16_type();
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return u32_type();
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return u64_type();
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return i32_type();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return i64_type();
  } else if constexpr (std::is_same_v<T, double>) {
    return f64_type();
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    return path_type();
  } else if constexpr (std::is_same_v<T, Selector>) {
    return selector_type();
  } else if constexpr (std::is_same_v<T, Json>) {
    return any_type();
  } else if constexpr (is_vector<T>::value) {
    static const ValueType t = list_type<T>();
    return t;
  } else if constexpr (is_map<T>::value) {
    static const ValueType t = map_type<T>();
    return t;
  } else if constexpr (is_optional<T>::value) {
    static const ValueType t = optional_type<T>();
    return t;
  } else if constexpr (std::is_enum_v<T>) {
    static_assert(sizeof(T) == 1, "typed enumerations are stored in one byte");
    static const ValueType t{.kind = ValueType::Kind::Enum, .enumeration = &enum_of<T>};
    return t;
  } else {
    static_assert(std::is_class_v<T>, "no typed value type for this member type");
    static const ValueType t{.kind = ValueType::Kind::Record, .record = &record_of<T>};
    return t;
  }
}

template <class M>
struct member_traits;
template <class R, class T>
struct member_traits<T R::*> {
  using record = R;
  using type = T;
};

template <auto M>
void* locate(void* record) {
  using R = typename member_traits<decltype(M)>::record;
  return &(static_cast<R*>(record)->*M);
}

JsonRule default_json_rule(Presence presence, const ValueType& type);

template <auto M>
FieldSpec make_field(std::string_view key, Presence presence) {
  const ValueType& type = value_type_of<typename member_traits<decltype(M)>::type>();
  return FieldSpec{key, presence, default_json_rule(presence, type), &type, &locate<M>};
}

bool read_value(const ValueType& type, const Json& value, void* out, SpecFieldError& error);
bool read_json_text(const ValueType& type, std::string_view text, const JsonReadOptions& options, void* out,
                    JsonReadError& error);
bool read_toml_table(const ValueType& type, const toml::Table& table, void* out, toml::ParseError& error);
Json write_value(const ValueType& type, const void* value);
bool read_record(const RecordType& record, const Json& value, void* out, SpecFieldError& error);
Json write_record(const RecordType& record, const void* value);

}  // namespace typed_detail

/// A field the read fails without.
template <auto M>
FieldSpec required(std::string_view key) {
  return typed_detail::make_field<M>(key, Presence::Required);
}
/// A `std::optional<T>` field: absent or null gives none.
template <auto M>
FieldSpec optional(std::string_view key) {
  static_assert(typed_detail::is_optional<typename typed_detail::member_traits<decltype(M)>::type>::value,
                "an optional field is a std::optional member");
  return typed_detail::make_field<M>(key, Presence::Optional);
}
/// A field that keeps the member's initial value when its key is absent.
template <auto M>
FieldSpec defaulted(std::string_view key) {
  return typed_detail::make_field<M>(key, Presence::Defaulted);
}

/// Reads a value as T with the failing field's path.
template <class T>
std::expected<T, SpecFieldError> read_typed(const Json& value) {
  T out{};
  SpecFieldError error;
  if (!typed_detail::read_value(typed_detail::value_type_of<T>(), value, &out, error)) return std::unexpected(error);
  return out;
}

/// Reads a value as T; the error is the path-bearing message.
template <class T>
Result<T> read_typed_value(const Json& value) {
  auto read = read_typed<T>(value);
  if (!read) return fail(read.error().text());
  return std::move(*read);
}

/// Reads JSON text holding exactly one value (white space may follow) as T,
/// as serde_json reads it: the first syntax or typed failure, placed at the
/// line and column where serde_json places it. A record's own failures (a
/// missing, repeated or unknown field, a short array) stand after its
/// closing bracket, or where that bracket was expected; a value's failure
/// after the value, or before it when it is an array or object.
template <class T>
JsonReadResult<T> read_typed_json(std::string_view text, const JsonReadOptions& options = {}) {
  T out{};
  JsonReadError error;
  if (!typed_detail::read_json_text(typed_detail::value_type_of<T>(), text, options, &out, error))
    return std::unexpected(std::move(error));
  return out;
}

/// Reads a TOML document's root table as the record T. A failure stands at
/// the failing value's text, or at the table's for a missing field (a table
/// made by a header at its header, one made by a key path at that key).
/// Texts found where they do not belong are named by their kind alone (the
/// context file's may be tokens), date-times as "datetime"; where a whole
/// value is kept (any value, a selector, an enumeration) a date-time is its
/// TOML text.
template <class T>
std::expected<T, toml::ParseError> read_typed_toml(const toml::Table& root) {
  T out{};
  toml::ParseError error;
  if (!typed_detail::read_toml_table(typed_detail::value_type_of<T>(), root, &out, error))
    return std::unexpected(std::move(error));
  return out;
}

/// The JSON form of a typed value (records by their field tables).
template <class T>
Json typed_to_json(const T& value) {
  return typed_detail::write_value(typed_detail::value_type_of<T>(), &value);
}

/// The text of an enumerated value.
template <class E>
std::string_view typed_enum_text(E value) {
  return typed_detail::enum_of<E>().variants[static_cast<std::size_t>(value)];
}

/// The expected text of a record: "struct " and its name.
std::string record_expected_text(const RecordType& record);

}  // namespace cv::core
