// CPU-side bitmaps: TBitmap geometry and blocks, the loader's copies, BMP streams, and the 32-bit
// image's conversions (background removal, edge smoothing), cuts, rescales and alpha edits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/Stream.h"
#include "sprites/CBitmap32.h"
#include "sprites/TBitmap.h"

namespace {

using Words = std::vector<uint32_t>;

// An invalid image gives a null pixel pointer and a valid image of zero width gives a zero
// product, so both come back as an empty list. Callers that care about the difference check
// IsValid as well.
Words PixelsOf(const CBitmap32& image) {
    const uint32_t* p = image.GetPixels();
    return p ? Words(p, p + size_t(image.GetWidth()) * size_t(image.GetHeight())) : Words();
}

// A TBitmap of the format with its rows written from bytes (rows top first, unpadded).
std::unique_ptr<TBitmap> Bitmap(int32_t format, int32_t w, int32_t h, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<TBitmap> b(TBitmap::Create());
    // Format, width and height must be set before the first GetScanline call, because that call
    // creates the block from them and a later size change does not enlarge it.
    b->SetFormat(format);
    b->SetWidth(w);
    b->SetHeight(h);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        b->GetScanline(y, &row, &stride);
        // The stride doubles as the source step, so bytes must hold h rows of exactly stride
        // bytes: at 24 bits and width 2 the stride is 6 and row 1 starts at byte 6. A bitmap of no
        // width has stride 0 and is skipped, since there is nothing to copy and the pointers may
        // be null.
        if (stride > 0) std::memcpy(row, bytes.data() + size_t(y) * size_t(stride), size_t(stride));
    }
    return b;
}

// A 32-bit bitmap of words (bytes in memory order b0 b1 b2 alpha).
std::unique_ptr<TBitmap> Bitmap32(int32_t w, int32_t h, const Words& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    // The copy relies on a little-endian machine: 0x11223344 lands as 44 33 22 11, which puts the
    // word's top byte, the alpha, last in memory.
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return Bitmap(BITMAP_32BIT, w, h, bytes);
}

std::unique_ptr<CBitmap32> Image(int32_t w, int32_t h, const Words& words) {
    auto bitmap = Bitmap32(w, h, words);
    // This conversion keeps the source's alpha bytes, so tests can state exact words. The
    // temporary bitmap is destroyed on return, so the image must hold pixels of its own.
    return std::unique_ptr<CBitmap32>(CBitmap32::CreateFromBitmapAlpha(bitmap.get(), false, false));
}

// ---- TBitmap ----

TEST(TBitmapTest, StrideFollowsFormatAndWidthWithoutPadding) {
    struct Case {
        int32_t format, width, stride;
    };
    // Widths that do not fill a byte round up: 10 pixels at 1 bit take 2 bytes, and 5 at 4 bits
    // are 20 bits, so 3 bytes. There is no rounding to four bytes as in BMP files, so 5 pixels at
    // 24 bits stay at 15. The unknown format 99 counts as four bytes per pixel.
    const Case cases[] = {
        {BITMAP_1BIT, 16, 2}, {BITMAP_1BIT, 10, 2}, {BITMAP_4BIT, 5, 3},   {BITMAP_8BIT, 5, 5},
        {BITMAP_15BIT, 5, 10}, {BITMAP_16BIT, 5, 10}, {BITMAP_24BIT, 5, 15}, {BITMAP_32BIT, 5, 20},
        {99, 5, 20},           {BITMAP_32BIT, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " width " << c.width);
        std::unique_ptr<TBitmap> b(TBitmap::Create());
        b->SetFormat(c.format);
        b->SetWidth(c.width);
        EXPECT_EQ(b->GetStride(), c.stride);
    }
}

