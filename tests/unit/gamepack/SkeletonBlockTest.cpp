// The skeleton block gamepack writes into a skeletal sprite's record reads back, unscrambled with
// the player's seed, as the plain texts and page images it was given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FileReader.h"
#include "gamepack/Description.h"
#include "gamepack/Error.h"
#include "skeleton/Skeleton_Scramble.h"

namespace {

namespace fs = std::filesystem;

// The process id in the name keeps test programs running at the same time apart. Creating a
// directory that exists is no error, so every helper can call this. Files stay there from one test
// to the next, so each test puts the inputs it relies on itself.
fs::path Dir() {
    const fs::path dir = fs::temp_directory_path() / ("gamepack_skeleton_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on disk
// before a later Build reads them. An existing file of that name is replaced.
void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(Dir() / name, std::ios::binary) << bytes;
}

// A PNG head of the given size (the block needs only the size from it).
std::string PngHead(uint8_t width, uint8_t height) {
    // The length is given because the literal holds zero bytes, which would end a plain C string:
    // 8 signature bytes, 4 of chunk length and 4 of chunk type make 16.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores sizes as big-endian 32-bit words, so three zeros and one byte are enough up to
    // 255.
    png += std::string("\0\0\0", 3) + char(width) + std::string("\0\0\0", 3) + char(height) + "rest";
    return png;
}

// The plain text of `length` scrambled bytes at `at`.
std::string Plain(const std::vector<uint8_t>& bytes, uint32_t at, uint32_t length) {
    // Unscrambling works in place, so it is done on a copy and the built file stays as written.
    std::string text(bytes.begin() + at, bytes.begin() + at + length);
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(text.data()), text.size());
    return text;
}

std::vector<uint8_t> Build(const std::string& sprites) {
    const std::string text = "sprites newer\n" + sprites + "end\nstrings\n";
    return gamepack::BuildFromDescription(text, Dir()).bytes;
}

uint32_t FirstRecord(const std::vector<uint8_t>& bytes) {
    // The chunk body starts with the sprite count, so the first record's offset is the second
    // word. Without a sprite chunk the result is 0, where the file header lies and no record can.
    for (const ChunkView& c : WalkChunks(bytes)) {
        if (c.tag == "SPRT") return ReadU32(bytes, c.body + 4);
    }
    return 0;
}

std::string Error(const std::string& sprites) {
    try {
        Build(sprites);
    } catch (const gamepack::Error& e) {
        return e.what();
    }
    // This text contains none of the expected messages, so input that builds without an error
    // fails the comparison.
    return "<no error>";
}

}  // namespace

TEST(SkeletonBlock, PagesOfTheSecondLayoutReadBackPlain) {
    Put("s.json", "{\"bones\":[]}");
    Put("s.atlas", "page.png\nsize: 9,5\n");
    Put("a.png", PngHead(9, 5));
    Put("b.png", PngHead(3, 4));
    const auto bytes = Build(
        "sprite \"spr\" layout extended version 1\nskeleton 2 \"s.json\" \"s.atlas\" \"a.png\" \"b.png\"\n");
    const uint32_t r = FirstRecord(bytes);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(ReadU32(bytes, r + 60), 1u);  // layout version
    EXPECT_EQ(ReadU32(bytes, r + 64), 2u);  // skeletal
    // The skeleton block follows the record's first 76 bytes. In this layout the text lengths are
    // at 8 and 12, the page count at 16 and the texts from 20.
    const uint32_t b = r + 76;
    EXPECT_EQ(ReadU32(bytes, b), 2u);
    const uint32_t j = ReadU32(bytes, b + 8), a = ReadU32(bytes, b + 12);
    EXPECT_EQ(ReadU32(bytes, b + 16), 2u);
    EXPECT_NE(std::string(bytes.begin() + b + 20, bytes.begin() + b + 20 + j),
              "{\"bones\":[]}");  // stored scrambled
    EXPECT_EQ(Plain(bytes, b + 20, j), "{\"bones\":[]}");
    EXPECT_EQ(Plain(bytes, b + 20 + j, a), "page.png\nsize: 9,5\n");
    // Nothing is aligned here: with texts of 12 and 19 bytes the first page starts at b + 51. Each
    // page is width, height, length and bytes, so a 28-byte head puts the second at b + 91.
    uint32_t p = b + 20 + j + a;
    const std::pair<uint32_t, uint32_t> sizes[] = {{9, 5}, {3, 4}};
    for (const auto& [w, h] : sizes) {
        EXPECT_EQ(ReadU32(bytes, p), w);
        EXPECT_EQ(ReadU32(bytes, p + 4), h);
        const uint32_t n = ReadU32(bytes, p + 8);
        EXPECT_EQ(std::string(bytes.begin() + p + 12, bytes.begin() + p + 12 + n),
                  PngHead(uint8_t(w), uint8_t(h)));
        p += 12 + n;
    }
}

