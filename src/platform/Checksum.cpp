// CRC-32 runs slicing-by-eight over compile-time tables (eight bytes per step with independent
// loads); MD5 and SHA-1 are the RFC algorithms over a 64-byte block buffer; MurmurHash3 reads
// unaligned little-endian words through memcpy.
#include "platform/Checksum.h"

#include "platform/Bytes.h"

#include <cstring>

namespace {

// Entry t[k][i] is what byte i contributes to the CRC once k further bytes have passed through.
// The struct wraps the array because a function cannot return a plain array.
struct CrcTables {
    uint32_t t[8][256];
};

constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // One bit of reflected division: the bit shifted out at the low end decides whether the
        // polynomial is folded in. Eight rounds turn i = 1 into 0x77073096, the value asserted
        // below.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables.t[0][i] = c;
    }
    // Table k advances a byte that sits k positions before the end of an eight-byte group.
    for (uint32_t i = 0; i < 256; ++i) {
        // Pushes one more zero byte through the entry of table k - 1. Since prev & 0xFF can select
        // any entry of t[0], that table must be complete first, hence the separate loops.
        for (int k = 1; k < 8; ++k) {
            uint32_t prev = tables.t[k - 1][i];
            tables.t[k][i] = (prev >> 8) ^ tables.t[0][prev & 0xFF];
        }
    }
    return tables;
}

// constinit makes the build fail if the tables would ever need construction at start-up, which
// keeps them usable from other static initialisers.
constinit const CrcTables s_crc = MakeCrcTables();
static_assert(MakeCrcTables().t[0][1] == 0x77073096u, "reflected CRC-32 table");


// SHA-1 words are big-endian, unlike the ReadU32 words. The casts come before the shifts because a
// byte of 0x80 or more shifted by 24 would overflow a signed int.
inline uint32_t LoadBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// r must be 1 to 31: a count of 0 would shift right by 32, which is undefined. The counts used
// here are constants from 1 to 30.
inline uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

}  // namespace

void Crc32_InitTable() {}

