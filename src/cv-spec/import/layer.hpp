// The helpers every importer builds its layers with: names, ids and paths
// of layers, the TOML error of a source, and the rendering of a draft into
// the checked text of its Layer document. Pure: nothing here reads or
// writes a file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv-core/error.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/toml.hpp"
#include "cv-spec/import/model.hpp"

namespace cv::spec {

/// Lower-cased (full Unicode mapping), every character but [0-9a-z] and the
/// extra ASCII characters turned into "-" (a run into one), "-" trimmed at
/// both ends; may be empty.
std::string slugify_id(std::string_view text, std::string_view extras = {});

/// slugify_id of the text, or of the default word when that slug is empty
/// or begins with "." (extras may hold "."): a layer file named after it
/// would be hidden, and the working copy passes hidden files over.
std::string visible_slug(std::string_view text, std::string_view extras, std::string_view default_word);

/// `first` when `taken` does not hold it, else the first of `first`
/// followed by `separator` and 2, 3, ... that it does not hold: how an
/// import keeps a key unique rather than drop what holds it
/// ("inputs.cpu.2", "inputs.cpu.web-2", "inputs.security-2").
std::string first_free_key(std::string_view first, std::string_view separator,
                           const std::function<bool(const std::string&)>& taken);

/// The file name a path names, as text (invalid UTF-8 replaced by U+FFFD):
/// its last component, "." components and trailing separators ignored
/// ("conf/." names "conf"); empty for "", "..", or a root.
std::string source_file_name(const std::filesystem::path& path);

/// source_file_name without its last extension; a name whose only "." is
/// its first character (".conf") is its own stem.
std::string source_file_stem(const std::filesystem::path& path);

/// "imported-" and the visible_slug (extra ".") of the source's stem: its
/// file name without the last extension (".conf" is its own stem); the
/// default word when the source has no file name, or a stem that slugs to
/// nothing or to a hidden name.
std::string imported_layer_name(std::string_view source, std::string_view default_word);

/// "{prefix}/{name}.toml": the prefix without its trailing "/" characters,
/// the name without every leading "imported-".
std::string layer_file_path(const ImportOptions& options, std::string_view name);

/// Each layer whose path equals an earlier layer's gets "-2" before its
/// ".toml" (appended when it has none), until it is unique.
void dedupe_layer_paths(std::vector<ImportedLayer>& layers);

/// The error of a TOML source that does not parse: "{name}: not valid
/// TOML at line {}, column {}: {reader's message}" with its line.
core::Error toml_parse_error(std::string_view name, std::string_view text, const core::toml::ParseError& error);

/// Renders a document to its file text: pruned and converted to TOML (a
/// NotToml error when it has no TOML form), then checked; the canonical text
/// when the check accepts it, else the plain text with one warning "{}: {}"
/// (the finding's path, its message) per finding appended to `warnings`.
core::Result<std::pair<std::string, std::string>> render_spec_file(std::string path, core::Json document,
                                                                   std::vector<std::string>& warnings);

/// The draft as a Layer document (owner, precedence and selector from the
/// options), rendered by render_spec_file; errors are NotToml.
core::Result<ImportedLayer> build_layer_document(LayerDraft draft, const ImportOptions& options);

}  // namespace cv::spec
