// Typed records of spec documents: the record engine of
// cv-core/typed_record.hpp (which shows how to declare one) under the names
// the spec readers use. Spec records refuse unknown keys and take both the
// object and the array form, the engine's defaults.
#pragma once

#include "cv-core/typed_record.hpp"

namespace cv::spec {

/// The value tree of a spec file: tables are JSON objects (keys in byte
/// order), integers and floats stay apart, there is never a null.
using SpecValue = cv::core::Json;

using core::defaulted;
using core::EnumType;
using core::FieldPath;
using core::FieldSpec;
using core::format_field_path;
using core::FoundValues;
using core::JsonRule;
using core::match_spec_field;
using core::optional;
using core::PathSegment;
using core::read_typed;
using core::read_typed_value;
using core::RecordOptions;
using core::RecordType;
using core::required;
using core::SpecFieldError;
using core::typed_enum_text;
using core::typed_to_json;
using core::TypedRecord;
namespace typed_detail = core::typed_detail;

}  // namespace cv::spec
