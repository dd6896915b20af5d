// Reading typed records: the one walk over every field table (`Reader`),
// over three sources of values that differ in how a value is reached and
// where a failure is placed:
//
//   - `ValueSource`, a JSON value: the failing field's path;
//   - `TextSource`, JSON text read as it goes (no tree is built for the
//     records): serde_json's line and column;
//   - `TomlSource`, a TOML table: the byte offset of the failing value.
//
// The first failure ends the read. The walk is instantiated once per source;
// a source's operations are small and inline, so the value walk costs what a
// walk written for it alone would.
#include <array>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "cv-core/text.hpp"
#include "cv-core/typed_record.hpp"
#include "cv-core/typed_words.hpp"

namespace cv::core {
namespace typed_detail {
namespace {

// Caps a record's field count at the width of the `seen` mask in `object_form`, where field i owns
// bit i of a 64-bit word; the `RecordType` constructor aborts on a table with more entries.
constexpr std::size_t max_fields = 64;
// The largest `std::size_t`, which no field table can reach as an index, so `field_index` can
// return it to mean "no such key".
constexpr std::size_t no_field = static_cast<std::size_t>(-1);
// Message handed to the text reader when a value was expected but the input ended, as in
// `TextSource::node` on an empty or truncated text.
constexpr const char* kEofValue = "EOF while parsing a value";

/// One step through the members of an object or the elements of an array.
enum class Step : std::uint8_t { Item, End, Failed };

// Linear scan over the declared keys in order; the first equal key wins. Returns `no_field` when
// none matches, and the caller then skips the key or asks `match_spec_field` for the full "unknown
// field" message.
std::size_t field_index(const RecordType& record, std::string_view key) {
  const auto keys = record.keys();
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return i;
  return no_field;
}

// ---- A JSON value --------------------------------------------------------------------

// The place being read, its keys viewed in the value read (which outlives
// the read): copied into the error only when a read fails. Records are
// seldom deeper than a few levels, so the path lives on the stack until it
// outgrows it.
class ValueSource {
 public:
  using Node = const Json*;
  // Resumable walk over a JSON object's members: `next_member` hands out the current key and value
  // and moves `it` toward `end`.
  struct Members {
    Json::const_iterator it, end;
  };
  // Resumable walk over a JSON array by position: `next` is the index of the element the next
  // `next_member` call yields.
  struct Elements {
    const Json* array;
    std::size_t next = 0;
  };

  explicit ValueSource(SpecFieldError& error) : error_(error) {}

  static bool is_null(Node n) { return n->is_null(); }
  static bool is_string(Node n) { return n->is_string(); }
  static bool is_boolean(Node n) { return n->is_boolean(); }
  static bool is_object(Node n) { return n->is_object(); }
  static bool is_array(Node n) { return n->is_array(); }
  static const Json& scalar(Node n) { return *n; }
  static void take_text(Node n, std::string& out) { out = n->get_ref<const std::string&>(); }
  static const Json* whole(Node n) { return n; }
  // The whole value is copied into `out`; a JSON value is already in memory, so this cannot fail.
  static bool take_whole(Node n, Json& out) {
    out = *n;
    return true;
  }
  // `Hidden` names only the value's kind, for records whose misplaced values must not reach a
  // message; `Shown` includes the content.
  static std::string found(Node n, FoundValues how) {
    return how == FoundValues::Hidden ? std::string(found_kind_words(*n)) : found_value_words(*n);
  }

  // Nothing to read here; the iterators are set up and the later `read_member`, `skip_member` and
  // `end_object` steps are no-ops returning true.
  static bool enter_object(Node n, Members& m) {
    m.it = n->begin();
    m.end = n->end();
    return true;
  }
  // `key` and `value` point into the read JSON value, which outlives the walk, so they remain
  // valid after `it` moves on.
  static Step next_member(Members& m, const std::string*& key, Node& value) {
    if (m.it == m.end) return Step::End;
    key = &m.it.key();
    value = &m.it.value();
    ++m.it;
    return Step::Item;
  }
  // The value was already bound in `next_member`, so reading or skipping a member and closing the
  // object have nothing left to do.
  static bool read_member(Members&, Node&) { return true; }
  static bool skip_member(Members&) { return true; }
  static bool end_object(Members&) { return true; }

  static bool enter_array(Node n, Elements& e) {
    e.array = n;
    return true;
  }
  // Bounds check against the array's current size: with 3 elements, calls with `next` at 0, 1 and
  // 2 yield items and the fourth returns `End`.
  static Step next_element(Elements& e, Node& value) {
    if (e.next >= e.array->size()) return Step::End;
    value = &(*e.array)[e.next++];
    return Step::Item;
  }
  static bool end_array(Elements&) { return true; }
  // Elements beyond the record's fields are counted, as a value's reader does.
  bool end_record_array(Elements& e, std::size_t fields) {
    // Extra elements are counted from the array as a whole after the fields were read. A record
    // with 2 fields given `[1,2,3]` fails with "invalid length 3, expected fewer elements in
    // array".
    const std::size_t n = e.array->size();
    if (n > fields) return fail_record(e, fmt::format("invalid length {}, expected fewer elements in array", n));
    return true;
  }

