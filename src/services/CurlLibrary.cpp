/*
 * Keeps one table of libcurl function pointers, filled through a LazyLibrary, and hands it out
 * only after a successful load.
 */
#include "services/CurlLibrary.h"

#include "platform/LazyLibrary.h"

namespace {
CurlFunctions s_functions{};

const char* const kNames[] = {"libcurl.so.4", nullptr};

#define TARVEX_CURL_SYMBOL(field) TARVEX_LAZY_SYMBOL("curl_", s_functions, field)
// A field added to CurlFunctions needs a row here too, or its pointer stays null.
const LazyLibrary::Symbol kSymbols[] = {
    TARVEX_CURL_SYMBOL(global_init),  TARVEX_CURL_SYMBOL(easy_init),      TARVEX_CURL_SYMBOL(easy_reset),
    TARVEX_CURL_SYMBOL(easy_setopt),  TARVEX_CURL_SYMBOL(easy_perform),   TARVEX_CURL_SYMBOL(easy_getinfo),
    TARVEX_CURL_SYMBOL(easy_cleanup), TARVEX_CURL_SYMBOL(easy_strerror),  TARVEX_CURL_SYMBOL(free),
    TARVEX_CURL_SYMBOL(slist_append), TARVEX_CURL_SYMBOL(slist_free_all), TARVEX_CURL_SYMBOL(url),
    TARVEX_CURL_SYMBOL(url_set),      TARVEX_CURL_SYMBOL(url_get),        TARVEX_CURL_SYMBOL(url_cleanup),
    TARVEX_CURL_SYMBOL(url_strerror),
};
#undef TARVEX_CURL_SYMBOL

LazyLibrary s_library(kNames, kSymbols, sizeof kSymbols / sizeof kSymbols[0]);
}  // namespace

// Callers test this result, not the single pointers.
const CurlFunctions* Curl_Load(std::string* error) { return s_library.Load(error) ? &s_functions : nullptr; }

bool Curl_Loaded() { return s_library.Loaded(); }
