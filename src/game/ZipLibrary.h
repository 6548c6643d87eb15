// libzip, opened when a game first extracts an archive (see LazyLibrary): the functions the
// archive extraction calls, by their libzip names without the "zip_" prefix.
#pragma once

#include <zip.h>

#include <string>

struct ZipFunctions {
    decltype(&::zip_open) open;
    decltype(&::zip_get_num_entries) get_num_entries;
    decltype(&::zip_get_name) get_name;
    decltype(&::zip_stat_init) stat_init;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_close) close;
};

// The table once libzip is open, opening it on the first call; null when it cannot be opened
// (then *error, when given, says why).
const ZipFunctions* Zip_Load(std::string* error = nullptr);
// Whether this process has opened libzip.
bool Zip_Loaded();