  // Segments keep views of keys and variant names; these must outlive the read, which holds for
  // keys of the read value and names from `EnumType`.
  void push_key(std::string_view key) { path_.push_back(Segment{PathSegment::Kind::Key, key, 0}); }
  void push_index(std::size_t i) { path_.push_back(Segment{PathSegment::Kind::Index, {}, i}); }
  void push_variant(std::string_view name) { path_.push_back(Segment{PathSegment::Kind::Variant, name, 0}); }
  void pop() { path_.pop_back(); }

  // A value's failure has the path to the value, a record's the path to the
  // record, an unknown key's the path to the key: whatever was pushed last.
  bool fail_value(Node, std::string message) { return fail(std::move(message)); }
  // Whatever frame is open, the error is placed at the path pushed last, so the frame itself is
  // unused here.
  template <class Frame>
  bool fail_record(Frame&, std::string message) {
    return fail(std::move(message));
  }
  bool fail_key(Members&, std::string message) { return fail(std::move(message)); }

 private:
  // Copies the stack-held path into owned segments only now, so successful reads never allocate
  // for the path. The earlier path in the error is cleared first.
  bool fail(std::string message) {
    error_.path.clear();
    for (std::size_t i = 0; i < path_.size(); ++i)
      error_.path.push_back(PathSegment{path_[i].kind, std::string(path_[i].text), path_[i].index});
    error_.message = std::move(message);
    return false;
  }

  // A path step that views its text instead of owning it; converted to `PathSegment` in `fail`.
  struct Segment {
    PathSegment::Kind kind;
    std::string_view text;
    std::size_t index;
  };
  // Stack of segments: the first `kInline` live in a fixed array, deeper ones spill into a vector,
  // so shallow records never allocate.
  class Path {
   public:
    // Index `size_` picks the storage. With 8 segments held, the ninth goes to `more_[0]`.
    void push_back(Segment s) {
      if (size_ < kInline) inline_[size_] = s;
      else more_.push_back(s);
      ++size_;
    }
    // Decrements first, so the check sees the popped segment's index. Popping from size 9 leaves
    // 8, which is ≥ 8, so `more_` loses its only entry.
    void pop_back() {
      --size_;
      if (size_ >= kInline) more_.pop_back();
    }
    std::size_t size() const { return size_; }
    // Indexes below `kInline` read the array; index 10 reads `more_[2]`.
    const Segment& operator[](std::size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }

   private:
    static constexpr std::size_t kInline = 8;
    std::array<Segment, kInline> inline_;
    std::vector<Segment> more_;
    std::size_t size_ = 0;
  };

  Path path_;
  SpecFieldError& error_;
};

// ---- JSON text -------------------------------------------------------------------------

// Values are taken as serde_json takes them: an array or object is entered
// where it stands; any other value is read whole first, so that its syntax
// errors win over a wrong kind and a wrong kind is placed after it. A
// failure of a record as a whole waits until the record's closing bracket
// was tried (consumed when it is there), and stands there.
class TextSource {
 public:
  // Either an unread array or object (only its opening bracket peeked, so the walk can enter it
  // without building a tree), or a scalar already read whole.
  struct Node {
    unsigned char bracket = 0;  // '[' or '{' for an array or object not read yet
    Json scalar;                // any other value, read
  };
  // `ended` records that the closing brace was already tried, so `fail_record` does not try it
  // twice. `key` owns the current key's text, which the reader overwrites on each call.
  struct Members {
    bool first = true;
    bool ended = false;
    std::string key;
  };
  struct Elements {
    bool first = true;
    bool ended = false;
  };

  TextSource(JsonReader& reader, JsonReadError& error) : r_(reader), error_(error) {}

  /// The value at the reader's position.
  bool node(Node& n) {
    // The reader's position is only peeked here. For a bracket nothing is consumed, leaving the
    // caller to enter or read the whole value.
    auto c = r_.peek();
    // No character left where a value must start: the reader places an end-of-input error with
    // `kEofValue` at the peek position.
    if (!c) return failed(r_.peek_error(kEofValue));
    if (*c == '[' || *c == '{') {
      n.bracket = *c;
      return true;
    }
    // Every non-bracket value is read whole now, so a syntax error in it is reported before any
    // type check that would fail on it.
    return done(r_.value(n.scalar));
  }

  // The bracket check is needed because a bracket node's `scalar` is still default-constructed and
  // would test as null.
  static bool is_null(const Node& n) { return !n.bracket && n.scalar.is_null(); }
  static bool is_string(const Node& n) { return n.scalar.is_string(); }
  static bool is_boolean(const Node& n) { return n.scalar.is_boolean(); }
  static bool is_object(const Node& n) { return n.bracket == '{'; }
  static bool is_array(const Node& n) { return n.bracket == '['; }
  static const Json& scalar(const Node& n) { return n.scalar; }
  // Moves the text out of the scalar, leaving the node's string emptied; each node's text is taken
  // at most once.
  static void take_text(Node& n, std::string& out) { out = std::move(n.scalar.get_ref<std::string&>()); }
  // An array or object not read yet is now read whole into `scalar`, for callers that need the
  // full value (enumerations, selectors). A read failure gives null with the error already stored.
  const Json* whole(Node& n) {
    if (n.bracket && !done(r_.value(n.scalar))) return nullptr;
    return &n.scalar;
  }
  // A bracket value is read straight into `out`, skipping the intermediate copy that `whole` would
  // make.
  bool take_whole(Node& n, Json& out) {
    if (n.bracket) return done(r_.value(out));
    out = std::move(n.scalar);
    return true;
  }
  static std::string found(const Node& n, FoundValues how) {
    // An unread array or object can only be named by its kind, since its content was never read.
    if (n.bracket) return n.bracket == '[' ? "sequence" : "map";
    return how == FoundValues::Hidden ? std::string(found_kind_words(n.scalar)) : found_value_words(n.scalar);
  }

