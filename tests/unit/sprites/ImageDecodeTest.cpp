// PNG, GIF and JPEG decoding: every colour type and depth comes out as 8-bit red, green, blue,
// alpha; transparency, palettes, interlacing, the texture scale and GIF frames; damaged and
// hostile files give null (and, for JPEG, the library's message as a script error) and leave
// nothing behind.
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <string>

#include "platform/MemoryManager.h"
#include "sprites/ImageFiles.h"
#include "sprites/JPEG_Main.h"
#include "sprites/PNG_Main.h"
#include "support/LineConsole.h"
#include "support/StdCapture.h"
#include "vm/VmTestSupport.h"

using namespace imagefiles;

namespace {

// Sizes start at -2, a value distinct from the -1 that the PNG decoder writes on failure, so a
// test expecting -1 proves that the decoder stored it.
struct Decoded {
    int32_t width = -2, height = -2;
    Bytes pixels;
    bool ok = false;
};

// Runs a decoder (data, size, out width, out height) and keeps a copy of what it answers;
// `release` gives the block back as its decoder wants.
template <typename Decoder>
Decoded Decode(const Bytes& file, Decoder decoder, void (*release)(uint8_t*)) {
    Decoded d;
    // On null the copy and the release are skipped, so pixels stays empty and ok false, while
    // width and height keep whatever the decoder wrote.
    if (uint8_t* px = decoder(file.data(), file.size(), &d.width, &d.height)) {
        // The copy has to come before release, because px is gone afterwards. Four bytes per pixel
        // are taken, so a 2 x 1 image gives 8 bytes.
        d.pixels.assign(px, px + size_t(d.width) * size_t(d.height) * 4);
        d.ok = true;
        release(px);
    }
    return d;
}

void FreeBlock(uint8_t* px) { MemFree(px); }

// Unlike the GIF and JPEG helpers, the release callback does nothing here: the pixels belong to
// the PNG decoder, and PNG_FreeDecoder gives them back once Decode has made its copy. That call
// also runs after a failed decode.
Decoded DecodePng(const Bytes& file, bool applyScale = false) {
    Decoded d = Decode(
        file,
        [&](const void* data, size_t size, int32_t* w, int32_t* h) { return PNG_LoadFromMemory(data, size, w, h, applyScale); },
        [](uint8_t*) {});
    PNG_FreeDecoder();
    return d;
}
// The GIF and JPEG decoders hand their caller a block of its own, which goes back through MemFree.
Decoded DecodeGif(const Bytes& file) { return Decode(file, GIF_LoadFromMemory, FreeBlock); }
Decoded DecodeJpeg(const Bytes& file) { return Decode(file, JPEG_LoadFromMemory, FreeBlock); }

// Takes int so that literals need no casts, and narrows each value to a byte. The count need not
// be a multiple of four: packed PNG rows and GIF indices are built with it too.
Bytes Rgba(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(uint8_t(x));
    return b;
}

// ---- PNG colour types ----

struct PngCase {
    const char* name;
    // A function rather than a stored layout, so the test gets a fresh copy for each of its two
    // runs and can set interlace on it.
    std::function<PngLayout()> layout;
    int width, height;
    Bytes expected;  // RGBA
};

// Fills in what the colour types share. Palette, alphas and key keep their empty defaults, and a
// case that needs them sets them on the returned value. The rows must already be packed at the
// given depth.
PngLayout Layout(int w, int h, int type, int depth, Bytes rows) {
    PngLayout s;
    s.width = w;
    s.height = h;
    s.colourType = type;
    s.bitDepth = depth;
    s.rows = std::move(rows);
    return s;
}

// Four entries, so a 2-bit index can reach the whole table.
const std::vector<png_color> kPalette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};

