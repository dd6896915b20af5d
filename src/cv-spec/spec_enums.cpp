#include "cv-spec/spec_enums.hpp"

#include <array>

namespace cv::spec {

namespace {

template <class E, std::size_t N>
const EnumType& enum_type(std::string_view name, const std::array<std::string_view, N>& variants) {
  static const EnumType t{name, variants};
  return t;
}

constexpr std::array<std::string_view, 2> assurance_texts = {"low", "high"};
constexpr std::array<std::string_view, 2> charset_texts = {"any", "printable"};
constexpr std::array<std::string_view, 3> host_tag_texts = {"lowercase", "inventory", "agent"};
constexpr std::array<std::string_view, 1> input_profile_texts = {"prometheus-remote-write"};
constexpr std::array<std::string_view, 8> param_type_texts = {"string",   "integer", "number", "boolean",
                                                              "duration", "list",    "table",  "secret"};
constexpr std::array<std::string_view, 2> target_key_texts = {"address", "name"};
constexpr std::array<std::string_view, 2> wapi_object_texts = {"ipv4address", "record:host"};

template <class E>
cv::core::Result<E> enum_from_text(std::string_view text) {
  auto index = match_spec_field(typed_detail::enum_of<E>(), text);
  if (!index) return cv::core::fail(std::move(index).error());
  return static_cast<E>(*index);
}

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

std::string_view param_type_text(ParamType type) { return typed_enum_text(type); }
cv::core::Result<ParamType> identify_param_type(std::string_view text) { return enum_from_text<ParamType>(text); }
cv::core::Result<cv::core::AgentKind> agent_kind_from_text(std::string_view text) {
  return enum_from_text<cv::core::AgentKind>(text);
}

}  // namespace cv::spec

namespace cv::core {
const cv::spec::EnumType& typed_enum_of(std::type_identity<AgentKind>) {
  return cv::spec::enum_type<AgentKind>("AgentKind", agent_kind_texts);
}
}  // namespace cv::core
