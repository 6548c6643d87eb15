// The GIF writer: every file it writes is decoded again with giflib. Frames in the fixed palette
// keep exactly their colours' entries and the background outside the image; NeuQuant frames learn
// a palette closer to a photograph than the fixed one; every frame carries the looping block and
// its delay; failed writes and impossible sizes answer -1.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ds/Buffer_Table.h"
#include "sprites/GIF_Writer.h"
#include "sprites/NeuQuant.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Reader {
    const Bytes* bytes;
    size_t at;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int count) {
    Reader* reader = static_cast<Reader*>(gif->UserData);
    const size_t n = std::min(size_t(count), reader->bytes->size() - reader->at);
    std::memcpy(out, reader->bytes->data() + reader->at, n);
    reader->at += n;
    return int(n);
}

// A decoded GIF, closed when the test ends.
struct Decoded {
    GifFileType* gif = nullptr;
    ~Decoded() {
        if (gif) DGifCloseFile(gif, nullptr);
    }
};

class GifWriter : public ::testing::Test {
protected:
    void SetUp() override { FreeAllBuffers(); }
    void TearDown() override {
        GifWriter_Reset();
        FreeAllBuffers();
    }

    // Finishes the GIF and takes its file's bytes (the buffer's used part) out of the buffer.
    static Bytes Finish(int32_t id) {
        const int32_t handle = GifWriter_Finish(id);
        EXPECT_GE(handle, 0);
        IBuffer* buffer = GetBuffer(handle);
        if (!buffer) return {};
        Bytes bytes(buffer->Data(), buffer->Data() + buffer->UsedSize());
        DeleteBuffer(handle);
        return bytes;
    }

    static void Decode(const Bytes& file, Decoded* out) {
        Reader reader{&file, 0};
        int error = 0;
        out->gif = DGifOpen(&reader, ReadBytes, &error);
        ASSERT_NE(out->gif, nullptr) << GifErrorString(error);
        ASSERT_EQ(DGifSlurp(out->gif), GIF_OK) << GifErrorString(out->gif->Error);
        out->gif->UserData = nullptr;
    }

    // The colour of a decoded pixel, red in the low byte.
    static uint32_t Colour(const SavedImage& frame, int32_t at) {
        const GifColorType& c = frame.ImageDesc.ColorMap->Colors[frame.RasterBits[at]];
        return uint32_t(c.Red) | uint32_t(c.Green) << 8 | uint32_t(c.Blue) << 16;
    }
};