// The running value is neither seeded nor complemented here, so feeding A and then B gives the
// same result as feeding A and B joined. Null bytes leave it unchanged.
uint32_t Crc32_Update(uint32_t crc, const void* bytes, size_t length) {
    if (!bytes) return crc;
    const auto* p = static_cast<const uint8_t*>(bytes);
    const auto& t = s_crc.t;
    while (length >= 8) {
        // The running CRC covers only the first four bytes of the group, so hi is loaded without
        // it. The first byte has seven more behind it and uses t[7]; the last has none and uses
        // t[0].
        uint32_t lo = ReadU32(p) ^ crc;
        uint32_t hi = ReadU32(p + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return crc;
}

uint32_t Crc32_Buffer(const void* bytes, uint32_t length) { return Crc32_Update(0xFFFFFFFFu, bytes, length); }

uint32_t Crc32_String(const char* text) {
    if (!text) return 0xFFFFFFFFu;
    // A short text (most keys) in one pass that finds its end as it goes; a longer one's rest
    // eight bytes a step once its length is known.
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    uint32_t crc = 0xFFFFFFFFu;
    // A text of exactly 16 characters leaves the loop with p on its terminator, so the call below
    // adds zero bytes. One of 20 characters has its last four added there.
    for (int k = 0; k < 16; ++k, ++p) {
        if (*p == 0) return crc;
        crc = (crc >> 8) ^ s_crc.t[0][(crc ^ *p) & 0xFF];
    }
    return Crc32_Update(crc, p, std::strlen(reinterpret_cast<const char*>(p)));
}

// The text must still end in a zero byte, because `readable` limits only the word loads and the
// last loop runs to the terminator. A count that is too small costs speed, not correctness, and an
// embedded zero ends the text as it does in Crc32_String.
uint32_t Crc32_StringReadable(const char* text, size_t readable) {
    if (!text) return 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    const auto& t = s_crc.t;
    uint32_t crc = 0xFFFFFFFFu;
    // (w - 0x01..01) & ~w & 0x80..80 is nonzero exactly when a byte of w is zero.
    for (; readable >= 8; readable -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        // Leaves the group unconsumed, with p and readable still at its start, so the narrower
        // steps below find where in it the text ends.
        if ((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) break;
        // The low half of w holds the first four bytes in memory, so it takes the running CRC, as
        // in Crc32_Update.
        const uint32_t lo = uint32_t(w) ^ crc, hi = uint32_t(w >> 32);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    // Takes four bytes if none is zero, either from a short remainder or from the group that
    // stopped the loop. With 13 characters and readable 13, eight go above, four here and the last
    // in the byte loop.
    if (readable >= 4) {
        const uint32_t w = ReadU32(p);
        if (!((w - 0x01010101u) & ~w & 0x80808080u)) {
            const uint32_t x = w ^ crc;
            crc = t[3][x & 0xFF] ^ t[2][(x >> 8) & 0xFF] ^ t[1][(x >> 16) & 0xFF] ^ t[0][x >> 24];
            p += 4;
        }
    }
    for (; *p; ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
    return crc;
}

// ---- MurmurHash3 -------------------------------------------------------------------------

uint32_t MurmurHash3_x86_32(const void* bytes, uint32_t length, uint32_t seed) {
    const auto* data = static_cast<const uint8_t*>(bytes);
    const uint32_t c1 = 0xcc9e2d51u, c2 = 0x1b873593u;
    uint32_t h = seed;
    // A null pointer hashes as empty input. Length is cleared before the block count, the tail and
    // the final mix use it, so with seed 0 the result is 0.
    if (!data) length = 0;
    const uint32_t blocks = length / 4;
    for (uint32_t i = 0; i < blocks; ++i) {
        uint32_t k = ReadU32(data + i * 4);
        k *= c1;
        k = Rotl(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl(h, 13);
        h = h * 5 + 0xe6546b64u;
    }
    // The one to three bytes after the last whole word are gathered in little-endian order by
    // falling through the cases. For length 7 the loop takes bytes 0-3, and bytes 4, 5 and 6 land
    // in bits 0-7, 8-15 and 16-23.
    const uint8_t* tail = data + blocks * 4;
    uint32_t k = 0;
    switch (length & 3) {
        case 3:
            k ^= uint32_t(tail[2]) << 16;
            [[fallthrough]];
        case 2:
            k ^= uint32_t(tail[1]) << 8;
            [[fallthrough]];
        case 1:
            k ^= tail[0];
            k *= c1;
            k = Rotl(k, 15);
            k *= c2;
            h ^= k;
    }
    // Separates inputs that differ only in trailing zero bytes: a single zero byte and empty input
    // have the same h up to this point.
    h ^= length;
    // Final mixing, so that a change in any input bit can reach all of the result. Each step is
    // reversible, so it merges no two values of h.
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// ---- MD5 ---------------------------------------------------------------------------------

namespace {

// One MD5 operation. Callers rotate the order of a, b, c and d instead of moving values between
// them. The expansion is two statements with their own semicolons, so it cannot stand as the body
// of an unbraced if.
#define MD5_STEP(f, a, b, c, d, x, s, ac) \
    a += f(b, c, d) + (x) + (ac);         \
    a = Rotl(a, s) + b;
// F takes bits of y where x is set and bits of z elsewhere; G does the same with z as the
// selector.
#define MD5_F(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define MD5_G(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Folds one 64-byte block into the state by adding the worked values to the old ones. The block
// may have any alignment, which lets MD5Update pass the caller's bytes directly.
void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = ReadU32(block + i * 4);

    // Four rounds of sixteen steps, each using every message word once. The index runs in order in
    // the first round, then steps modulo 16 by 5 from 1, by 3 from 5 and by 7 from 0.
    MD5_STEP(MD5_F, a, b, c, d, x[0], 7, 0xd76aa478u)
    MD5_STEP(MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756u)
    MD5_STEP(MD5_F, c, d, a, b, x[2], 17, 0x242070dbu)
    MD5_STEP(MD5_F, b, c, d, a, x[3], 22, 0xc1bdceeeu)
    MD5_STEP(MD5_F, a, b, c, d, x[4], 7, 0xf57c0fafu)
    MD5_STEP(MD5_F, d, a, b, c, x[5], 12, 0x4787c62au)
    MD5_STEP(MD5_F, c, d, a, b, x[6], 17, 0xa8304613u)
    MD5_STEP(MD5_F, b, c, d, a, x[7], 22, 0xfd469501u)
    MD5_STEP(MD5_F, a, b, c, d, x[8], 7, 0x698098d8u)
    MD5_STEP(MD5_F, d, a, b, c, x[9], 12, 0x8b44f7afu)
    MD5_STEP(MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1u)
    MD5_STEP(MD5_F, b, c, d, a, x[11], 22, 0x895cd7beu)
    MD5_STEP(MD5_F, a, b, c, d, x[12], 7, 0x6b901122u)
    MD5_STEP(MD5_F, d, a, b, c, x[13], 12, 0xfd987193u)
    MD5_STEP(MD5_F, c, d, a, b, x[14], 17, 0xa679438eu)
    MD5_STEP(MD5_F, b, c, d, a, x[15], 22, 0x49b40821u)

    MD5_STEP(MD5_G, a, b, c, d, x[1], 5, 0xf61e2562u)
    MD5_STEP(MD5_G, d, a, b, c, x[6], 9, 0xc040b340u)
    MD5_STEP(MD5_G, c, d, a, b, x[11], 14, 0x265e5a51u)
    MD5_STEP(MD5_G, b, c, d, a, x[0], 20, 0xe9b6c7aau)
    MD5_STEP(MD5_G, a, b, c, d, x[5], 5, 0xd62f105du)
    MD5_STEP(MD5_G, d, a, b, c, x[10], 9, 0x02441453u)
    MD5_STEP(MD5_G, c, d, a, b, x[15], 14, 0xd8a1e681u)
    MD5_STEP(MD5_G, b, c, d, a, x[4], 20, 0xe7d3fbc8u)
    MD5_STEP(MD5_G, a, b, c, d, x[9], 5, 0x21e1cde6u)
    MD5_STEP(MD5_G, d, a, b, c, x[14], 9, 0xc33707d6u)
    MD5_STEP(MD5_G, c, d, a, b, x[3], 14, 0xf4d50d87u)
    MD5_STEP(MD5_G, b, c, d, a, x[8], 20, 0x455a14edu)
    MD5_STEP(MD5_G, a, b, c, d, x[13], 5, 0xa9e3e905u)
    MD5_STEP(MD5_G, d, a, b, c, x[2], 9, 0xfcefa3f8u)
    MD5_STEP(MD5_G, c, d, a, b, x[7], 14, 0x676f02d9u)
    MD5_STEP(MD5_G, b, c, d, a, x[12], 20, 0x8d2a4c8au)

    MD5_STEP(MD5_H, a, b, c, d, x[5], 4, 0xfffa3942u)
    MD5_STEP(MD5_H, d, a, b, c, x[8], 11, 0x8771f681u)
    MD5_STEP(MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122u)
    MD5_STEP(MD5_H, b, c, d, a, x[14], 23, 0xfde5380cu)
    MD5_STEP(MD5_H, a, b, c, d, x[1], 4, 0xa4beea44u)
    MD5_STEP(MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9u)
    MD5_STEP(MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60u)
    MD5_STEP(MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70u)
    MD5_STEP(MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6u)
    MD5_STEP(MD5_H, d, a, b, c, x[0], 11, 0xeaa127fau)
    MD5_STEP(MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085u)
    MD5_STEP(MD5_H, b, c, d, a, x[6], 23, 0x04881d05u)
    MD5_STEP(MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039u)
    MD5_STEP(MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5u)
    MD5_STEP(MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8u)
    MD5_STEP(MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665u)

    MD5_STEP(MD5_I, a, b, c, d, x[0], 6, 0xf4292244u)
    MD5_STEP(MD5_I, d, a, b, c, x[7], 10, 0x432aff97u)
    MD5_STEP(MD5_I, c, d, a, b, x[14], 15, 0xab9423a7u)
    MD5_STEP(MD5_I, b, c, d, a, x[5], 21, 0xfc93a039u)
    MD5_STEP(MD5_I, a, b, c, d, x[12], 6, 0x655b59c3u)
    MD5_STEP(MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92u)
    MD5_STEP(MD5_I, c, d, a, b, x[10], 15, 0xffeff47du)
    MD5_STEP(MD5_I, b, c, d, a, x[1], 21, 0x85845dd1u)
    MD5_STEP(MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4fu)
    MD5_STEP(MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0u)
    MD5_STEP(MD5_I, c, d, a, b, x[6], 15, 0xa3014314u)
    MD5_STEP(MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1u)
    MD5_STEP(MD5_I, a, b, c, d, x[4], 6, 0xf7537e82u)
    MD5_STEP(MD5_I, d, a, b, c, x[11], 10, 0xbd3af235u)
    MD5_STEP(MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bbu)
    MD5_STEP(MD5_I, b, c, d, a, x[9], 21, 0xeb86d391u)

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

}  // namespace

// Must run before the first MD5Update, and again for each new message, because MD5Final leaves the
// count and state advanced. The context must not be null.
void MD5Init(MD5Context* context) {
    std::memset(context, 0, sizeof(*context));
    context->state[0] = 0x67452301u;
    context->state[1] = 0xefcdab89u;
    context->state[2] = 0x98badcfeu;
    context->state[3] = 0x10325476u;
}

void MD5Update(MD5Context* context, const void* bytes, size_t length) {
    if (!context || !bytes || length == 0) return;
    const auto* input = static_cast<const uint8_t*>(bytes);
    // The bit count doubles as the buffer position: its byte value modulo 64 is the number of
    // bytes waiting. It has to be read before the count is advanced.
    uint32_t used = (context->count[0] >> 3) & 63;
    uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8;
    context->count[0] = uint32_t(bits);
    context->count[1] = uint32_t(bits >> 32);

    // Tops up a partly filled block first. With 60 bytes waiting and 10 arriving, 4 complete the
    // block and the other 6 start the next one.
    if (used) {
        size_t take = 64 - used;
        if (length < take) {
            std::memcpy(context->buffer + used, input, length);
            return;
        }
        std::memcpy(context->buffer + used, input, take);
        MD5Transform(context->state, context->buffer);
        input += take;
        length -= take;
    }
    // Whole blocks are hashed straight from the input. What remains is under 64 bytes and goes to
    // the front of the buffer, which is empty by now.
    for (; length >= 64; input += 64, length -= 64) MD5Transform(context->state, input);
    std::memcpy(context->buffer, input, length);
}

void MD5Final(MD5Context* context) {
    if (!context) return;
    uint8_t lengthBytes[8];
    // The length is saved before padding, because MD5Update counts the padding bytes too. Low byte
    // first, as MD5 requires.
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = uint8_t(context->count[0] >> (8 * i));
        lengthBytes[4 + i] = uint8_t(context->count[1] >> (8 * i));
    }
    uint32_t used = (context->count[0] >> 3) & 63;
    static const uint8_t kPadding[64] = {0x80};
    // Pads to 56 bytes modulo 64, always by at least the 0x80 marker: 55 waiting bytes need 1,
    // while 56 need 64, the whole of kPadding.
    uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    MD5Update(context, kPadding, padLength);
    // These eight bytes complete the block, so the last transform runs inside this call and the
    // state is final afterwards.
    MD5Update(context, lengthBytes, 8);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) context->digest[i * 4 + j] = uint8_t(context->state[i] >> (8 * j));
    }
}

// ---- SHA-1 -------------------------------------------------------------------------------

namespace {

// Hashes the full messageBlock into intermediateHash and sets the index back to 0, which SHA1Input
// relies on to start the next block.
void SHA1ProcessMessageBlock(SHA1Context* context) {
    static const uint32_t K[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = LoadBE32(context->messageBlock + t * 4);
    // Stretches the 16 message words to 80, each built from four earlier ones, so the order must
    // be ascending.
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t* h = context->intermediateHash;
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // The argument f is computed from b, c and d before the body shifts the five variables along,
    // so each call sees the values the previous one left.
    auto round = [&](uint32_t f, uint32_t k, uint32_t wt) {
        uint32_t temp = Rotl(a, 5) + f + e + wt + k;
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t) round((b & c) | (~b & d), K[0], w[t]);
    for (int t = 20; t < 40; ++t) round(b ^ c ^ d, K[1], w[t]);
    for (int t = 40; t < 60; ++t) round((b & c) | (b & d) | (c & d), K[2], w[t]);
    for (int t = 60; t < 80; ++t) round(b ^ c ^ d, K[3], w[t]);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    context->messageBlockIndex = 0;
}

void SHA1PadMessage(SHA1Context* context) {
    // The length needs the last eight bytes of a block; when they are taken, pad out one more.
    uint32_t i = context->messageBlockIndex;
    // There is room for the marker because SHA1Input processes a block as soon as it fills,
    // leaving the index below 64.
    context->messageBlock[i++] = 0x80;
    // A tail of 55 bytes gives i = 56 and still fits with its length; one of 56 gives 57, so this
    // block is zero-filled and hashed and the length goes into a second.
    if (i > 56) {
        std::memset(context->messageBlock + i, 0, 64 - i);
        SHA1ProcessMessageBlock(context);
        i = 0;
    }
    std::memset(context->messageBlock + i, 0, 56 - i);
    for (int k = 0; k < 4; ++k) {
        // High word first and high byte first, the reverse of the order MD5Final uses.
        context->messageBlock[56 + k] = uint8_t(context->lengthHigh >> (24 - 8 * k));
        context->messageBlock[60 + k] = uint8_t(context->lengthLow >> (24 - 8 * k));
    }
    SHA1ProcessMessageBlock(context);
}

}  // namespace

// Clears the computed and corrupted flags as well, so this is how a context is made ready for
// another message.
void SHA1Reset(SHA1Context* context) {
    if (!context) return;
    std::memset(context, 0, sizeof(*context));
    context->intermediateHash[0] = 0x67452301u;
    context->intermediateHash[1] = 0xEFCDAB89u;
    context->intermediateHash[2] = 0x98BADCFEu;
    context->intermediateHash[3] = 0x10325476u;
    context->intermediateHash[4] = 0xC3D2E1F0u;
}

void SHA1Input(SHA1Context* context, const void* bytes, size_t length) {
    // Empty or null input is ignored before the flags are looked at, so it does not corrupt a
    // context that is already finished.
    if (!context || length == 0 || !bytes) return;
    if (context->computed) context->corrupted = 1;
    if (context->corrupted) return;
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (length) {
        // Fills up to the end of the current block: with index 60 and 100 bytes to add, the passes
        // take 4, 64 and 32.
        uint32_t take = 64 - context->messageBlockIndex;
        if (length < take) take = uint32_t(length);
        std::memcpy(context->messageBlock + context->messageBlockIndex, p, take);
        context->messageBlockIndex += take;
        uint64_t bits = (uint64_t(context->lengthHigh) << 32 | context->lengthLow);
        uint64_t added = uint64_t(take) * 8;
        // Unsigned addition wraps, so a sum smaller than the old count means the 64-bit length has
        // overflowed.
        if (bits + added < bits) {
            context->corrupted = 1;  // the message is longer than 2^64 bits
            return;
        }
        bits += added;
        context->lengthLow = uint32_t(bits);
        context->lengthHigh = uint32_t(bits >> 32);
        if (context->messageBlockIndex == 64) SHA1ProcessMessageBlock(context);
        p += take;
        length -= take;
    }
}

bool SHA1Result(SHA1Context* context) {
    if (!context || context->corrupted) return false;
    // Padding runs once; later calls return true and leave the digest as it is.
    if (!context->computed) {
        SHA1PadMessage(context);
        std::memset(context->messageBlock, 0, sizeof(context->messageBlock));
        context->lengthLow = 0;
        context->lengthHigh = 0;
        context->computed = 1;
    }
    return true;
}

void SHA1DigestBytes(const SHA1Context* context, uint8_t out[20]) {
    // i >> 2 picks the word and the shift takes its high byte first: byte 5 is word 1 shifted
    // right by 16.
    for (int i = 0; i < 20; ++i) out[i] = uint8_t(context->intermediateHash[i >> 2] >> (8 * (3 - (i & 3))));
}

void DigestHex(const uint8_t* bytes, size_t count, char* out) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        // High digit first, so 0xAF becomes "af". A 16-byte MD5 digest needs 33 characters of
        // room, and a count of 0 writes just the terminator.
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    out[2 * count] = '\0';
}
