/*
 * Opens a library with dlopen, resolving every symbol at once and keeping them local, and looks
 * symbols up with dlsym. The first failure of either becomes the message that status reports.
 */
#include "cv-core/shared_library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace cv::core {

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
  handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    error_ = fmt::format("cannot load {}: {}", soname, why ? why : "unknown error");
  }
}

void* SharedLibrary::symbol(const char* name) {
  if (!handle_) return nullptr;
  void* found = ::dlsym(handle_, name);
  // Only an empty message is set, so a load error or the first missing symbol stays the one
  // reported.
  if (!found && error_.empty()) error_ = fmt::format("{} has no symbol {}", soname_, name);
  return found;
}

Status SharedLibrary::status() const {
  if (!error_.empty()) return fail(error_);
  return {};
}

void exit_for_missing_library(const Error& error) {
  std::fputs(fmt::format("error: {}\n", error.full()).c_str(), stderr);
  std::fflush(stderr);
  // _Exit ends the process without running exit handlers or static destructors.
  std::_Exit(1);
}

}  // namespace cv::core
