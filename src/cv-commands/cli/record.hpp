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
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cv-commands/cli/command.hpp"
#include "cv-commands/cli/matches.hpp"
#include "cv-commands/cli/parser.hpp"

namespace cv::commands::cli {

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {
  using type = T;
};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {
  using type = T;
};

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

}  // namespace detail

/// One entry of a record's table: declares its arguments on a command and
/// reads its field(s) back.
template <class R>
struct Field {
  std::vector<std::string> own_ids;  // ids this entry adds to the record's group
  bool is_include = false;
  std::function<void(Command&)> declare;
  std::function<std::optional<ParseError>(const ArgMatches&, R&)> read;
};

/// Binds a field to its argument definition.
template <class R, class T>
Field<R> bind(T R::*member, Arg arg) {
  using cli::ArgAction;
  if constexpr (std::is_same_v<T, bool>) {
    std::move(arg).action(ArgAction::SetTrue);
  } else if constexpr (detail::is_optional<T>::value) {
    if (!arg.get_value_parser()) std::move(arg).value_parser(detail::default_parser<typename T::value_type>());
  } else if constexpr (detail::is_vector<T>::value) {
    using E = typename detail::is_vector<T>::type;
    if (!arg.get_value_parser()) std::move(arg).value_parser(detail::default_parser<E>());
    std::move(arg).action(ArgAction::Append);
    if (arg.is_positional()) std::move(arg).num_args(1, ValueRange::kUnbounded);
  } else {
    if (!arg.get_value_parser()) std::move(arg).value_parser(detail::default_parser<T>());
    if (arg.get_default_values().empty()) std::move(arg).required(true);
  }
  std::string id = arg.id();
  Field<R> f;
  f.own_ids = {id};
  f.declare = [arg = std::move(arg)](Command& cmd) { cmd.arg(arg); };
  f.read = [member, id](const ArgMatches& m, R& out) -> std::optional<ParseError> {
    if constexpr (std::is_same_v<T, bool>) {
      auto v = m.get_one<bool>(id);
      if (!v) return missing_required_error(id);
      out.*member = *v;
    } else if constexpr (detail::is_optional<T>::value) {
      out.*member = m.get_one<typename T::value_type>(id);
    } else if constexpr (detail::is_vector<T>::value) {
      out.*member = m.get_many<typename detail::is_vector<T>::type>(id);
    } else {
      auto v = m.get_one<T>(id);
      if (!v) return missing_required_error(id);
      out.*member = std::move(*v);
    }
    return std::nullopt;
  };
  return f;
}

template <class R>
class Record;

/// Includes another record's arguments on the same command; its reader reads
/// the same parse result into the member.
template <class R, class B>
Field<R> include(B R::*member, const Record<B>& base) {
  Field<R> f;
  f.is_include = true;
  f.declare = [&base](Command& cmd) { base.declare(cmd); };
  f.read = [member, &base](const ArgMatches& m, R& out) -> std::optional<ParseError> {
    auto v = base.read(m);
    if (!v) return std::move(v).error();
    out.*member = std::move(*v);
    return std::nullopt;
  };
  return f;
}

template <class R>
class Record {
 public:
  /// `group`: the argument group named after the record (empty: none). It
  /// lists the ids of the record's own fields, allows several together and
  /// is not required; a record that includes another lists none.
  Record(std::string group, std::vector<Field<R>> fields) : group_(std::move(group)), fields_(std::move(fields)) {}

  void declare(Command& cmd) const {
    if (!group_.empty()) {
      ArgGroup g{group_, {}, /*multiple=*/true, /*required=*/false};
      bool includes = false;
      for (const auto& f : fields_) includes = includes || f.is_include;
      if (!includes)
        for (const auto& f : fields_) g.members.insert(g.members.end(), f.own_ids.begin(), f.own_ids.end());
      cmd.group(std::move(g));
    }
    for (const auto& f : fields_) f.declare(cmd);
  }

  ReadResult<R> read(const ArgMatches& m) const {
    R out{};
    for (const auto& f : fields_)
      if (auto e = f.read(m, out)) return std::unexpected(std::move(*e));
    return out;
  }

  /// Appends a further entry (such as a command-level setting or nested
  /// subcommands) to the table.
  Record&& with(Field<R> field) && {
    fields_.push_back(std::move(field));
    return std::move(*this);
  }

 private:
  std::string group_;
  std::vector<Field<R>> fields_;
};

