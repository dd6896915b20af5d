/*
 * Connects Metadata to the generic typed-record reader and writer. One static field table, built
 * on first use, drives both read_metadata and metadata_to_json. Its entry order is also the
 * position order of the array form.
 */
#include "cv-spec/metadata.hpp"

namespace cv::spec {

const TypedRecord<Metadata>& typed_record_of(std::type_identity<Metadata>) {
  static const TypedRecord<Metadata> r("Metadata", {
                                                       required<&Metadata::name>("name"),
                                                       required<&Metadata::owner>("owner"),
                                                       optional<&Metadata::description>("description"),
                                                       defaulted<&Metadata::labels>("labels"),
                                                   });
  return r;
}

cv::core::Result<Metadata> read_metadata(const cv::core::Json& value) {
  auto read = read_typed<Metadata>(value);
  // Only the bare message goes on, not the path-bearing text, so a nested failure loses its field
  // prefix.
  if (!read) return cv::core::fail(std::move(read).error().message);
  return std::move(*read);
}

cv::core::Json metadata_to_json(const Metadata& metadata) { return typed_to_json(metadata); }

}  // namespace cv::spec
