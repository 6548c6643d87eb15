/*
 * Checks the layout of the built-in image table, the test for whether a pointer lies inside it,
 * and the pixels of its particle shapes and font. The table begins with a count, then one pair of
 * 32-bit words per image, size and offset, with offsets measured from the start of the table.
 * Images 0 to 15 are raw texels behind a 16-byte header; 16 and 17 are whole PNG files. Lookups
 * use the table last given to EmbeddedImages_SetTable, so the fixture installs the real one before
 * each test and clears it afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/EmbeddedImages.h"
#include "platform/MemoryManager.h"

namespace {

// Copies the bytes because p need not be aligned for a 32-bit read. The value is taken in the
// host's byte order.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

class EmbeddedImagesTest : public ::testing::Test {
protected:
    void SetUp() override { EmbeddedImages_SetTable(g_EmbeddedImageTable); }
    void TearDown() override { EmbeddedImages_SetTable(nullptr); }
};

}  // namespace

TEST_F(EmbeddedImagesTest, TableLayout) {
    const uint8_t* table = g_EmbeddedImageTable;
    ASSERT_EQ(U32(table), 18u);
    ASSERT_EQ(EmbeddedImages_Count(), 18);
    // The count and 18 pairs take 148 bytes, and the next multiple of 128 is 256, where image 0
    // must start.
    uint32_t previousEnd = 4 + 8 * 18;
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        uint32_t size = U32(table + 4 + 8 * i);
        uint32_t offset = U32(table + 8 + 8 * i);
        EXPECT_EQ(offset % 128, 0u);
        // Each image starts at or after the end of the one before, so the images are in ascending
        // order and do not overlap.
        EXPECT_GE(offset, i == 0 ? 256u : previousEnd);
        if (i == 0) {
            EXPECT_EQ(offset, 256u);
        }
        previousEnd = offset + size;
        uint32_t gotSize = 0;
        EXPECT_EQ(EmbeddedImages_GetData(i, &gotSize), table + offset);
        EXPECT_EQ(gotSize, size);

        const uint8_t* blob = table + offset;
        if (i <= 15) {
            ASSERT_EQ(std::memcmp(blob, "RAW ", 4), 0);
            uint32_t width = i == 15 ? 256 : 64;
            uint32_t height = i == 15 ? 128 : 64;
            EXPECT_EQ(U32(blob + 4), width);
            EXPECT_EQ(U32(blob + 8), height);
            EXPECT_NE(U32(blob + 12), 1u);  // 32-bit texels
            // 64 x 64 gives 16400 bytes and 256 x 128 gives 131088.
            EXPECT_EQ(size, 16 + width * height * 4);
        } else {
            // The least a PNG can hold here: the 8-byte signature, a 25-byte IHDR chunk and a
            // 12-byte IEND chunk.
            ASSERT_GE(size, 8u + 25 + 12);
            EXPECT_EQ(std::memcmp(blob, "\x89PNG\r\n\x1a\n", 8), 0);
            // The chunk type follows the signature and a 4-byte chunk length.
            EXPECT_EQ(std::memcmp(blob + 12, "IHDR", 4), 0);
            EXPECT_EQ(std::memcmp(blob + size - 8, "IEND", 4), 0);  // the whole file, nothing after
        }
    }
    // The table may be larger than its last image's end, but no image may pass the table's size.
    EXPECT_LE(previousEnd, g_EmbeddedImageTableSize);
}

TEST_F(EmbeddedImagesTest, ContainsCoversTheWholeExtent) {
    uint32_t size0 = 0, size17 = 0;
    const uint8_t* image0 = EmbeddedImages_GetData(0, &size0);
    const uint8_t* image17 = EmbeddedImages_GetData(17, &size17);
    ASSERT_TRUE(image0 && image17);
    uint64_t sumOfSizes = 0;
    for (int i = 0; i < 18; ++i) {
        uint32_t size = 0;
        EmbeddedImages_GetData(i, &size);
        sumOfSizes += size;
    }
    // The last image ends past the sum of the sizes, so a sum would cut its tail off.
    ASSERT_LT(sumOfSizes, uint64_t(image17 + size17 - g_EmbeddedImageTable));

    EXPECT_TRUE(EmbeddedImages_Contains(g_EmbeddedImageTable));
    EXPECT_TRUE(EmbeddedImages_Contains(image0));
    EXPECT_TRUE(EmbeddedImages_Contains(image17));
    EXPECT_TRUE(EmbeddedImages_Contains(image17 + size17 - 1));
    EXPECT_FALSE(EmbeddedImages_Contains(image17 + size17));
    // The address is stepped back as an integer, because forming a pointer before the start of an
    // array is undefined in C++.
    EXPECT_FALSE(EmbeddedImages_Contains(
        reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(g_EmbeddedImageTable) - 1)));
    EXPECT_FALSE(EmbeddedImages_Contains(nullptr));

    void* heap = MemAlloc(64, MEM_SITE, true);
    EXPECT_FALSE(EmbeddedImages_Contains(heap));
    MemFree(heap);
}

TEST(EmbeddedImages, ExtentIsTheFurthestImageNotTheLastListed) {
    alignas(4) uint8_t table[128] = {};
    // Image 0 covers bytes 96 to 111 and image 1, listed last, covers 32 to 47. Taking the end
    // from the last entry would stop at 48 and leave byte 111 outside.
    const uint32_t directory[] = {2, /*image 0*/ 16, 96, /*image 1*/ 16, 32};
    std::memcpy(table, directory, sizeof(directory));
    EmbeddedImages_SetTable(table);
    EXPECT_TRUE(EmbeddedImages_Contains(table + 111));
    EXPECT_FALSE(EmbeddedImages_Contains(table + 112));

    // Also needed because table is local and must not stay registered after the test returns.
    EmbeddedImages_SetTable(nullptr);  // forgotten: nothing is inside, nothing can be made
    EXPECT_FALSE(EmbeddedImages_Contains(table));
    EXPECT_EQ(EmbeddedImages_Count(), 0);
}

