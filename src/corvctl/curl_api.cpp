/*
 * Looks up each libcurl entry point by name in the shared library at run time, fills one static
 * CurlApi table with them, runs curl_global_init, and returns the table's address. load_curl
 * stores the first outcome, success or failure, and returns that same outcome on every later call.
 */
#include "corvctl/curl_api.hpp"

#include <fmt/format.h>

#include "cv-core/shared_library.hpp"

namespace cv::corvctl {
namespace {

// The soname of the libcurl 4 ABI that the headers describe.
constexpr const char* kCurlLibrary = "libcurl.so.4";

core::Result<const CurlApi*> load_once() {
  core::SharedLibrary lib(kCurlLibrary);
  static CurlApi api{};
  lib.bind(api.easy_init, "curl_easy_init");
  lib.bind(api.easy_setopt, "curl_easy_setopt");
  lib.bind(api.easy_getinfo, "curl_easy_getinfo");
  lib.bind(api.easy_perform, "curl_easy_perform");
  lib.bind(api.easy_reset, "curl_easy_reset");
  lib.bind(api.easy_cleanup, "curl_easy_cleanup");
  lib.bind(api.easy_strerror, "curl_easy_strerror");
  lib.bind(api.slist_append, "curl_slist_append");
  lib.bind(api.slist_free_all, "curl_slist_free_all");
  lib.bind(api.url, "curl_url");
  lib.bind(api.url_set, "curl_url_set");
  lib.bind(api.url_get, "curl_url_get");
  lib.bind(api.url_cleanup, "curl_url_cleanup");
  lib.bind(api.free, "curl_free");
  decltype(&::curl_global_init) global_init = nullptr;
  lib.bind(global_init, "curl_global_init");
  // Any missing symbol fails here, before global_init is called, since it would otherwise be
  // called as a null pointer.
  CV_TRY(lib.status());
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
