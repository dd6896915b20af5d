// The program's one TOML 1.0 reader. It keeps what the generic readers
// drop and our callers need: the byte offset of a syntax error, date-times
// as values of their own, integers apart from floats, tables in source order,
// and the comments around keys, headers and array-of-tables elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cv::core::toml {

/// Deepest nesting the reader builds (every key part, array and inline table
/// counts one level); deeper input is a syntax error, so hostile files
/// cannot exhaust the stack of the reader or of anything walking its tree.
inline constexpr int max_nesting = 100;

struct Date {
  int year = 0;   // 0..9999
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  bool operator==(const Date&) const = default;
};

struct Time {
  int hour = 0;
  int minute = 0;
  int second = 0;                // 0..60 (a leap second is allowed)
  std::uint32_t nanosecond = 0;  // digits beyond the ninth are dropped
  bool operator==(const Time&) const = default;
};

/// The four TOML date-time forms: offset date-time (date, time, offset),
/// local date-time (date, time), local date (date) and local time (time).
struct DateTime {
  std::optional<Date> date;
  std::optional<Time> time;
  /// Offset from UTC in minutes; absent for the local forms.
  std::optional<int> offset_minutes;
  /// The offset was written "Z" (kept apart from "+00:00").
  bool offset_z = false;
  bool operator==(const DateTime&) const = default;
};

/// TOML text of a date-time: "1979-05-27T07:32:00.5-07:00", "1979-05-27",
/// "07:32:00"; fraction digits without trailing zeros, "Z" as written.
std::string datetime_text(const DateTime& value);

/// Whether a key can be written bare: one or more of A-Z a-z 0-9 "_" "-".
bool is_bare_key(std::string_view key);

class Value;
struct Entry;

enum class Type : std::uint8_t { string, integer, floating, boolean, datetime, array, table };

/// How a table came to be; the TOML rules on redefinition depend on it.
enum class TableKind : std::uint8_t {
  root,
  header,    // [a.b] (also each element of an array of tables)
  implicit,  // a parent named only by a header path, e.g. a of [a.b]
  dotted,    // made by a dotted key, e.g. a of a.b = 1
  inline_table,
};

class Table {
 public:
  using const_iterator = std::vector<Entry>::const_iterator;

  /// Entries in source order.
  const_iterator begin() const;
  const_iterator end() const;
  std::size_t size() const;
  bool empty() const;
  const Value* find(std::string_view key) const;

  TableKind kind() const { return kind_; }
  /// Source text of the lines before this table's header ([a] or [[a]]),
  /// after the previous entry's line; kept only when it holds a comment.
  const std::string& prefix() const;

  Table() = default;
  Table(const Table& other);
  Table& operator=(const Table& other);
  Table(Table&&) noexcept = default;
  Table& operator=(Table&&) noexcept = default;
  ~Table();

 private:
  friend class Parser;
  Entry* find_entry(std::string_view key);
  /// A new entry of the key, holding an empty string until it is set.
  Entry& append(std::string_view key);
  void index_entry(std::size_t i);
  std::string& prefix_to_set();

  // What few tables have: a hash index (large tables) and a commented
  // prefix. Kept apart so that a table, and every value holding one, stays
  // small and cheap to move.
  struct Extra {
    std::vector<std::uint32_t> index;  // open addressing: entry index + 1, 0 free
    std::string prefix;
  };

  std::vector<Entry> entries_;
  std::unique_ptr<Extra> extra_;
  TableKind kind_ = TableKind::root;
};

class Array {
 public:
  using const_iterator = std::vector<Value>::const_iterator;
  const_iterator begin() const;
  const_iterator end() const;
  std::size_t size() const;
  bool empty() const;
  const Value& operator[](std::size_t i) const;
  /// True for an array of tables written with [[key]] headers.
  bool of_tables() const { return of_tables_; }

 private:
  friend class Parser;
  std::vector<Value> items_;
  bool of_tables_ = false;
};

/// Where a value stands in the source: byte offsets [begin, end).
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

class Value {
 public:
  // User-provided, so that a value made in place (an entry, an array
  // element) is not first zeroed byte by byte.
  Value() noexcept {}
  Type type() const { return static_cast<Type>(v_.index()); }
  bool is_string() const { return type() == Type::string; }
  bool is_float() const { return type() == Type::floating; }
  bool is_boolean() const { return type() == Type::boolean; }
  bool is_array() const { return type() == Type::array; }
  bool is_table() const { return type() == Type::table; }

  const std::string& as_string() const { return std::get<std::string>(v_); }
  std::int64_t as_integer() const { return std::get<std::int64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  bool as_boolean() const { return std::get<bool>(v_); }
  const DateTime& as_datetime() const { return std::get<DateTime>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  const Table& as_table() const { return std::get<Table>(v_); }

  /// The value's text; for a table made by a header, the header (its first
  /// one for an array of tables element: its own); for a table made by a
  /// key path, that key's first part. Empty for the root.
  Span span() const { return {begin_, end_}; }

 private:
  friend class Parser;
  template <class T>
  explicit Value(T v) : v_(std::move(v)) {}
  std::variant<std::string, std::int64_t, double, bool, DateTime, Array, Table> v_;
  std::uint32_t begin_ = 0;
  std::uint32_t end_ = 0;
};

struct Entry {
  explicit Entry(std::string_view name) : key(name) {}

  std::string key;  // unquoted, escapes resolved
  Value value;
  /// Source text of the lines before this key/value line (after the previous
  /// entry's line), indentation included; for the parts of a dotted key it
  /// belongs to the last part. Kept only when it holds a comment.
  std::string prefix;
  /// Rest of the key/value line after the value ("  # note"); kept only when
  /// it holds a comment.
  std::string suffix;
};

struct Document {
  Table root;
  /// Text after the last entry's line; kept only when it holds a comment.
  std::string trailing;
};

struct ParseError {
  std::string message;  // bare, without position
  std::size_t offset = 0;  // byte offset where the fault starts
};

/// Parses a whole TOML document (a leading UTF-8 byte order mark is skipped).
std::expected<Document, ParseError> parse(std::string_view text);

/// The displayed form of an error: "TOML parse error at line {}, column {}"
/// and the message on the next line. The source line is never shown: the
/// file may hold secrets (the context file's tokens), and a line can run to
/// megabytes.
std::string error_report(std::string_view text, const ParseError& error);

}  // namespace cv::core::toml