std::vector<PngCase> PngCases() {
    // The deep and shallow samples are picked to convert without rounding doubt. A 16-bit 0x1212
    // is 0x12 both by its high byte and by dividing by 257. A 4-bit 1 becomes 1 * 17 = 0x11 and 15
    // becomes 255. In the 1-bit row 0b10100000 the top three bits are the pixels white, black,
    // white, and the other five are padding.
    return {
        {"rgb8", [] { return Layout(2, 1, PNG_COLOR_TYPE_RGB, 8, Rgba({1, 2, 3, 4, 5, 6})); }, 2, 1,
         Rgba({1, 2, 3, 255, 4, 5, 6, 255})},
        {"rgba8", [] { return Layout(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, Rgba({1, 2, 3, 0, 4, 5, 6, 128})); }, 2, 1,
         Rgba({1, 2, 3, 0, 4, 5, 6, 128})},
        {"rgb with a colour key decodes opaque",
         [] {
             // The first pixel equals the key and the second does not, yet both are expected with
             // alpha 255: the key must not turn into transparency.
             PngLayout s = Layout(2, 1, PNG_COLOR_TYPE_RGB, 8, Rgba({9, 9, 9, 4, 5, 6}));
             s.colourKey = true;
             s.key.red = s.key.green = s.key.blue = 9;
             return s;
         },
         2, 1, Rgba({9, 9, 9, 255, 4, 5, 6, 255})},
        {"palette with tRNS takes its alphas",
         [] {
             // One pixel per palette entry, so the alphas can be read off in order: 0 and 77 from
             // the chunk, then 255 twice.
             PngLayout s = Layout(4, 1, PNG_COLOR_TYPE_PALETTE, 8, Rgba({0, 1, 2, 3}));
             s.palette = kPalette;
             s.paletteAlpha = Rgba({0, 77});  // entries past the chunk are opaque
             return s;
         },
         4, 1, Rgba({255, 0, 0, 0, 0, 255, 0, 77, 0, 0, 255, 255, 10, 20, 30, 255})},
        {"palette without tRNS",
         [] {
             PngLayout s = Layout(2, 1, PNG_COLOR_TYPE_PALETTE, 8, Rgba({3, 0}));
             s.palette = kPalette;
             return s;
         },
         2, 1, Rgba({10, 20, 30, 255, 255, 0, 0, 255})},
        {"palette of 2 bits",
         [] {
             // Indices are packed from the high bits down: 00, 01, 10, 11 are entries 0, 1, 2, 3,
             // so four pixels fit in one byte.
             PngLayout s = Layout(4, 1, PNG_COLOR_TYPE_PALETTE, 2, Rgba({0b00011011}));
             s.palette = kPalette;
             return s;
         },
         4, 1, Rgba({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255})},
        {"grey8", [] { return Layout(2, 1, PNG_COLOR_TYPE_GRAY, 8, Rgba({0, 200})); }, 2, 1,
         Rgba({0, 0, 0, 255, 200, 200, 200, 255})},
        {"grey with a key decodes opaque",
         [] {
             PngLayout s = Layout(1, 1, PNG_COLOR_TYPE_GRAY, 8, Rgba({50}));
             s.colourKey = true;
             // Grey images compare against key.gray, not the red, green and blue fields. The one
             // pixel matches it and must still come out opaque.
             s.key.gray = 50;
             return s;
         },
         1, 1, Rgba({50, 50, 50, 255})},
        {"grey and alpha", [] { return Layout(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, Rgba({70, 30})); }, 1, 1,
         Rgba({70, 70, 70, 30})},
        {"grey16", [] { return Layout(2, 1, PNG_COLOR_TYPE_GRAY, 16, Rgba({0x12, 0x12, 0xFF, 0xFF})); }, 2, 1,
         Rgba({0x12, 0x12, 0x12, 255, 255, 255, 255, 255})},
        {"rgba16",
         [] { return Layout(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, Rgba({0x40, 0x40, 0x80, 0x80, 0xC0, 0xC0, 0x20, 0x20})); },
         1, 1, Rgba({0x40, 0x80, 0xC0, 0x20})},
        {"grey1", [] { return Layout(3, 1, PNG_COLOR_TYPE_GRAY, 1, Rgba({0b10100000})); }, 3, 1,
         Rgba({255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255})},
        {"grey4", [] { return Layout(2, 1, PNG_COLOR_TYPE_GRAY, 4, Rgba({0x1F})); }, 2, 1,
         Rgba({0x11, 0x11, 0x11, 255, 255, 255, 255, 255})},
    };
}

TEST(PngDecode, EveryColourTypeAndDepthGivesFourBytesPerPixel) {
    for (const PngCase& c : PngCases()) {
        SCOPED_TRACE(c.name);
        // The expected bytes are the same for both runs, since interlacing changes the order of
        // the stored samples and not the image.
        for (bool interlace : {false, true}) {
            PngLayout s = c.layout();
            s.interlace = interlace;
            Decoded d = DecodePng(EncodePng(s));
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.width, c.width);
            EXPECT_EQ(d.height, c.height);
            EXPECT_EQ(d.pixels, c.expected) << (interlace ? "interlaced" : "plain");
        }
    }
}

