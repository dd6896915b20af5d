/*
 * Reads a layer's TOML through the importers' source reader. It then maps each key under
 * spec.instances to that instance's options, or to an empty object when the instance has none.
 */
#include "support/layer_options.hpp"

#include <gtest/gtest.h>

#include "cv-spec/import/sources.hpp"

namespace cv::testing {

core::Json layer_options(std::string_view content) {
  auto document = spec::read_toml_source("layer", content);
  EXPECT_TRUE(document) << content;
  // Returns null after the failure above, so callers comparing against an object also fail.
  if (!document) return nullptr;
  core::Json out = core::Json::object();
  for (const auto& [key, instance] : (*document)["spec"]["instances"].items())
    out[key] = instance.contains("options") ? instance["options"] : core::Json::object();
  return out;
}

}  // namespace cv::testing
