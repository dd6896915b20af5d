// The Workload checks of what the container is given: environment,
// resources, persistence and volumes.
#include <fmt/format.h>

#include <array>

#include "cv-core/text.hpp"
#include "cv-spec/lint/value_rules.hpp"
#include "cv-spec/lint/workload_steps.hpp"
#include "cv-spec/workload_rules.hpp"

namespace cv::spec::workload_lint {

namespace {

using core::quote_text;

// Mount targets that is_mount_path refuses, both exactly and as parents; check_volumes joins the
// same array into its message, so what is refused and what is reported come from one list.
constexpr std::array<std::string_view, 4> protected_directories = {"/etc/vector", "/var/lib/vector", "/var/run/secrets",
                                                                   "/tmp"};

// Letters, digits and underscores with no leading digit: "_X1" passes, while "1X", "A-B" and the
// empty name fail.
bool is_env_name(std::string_view name) {
  if (name.empty() || !(core::is_ascii_alpha(name[0]) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return core::is_ascii_alnum(c) || c == '_'; });
}

// Why a variable's value source is refused, or nothing.
std::optional<std::string> env_source_problem(const WorkloadEnv& env) {
  // Exactly one of value and valueFrom must be present; a plain value is taken without further
  // checks.
  if (!env.value && !env.value_from) return "names value or valueFrom";
  if (env.value && env.value_from) return "names value or valueFrom, not both";
  if (!env.value_from) return std::nullopt;
  const auto& from = *env.value_from;
  // Each present reference counts as one, so naming none or naming two of them gives the same
  // refusal.
  const int sources = int(from.config_map_key_ref.has_value()) + int(from.secret_key_ref.has_value()) +
                      int(from.field_ref.has_value()) + int(from.resource_field_ref.has_value());
  if (sources != 1) return "valueFrom names exactly one of configMapKeyRef, secretKeyRef, fieldRef, resourceFieldRef";
  // Once the count is one, at most one of these two is set; both carry a name and a key and are
  // checked alike.
  const auto& ref = from.config_map_key_ref ? from.config_map_key_ref : from.secret_key_ref;
  if (ref) {
    if (is_dns_name(ref->name) && is_object_key(ref->key)) return std::nullopt;
    return fmt::format("{}/{} is not an object name and key", quote_text(ref->name), quote_text(ref->key));
  }
  if (from.field_ref) {
    if (is_pod_field_path(from.field_ref->field_path)) return std::nullopt;
    return fmt::format("fieldRef {} is not a pod field of the downward API", quote_text(from.field_ref->field_path));
  }
  // By elimination only resourceFieldRef is left; its divisor may be absent, but a divisor that is
  // given must be a quantity.
  const auto& resource = *from.resource_field_ref;
  if (is_resource_field_key(resource.resource) && (!resource.divisor || is_quantity(*resource.divisor))) {
    return std::nullopt;
  }
  return fmt::format("resourceFieldRef {}: limits or requests of cpu, memory, ephemeral-storage, a quantity as divisor",
                     quote_text(resource.resource));
}

// A projected configMap or secret needs a DNS object name and, for each item, an object key and a
// safe relative path; an empty item list passes.
bool is_projected_object(const WorkloadProjectedObject& object) {
  if (!is_dns_name(object.name)) return false;
  for (const auto& item : object.items) {
    if (!is_object_key(item.key) || !is_safe_relative_path(item.path)) return false;
  }
  return true;
}

// Why a volume's emptyDir or projected source is refused, or nothing.
std::optional<std::string> volume_source_problem(const WorkloadVolume& volume) {
  // A valid emptyDir does not return here, so a volume that also names projected still has its
  // projected part checked.
  if (volume.empty_dir) {
    const auto& dir = *volume.empty_dir;
    if (dir.size_limit && !is_quantity(*dir.size_limit)) return "emptyDir sizeLimit is not a quantity";
    if (dir.medium && *dir.medium != "Memory") return "emptyDir medium is Memory or left out";
  }
  if (!volume.projected) return std::nullopt;
  const auto& sources = volume.projected->sources;
  if (sources.empty()) return "projected has no sources";
  for (const auto& source : sources) {
    const int named =
        int(source.config_map.has_value()) + int(source.secret.has_value()) + int(source.downward_api.has_value());
    if (named != 1) return "a projected source names exactly one of configMap, secret, downwardAPI";
    // configMap and secret sources share one check and skip the downwardAPI check through the
    // continue.
    const auto& object = source.config_map ? source.config_map : source.secret;
    if (object) {
      if (!is_projected_object(*object)) {
        return fmt::format("projected {}: an object name, keys and relative paths without ..",
                           quote_text(object->name));
      }
      continue;
    }
    // Only downwardAPI remains; it must list at least one item, and each item needs a safe path
    // and a metadata field.
    const auto& items = source.downward_api->items;
    const bool fields_ok = !items.empty() && std::all_of(items.begin(), items.end(), [](const auto& item) {
      return is_safe_relative_path(item.path) && is_downward_api_path(item.field_path);
    });
    if (!fields_ok) {
      return "projected downwardAPI: relative paths and metadata fields (name, namespace, uid, labels, annotations)";
    }
  }
  return std::nullopt;
}

// The path as the container sees it: empty and "." segments do not move it,
// so "//etc/vector" and "/etc/./vector" are "/etc/vector".
std::string normal_mount_path(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  // The <= lets the text after the last slash be read: at the end find gives npos, slash becomes
  // the size and start moves one past it. "/tmp/" yields the segments "", "tmp" and "", and so
  // "/tmp".
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const auto segment = path.substr(start, slash - start);
    if (!segment.empty() && segment != ".") {
      out += '/';
      out += segment;
    }
    start = slash + 1;
  }
  // Only slashes and dots, as in "/./", leave out empty; that path is the root.
  return out.empty() ? "/" : out;
}

bool is_mount_path(std::string_view path) {
  // ".." is refused anywhere in the raw text before normalising, so the protected check never has
  // to resolve parent segments.
  if (!path.starts_with('/') || path.find("..") != std::string_view::npos) return false;
  const auto normal = normal_mount_path(path);
  for (std::string_view dir : protected_directories) {
    // A prefix counts only at a segment boundary: "/tmp/x" is refused, but "/tmpdata" is not,
    // since its character after "/tmp" is 'd'. The index stays in range because normal starts with
    // dir and differs from it, so it is longer.
    if (normal == dir || (normal.starts_with(dir) && normal[dir.size()] == '/')) return false;
  }
  return true;
}

}  // namespace

