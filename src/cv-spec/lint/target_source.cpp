// Target source checks: which combination of source fields is meaningful,
// the form of networks, names, views and attribute references, and the
// size and removal limits.
#include <fmt/format.h>

#include "cv-core/glob.hpp"
#include "cv-core/selector.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/lint/lint.hpp"
#include "cv-spec/lint/value_rules.hpp"

namespace cv::spec {

using core::quote_text;

namespace {

enum class SourceKind { query, push, hosts, invalid };

SourceKind source_kind(const TargetSource& source) {
  if (source.connection && !source.hosts) return source.object ? SourceKind::query : SourceKind::push;
  if (!source.connection && !source.object && source.hosts) return SourceKind::hosts;
  return SourceKind::invalid;
}

bool has_query_fields(const TargetSource& source) {
  return source.network_view || !source.networks.empty() || !source.network_attrs.empty() || source.name ||
         source.dns_view;
}

bool is_extensible_attribute_value(std::string_view text) {
  return text.size() <= 256 && !core::has_control_code_point(text);
}

bool is_view(std::string_view text) {
  return !text.empty() && text.size() <= 256 && !core::has_control_code_point(text);
}

bool is_attribute_name(std::string_view text) {
  return is_lower_identifier(text) && text != "key" && text != "address" && text != "name";
}

// Why an attribute's value names no source for the source kind, or nothing.
std::optional<std::string_view> attribute_source_problem(const TargetSource& source, SourceKind kind,
                                                         std::string_view value) {
  auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (!value.starts_with(prefix)) return std::nullopt;
    return value.substr(prefix.size());
  };
  switch (kind) {
    case SourceKind::query:
      if (source.object == WapiObject::RecordHost) {
        if (auto name = after("extattrs."); name && is_valid_extensible_attribute_name(*name)) return std::nullopt;
        return "is not extattrs.<attribute>";
      } else {
        for (std::string_view prefix : {"extattrs.", "network.extattrs."}) {
          if (auto name = after(prefix); name && is_valid_extensible_attribute_name(*name)) return std::nullopt;
        }
        return "is not extattrs.<attribute> or network.extattrs.<attribute>";
      }
    case SourceKind::push:
      if (is_lower_identifier(value)) return std::nullopt;
      return "is not a column name ([a-z][a-z0-9_]*)";
    case SourceKind::hosts:
      if (auto key = after("labels."); key && core::check_label_key(*key)) return std::nullopt;
      return "is not labels.<label key>";
    case SourceKind::invalid:
      break;
  }
  return std::nullopt;
}

}  // namespace

void lint_target_source(Findings& findings, const Targets& targets) {
  const auto& source = targets.source;
  const auto kind = source_kind(source);
  if (kind == SourceKind::invalid) {
    findings.add("targets.source",
                 "source names a connection (with an Infoblox query or for pushes) or hosts, not both", "spec.source");
  } else if (kind != SourceKind::query && has_query_fields(source)) {
    findings.add("targets.source", "query fields (networkView, networks, networkAttrs, name, dnsView) need an object",
                 "spec.source");
  }
  if (source.connection && !is_team_slug(*source.connection)) {
    findings.add("spec.invalid_name", fmt::format("invalid connection name {}", quote_text(*source.connection)),
                 "spec.source.connection");
  }
  if (kind == SourceKind::query) {
    if (source.object == WapiObject::RecordHost) {
      if (source.network_view || !source.networks.empty() || !source.network_attrs.empty()) {
        findings.add("targets.query", "networkView, networks and networkAttrs are for ipv4address", "spec.source");
      }
      if (!source.name) {
        findings.add("targets.query", "record:host takes a name pattern", "spec.source");
      } else if (auto glob = core::compile_glob(*source.name); !glob) {
        findings.add("targets.query", fmt::format("name {}: {}", quote_text(*source.name), glob.error().message()),
                     "spec.source.name");
      }
    } else {
      if (source.name || source.dns_view)
        findings.add("targets.query", "name and dnsView are for record:host", "spec.source");
      if (source.networks.empty() == source.network_attrs.empty()) {
        findings.add("targets.query", "ipv4address takes networks or networkAttrs", "spec.source");
      }
      for (const auto& network : source.networks) {
        if (!is_ipv4_network(network)) {
          findings.add("targets.query", fmt::format("{} is not an IPv4 network in CIDR notation", quote_text(network)),
                       "spec.source.networks");
        }
      }
      for (const auto& [key, value] : source.network_attrs) {
        if (!is_valid_extensible_attribute_name(key) || !is_extensible_attribute_value(value)) {
          findings.add("targets.query", fmt::format("invalid extensible attribute {}", quote_text(key)),
                       "spec.source.networkAttrs");
        }
      }
    }
    for (const auto* view : {&source.network_view, &source.dns_view}) {
      if (*view && !is_view(**view))
        findings.add("targets.query", fmt::format("invalid view {}", quote_text(**view)), "spec.source");
    }
  }
  if (targets.max < 1 || targets.max > 20000)
    findings.add("targets.max", fmt::format("max is 1 to {}", 20000), "spec.max");
  if (targets.limits.removed_percent && *targets.limits.removed_percent > 100) {
    findings.add("targets.limits", "removedPercent is at most 100", "spec.limits");
  }
  for (const auto& [name, value] : targets.attrs) {
    const auto path = fmt::format("spec.attrs.{}", name);
    if (!is_attribute_name(name)) {
      findings.add(
          "targets.attr",
          fmt::format("attribute {} must match [a-z][a-z0-9_]* and not be key, address or name", quote_text(name)),
          path);
    }
    if (auto problem = attribute_source_problem(source, kind, value)) {
      findings.add("targets.attr", fmt::format("attribute {}: {} {}", name, quote_text(value), *problem), path);
    }
  }
}

}  // namespace cv::spec
