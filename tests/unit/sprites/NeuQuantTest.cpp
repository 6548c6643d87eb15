// NeuQuant: the starting network, the prime step of the walk, the colour map sorted by green with
// its green index, and searches that always land on an entry of least L1 distance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "sprites/NeuQuant.h"

namespace {

int32_t L1(const NeuQuant::Entry& e, uint32_t pixel) {
    return std::abs(e.red - int32_t(pixel & 0xFF)) + std::abs(e.green - int32_t(pixel >> 8 & 0xFF)) +
           std::abs(e.blue - int32_t(pixel >> 16 & 0xFF));
}

std::vector<uint32_t> RandomPixels(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(count);
    for (uint32_t& p : pixels) p = random() & 0xFFFFFFu;
    return pixels;
}

TEST(NeuQuant, StartsWithBlackWhiteAndAGreyRamp) {
    const std::vector<uint32_t> pixels(600, 0x123456u);
    NeuQuant quantiser(pixels.data(), int32_t(pixels.size()));
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(quantiser.Neuron(0)[c], 0.0);
        EXPECT_EQ(quantiser.Neuron(1)[c], 255.0);
        EXPECT_EQ(quantiser.Neuron(3)[c], 0.0);
        EXPECT_DOUBLE_EQ(quantiser.Neuron(130)[c], 127.0 * 255.0 / 253.0);
        EXPECT_DOUBLE_EQ(quantiser.Neuron(255)[c], 252.0 * 255.0 / 253.0);
    }
}

TEST(NeuQuant, StepIsThePrimeThatDoesNotDivideTheFrame) {
    const struct {
        int32_t count, step;
    } cases[] = {
        {503, 499}, {1000, 499}, {499 * 500, 491}, {499 * 491, 487}, {499 * 491 * 487, 503},
    };
    for (const auto& c : cases) EXPECT_EQ(NeuQuant::Step(c.count), c.step) << c.count;
}

TEST(NeuQuant, ColourMapIsSortedByGreenWithItsIndex) {
    // Unlearned: the ramp's greens rise one by one, black and the background share green 0.
    const std::vector<uint32_t> flat(600, 0);
    NeuQuant start(flat.data(), int32_t(flat.size()));
    start.BuildColourMap();
    EXPECT_EQ(start.GreenIndex(0), 1);  // the run of green 0 is positions 0 to 2
    EXPECT_EQ(start.ColourMap(255).neuron, 1);

    const std::vector<uint32_t> pixels = RandomPixels(499 * 500, 7);
    NeuQuant quantiser(pixels.data(), int32_t(pixels.size()));
    quantiser.Learn();
    quantiser.BuildColourMap();
    std::vector<bool> seen(NeuQuant::kNetSize, false);
    for (int32_t i = 0; i < NeuQuant::kNetSize; ++i) {
        const NeuQuant::Entry& e = quantiser.ColourMap(i);
        if (i > 0) {
            EXPECT_LE(quantiser.ColourMap(i - 1).green, e.green) << i;
        }
        ASSERT_TRUE(e.neuron >= 0 && e.neuron < NeuQuant::kNetSize);
        EXPECT_FALSE(seen[size_t(e.neuron)]);
        seen[size_t(e.neuron)] = true;
    }
    const int32_t highest = quantiser.ColourMap(255).green;
    for (int32_t g = 0; g < 256; ++g) {
        const int32_t at = quantiser.GreenIndex(g);
        ASSERT_TRUE(at >= 0 && at < NeuQuant::kNetSize) << g;
        if (g > highest) {
            EXPECT_EQ(at, 255) << g;
        } else if (quantiser.ColourMap(at).green != g) {
            // A green no entry has starts at the first entry above it.
            EXPECT_GT(quantiser.ColourMap(at).green, g) << g;
            if (at > 0) {
                EXPECT_LT(quantiser.ColourMap(at - 1).green, g) << g;
            }
        }
    }
}

TEST(NeuQuant, SearchFindsAnEntryOfLeastDistance) {
    const std::vector<uint32_t> pixels = RandomPixels(300 * 200, 11);
    NeuQuant quantiser(pixels.data(), int32_t(pixels.size()));
    quantiser.Learn();
    quantiser.BuildColourMap();
    for (uint32_t pixel : RandomPixels(5000, 12)) {
        int32_t least = 1 << 30;
        for (int32_t i = 0; i < NeuQuant::kNetSize; ++i) least = std::min(least, L1(quantiser.ColourMap(i), pixel));
        const int32_t found = quantiser.SearchPixel(pixel);
        ASSERT_TRUE(found >= 0 && found < NeuQuant::kNetSize);
        EXPECT_EQ(L1(quantiser.ColourMap(found), pixel), least) << std::hex << pixel;
    }
}

TEST(NeuQuant, ReservedColoursStayExact) {
    // The first pixel becomes the background neuron; black and white are never moved. Frames
    // below 3,000 pixels learn too (their rate falls after every sample).
    for (size_t count : {size_t(503), size_t(2999), size_t(64 * 64)}) {
        std::vector<uint32_t> pixels = RandomPixels(count, uint32_t(count));
        pixels[0] = 0x336699u;
        NeuQuant quantiser(pixels.data(), int32_t(count));
        quantiser.Learn();
        quantiser.BuildColourMap();
        EXPECT_EQ(L1(quantiser.ColourMap(quantiser.SearchPixel(0x000000u)), 0x000000u), 0) << count;
        EXPECT_EQ(L1(quantiser.ColourMap(quantiser.SearchPixel(0xFFFFFFu)), 0xFFFFFFu), 0) << count;
        EXPECT_EQ(L1(quantiser.ColourMap(quantiser.SearchPixel(0x336699u)), 0x336699u), 0) << count;
    }
}

}  // namespace
