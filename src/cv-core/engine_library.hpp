// The engine library (V8 behind cv-core/engine_abi.h), found beside the
// executable and checked for its interface version here only: the plug-in
// host and the journey script check both reach it through this loader.
#pragma once

#include <filesystem>
#include <optional>

#include "cv-core/engine_abi.h"
#include "cv-core/error.hpp"

namespace cv::core {

/// The library's file name.
inline constexpr const char* kEngineLibraryName = "libcv-v8.so";

/// Opens the library at `path` and checks its interface; not remembered.
/// "loading the engine library: {}" with the loader's reason.
Result<const cv_engine_api*> open_engine_library(const std::filesystem::path& path);

/// The process's engine library, loaded once and kept (V8 cannot be
/// unloaded): from beside the executable, or from `path` when the first
/// caller gives one (tests). A failed load is tried again at the next call.
Result<const cv_engine_api*> engine_library(const std::optional<std::filesystem::path>& path = std::nullopt);

}  // namespace cv::core