// At 13 x 11 all seven interlace passes hold pixels, and neither side is a multiple of 8, so
// passes end partway through the 8 x 8 pattern. The one-row images of the table above leave some
// passes empty.
TEST(PngDecode, InterlacedAndPlainFilesOfOneImageDecodeAlike) {
    const Bytes px = Gradient(13, 11);
    EXPECT_EQ(DecodePng(RgbaPng(13, 11, px, true)).pixels, px);
    EXPECT_EQ(DecodePng(RgbaPng(13, 11, px, false)).pixels, px);
}

// ---- texture scale ----

class PngScale : public ::testing::Test {
protected:
    // The scale is a global that the tests below change, so it goes back to 1 even when an
    // assertion ends a test early.
    void TearDown() override { g_TextureGlobalScale = 1; }
};

// Halving repeats while the scale asks for it and both sides are above 1, rounding down each time.
// Scale 8 takes 100 x 60 through 50 x 30 and 25 x 15 to 12 x 7. A 3 x 1 image stays as it is
// because its height cannot halve, and scale 3 gives a single halving.
TEST_F(PngScale, TheGlobalScaleHalvesWhileBothSidesAllow) {
    struct Case {
        int scale, w, h;
        // When false the decoder must ignore the global scale: 100 x 60 stays 100 x 60 at scale 4.
        bool apply;
        int ew, eh;
    };
    const Case cases[] = {
        {4, 100, 60, true, 25, 15}, {8, 100, 60, true, 12, 7}, {2, 5, 3, true, 2, 1}, {4, 3, 1, true, 3, 1},
        {4, 1, 9, true, 1, 9},      {4, 100, 60, false, 100, 60}, {1, 100, 60, true, 100, 60}, {3, 8, 8, true, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.w << "x" << c.h);
        g_TextureGlobalScale = c.scale;
        Decoded d = DecodePng(RgbaPng(c.w, c.h, Gradient(c.w, c.h)), c.apply);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.ew);
        EXPECT_EQ(d.height, c.eh);
    }
}

TEST_F(PngScale, HalvingAveragesEachTwoByTwoBlockRoundingDown) {
    // Two columns by two rows of distinct pixels become one pixel; odd sizes drop the last row.
    const Bytes px = Rgba({0, 10, 255, 1, 1, 10, 255, 2, 2, 10, 0, 3, 2, 11, 0, 4, 9, 9, 9, 9, 9, 9, 9, 9});
    g_TextureGlobalScale = 2;
    Decoded d = DecodePng(RgbaPng(2, 3, px), true);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 1);
    EXPECT_EQ(d.height, 1);
    // Traced by channel: red (0+1+2+2)/4 = 1, green 41/4 = 10, blue 510/4 = 127, alpha 10/4 = 2.
    // Rounding to nearest would give 128 for blue and 3 for alpha. The row of nines must not enter
    // the sums.
    EXPECT_EQ(d.pixels, Rgba({1, 10, 127, 2}));
}

// ---- contexts ----

