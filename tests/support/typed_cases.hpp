// The oracle files of typed reads (tests/data/typed-cases*.json, written by
// scripts/gen-typed-cases from a Rust mirror of the spec records): each case
// a value, the type it is read as and the path-bearing message of the read,
// or null where it reads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cv-core/json_text.hpp"

namespace cv::testing {

/// The message of reading a value as the named type; none when it reads.
using TypedRead = std::optional<std::string> (*)(const std::string& type, const core::Json& value);

/// Reads every case of the file in tests/data with `read` and expects the
/// file's outcome; skips the test when the source folder is not known.
void expect_typed_cases(std::string_view file_name, TypedRead read, std::size_t at_least);

}  // namespace cv::testing
