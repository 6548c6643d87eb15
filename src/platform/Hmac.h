// Keyed digests for identifiers that must not reveal what they are made from: SHA-256 (FIPS
// 180-4) and HMAC (RFC 2104) over SHA-256 and over the SHA-1 of Checksum.h. One-shot forms only:
// the callers hash a few short texts. Nothing here locks or allocates.
#pragma once

#include <cstddef>
#include <cstdint>

void Sha256(const void* bytes, size_t length, uint8_t out[32]);
void HmacSha256(const void* key, size_t keyLength, const void* message, size_t messageLength, uint8_t out[32]);
void HmacSha1(const void* key, size_t keyLength, const void* message, size_t messageLength, uint8_t out[20]);
