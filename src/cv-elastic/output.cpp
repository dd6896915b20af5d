/*
 * Turns the output section of a Beats configuration into one route for the layer, and then writes
 * that route and its Secrets as files. import_beats_output takes `output` out of the parsed tree
 * and keeps the first enabled output, if it is one Elastic Agent can run. It drops the data stream
 * options from that output's table and moves each listed credential into a Secret, leaving a
 * secretRef in its place. The Secret names it gathers in BeatOutput are later handed with the
 * routes to add_beats_route_files, which renders one Route document per route and one Secret
 * document per name.
 */
#include "cv-elastic/output.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "cv-spec/import/credentials.hpp"
#include "cv-spec/import/layer.hpp"
#include "cv-spec/import/option_values.hpp"

namespace cv::elastic {
namespace {

// Only these output types become a route; any other chosen output is warned about and leaves the
// file without a route.
constexpr std::array<std::string_view, 3> kAgentOutputs{"elasticsearch", "logstash", "kafka"};
constexpr std::array<std::string_view, 4> kDataStreamOptions{"index", "indices", "template", "ilm"};
// Dotted paths read with take_setting and written back with put_setting at the same place, so
// "ssl.key_passphrase" is the nested key ssl → key_passphrase.
constexpr std::array<std::string_view, 5> kCredentialPaths{"password", "api_key", "ssl.key_passphrase",
                                                           "sasl.password", "token"};

// Makes a name fit for a Secret, e.g. underscored("imported-b") + "_" +
// underscored("sasl.password") gives "imported_b_sasl_password".
std::string underscored(std::string_view text) {
  std::string out(text);
  std::ranges::replace(out, '-', '_');
  std::ranges::replace(out, '.', '_');
  return out;
}

// Only a string that is a braced environment reference is called a reference; every other value,
// including a number, reads as written in the file.
std::string_view credential_kind(const core::Json& value) {
  if (value.is_string() && spec::is_environment_reference(value.get_ref<const std::string&>(), spec::EnvReferences::Braced))
    return "a keystore or environment reference";
  return "a value in the file";
}

// The chosen output's table made into the route's: `type` first, so that
// an own `type` of the Beats output replaces it.
core::Json route_output(std::string_view output_name, core::Json table) {
  core::Json out = core::Json::object();
  out["type"] = output_name;
  for (auto& [key, value] : table.get_ref<core::Json::object_t&>()) out[key] = std::move(value);
  return out;
}

}  // namespace

std::string beats_instance_slug(std::string_view name, BeatKind kind) {
  return spec::visible_slug(spec::source_file_stem(std::filesystem::path(std::string(name))), {}, beat_word(kind));
}

std::string beats_route_name(std::string_view name, BeatKind kind) {
  return "imported-" + beats_instance_slug(name, kind);
}

std::string beats_secret_name(std::string_view route_name, std::string_view credential_path) {
  return fmt::format("{}_{}", underscored(route_name), underscored(credential_path));
}

// An output whose value is not a table, or has no `enabled`, counts as enabled. Names come out in
// the object's own iteration order, and the caller keeps the first.
std::vector<std::string> enabled_outputs(const core::Json& outputs) {
  std::vector<std::string> names;
  for (const auto& [name, value] : outputs.get_ref<const core::Json::object_t&>()) {
    if (value.is_object())
      if (const auto enabled = value.find("enabled"); enabled != value.end() && is_disabled(*enabled)) continue;
    names.push_back(name);
  }
  return names;
}

BeatOutput import_beats_output(core::Json& tree, std::string_view name, BeatKind kind,
                               std::vector<std::string>& warnings) {
  BeatOutput result;
  // Each std::nullopt return ends with the single "no output imported" warning added after the
  // call.
  auto imported = [&]() -> std::optional<BeatRoute> {
    auto outputs = take_setting(tree, "output");
    if (!outputs || !outputs->is_object()) return std::nullopt;
    // Every output with an unclear `enabled` is named, even one that is not chosen.
    for (const auto& [output, value] : outputs->get_ref<const core::Json::object_t&>())
      if (value.is_object())
        if (const auto enabled = value.find("enabled"); enabled != value.end())
          warn_unclear_enabled(*enabled, fmt::format("{}: output.{}.enabled", name, output), warnings);
    const std::vector<std::string> enabled = enabled_outputs(*outputs);
    if (enabled.empty()) return std::nullopt;
    const std::string& chosen = enabled.front();
    if (enabled.size() > 1)
      warnings.push_back(fmt::format("{}: {} enabled outputs; only {} is imported", name, enabled.size(), chosen));
    if (std::ranges::find(kAgentOutputs, chosen) == kAgentOutputs.end()) {
      warnings.push_back(fmt::format("{}: output.{} is not an Elastic Agent output; not imported", name, chosen));
      return std::nullopt;
    }
    // `outputs` was already taken out of the tree, so moving the chosen table out of it changes
    // nothing the caller still holds.
    core::Json table = std::move((*outputs)[chosen]);
    // A chosen output that counts as enabled but is not a table gives no route, and only the
    // generic warning.
    if (!table.is_object()) return std::nullopt;

    table.erase("enabled");
    for (std::string_view option : kDataStreamOptions) {
      // erase returns how many keys it removed, so 0 means the option was absent and gets no
      // warning.
      if (table.erase(std::string(option)) == 0) continue;
      warnings.push_back(fmt::format("{}: output.{}.{} is not imported: Elastic Agent writes data streams", name,
                                     chosen, option));
    }
    const std::string route_name = beats_route_name(name, kind);
    for (std::string_view path : kCredentialPaths) {
      auto value = take_setting(table, path);
      // A credential written without a value is no option at all, as a
      // null option is nowhere carried over.
      if (!value || value->is_null()) continue;
      std::string secret = beats_secret_name(route_name, path);
      warnings.push_back(fmt::format("{}: output.{}.{} ({}) is now Secret {}: set its value", name, chosen, path,
                                     credential_kind(*value), secret));
      // The credential is left where it was, as {"secretRef": name}, and the name joins the
      // Secrets to be written.
      put_setting(table, path, core::Json{{"secretRef", secret}});
      result.secret_names.push_back(std::move(secret));
    }
    // Credentials the route keeps as written (kerberos, URLs, headers).
    spec::drop_non_finite_numbers_after_credentials(table, name, "output." + chosen, spec::EnvReferences::Braced,
                                                    warnings);
    // The type is set first so that the table's own `type`, if it has one, replaces it.
    core::Json output = route_output(chosen, std::move(table));
    return BeatRoute{route_name, std::move(output)};
  };
  result.route = imported();
  if (!result.route) warnings.push_back(fmt::format("{}: no output imported; attach a route to the layer", name));
  return result;
}

core::Status add_beats_route_files(spec::ImportedLayer& layer, const std::vector<BeatRoute>& routes,
                                   const std::vector<std::string>& secret_names, const spec::ImportOptions& options,
                                   std::string_view source) {
  const auto add = [&](std::string path, core::Json document) -> core::Status {
    // A rendering failure returns at once; files added before it stay in layer.files.
    auto [file_path, content] = CV_TRY(spec::render_spec_file(std::move(path), std::move(document), layer.warnings));
    layer.files.push_back({std::move(file_path), std::move(content)});
    return {};
  };
  for (const auto& route : routes) {
    core::Json document = core::Json::object();
    document["apiVersion"] = "v1";
    document["kind"] = "Route";
    document["metadata"] = {{"name", route.name},
                            {"owner", options.owner},
                            {"description", fmt::format("Output imported from {}", source)}};
    document["spec"] = {{"agentKind", "elastic-agent"},
                        {"usableBy", {{"teams", core::Json::array({options.owner})}}},
                        {"output", route.output}};
    CV_TRY(add(fmt::format("routes/{}.toml", route.name), std::move(document)));
  }
  for (const auto& secret : secret_names) {
    core::Json document = core::Json::object();
    document["apiVersion"] = "v1";
    document["kind"] = "Secret";
    document["metadata"] = {{"name", secret},
                            {"owner", options.owner},
                            {"description", fmt::format("Output credential imported from {}", source)}};
    // With no selector the grant is an empty table.
    document["spec"] = {{"grant", options.selector.value_or(core::Json::object())}};
    CV_TRY(add(fmt::format("secrets/{}.toml", secret), std::move(document)));
  }
  // Replaces the layer's Secret list with these names instead of adding to it.
  layer.secrets = secret_names;
  return {};
}

}  // namespace cv::elastic