void check_env(Context& cx, const Workload& spec) {
  for (const auto& env : spec.env) {
    // A name is recorded only when it is valid, so invalid and repeated names share one message,
    // and only the first valid use of a name is checked for reserved prefixes.
    if (is_env_name(env.name) && cx.env_names.insert(env.name).second) {
      if (env.name.starts_with("VECTOR_") || env.name.starts_with("CORVANE_") || env.name.starts_with("LD_")) {
        cx.add("workload.env",
               fmt::format("env name {}: VECTOR_*, CORVANE_* and LD_* are reserved", quote_text(env.name)), "spec.env");
      }
    } else {
      cx.add("workload.env", fmt::format("env name {} must be a unique identifier", quote_text(env.name)), "spec.env");
    }
    if (auto problem = env_source_problem(env)) {
      cx.add("workload.env", fmt::format("env {}: {}", quote_text(env.name), *problem), "spec.env");
    }
  }
}

void check_resources(Context& cx, const Workload& spec) {
  if (!spec.resources) return;
  // Pointers to both maps let one body check requests and limits; any key outside the three names,
  // or with a value that is no quantity, is reported.
  for (const auto* entries : {&spec.resources->requests, &spec.resources->limits}) {
    for (const auto& [key, value] : *entries) {
      if ((key == "cpu" || key == "memory" || key == "ephemeral-storage") && is_quantity(value)) continue;
      cx.add("workload.resources",
             fmt::format("{} = {}: cpu, memory or ephemeral-storage with a quantity", key, quote_text(value)),
             "spec.resources");
    }
  }
}

void check_persistence(Context& cx, const Workload& spec) {
  if (!spec.persistence) return;
  const auto& persistence = *spec.persistence;
  if (!is_quantity(persistence.size)) {
    cx.add("workload.persistence", fmt::format("size {} is not a quantity", quote_text(persistence.size)),
           "spec.persistence.size");
  }
  if (persistence.storage_class && !is_dns_name(*persistence.storage_class)) {
    cx.add("workload.persistence", "storageClass is a DNS name", "spec.persistence.storageClass");
  }
}

void check_volumes(Context& cx, const Workload& spec) {
  for (const auto& volume : spec.volumes) {
    const auto name = quote_text(volume.name);
    const bool reserved =
        volume.name == "tmp" || volume.name == "data" || volume.name == "identity" || volume.name == "bootstrap";
    // The insert runs only for valid, unreserved names, so volume_names holds just accepted names;
    // all three reasons share one message.
    if (!is_dns_label(volume.name, 63) || reserved || !cx.volume_names.insert(volume.name).second) {
      cx.add("workload.volume", fmt::format("volume name {} is reserved, repeated or no DNS label", name),
             "spec.volumes");
    }
    // Zero or several sources are reported, yet the checks below still run on whichever sources
    // are present.
    const int sources = int(volume.config_map.has_value()) + int(volume.secret.has_value()) +
                        int(volume.persistent_volume_claim.has_value()) + int(volume.empty_dir.has_value()) +
                        int(volume.projected.has_value());
    if (sources != 1) {
      cx.add("workload.volume",
             fmt::format("volume {} names exactly one of configMap, secret, persistentVolumeClaim, emptyDir, projected",
                         name),
             "spec.volumes");
    }
    if (auto problem = volume_source_problem(volume)) {
      cx.add("workload.volume", fmt::format("volume {}: {}", name, *problem), "spec.volumes");
    }
    // emptyDir and projected are checked in volume_source_problem; here the named objects must be
    // DNS names, and the break keeps this to one finding per volume.
    for (const auto* object : {&volume.config_map, &volume.secret, &volume.persistent_volume_claim}) {
      if (*object && !is_dns_name(**object)) {
        cx.add("workload.volume", fmt::format("volume {}: the object is a DNS name", name), "spec.volumes");
        break;
      }
    }
    // A mount path is refused when it is not absolute, when it contains "..", or when after
    // normalising it equals or lies under a protected directory.
    if (!is_mount_path(volume.mount_path)) {
      cx.add("workload.volume",
             fmt::format("mountPath {} must be absolute and outside {}", quote_text(volume.mount_path),
                         fmt::join(protected_directories, ", ")),
             "spec.volumes");
    }
  }
}

}  // namespace cv::spec::workload_lint
