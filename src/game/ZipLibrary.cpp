/*
 * Binds libzip at run time: the symbol list ties each field of one static function table to its
 * "zip_" name, and Zip_Load hands that table out only when the library reports a successful load.
 */
#include "game/ZipLibrary.h"

#include "platform/LazyLibrary.h"

namespace {
ZipFunctions s_functions{};

// The null entry ends the list, since no count is passed with it.
const char* const kNames[] = {"libzip.so.4", nullptr};

#define TARVEX_ZIP_SYMBOL(field) TARVEX_LAZY_SYMBOL("zip_", s_functions, field)
const LazyLibrary::Symbol kSymbols[] = {
    TARVEX_ZIP_SYMBOL(open),      TARVEX_ZIP_SYMBOL(get_num_entries), TARVEX_ZIP_SYMBOL(get_name),
    TARVEX_ZIP_SYMBOL(stat_init), TARVEX_ZIP_SYMBOL(stat_index),      TARVEX_ZIP_SYMBOL(fopen_index),
    TARVEX_ZIP_SYMBOL(fread),     TARVEX_ZIP_SYMBOL(fclose),          TARVEX_ZIP_SYMBOL(close),
};
#undef TARVEX_ZIP_SYMBOL

LazyLibrary s_library(kNames, kSymbols, sizeof kSymbols / sizeof kSymbols[0]);
}  // namespace

const ZipFunctions* Zip_Load(std::string* error) { return s_library.Load(error) ? &s_functions : nullptr; }

bool Zip_Loaded() { return s_library.Loaded(); }