  // Consumes the opening bracket that `node` only peeked; the node itself is not needed.
  bool enter_object(Node&, Members&) { return done(r_.enter()); }
  // The reader fills `m.key` and reports whether another member follows. A reader failure is
  // stored and reported as `Failed`, a clean end of members as `End`.
  Step next_member(Members& m, const std::string*& key, Node&) {
    auto more = r_.next_key(m.first, m.key);
    if (!more) {
      failed(std::move(more).error());
      return Step::Failed;
    }
    // The value is not read here: the caller first decides from the key whether to read or skip
    // it, and `read_member` or `skip_member` consumes the colon.
    if (!*more) return Step::End;
    key = &m.key;
    return Step::Item;
  }
  // The colon must precede the value, so a missing colon fails before any value is peeked.
  bool read_member(Members&, Node& value) { return done(r_.colon()) && node(value); }
  // Unknown keys under `UnknownKeys::Skip` still have their value's syntax checked by the reader's
  // skip.
  bool skip_member(Members&) { return done(r_.colon()) && done(r_.skip()); }
  // `ended` is set before the attempt, so a failed close is not retried by `fail_record`. `leave`
  // runs whether or not the brace was found, matching the `enter` in `enter_object`.
  bool end_object(Members& m) {
    m.ended = true;
    const bool ended = done(r_.end_object());
    r_.leave();
    return ended;
  }

  bool enter_array(Node&, Elements&) { return done(r_.enter()); }
  // Unlike members, an element's value is peeked or read at once, since nothing decides between
  // reading and skipping it.
  Step next_element(Elements& e, Node& value) {
    auto more = r_.next_element(e.first);
    if (!more) {
      failed(std::move(more).error());
      return Step::Failed;
    }
    if (!*more) return Step::End;
    return node(value) ? Step::Item : Step::Failed;
  }
  bool end_array(Elements& e) {
    e.ended = true;
    const bool ended = done(r_.end_array());
    r_.leave();
    return ended;
  }
  // More elements than fields: the closing bracket is missing.
  bool end_record_array(Elements& e, std::size_t) { return end_array(e); }

  // Text errors are placed by line and column, so path tracking is a no-op and costs nothing once
  // inlined.
  static void push_key(std::string_view) {}
  static void push_index(std::size_t) {}
  static void push_variant(std::string_view) {}
  static void pop() {}

  // Placed at the reader's position: after a scalar that was just read, or before an array or
  // object that was only peeked.
  bool fail_value(const Node&, std::string message) { return failed(r_.error(std::move(message))); }
  // A record's own failure (missing or duplicate field, short array) first tries the closing
  // bracket, consuming it when present. The message then replaces any bracket error and stands
  // there.
  bool fail_record(Members& m, std::string message) {
    if (!m.ended) end_object(m);
    return failed(r_.error(std::move(message)));
  }
  bool fail_record(Elements& e, std::string message) {
    if (!e.ended) end_array(e);
    return failed(r_.error(std::move(message)));
  }
  bool fail_key(Members&, std::string message) { return failed(r_.error(std::move(message))); }

 private:
  // Stores the error for the caller and returns false, so every failing step can be written as
  // `return failed(...)`.
  bool failed(JsonReadError e) {
    error_ = std::move(e);
    return false;
  }
  // Turns a reader step's result into the walk's bool, keeping the first error.
  bool done(JsonReadResult<void> step) {
    if (!step) return failed(std::move(step).error());
    return true;
  }

