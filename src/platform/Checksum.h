// Checksums and digests: CRC-32 (reflected 0xEDB88320, started from 0xFFFFFFFF and returned
// without the final complement, so a value is the complement of the common CRC-32), the
// MurmurHash3 x86 32-bit hash behind every string-keyed map, and MD5 (RFC 1321) and SHA-1
// (RFC 3174) digests fed in pieces. The CRC tables are built at compile time, so a checksum is
// correct even when taken before start-up has run; nothing here locks or allocates.
#pragma once

#include <cstddef>
#include <cstdint>

// Kept for start-up and for callers that may run first; the table needs no building.
void Crc32_InitTable();
// Continues a running CRC (start from 0xFFFFFFFF) over more bytes.
uint32_t Crc32_Update(uint32_t crc, const void* bytes, size_t length);
uint32_t Crc32_Buffer(const void* bytes, uint32_t length);
// CRC of the text's bytes without the terminator; a null text gives 0xFFFFFFFF.
uint32_t Crc32_String(const char* text);
// Crc32_String's value for a text of which the first `readable` bytes may be read (a string's
// recorded length): those are taken a word at a time while a word holds no zero byte.
uint32_t Crc32_StringReadable(const char* text, size_t readable);

uint32_t MurmurHash3_x86_32(const void* bytes, uint32_t length, uint32_t seed);

struct MD5Context {
    uint32_t count[2];  // message length in bits, low word first
    uint32_t state[4];
    uint8_t buffer[64];
    uint8_t digest[16];  // filled by MD5Final
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const void* bytes, size_t length);
void MD5Final(MD5Context* context);

struct SHA1Context {
    uint32_t intermediateHash[5];  // the digest once SHA1Result has run
    uint32_t lengthLow;            // message length in bits
    uint32_t lengthHigh;
    uint8_t messageBlock[64];
    uint32_t messageBlockIndex;
    uint32_t computed;
    uint32_t corrupted;
};

void SHA1Reset(SHA1Context* context);
// Input after SHA1Result, or past 2^64 bits of message, corrupts the context.
void SHA1Input(SHA1Context* context, const void* bytes, size_t length);
// False for a corrupted context; otherwise the digest words are left in the context.
bool SHA1Result(SHA1Context* context);
// The 20 digest bytes in the usual big-endian order (valid after a successful SHA1Result).
void SHA1DigestBytes(const SHA1Context* context, uint8_t out[20]);

// A digest's lower-case hexadecimal text: two digits a byte, then a terminator (2 * count + 1).
void DigestHex(const uint8_t* bytes, size_t count, char* out);
