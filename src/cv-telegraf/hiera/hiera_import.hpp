// `import hiera`: the Telegraf settings (telegraf::* keys) of the data files
// of a Hiera 5 hierarchy into Telegraf layers, one per data file a level
// reaches. The level gives the precedence band (the most specific level the
// highest), the interpolations of its path the layer's matchLabels. No
// lookup is evaluated and no file is written.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-spec/import/model.hpp"
#include "cv-telegraf/hiera/data_files.hpp"

namespace cv::telegraf {

struct HieraImportOptions {
  std::string owner = "admins";
  /// The layers go to "{prefix}/{level slug}/{file slug}.toml".
  std::string prefix = "layers/hiera";
  Facts facts;
};

struct HieraImport {
  /// In level order, then pattern order, then listing order.
  std::vector<spec::ImportedLayer> layers;
  /// What concerns the hierarchy rather than one layer (skipped levels,
  /// variables without a label key, keys repeated in a file, first-found
  /// conflicts), in the order found.
  std::vector<std::string> warnings;
};

/// Reads dir/hiera.yaml and the data files its levels reach. Errors:
/// "reading {}" (hiera.yaml), "hiera.yaml: not valid YAML", "hiera.yaml:
/// only Hiera 5 hierarchies are imported", "hiera.yaml: no hierarchy"; for a
/// data file the file system's error, "{}: not valid YAML" (also for a file
/// with no document), "not representable as TOML: {}" and the conversion's
/// errors; "no data file of {} sets telegraf::*" when no layer is made,
/// followed by the hierarchy's warnings, one "\n  warning: {}" line each.
/// Layers get distinct paths and names ("-2" as dedupe_layer_paths adds
/// it, with a warning naming both data files), and a warning per copied
/// option that holds a Hiera interpolation.
core::Result<HieraImport> import_hiera(const std::filesystem::path& dir, const HieraImportOptions& options);

}  // namespace cv::telegraf
