// libcurl, opened when the first HTTP request needs it (see LazyLibrary): the functions the HTTP
// client calls, by their curl names without the "curl_" prefix. curl's compile-time option type
// checks are macros over the real names, so they are off where this table is used.
#pragma once

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <string>

struct CurlFunctions {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_free) free;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_strerror) url_strerror;
};

// The table once libcurl is open, opening it on the first call; null when it cannot be opened
// (then *error, when given, says why).
const CurlFunctions* Curl_Load(std::string* error = nullptr);
// Whether this process has opened libcurl.
bool Curl_Loaded();
