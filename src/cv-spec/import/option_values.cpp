/*
 * Walks JSON option values for two jobs. find gathers the paths of options whose text a predicate
 * accepts; drop erases non-finite floats and warns per erased number. The public calls wrap them,
 * and the combined ones run the credential and interpolation searches on the untouched value
 * first. They buffer those warnings in a local vector, run the drop, and then append the buffer.
 * As a result, drop warnings come first and every path counts list positions as the source wrote
 * them.
 */
#include "cv-spec/import/option_values.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace cv::spec {
namespace {

std::string member_path(const std::string& path, std::string_view key) {
  // At the root, where the path is empty, the key stands alone; deeper keys are joined with ".".
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

bool holds_text(const core::Json& value, const std::function<bool(std::string_view)>& holds) {
  if (value.is_string()) return holds(value.get_ref<const std::string&>());
  // A list matches when any element does, nested lists included; other scalars never match.
  return value.is_array() && std::ranges::any_of(value, [&](const core::Json& e) { return holds_text(e, holds); });
}

void find(const core::Json& value, const std::string& path, const std::function<bool(std::string_view)>& holds,
          std::vector<std::string>& found) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.get_ref<const core::Json::object_t&>())
      find(member, member_path(path, key), holds, found);
  } else if (value.is_array() && std::ranges::any_of(value, [](const core::Json& e) { return e.is_structured(); })) {
    std::size_t i = 0;
    for (const auto& element : value) find(element, fmt::format("{}[{}]", path, i++), holds, found);
  } else if (holds_text(value, holds)) {
    found.push_back(path);
  }
}

// The text of a number that is not finite, as TOML writes it; nothing for
// any other value.
std::string_view non_finite(const core::Json& value) {
  // Only a float can be nan or infinite; integers and other values yield an empty view.
  if (!value.is_number_float()) return {};
  const double d = value.get<double>();
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  return {};
}

void drop(core::Json& value, std::string_view source, const std::string& path, std::vector<std::string>& warnings) {
  const auto dropped = [&](const std::string& at, std::string_view text) {
    // Each dropped number becomes one warning naming its path and its value as TOML writes it.
    warnings.push_back(fmt::format("{}: {} is {}, which a layer cannot hold; not imported", source, at, text));
  };
  if (value.is_object()) {
    auto& members = value.get_ref<core::Json::object_t&>();
    for (auto it = members.begin(); it != members.end();) {
      const std::string at = member_path(path, it->first);
      if (const auto text = non_finite(it->second); !text.empty()) {
        dropped(at, text);
        // erase returns the next member, so the loop advances without skipping anything after a
        // removal.
        it = members.erase(it);
      } else {
        // Kept members are walked recursively, so numbers nested in tables or lists are found too.
        drop(it->second, source, at, warnings);
        ++it;
      }
    }
  } else if (value.is_array()) {
    // Positions as written: an element dropped does not renumber the next.
    auto& elements = value.get_ref<core::Json::array_t&>();
    std::size_t i = 0;
    // i increases on every step, erase or not. In [1, nan, nan], the warnings name [1] and [2],
    // the source's positions.
    for (auto it = elements.begin(); it != elements.end(); ++i) {
      const std::string at = fmt::format("{}[{}]", path, i);
      if (const auto text = non_finite(*it); !text.empty()) {
        dropped(at, text);
        it = elements.erase(it);
      } else {
        drop(*it, source, at, warnings);
        ++it;
      }
    }
  }
}

}  // namespace

std::vector<std::string> option_paths_holding(const core::Json& value, const std::string& path,
                                              const std::function<bool(std::string_view)>& holds) {
  std::vector<std::string> found;
  find(value, path, holds, found);
  return found;
}

void drop_non_finite_numbers(core::Json& value, std::string_view source, const std::string& path,
                             std::vector<std::string>& warnings) {
  drop(value, source, path, warnings);
}

void append_interpolation_warnings(std::vector<std::string>& warnings, std::string_view source,
                                   const std::string& path, const core::Json& value, EnvReferences references,
                                   std::string_view agent) {
  // The lambda captures references by value, so the predicate holds its own copy during the walk.
  const auto fills = [references](std::string_view text) { return holds_environment_interpolation(text, references); };
  for (const auto& at : option_paths_holding(value, path, fills))
    warnings.push_back(fmt::format(
        "{}: {} holds an environment interpolation; it is imported as written, not as {} fills it in", source, at,
        agent));
}

void drop_non_finite_numbers_after_credentials(core::Json& value, std::string_view source, const std::string& path,
                                               EnvReferences references, std::vector<std::string>& warnings) {
  // The credentials are found before the drop, so that their paths count
  // the elements it removes.
  std::vector<std::string> later;
  // The credential paths are taken on the value before the drop changes it; their warnings wait in
  // later.
  append_credential_warnings(later, source, path, value, references);
  drop_non_finite_numbers(value, source, path, warnings);
  // The buffered warnings follow the drop warnings already in warnings.
  std::ranges::move(later, std::back_inserter(warnings));
}

void carry_option_values(core::Json& value, std::string_view source, const std::string& path,
                         EnvReferences references, std::string_view agent, std::vector<std::string>& warnings) {
  // The credentials and interpolations are found before the drop, so that
  // their paths count the elements it removes.
  std::vector<std::string> later;
  append_credential_warnings(later, source, path, value, references);
  // The interpolation warnings also go to later, after the credential warnings, and keep that
  // order when moved.
  append_interpolation_warnings(later, source, path, value, references, agent);
  drop_non_finite_numbers(value, source, path, warnings);
  std::ranges::move(later, std::back_inserter(warnings));
}

}  // namespace cv::spec