  JsonReader& r_;
  JsonReadError& error_;
};

// ---- A TOML table ----------------------------------------------------------------------

Json toml_json(const toml::Table& table);

// Converts a TOML value into a JSON value for parts that keep a whole value (any value, selectors,
// enumerations) or compare scalars. Tables become objects recursively and arrays arrays.
Json toml_json(const toml::Value& v) {
  switch (v.type()) {
    case toml::Type::string:
      return Json(v.as_string());
    case toml::Type::integer:
      return Json(v.as_integer());
    case toml::Type::floating:
      return Json(v.as_float());
    case toml::Type::boolean:
      return Json(v.as_boolean());
    // JSON has no date-time, so a date-time becomes its TOML text.
    case toml::Type::datetime:
      return Json(toml::datetime_text(v.as_datetime()));
    case toml::Type::array: {
      Json out = Json::array();
      for (const toml::Value& item : v.as_array()) out.push_back(toml_json(item));
      return out;
    }
    case toml::Type::table:
      return toml_json(v.as_table());
  }
  // Reached only for a type value not listed in the switch; gives JSON null.
  return Json();
}

// Entries are inserted under their keys in the table's iteration order.
Json toml_json(const toml::Table& table) {
  Json out = Json::object();
  for (const toml::Entry& e : table) out[e.key] = toml_json(e.value);
  return out;
}

// Texts are named by kind alone in messages: the one TOML file read this
// way, the context file, holds tokens.
class TomlSource {
 public:
  // `value` is null only for the root table, whose node sets `table` alone. Scalars are converted
  // up front so the type checks can test `scalar`. Date-times and arrays keep `scalar` null until
  // `whole` converts them.
  struct Node {
    const toml::Value* value = nullptr;  // none: the root table
    const toml::Table* table = nullptr;  // a table's entries
    Json scalar;                         // a text, number or boolean
  };
  // `offset` is the table's source position, where a missing field or an unknown key is placed.
  struct Members {
    const toml::Table* table = nullptr;
    toml::Table::const_iterator it;
    std::size_t offset = 0;
  };
  struct Elements {
    const toml::Array* array = nullptr;
    std::size_t next = 0;
    std::size_t offset = 0;
  };

  explicit TomlSource(toml::ParseError& error) : error_(error) {}

  // Fills a fresh node for one TOML value. The caller passes a default-constructed node each time,
  // so `table` and `scalar` start empty.
  static void node(const toml::Value& v, Node& n) {
    n.value = &v;
    switch (v.type()) {
      case toml::Type::table:
        n.table = &v.as_table();
        break;
      case toml::Type::string:
      case toml::Type::integer:
      case toml::Type::floating:
      case toml::Type::boolean:
        n.scalar = toml_json(v);
        break;
      // Left unconverted: a date-time matches no scalar check, so it fails as a wrong type unless
      // the whole value is kept, and arrays are walked through `value`.
      case toml::Type::datetime:
      case toml::Type::array:
        break;
    }
  }

  // Optional fields therefore only become none by being absent.
  static bool is_null(const Node&) { return false; }  // TOML has no null
  static bool is_string(const Node& n) { return n.scalar.is_string(); }
  static bool is_boolean(const Node& n) { return n.scalar.is_boolean(); }
  static bool is_object(const Node& n) { return n.table != nullptr; }
  // `value` is checked first because the root node has none.
  static bool is_array(const Node& n) { return n.value && n.value->is_array(); }
  static const Json& scalar(const Node& n) { return n.scalar; }
  static void take_text(Node& n, std::string& out) { out = std::move(n.scalar.get_ref<std::string&>()); }
  // A null `scalar` means "not converted yet" (a table, array or date-time); the conversion is
  // cached in the node. The root node has no `value`, so its table is converted.
  static const Json* whole(Node& n) {
    if (n.scalar.is_null()) n.scalar = n.value ? toml_json(*n.value) : toml_json(*n.table);
    return &n.scalar;
  }
  static bool take_whole(Node& n, Json& out) {
    out = std::move(*whole(n));
    return true;
  }
  // Kinds named here never show content, matching the rule that texts in the context file are
  // named by kind alone; other scalars follow `how`.
  static std::string found(const Node& n, FoundValues how) {
    if (n.table) return "map";
    switch (n.value->type()) {
      case toml::Type::string:
        return "string";
      case toml::Type::datetime:
        return "datetime";
      case toml::Type::array:
        return "sequence";
      default:
        return how == FoundValues::Hidden ? std::string(found_kind_words(n.scalar)) : found_value_words(n.scalar);
    }
  }

  // The root table's offset is 0, so a missing field of the root is placed at the start of the
  // document.
  static bool enter_object(const Node& n, Members& m) {
    m.table = n.table;
    m.it = n.table->begin();
    // Kept so `fail_record` and `fail_key` can place errors at the table.
    m.offset = offset(n);
    return true;
  }
  // Each member is converted to a node as it is reached, not ahead of time.
  static Step next_member(Members& m, const std::string*& key, Node& value) {
    if (m.it == m.table->end()) return Step::End;
    key = &m.it->key;
    node(m.it->value, value);
    ++m.it;
    return Step::Item;
  }
  static bool read_member(Members&, Node&) { return true; }
  static bool skip_member(Members&) { return true; }
  static bool end_object(Members&) { return true; }

  // Reached only through `is_array`, which requires `value`, so the dereference has a value to
  // read.
  static bool enter_array(const Node& n, Elements& e) {
    e.array = &n.value->as_array();
    e.offset = offset(n);
    return true;
  }
  static Step next_element(Elements& e, Node& value) {
    if (e.next >= e.array->size()) return Step::End;
    node((*e.array)[e.next++], value);
    return Step::Item;
  }
  static bool end_array(Elements&) { return true; }
  // Same length rule as for a JSON value: elements beyond the record's fields fail with the
  // array's full length, placed at the array.
  bool end_record_array(Elements& e, std::size_t fields) {
    const std::size_t n = e.array->size();
    if (n > fields) return fail_record(e, fmt::format("invalid length {}, expected fewer elements in array", n));
    return true;
  }

