// `import vector`: a Vector configuration file, or a configuration
// directory (its files, and one configuration made of the component
// directories below it), into one layer per configuration.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"
#include "cv-spec/import/model.hpp"

namespace cv::vector {

/// The layers of PATH (already joined to the current directory).
core::Result<std::vector<spec::ImportedLayer>> import_vector(const std::filesystem::path& path,
                                                             const spec::ImportOptions& options);

/// A regular file (links followed) with the extension yml, yaml, toml or
/// json, exactly (case-sensitive).
bool is_vector_config_file(const std::filesystem::path& path);

/// The directory's configuration files, sorted by name.
core::Result<std::vector<std::filesystem::path>> list_vector_config_files(const std::filesystem::path& dir);

/// The top-level table of one configuration text, in the format its name's
/// extension chooses (TOML, JSON, else YAML); an empty YAML document is an
/// empty table.
core::Result<core::Json> read_vector_file(std::string_view name, std::string_view text);

/// One configuration as a layer: components become instances
/// "{section}.{type}.{id}", other top-level keys "settings.global".
core::Result<spec::ImportedLayer> convert_vector_config(std::string_view name, core::Json table,
                                                        const spec::ImportOptions& options);

}  // namespace cv::vector