TEST(TBitmapTest, TheFirstScanlineMakesAZeroedBlockWithThePixelOffset) {
    std::unique_ptr<TBitmap> b(TBitmap::Create());
    EXPECT_EQ(b->GetFormat(), BITMAP_32BIT);
    EXPECT_EQ(b->GetBlock(), nullptr);
    b->SetFormat(BITMAP_24BIT);
    b->SetWidth(3);
    b->SetHeight(2);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // The return value is the start of the pixel area whichever row is asked for; the row itself
    // comes back through the first out parameter. With 3 pixels of 3 bytes, row 1 lies 9 bytes
    // further on.
    uint8_t* pixels = b->GetScanline(1, &row, &stride);
    ASSERT_NE(b->GetBlock(), nullptr);
    EXPECT_EQ(b->GetBlockSize(), 9u * 2 + kBitmapPixelOffset);
    uint32_t offset;
    // The block is laid out like a BMP file without its two magic bytes, so the pixel offset sits
    // at 8 here and at 10 in the files Bmp() builds.
    std::memcpy(&offset, b->GetBlock() + 8, 4);
    EXPECT_EQ(offset, kBitmapPixelOffset);
    EXPECT_EQ(pixels, b->GetBlock() + kBitmapPixelOffset);
    EXPECT_EQ(row, pixels + 9);
    EXPECT_EQ(stride, 9);
    for (uint32_t i = kBitmapPixelOffset; i < b->GetBlockSize(); ++i) EXPECT_EQ(b->GetBlock()[i], 0);
    // Rows outside the block are never handed out, even after the size grows.
    b->GetScanline(2, &row, &stride);
    // row still held the pointer from the previous call, so a null here shows that the call itself
    // clears it for a row equal to the height.
    EXPECT_EQ(row, nullptr);
    // Raising the height leaves the existing two-row block in place. Row 40 is within the new
    // height but far beyond the 18 pixel bytes, so the check has to go by the block and not by the
    // height.
    b->SetHeight(50);
    b->GetScanline(40, &row, &stride);
    EXPECT_EQ(row, nullptr);
    b->FreeData();
    EXPECT_EQ(b->GetBlock(), nullptr);
    EXPECT_EQ(b->GetWidth(), 3);
    EXPECT_EQ(b->GetHandle(), 0u);
}

TEST(TBitmapTest, AssignCopiesTheBlockAndGeometry) {
    auto source = Bitmap(BITMAP_24BIT, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    std::unique_ptr<TBitmap> copy(TBitmap::Create());
    copy->Assign(source.get());
    EXPECT_EQ(copy->GetWidth(), 2);
    EXPECT_EQ(copy->GetHeight(), 2);
    EXPECT_EQ(copy->GetFormat(), BITMAP_24BIT);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    copy->GetScanline(1, &row, &stride);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(stride, 6);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{7, 8, 9, 10, 11, 12}));
    // The copy needs a block of its own; with a shared one, a write through either bitmap would
    // show in the other.
    EXPECT_NE(copy->GetBlock(), source->GetBlock());
}