  static void push_key(std::string_view) {}
  static void push_index(std::size_t) {}
  static void push_variant(std::string_view) {}
  static void pop() {}

  // Placed at the start of the failing value's text.
  bool fail_value(const Node& n, std::string message) { return fail(std::move(message), offset(n)); }
  template <class Frame>
  bool fail_record(Frame& f, std::string message) {
    return fail(std::move(message), f.offset);
  }
  bool fail_key(Members& m, std::string message) { return fail(std::move(message), m.offset); }

 private:
  // Byte position of the value's text start; the root table has no value and gives 0.
  static std::size_t offset(const Node& n) { return n.value ? n.value->span().begin : 0; }
  bool fail(std::string message, std::size_t offset) {
    error_ = toml::ParseError{std::move(message), offset};
    return false;
  }

  toml::ParseError& error_;
};

// ---- The walk -------------------------------------------------------------------------

template <class T>
void store_as(void* out, std::int64_t n) {
  *static_cast<T*>(out) = static_cast<T>(n);
}

// The walk over field tables, written once and instantiated per source. It owns nothing: reads go
// through the source and write through type-erased pointers into the caller's objects. Each call
// returns false after the source has stored the first failure.
template <class Source>
class Reader {
 public:
  using Node = typename Source::Node;
  explicit Reader(Source& source) : src_(source) {}

  bool value(const ValueType& type, Node& n, void* out);
  bool record(const RecordType& record, Node& n, void* out);
  bool enumeration(const EnumType& e, Node& n, void* out);

 private:
  // Builds "invalid type: <found>, expected <expected>". `how` lets a record hide the content of a
  // value found in its place.
  bool invalid_type(Node& n, std::string_view expected, FoundValues how = FoundValues::Shown) {
    return src_.fail_value(n, fmt::format("invalid type: {}, expected {}", src_.found(n, how), expected));
  }
  bool integer(Node& n, std::int64_t min, std::uint64_t max, std::string_view word, void* out,
               void (*store)(void*, std::int64_t));
  bool object_form(const RecordType& r, Node& n, void* out);
  bool array_form(const RecordType& r, Node& n, void* out);
  bool list(const ValueType& type, Node& n, void* out);
  bool map(const ValueType& type, Node& n, void* out);

