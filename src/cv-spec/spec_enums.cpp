/*
 * Supplies the EnumType description for each spec enumeration: its type name and its texts, listed
 * in enumerator order. Each typed_enum_of overload returns a description built on first call and
 * kept for the program's lifetime. param_type_text and the AgentKind overload use the same helper.
 */
#include "cv-spec/spec_enums.hpp"

#include <array>

namespace cv::spec {

namespace {

// E only gives each enum its own instantiation. Assurance, Charset, TargetKey and WapiObject all
// have two texts, so without E they would share one static and all report the first name
// registered.
template <class E, std::size_t N>
const EnumType& enum_type(std::string_view name, const std::array<std::string_view, N>& variants) {
  // The static is built on the first call, so the arguments of any later call to the same
  // instantiation are ignored.
  static const EnumType t{name, variants};
  return t;
}

// Each array lists its texts in the order the enumerators are declared. For example,
// HostTag::Inventory is second and pairs with "inventory".
constexpr std::array<std::string_view, 2> assurance_texts = {"low", "high"};
constexpr std::array<std::string_view, 2> charset_texts = {"any", "printable"};
constexpr std::array<std::string_view, 3> host_tag_texts = {"lowercase", "inventory", "agent"};
constexpr std::array<std::string_view, 1> input_profile_texts = {"prometheus-remote-write"};
constexpr std::array<std::string_view, 8> param_type_texts = {"string",   "integer", "number", "boolean",
                                                              "duration", "list",    "table",  "secret"};
constexpr std::array<std::string_view, 2> target_key_texts = {"address", "name"};
constexpr std::array<std::string_view, 2> wapi_object_texts = {"ipv4address", "record:host"};

}  // namespace

const EnumType& typed_enum_of(std::type_identity<Assurance>) { return enum_type<Assurance>("Assurance", assurance_texts); }
const EnumType& typed_enum_of(std::type_identity<Charset>) { return enum_type<Charset>("Charset", charset_texts); }
const EnumType& typed_enum_of(std::type_identity<HostTag>) { return enum_type<HostTag>("HostTag", host_tag_texts); }
const EnumType& typed_enum_of(std::type_identity<InputProfile>) {
  return enum_type<InputProfile>("InputProfile", input_profile_texts);
}
const EnumType& typed_enum_of(std::type_identity<ParamType>) { return enum_type<ParamType>("ParamType", param_type_texts); }
const EnumType& typed_enum_of(std::type_identity<TargetKey>) { return enum_type<TargetKey>("TargetKey", target_key_texts); }
const EnumType& typed_enum_of(std::type_identity<WapiObject>) {
  return enum_type<WapiObject>("WapiObject", wapi_object_texts);
}

// Passes through to the generic text lookup via the ParamType overload above.
std::string_view param_type_text(ParamType type) { return typed_enum_text(type); }

}  // namespace cv::spec

namespace cv::core {
// Reuses this file's anonymous helper by its qualified name; agent_kind_texts comes from the kinds
// header.
const cv::spec::EnumType& typed_enum_of(std::type_identity<AgentKind>) {
  return cv::spec::enum_type<AgentKind>("AgentKind", agent_kind_texts);
}
}  // namespace cv::core
