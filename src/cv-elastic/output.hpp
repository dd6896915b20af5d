// The output of a Beats configuration becomes a Route document that the
// layer names, and each credential of it a Secret document without a
// value: the credential's place in the route holds a reference to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"
#include "cv-elastic/settings.hpp"
#include "cv-spec/import/model.hpp"

namespace cv::elastic {

/// The route of one instance: its name and output table.
struct BeatRoute {
  std::string name;
  core::Json output;

  bool operator==(const BeatRoute&) const = default;
};

/// What the output step of one instance gives.
struct BeatOutput {
  std::optional<BeatRoute> route;
  std::vector<std::string> secret_names;  // empty without a route
};

/// slugify_id of the file's stem, or of the beat word when the name has no
/// file name or its stem slugs to nothing; prefixes the input ids when an
/// import holds several files.
std::string beats_instance_slug(std::string_view name, BeatKind kind);

/// "imported-" and the instance slug.
std::string beats_route_name(std::string_view name, BeatKind kind);

/// The route name and the credential path, "-" and "." turned into "_",
/// joined by "_": imported_filebeat_ssl_key_passphrase.
std::string beats_secret_name(std::string_view route_name, std::string_view credential_path);

/// The names of the outputs whose `enabled` is not the boolean false, in
/// byte order.
std::vector<std::string> enabled_outputs(const core::Json& outputs);

/// Takes `output` out of the instance's tree and imports the first enabled
/// output that Elastic Agent takes: options Elastic Agent has no use for
/// are dropped, each credential is replaced by a secret reference and
/// dropped. Appends its warnings (labelled with the instance's name);
/// never fails.
BeatOutput import_beats_output(core::Json& tree, std::string_view name, BeatKind kind,
                               std::vector<std::string>& warnings);

/// Appends the Route files and then the Secret files to the layer's files,
/// sets its secrets, and adds the findings of their checks to its
/// warnings. `source` names every instance file; an error is NotToml.
core::Status add_beats_route_files(spec::ImportedLayer& layer, const std::vector<BeatRoute>& routes,
                                   const std::vector<std::string>& secret_names, const spec::ImportOptions& options,
                                   std::string_view source);

}  // namespace cv::elastic
