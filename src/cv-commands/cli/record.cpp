/*
 * Maps command-line arguments onto members of plain structs. A RecordBase keeps an ordered list of
 * FieldCore entries. declare turns them into arguments, groups, settings and subcommands of a
 * Command before parsing. read_into later walks the same list, locating each member in a record
 * instance and reading its value out of the ArgMatches. SubcommandsBase does the same for a set of
 * named subcommands, and chosen picks the entry the parse selected. The explicit instantiations
 * provide the readers for the listed member types from this file.
 */
#include "cv-commands/cli/record.hpp"

namespace cv::commands::cli::detail {

// A missing bool becomes a missing-required error naming the argument id; no fallback value is
// written.
std::optional<ParseError> FieldType<bool>::read(const FieldCore& f, const ArgMatches& m, void* member) {
  auto v = m.get_one<bool>(f.arg.id());
  if (!v) return missing_required_error(f.arg.id());
  *static_cast<bool*>(member) = *v;
  return std::nullopt;
}

template struct FieldType<std::string>;
template struct FieldType<std::optional<std::string>>;
template struct FieldType<std::vector<std::string>>;
template struct FieldType<std::filesystem::path>;
template struct FieldType<std::optional<std::filesystem::path>>;
template struct FieldType<std::vector<std::filesystem::path>>;
template struct FieldType<std::int32_t>;
template struct FieldType<std::optional<std::int32_t>>;
template struct FieldType<std::vector<std::int32_t>>;
template struct FieldType<std::int64_t>;
template struct FieldType<std::optional<std::int64_t>>;
template struct FieldType<std::vector<std::int64_t>>;
template struct FieldType<std::uint32_t>;
template struct FieldType<std::optional<std::uint32_t>>;
template struct FieldType<std::vector<std::uint32_t>>;

FieldCore::FieldCore() = default;
FieldCore::FieldCore(const FieldCore&) = default;
FieldCore::FieldCore(FieldCore&&) noexcept = default;
FieldCore& FieldCore::operator=(const FieldCore&) = default;
FieldCore& FieldCore::operator=(FieldCore&&) noexcept = default;
FieldCore::~FieldCore() = default;

// The common part of the entries that read a member.
FieldCore FieldCore::reading(Kind kind, MemberSlot member, Locate locate, Read read) {
  FieldCore f;
  f.kind = kind;
  f.member = member;
  f.locate = locate;
  f.read = read;
  return f;
}

// The shape adjusts the argument before it is stored. A flag becomes SetTrue. The other shapes get
// the type's default parser only when none was set. Many appends, and a positional many takes one
// or more values. Single is made required unless it has a default value.
FieldCore FieldCore::argument(Arg&& arg, Shape shape, ValueParserHandle (*default_parser)(), MemberSlot member,
                              Locate locate, Read read) {
  switch (shape) {
    case Shape::Flag:
      std::move(arg).action(ArgAction::SetTrue);
      break;
    case Shape::Optional:
      if (!arg.get_value_parser()) std::move(arg).value_parser(default_parser());
      break;
    case Shape::Many:
      if (!arg.get_value_parser()) std::move(arg).value_parser(default_parser());
      std::move(arg).action(ArgAction::Append);
      if (arg.is_positional()) std::move(arg).num_args(1, ValueRange::kUnbounded);
      break;
    case Shape::Single:
      if (!arg.get_value_parser()) std::move(arg).value_parser(default_parser());
      if (arg.get_default_values().empty()) std::move(arg).required(true);
      break;
  }
  FieldCore f = reading(Kind::Argument, member, locate, read);
  f.arg = std::move(arg);
  return f;
}

// Only a pointer is kept, so the included record must outlive this field; declare dereferences it
// later.
FieldCore FieldCore::include(const RecordBase& record, MemberSlot member, Locate locate, Read read) {
  FieldCore f = reading(Kind::Include, member, locate, read);
  f.record = &record;
  return f;
}

// Assigns only the kind and the function. read_into skips fields whose read is empty.
FieldCore FieldCore::setting(void (*apply)(Command&)) {
  FieldCore f;
  f.kind = Kind::Setting;
  f.apply = apply;
  return f;
}

FieldCore FieldCore::optional_subcommands(const SubcommandsBase& subcommands, MemberSlot member, Locate locate,
                                          Read read) {
  // Only a pointer to the subcommand set is kept, so the set must outlive this field.
  FieldCore f = reading(Kind::Subcommands, member, locate, read);
  f.subcommands = &subcommands;
  return f;
}

RecordBase::RecordBase(std::string_view group) : group_(group) {}
RecordBase::RecordBase(const RecordBase&) = default;
RecordBase::RecordBase(RecordBase&&) noexcept = default;
RecordBase& RecordBase::operator=(const RecordBase&) = default;
RecordBase& RecordBase::operator=(RecordBase&&) noexcept = default;
RecordBase::~RecordBase() = default;

void RecordBase::add(const FieldCore& field) { fields_.push_back(field); }
void RecordBase::add(FieldCore&& field) { fields_.push_back(std::move(field)); }

void RecordBase::declare(Command& cmd) const {
  // A named record declares a group that allows several members and is not required, so the group
  // never causes a conflict or a missing-argument error by itself. Its members are this record's
  // arguments only when the record includes no other record; otherwise the group is declared with
  // no members.
  if (!group_.empty()) {
    ArgGroup g{group_, {}, /*multiple=*/true, /*required=*/false};
    bool includes = false;
    for (const auto& f : fields_) includes = includes || f.kind == FieldCore::Kind::Include;
    if (!includes)
      for (const auto& f : fields_)
        if (f.kind == FieldCore::Kind::Argument) g.members.push_back(f.arg.id());
    cmd.group(std::move(g));
  }
  // Fields are declared in list order. Included records and subcommand sets declare into the same
  // command.
  for (const auto& f : fields_) {
    switch (f.kind) {
      case FieldCore::Kind::Argument:
        cmd.arg(f.arg);
        break;
      case FieldCore::Kind::Include:
        f.record->declare(cmd);
        break;
      case FieldCore::Kind::Setting:
        f.apply(cmd);
        break;
      case FieldCore::Kind::Subcommands:
        f.subcommands->declare(cmd);
        break;
    }
  }
}

// Fields are read in list order, and the first error stops the rest. Members already read keep
// their new values.
std::optional<ParseError> RecordBase::read_into(const ArgMatches& m, void* record) const {
  for (const auto& f : fields_)
    if (f.read)
      if (auto e = f.read(f, m, f.locate(f.member, record))) return e;
  return std::nullopt;
}

SubcommandEntry::SubcommandEntry(std::string_view name, std::string_view about, const RecordBase* record,
                                 const SubcommandsBase* subcommands, MemberSlot member, ErasedRead read)
    : name(name), about(about), record(record), subcommands(subcommands), member(member), read(read) {}
SubcommandEntry::SubcommandEntry(const SubcommandEntry&) = default;
SubcommandEntry::SubcommandEntry(SubcommandEntry&&) noexcept = default;
SubcommandEntry& SubcommandEntry::operator=(const SubcommandEntry&) = default;
SubcommandEntry& SubcommandEntry::operator=(SubcommandEntry&&) noexcept = default;
SubcommandEntry::~SubcommandEntry() = default;

SubcommandsBase::SubcommandsBase() = default;
SubcommandsBase::SubcommandsBase(const SubcommandsBase&) = default;
SubcommandsBase::SubcommandsBase(SubcommandsBase&&) noexcept = default;
SubcommandsBase& SubcommandsBase::operator=(const SubcommandsBase&) = default;
SubcommandsBase& SubcommandsBase::operator=(SubcommandsBase&&) noexcept = default;
SubcommandsBase::~SubcommandsBase() = default;

void SubcommandsBase::add(const SubcommandEntry& entry) { entries_.push_back(entry); }

void SubcommandsBase::declare(Command& parent) const {
  for (const auto& e : entries_) {
    // Each entry becomes its own Command, declared from its record and added to parent. The about
    // text is set after the record's fields, so it overrides an about applied by a setting field.
    Command sub(e.name);
    if (e.record) e.record->declare(sub);
    // Nested subcommands are required: the command alone prints its help.
    if (e.subcommands) {
      sub.subcommand_required().arg_required_else_help();
      e.subcommands->declare(sub);
    }
    sub.about(e.about);
    parent.subcommand(std::move(sub));
  }
}

// Reads the subcommand name the parse stored on parent and matches it against the entries in
// order. No stored name gives a missing-subcommand error, and a name with no entry gives an
// unrecognized-subcommand error.
std::expected<std::pair<const SubcommandEntry*, const ArgMatches*>, ParseError> SubcommandsBase::chosen(
    const ArgMatches& parent) const {
  auto chosen = parent.subcommand();
  if (!chosen) return std::unexpected(missing_subcommand_error());
  for (const auto& e : entries_)
    if (e.name == chosen->first) return std::pair{&e, chosen->second};
  return std::unexpected(unrecognized_subcommand_error(chosen->first));
}

}  // namespace cv::commands::cli::detail
