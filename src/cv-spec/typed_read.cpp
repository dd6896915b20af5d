// Reading typed records from a SpecValue: the one walk over every field
// table. The first failure ends the read; its place is taken from the chain
// of segments at the moment it happens, so the innermost place survives.
#include <array>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "cv-core/text.hpp"
#include "cv-spec/typed_record.hpp"
#include "cv-core/typed_words.hpp"

namespace cv::spec {

using cv::core::Json;
using cv::core::found_value_words;
using cv::core::invalid_type_message;
using cv::core::expected_names_text;

namespace {

// Upper bound on a record's fields. record() tracks the keys it has seen as bits of one
// std::uint64_t, and the RecordType constructor aborts on any larger table.
constexpr std::size_t max_fields = 64;

// Walks a value against a type table and writes through untyped out pointers. Each read method
// returns false on the first failure, after fail() has filled the shared error. Callers return at
// once without popping, so the error keeps the path that was current at the failure. A Reader
// holds a reference to the caller's error and is made fresh for each read.
class Reader {
 public:
  explicit Reader(SpecFieldError& error) : error_(error) {}

  bool value(const ValueType& type, const Json& v, void* out);
  bool record(const RecordType& record, const Json& v, void* out);
  bool enumeration(const EnumType& e, const Json& v, void* out);

 private:
  // Copies the live path segment by segment, turning each viewed key into an owned string so the
  // error outlives the value read. It then stores the message and always returns false, so callers
  // can write return fail(...).
  bool fail(std::string message) {
    error_.path.clear();
    for (std::size_t i = 0; i < path_.size(); ++i)
      error_.path.push_back(PathSegment{path_[i].kind, std::string(path_[i].text), path_[i].index});
    error_.message = std::move(message);
    return false;
  }
  // The message comes from invalid_type_message, which describes the found value. This path is for
  // wrong JSON kinds; out-of-range numbers go through fail with "invalid value".
  bool invalid_type(const Json& found, std::string_view expected) {
    return fail(invalid_type_message(found, expected));
  }
  bool field(const FieldSpec& field, const Json& v, void* record);
  // Accepts only integer JSON numbers within [min, max]. It hands the accepted value to store,
  // which narrows it into the field's own type.
  bool integer(const Json& v, std::int64_t min, std::uint64_t max, std::string_view word, void* out,
               void (*store)(void*, std::int64_t));

  // The place being read, its keys viewed in the value read (which outlives
  // the reader): copied into the error only when a read fails. Records are
  // seldom deeper than a few levels, so the path lives on the stack until it
  // outgrows it.
  struct Segment {
    PathSegment::Kind kind;
    std::string_view text;
    std::size_t index;
  };
  // A stack holding its first eight segments in a fixed array and the rest in a vector. Pushes and
  // pops must pair: the ninth push goes to more_[0], and popping it brings size_ back to 8 and
  // pops more_.
  class Path {
   public:
    void push_back(Segment s) {
      if (size_ < kInline) inline_[size_] = s;
      else more_.push_back(s);
      ++size_;
    }
    void pop_back() {
      // After the decrement, a size_ of kInline or more means the segment just removed came from
      // more_.
      --size_;
      if (size_ >= kInline) more_.pop_back();
    }
    std::size_t size() const { return size_; }
    // Positions from 8 up live in more_ at i - 8.
    const Segment& operator[](std::size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }

   private:
    static constexpr std::size_t kInline = 8;
    std::array<Segment, kInline> inline_;
    std::vector<Segment> more_;
    std::size_t size_ = 0;
  };

  void push_key(std::string_view key) { path_.push_back(Segment{PathSegment::Kind::Key, key, 0}); }
  // Index segments carry no text; format_field_path prints them as [i].
  void push_index(std::size_t i) { path_.push_back(Segment{PathSegment::Kind::Index, {}, i}); }
  void push_variant(std::string_view name) { path_.push_back(Segment{PathSegment::Kind::Variant, name, 0}); }