TEST(BitmapLoaderTest, OneImageCopiedIntoEachBitmapItHandsOut) {
    const Words px = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00, 0x01020304, 0x05060708};
    std::unique_ptr<BitmapLoader> loader(BitmapLoader::Create(px.data(), 3, 2));
    EXPECT_FALSE(loader->GetFlag());
    ASSERT_EQ(loader->GetCount(), 1);
    EXPECT_EQ(loader->GetBitmap(1), nullptr);
    EXPECT_EQ(loader->GetBitmap(-1), nullptr);
    // The caller owns each bitmap the loader hands out, hence the unique_ptr. An index outside the
    // count gives null instead.
    std::unique_ptr<IBitmap> bitmap(loader->GetBitmap(0));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 3);
    EXPECT_EQ(bitmap->GetHeight(), 2);
    EXPECT_EQ(bitmap->GetFormat(), BITMAP_32BIT);
    std::unique_ptr<CBitmap32> image(CBitmap32::CreateFromBitmapAlpha(bitmap.get(), false, false));
    EXPECT_EQ(PixelsOf(*image), px);
    // The information header is there for whoever reads the block as a BMP.
    const uint8_t* block = static_cast<TBitmap*>(bitmap.get())->GetBlock();
    uint32_t headerSize, width, height;
    uint16_t planes, bits;
    // The header fields are read with memcpy at fixed byte positions. The information header
    // starts at 12, two bytes lower than in a BMP file, and its first field is its own length, 40.
    std::memcpy(&headerSize, block + 12, 4);
    std::memcpy(&width, block + 16, 4);
    std::memcpy(&height, block + 20, 4);
    std::memcpy(&planes, block + 24, 2);
    std::memcpy(&bits, block + 26, 2);
    EXPECT_EQ(headerSize, 40u);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(bits, 32);

    // Create still returns a loader for impossible sizes, but one with no images. 0x10000 x
    // 0x10000 is 2^32 pixels, which wraps to 0 in 32-bit arithmetic. px holds only six words, so
    // the size must be refused before anything is copied.
    for (auto [w, h] : {std::pair{0, 2}, {3, -1}, {0x10000, 0x10000}}) {
        std::unique_ptr<BitmapLoader> none(BitmapLoader::Create(px.data(), w, h));
        EXPECT_EQ(none->GetCount(), 0);
        EXPECT_EQ(none->GetBitmap(0), nullptr);
    }
}

// ---- BMP streams ----

std::vector<uint8_t> Bmp(int32_t w, int32_t h, uint16_t bits, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& rows) {
    // 54 bytes are the 14-byte file header plus the 40-byte information header. The rows are
    // appended as given, so the caller supplies them already padded to four bytes and in file
    // order.
    std::vector<uint8_t> f(54);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(f.data() + at, &v, 2); };
    f[0] = 'B';
    f[1] = 'M';
    // Pixels start after the palette: two entries of four bytes move them from 54 to 62.
    put32(10, uint32_t(54 + palette.size()));
    put32(14, 40);
    put32(18, uint32_t(w));
    // A negative height keeps its two's complement bits through the cast, which is how a BMP marks
    // rows stored top first.
    put32(22, uint32_t(h));
    put16(26, 1);
    put16(28, bits);
    put32(46, uint32_t(palette.size() / 4));
    f.insert(f.end(), palette.begin(), palette.end());
    f.insert(f.end(), rows.begin(), rows.end());
    // The file size is written last because it is known only once the palette and rows are
    // appended.
    put32(2, uint32_t(f.size()));
    return f;
}

std::unique_ptr<CStream> StreamOf(const std::vector<uint8_t>& bytes) {
    auto s = std::make_unique<CStream>(int64_t(bytes.size()));
    // Copying straight into the buffer does not move the stream's position, so a reader begins at
    // the first byte. An empty vector may have a null data pointer and is skipped.
    if (!bytes.empty()) std::memcpy(s->GetBuffer(), bytes.data(), bytes.size());
    return s;
}

TEST(TBitmapTest, BmpStreamsComeOutTopRowFirst) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int32_t format, width, height;
        std::vector<uint8_t> rows;  // what the bitmap holds, top row first
    };
    // In the palette case the indices 1, 0, 7 meet a table of two entries. Index 1 gives 40, 50,
    // 60 and index 0 gives 10, 20, 30, each with alpha 255, while 7 is past the table and becomes
    // opaque black. The last 0 of that row is padding, and the result is a 32-bit bitmap.
    const Case cases[] = {
        // Rows of 2 x 3 bytes padded to 8 in the file, bottom row first.
        {"24-bit", Bmp(2, 2, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}), BITMAP_24BIT, 2, 2,
         {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        {"32-bit top-down", Bmp(1, -2, 32, {}, {1, 2, 3, 4, 5, 6, 7, 8}), BITMAP_32BIT, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"8-bit through the palette", Bmp(3, 1, 8, {10, 20, 30, 0, 40, 50, 60, 0}, {1, 0, 7, 0}), BITMAP_32BIT, 3, 1,
         {40, 50, 60, 255, 10, 20, 30, 255, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TBitmap> b(TBitmap::Create());
        auto stream = StreamOf(c.file);
        ASSERT_TRUE(b->LoadFromStream(stream.get()));
        EXPECT_EQ(b->GetFormat(), c.format);
        EXPECT_EQ(b->GetWidth(), c.width);
        EXPECT_EQ(b->GetHeight(), c.height);
        uint8_t* row = nullptr;
        int32_t stride = 0;
        uint8_t* pixels = b->GetScanline(0, &row, &stride);
        // All rows can be compared in one run from the first row because the bitmap keeps no
        // padding between them.
        EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + c.rows.size()), c.rows);
    }
}

