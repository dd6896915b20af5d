// One Beats configuration file into the instances of an Elastic Agent
// layer: each input (Filebeat inputs, the files of filebeat.config.inputs,
// Winlogbeat event logs) becomes "inputs.{id}" with one stream, the file's
// global processors and its route; `log` inputs are rewritten as
// `filestream`. What cannot be carried over is a warning naming the file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"
#include "cv-elastic/output.hpp"
#include "cv-elastic/settings.hpp"

namespace cv::elastic {

/// What one instance gives the layer.
struct BeatInstanceResult {
  std::vector<std::string> secret_names;
  std::optional<BeatRoute> route;
  /// Instance key ("inputs.{id}") to {"options": {type, streams,
  /// processors, use_output}}.
  core::Json instances = core::Json::object();
};

/// The instance keys an import has given so far, each with the entry that
/// holds it ("winlogbeat.yml: winlogbeat.event_logs[0]"), shared by the
/// instances of one import.
using BeatInputKeys = std::map<std::string, std::string, std::less<>>;

/// Maps one instance, appending its warnings to `warnings`; `several` when
/// the import holds more than one instance (ids then begin with the
/// instance slug). An input whose key `taken` already holds (one channel
/// listed twice with different filters) is never dropped: it takes the
/// first free key "inputs.{id}-2", "-3", ... with a warning naming both
/// entries. Errors: "{}: not valid YAML: {}" for the file or one of its
/// input files, "{}: the top level is not a table".
core::Result<BeatInstanceResult> map_beats_inputs(BeatKind kind, const BeatInstance& instance, bool several,
                                                  std::vector<std::string>& warnings, BeatInputKeys& taken);

}  // namespace cv::elastic
