// One validation finding, from the local checks or from a server answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cv::spec {

enum class Level { syntax, spec, schema, sandbox };
enum class Severity { error, warning, info };

const char* level_text(Level level);
const char* severity_text(Severity severity);

struct Diagnostic {
  Level level = Level::syntax;
  Severity severity = Severity::error;
  std::string code;
  std::string message;
  std::optional<std::string> file;
  std::optional<std::string> path;
  std::optional<std::uint32_t> line;
  std::optional<std::string> host;
  std::optional<std::string> agent_kind;
  std::optional<std::string> agent_version;
  std::optional<std::string> artifact_hash;

  bool operator==(const Diagnostic&) const = default;
};

}  // namespace cv::spec
