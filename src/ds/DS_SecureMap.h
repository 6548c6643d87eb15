// The check value of secure map files (see DS_SecureMap.cpp): 80 lower-case hexadecimal
// characters derived one-way from this machine's identifier, the same for every save and load on
// one machine. The two labels it is made over are settings (public, not secrets); tests and tools
// may change them, null restoring the defaults.
#pragma once

#include <cstddef>

inline constexpr size_t kSecureCheckLength = 80;

void SecureMap_CheckValue(char out[kSecureCheckLength + 1]);
void SecureMap_SetCheckLabels(const char* first, const char* second);
