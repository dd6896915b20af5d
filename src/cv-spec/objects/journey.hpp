// Journeys: scripted checks of a user interface that the control plane's
// runners execute.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cv-core/selector.hpp"
#include "cv-spec/objects/secret.hpp"
#include "cv-spec/typed_record.hpp"

namespace cv::spec {

struct Viewport {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Viewport&) const = default;
};

struct Browser {
  std::string start_url;
  std::vector<std::string> allow_hosts;  // the hosts a run may load from
  std::optional<Viewport> viewport;
  bool operator==(const Browser&) const = default;
};

struct Desktop {
  std::string app;
  bool operator==(const Desktop&) const = default;
};

struct Journey {
  std::string interval;  // durations, kept as written
  std::string timeout;
  cv::core::Selector selector;  // the runners
  std::optional<Browser> browser;
  std::optional<Desktop> desktop;
  std::map<std::string, SecretRef> secrets;  // by the name the script asks for
  std::string script;
  bool evidence = true;
  bool operator==(const Journey&) const = default;
};

const TypedRecord<Viewport>& typed_record_of(std::type_identity<Viewport>);
const TypedRecord<Browser>& typed_record_of(std::type_identity<Browser>);
const TypedRecord<Desktop>& typed_record_of(std::type_identity<Desktop>);
const TypedRecord<Journey>& typed_record_of(std::type_identity<Journey>);

}  // namespace cv::spec
