// One problem found in a journey script, by compiling or by tokenizing it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cv::journey {

struct ScriptError {
  /// Counted from 1; absent when nothing tells where the problem is.
  std::optional<std::uint32_t> line;
  /// One line of text.
  std::string message;

  bool operator==(const ScriptError&) const = default;
};

}  // namespace cv::journey