// The particle shapes: white texels, the shape in alpha, within its extent and at its peak.
TEST_F(EmbeddedImagesTest, ParticleShapesFillTheirExtents) {
    struct Shape {
        int x0, y0, x1, y1, peak;
    };
    const Shape shapes[14] = {
        {30, 30, 34, 34, 255}, {3, 3, 60, 59, 255}, {3, 3, 60, 60, 255}, {4, 27, 59, 37, 255},
        {8, 5, 58, 56, 222},   {4, 4, 59, 59, 206}, {4, 4, 59, 59, 239}, {2, 2, 61, 61, 239},
        {0, 0, 63, 63, 255},   {4, 3, 55, 57, 255}, {1, 1, 62, 62, 255}, {0, 0, 62, 61, 92},
        {2, 0, 63, 63, 206},   {6, 3, 57, 60, 255},
    };
    for (int k = 0; k < 14; ++k) {
        SCOPED_TRACE(k);
        // Shape k is image k + 1, and its texels start after the 16-byte header.
        const uint8_t* pixels = EmbeddedImages_GetData(k + 1, nullptr) + 16;
        // The box starts inside out, so the first texel with any alpha sets all four edges. A
        // fully transparent image would keep 64 and -1 and fail the comparisons.
        int x0 = 64, y0 = 64, x1 = -1, y1 = -1, peak = 0, count = 0;
        bool white = true;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const uint8_t* texel = pixels + (y * 64 + x) * 4;
                // Tested before transparent texels are skipped, so those must be white too.
                white = white && texel[0] == 255 && texel[1] == 255 && texel[2] == 255;
                if (!texel[3]) continue;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                peak = std::max(peak, int(texel[3]));
                ++count;
            }
        }
        EXPECT_TRUE(white);
        EXPECT_EQ(x0, shapes[k].x0);
        EXPECT_EQ(y0, shapes[k].y0);
        EXPECT_EQ(x1, shapes[k].x1);
        EXPECT_EQ(y1, shapes[k].y1);
        EXPECT_EQ(peak, shapes[k].peak);
        if (k == 0) {
            // The box from 30 to 34 has 25 texels, so its edges alone would not settle how many
            // are filled.
            EXPECT_EQ(count, 13);
        }
    }
}

TEST_F(EmbeddedImagesTest, FontGlyphsStayInTheirBoxes) {
    const uint8_t* pixels = EmbeddedImages_GetData(kBuiltinFontImage, nullptr) + 16;
    for (int code = 0; code < 256; ++code) {
        int cellX = (code % kBuiltinFontColumns) * kBuiltinFontCellWidth;
        int cellY = (code / kBuiltinFontColumns) * kBuiltinFontCellHeight;
        // Cells run left to right, then down. Codes whose row would start below the 128-texel
        // image are not checked.
        if (cellY >= 128) break;
        int inside = 0, outside = 0;
        for (int y = 0; y < kBuiltinFontCellHeight; ++y) {
            for (int x = 0; x < kBuiltinFontCellWidth; ++x) {
                // The image is 256 texels wide with 4 bytes each, and + 3 picks the alpha byte.
                if (!pixels[((cellY + y) * 256 + cellX + x) * 4 + 3]) continue;
                bool inBox = x < kBuiltinFontGlyphWidth - 1 && y < kBuiltinFontGlyphHeight;
                (inBox ? inside : outside)++;
            }
        }
        EXPECT_EQ(outside, 0) << code;  // a blank column to the right keeps glyphs apart
        // Codes 33 to 126 must have some ink; the space and the other codes reached must be blank.
        EXPECT_EQ(inside > 0, code > 32 && code < 127) << code;
    }
}