TEST(TBitmapTest, StreamsThatAreNoUsableBmpLeaveTheBitmapUnchanged) {
    const std::vector<uint8_t> good = Bmp(2, 2, 24, {}, std::vector<uint8_t>(16, 1));
    std::vector<uint8_t> rle = good;
    // Byte 30 begins the compression field, where 0 means plain rows.
    rle[30] = 1;
    std::vector<uint8_t> bits16 = Bmp(2, 2, 16, {}, std::vector<uint8_t>(8, 1));
    std::vector<uint8_t> farOffset = good;
    // 0xF0 puts the pixels at byte 240 of a file that has only 54 + 16 = 70 bytes.
    farOffset[10] = 0xF0;
    // The header asks for 2^32 pixels of four bytes, a size that wraps to 0 in 32 bits. The later
    // case with both sides 2^31-1 needs nearly 2^64 bytes, which overflows a signed 64-bit product
    // too.
    std::vector<uint8_t> huge = Bmp(0x10000, 0x10000, 32, {}, {});
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"no magic", {'P', 'K', 3, 4}},
        {"only the magic", {'B', 'M'}},
        {"cut in the pixels", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"compressed", rle},
        {"16-bit", bits16},
        {"pixels past the end", farOffset},
        {"65536 x 65536", huge},
        {"2^31-1 x 2^31-1", Bmp(0x7FFFFFFF, 0x7FFFFFFF, 32, {}, {})},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        std::unique_ptr<TBitmap> b(TBitmap::Create());
        // Width 5 is a marker: no file here has that width, so finding it afterwards shows that a
        // refused stream did not touch the geometry.
        b->SetWidth(5);
        auto stream = StreamOf(file);
        EXPECT_FALSE(b->LoadFromStream(stream.get()));
        EXPECT_EQ(b->GetWidth(), 5);
        EXPECT_EQ(b->GetBlock(), nullptr);
        // A refused stream is left at its start, so another reader can try it from the first byte.
        EXPECT_EQ(stream->GetPosition(), 0);
    }
}

// ---- CBitmap32 ----

TEST(CBitmap32Test, TheColourConstructorSwapsRedAndBlueAndIsOpaque) {
    CBitmap32 a(2, 1, 0x0000FF);
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(PixelsOf(a), (Words{0xFFFF0000, 0xFFFF0000}));
    // Sizes below 1 are raised to 1, so 0 x -4 becomes a single pixel. The colour's outer bytes
    // trade places and alpha is set: 0x123456 becomes 0xFF563412.
    CBitmap32 b(0, -4, 0x123456);
    EXPECT_EQ(b.GetWidth(), 1);
    EXPECT_EQ(b.GetHeight(), 1);
    EXPECT_EQ(PixelsOf(b), Words{0xFF563412});
    EXPECT_EQ(b.GetData().byteSize, 4);
    EXPECT_EQ(b.GetData().pixels, b.GetPixels());
}

