// Typed records of spec documents: a struct plus one field table. Reading a
// record from a SpecValue (object and array forms, unknown and missing keys,
// the failing field's path) and writing its JSON form both derive from the
// table, so they cannot disagree.
//
// Declaring a record (header, then one function in a .cpp file):
//
//   struct ForEach {
//     std::string param;
//     std::optional<std::string> tag;
//     bool operator==(const ForEach&) const = default;
//   };
//   const SpecRecord<ForEach>& spec_record_of(std::type_identity<ForEach>);  // header
//
//   const SpecRecord<ForEach>& spec_record_of(std::type_identity<ForEach>) {  // .cpp
//     static const SpecRecord<ForEach> r("ForEach", {
//         required<&ForEach::param>("param"),
//         optional<&ForEach::tag>("tag"),
//     });
//     return r;
//   }
//
// Fields are listed in declaration order under their camelCase keys.
// `required` fails the read when the key is absent; `optional` needs a
// `std::optional<T>` member (absent or null gives none); `defaulted` keeps the
// member's initialiser when the key is absent (`std::uint32_t replicas = 1;`,
// an empty list or map, false). The member's C++ type picks the value type:
// std::string (text), bool, std::uint16_t, std::uint32_t, std::int32_t,
// std::int64_t, double (f64), std::vector<T> (list), std::map<std::string, T>
// (map), std::optional<T>, another record, an enumeration (declared with
// `spec_enum_of`, see spec_enums.hpp), cv::core::Selector and SpecValue (any
// value, kept as read).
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
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/selector.hpp"

namespace cv::spec {

/// The value tree of a spec file: tables are JSON objects (keys in byte
/// order), integers and floats stay apart, there is never a null.
using SpecValue = cv::core::Json;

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

/// The failure of a typed read: the innermost failing place and one line.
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
  enum class Kind : std::uint8_t { Text, Boolean, U16, U32, I32, I64, F64, List, Map, Optional, Record, Enum, Selector, Any };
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

/// A record's name and field table; the expected text is "struct " + name.
class RecordType {
 public:
  RecordType(std::string_view name, std::initializer_list<FieldSpec> fields,
             FoundValues found_values = FoundValues::Shown);
  std::string_view name() const { return name_; }
  FoundValues found_values() const { return found_values_; }
  std::span<const FieldSpec> fields() const { return fields_; }
  /// The field keys in declaration order, for messages.
  std::span<const std::string_view> keys() const { return keys_; }

  /// A default record of the declared type, and its end.
  void* (*create)() = nullptr;
  void (*destroy)(void* record) = nullptr;

 private:
  std::string_view name_;
  FoundValues found_values_;
  std::vector<FieldSpec> fields_;
  std::vector<std::string_view> keys_;
};

template <class R>
class SpecRecord : public RecordType {
 public:
  SpecRecord(std::string_view name, std::initializer_list<FieldSpec> fields,
             FoundValues found_values = FoundValues::Shown)
      : RecordType(name, fields, found_values) {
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
const ValueType& i32_type();
const ValueType& i64_type();
const ValueType& f64_type();
const ValueType& selector_type();
const ValueType& any_type();

template <class T>
const ValueType& value_type_of();

template <class T>
const RecordType& record_of() {
  return spec_record_of(std::type_identity<T>{});
}
template <class E>
const EnumType& enum_of() {
  return spec_enum_of(std::type_identity<E>{});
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
    // Keys come in order (a JSON object's), so each new one goes at the end;
    // a key met again gets a fresh value.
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
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return i32_type();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return i64_type();
  } else if constexpr (std::is_same_v<T, double>) {
    return f64_type();
  } else if constexpr (std::is_same_v<T, cv::core::Selector>) {
    return selector_type();
  } else if constexpr (std::is_same_v<T, SpecValue>) {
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
    static_assert(sizeof(T) == 1, "spec enumerations are stored in one byte");
    static const ValueType t{.kind = ValueType::Kind::Enum, .enumeration = &enum_of<T>};
    return t;
  } else {
    static_assert(std::is_class_v<T>, "no spec value type for this member type");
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

bool read_value(const ValueType& type, const SpecValue& value, void* out, SpecFieldError& error);
SpecValue write_value(const ValueType& type, const void* value);
bool read_record(const RecordType& record, const SpecValue& value, void* out, SpecFieldError& error);
SpecValue write_record(const RecordType& record, const void* value);
/// The JSON form of a record read from a value, without knowing its type.
std::expected<SpecValue, SpecFieldError> read_and_write(const RecordType& record, const SpecValue& value);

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
std::expected<T, SpecFieldError> read_typed(const SpecValue& value) {
  T out{};
  SpecFieldError error;
  if (!typed_detail::read_value(typed_detail::value_type_of<T>(), value, &out, error)) return std::unexpected(error);
  return out;
}

/// Reads a value as T; the error is the path-bearing message.
template <class T>
cv::core::Result<T> read_typed_value(const SpecValue& value) {
  auto read = read_typed<T>(value);
  if (!read) return cv::core::fail(read.error().text());
  return std::move(*read);
}

/// The JSON form of a typed value (records by their field tables).
template <class T>
SpecValue typed_to_json(const T& value) {
  return typed_detail::write_value(typed_detail::value_type_of<T>(), &value);
}

/// The text of an enumerated value.
template <class E>
std::string_view spec_enum_text(E value) {
  return typed_detail::enum_of<E>().variants[static_cast<std::size_t>(value)];
}

/// An enumerated value (a text, or a one-key table whose value is null) as
/// its variant's position; the error has the place the value was read at.
std::expected<std::size_t, SpecFieldError> read_enum_value(const EnumType& enumeration, const SpecValue& value);

/// The expected text of a record: "struct " and its name.
std::string record_expected_text(const RecordType& record);

}  // namespace cv::spec