TEST(PngDecode, EachCallDecodesItsOwnDataAndEarlierPixelsStayValid) {
    // Two images of different size and content, so a decoder that reused its buffer or its sizes
    // would show up in the comparisons below.
    const Bytes a = Gradient(3, 2), b = Gradient(5, 4);
    int32_t w1, h1, w2, h2;
    const Bytes fileA = RgbaPng(3, 2, a), fileB = RgbaPng(5, 4, b);
    // The raw calls are used instead of DecodePng, which would free the first image before the
    // second is loaded.
    uint8_t* first = PNG_LoadFromMemory(fileA.data(), fileA.size(), &w1, &h1, false);
    uint8_t* second = PNG_LoadFromMemory(fileB.data(), fileB.size(), &w2, &h2, false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(w2, 5);
    EXPECT_EQ(h2, 4);
    EXPECT_EQ(Bytes(second, second + b.size()), b);
    // The first image is compared after the second decode, which is what shows that its pixels
    // survived. Both comparisons must come before PNG_FreeDecoder, which ends the life of the
    // pointers.
    EXPECT_EQ(Bytes(first, first + a.size()), a);
    int32_t w, h;
    ASSERT_TRUE(PNG_GetDimensions(fileA.data(), fileA.size(), &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(g_PNGDecoder != nullptr, true) << "asking for a size leaves held images alone";
    PNG_FreeDecoder();
    // One call is enough to clear the decoder although two images were loaded.
    EXPECT_EQ(g_PNGDecoder, nullptr);
    PNG_FreeDecoder();  // nothing held: nothing happens
}

// ---- damaged files ----

Bytes WithChunkCrc(Bytes file, size_t chunkAt) {
    // A PNG chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC. chunkAt
    // is the offset of the length field.
    uint32_t length = uint32_t(file[chunkAt]) << 24 | file[chunkAt + 1] << 16 | file[chunkAt + 2] << 8 | file[chunkAt + 3];
    // The CRC covers type and data but not the length. For the header chunk at offset 8, with 13
    // bytes of data, that is the 17 bytes from 12 to 28.
    uLong crc = crc32(0, file.data() + chunkAt + 4, uInt(length + 4));
    // Written high byte first, straight after the data: offsets 29 to 32 for the header chunk.
    for (int i = 0; i < 4; ++i) file[chunkAt + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    return file;
}

TEST(PngDecode, DamagedFilesFailWithTheirLineAndMinusOneSizes) {
    const Bytes good = RgbaPng(6, 5, Gradient(6, 5));
    Bytes huge = good;  // IHDR claims 100000 x 100000, with a correct checksum
    // Width lies at offsets 16 to 19 and height at 20 to 23, high byte first. 0x000186A0 is
    // 100000.
    huge[16] = huge[20] = 0x00;
    huge[17] = huge[21] = 0x01;
    huge[18] = huge[22] = 0x86;
    huge[19] = huge[23] = 0xA0;
    // With the checksum mended, the failure must come from the size itself and not from a CRC
    // mismatch. The bad depth below is treated the same way.
    huge = WithChunkCrc(huge, 8);
    Bytes badCrc = good;
    // Offset 29 is the first byte of the header chunk's CRC; the header fields themselves stay
    // intact.
    badCrc[29] ^= 0xFF;
    Bytes badDepth = good;
    badDepth[24] = 3;  // RGBA of 3 bits does not exist
    badDepth = WithChunkCrc(badDepth, 8);
    struct Case {
        const char* name;
        Bytes file;
        const char* line;
        // True where the damage lies behind an intact header. The size query is then not tested,
        // since it could rightly succeed.
        bool headerReadable;
    };
    // The end chunk is 12 bytes long, so cutting 12 removes exactly that, and cutting 30 also
    // takes 18 bytes off the chunk before it.
    const Case cases[] = {
        {"empty", {}, "Not a PNG\n", false},
        {"jpeg bytes", Rgba({0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0}), "Not a PNG\n", false},
        {"signature only", Bytes(good.begin(), good.begin() + 8), "ReadPNG :: a PNG error occured\n", false},
        {"cut in the header", Bytes(good.begin(), good.begin() + 20), "ReadPNG :: a PNG error occured\n", false},
        {"cut in the pixels", Bytes(good.begin(), good.end() - 30), "ReadPNG :: a PNG error occured\n", true},
        {"no end chunk", Bytes(good.begin(), good.end() - 12), "ReadPNG :: a PNG error occured\n", true},
        {"header checksum", badCrc, "ReadPNG :: a PNG error occured\n", false},
        {"impossible depth", badDepth, "ReadPNG :: a PNG error occured\n", false},
        {"100000 x 100000", huge, "ReadPNG :: a PNG error occured\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be in place before the decode to catch its line. A new one per case keeps one
        // file's output out of the next comparison.
        LineConsole console(&g_DebugConsole);
        Decoded d = DecodePng(c.file);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.width, -1);
        EXPECT_EQ(d.height, -1);
        // Compares the whole list, so a second line fails as well as a wrong one. It stands before
        // the size query, whose output is therefore not counted.
        EXPECT_EQ(console.lines, std::vector<std::string>{c.line});
        // Starting from 0 shows that the -1 values below were written by this call.
        int32_t w = 0, h = 0;
        if (!c.headerReadable) {
            EXPECT_FALSE(PNG_GetDimensions(c.file.data(), c.file.size(), &w, &h));
            EXPECT_EQ(w, -1);
            EXPECT_EQ(h, -1);
        }
        // DecodePng has already freed the decoder, so this checks that the size query did not
        // leave a new one behind, even after failing.
        EXPECT_EQ(g_PNGDecoder, nullptr);
    }
}

// ---- GIF ----

const std::vector<GifColorType> kGlobal = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {1, 2, 3},
                                           {4, 5, 6},   {7, 8, 9},   {90, 91, 92}, {255, 255, 255}};

TEST(GifDecode, TheTransparentIndexClearsAlphaOnExactlyItsPixelsKeepingTheirColour) {
    GifLayout s;
    s.width = 4;
    s.height = 2;
    s.globalColours = kGlobal;
    // Index 5 is the transparent one and its colour is {7, 8, 9}. It appears at pixels 0, 3 and 5,
    // which must carry that colour with alpha 0, while the other five have alpha 255.
    s.frames.push_back(GifFrame{0, 0, 4, 2, {}, 5, false, Rgba({5, 0, 1, 5, 2, 5, 3, 4})});
    Decoded d = DecodeGif(EncodeGif(s));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, 4);
    ASSERT_EQ(d.height, 2);
    EXPECT_EQ(d.pixels, Rgba({7, 8, 9, 0, 200, 0, 0, 255, 0, 200, 0, 255, 7, 8, 9, 0, 0, 0, 200, 255, 7, 8, 9, 0, 1, 2,
                              3, 255, 4, 5, 6, 255}));
}

TEST(GifDecode, FramesColourTablesAndPlacement) {
    struct Case {
        const char* name;
        GifLayout layout;
        Bytes expected;
    };
    const std::vector<GifColorType> local = {{11, 12, 13}, {21, 22, 23}};
    std::vector<Case> cases;
    {
        GifLayout s;
        s.width = 2;
        s.height = 1;
        s.globalColours = kGlobal;
        // Indices 1 and 0 would give green and red from the global table. The local one gives {21,
        // 22, 23} and then {11, 12, 13}.
        s.frames.push_back(GifFrame{0, 0, 2, 1, local, -1, false, Rgba({1, 0})});
        cases.push_back({"a local table wins over the global one", s, Rgba({21, 22, 23, 255, 11, 12, 13, 255})});
    }
    {
        GifLayout s;
        s.width = 2;
        s.height = 1;
        s.globalColours = kGlobal;
        s.frames.push_back(GifFrame{0, 0, 2, 1, {}, -1, false, Rgba({0, 1})});
        // This frame would paint both pixels blue, so any trace of it in the result shows.
        s.frames.push_back(GifFrame{0, 0, 2, 1, {}, -1, false, Rgba({2, 2})});
        cases.push_back({"only the first frame of an animation", s, Rgba({200, 0, 0, 255, 0, 200, 0, 255})});
    }
    {
        GifLayout s;
        s.width = 3;
        s.height = 3;
        s.globalColours = kGlobal;
        s.frames.push_back(GifFrame{1, 1, 2, 2, {}, -1, false, Rgba({0, 1, 2, 3})});
        // Pixels that the frame does not cover are expected as four zero bytes, that is black with
        // alpha 0.
        Bytes e(3 * 3 * 4, 0);
        // Places one pixel in the 3-wide canvas: (2, 1) goes to byte (1 * 3 + 2) * 4 = 20.
        auto put = [&](int x, int y, Bytes p) { std::copy(p.begin(), p.end(), e.begin() + (y * 3 + x) * 4); };
        put(1, 1, Rgba({200, 0, 0, 255}));
        put(2, 1, Rgba({0, 200, 0, 255}));
        put(1, 2, Rgba({0, 0, 200, 255}));
        put(2, 2, Rgba({1, 2, 3, 255}));
        cases.push_back({"a smaller frame sits at its place, the rest stays clear", s, e});
    }
    {
        GifLayout s;
        s.width = 2;
        s.height = 2;
        s.globalColours = kGlobal;
        // Placed at (1, 1) on a 2 x 2 screen, so just the frame's top left pixel, index 1, lands
        // on the canvas. The other three fall outside.
        s.frames.push_back(GifFrame{1, 1, 2, 2, {}, -1, false, Rgba({1, 2, 3, 4})});
        Bytes e(2 * 2 * 4, 0);
        // Pixel (1, 1) starts at byte (1 * 2 + 1) * 4 = 12. The temporary lives until the end of
        // the statement, so copying from its iterator is valid.
        std::copy_n(Rgba({0, 200, 0, 255}).begin(), 4, e.begin() + 12);
        cases.push_back({"a frame reaching past the screen is clipped", s, e});
    }
    {
        GifLayout s;
        s.width = 1;
        s.height = 10;
        s.globalColours = kGlobal;
        // Ten rows make the first pass hold two of them, 0 and 8. The file stores rows 0, 8, 4, 2,
        // 6, 1, 3, 5, 7, 9, and the indices here are given top to bottom.
        s.frames.push_back(GifFrame{0, 0, 1, 10, {}, -1, true, Rgba({0, 1, 2, 3, 4, 5, 6, 7, 0, 1})});
        Bytes e;
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 0, 1}) {
            e.push_back(kGlobal[size_t(i)].Red);
            e.push_back(kGlobal[size_t(i)].Green);
            e.push_back(kGlobal[size_t(i)].Blue);
            e.push_back(255);
        }
        cases.push_back({"interlaced rows come out in order", s, e});
    }
    {
        GifLayout s;
        s.width = 2;
        s.height = 1;
        s.globalColours = {{1, 1, 1}, {2, 2, 2}};  // a table of 2: index 3 is beyond it
        // GIF data uses at least 2 bits per index, so index 3 can be stored although the table has
        // two colours.
        s.frames.push_back(GifFrame{0, 0, 2, 1, {}, -1, false, Rgba({3, 1})});
        cases.push_back({"an index beyond the table stays clear", s, Rgba({0, 0, 0, 0, 2, 2, 2, 255})});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = DecodeGif(EncodeGif(c.layout));
        ASSERT_TRUE(d.ok);
        // The result takes the size of the screen, not of the frame, which differs in the 3 x 3
        // case.
        EXPECT_EQ(d.width, c.layout.width);
        EXPECT_EQ(d.height, c.layout.height);
        EXPECT_EQ(d.pixels, c.expected);
    }
}