  Source& src_;
};

// Range-checks an integer scalar against [min, max] and stores it through `store`, which narrows
// to the member's type. `max` is unsigned so the u64 range fits.
template <class Source>
bool Reader<Source>::integer(Node& n, std::int64_t min, std::uint64_t max, std::string_view word, void* out,
                             void (*store)(void*, std::int64_t)) {
  const Json& v = src_.scalar(n);
  // Unsigned values are compared against `max` alone, since they cannot be below any `min`. Values
  // above the i64 range pass through the cast to i64 and back in `store_as<std::uint64_t>`
  // unchanged in value.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > max) return src_.fail_value(n, fmt::format("invalid value: {}, expected {}", found_value_words(v), word));
    store(out, static_cast<std::int64_t>(u));
    return true;
  }
  // Floats, texts and other kinds fail as a wrong type, not as out of range.
  if (!v.is_number_integer()) return invalid_type(n, word);
  const auto i = v.get<std::int64_t>();
  // Positive values are compared as unsigned to avoid mixing signs. For i32, -2147483649 fails `i
  // < min`; for u16, -1 fails `i < 0`.
  if (i < min || (i > 0 && static_cast<std::uint64_t>(i) > max))
    return src_.fail_value(n, fmt::format("invalid value: {}, expected {}", found_value_words(v), word));
  store(out, i);
  return true;
}

// Accepts an enumeration as its variant's text, or as an object with exactly one key naming the
// variant and a null (unit) content. Stores the variant's position in the member's one byte.
template <class Source>
bool Reader<Source>::enumeration(const EnumType& e, Node& n, void* out) {
  // The whole value is needed because an object form must be inspected as a map. A null result
  // means reading it failed and the error is already stored.
  const Json* v = src_.whole(n);
  if (!v) return false;
  const Json* content = nullptr;
  std::string_view name;
  if (v->is_string()) {
    name = v->get_ref<const std::string&>();
  } else if (v->is_object()) {
    // `{}` and `{"a":null,"b":null}` both fail here, before any name is matched.
    if (v->size() != 1) return src_.fail_value(n, "invalid value: map, expected map with a single key");
    name = v->begin().key();
    content = &v->begin().value();
  } else {
    return invalid_type(n, "string or map");
  }
  // The unknown-variant message, listing the expected names, comes from `match_spec_field`.
  auto variant = match_spec_field(e, name);
  if (!variant) return src_.fail_value(n, std::move(variant).error());
  // The variant segment is pushed so a non-null content is reported under the variant name; on
  // success it is popped again.
  if (content) {
    src_.push_variant(name);
    if (!content->is_null()) return src_.fail_value(n, invalid_type_message(*content, "unit"));
    src_.pop();
  }
  *static_cast<std::uint8_t*>(out) = static_cast<std::uint8_t>(*variant);
  return true;
}

// Reads a record from an object, dispatching each key to its field and marking it in `seen`.
// Required fields not met are reported only after the closing brace.
template <class Source>
bool Reader<Source>::object_form(const RecordType& r, Node& n, void* out) {
  const auto fields = r.fields();
  typename Source::Members m;
  if (!src_.enter_object(n, m)) return false;
  // Bit i set means field i was read; `max_fields` keeps every index within the 64 bits.
  std::uint64_t seen = 0;
  for (;;) {
    const std::string* key = nullptr;
    Node child;
    const Step step = src_.next_member(m, key, child);
    if (step == Step::Failed) return false;
    if (step == Step::End) break;
    // Unknown keys are either skipped with their value or end the read, depending on the record's
    // options.
    const std::size_t index = field_index(r, *key);
    if (index == no_field) {
      // A skipped member's value is not read into anything.
      if (r.options().unknown_keys == UnknownKeys::Skip) {
        if (!src_.skip_member(m)) return false;
        continue;
      }
      // The key is pushed so the error's path ends at the unknown key itself.
      src_.push_key(*key);
      return src_.fail_key(m, match_spec_field(r, *key).error());
    }
    // For a table [param, tag], key "tag" gives bit 0b10.
    const std::uint64_t bit = std::uint64_t{1} << index;
    // A key met twice fails before its second value is read.
    if (seen & bit) return src_.fail_record(m, fmt::format("duplicate field `{}`", fields[index].key));
    seen |= bit;
    // For JSON text this consumes the colon and peeks or reads the value. The other sources have
    // the value already.
    if (!src_.read_member(m, child)) return false;
    src_.push_key(*key);
    if (!value(*fields[index].type, child, fields[index].locate(out))) return false;
    src_.pop();
  }
  // The object is closed before the missing check, so in JSON text the missing-field error stands
  // after the closing brace.
  if (!src_.end_object(m)) return false;
  // Optional and defaulted fields not met keep the member's prior value. For fields [param
  // required, tag optional] and input {"tag":"x"}, seen is 0b10 and "missing field `param`"
  // results.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!(seen & (std::uint64_t{1} << i)) && fields[i].presence == Presence::Required)
      return src_.fail_record(m, fmt::format("missing field `{}`", fields[i].key));
  return true;
}

// Reads a record from an array of its fields in declaration order. Element i goes to field i;
// elements beyond the fields are handled by `end_record_array`.
template <class Source>
bool Reader<Source>::array_form(const RecordType& r, Node& n, void* out) {
  const auto fields = r.fields();
  typename Source::Elements e;
  if (!src_.enter_array(n, e)) return false;
  std::size_t given = 0;
  // Stops at the field count without asking for more elements, so extra elements are left for
  // `end_record_array`.
  for (; given < fields.size(); ++given) {
    Node child;
    const Step step = src_.next_element(e, child);
    if (step == Step::Failed) return false;
    if (step == Step::End) break;
    src_.push_index(given);
    if (!value(*fields[given].type, child, fields[given].locate(out))) return false;
    src_.pop();
  }
  // With the full form every field needs an element; otherwise only required ones do.
  const bool full = r.options().forms == RecordForms::ObjectOrFullArray;
  // Fails at the first field without an element that must have one. With 3 fields, 1 element and
  // the full form: "invalid length 1, expected struct X with 3 elements".
  for (std::size_t i = given; i < fields.size(); ++i)
    if (full || fields[i].presence == Presence::Required)
      return src_.fail_record(e, fmt::format("invalid length {}, expected struct {} with {} element{}", i, r.name(),
                                             fields.size(), fields.size() == 1 ? "" : "s"));
  // A value or TOML source counts surplus elements. JSON text instead expects the closing bracket
  // where a surplus element stands.
  return src_.end_record_array(e, fields.size());
}

// Picks the form from the node's kind and the record's allowed forms. A node that fits no allowed
// form fails as a wrong type, with the record's choice of hiding found content.
template <class Source>
bool Reader<Source>::record(const RecordType& r, Node& n, void* out) {
  const RecordForms forms = r.options().forms;
  // Under `ArrayOnly` an object falls through to the array check and then to the type error.
  if (src_.is_object(n) && forms != RecordForms::ArrayOnly) return object_form(r, n, out);
  if (src_.is_array(n) && forms != RecordForms::ObjectOnly) return array_form(r, n, out);
  return invalid_type(n, record_expected_text(r), r.options().found_values);
}

// Reads every element into a fresh default-constructed entry appended to the container, tracking
// the element's index in the path.
template <class Source>
bool Reader<Source>::list(const ValueType& type, Node& n, void* out) {
  if (!src_.is_array(n)) return invalid_type(n, "a sequence");
  typename Source::Elements e;
  if (!src_.enter_array(n, e)) return false;
  // Cleared only after the array was entered, so earlier content never mixes with what is read.
  type.clear(out);
  for (std::size_t i = 0;; ++i) {
    Node child;
    const Step step = src_.next_element(e, child);
    if (step == Step::Failed) return false;
    if (step == Step::End) break;
    src_.push_index(i);
    // `add` appends a default element and returns it. A failure leaves the partly read list
    // behind, with the error stored.
    if (!value(*type.element, child, type.add(out, {}))) return false;
    src_.pop();
  }
  return src_.end_array(e);
}

// Reads every member under its key; `add` replaces the value of a key met again, so the last
// occurrence wins.
template <class Source>
bool Reader<Source>::map(const ValueType& type, Node& n, void* out) {
  if (!src_.is_object(n)) return invalid_type(n, "a map");
  typename Source::Members m;
  if (!src_.enter_object(n, m)) return false;
  type.clear(out);
  for (;;) {
    const std::string* key = nullptr;
    Node child;
    const Step step = src_.next_member(m, key, child);
    if (step == Step::Failed) return false;
    if (step == Step::End) break;
    if (!src_.read_member(m, child)) return false;
    src_.push_key(*key);
    // The key is copied into the map, since `key` may point into storage the reader reuses.
    if (!value(*type.element, child, type.add(out, *key))) return false;
    src_.pop();
  }
  return src_.end_object(m);
}

// Dispatches on the value type's kind. Scalars are checked and stored here; containers, records
// and enumerations go to their readers, which recurse back into `value` for each element.
template <class Source>
bool Reader<Source>::value(const ValueType& type, Node& n, void* out) {
  using Kind = ValueType::Kind;
  switch (type.kind) {
    case Kind::Text:
      if (!src_.is_string(n)) return invalid_type(n, "a string");
      src_.take_text(n, *static_cast<std::string*>(out));
      return true;
    case Kind::Boolean:
      if (!src_.is_boolean(n)) return invalid_type(n, "a boolean");
      *static_cast<bool*>(out) = src_.scalar(n).template get<bool>();
      return true;
    case Kind::U16:
      return integer(n, 0, std::numeric_limits<std::uint16_t>::max(), "u16", out, &store_as<std::uint16_t>);
    case Kind::U32:
      return integer(n, 0, std::numeric_limits<std::uint32_t>::max(), "u32", out, &store_as<std::uint32_t>);
    case Kind::U64:
      return integer(n, 0, std::numeric_limits<std::uint64_t>::max(), "u64", out, &store_as<std::uint64_t>);
    case Kind::I32:
      return integer(n, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "i32", out,
                     &store_as<std::int32_t>);
    case Kind::I64:
      return integer(n, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), "i64", out,
                     &store_as<std::int64_t>);
    // Any number is accepted, integers included, and converted to double.
    case Kind::F64: {
      const Json& v = src_.scalar(n);
      // Uses `scalar` directly, so unread arrays and objects (null scalar) fail as a wrong type.
      if (!v.is_number()) return invalid_type(n, "f64");
      *static_cast<double*>(out) = v.get<double>();
      return true;
    }
    case Kind::Path: {
      if (!src_.is_string(n)) return invalid_type(n, "path string");
      std::string text;
      src_.take_text(n, text);
      *static_cast<std::filesystem::path*>(out) = std::move(text);
      return true;
    }
    case Kind::List:
      return list(type, n, out);
    case Kind::Map:
      return map(type, n, out);
    // The optional is reset first, then filled only when the value is not null. Null gives none,
    // and anything else is read into the emplaced content, whose failure leaves it engaged.
    case Kind::Optional:
      type.clear(out);
      // Never true for TOML, so there an optional is none only when its key is absent.
      if (src_.is_null(n)) return true;
      return value(*type.element, n, type.add(out, {}));
    case Kind::Record:
      return record(type.record(), n, out);
    case Kind::Enum:
      return enumeration(type.enumeration(), n, out);
    // Selectors are read from a whole value by `read_selector_table`; its error message is placed
    // at the value.
    case Kind::Selector: {
      const Json* v = src_.whole(n);
      if (!v) return false;
      auto selector = read_selector_table(*v);
      if (!selector) return src_.fail_value(n, selector.error().message());
      *static_cast<Selector*>(out) = std::move(*selector);
      return true;
    }
    // Kept exactly as read; for JSON text an array or object is read into `out` directly.
    case Kind::Any:
      return src_.take_whole(n, *static_cast<Json*>(out));
  }
  // Reached only for a kind missing from the switch.
  return src_.fail_value(n, "unknown value type");
}

// Position of `text` in `names`, or a message naming `what` and listing the expected names. `none`
// phrases the case of an empty list: "unknown field `x`, there are no fields".
std::expected<std::size_t, std::string> match_name(std::span<const std::string_view> names, std::string_view text,
                                                   std::string_view what, std::string_view none) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return i;
  if (names.empty()) return std::unexpected(fmt::format("unknown {} `{}`, there are no {}", what, shown_text(text), none));
  return std::unexpected(fmt::format("unknown {} `{}`, expected {}", what, shown_text(text), expected_names_text(names)));
}

}  // namespace

