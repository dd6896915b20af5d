// Argument records: a struct plus one table that binds each field to its
// argument definition. The declaration of the arguments and the typed read
// of the parse result both derive from that table, so they cannot disagree.
//
//   struct RenderArgs { std::string host; std::optional<AgentKind> kind; bool base = false; };
//   const cli::Record<RenderArgs>& render_args() {
//     static const cli::Record<RenderArgs> r("RenderArgs", {
//         cli::bind(&RenderArgs::host, cli::Arg::positional("host")),
//         cli::bind(&RenderArgs::kind, cli::Arg::option("kind").help("Agent kind")),
//         cli::bind(&RenderArgs::base, cli::Arg::flag("base")),
//     });
//     return r;
//   }
//
// The field type decides the rest: `bool` is an on/off flag; `std::optional<T>`
// is optional; `std::vector<T>` collects every value (an option may repeat, a
// positional takes one or more words); a plain `T` is required unless the
// argument has a default. T picks the default value parser (text, path,
// integers, value enums); `.value_parser(...)` overrides it.
//
// Every grammar file instantiates these templates for dozens of records, so
// the tables are plain data walked by code in record.cpp: per record type
// there is only the code that has to know it (reading into its members,
// constructing its variant alternative), and per field type only the typed
// read.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cv-commands/cli/command.hpp"
#include "cv-commands/cli/matches.hpp"
#include "cv-commands/cli/parser.hpp"

namespace cv::commands::cli {

template <class R>
class Record;
template <class E>
class Subcommands;

namespace detail {

class RecordBase;
class SubcommandsBase;

template <class T, class = void>
struct has_value_enum : std::false_type {};
template <class T>
struct has_value_enum<T, std::void_t<decltype(ValueEnum<T>::names)>> : std::true_type {};

template <class T>
ValueParserHandle default_parser() {
  if constexpr (std::is_same_v<T, std::string>) {
    return text_parser();
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    return path_parser();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return new_i64_range_parser();
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return new_i32_range_parser();
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return new_u32_range_parser();
  } else if constexpr (has_value_enum<T>::value) {
    return enum_parser<T>();
  } else {
    static_assert(sizeof(T) == 0, "no default value parser for this field type");
  }
}

/// A pointer to a data member of some record, kept as bytes so that tables
/// of any record share one type. Only code that knows both types reads it
/// back, as the type it was made from.
class MemberSlot {
 public:
  MemberSlot() = default;
  template <class R, class T>
  explicit MemberSlot(T R::*member) : bytes_(std::bit_cast<Bytes>(member)) {}

  template <class R, class T>
  T& in(R& record) const {
    return record.*std::bit_cast<T R::*>(bytes_);
  }

 private:
  struct Any {};
  using Bytes = std::array<unsigned char, sizeof(int Any::*)>;
  Bytes bytes_{};
};

/// One entry of a record's table, whatever the record.
struct FieldCore {
  enum class Kind : std::uint8_t {
    Argument,     // declares `arg`, reads its value into the member
    Include,      // declares `record`'s arguments, reads that record into the member
    Setting,      // changes the command; reads nothing
    Subcommands,  // declares `subcommands` (optional), reads the chosen one into the member
  };
  /// The member in a record (of the type the entry was bound on).
  using Locate = void* (*)(const MemberSlot& member, void* record);
  /// Reads the entry's part of the parse result into `member`.
  using Read = std::optional<ParseError> (*)(const FieldCore& field, const ArgMatches& m, void* member);

  Kind kind = Kind::Setting;
  Arg arg;
  const RecordBase* record = nullptr;
  const SubcommandsBase* subcommands = nullptr;
  void (*apply)(Command&) = nullptr;
  MemberSlot member;
  Locate locate = nullptr;
  Read read = nullptr;  // null: reads nothing

  // Out of line, like everything else that does not depend on the record.
  FieldCore();
  FieldCore(const FieldCore&);
  FieldCore(FieldCore&&) noexcept;
  FieldCore& operator=(const FieldCore&);
  FieldCore& operator=(FieldCore&&) noexcept;
  ~FieldCore();

  /// How the field type shapes a bound argument.
  enum class Shape : std::uint8_t { Flag, Optional, Many, Single };
  static FieldCore argument(Arg&& arg, Shape shape, ValueParserHandle (*default_parser)(), MemberSlot member,
                            Locate locate, Read read);
  static FieldCore include(const RecordBase& record, MemberSlot member, Locate locate, Read read);
  static FieldCore setting(void (*apply)(Command&));
  static FieldCore optional_subcommands(const SubcommandsBase& subcommands, MemberSlot member, Locate locate,
                                        Read read);

