/*
 * Copies environ into a name-to-value map, skipping entries without '=', and treats an empty value
 * as unset.
 */
#include "cv-core/env.hpp"

#include <cstring>

extern char** environ;

namespace cv::core {

Environment environment_from_process() {
  Environment env;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    // emplace keeps the first of duplicate names.
    env.emplace(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
  }
  return env;
}

std::optional<std::string> env_value(const Environment& env, const std::string& name) {
  auto it = env.find(name);
  if (it == env.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

}  // namespace cv::core
