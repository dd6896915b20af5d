// `import telegraf`: Telegraf configuration files into layers of agent kind
// "telegraf", one per file: each plugin table an instance, [agent] the
// instance "settings.agent", [global_tags] the layer's tags. The Hiera
// import converts each data file's Telegraf settings the same way.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"
#include "cv-spec/import/model.hpp"

namespace cv::telegraf {

/// The layers of a configuration file, or of the *.conf files of a
/// directory and of its telegraf.d (one level each), in order of their
/// source names (paths below `dir`, "/"-separated); colliding layer paths
/// are made unique. Errors: a path that does not exist ("reading {}"),
/// "no *.conf files in {}", a file that cannot be read ("reading {}"), and
/// the first conversion error.
core::Result<std::vector<spec::ImportedLayer>> import_telegraf_dir(const std::filesystem::path& dir,
                                                                   const spec::ImportOptions& options);

/// One configuration file as a layer named after its source name
/// (imported_layer_name, default word "telegraf") under the options' prefix.
core::Result<spec::ImportedLayer> convert_telegraf_file(std::string_view source, std::string_view text,
                                                        const spec::ImportOptions& options);

/// One Telegraf TOML text as one layer of the given name and path; a text
/// that does not parse is toml_parse_error's error for `source`.
core::Result<spec::ImportedLayer> telegraf_config_to_layers(std::string_view source, std::string layer_name,
                                                            std::string layer_path, std::string_view text,
                                                            const spec::ImportOptions& options);

/// The same conversion from the configuration's value tree (tables as
/// objects). `key_prefix` is what stands before the top-level keys in the
/// source ("telegraf::" for Hiera data), so that the credential warnings
/// and the "{prefix}{key} is not imported" warnings name a key where it is
/// written. With a prefix the table is the Puppet module's data: a
/// processors entry holding plugin_type or options is read as the module's
/// telegraf::processor resource, one "processors.{plugin_type}" instance
/// (its name when plugin_type is not given) per element of options, keys
/// kept unique as for tables of a file.
core::Result<spec::ImportedLayer> telegraf_table_to_layer(std::string_view source, std::string layer_name,
                                                          std::string layer_path, core::Json table,
                                                          const spec::ImportOptions& options,
                                                          std::string_view key_prefix = {});

/// Side by side: each imported input instance whose plugin (its key's first
/// two parts, "inputs.cpu") a local layer also has gets a warning naming
/// those local sources. Returns the number of warnings added.
std::size_t report_side_by_side(std::vector<spec::ImportedLayer>& imported,
                                const std::vector<spec::ImportedLayer>& local);

}  // namespace cv::telegraf