TEST(CBitmap32Test, ConversionsByFormatAndAlpha) {
    // A 32-bit source with alpha 0 everywhere.
    auto clear32 = Bitmap32(2, 1, {0x00112233, 0x00445566});
    auto rgb24 = Bitmap(BITMAP_24BIT, 2, 1, {1, 2, 3, 4, 5, 6});
    auto grey8 = Bitmap(BITMAP_8BIT, 2, 1, {1, 2});
    auto empty32 = Bitmap(BITMAP_32BIT, 0, 3, {});
    struct Case {
        const char* name;
        IBitmap* source;
        bool keepAlpha;
        bool valid;
        Words pixels;
    };
    // For 24-bit sources the first byte becomes the low byte of the word, so 1, 2, 3 gives
    // 0xFF030201. Asking to keep alpha where the format has none makes the image invalid instead
    // of falling back to opaque.
    const Case cases[] = {
        {"32-bit opaque conversion ignores alpha", clear32.get(), false, true, {0xFF112233, 0xFF445566}},
        {"32-bit keeping alpha", clear32.get(), true, true, {0x00112233, 0x00445566}},
        {"24-bit", rgb24.get(), false, true, {0xFF030201, 0xFF060504}},
        {"24-bit cannot keep alpha", rgb24.get(), true, false, {}},
        {"8-bit is not converted", grey8.get(), false, false, {}},
        {"no source", nullptr, false, false, {}},
        {"a bitmap of no width gives a valid empty image", empty32.get(), true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CBitmap32> image(CBitmap32::CreateFromBitmapEx(c.source, false, false, c.keepAlpha));
        // The factory returns an object even for a null or unsupported source; failure shows only
        // in IsValid.
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->IsValid(), c.valid);
        EXPECT_EQ(PixelsOf(*image), c.pixels);
    }
}

TEST(CBitmap32Test, BackgroundRemovalKeysOnTheBottomLeftColourAndBleedsNeighbours) {
    const uint32_t G = 0x00FF00, R = 0x0000FF, B = 0xFF0000;  // as bytes b0 b1 b2 of a 24-bit source
    auto bytes = [](std::initializer_list<uint32_t> colours) {
        std::vector<uint8_t> out;
        for (uint32_t c : colours) {
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c >> 16));
        }
        return out;
    };
    // Row 0: red, key, blue; row 1: key, key, key; bottom-left is the key (0, 255, 0).
    auto source = Bitmap(BITMAP_24BIT, 3, 2, bytes({R, G, B, G, G, G}));
    // Only the four direct neighbours lend their colour: the pixel at (1, 1) touches red and blue
    // diagonally and still keeps the key. Colours do not spread onwards either, because its left
    // neighbour has taken red but has alpha 0 and so does not count as visible. Alpha stays 0 for
    // all key pixels; only their colour changes.
    std::unique_ptr<CBitmap32> image(CBitmap32::CreateFromBitmap(source.get(), true, false));
    // The key pixel between red and blue takes red (left first); below it the pixel with no
    // visible neighbour keeps the key colour.
    EXPECT_EQ(PixelsOf(*image), (Words{0xFF0000FF, 0x000000FF, 0xFFFF0000, 0x000000FF, 0x0000FF00, 0x00FF0000}));
    // Without removal nothing changes, and smoothing alone does nothing.
    std::unique_ptr<CBitmap32> plain(CBitmap32::CreateFromBitmap(source.get(), false, true));
    EXPECT_EQ(PixelsOf(*plain), (Words{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00}));
}