  Path path_;
  SpecFieldError& error_;
};

// Instantiated once per target width. The narrowing cast stays in range because integer() has
// already checked the bounds for that width.
template <class T>
void store_as(void* out, std::int64_t n) {
  *static_cast<T*>(out) = static_cast<T>(n);
}

bool Reader::integer(const Json& v, std::int64_t min, std::uint64_t max, std::string_view word, void* out,
                     void (*store)(void*, std::int64_t)) {
  // Unsigned JSON numbers are checked against max alone. Example: 4294967296 against the u32 max
  // 4294967295 gives "invalid value: integer `4294967296`, expected u32".
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > max) return fail(fmt::format("invalid value: {}, expected {}", found_value_words(v), word));
    store(out, static_cast<std::int64_t>(n));
    return true;
  }
  // Floats and other kinds fail as a type mismatch, so 3.0 for a u32 reports "invalid type:
  // floating point".
  if (!v.is_number_integer()) return invalid_type(v, word);
  const auto n = v.get<std::int64_t>();
  // Positive values are compared as unsigned against max, and negatives only against min. Example:
  // -1 read as a u16 fails because it is below min 0.
  if (n < min || (n > 0 && static_cast<std::uint64_t>(n) > max))
    return fail(fmt::format("invalid value: {}, expected {}", found_value_words(v), word));
  store(out, n);
  return true;
}

// Accepts a variant either as a bare string or as a one-key map whose value must be null. The
// matched index is stored as a single byte, so the target enum's storage must be a std::uint8_t.
bool Reader::enumeration(const EnumType& e, const Json& v, void* out) {
  const Json* content = nullptr;
  std::string_view name;
  if (v.is_string()) {
    name = v.get_ref<const std::string&>();
  } else if (v.is_object()) {
    // Empty maps and maps with several keys give the same message, before any key is looked at.
    if (v.size() != 1) return fail("invalid value: map, expected map with a single key");
    name = v.begin().key();
    content = &v.begin().value();
  } else {
    return invalid_type(v, "string or map");
  }
  auto variant = match_spec_field(e, name);
  // An unknown name fails at the enclosing place, so the variant is not in the path. Only bad
  // content pushes the variant, which gives paths like assurance.low.
  if (!variant) return fail(std::move(variant).error());
  if (content) {
    push_variant(name);
    if (!content->is_null()) return invalid_type(*content, "unit");
    path_.pop_back();
  }
  *static_cast<std::uint8_t*>(out) = static_cast<std::uint8_t>(*variant);
  return true;
}

bool Reader::field(const FieldSpec& field, const Json& v, void* record) {
  void* member = field.locate(record);
  return value(*field.type, v, member);
}

// Reads a record from an object, matching keys by name, or from an array, taking fields by
// position. Any other kind is a type error that names the struct.
bool Reader::record(const RecordType& r, const Json& v, void* out) {
  const auto fields = r.fields();
  if (v.is_object()) {
    std::uint64_t seen = 0;
    for (auto it = v.begin(); it != v.end(); ++it) {
      // The key is pushed before it is matched, so an unknown key is reported at its own place,
      // e.g. "ports[0].nmae: unknown field `nmae`".
      push_key(it.key());
      auto index = match_spec_field(r, it.key());
      if (!index) return fail(std::move(index).error());
      // Bit i of seen marks field i as already set. A repeat is popped first, so it is reported at
      // the record's place.
      if (seen & (std::uint64_t{1} << *index)) {
        path_.pop_back();
        return fail(fmt::format("duplicate field `{}`", fields[*index].key));
      }
      seen |= std::uint64_t{1} << *index;
      // Keys are visited in the object's order, and the first bad one ends the read.
      if (!field(fields[*index], it.value(), out)) return false;
      path_.pop_back();
    }
    // Missing required fields are checked only after every present key has read. They are checked
    // in declaration order and reported at the record's place.
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (!(seen & (std::uint64_t{1} << i)) && fields[i].presence == Presence::Required)
        return fail(fmt::format("missing field `{}`", fields[i].key));
    return true;
  }
  if (v.is_array()) {
    const std::size_t n = v.size();
    // Reads up to the shorter of the two lengths, so field errors come before any length error.
    // Example: ["a","b",null,[],5] read as WorkloadPort fails at [1], not on its length.
    for (std::size_t i = 0; i < n && i < fields.size(); ++i) {
      push_index(i);
      if (!field(fields[i], v[i], out)) return false;
      path_.pop_back();
    }
    // A short array fails only if a missing position is required, and the length reported is the
    // first missing required index. Example: for Alert, arrays of 0, 1 or 2 elements all report
    // length 2.
    for (std::size_t i = n; i < fields.size(); ++i)
      if (fields[i].presence == Presence::Required)
        return fail(fmt::format("invalid length {}, expected struct {} with {} element{}", i, r.name(), fields.size(),
                                fields.size() == 1 ? "" : "s"));
    // Extra elements are refused only after all the declared positions have read.
    if (n > fields.size()) return fail(fmt::format("invalid length {}, expected fewer elements in array", n));
    return true;
  }
  // With FoundValues::Hidden the message describes only the kind of the value, not its contents.
  if (r.found_values() == FoundValues::Hidden)
    return fail(fmt::format("invalid type: {}, expected {}", cv::core::found_kind_words(v), record_expected_text(r)));
  return invalid_type(v, record_expected_text(r));
}