 private:
  static FieldCore reading(Kind kind, MemberSlot member, Locate locate, Read read);
};

template <class R, class T>
void* member_of(const MemberSlot& member, void* record) {
  return std::addressof(member.in<R, T>(*static_cast<R*>(record)));
}

/// Per field type: its shape, its default value parser and the typed read
/// (`member` is a T). A plain T is required unless the argument has a default.
template <class T>
struct FieldType {
  static constexpr auto shape = FieldCore::Shape::Single;
  static constexpr auto parser = &default_parser<T>;
  static std::optional<ParseError> read(const FieldCore& f, const ArgMatches& m, void* member);
};
template <>
struct FieldType<bool> {
  static constexpr auto shape = FieldCore::Shape::Flag;
  static constexpr ValueParserHandle (*parser)() = nullptr;
  static std::optional<ParseError> read(const FieldCore& f, const ArgMatches& m, void* member);
};
template <class T>
struct FieldType<std::optional<T>> {
  static constexpr auto shape = FieldCore::Shape::Optional;
  static constexpr auto parser = &default_parser<T>;
  static std::optional<ParseError> read(const FieldCore& f, const ArgMatches& m, void* member);
};
template <class T, class A>
struct FieldType<std::vector<T, A>> {
  static constexpr auto shape = FieldCore::Shape::Many;
  static constexpr auto parser = &default_parser<T>;
  static std::optional<ParseError> read(const FieldCore& f, const ArgMatches& m, void* member);
};

template <class T>
std::optional<ParseError> FieldType<T>::read(const FieldCore& f, const ArgMatches& m, void* member) {
  auto v = m.get_one<T>(f.arg.id());
  if (!v) return missing_required_error(f.arg.id());
  *static_cast<T*>(member) = std::move(*v);
  return std::nullopt;
}
template <class T>
std::optional<ParseError> FieldType<std::optional<T>>::read(const FieldCore& f, const ArgMatches& m, void* member) {
  *static_cast<std::optional<T>*>(member) = m.get_one<T>(f.arg.id());
  return std::nullopt;
}
template <class T, class A>
std::optional<ParseError> FieldType<std::vector<T, A>>::read(const FieldCore& f, const ArgMatches& m, void* member) {
  *static_cast<std::vector<T, A>*>(member) = m.get_many<T>(f.arg.id());
  return std::nullopt;
}

// Text, path and integer fields are in nearly every record: record.cpp
// compiles their reads once.
extern template struct FieldType<std::string>;
extern template struct FieldType<std::optional<std::string>>;
extern template struct FieldType<std::vector<std::string>>;
extern template struct FieldType<std::filesystem::path>;
extern template struct FieldType<std::optional<std::filesystem::path>>;
extern template struct FieldType<std::vector<std::filesystem::path>>;
extern template struct FieldType<std::int32_t>;
extern template struct FieldType<std::optional<std::int32_t>>;
extern template struct FieldType<std::vector<std::int32_t>>;
extern template struct FieldType<std::int64_t>;
extern template struct FieldType<std::optional<std::int64_t>>;
extern template struct FieldType<std::vector<std::int64_t>>;
extern template struct FieldType<std::uint32_t>;
extern template struct FieldType<std::optional<std::uint32_t>>;
extern template struct FieldType<std::vector<std::uint32_t>>;

/// The part of Record<R> that does not depend on R.
class RecordBase {
 public:
  /// `group`: see Record.
  explicit RecordBase(std::string_view group);
  RecordBase(const RecordBase&);
  RecordBase(RecordBase&&) noexcept;
  RecordBase& operator=(const RecordBase&);
  RecordBase& operator=(RecordBase&&) noexcept;
  ~RecordBase();

  void declare(Command& cmd) const;
  /// Reads every entry into `record`: a value-initialised record of the type
  /// the entries were bound on.
  std::optional<ParseError> read_into(const ArgMatches& m, void* record) const;

 protected:
  void add(const FieldCore& field);
  void add(FieldCore&& field);