TEST(CBitmap32Test, SmoothingLowersAlphaOncePerTransparentNeighbour) {
    const uint32_t K = 0x00000000;  // bytes 0, 0, 0: the key, from the bottom-left pixel
    const uint32_t O = 0xFF808080;
    struct Case {
        const char* name;
        int32_t w, h;
        Words words;
        size_t probe;
        uint32_t alpha;
    };
    // Each transparent neighbour takes 32 from 255, diagonals included: two leave 255 - 64 = 191
    // and seven leave 255 - 224 = 31. An eighth would go below zero, so the value stays at 31. In
    // each case the bottom-left pixel is K, since that pixel selects the key.
    const Case cases[] = {
        // Transparent to the right and below only.
        {"two neighbours", 2, 2, {O, K, K, O}, 0, 191},
        // Centre of 3 x 3 with seven transparent neighbours and one opaque.
        {"seven neighbours", 3, 3, {O, K, K, K, O, K, K, K, K}, 4, 31},
        {"eight neighbours", 3, 3, {K, K, K, K, O, K, K, K, K}, 4, 31},
        {"no transparent neighbour", 3, 2, {O, O, O, K, O, O}, 2, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = Bitmap32(c.w, c.h, c.words);
        std::unique_ptr<CBitmap32> image(CBitmap32::CreateFromBitmap(source.get(), true, true));
        EXPECT_EQ(PixelsOf(*image)[c.probe] >> 24, c.alpha);
    }
}

TEST(CBitmap32Test, ResizeTakesTheNearestSourcePixel) {
    const uint32_t A = 0xFF000001, B = 0xFF000002, C = 0xFF000003, D = 0xFF000004;
    struct Case {
        int32_t w, h;
        Words pixels;
    };
    // Target x maps to source x * 4 / w, rounded down. For width 2, x = 1 reads source 2, which is
    // C; for width 8, x = 3 reads source 1, which is B.
    const Case cases[] = {
        {2, 1, {A, C}}, {8, 1, {A, A, B, B, C, C, D, D}}, {4, 1, {A, B, C, D}}, {1, 2, {A, A}},
        {0, 1, {A, B, C, D}},  // a size below 1 changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        auto image = Image(4, 1, {A, B, C, D});
        image->Resize(c.w, c.h);
        EXPECT_EQ(PixelsOf(*image), c.pixels);
        EXPECT_EQ(image->GetData().byteSize, int32_t(c.pixels.size() * 4));
    }
    CBitmap32 invalid;
    invalid.Resize(3, 3);
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.GetWidth(), 0);
}

