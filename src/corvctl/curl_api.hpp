// libcurl, loaded on first use rather than at start-up. Linking it costs every
// run of corvctl tens of milliseconds of mapping and relocating its own
// dependencies (TLS, SSH, LDAP, Kerberos, IDN, ...), and most local commands
// never send a request. The header gives the types and constants; calls go
// through this table.
#pragma once

#include <curl/curl.h>

#include "cv-core/error.hpp"

namespace cv::corvctl {

struct CurlApi {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_free) free;
};

/// Loads libcurl and runs its global set-up, once per process; later calls
/// give the same table (or the same failure).
core::Result<const CurlApi*> load_curl();

}  // namespace cv::corvctl
