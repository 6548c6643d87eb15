// The check value of secure map files (see DS_SecureMap.cpp): 80 lower-case hexadecimal
// characters derived one-way from this machine's identifier, the same for every save and load on
// one machine. The two labels it is made over are settings (public, not secrets); tests and tools
// may change them, null restoring the defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kSecureCheckLength = 80;

void SecureMap_CheckValue(char out[kSecureCheckLength + 1]);
void SecureMap_SetCheckLabels(const char* first, const char* second);

// The stored bytes of map `map`: the check value and the base64 of the map's JSON text and its
// zero byte (an absent map stores "{ }").
std::string SecureMap_Encode(int32_t map);
// Whether the first `storedLength` bytes are this machine's check value (compared in full, in
// constant time; a shorter length never matches).
bool SecureMap_CheckMatches(const char* stored, size_t storedLength);
// A new map read from the base64 text after the check value; -1 when it is not a map's JSON.
int32_t SecureMap_Decode(const char* encoded);
