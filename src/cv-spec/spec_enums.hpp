// The enumerations of spec records: closed lists of texts without content,
// read by the typed reader (a text, or a one-key table whose value is null)
// and written as their text.
#pragma once

#include <cstdint>
#include <string_view>

#include "cv-core/kinds.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

enum class Assurance : std::uint8_t { Low, High };
enum class Charset : std::uint8_t { Any, Printable };
enum class HostTag : std::uint8_t { Lowercase, Inventory, Agent };
enum class InputProfile : std::uint8_t { PrometheusRemoteWrite };
enum class ParamType : std::uint8_t { String, Integer, Number, Boolean, Duration, List, Table, Secret };
enum class TargetKey : std::uint8_t { Address, Name };
enum class WapiObject : std::uint8_t { Ipv4Address, RecordHost };

const EnumType& typed_enum_of(std::type_identity<Assurance>);
const EnumType& typed_enum_of(std::type_identity<Charset>);
const EnumType& typed_enum_of(std::type_identity<HostTag>);
const EnumType& typed_enum_of(std::type_identity<InputProfile>);
const EnumType& typed_enum_of(std::type_identity<ParamType>);
const EnumType& typed_enum_of(std::type_identity<TargetKey>);
const EnumType& typed_enum_of(std::type_identity<WapiObject>);

/// "string", "integer", ... "secret".
std::string_view param_type_text(ParamType type);

}  // namespace cv::spec

// Found by argument-dependent lookup from the kind's own namespace.
namespace cv::core {
const cv::spec::EnumType& typed_enum_of(std::type_identity<AgentKind>);
}  // namespace cv::core
