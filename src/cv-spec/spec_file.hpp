// Spec files: which relative paths may hold one.
#pragma once

#include <string_view>

namespace cv::spec {

/// The path rule of spec files, on bytes: 5 to 1024 bytes, ending in
/// ".toml", not starting with "/", every "/"-separated segment non-empty and
/// not starting with ".", and no backslash and no control character
/// (U+0000 to U+001F, U+007F to U+009F).
bool is_valid_spec_path(std::string_view path);

}  // namespace cv::spec
