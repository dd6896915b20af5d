// The JSON form of typed records: one walk over every field table. Members
// come out in byte order of their keys because JSON objects keep that order.
#include "cv-core/typed_record.hpp"

namespace cv::core::typed_detail {

namespace {

// A default record of the type, made when a WhenNotDefault field is met.
struct Defaults {
  const RecordType& record;
  void* p = nullptr;
  ~Defaults() {
    if (p) record.destroy(p);
  }
  const void* member(const FieldSpec& field) {
    if (!p) p = record.create();
    return field.locate(p);
  }
};

bool written(const FieldSpec& field, const void* member, Defaults& defaults) {
  switch (field.json_rule) {
    case JsonRule::Always:
      return true;
    case JsonRule::WhenNotDefault:
      return write_value(*field.type, member) != write_value(*field.type, defaults.member(field));
    case JsonRule::WhenPresent:
    case JsonRule::WhenNotEmpty:
      return field.type->size(member) != 0;
    case JsonRule::WhenTrue:
      return *static_cast<const bool*>(member);
  }
  return true;
}

}  // namespace

Json write_record(const RecordType& record, const void* value) {
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  Defaults defaults{record};
  for (const FieldSpec& field : record.fields()) {
    const void* member = field.locate(const_cast<void*>(value));
    // Field keys are distinct: each is placed once, made in its place.
    if (written(field, member, defaults)) members.emplace(field.key, write_value(*field.type, member));
  }
  return out;
}

Json write_value(const ValueType& type, const void* value) {
  using Kind = ValueType::Kind;
  switch (type.kind) {
    case Kind::Text:
      return Json(*static_cast<const std::string*>(value));
    case Kind::Boolean:
      return Json(*static_cast<const bool*>(value));
    case Kind::U16:
      return Json(*static_cast<const std::uint16_t*>(value));
    case Kind::U32:
      return Json(*static_cast<const std::uint32_t*>(value));
    case Kind::U64:
      return Json(*static_cast<const std::uint64_t*>(value));
    case Kind::I32:
      return Json(*static_cast<const std::int32_t*>(value));
    case Kind::I64:
      return Json(*static_cast<const std::int64_t*>(value));
    case Kind::F64:
      return Json(*static_cast<const double*>(value));
    case Kind::Path:
      return Json(static_cast<const std::filesystem::path*>(value)->string());
    case Kind::List: {
      Json out = Json::array();
      const std::size_t n = type.size(value);
      for (std::size_t i = 0; i < n; ++i) out.push_back(write_value(*type.element, type.at(value, i)));
      return out;
    }
    case Kind::Map: {
      Json out = Json::object();
      struct Context {
        const ValueType* element;
        Json* out;
      } context{type.element, &out};
      type.each(
          value,
          [](void* c, const std::string& key, const void* v) {
            // The map gives its keys in order: each goes at the end.
            auto* ctx = static_cast<Context*>(c);
            auto& members = ctx->out->get_ref<Json::object_t&>();
            members.emplace_hint(members.end(), key, write_value(*ctx->element, v));
          },
          &context);
      return out;
    }
    case Kind::Optional:
      if (type.size(value) == 0) return Json();
      return write_value(*type.element, type.at(value, 0));
    case Kind::Record:
      return write_record(type.record(), value);
    case Kind::Enum:
      return Json(std::string(type.enumeration().variants[*static_cast<const std::uint8_t*>(value)]));
    case Kind::Selector:
      return selector_to_json(*static_cast<const Selector*>(value));
    case Kind::Any:
      return *static_cast<const Json*>(value);
  }
  return Json();
}

}  // namespace cv::core::typed_detail
