/*
 * Gives the pipeline structs their field tables, each built once into a function-local static on
 * first call and returned by reference. Pipeline::inputs maps keys to PublishedInput, so the table
 * for the map's value type sits beside Pipeline's own.
 */
#include "cv-spec/objects/pipeline.hpp"

namespace cv::spec {

const TypedRecord<PublishedInput>& typed_record_of(std::type_identity<PublishedInput>) {
  // usableBy is the only entry in this file that uses JsonRule::WhenNotDefault; the defaulted
  // enabled flag of Attachment uses JsonRule::Always instead.
  static const TypedRecord<PublishedInput> r("PublishedInput", {
      required<&PublishedInput::source>("source"),
      required<&PublishedInput::profile>("profile"),
      required<&PublishedInput::url>("url"),
      required<&PublishedInput::username>("username"),
      required<&PublishedInput::password>("password"),
      defaulted<&PublishedInput::usable_by>("usableBy").json(JsonRule::WhenNotDefault),
      required<&PublishedInput::senders>("senders"),
  });
  return r;
}

const TypedRecord<Pipeline>& typed_record_of(std::type_identity<Pipeline>) {
  static const TypedRecord<Pipeline> r("Pipeline", {
      required<&Pipeline::layer>("layer"),
      required<&Pipeline::inputs>("inputs"),
  });
  return r;
}

const TypedRecord<Attachment>& typed_record_of(std::type_identity<Attachment>) {
  // enabled starts as false in Attachment. measurements is defaulted without any JSON rule.
  static const TypedRecord<Attachment> r("Attachment", {
      required<&Attachment::pipeline>("pipeline"),
      required<&Attachment::input>("input"),
      required<&Attachment::selector>("selector"),
      defaulted<&Attachment::measurements>("measurements"),
      defaulted<&Attachment::enabled>("enabled").json(JsonRule::Always),
  });
  return r;
}

}  // namespace cv::spec