 private:
  std::string group_;
  std::vector<FieldCore> fields_;
};

template <class B>
std::optional<ParseError> read_included(const FieldCore& f, const ArgMatches& m, void* member) {
  B value{};
  if (auto e = f.record->read_into(m, &value)) return e;
  *static_cast<B*>(member) = std::move(value);
  return std::nullopt;
}

template <class S>
std::optional<ParseError> read_optional_subcommand(const FieldCore& f, const ArgMatches& m, void* member) {
  auto v = static_cast<const Subcommands<S>&>(*f.subcommands).read_optional(m);
  if (!v) return std::move(v).error();
  // Reset and emplace rather than assign: assigning a variant costs code
  // for every pair of alternatives.
  auto& out = *static_cast<std::optional<S>*>(member);
  out.reset();
  if (*v) out.emplace(std::move(**v));
  return std::nullopt;
}

/// One subcommand of a Subcommands<E>, whatever E.
struct SubcommandEntry {
  /// Stands for `ReadResult<E> (*)(const SubcommandEntry&, const ArgMatches&)`,
  /// so that entries of every E share one type; Subcommands<E> converts it
  /// back before the call.
  using ErasedRead = void (*)();

  std::string name;
  std::string about;
  const RecordBase* record = nullptr;            // its arguments
  const SubcommandsBase* subcommands = nullptr;  // its nested, required subcommands
  MemberSlot member;                             // where a wrapped record or the nested choice goes
  ErasedRead read = nullptr;

  SubcommandEntry(std::string_view name, std::string_view about, const RecordBase* record,
                  const SubcommandsBase* subcommands, MemberSlot member, ErasedRead read);
  SubcommandEntry(const SubcommandEntry&);
  SubcommandEntry(SubcommandEntry&&) noexcept;
  SubcommandEntry& operator=(const SubcommandEntry&);
  SubcommandEntry& operator=(SubcommandEntry&&) noexcept;
  ~SubcommandEntry();
};

template <class E>
using ReadSubcommand = ReadResult<E> (*)(const SubcommandEntry& entry, const ArgMatches& m);

template <class E>
SubcommandEntry::ErasedRead erase(ReadSubcommand<E> read) {
  return reinterpret_cast<SubcommandEntry::ErasedRead>(read);
}

/// The part of Subcommands<E> that does not depend on E.
class SubcommandsBase {
 public:
  SubcommandsBase();
  SubcommandsBase(const SubcommandsBase&);
  SubcommandsBase(SubcommandsBase&&) noexcept;
  SubcommandsBase& operator=(const SubcommandsBase&);
  SubcommandsBase& operator=(SubcommandsBase&&) noexcept;
  ~SubcommandsBase();

  /// Adds the subcommands to `parent`, each with its arguments and about text.
  void declare(Command& parent) const;

 protected:
  void add(const SubcommandEntry& entry);
  /// The entry of the subcommand chosen in `parent`'s result, and the
  /// subcommand's own result.
  std::expected<std::pair<const SubcommandEntry*, const ArgMatches*>, ParseError> chosen(
      const ArgMatches& parent) const;

 private:
  std::vector<SubcommandEntry> entries_;
};

template <class E, class V>
ReadResult<E> read_unit(const SubcommandEntry&, const ArgMatches&) {
  return ReadResult<E>(std::in_place, std::in_place_type<V>);
}

template <class E, class V>
ReadResult<E> read_record_variant(const SubcommandEntry& entry, const ArgMatches& m) {
  V value{};
  if (auto e = entry.record->read_into(m, &value)) return ReadResult<E>(std::unexpect, std::move(*e));
  return ReadResult<E>(std::in_place, std::in_place_type<V>, std::move(value));
}

template <class E, class V, class R>
ReadResult<E> read_wrapping(const SubcommandEntry& entry, const ArgMatches& m) {
  R value{};
  if (auto e = entry.record->read_into(m, &value)) return ReadResult<E>(std::unexpect, std::move(*e));
  V out{};
  entry.member.in<V, R>(out) = std::move(value);
  return ReadResult<E>(std::in_place, std::in_place_type<V>, std::move(out));
}

template <class E, class V, class S>
ReadResult<E> read_nested(const SubcommandEntry& entry, const ArgMatches& m) {
  auto value = static_cast<const Subcommands<S>&>(*entry.subcommands).read(m);
  if (!value) return ReadResult<E>(std::unexpect, std::move(value).error());
  V out{};
  entry.member.in<V, S>(out) = std::move(*value);
  return ReadResult<E>(std::in_place, std::in_place_type<V>, std::move(out));
}

}  // namespace detail

/// One entry of a record's table: declares its arguments on a command and
/// reads its field(s) back.
template <class R>
struct Field {
  detail::FieldCore core;
};

/// Binds a field to its argument definition.
template <class R, class T>
Field<R> bind(T R::*member, Arg arg) {
  using Type = detail::FieldType<T>;
  return {detail::FieldCore::argument(std::move(arg), Type::shape, Type::parser, detail::MemberSlot(member),
                                      &detail::member_of<R, T>, &Type::read)};
}

/// Includes another record's arguments on the same command; its reader reads
/// the same parse result into the member.
template <class R, class B>
Field<R> include(B R::*member, const Record<B>& base) {
  return {detail::FieldCore::include(base, detail::MemberSlot(member), &detail::member_of<R, B>,
                                     &detail::read_included<B>)};
}

template <class R>
class Record : public detail::RecordBase {
 public:
  /// `group`: the argument group named after the record (empty: none). It
  /// lists the ids of the record's own fields, allows several together and
  /// is not required; a record that includes another lists none.
  Record(std::string_view group, std::initializer_list<Field<R>> fields) : RecordBase(group) {
    for (const Field<R>& f : fields) add(f.core);
  }