// Dispatches on the type's kind. Containers and optionals recurse through type.element and reach
// their storage through the type's clear and add callbacks.
bool Reader::value(const ValueType& type, const Json& v, void* out) {
  using Kind = ValueType::Kind;
  switch (type.kind) {
    case Kind::Text:
      if (!v.is_string()) return invalid_type(v, "a string");
      *static_cast<std::string*>(out) = v.get_ref<const std::string&>();
      return true;
    case Kind::Boolean:
      if (!v.is_boolean()) return invalid_type(v, "a boolean");
      *static_cast<bool*>(out) = v.get<bool>();
      return true;
    case Kind::U16:
      return integer(v, 0, std::numeric_limits<std::uint16_t>::max(), "u16", out, &store_as<std::uint16_t>);
    case Kind::U32:
      return integer(v, 0, std::numeric_limits<std::uint32_t>::max(), "u32", out, &store_as<std::uint32_t>);
    case Kind::I32:
      return integer(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "i32", out,
                     &store_as<std::int32_t>);
    case Kind::I64:
      return integer(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), "i64", out,
                     &store_as<std::int64_t>);
    case Kind::F64:
      if (!v.is_number()) return invalid_type(v, "f64");
      *static_cast<double*>(out) = v.get<double>();
      return true;
    case Kind::List: {
      if (!v.is_array()) return invalid_type(v, "a sequence");
      // Cleared first so that a read replaces any earlier contents. add then returns the slot for
      // the next element.
      type.clear(out);
      for (std::size_t i = 0; i < v.size(); ++i) {
        push_index(i);
        if (!value(*type.element, v[i], type.add(out, {}))) return false;
        path_.pop_back();
      }
      return true;
    }
    case Kind::Map: {
      if (!v.is_object()) return invalid_type(v, "a map");
      // Each key goes both into the path and to add, which uses it to place the entry.
      type.clear(out);
      for (auto it = v.begin(); it != v.end(); ++it) {
        push_key(it.key());
        if (!value(*type.element, it.value(), type.add(out, it.key()))) return false;
        path_.pop_back();
      }
      return true;
    }
    case Kind::Optional:
      // A null leaves the optional empty after clear. Any other value is read into the slot add
      // makes, with no path segment of its own, so errors name the field itself.
      type.clear(out);
      if (v.is_null()) return true;
      return value(*type.element, v, type.add(out, {}));
    case Kind::Record:
      return record(type.record(), v, out);
    case Kind::Enum:
      return enumeration(type.enumeration(), v, out);
    case Kind::Selector: {
      // Selectors have their own reader. Its message is kept while the path stays at the selector
      // field, e.g. "selector: matchLabels.a must be a string".
      auto selector = cv::core::read_selector_table(v);
      if (!selector) return fail(selector.error().message());
      *static_cast<cv::core::Selector*>(out) = std::move(*selector);
      return true;
    }
    case Kind::Any:
      *static_cast<Json*>(out) = v;
      return true;
  }
  // Kinds with no case in the switch end here as a failure.
  return fail("unknown value type");
}

// Returns the position of the first exact match of text in names. On a miss the message lists the
// expected names, or for an empty list says there are none, e.g. "unknown field `a`, there are no
// fields".
std::expected<std::size_t, std::string> match_name(std::span<const std::string_view> names, std::string_view text,
                                                   std::string_view what, std::string_view none) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return i;
  if (names.empty()) return std::unexpected(fmt::format("unknown {} `{}`, there are no {}", what, cv::core::shown_text(text), none));
  return std::unexpected(
      fmt::format("unknown {} `{}`, expected {}", what, cv::core::shown_text(text), expected_names_text(names)));
}

}  // namespace

