// A Filebeat or Winlogbeat configuration file, or a directory of them,
// into one Elastic Agent layer: every accepted file is one instance, with
// the input files its filebeat.config.inputs.path names; the layer carries
// the Route and Secret files of the instances' outputs.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-elastic/settings.hpp"
#include "cv-spec/import/model.hpp"

namespace cv::elastic {

/// Finds and reads the configuration files of PATH (already joined to the
/// current directory) and returns the import's one layer. Errors: "reading
/// {}" over the reason (PATH, a candidate or an input file), "no {} config
/// in {}", and those of assemble_beats_layer.
core::Result<spec::ImportedLayer> import_beats_config(BeatKind kind, const std::filesystem::path& path,
                                                      const spec::ImportOptions& options);

/// Maps every instance and merges them into one layer named after the
/// source name ("imported-" and its slug, the beat word when that is
/// empty), with its route and secret files. Errors: the mapping's,
/// "{}: no inputs to import", NotToml.
core::Result<spec::ImportedLayer> assemble_beats_layer(BeatKind kind, std::string_view source_name,
                                                       const std::vector<BeatInstance>& instances,
                                                       const spec::ImportOptions& options);

/// The input files that filebeat.config.inputs.path of a configuration
/// text names, below `config_dir` unless absolute; none when the text does
/// not read, holds no such text, disables filebeat.config.inputs, or the
/// directory cannot be listed. An
/// input file that cannot be read is the error "reading {}".
core::Result<std::vector<BeatInputFile>> find_beats_input_files(std::string_view text,
                                                                const std::filesystem::path& config_dir);

}  // namespace cv::elastic