TEST(CBitmap32Test, SubImagesInsideTheSourceOnly) {
    Words words(100);
    // Each pixel carries its own index, y * 10 + x, so a cut's corners tell where it was taken
    // from.
    for (uint32_t i = 0; i < 100; ++i) words[i] = 0xFF000000 | i;
    auto source = Image(10, 10, words);
    struct Case {
        int32_t x, y, w, h;
        bool valid;
    };
    // Rectangles that stick out are refused, not clipped: x 8 with width 3 ends at 11 in a 10-wide
    // source. The width 0x7FFFFFFF would overflow 32 bits once multiplied by the four bytes of a
    // pixel.
    const Case cases[] = {
        {8, 0, 3, 1, false}, {8, 0, 2, 2, true}, {0, 9, 10, 1, true}, {0, 9, 10, 2, false},
        {-1, 0, 2, 2, false}, {0, 0, 0, 2, false}, {0, 0, 0x7FFFFFFF, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        std::unique_ptr<CBitmap32> cut(CBitmap32::CreateSubImage(*source, c.x, c.y, c.w, c.h));
        EXPECT_EQ(cut->IsValid(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(cut->GetPixels(), nullptr);
            continue;
        }
        EXPECT_EQ(PixelsOf(*cut)[0], 0xFF000000u | uint32_t(c.y * 10 + c.x));
        // For the cut at (8, 0) of 2 x 2 the last pixel is (1, 9) in row and column, so index 19.
        EXPECT_EQ(PixelsOf(*cut).back(), 0xFF000000u | uint32_t((c.y + c.h - 1) * 10 + c.x + c.w - 1));
    }
    CBitmap32 invalid;
    std::unique_ptr<CBitmap32> none(CBitmap32::CreateSubImage(invalid, 0, 0, 0, 0));
    EXPECT_FALSE(none->IsValid());
}

TEST(CBitmap32Test, AlphaFromBitmapTakesTheSmallerOfAlphaAndBrightness) {
    struct Case {
        const char* name;
        int32_t ow, oh;
        uint32_t other;
        Words expected;
    };
    // In the mean case (0x30 + 0x60 + 0x90) / 3 is 0x60, which lowers 0xC0 and 0xFF but leaves
    // 0x10 alone. The other image's own alpha is 0 there and plays no part. In the last case the 1
    // x 1 image covers only the top-left pixel, so the other three stay as they were.
    const Case cases[] = {
        {"white keeps alpha", 2, 2, 0xFFFFFFFF, {0xC0112233, 0x10445566, 0xFF778899, 0x00AABBCC}},
        {"black clears", 2, 2, 0xFF000000, {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC}},
        {"mean of the colour bytes", 2, 2, 0x00306090, {0x60112233, 0x10445566, 0x60778899, 0x00AABBCC}},
        {"outside the other keeps alpha", 1, 1, 0xFF000000, {0x00112233, 0x10445566, 0xFF778899, 0x00AABBCC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Image(2, 2, {0xC0112233, 0x10445566, 0xFF778899, 0x00AABBCC});
        auto other = Image(c.ow, c.oh, Words(size_t(c.ow * c.oh), c.other));
        image->AlphaFromBitmap(*other);
        EXPECT_EQ(PixelsOf(*image), c.expected);
    }
}

TEST(CBitmap32Test, OpaqueBoundsCopiesAndBackToTBitmap) {
    // Indices 5 and 6 are (1, 1) and (2, 1). Alpha 1 already counts as opaque, and right and
    // bottom are inclusive, hence the box 1, 1, 2, 1.
    auto image = Image(4, 3, {0, 0, 0, 0, 0, 0xFF000001, 0x01000000, 0, 0, 0, 0, 0});
    SpriteBox box;
    EXPECT_TRUE(image->GetOpaqueBounds(&box));
    EXPECT_EQ((std::vector<int32_t>{box.left, box.top, box.right, box.bottom}), (std::vector<int32_t>{1, 1, 2, 1}));
    auto clear = Image(4, 3, Words(12, 0x00FFFFFF));
    EXPECT_FALSE(clear->GetOpaqueBounds(&box));
    // With nothing opaque the box comes back inverted, left and top at the last column and row and
    // right and bottom at 0, so callers must go by the return value.
    EXPECT_EQ((std::vector<int32_t>{box.left, box.top, box.right, box.bottom}), (std::vector<int32_t>{3, 2, 0, 0}));
    CBitmap32 invalid;
    EXPECT_FALSE(invalid.GetOpaqueBounds(&box));
    // The box still held 3, 2, 0, 0 from the call before, so the zeros show that an invalid image
    // overwrites it too.
    EXPECT_EQ((std::vector<int32_t>{box.left, box.top, box.right, box.bottom}), (std::vector<int32_t>{0, 0, 0, 0}));

    std::unique_ptr<CBitmap32> copy(CBitmap32::Copy(*image));
    EXPECT_EQ(PixelsOf(*copy), PixelsOf(*image));
    EXPECT_NE(copy->GetPixels(), image->GetPixels());
    CBitmap32 assigned(1, 1, 0);
    assigned.Assign(*image);
    EXPECT_EQ(PixelsOf(assigned), PixelsOf(*image));
    // Assigning an invalid image discards the pixels already held, leaving the target invalid as
    // well.
    assigned.Assign(invalid);
    EXPECT_FALSE(assigned.IsValid());
    EXPECT_EQ(std::unique_ptr<CBitmap32>(CBitmap32::Copy(invalid))->IsValid(), false);

    std::unique_ptr<TBitmap> back(image->ToTBitmap());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFormat(), BITMAP_32BIT);
    // The way back has to use the conversion that keeps alpha; the opaque one would turn the clear
    // pixels and the one with alpha 1 into 255.
    std::unique_ptr<CBitmap32> again(CBitmap32::CreateFromBitmapAlpha(back.get(), false, false));
    EXPECT_EQ(PixelsOf(*again), PixelsOf(*image));
    EXPECT_EQ(invalid.ToTBitmap(), nullptr);
}

}  // namespace