/// A table entry that only changes the command (a setting, an implicit
/// group); it reads nothing.
template <class R>
Field<R> setting(std::function<void(Command&)> apply) {
  Field<R> f;
  f.declare = std::move(apply);
  f.read = [](const ArgMatches&, R&) -> std::optional<ParseError> { return std::nullopt; };
  return f;
}

/// A subcommand enumeration E (a std::variant or a type derived from one):
/// one entry per subcommand, in declaration and help order.
template <class E>
class Subcommands {
 public:
  struct Entry {
    std::string name;
    std::string about;
    std::function<void(Command&)> declare;
    std::function<ReadResult<E>(const ArgMatches&)> read;
  };

  explicit Subcommands(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  /// Adds the subcommands to `parent`, each with its arguments and about text.
  void declare(Command& parent) const {
    for (const auto& e : entries_) {
      Command sub(e.name);
      e.declare(sub);
      sub.about(e.about);
      parent.subcommand(std::move(sub));
    }
  }

  /// Reads the chosen subcommand of `parent`'s result.
  ReadResult<E> read(const ArgMatches& parent) const {
    auto chosen = parent.subcommand();
    if (!chosen) return std::unexpected(missing_subcommand_error());
    for (const auto& e : entries_)
      if (e.name == chosen->first) return e.read(*chosen->second);
    return std::unexpected(unrecognized_subcommand_error(chosen->first));
  }

  /// Like read(), but no subcommand gives nothing (optional subcommands).
  ReadResult<std::optional<E>> read_optional(const ArgMatches& parent) const {
    if (!parent.subcommand()) return std::optional<E>();
    auto v = read(parent);
    if (!v) return std::unexpected(std::move(v).error());
    return std::optional<E>(std::move(*v));
  }

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

/// A subcommand whose variant V has no fields.
template <class E, class V>
typename Subcommands<E>::Entry unit(std::string name, std::string about) {
  return {std::move(name), std::move(about), [](Command&) {},
          [](const ArgMatches&) -> ReadResult<E> { return E(V{}); }};
}

/// A subcommand whose variant V is itself a record.
template <class E, class V>
typename Subcommands<E>::Entry record_variant(std::string name, std::string about, const Record<V>& record) {
  return {std::move(name), std::move(about), [&record](Command& cmd) { record.declare(cmd); },
          [&record](const ArgMatches& m) -> ReadResult<E> {
            auto v = record.read(m);
            if (!v) return std::unexpected(std::move(v).error());
            return E(std::move(*v));
          }};
}

/// A subcommand whose variant V wraps a whole record in one member.
template <class E, class V, class R>
typename Subcommands<E>::Entry wrapping(std::string name, std::string about, R V::*member, const Record<R>& record) {
  return {std::move(name), std::move(about), [&record](Command& cmd) { record.declare(cmd); },
          [member, &record](const ArgMatches& m) -> ReadResult<E> {
            auto v = record.read(m);
            if (!v) return std::unexpected(std::move(v).error());
            V out{};
            out.*member = std::move(*v);
            return E(std::move(out));
          }};
}

/// A subcommand whose variant V holds a nested, required subcommand
/// enumeration S (the command prints its help when nothing follows it).
template <class E, class V, class S>
typename Subcommands<E>::Entry nested(std::string name, std::string about, S V::*member, const Subcommands<S>& subs) {
  return {std::move(name), std::move(about),
          [&subs](Command& cmd) {
            cmd.subcommand_required().arg_required_else_help();
            subs.declare(cmd);
          },
          [member, &subs](const ArgMatches& m) -> ReadResult<E> {
            auto v = subs.read(m);
            if (!v) return std::unexpected(std::move(v).error());
            V out{};
            out.*member = std::move(*v);
            return E(std::move(out));
          }};
}

/// A record entry that declares optional subcommands on the record's command
/// and reads the chosen one, if any, into the member.
template <class R, class S>
Field<R> optional_subcommands(std::optional<S> R::*member, const Subcommands<S>& subs) {
  Field<R> f;
  f.declare = [&subs](Command& cmd) { subs.declare(cmd); };
  f.read = [member, &subs](const ArgMatches& m, R& out) -> std::optional<ParseError> {
    auto v = subs.read_optional(m);
    if (!v) return std::move(v).error();
    out.*member = std::move(*v);
    return std::nullopt;
  };
  return f;
}

}  // namespace cv::commands::cli