TEST(GifDecode, AllFramesAreComposedOverWhatTheFrameBeforeLeft) {
    GifLayout s;
    s.width = 2;
    s.height = 1;
    s.globalColours = kGlobal;
    // Starts the canvas as red, green. The later frames each cover part of it or dispose of
    // themselves, so an error in one step shows in the frames after it.
    s.frames.push_back(GifFrame{0, 0, 2, 1, {}, -1, false, Rgba({0, 1})});
    // Cleared to the background (disposal 2) after it shows.
    s.frames.push_back(GifFrame{1, 0, 1, 1, {}, -1, false, Rgba({2}), 2});
    // The canvas before it comes back (disposal 3) after it shows.
    s.frames.push_back(GifFrame{0, 0, 1, 1, {}, -1, false, Rgba({1}), 3});
    // A transparent pixel over the cleared place keeps its colour with alpha 0.
    s.frames.push_back(GifFrame{0, 0, 2, 1, {}, 3, false, Rgba({3, 3})});
    const Bytes file = EncodeGif(s);
    int32_t w = 0, h = 0, count = 0;
    // The frames come back to back in one block, each a full canvas, with their number in count.
    uint8_t* px = GIF_LoadFramesFromMemory(file.data(), file.size(), &w, &h, &count);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    ASSERT_EQ(count, 4);
    // Four frames of two pixels at 4 bytes make 32 bytes. In the last frame the transparent index
    // lies over red and over the cleared place: the red stays opaque, while the cleared pixel
    // takes {1, 2, 3} with alpha 0.
    EXPECT_EQ(Bytes(px, px + 4 * 2 * 4), Rgba({200, 0, 0, 255, 0, 200, 0, 255,   // as drawn
                                               200, 0, 0, 255, 0, 0, 200, 255,   // blue over green
                                               0, 200, 0, 255, 0, 0, 0, 0,       // blue cleared
                                               200, 0, 0, 255, 1, 2, 3, 0}));    // red back
    // One call returns the whole block, since the frames are not separate allocations.
    MemFree(px);
    // The first frame alone, as the single-image decoder gives it.
    EXPECT_EQ(DecodeGif(file).pixels, Rgba({200, 0, 0, 255, 0, 200, 0, 255}));
}

