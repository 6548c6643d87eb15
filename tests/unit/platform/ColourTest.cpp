/*
 * Checks conversion between packed colours and HSV, blending of two colours, and the three-byte
 * RGB form. A packed colour holds red in its low byte, green in the next and blue in the third,
 * and the functions that return one leave the top byte 0. Hue, saturation and value all run from 0
 * to 255.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Colour.h"

TEST(Colour, ToHSV) {
    struct Case {
        uint32_t colour;
        // Hue is degrees times 255 / 360: green at 120 gives 85, blue at 240 gives 170, magenta at
        // 300 gives 212.5.
        float h, s, v;
    } cases[] = {
        {0x0000FF, 0, 255, 255},      {0xFF0000, 170, 255, 255}, {0x00FF00, 85, 255, 255},
        {0x000000, 0, 0, 0},          {0xFFFFFF, 0, 0, 255},     {0x808080, 0, 0, 128},
        {0xFF00FF, 212.5f, 255, 255},  // magenta: 300 degrees, reached through a negative hue
        {0xFF0000FF, 0, 255, 255},     // the top byte is ignored
    };
    for (const Case& c : cases) {
        HSV hsv = ColourToHSV(c.colour);
        EXPECT_FLOAT_EQ(hsv.h, c.h) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(hsv.s, c.s) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(hsv.v, c.v) << std::hex << c.colour;
    }
}

TEST(Colour, FromHSV) {
    struct Case {
        float h, s, v;
        uint32_t colour;
    } cases[] = {
        {0, 255, 255, 0x0000FF},     {255, 255, 255, 0x0000FF},  // hue 255 is hue 0
        {170, 255, 255, 0xFF0000},   {85, 255, 255, 0x00FF00},     {0, 0, 128, 0x808080},
        {42.5f, 255, 255, 0x00FFFF}, {127.5f, 255, 255, 0xFFFF00}, {212.5f, 255, 255, 0xFF00FF},
        {0, 255, 0, 0x000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HSVToColour(HSV{c.h, c.s, c.v}), c.colour) << c.h << "," << c.s << "," << c.v;
}

TEST(Colour, HSVRoundTripsEveryChannelLevel) {
    // 15, 17 and 51 all divide 255, so each channel includes both 0 and 255. That makes 18 * 16 *
    // 6 = 1728 colours.
    for (uint32_t r = 0; r < 256; r += 15)
        for (uint32_t g = 0; g < 256; g += 17)
            for (uint32_t b = 0; b < 256; b += 51) {
                uint32_t colour = r | g << 8 | b << 16;
                EXPECT_EQ(HSVToColour(ColourToHSV(colour)), colour) << std::hex << colour;
            }
}

TEST(Colour, MakeHSVClamps) {
    // One argument for each case: below the range goes to 0, above it to 255, and NaN to 0.
    HSV hsv = MakeHSV(-5, 300, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(hsv.h, 0.0f);
    EXPECT_EQ(hsv.s, 255.0f);
    EXPECT_EQ(hsv.v, 0.0f);
    // Filling HSV directly bypasses MakeHSV's clamping. Only the clear top byte is required here,
    // not a particular colour.
    EXPECT_EQ(HSVToColour(HSV{std::nanf(""), 255, 255}) >> 24, 0u);  // defined for any triple
    EXPECT_EQ(HSVToColour(HSV{-40, 255, 255}) >> 24, 0u);
}

TEST(Colour, MergeRoundsHalvesToEvenAndDoesNotClamp) {
    struct Case {
        uint32_t a, b;
        // The weight of b: each channel is a + (b - a) * amount, so 1 and 3 at 0.75 give 2.5.
        // Values outside 0 to 1 extrapolate.
        float amount;
        uint32_t result;
    } cases[] = {
        {0x000000, 0xFFFFFF, 0.5f, 0x808080},   // 127.5 rounds to 128
        {0x000001, 0x000003, 0.25f, 0x000002},  // 1.5 rounds to 2
        {0x000001, 0x000003, 0.75f, 0x000002},  // 2.5 rounds to 2
        {0x102030, 0x405060, 0.0f, 0x102030},     {0x102030, 0x405060, 1.0f, 0x405060},
        {0xFF102030, 0xFF405060, 1.0f, 0x405060},  // the top byte is 0
        {0x000000, 0x000080, 2.0f, 0x000000},      // 256 keeps its low 8 bits
        {0x000000, 0x000001, -1.0f, 0x0000FF},     // -1 keeps its low 8 bits
        {0x0000FF, 0xFF0000, 0.5f, 0x800080},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergeColour(c.a, c.b, c.amount), c.result)
            << std::hex << c.a << " " << c.b << " " << c.amount;
    EXPECT_EQ(MergeColour(0x123456, 0x654321, std::numeric_limits<float>::infinity()) >> 24, 0u);
}

TEST(Colour, RGBBytes) {
    uint8_t out[3] = {};
    SetRGBBytes(1, 2, 3, out);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 1);
    // out[0] becomes the highest of the three bytes, so the first argument, stored last, ends up
    // in the low byte where red belongs.
    EXPECT_EQ(RGBBytesToInt(out), 0x030201u);
}
