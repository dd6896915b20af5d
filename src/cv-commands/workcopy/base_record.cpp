/*
 * Describes ChangeSetRef and BaseInfo as typed records, each built once as a function-local
 * static. read_base_info hands its text to read_typed_json, which uses those descriptions.
 * base_info_text builds the fixed pretty layout by hand rather than through the record.
 */
#include "cv-commands/workcopy/base_record.hpp"

#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "cv-core/json_text.hpp"
#include "cv-core/typed_record.hpp"

namespace cv::commands {
namespace {

// Members not named are passed over; the array forms must hold every field.
constexpr core::RecordOptions kBaseInfoRecord{.unknown_keys = core::UnknownKeys::Skip,
                                              .forms = core::RecordForms::ObjectOrFullArray};

}  // namespace

// The member order id, number, state matches the three-element array form that read_base_info
// accepts. Only id and number are required.
const core::TypedRecord<ChangeSetRef>& typed_record_of(std::type_identity<ChangeSetRef>) {
  static const core::TypedRecord<ChangeSetRef> r("ChangeSetRef", {
      core::required<&ChangeSetRef::id>("id"),
      core::required<&ChangeSetRef::number>("number"),
      core::optional<&ChangeSetRef::state>("state"),
  }, kBaseInfoRecord);
  return r;
}

// revision is required and change_set optional, so a null or absent change_set reads as nullopt.
const core::TypedRecord<BaseInfo>& typed_record_of(std::type_identity<BaseInfo>) {
  static const core::TypedRecord<BaseInfo> r("BaseInfo", {
      core::required<&BaseInfo::revision>("revision"),
      core::optional<&BaseInfo::change_set>("change_set"),
  }, kBaseInfoRecord);
  return r;
}

core::JsonReadResult<BaseInfo> read_base_info(std::string_view text) { return core::read_typed_json<BaseInfo>(text); }

std::string base_info_text(const BaseInfo& base) {
  // In fmt, "{{" is a literal brace, so the text starts with "{" and the revision follows as a
  // bare integer.
  std::string out = fmt::format("{{\n  \"revision\": {}", base.revision);
  if (const auto& cs = base.change_set) {
    out += ",\n  \"change_set\": {\n    \"id\": ";
    // append_json_string escapes the text, so an id such as c"1 is written as "c\"1".
    core::append_json_string(out, cs->id);
    out += fmt::format(",\n    \"number\": {}", cs->number);
    // An absent state is left out entirely, never written as null.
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