TEST(SkeletonBlock, TheFirstLayoutHoldsOneImageWithItsSize) {
    Put("s.json", "{}");
    Put("s.atlas", "p.png\n");
    Put("a.png", PngHead(7, 2));
    const auto bytes =
        Build("sprite \"spr\" layout extended version 1\nskeleton 1 \"s.json\" \"s.atlas\" \"a.png\"\n");
    const uint32_t b = FirstRecord(bytes) + 76;
    EXPECT_EQ(ReadU32(bytes, b), 1u);
    // Here the third length is the image's, and its size comes before the texts, which therefore
    // start at 28 instead of 20. With 2 and 6 bytes of text the image begins at b + 36.
    const uint32_t j = ReadU32(bytes, b + 8), a = ReadU32(bytes, b + 12), s = ReadU32(bytes, b + 16);
    EXPECT_EQ(ReadU32(bytes, b + 20), 7u);
    EXPECT_EQ(ReadU32(bytes, b + 24), 2u);
    EXPECT_EQ(Plain(bytes, b + 28, j), "{}");
    EXPECT_EQ(Plain(bytes, b + 28 + j, a), "p.png\n");
    EXPECT_EQ(std::string(bytes.begin() + b + 28 + j + a, bytes.begin() + b + 28 + j + a + s), PngHead(7, 2));
}

TEST(SkeletonBlock, MisusesAreRefused) {
    Put("s.json", "{}");
    Put("s.atlas", "p.png\n");
    Put("a.png", PngHead(7, 2));
    // This file exists but lacks the PNG signature, while "gone.atlas" is never written, so the
    // two cases reach different errors.
    Put("not.png", "GIF89a");
    const struct {
        const char* sprites;
        const char* error;
    } cases[] = {
        {"skeleton 2 \"s.json\" \"s.atlas\"\n", "'skeleton' outside a sprite"},
        {"sprite \"s\"\nskeleton 2 \"s.json\" \"s.atlas\"\n", "a skeletal sprite needs 'layout extended'"},
        {"sprite \"s\" layout extended\nskeleton 2 \"s.json\"\n", "expected 'skeleton VERSION"},
        {"sprite \"s\" layout extended\nskeleton 2 \"s.json\" \"s.atlas\" \"not.png\"\n",
         "the page image 'not.png' is not a PNG file"},
        {"sprite \"s\" layout extended\nskeleton 2 \"s.json\" \"gone.atlas\"\n", "cannot read file"},
        {"sprite \"s\" layout extended\nskeleton 1 \"s.json\" \"s.atlas\" \"a.png\" \"a.png\"\n",
         "a skeleton block of version 0 or 1 holds exactly one page image"},
    };
    // Only part of the message has to match, so the expected texts can leave out line numbers and
    // paths.
    for (const auto& c : cases)
        EXPECT_NE(Error(c.sprites).find(c.error), std::string::npos) << c.sprites << Error(c.sprites);
}