TEST_F(GifWriter, FixedPaletteFramesKeepTheirEntriesAndBlocks) {
    // An 8 x 8 image of four quadrants (red, green, blue, white) and a 4 x 2 image placed at
    // (2, 1) of the screen's frame, whose outside keeps the background (white, entry 255).
    std::vector<uint32_t> quadrants(64);
    const uint32_t colours[4] = {0x0000FFu, 0x00FF00u, 0xFF0000u, 0xFFFFFFu};
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) quadrants[size_t(y * 8 + x)] = 0xFF000000u | colours[(y / 4) * 2 + x / 4];
    const std::vector<uint32_t> small(8, 0xFF000000u);

    const int32_t id = GifWriter_Open(8, 8, Gif_FixedPaletteIndex(0xFFFFFFu));
    ASSERT_EQ(id, 0);
    ASSERT_EQ(GifWriter_AddFrame(id, quadrants.data(), 8, 8, 0, 0, 7, false), GifFrameResult::Added);
    ASSERT_EQ(GifWriter_AddFrame(id, small.data(), 4, 2, -2, -1, 300, false), GifFrameResult::Added);
    const Bytes file = Finish(id);
    ASSERT_GE(file.size(), 6u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    EXPECT_FALSE(GifWriter_IsOpen(id));

    Decoded decoded;
    Decode(file, &decoded);
    GifFileType* gif = decoded.gif;
    EXPECT_EQ(gif->SWidth, 8);
    EXPECT_EQ(gif->SHeight, 8);
    EXPECT_EQ(gif->SBackGroundColor, 255);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, 256);
    const int levels[8] = {15, 47, 79, 111, 143, 175, 207, 239}, blues[4] = {31, 95, 159, 223};
    for (int32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(gif->SColorMap->Colors[i].Red, levels[i >> 5]) << i;
        EXPECT_EQ(gif->SColorMap->Colors[i].Green, levels[i >> 2 & 7]) << i;
        EXPECT_EQ(gif->SColorMap->Colors[i].Blue, blues[i & 3]) << i;
    }
    ASSERT_EQ(gif->ImageCount, 2);

    const int expected[4] = {224, 28, 3, 255};
    const SavedImage& first = gif->SavedImages[0];
    ASSERT_NE(first.ImageDesc.ColorMap, nullptr);  // every frame has its own table
    for (int32_t at = 0; at < 64; ++at)
        EXPECT_EQ(first.RasterBits[at], expected[(at / 8 / 4) * 2 + at % 8 / 4]) << at;
    const SavedImage& second = gif->SavedImages[1];
    for (int32_t at = 0; at < 64; ++at) {
        const int32_t x = at % 8, y = at / 8;
        const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
        EXPECT_EQ(second.RasterBits[at], inside ? 0 : 255) << at;
    }

    // Before each image: NETSCAPE2.0 with 1, 0, 0, then the graphic control block with the delay.
    const int delays[2] = {7, 300};
    for (int32_t f = 0; f < 2; ++f) {
        const SavedImage& frame = gif->SavedImages[f];
        ASSERT_EQ(frame.ExtensionBlockCount, 3) << f;
        EXPECT_EQ(frame.ExtensionBlocks[0].Function, APPLICATION_EXT_FUNC_CODE);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(frame.ExtensionBlocks[0].Bytes), 11), "NETSCAPE2.0");
        EXPECT_EQ(frame.ExtensionBlocks[1].Function, CONTINUE_EXT_FUNC_CODE);
        ASSERT_EQ(frame.ExtensionBlocks[1].ByteCount, 3);
        EXPECT_EQ(Bytes(frame.ExtensionBlocks[1].Bytes, frame.ExtensionBlocks[1].Bytes + 3), (Bytes{1, 0, 0}));
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, f, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, delays[f]);
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
        EXPECT_EQ(control.DisposalMode, DISPOSAL_UNSPECIFIED);
    }
}

