#include "cv-spec/objects/pipeline.hpp"

namespace cv::spec {

const SpecRecord<PublishedInput>& spec_record_of(std::type_identity<PublishedInput>) {
  static const SpecRecord<PublishedInput> r("PublishedInput", {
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

const SpecRecord<Pipeline>& spec_record_of(std::type_identity<Pipeline>) {
  static const SpecRecord<Pipeline> r("Pipeline", {
      required<&Pipeline::layer>("layer"),
      required<&Pipeline::inputs>("inputs"),
  });
  return r;
}

const SpecRecord<Attachment>& spec_record_of(std::type_identity<Attachment>) {
  static const SpecRecord<Attachment> r("Attachment", {
      required<&Attachment::pipeline>("pipeline"),
      required<&Attachment::input>("input"),
      required<&Attachment::selector>("selector"),
      defaulted<&Attachment::measurements>("measurements"),
      defaulted<&Attachment::enabled>("enabled").json(JsonRule::Always),
  });
  return r;
}

}  // namespace cv::spec
