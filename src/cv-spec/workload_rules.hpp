// Which texts some Workload fields may hold (Kubernetes rules); the workload
// lint turns a false answer into its own finding. Exact, byte for byte.
#pragma once

#include <string_view>

namespace cv::spec {

/// "limits." or "requests." followed by cpu, memory or ephemeral-storage.
bool is_resource_field_key(std::string_view text);
/// A relative path without empty or ".." segments.
bool is_safe_relative_path(std::string_view text);
/// A pod field an environment variable may read.
bool is_pod_field_path(std::string_view text);
/// A pod metadata field a projected volume may hold as a file.
bool is_downward_api_path(std::string_view text);
/// An annotation key a document may not set.
bool is_reserved_annotation(std::string_view text);

}  // namespace cv::spec
