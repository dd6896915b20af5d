// The engine library (V8 behind cv-core/engine_abi.h), found relative to the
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
/// Where an installed program keeps it, relative to the program's own
/// directory: PREFIX/bin/corvctl loads PREFIX/lib/corvctl/libcv-v8.so, which
/// finds its copy of libnode beside itself. The install rules read this line.
inline constexpr const char* kEngineLibraryInstallDir = "../lib/corvctl";

/// Where the program in `program_dir` finds the library: beside itself (the
/// build tree), else in the installed layout. Neither there:
/// "loading the engine library: no {} beside the program or in {}" (the
/// name and the installed directory).
Result<std::filesystem::path> engine_library_path(const std::filesystem::path& program_dir);

/// Opens the library at `path` and checks its interface; not remembered.
/// "loading the engine library: {}" with the loader's reason.
Result<const cv_engine_api*> open_engine_library(const std::filesystem::path& path);

/// The process's engine library, loaded once and kept (V8 cannot be
/// unloaded): found by `engine_library_path` from the executable's
/// directory, or at `path` when the first caller gives one (tests). A failed
/// load is tried again at the next call.
Result<const cv_engine_api*> engine_library(const std::optional<std::filesystem::path>& path = std::nullopt);

}  // namespace cv::core