TEST(GifDecode, WithoutAnyColourTableTheImageStaysClear) {
    GifLayout s;
    s.width = 2;
    s.height = 1;
    // Exactly two colours, so the table in the file is 2 * 3 = 6 bytes long, the length erased
    // below.
    s.globalColours = {{1, 1, 1}, {2, 2, 2}};
    s.frames.push_back(GifFrame{0, 0, 2, 1, {}, -1, false, Rgba({1, 0})});
    Bytes file = EncodeGif(s);
    // Drop the global table (flag bit and its 2 entries) from the screen descriptor.
    ASSERT_EQ(file[10] & 0x87, 0x80);
    // The top bit of byte 10 announces the global table. If it stayed set, the decoder would read
    // the bytes of the image that follows as colours.
    file[10] &= 0x7F;
    // The table begins after the 6-byte signature and the 7-byte screen descriptor, at offset 13.
    file.erase(file.begin() + 13, file.begin() + 13 + 6);
    Decoded d = DecodeGif(file);
    ASSERT_TRUE(d.ok);
    // Two pixels of four zero bytes: with no colours to look up, even alpha stays 0, and the
    // decode still counts as a success.
    EXPECT_EQ(d.pixels, Bytes(8, 0));
}

TEST(GifDecode, DamagedFilesGiveNullWithTheLibrarysReason) {
    GifLayout s;
    s.width = 8;
    s.height = 8;
    s.globalColours = kGlobal;
    s.frames.push_back(GifFrame{0, 0, 8, 8, {}, -1, false, Bytes(64, 3)});
    const Bytes good = EncodeGif(s);
    // Keeps the 13 bytes of signature and screen descriptor and the 8 * 3 bytes of colours, 37 in
    // total.
    Bytes noFrames(good.begin(), good.begin() + 13 + 3 * 8);
    // 0x3B is the GIF trailer, so this file ends properly and fails for having no image, not for
    // being cut short.
    noFrames.push_back(0x3B);
    Bytes zeroScreen = good;
    // Bytes 6 and 7 are the screen width, low byte first. The height and the 8 x 8 frame stay as
    // they were.
    zeroScreen[6] = zeroScreen[7] = 0;
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"not a GIF", Rgba({'G', 'I', 'F', '7'})},
        {"cut in the screen", Bytes(good.begin(), good.begin() + 9)},
        {"cut in the raster", Bytes(good.begin(), good.end() - 8)},
        {"no image", noFrames},
        {"zero-sized screen", zeroScreen},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        LineConsole console(&g_DebugConsole);
        EXPECT_FALSE(DecodeGif(file).ok);
        // Exactly one line is allowed. The size is asserted before lines[0] is read, which would
        // be out of range on an empty list.
        ASSERT_EQ(console.lines.size(), 1u);
        // rfind from position 0 returns 0 just when the line starts with the prefix. The reason
        // after it is the library's wording and is not compared.
        EXPECT_EQ(console.lines[0].rfind("GIF_LoadFromMemory :: ", 0), 0u) << console.lines[0];
    }
}

