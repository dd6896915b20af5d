#include "corvctl/curl_api.hpp"

#include <dlfcn.h>

#include <fmt/format.h>

namespace cv::corvctl {
namespace {

// The soname of the libcurl 4 ABI that the headers describe.
constexpr const char* kCurlLibrary = "libcurl.so.4";

core::Result<const CurlApi*> load_once() {
  void* lib = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = ::dlerror();
    return core::fail(fmt::format("cannot load {}: {}", kCurlLibrary, why ? why : "unknown error"));
  }
  static CurlApi api{};
  std::string missing;
  auto bind = [&](auto& slot, const char* name) {
    void* symbol = ::dlsym(lib, name);
    if (!symbol && missing.empty()) missing = name;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
  };
  bind(api.easy_init, "curl_easy_init");
  bind(api.easy_setopt, "curl_easy_setopt");
  bind(api.easy_getinfo, "curl_easy_getinfo");
  bind(api.easy_perform, "curl_easy_perform");
  bind(api.easy_reset, "curl_easy_reset");
  bind(api.easy_cleanup, "curl_easy_cleanup");
  bind(api.easy_strerror, "curl_easy_strerror");
  bind(api.slist_append, "curl_slist_append");
  bind(api.slist_free_all, "curl_slist_free_all");
  bind(api.url, "curl_url");
  bind(api.url_set, "curl_url_set");
  bind(api.url_get, "curl_url_get");
  bind(api.url_cleanup, "curl_url_cleanup");
  bind(api.free, "curl_free");
  decltype(&::curl_global_init) global_init = nullptr;
  bind(global_init, "curl_global_init");
  if (!missing.empty()) return core::fail(fmt::format("{} has no symbol {}", kCurlLibrary, missing));
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return core::fail(fmt::format("cannot initialise {}", kCurlLibrary));
  return &api;
}

}  // namespace

core::Result<const CurlApi*> load_curl() {
  // A function-local static: loaded once, safe against concurrent first use.
  static const core::Result<const CurlApi*> loaded = load_once();
  return loaded;
}

}  // namespace cv::corvctl