// Joins keys and variants with dots, appends indexes as [i] with no dot, and prints Unknown
// segments as ?. An empty path prints as ".". Example: volumes, [0], emptyDir gives
// volumes[0].emptyDir.
std::string format_field_path(const FieldPath& path) {
  if (path.empty()) return ".";
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const PathSegment& s = path[i];
    if (s.kind == PathSegment::Kind::Index) {
      fmt::format_to(std::back_inserter(out), "[{}]", s.index);
      continue;
    }
    if (i) out += '.';
    // Text goes through shown_text, so control characters are escaped while quotes and backslashes
    // stay as written.
    if (s.kind == PathSegment::Kind::Unknown) out += '?';
    else out += cv::core::shown_text(s.text);
  }
  return out;
}

std::string SpecFieldError::text() const {
  std::string where = format_field_path(path);
  // Compares the formatted text rather than the path size. A path whose only key is a lone dot
  // therefore also gives the bare message.
  if (where == ".") return message;
  return where + ": " + message;
}

RecordType::RecordType(std::string_view name, std::initializer_list<FieldSpec> fields, FoundValues found_values)
    : name_(name), found_values_(found_values), fields_(fields) {
  // A table larger than max_fields would shift past the width of the seen bitmask in record(), so
  // construction stops the program.
  if (fields_.size() > max_fields) std::abort();  // a declaration fault, not an input fault
  // keys_ keeps the field keys in declaration order; match_name's indexes and record()'s array
  // positions both rely on that order.
  keys_.reserve(fields_.size());
  for (const FieldSpec& f : fields_) keys_.push_back(f.key);
}

std::expected<std::size_t, std::string> match_spec_field(const RecordType& record, std::string_view key) {
  return match_name(record.keys(), key, "field", "fields");
}

std::expected<std::size_t, std::string> match_spec_field(const EnumType& enumeration, std::string_view text) {
  return match_name(enumeration.variants, text, "variant", "variants");
}

std::string record_expected_text(const RecordType& record) { return fmt::format("struct {}", record.name()); }

namespace typed_detail {

// Fills error only when it returns false.
bool read_value(const ValueType& type, const SpecValue& value, void* out, SpecFieldError& error) {
  return Reader(error).value(type, value, out);
}

}  // namespace typed_detail

std::expected<std::size_t, SpecFieldError> read_enum_value(const EnumType& enumeration, const SpecValue& value) {
  std::uint8_t index = 0;
  SpecFieldError error;
  // Reads into a one-byte index because enumeration() stores the variant that way.
  if (!Reader(error).enumeration(enumeration, value, &index)) return std::unexpected(std::move(error));
  return index;
}

namespace typed_detail {

bool read_record(const RecordType& record, const SpecValue& value, void* out, SpecFieldError& error) {
  return Reader(error).record(record, value, out);
}

// Each generated function returns one function-local static ValueType for its scalar kind. Field
// types can point at it for the whole life of the program.
#define CV_SPEC_SCALAR_TYPE(fn, k)               \
  const ValueType& fn() {                        \
    static const ValueType t{.kind = ValueType::Kind::k}; \
    return t;                                    \
  }
CV_SPEC_SCALAR_TYPE(text_type, Text)
CV_SPEC_SCALAR_TYPE(boolean_type, Boolean)
CV_SPEC_SCALAR_TYPE(u16_type, U16)
CV_SPEC_SCALAR_TYPE(u32_type, U32)
CV_SPEC_SCALAR_TYPE(i32_type, I32)
CV_SPEC_SCALAR_TYPE(i64_type, I64)
CV_SPEC_SCALAR_TYPE(f64_type, F64)
CV_SPEC_SCALAR_TYPE(selector_type, Selector)
CV_SPEC_SCALAR_TYPE(any_type, Any)
#undef CV_SPEC_SCALAR_TYPE

JsonRule default_json_rule(Presence presence, const ValueType& type) {
  // Required fields map to Always and Optional ones to WhenPresent. Defaulted fields depend on
  // their type: lists and maps get WhenNotEmpty, booleans get WhenTrue, and all other types get
  // Always.
  switch (presence) {
    case Presence::Required:
      return JsonRule::Always;
    case Presence::Optional:
      return JsonRule::WhenPresent;
    case Presence::Defaulted:
      break;
  }
  if (type.kind == ValueType::Kind::List || type.kind == ValueType::Kind::Map) return JsonRule::WhenNotEmpty;
  if (type.kind == ValueType::Kind::Boolean) return JsonRule::WhenTrue;
  return JsonRule::Always;
}

}  // namespace typed_detail
}  // namespace cv::spec
