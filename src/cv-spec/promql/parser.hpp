// Whether a text is one expression of the stable PromQL language (no feature
// flags). Only the verdict is computed: each sub-expression is typed as it
// completes and nothing of it is kept. The reader holds its own stacks on the
// heap, so nesting depth costs memory, never call stack.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cv::spec::promql {

/// Nothing when the text parses and types; else the first problem found,
/// naming the offending token (never a position).
std::optional<std::string> check_expression(std::string_view text);

}  // namespace cv::spec::promql