// ---- JPEG ----

void ExpectNear(const Bytes& got, const Bytes& want, int tolerance) {
    // The sizes must match before the loop indexes both vectors. A failed assertion returns from
    // this helper, so a bad image reports its first wrong byte and not hundreds.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_NEAR(got[i], want[i], tolerance) << "byte " << i;
    }
}

TEST(JpegDecode, ComponentsArePackedIntoFourBytesWithinTheCodecsTolerance) {
    // Small enough that the gradients below stay within a byte: x * 10 reaches 150, y * 20 reaches
    // 140 and the grey 15 * 8 + 7 * 4 = 148, so no sample wraps into a sharp edge.
    const int w = 16, h = 8;
    struct Case {
        const char* name;
        int components;
        bool progressive;
        std::function<Bytes(int, int)> sample;    // the samples of pixel (x, y)
        std::function<Bytes(const Bytes&)> rgba;  // what that pixel decodes to
    };
    const Case cases[] = {
        {"grey gives opaque grey", 1, false, [](int x, int y) { return Rgba({x * 8 + y * 4}); },
         [](const Bytes& s) { return Rgba({s[0], s[0], s[0], 255}); }},
        {"rgb", 3, false, [](int x, int y) { return Rgba({x * 10, y * 20, 128}); },
         [](const Bytes& s) { return Rgba({s[0], s[1], s[2], 255}); }},
        {"progressive rgb", 3, true, [](int x, int y) { return Rgba({x * 10, y * 20, 128}); },
         [](const Bytes& s) { return Rgba({s[0], s[1], s[2], 255}); }},
        {"four components are copied as they are", 4, false, [](int x, int y) { return Rgba({x * 10, y * 20, 60, 200}); },
         [](const Bytes& s) { return s; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes samples, expected;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Both vectors grow from the same sample, row by row, so byte positions in
                // expected match those of the decoded image whatever the component count.
                const Bytes s = c.sample(x, y);
                samples.insert(samples.end(), s.begin(), s.end());
                const Bytes p = c.rgba(s);
                expected.insert(expected.end(), p.begin(), p.end());
            }
        }
        // Quality 100 keeps the coding loss small, so the tolerance can be tight enough to notice
        // swapped channels.
        Decoded d = DecodeJpeg(EncodeJpeg(w, h, c.components, samples, 100, c.progressive));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, w);
        EXPECT_EQ(d.height, h);
        ExpectNear(d.pixels, expected, 12);
        // The grey level may be off by the tolerance, but the three colour bytes repeat one
        // decoded sample, so they must agree exactly, and alpha is no coded value at all.
        if (c.components == 1) {
            for (size_t i = 0; i < d.pixels.size(); i += 4) {
                EXPECT_EQ(d.pixels[i], d.pixels[i + 1]);
                EXPECT_EQ(d.pixels[i], d.pixels[i + 2]);
                EXPECT_EQ(d.pixels[i + 3], 255);
            }
        }
    }
}