// Reads a JSON value into `out` with path-bearing errors; `out` must point at an object of the
// type described by `type`.
bool read_value(const ValueType& type, const Json& value, void* out, SpecFieldError& error) {
  ValueSource source(error);
  const Json* n = &value;
  return Reader<ValueSource>(source).value(type, n, out);
}

// Same as `read_value` but starts at a record, skipping the value-type dispatch.
bool read_record(const RecordType& record, const Json& value, void* out, SpecFieldError& error) {
  ValueSource source(error);
  const Json* n = &value;
  return Reader<ValueSource>(source).record(record, n, out);
}

// Reads exactly one value from `text`: peek or read the first value, walk it, then `finish`.
bool read_json_text(const ValueType& type, std::string_view text, const JsonReadOptions& options, void* out,
                    JsonReadError& error) {
  JsonReader reader(text, options);
  TextSource source(reader, error);
  TextSource::Node n;
  // An empty or blank text fails in `node` with the end-of-input message.
  if (!source.node(n) || !Reader<TextSource>(source).value(type, n, out)) return false;
  // Fails when anything but white space follows the value, after the value itself read
  // successfully.
  if (auto end = reader.finish(); !end) {
    error = std::move(end).error();
    return false;
  }
  return true;
}

// The root node carries the table but no value, so root-level errors are placed at offset 0.
bool read_toml_table(const ValueType& type, const toml::Table& table, void* out, toml::ParseError& error) {
  TomlSource source(error);
  TomlSource::Node n;
  // Only `table` is set, which makes the root an object for `record` and `map`.
  n.table = &table;
  return Reader<TomlSource>(source).value(type, n, out);
}

