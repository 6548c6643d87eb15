// SHA-256 and the two HMACs. The SHA-256 rounds follow FIPS 180-4 word for word; HMAC pads the key
// to the 64-byte block both digests share.
#include "platform/Hmac.h"

#include <cstring>

#include "platform/Checksum.h"

namespace {

// Compress reads kK[i] in round i, so the order of the entries matters as much as their values.
constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Keep n within 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// One running digest: call Update as often as needed, then Final once. Final leaves the padding
// mixed into h and total, so the state cannot be used again. Between calls used stays in 0..63,
// because Update compresses a full block at once.
struct Sha256State {
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t block[64];
    size_t used = 0;
    uint64_t total = 0;

    void Compress() {
        uint32_t w[64];
        // Shifting puts the first byte highest whatever the host's byte order: bytes 61 62 63 80
        // give 0x61626380.
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(block[i * 4]) << 24 | uint32_t(block[i * 4 + 1]) << 16 | uint32_t(block[i * 4 + 2]) << 8 |
                   block[i * 4 + 3];
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The moves run from k back to a so that each variable takes its neighbour's old
            // value; t1 and t2 come first because they need the old values too.
            k = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
    }
    void Update(const uint8_t* p, size_t n) {
        total += n;
        while (n > 0) {
            // With used at 60 and n at 10, the first pass takes 4 bytes and compresses, and the
            // second stores the other 6. When n is 0 the loop is skipped, so p may be null.
            const size_t take = n < 64 - used ? n : 64 - used;
            std::memcpy(block + used, p, take);
            used += take;
            p += take;
            n -= take;
            if (used == 64) {
                Compress();
                used = 0;
            }
        }
    }
    void Final(uint8_t out[32]) {
        // Taken before the padding, since Update adds the padding bytes to total as well.
        const uint64_t bits = total * 8;
        const uint8_t one = 0x80, zero = 0;
        // The 0x80 byte and the zeros bring used to 56, leaving room for the 8 length bytes. A
        // 3-byte message takes 52 zeros; if the 0x80 lands past index 55, the zeros run on into
        // another block.
        Update(&one, 1);
        while (used != 56) Update(&zero, 1);
        uint8_t length[8];
        for (int i = 0; i < 8; ++i) length[i] = uint8_t(bits >> (56 - 8 * i));
        // Fills the block to exactly 64, so this call runs the last Compress and h is complete for
        // the output below.
        Update(length, 8);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) out[i * 4 + j] = uint8_t(h[i] >> (24 - 8 * j));
    }
};

// Hashes a and then b as one message, in the same shape as Sha256Of, so that either fits Hmac's
// Hash parameter.
void Sha1Of(const uint8_t* a, size_t an, const uint8_t* b, size_t bn, uint8_t out[20]) {
    SHA1Context c;
    SHA1Reset(&c);
    SHA1Input(&c, a, an);
    SHA1Input(&c, b, bn);
    SHA1Result(&c);
    SHA1DigestBytes(&c, out);
}

void Sha256Of(const uint8_t* a, size_t an, const uint8_t* b, size_t bn, uint8_t out[32]) {
    Sha256State s;
    s.Update(a, an);
    s.Update(b, bn);
    s.Final(out);
}

// HMAC over a digest of `size` bytes with a 64-byte block: H(K ^ opad, H(K ^ ipad, m)).
template <size_t Size, void (*Hash)(const uint8_t*, size_t, const uint8_t*, size_t, uint8_t*)>
void Hmac(const void* key, size_t keyLength, const void* message, size_t messageLength, uint8_t* out) {
    // Zero-filled, so a key or key digest shorter than 64 bytes is already padded.
    uint8_t k[64] = {};
    if (keyLength > 64) {
        Hash(static_cast<const uint8_t*>(key), keyLength, nullptr, 0, k);
    } else if (keyLength > 0) {
        std::memcpy(k, key, keyLength);
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x36;
    uint8_t inner[Size];
    Hash(pad, 64, static_cast<const uint8_t*>(message), messageLength, inner);
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x5c;
    Hash(pad, 64, inner, Size, out);
}

}  // namespace

void Sha256(const void* bytes, size_t length, uint8_t out[32]) {
    Sha256Of(static_cast<const uint8_t*>(bytes), length, nullptr, 0, out);
}

void HmacSha256(const void* key, size_t keyLength, const void* message, size_t messageLength, uint8_t out[32]) {
    Hmac<32, Sha256Of>(key, keyLength, message, messageLength, out);
}

void HmacSha1(const void* key, size_t keyLength, const void* message, size_t messageLength, uint8_t out[20]) {
    Hmac<20, Sha1Of>(key, keyLength, message, messageLength, out);
}
