/*
 * Builds the names, file paths and TOML text of imported layers. Source names become ids through
 * slugify_id, which imported_layer_name joins to source_file_stem and visible_slug.
 * layer_file_path places a name under the options' prefix, and dedupe_layer_paths then makes the
 * paths of a batch distinct. build_layer_document fills a Layer JSON document from a draft and the
 * options and hands it to render_spec_file. That call converts the document to TOML and checks it,
 * falling back to the plain text plus warnings when the check refuses it.
 */
#include "cv-spec/import/layer.hpp"

#include <fmt/format.h>

#include <set>

#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"
#include "cv-spec/plain_toml.hpp"
#include "cv-spec/spec_file.hpp"
#include "cv-spec/value_tree.hpp"

namespace cv::spec {

std::string slugify_id(std::string_view text, std::string_view extras) {
  // The whole text is lower-cased before the walk, so the ASCII test below sees lower-case letters
  // only.
  const std::string lower = core::utf8_to_lower(text);
  std::string out;
  out.reserve(lower.size());
  for (std::size_t i = 0; i < lower.size();) {
    // next_code_point advances i past one code point; an invalid byte counts as one code point and
    // is not kept.
    const char32_t c = core::next_code_point(lower, i);
    // Extras are matched only for ASCII code points, so a wider code point is never truncated into
    // a matching char. Example: "My Source" with "_" gives "my source", and the space becomes "-",
    // so the result is "my-source".
    const bool kept = core::is_ascii_lower_or_digit(c) ||
                      (c < 0x80 && extras.find(static_cast<char>(c)) != std::string_view::npos);
    if (kept) out += static_cast<char>(c);
    else if (!out.ends_with('-')) out += '-';
  }
  const auto first = out.find_first_not_of('-');
  // An empty text, or one made only of dashes, slugs to an empty string.
  if (first == std::string::npos) return {};
  // Trims dashes at both ends. For "--a__b--" with extras "_", first is 2 and the last non-dash is
  // 5, so the length is 4 and the result is "a__b".
  return out.substr(first, out.find_last_not_of('-') - first + 1);
}

std::string visible_slug(std::string_view text, std::string_view extras, std::string_view default_word) {
  std::string slug = slugify_id(text, extras);
  // A slug starting with "." would name a hidden layer file, so it is replaced like an empty one.
  if (slug.empty() || slug.starts_with('.')) slug = slugify_id(default_word, extras);
  return slug;
}

std::string first_free_key(std::string_view first, std::string_view separator,
                           const std::function<bool(const std::string&)>& taken) {
  std::string key(first);
  // The loop stops only when taken rejects a key. If taken holds "inputs.cpu" and "inputs.cpu.2",
  // separator "." returns "inputs.cpu.3".
  for (int number = 2; taken(key); ++number) key = fmt::format("{}{}{}", first, separator, number);
  return key;
}

std::string source_file_name(const std::filesystem::path& path) {
  std::filesystem::path last;
  for (const auto& part : path) {
    const auto& text = part.native();
    // A trailing separator gives an empty component, so "a/b/" ends on "b" and "vector/." ends on
    // "vector".
    if (text.empty() || text == ".") continue;
    last = part;
  }
  const auto& text = last.native();
  // "a/.." ends on "..", and "/" ends on its root directory; both give an empty name.
  if (text.empty() || text == ".." || last == path.root_directory()) return {};
  return core::utf8_lossy(text);
}

std::string source_file_stem(const std::filesystem::path& path) {
  std::string name = source_file_name(path);
  const auto dot = name.rfind('.');
  // Requiring dot > 0 keeps ".conf" whole. "x..conf" cuts at its last dot and leaves "x.".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string imported_layer_name(std::string_view source, std::string_view default_word) {
  const std::string stem = source_file_stem(std::filesystem::path(std::string(source)));
  // With "." as an extra, inner dots survive: "a.b.conf" gives "imported-a.b".
  return "imported-" + visible_slug(stem, ".", default_word);
}

std::string layer_file_path(const ImportOptions& options, std::string_view name) {
  std::string_view prefix = core::trim_end_char(options.prefix, '/');
  while (name.starts_with("imported-")) name.remove_prefix(std::string_view("imported-").size());
  return fmt::format("{}/{}.toml", prefix, name);
}

void dedupe_layer_paths(std::vector<ImportedLayer>& layers) {
  // Holds each path already assigned, renamed ones included, so a rename is checked against them
  // too.
  std::set<std::string, std::less<>> earlier;
  for (auto& layer : layers) {
    // The loop repeats until the path is new. A third "a.toml" becomes "a-2.toml", which is taken,
    // and then "a-2-2.toml".
    while (earlier.contains(layer.path)) {
      std::string_view stem = layer.path;
      // A path without ".toml" gets "-2.toml" appended, so "x" becomes "x-2.toml". Only layer.path
      // changes; the layer's files keep their paths.
      if (stem.ends_with(".toml")) stem.remove_suffix(5);
      layer.path = std::string(stem) + "-2.toml";
    }
    earlier.insert(layer.path);
  }
}

core::Error toml_parse_error(std::string_view name, std::string_view text, const core::toml::ParseError& error) {
  // position_of turns the byte offset into a 1-based line and a column counted in characters; an
  // offset past the end is capped at the text's end.
  const core::TextPosition at = core::position_of(text, error.offset);
  // shown_text escapes control characters in the name, so a tab shows as a backslash and "t".
  return import_parse_error(fmt::format("{}: not valid TOML at line {}, column {}: {}", core::shown_text(name),
                                        at.line, at.column, error.message),
                            static_cast<std::uint32_t>(at.line));
}

core::Result<std::pair<std::string, std::string>> render_spec_file(std::string path, core::Json document,
                                                                   std::vector<std::string>& warnings) {
  auto table = json_to_toml_value(std::move(document));
  // A failed conversion to a TOML value and a failed write both become NotToml errors; only these
  // fail the call.
  if (!table) return std::unexpected(not_toml_error(table.error()));
  auto plain = write_plain_toml(*table);
  if (!plain) return std::unexpected(not_toml_error(plain.error()));
  // A refused check does not fail the render; its findings become warnings instead.
  auto checked = check_spec_file(path, *plain);
  // When the check accepts the text, its canonical layout is returned, with metadata name before
  // owner and before description.
  if (checked) return std::pair{std::move(path), std::move(checked->canonical)};
  // When refused, the plain text is kept as written. Each finding adds one warning, with an empty
  // path when the finding has none.
  for (const auto& finding : checked.error())
    warnings.push_back(fmt::format("{}: {}", finding.path.value_or(""), finding.message));
  return std::pair{std::move(path), std::move(*plain)};
}

core::Result<ImportedLayer> build_layer_document(LayerDraft draft, const ImportOptions& options) {
  // An instances value that is not an object is replaced by an empty one, so the key listing below
  // always has an object to walk.
  if (!draft.instances.is_object()) draft.instances = core::Json::object();
  std::vector<std::string> keys;
  keys.reserve(draft.instances.size());
  // Keys are collected before the instances move into the spec, in the object's iteration order;
  // the tests show ascending order.
  for (const auto& [key, instance] : draft.instances.get_ref<const core::Json::object_t&>()) keys.push_back(key);

  core::Json spec = std::move(draft.spec);
  if (!spec.is_object()) spec = core::Json::object();
  // These four keys overwrite whatever draft.spec held, so a draft's own precedence is lost.
  spec["precedence"] = options.precedence;
  spec["agentKind"] = std::move(draft.agent_kind);
  // An absent selector is written as an empty table.
  spec["selector"] = options.selector.value_or(core::Json::object());
  spec["instances"] = std::move(draft.instances);
  core::Json document = core::Json::object();
  document["apiVersion"] = "v1";
  document["kind"] = "Layer";
  document["metadata"] = {{"name", std::move(draft.name)},
                          {"owner", options.owner},
                          {"description", fmt::format("Imported from {}", draft.source)}};
  document["spec"] = std::move(spec);

  // CV_TRY returns the NotToml error. Check warnings are appended after the draft's own.
  auto rendered = CV_TRY(render_spec_file(std::move(draft.path), std::move(document), draft.warnings));
  return ImportedLayer{.source = std::move(draft.source),
                       .path = std::move(rendered.first),
                       .content = std::move(rendered.second),
                       .instances = std::move(keys),
                       .files = {},
                       .secrets = {},
                       .warnings = std::move(draft.warnings)};
}

}  // namespace cv::spec
