#include "cv-spec/metadata.hpp"

#include <array>

#include "cv-core/typed_words.hpp"

namespace cv::spec {

using cv::core::fail;
using cv::core::failf;
using cv::core::Json;
using cv::core::invalid_type_message;
using cv::core::expected_names_text;

namespace {

constexpr std::array<std::string_view, 4> metadata_fields = {"name", "owner", "description", "labels"};

cv::core::Result<std::string> read_text(const Json& v) {
  if (!v.is_string()) return fail(invalid_type_message(v, "a string"));
  return v.get<std::string>();
}

cv::core::Status read_field(Metadata& m, std::size_t field, const Json& v, bool& seen_name, bool& seen_owner) {
  switch (field) {
    case 0:
      m.name = CV_TRY(read_text(v));
      seen_name = true;
      break;
    case 1:
      m.owner = CV_TRY(read_text(v));
      seen_owner = true;
      break;
    case 2:
      if (!v.is_null()) m.description = CV_TRY(read_text(v));
      break;
    default:
      if (!v.is_object()) return fail(invalid_type_message(v, "a map"));
      for (const auto& [k, label] : v.items()) m.labels[k] = CV_TRY(read_text(label));
      break;
  }
  return {};
}

}  // namespace

cv::core::Result<Metadata> read_metadata(const Json& value) {
  Metadata m;
  bool seen_name = false, seen_owner = false;
  if (value.is_array()) {
    for (std::size_t i = 0; i < value.size() && i < metadata_fields.size(); ++i)
      CV_TRY(read_field(m, i, value[i], seen_name, seen_owner));
    if (value.size() < 2)
      return failf("invalid length {}, expected struct Metadata with {} elements", value.size(), metadata_fields.size());
    if (value.size() > metadata_fields.size())
      return failf("invalid length {}, expected fewer elements in array", value.size());
    return m;
  }
  if (!value.is_object()) return fail(invalid_type_message(value, "struct Metadata"));
  for (const auto& [key, v] : value.items()) {
    std::size_t field = metadata_fields.size();
    for (std::size_t i = 0; i < metadata_fields.size(); ++i)
      if (metadata_fields[i] == key) field = i;
    if (field == metadata_fields.size())
      return failf("unknown field `{}`, expected {}", key, expected_names_text(metadata_fields));
    CV_TRY(read_field(m, field, v, seen_name, seen_owner));
  }
  if (!seen_name) return fail("missing field `name`");
  if (!seen_owner) return fail("missing field `owner`");
  return m;
}

Json metadata_to_json(const Metadata& m) {
  Json out = {{"name", m.name}, {"owner", m.owner}};
  if (m.description) out["description"] = *m.description;
  if (!m.labels.empty()) {
    Json labels = Json::object();
    for (const auto& [k, v] : m.labels) labels[k] = v;
    out["labels"] = std::move(labels);
  }
  return out;
}

}  // namespace cv::spec