TEST_F(GifWriter, WithoutFramesTheFileIsTheOlderVersion) {
    // giflib's DGifSlurp refuses a file without images: its screen and table are read alone.
    const Bytes file = Finish(GifWriter_Open(3, 2, 224));
    ASSERT_GE(file.size(), 6u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
    Reader reader{&file, 0};
    int error = 0;
    Decoded decoded;
    decoded.gif = DGifOpen(&reader, ReadBytes, &error);
    ASSERT_NE(decoded.gif, nullptr) << GifErrorString(error);
    EXPECT_EQ(decoded.gif->SWidth, 3);
    EXPECT_EQ(decoded.gif->SHeight, 2);
    EXPECT_EQ(decoded.gif->SBackGroundColor, 224);
    ASSERT_NE(decoded.gif->SColorMap, nullptr);
    EXPECT_EQ(decoded.gif->SColorMap->ColorCount, 256);
    EXPECT_EQ(file.back(), 0x3B);  // the trailer
}

TEST_F(GifWriter, SlotsAreTheLowestFree) {
    EXPECT_EQ(GifWriter_Open(4, 4, 0), 0);
    EXPECT_EQ(GifWriter_Open(4, 4, 0), 1);
    EXPECT_EQ(GifWriter_Open(4, 4, 0), 2);
    Finish(1);
    EXPECT_EQ(GifWriter_Open(4, 4, 0), 1);
    EXPECT_EQ(GifWriter_Open(4, 4, 0), 3);
}

TEST_F(GifWriter, ImpossibleSizesOpenNothing) {
    const struct {
        int32_t width, height, id;
    } cases[] = {
        {0, 5, -1}, {5, 0, -1}, {-3, 5, -1}, {65536, 1, -1}, {1, 65536, -1}, {65535, 65535, -1}, {65535, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GifWriter_Open(c.width, c.height, 0), c.id) << c.width << " x " << c.height;
        if (c.id >= 0) Finish(c.id);
    }
}

TEST_F(GifWriter, AFailedWriteAnswersMinusOne) {
    // The output buffer vanished under the writer (a script deleted its handle): the file cannot be
    // written whole, so the GIF gives no buffer, and its slot is free again.
    const int32_t id = GifWriter_Open(4, 4, 0);
    ASSERT_TRUE(GetBuffer(0));
    DeleteBuffer(0);
    EXPECT_EQ(GifWriter_Finish(id), -1);
    EXPECT_FALSE(GifWriter_IsOpen(id));
    EXPECT_EQ(GifWriter_Open(4, 4, 0), id);
}

TEST_F(GifWriter, NeuQuantNeedsEnoughPixels) {
    const std::vector<uint32_t> pixels(50 * 50, 0xFF0080FFu);
    const int32_t small = GifWriter_Open(20, 20, 0);
    EXPECT_EQ(GifWriter_AddFrame(small, pixels.data(), 50, 50, 0, 0, 1, true), GifFrameResult::TooSmall);
    EXPECT_EQ(GifWriter_AddFrame(small, pixels.data(), 50, 50, 0, 0, 1, false), GifFrameResult::Added);
    const int32_t enough = GifWriter_Open(50, 50, 0);
    EXPECT_EQ(GifWriter_AddFrame(enough, pixels.data(), 50, 50, 0, 0, 1, true), GifFrameResult::Added);
    Decoded a, b;
    Decode(Finish(small), &a);
    EXPECT_EQ(a.gif->ImageCount, 1);
    Decode(Finish(enough), &b);
    ASSERT_EQ(b.gif->ImageCount, 1);
    EXPECT_EQ(Colour(b.gif->SavedImages[0], 0), 0x0080FFu);
}

TEST_F(GifWriter, NeuQuantBeatsTheFixedPaletteOnAPhotograph) {
    // Smooth shading with texture and a few exact blacks and whites, like a photograph.
    constexpr int32_t kSize = 256;
    std::vector<uint32_t> image(size_t(kSize * kSize));
    srand(5);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            const double shade = 0.5 + 0.5 * std::sin(x / 23.0) * std::cos(y / 31.0);
            const int32_t noise = rand() % 9 - 4;
            const int32_t r = std::clamp(int32_t(40 + 150 * shade) + noise, 0, 255);
            const int32_t g = std::clamp(int32_t(90 + 70 * shade + y / 8) + noise, 0, 255);
            const int32_t b = std::clamp(int32_t(60 + x / 3) + noise, 0, 255);
            image[size_t(y * kSize + x)] = 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
        }
    for (int32_t i = 0; i < 64; ++i) {
        image[size_t(i * 997 % (kSize * kSize))] = 0xFF000000u;
        image[size_t((i * 1999 + 7) % (kSize * kSize))] = 0xFFFFFFFFu;
    }
    double error[2] = {0, 0};
    for (int32_t learned = 0; learned < 2; ++learned) {
        const int32_t id = GifWriter_Open(kSize, kSize, 0);
        ASSERT_EQ(GifWriter_AddFrame(id, image.data(), kSize, kSize, 0, 0, 4, learned == 1), GifFrameResult::Added);
        Decoded decoded;
        Decode(Finish(id), &decoded);
        ASSERT_EQ(decoded.gif->ImageCount, 1);
        const SavedImage& frame = decoded.gif->SavedImages[0];
        for (int32_t at = 0; at < kSize * kSize; ++at) {
            const uint32_t want = image[size_t(at)] & 0xFFFFFFu, got = Colour(frame, at);
            for (int32_t shift = 0; shift < 24; shift += 8)
                error[learned] += std::abs(int32_t(want >> shift & 0xFF) - int32_t(got >> shift & 0xFF));
            if (learned && (want == 0 || want == 0xFFFFFFu)) {
                EXPECT_EQ(got, want) << at;
            }
        }
    }
    EXPECT_LT(error[1], error[0] / 2) << "NeuQuant " << error[1] << ", fixed " << error[0];
}

}  // namespace
