/*
 * Finds the engine shared library, opens it with dlopen and accepts it only when its entry point
 * returns an interface whose abi equals CV_ENGINE_ABI. engine_library_path picks the file,
 * open_engine_library loads and checks it, and engine_library joins the two under a process-wide
 * mutex, caching the first interface pointer it gets.
 */
#include "cv-core/engine_library.hpp"

#include <dlfcn.h>

#include <mutex>

#include <fmt/format.h>

namespace cv::core {

namespace {

std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If /proc/self/exe cannot be read, the search falls back to the current directory.
  return ec ? std::filesystem::path(".") : exe.parent_path();
}

}  // namespace

Result<std::filesystem::path> engine_library_path(const std::filesystem::path& program_dir) {
  const auto installed_dir = (program_dir / kEngineLibraryInstallDir).lexically_normal();
  // The copy beside the program is tried first, so a build tree wins; is_regular_file rejects a
  // directory of that name.
  for (const auto& candidate : {program_dir / kEngineLibraryName, installed_dir / kEngineLibraryName}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return fail(fmt::format("loading the engine library: no {} beside the program or in {}", kEngineLibraryName,
                          installed_dir.string()));
}

Result<const cv_engine_api*> open_engine_library(const std::filesystem::path& path) {
  // RTLD_NOW resolves every symbol at load, so unresolved dependencies fail here, not at a later
  // call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return fail(fmt::format("loading the engine library: {}", why ? why : path.string()));
  }
  auto entry = reinterpret_cast<cv_engine_entry_fn>(::dlsym(handle, "cv_engine_entry"));
  const cv_engine_api* api = entry ? entry() : nullptr;
  // No entry symbol, a null interface or another abi all end here; the handle is closed because
  // nothing from it is kept.
  if (!api || api->abi != CV_ENGINE_ABI) {
    std::string found = api ? fmt::format("interface {}", api->abi) : std::string("no engine interface");
    ::dlclose(handle);
    return fail(fmt::format("loading the engine library: {}: {}, this program needs interface {}", path.string(), found,
                            CV_ENGINE_ABI));
  }
  return api;  // stays loaded
}

Result<const cv_engine_api*> engine_library(const std::optional<std::filesystem::path>& path) {
  static std::mutex mutex;
  static const cv_engine_api* loaded = nullptr;
  std::lock_guard lock(mutex);
  if (loaded) return loaded;
  // A given path matters only while nothing is loaded; once loaded, it is ignored.
  const std::filesystem::path at = path ? *path : CV_TRY(engine_library_path(executable_dir()));
  auto api = open_engine_library(at);
  if (api) loaded = *api;
  return api;
}

}  // namespace cv::core
