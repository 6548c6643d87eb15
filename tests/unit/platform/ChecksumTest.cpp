/*
 * Checks CRC-32, MurmurHash3, MD5 and SHA-1 against published vectors, a bitwise CRC computed
 * here, and the md5sum and sha1sum programs. Md5Hex and Sha1Hex run a whole start, update, finish
 * sequence over a buffer cut into pieces and return lowercase hex, so digests compare as strings.
 * Piece sizes vary between calls because a digest must not depend on how its input was split. The
 * CRC functions return the register without the usual final complement, so the expected values are
 * complements of the commonly quoted ones.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/Checksum.h"

namespace {

std::string Hex(const uint8_t* bytes, size_t n) {
    std::string out;
    // Room for two hex digits and the terminator. The leading zero is kept, so byte 0x0A gives
    // "0a" and n bytes give exactly 2n characters.
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof(buf), "%02x", bytes[i]);
        out += buf;
    }
    return out;
}

// piece must be above zero or the loop never advances. The last update is cut to what remains: 80
// bytes in pieces of 7 make eleven updates of 7 and one of 3. A length of 0 makes no update at
// all, so MD5Final directly follows MD5Init.
std::string Md5Hex(const void* data, size_t length, size_t piece) {
    MD5Context ctx;
    MD5Init(&ctx);
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t done = 0; done < length; done += piece)
        MD5Update(&ctx, p + done, std::min(piece, length - done));
    MD5Final(&ctx);
    return Hex(ctx.digest, 16);
}

// repeat feeds the same buffer again into one running context, so a very long message needs only a
// small buffer.
std::string Sha1Hex(const void* data, size_t length, size_t piece, int repeat = 1) {
    SHA1Context ctx;
    SHA1Reset(&ctx);
    const auto* p = static_cast<const uint8_t*>(data);
    for (int r = 0; r < repeat; ++r) {
        for (size_t done = 0; done < length; done += piece)
            SHA1Input(&ctx, p + done, std::min(piece, length - done));
    }
    // The digest bytes are read only after SHA1Result succeeds. The word returned on failure
    // cannot equal a 40-digit digest, so a comparison with a published value fails visibly.
    if (!SHA1Result(&ctx)) return "corrupted";
    uint8_t digest[20];
    SHA1DigestBytes(&ctx, digest);
    return Hex(digest, 20);
}

// Bit-at-a-time CRC straight from the definition, to check the table-driven one.
uint32_t ReferenceCrc(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only when a 1 is shifted out. A register of 1 becomes 0xEDB88320, and a
        // register of 2 becomes 1.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    // Left uncomplemented to match what Crc32_Buffer returns.
    return crc;
}

// Returns the first space-delimited word the command prints, which for md5sum and sha1sum is the
// digest before the file name. The result is empty if the pipe cannot be opened or nothing is
// printed; with no space in the output, find gives npos and the whole text is kept.
std::string RunTool(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof(buf), pipe)) out += buf;
        pclose(pipe);
    }
    return out.substr(0, out.find(' '));
}

}  // namespace

TEST(ChecksumTest, Crc32WithoutFinalComplement) {
    Crc32_InitTable();
    Crc32_InitTable();  // later calls change nothing
    const struct {
        const char* text;
        uint32_t crc;
    } cases[] = {
        {"abc", 0xCADBBE3Du},  // ~0x352441C2
        {"", 0xFFFFFFFFu},
        {"123456789", 0x340BC6D9u},  // ~0xCBF43926, the common check value
        {"The quick brown fox jumps over the lazy dog", ~0x414FA339u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crc32_Buffer(c.text, uint32_t(std::strlen(c.text))), c.crc) << c.text;
        EXPECT_EQ(Crc32_String(c.text), c.crc) << c.text;
    }
    // A null text and an empty buffer both give the untouched starting register.
    EXPECT_EQ(Crc32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Buffer(nullptr, 0), 0xFFFFFFFFu);
}

TEST(ChecksumTest, Crc32MatchesTheDefinitionAtEveryLengthAndAlignment) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(3);
    std::vector<uint8_t> data(300);
    for (auto& b : data) b = uint8_t(rng());
    // Eight consecutive offsets cover every position relative to an 8-byte boundary. The length
    // limit shrinks with the offset, from 120 at offset 0 to 113 at offset 7.
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t n = 0; n + offset <= 120; ++n) {
            ASSERT_EQ(Crc32_Buffer(data.data() + offset, uint32_t(n)), ReferenceCrc(data.data() + offset, n))
                << offset << " " << n;
        }
    }
    // A text's CRC stops at its terminator, at every length (short texts take their own pass).
    std::vector<char> text(data.begin(), data.begin() + 60);
    // Zeros inside the text become 1, so the terminator planted at n below is the first zero and
    // the reference length n is right.
    for (char& c : text) c = char(c == 0 ? 1 : c);
    for (size_t n = 0; n < text.size(); ++n) {
        const char saved = text[n];
        text[n] = 0;
        ASSERT_EQ(Crc32_String(text.data()), ReferenceCrc(reinterpret_cast<const uint8_t*>(text.data()), n)) << n;
        // The same with the bytes that may be read given: every count to the end, and from an
        // odd start (the zero anywhere in or after the words read).
        for (size_t readable = 0; readable < text.size(); ++readable)
            ASSERT_EQ(Crc32_StringReadable(text.data(), readable), Crc32_String(text.data())) << n << " " << readable;
        // The readable count n - 3 covers exactly the characters from index 3, with the terminator
        // just past it. At n = 4 that is one character and one readable byte.
        if (n > 3) {
            ASSERT_EQ(Crc32_StringReadable(text.data() + 3, n - 3), Crc32_String(text.data() + 3)) << n;
        }
        text[n] = saved;
    }
    // Pieces continue one computation.
    uint32_t crc = 0xFFFFFFFFu;
    // Crc32_Update takes and returns the raw register, so one call's result goes straight into the
    // next. The split at 13 leaves the second piece at an odd offset.
    crc = Crc32_Update(crc, data.data(), 13);
    crc = Crc32_Update(crc, data.data() + 13, 287);
    EXPECT_EQ(crc, ReferenceCrc(data.data(), 300));
}

TEST(ChecksumTest, MurmurHash3PublishedVectors) {
    const struct {
        // A std::string carries its own length, which the vector of four zero bytes needs; strlen
        // would see it as empty.
        std::string bytes;
        uint32_t seed;
        uint32_t hash;
    } cases[] = {
        {"", 0, 0},
        {"", 1, 0x514E28B7u},
        {"", 0xFFFFFFFFu, 0x81F16F39u},
        {std::string("\0\0\0\0", 4), 0, 0x2362F9DEu},
        {"\xFF\xFF\xFF\xFF", 0, 0x76293B50u},
        {"\x21\x43\x65\x87", 0, 0xF55B516Bu},
        {"\x21\x43\x65\x87", 0x5082EDEEu, 0x2362F9DEu},
        {"\x21\x43\x65", 0, 0x7E4A8634u},
        {"\x21\x43", 0, 0xA0F7B07Au},
        {"\x21", 0, 0x72661CF4u},
        {"a", 0x9747B28Cu, 0x7FA09EA6u},
        {"aa", 0x9747B28Cu, 0x5D211726u},
        {"aaa", 0x9747B28Cu, 0x283E0130u},
        {"aaaa", 0x9747B28Cu, 0x5A97808Au},
        {"abc", 0x9747B28Cu, 0xC84A62DDu},
        {"abcd", 0x9747B28Cu, 0xF0478627u},
        {"Hello, world!", 0x9747B28Cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 0x9747B28Cu, 0x2FA826CDu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MurmurHash3_x86_32(c.bytes.data(), uint32_t(c.bytes.size()), c.seed), c.hash) << c.bytes;
    }
}

TEST(ChecksumTest, MurmurHash3VerificationValue) {
    // The reference suite's check: hash keys {}, {0}, {0,1}, ... {0..254} with seed 256 - n,
    // then hash the 256 results with seed 0.
    uint8_t key[256];
    uint8_t hashes[256 * 4];
    for (int i = 0; i < 256; ++i) {
        // key[i] is stored before hashing, but the length i leaves it out until the next round.
        // Round 0 hashes nothing with seed 256, and round 255 hashes bytes 0 to 254 with seed 1.
        key[i] = uint8_t(i);
        uint32_t h = MurmurHash3_x86_32(key, uint32_t(i), uint32_t(256 - i));
        // Stored low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
        for (int b = 0; b < 4; ++b) hashes[i * 4 + b] = uint8_t(h >> (8 * b));
    }
    EXPECT_EQ(MurmurHash3_x86_32(hashes, sizeof(hashes), 0), 0xB0F57EE3u);
}

TEST(ChecksumTest, Md5Rfc1321Suite) {
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        // 7 does not divide the 64-byte block, so pieces straddle its edge: in the 80-character
        // text the tenth piece covers bytes 63 to 69. 1000 exceeds every text, which makes a
        // single update.
        for (size_t piece : {size_t(1), size_t(7), size_t(64), size_t(1000)}) {
            EXPECT_EQ(Md5Hex(c.text, std::strlen(c.text), piece), c.digest)
                << c.text << " in pieces of " << piece;
        }
    }
}

TEST(ChecksumTest, Sha1Rfc3174Suite) {
    const char* test1 = "abc";
    const char* test2 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const char* test4 = "0123456701234567012345670123456701234567012345670123456701234567";
    EXPECT_EQ(Sha1Hex(test1, 3, 1), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex(test2, std::strlen(test2), 5), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Sha1Hex("a", 1, 1, 1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Sha1Hex(test4, 64, 64, 10), "dea356a2cddd90c7a7ecedc5ebb563934f460452");
    EXPECT_EQ(Sha1Hex("", 0, 1), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // 55, 56 and 64 bytes put the length in the same block, force a second one, or start one.
    std::string a55(55, 'x'), a56(56, 'x');
    // 55 bytes, one padding byte and the 8-byte length fill 64 exactly; 56 bytes would need 65.
    EXPECT_EQ(Sha1Hex(a55.data(), 55, 55), Sha1Hex(a55.data(), 55, 1));
    EXPECT_NE(Sha1Hex(a55.data(), 55, 55), Sha1Hex(a56.data(), 56, 56));
}

TEST(ChecksumTest, Sha1CorruptionStates) {
    SHA1Context ctx;
    SHA1Reset(&ctx);
    SHA1Input(&ctx, "abc", 3);
    ASSERT_TRUE(SHA1Result(&ctx));
    ASSERT_TRUE(SHA1Result(&ctx));  // asking again gives the same digest
    EXPECT_EQ(ctx.intermediateHash[0], 0xA9993E36u);
    // Adding input after the result was taken spoils the context, and the next SHA1Result reports
    // it.
    SHA1Input(&ctx, "d", 1);
    EXPECT_FALSE(SHA1Result(&ctx));

    // A message that reaches 2^64 bits: the context already counts 2^64 - 16.
    SHA1Reset(&ctx);
    ctx.lengthLow = 0xFFFFFFF0u;
    ctx.lengthHigh = 0xFFFFFFFFu;
    // The first byte brings the count to 2^64 - 8, which still fits in the two words. The second
    // reaches 2^64, which does not.
    SHA1Input(&ctx, "a", 1);
    EXPECT_EQ(ctx.corrupted, 0u);
    SHA1Input(&ctx, "a", 1);
    EXPECT_NE(ctx.corrupted, 0u);
    EXPECT_FALSE(SHA1Result(&ctx));
}

TEST(ChecksumTest, DigestsAgreeWithTheSystemTools) {
    std::mt19937 rng(99);
    // 100003 is no multiple of 64, 4099 or 777, so both digests end on a partial piece and a
    // partial block.
    std::vector<uint8_t> data(100003);
    for (auto& b : data) b = uint8_t(rng());
    char path[] = "/tmp/tarvex_digest_XXXXXX";
    // mkstemp writes the final name into path itself, so path must be a writable array and is
    // valid for the commands only after this call.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
    close(fd);
    const std::string md5 = RunTool(std::string("md5sum ") + path);
    const std::string sha1 = RunTool(std::string("sha1sum ") + path);
    // Removed before the skip below, which returns from the test and would otherwise leave the
    // file behind.
    unlink(path);
    if (md5.empty() || sha1.empty()) GTEST_SKIP() << "md5sum or sha1sum not available";
    EXPECT_EQ(Md5Hex(data.data(), data.size(), 4099), md5);
    EXPECT_EQ(Sha1Hex(data.data(), data.size(), 777), sha1);
}