// Defines an accessor returning one function-local static value type per scalar kind, so each kind
// has a single shared instance.
#define CV_TYPED_SCALAR_TYPE(fn, k)                       \
  const ValueType& fn() {                                 \
    static const ValueType t{.kind = ValueType::Kind::k}; \
    return t;                                             \
  }
CV_TYPED_SCALAR_TYPE(text_type, Text)
CV_TYPED_SCALAR_TYPE(boolean_type, Boolean)
CV_TYPED_SCALAR_TYPE(u16_type, U16)
CV_TYPED_SCALAR_TYPE(u32_type, U32)
CV_TYPED_SCALAR_TYPE(u64_type, U64)
CV_TYPED_SCALAR_TYPE(i32_type, I32)
CV_TYPED_SCALAR_TYPE(i64_type, I64)
CV_TYPED_SCALAR_TYPE(f64_type, F64)
CV_TYPED_SCALAR_TYPE(path_type, Path)
CV_TYPED_SCALAR_TYPE(selector_type, Selector)
CV_TYPED_SCALAR_TYPE(any_type, Any)
#undef CV_TYPED_SCALAR_TYPE

JsonRule default_json_rule(Presence presence, const ValueType& type) {
  // Required fields are always written and optional ones only when present; defaulted ones depend
  // on the value type below.
  switch (presence) {
    case Presence::Required:
      return JsonRule::Always;
    case Presence::Optional:
      return JsonRule::WhenPresent;
    case Presence::Defaulted:
      break;
  }
  // A defaulted list or map is left out while empty and a defaulted boolean while false; other
  // defaulted types are always written.
  if (type.kind == ValueType::Kind::List || type.kind == ValueType::Kind::Map) return JsonRule::WhenNotEmpty;
  if (type.kind == ValueType::Kind::Boolean) return JsonRule::WhenTrue;
  return JsonRule::Always;
}

}  // namespace typed_detail

// Builds the path text segment by segment. Segments Key "ports", Index 0, Key "name" give "ports",
// then "[0]", then ".name": "ports[0].name".
std::string format_field_path(const FieldPath& path) {
  if (path.empty()) return ".";
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const PathSegment& s = path[i];
    // Indexes attach without a dot, even as the first segment, where they give "[0]".
    if (s.kind == PathSegment::Kind::Index) {
      fmt::format_to(std::back_inserter(out), "[{}]", s.index);
      continue;
    }
    // The dot goes before every non-index segment except the first.
    if (i) out += '.';
    if (s.kind == PathSegment::Kind::Unknown) out += '?';
    else out += shown_text(s.text);
  }
  return out;
}

// The message alone when the failure is at the root, whose path renders as ".".
std::string SpecFieldError::text() const {
  std::string where = format_field_path(path);
  if (where == ".") return message;
  return where + ": " + message;
}

RecordType::RecordType(std::string_view name, std::initializer_list<FieldSpec> fields, RecordOptions options)
    : name_(name), options_(options), fields_(fields) {
  // Over 64 fields would overflow the `seen` mask in `object_form`; this is checked when the table
  // is built, before any input is read.
  if (fields_.size() > typed_detail::max_fields) std::abort();  // a declaration fault, not an input fault
  keys_.reserve(fields_.size());
  for (const FieldSpec& f : fields_) keys_.push_back(f.key);
}

// Message words are "field" and "fields", giving "unknown field `x`, expected ..." or "... there
// are no fields".
std::expected<std::size_t, std::string> match_spec_field(const RecordType& record, std::string_view key) {
  return typed_detail::match_name(record.keys(), key, "field", "fields");
}

std::expected<std::size_t, std::string> match_spec_field(const EnumType& enumeration, std::string_view text) {
  return typed_detail::match_name(enumeration.variants, text, "variant", "variants");
}

std::string record_expected_text(const RecordType& record) { return fmt::format("struct {}", record.name()); }

}  // namespace cv::core