// A failed decode raises a script exception, so these tests run on the virtual machine's fixture.
class JpegErrors : public VmTest {};

std::vector<std::pair<const char*, Bytes>> CorruptJpegs() {
    Bytes samples(32 * 32 * 3);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7);
    const Bytes good = EncodeJpeg(32, 32, 3, samples, 90);
    Bytes badPrecision = good;  // 12-bit samples in the frame header
    // Starts at 2 to pass the start-of-image marker. FF C0 opens a baseline frame header, followed
    // by a 2-byte length, so the sample precision is 4 bytes after the marker.
    for (size_t i = 2; i + 4 < badPrecision.size(); ++i) {
        if (badPrecision[i] == 0xFF && badPrecision[i + 1] == 0xC0) {
            badPrecision[i + 4] = 12;
            break;
        }
    }
    Bytes badHuffman = good;  // a table of more codes than 16-bit lengths allow
    for (size_t i = 2; i + 5 < badHuffman.size(); ++i) {
        if (badHuffman[i] == 0xFF && badHuffman[i + 1] == 0xC4) {
            // After the marker FF C4 come a 2-byte length and a table id, then 16 counts, one per
            // code length from 1 to 16 bits. Setting them to 255 claims 16 * 255 = 4080 codes.
            for (size_t k = 0; k < 16; ++k) badHuffman[i + 5 + k] = 0xFF;
            break;
        }
    }
    return {
        {"not a JPEG", Rgba({0x89, 'P', 'N', 'G', 0, 0, 0, 0})},
        {"empty", {}},
        {"cut in the header", Bytes(good.begin(), good.begin() + 40)},
        {"cut in the scan", Bytes(good.begin(), good.begin() + long(good.size() / 2))},
        {"an unsupported precision", badPrecision},
        {"a damaged Huffman table", badHuffman},
    };
}

TEST_F(JpegErrors, OutsideATryBlockTheLibrarysMessageIsRaisedAfterEverythingIsFreed) {
    for (const auto& [name, file] : CorruptJpegs()) {
        SCOPED_TRACE(name);
        // Capturing begins before the decode, because the message is also printed to stderr on its
        // way out.
        StdCapture err(STDERR_FILENO);
        std::string message;
        try {
            int32_t w = 0, h = 0;
            JPEG_LoadFromMemory(file.data(), file.size(), &w, &h);
            // Reached just when the call returns, so a decode that quietly accepts a corrupt file
            // is reported.
            ADD_FAILURE() << "nothing raised";
        } catch (const KQTXLException& e) {
            message = MemberText(e.m_value, "message");
        }
        const std::string printed = err.Stop();
        EXPECT_FALSE(message.empty());
        // Equality, not a search: the printed text is the raised message once, with a newline and
        // nothing before or after it.
        EXPECT_EQ(printed, message + "\n");
    }
}

TEST_F(JpegErrors, WhileErrorsAreSuppressedTheDecodeAnswersNullAndMarksTheError) {
    for (const auto& [name, file] : CorruptJpegs()) {
        SCOPED_TRACE(name);
        StdCapture err(STDERR_FILENO);
        // Made anew for each file and in force during the decode. There is no try block here, so
        // an exception that still got out would fail the test.
        ErrorSuppressionScope suppress;
        int32_t w = 0, h = 0;
        EXPECT_EQ(JPEG_LoadFromMemory(file.data(), file.size(), &w, &h), nullptr);
        // Null alone would not tell the caller that an error took place; the flag records it in
        // place of the exception.
        EXPECT_TRUE(PendingErrorFlag);
    }
}

}  // namespace
