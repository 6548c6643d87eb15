// NeuQuant, the neural-network colour quantiser, with three reserved colours: black (neuron 0),
// white (neuron 1) and the frame's first sampled colour (neuron 2, the background). It learns 256
// colours from one frame of 32-bit pixels (red in the low byte, blue in bits 16-23) by sampling
// one pixel in 30 along a prime step through the frame, then sorts the colours by green and maps
// any colour to the entry of least L1 distance. One instance serves one frame.
#pragma once

#include <cstdint>
#include <vector>

class NeuQuant {
public:
    static constexpr int32_t kNetSize = 256;
    static constexpr int32_t kReserved = 3;
    static constexpr int32_t kSamplingFactor = 30;
    // Frames with fewer pixels than this cannot be learned (the prime step would not fit).
    static constexpr int32_t kMinPixels = 503;

    struct Entry {
        int32_t blue, green, red;
        int32_t neuron;  // the neuron it came from
    };

    // Learns from `pixels` (copied); `count` must be at least kMinPixels.
    NeuQuant(const uint32_t* pixels, int32_t count);

    // The walk's step through a frame of `count` pixels: a prime that does not divide it.
    static int32_t Step(int32_t count);

    // The starting network (before learning): black, white, the background and a grey ramp.
    void Initialise();
    // The learning pass over the frame (Initialise first).
    void Learn();
    // Rounds the network into the colour map, sorted by green, and builds the green index.
    void BuildColourMap();
    // The colour-map position of least L1 distance to the colour (after BuildColourMap).
    int32_t Search(int32_t blue, int32_t green, int32_t red) const;
    int32_t SearchPixel(uint32_t pixel) const {
        return Search(int32_t(pixel >> 16 & 0xFF), int32_t(pixel >> 8 & 0xFF), int32_t(pixel & 0xFF));
    }

    const double* Neuron(int32_t i) const { return m_network[i]; }
    const Entry& ColourMap(int32_t position) const { return m_colourMap[position]; }
    int32_t GreenIndex(int32_t green) const { return m_greenIndex[green]; }

private:
    int32_t Contest(double blue, double green, double red);
    void Move(int32_t neuron, double factor, double blue, double green, double red);

    double m_network[kNetSize][3];  // blue, green, red
    Entry m_colourMap[kNetSize];
    int32_t m_greenIndex[256];
    double m_bias[kNetSize];
    double m_frequency[kNetSize];
    std::vector<uint32_t> m_pixels;
};