  ReadResult<R> read(const ArgMatches& m) const {
    R out{};
    if (auto e = read_into(m, &out)) return std::unexpected(std::move(*e));
    return out;
  }

  /// Appends a further entry (such as a command-level setting or nested
  /// subcommands) to the table.
  Record&& with(Field<R> field) && {
    add(std::move(field.core));
    return std::move(*this);
  }
};

/// A table entry that only changes the command (a setting, an implicit
/// group); it reads nothing. `apply` is a plain function or a lambda
/// without captures.
template <class R>
Field<R> setting(void (*apply)(Command&)) {
  return {detail::FieldCore::setting(apply)};
}

/// A subcommand enumeration E (a std::variant or a type derived from one):
/// one entry per subcommand, in declaration and help order.
template <class E>
class Subcommands : public detail::SubcommandsBase {
 public:
  struct Entry {
    detail::SubcommandEntry core;
  };

  explicit Subcommands(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) add(e.core);
  }

  /// Reads the chosen subcommand of `parent`'s result.
  ReadResult<E> read(const ArgMatches& parent) const {
    auto pick = chosen(parent);
    if (!pick) return std::unexpected(std::move(pick).error());
    auto [entry, matches] = *pick;
    return reinterpret_cast<detail::ReadSubcommand<E>>(entry->read)(*entry, *matches);
  }

  /// Like read(), but no subcommand gives nothing (optional subcommands).
  ReadResult<std::optional<E>> read_optional(const ArgMatches& parent) const {
    if (!parent.subcommand()) return std::optional<E>();
    auto v = read(parent);
    if (!v) return std::unexpected(std::move(v).error());
    return std::optional<E>(std::move(*v));
  }
};

/// A subcommand whose variant V has no fields.
template <class E, class V>
typename Subcommands<E>::Entry unit(std::string_view name, std::string_view about) {
  return {detail::SubcommandEntry(name, about, nullptr, nullptr, {}, detail::erase<E>(&detail::read_unit<E, V>))};
}

/// A subcommand whose variant V is itself a record.
template <class E, class V>
typename Subcommands<E>::Entry record_variant(std::string_view name, std::string_view about, const Record<V>& record) {
  return {
      detail::SubcommandEntry(name, about, &record, nullptr, {}, detail::erase<E>(&detail::read_record_variant<E, V>))};
}

/// A subcommand whose variant V wraps a whole record in one member.
template <class E, class V, class R>
typename Subcommands<E>::Entry wrapping(std::string_view name, std::string_view about, R V::*member,
                                        const Record<R>& record) {
  return {detail::SubcommandEntry(name, about, &record, nullptr, detail::MemberSlot(member),
                                  detail::erase<E>(&detail::read_wrapping<E, V, R>))};
}

/// A subcommand whose variant V holds a nested, required subcommand
/// enumeration S (the command prints its help when nothing follows it).
template <class E, class V, class S>
typename Subcommands<E>::Entry nested(std::string_view name, std::string_view about, S V::*member,
                                      const Subcommands<S>& subs) {
  return {detail::SubcommandEntry(name, about, nullptr, &subs, detail::MemberSlot(member),
                                  detail::erase<E>(&detail::read_nested<E, V, S>))};
}

/// A record entry that declares optional subcommands on the record's command
/// and reads the chosen one, if any, into the member.
template <class R, class S>
Field<R> optional_subcommands(std::optional<S> R::*member, const Subcommands<S>& subs) {
  return {detail::FieldCore::optional_subcommands(
      subs, detail::MemberSlot(member), &detail::member_of<R, std::optional<S>>, &detail::read_optional_subcommand<S>)};
}

}  // namespace cv::commands::cli
