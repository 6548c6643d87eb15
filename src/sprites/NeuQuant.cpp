// The quantiser's learning follows the published NeuQuant: a contest with frequency-biased
// distances picks the neuron that moves towards each sampled pixel, its neighbours within a
// shrinking radius move with it, and the learning rate falls in 100 cycles.
#include "sprites/NeuQuant.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kCycles = 100;
constexpr int32_t kBackground = 2;
constexpr int32_t kLastPosition = NeuQuant::kNetSize - 1;
constexpr int32_t kInitialRadius = 32;
// The radius is held with six fractional bits so that a fall of one thirtieth still registers: 32
// is stored as 2,048, the first fall takes 68, and 1,980 reads back as 30.
constexpr int32_t kRadiusBiasShift = 6;
constexpr int32_t kInitialBiasRadius = kInitialRadius << kRadiusBiasShift;
constexpr int32_t kRadiusDecrement = 30;
constexpr int32_t kInitialAlpha = 1 << 10;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;  // beta x gamma (gamma 1,024)
constexpr double kLargest = 3.4028234663852886e38;

// A radius of 1 counts as 0 because both neighbour limits in Learn are exclusive, so it would move
// nothing.
int32_t RadiusOf(int32_t biasRadius) {
    const int32_t radius = biasRadius >> kRadiusBiasShift;
    return radius <= 1 ? 0 : radius;
}

}  // namespace

NeuQuant::NeuQuant(const uint32_t* pixels, int32_t count) : m_pixels(pixels, pixels + std::max(count, 0)) {
    Initialise();
}

// A prime that does not divide the count shares no factor with it, so the wrapping walk revisits
// no pixel until it has visited them all. For 998 pixels (2 x 499) the step is 491.
int32_t NeuQuant::Step(int32_t count) {
    if (count % 499 != 0) return 499;
    if (count % 491 != 0) return 491;
    if (count % 487 != 0) return 487;
    return 503;
}

void NeuQuant::Initialise() {
    for (int32_t c = 0; c < 3; ++c) {
        m_network[0][c] = 0.0;
        m_network[1][c] = 255.0;
        m_network[kBackground][c] = 0.0;
    }
    for (int32_t i = kReserved; i < kNetSize; ++i) {
        // The ramp runs from 0 at neuron 3 to about 253.99 at neuron 255, so it stops short of the
        // reserved white.
        const double grey = double(i - kReserved) * 255.0 / double(kNetSize - kReserved);
        for (int32_t c = 0; c < 3; ++c) m_network[i][c] = grey;
    }
    for (int32_t i = 0; i < kNetSize; ++i) {
        m_frequency[i] = 1.0 / kNetSize;
        m_bias[i] = 0.0;
    }
}

void NeuQuant::Move(int32_t neuron, double factor, double blue, double green, double red) {
    double* n = m_network[neuron];
    n[0] -= (n[0] - blue) * factor;
    n[1] -= (n[1] - green) * factor;
    n[2] -= (n[2] - red) * factor;
}

// Two winners come out of one pass. The neuron truly nearest gains frequency and loses bias, while
// the one returned to be moved is nearest after its bias is subtracted. Bias grows with each
// contest and drops by 1 on a true win, so neurons that seldom win look nearer and get their turn.
// Ties keep the lower index.
int32_t NeuQuant::Contest(double blue, double green, double red) {
    double bestDistance = kLargest, bestBiasDistance = kLargest;
    int32_t best = -1, bestBias = -1;
    for (int32_t i = kReserved; i < kNetSize; ++i) {
        const double* n = m_network[i];
        const double distance = std::fabs(n[0] - blue) + std::fabs(n[1] - green) + std::fabs(n[2] - red);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
        const double biasDistance = distance - m_bias[i];
        if (biasDistance < bestBiasDistance) {
            bestBiasDistance = biasDistance;
            bestBias = i;
        }
        m_frequency[i] -= kBeta * m_frequency[i];
        m_bias[i] += kBetaGamma * m_frequency[i];
    }
    m_frequency[best] += kBeta;
    m_bias[best] -= kBetaGamma;
    return bestBias;
}

void NeuQuant::Learn() {
    const int32_t count = int32_t(m_pixels.size());
    // A frame this small leaves the starting network as it is, and BuildColourMap can still run on
    // it.
    if (count < kMinPixels) return;
    const int32_t samples = count / kSamplingFactor;
    // At least 1: frames below 3,000 pixels take fewer than 100 samples, and the rate and radius
    // then fall after every sample.
    const int32_t delta = std::max(samples / kCycles, 1);
    int32_t alpha = kInitialAlpha;
    int32_t biasRadius = kInitialBiasRadius;
    int32_t radius = RadiusOf(biasRadius);
    // Integer division makes this 30 + 29 / 3 = 39, so the rate's first fall is 1,024 / 39 = 26,
    // to 998. Once alpha is below 39 it stays put and never reaches zero.
    const int32_t alphaDecrement = kRadiusDecrement + (kSamplingFactor - 1) / 3;
    const int32_t step = Step(count);

    int32_t position = 0;
    for (int32_t i = 0; i < samples; ++i) {
        const uint32_t pixel = m_pixels[size_t(position)];
        const double blue = double(pixel >> 16 & 0xFF), green = double(pixel >> 8 & 0xFF), red = double(pixel & 0xFF);
        // Set before the reserved colours are compared, so the first sample always matches one of
        // them and trains nothing.
        if (i == 0) {
            m_network[kBackground][0] = blue;
            m_network[kBackground][1] = green;
            m_network[kBackground][2] = red;
        }
        int32_t winner = -1;
        // Exact comparison works because reserved neurons hold whole numbers and are never moved.
        // A match skips learning, leaving the other neurons for other colours.
        for (int32_t r = 0; r < kReserved && winner < 0; ++r)
            if (m_network[r][0] == blue && m_network[r][1] == green && m_network[r][2] == red) winner = r;
        if (winner < 0) winner = Contest(blue, green, red);

        if (winner >= kReserved) {
            const double rate = double(alpha) / kInitialAlpha;
            Move(winner, rate, blue, green, red);
            if (radius > 0) {
                // Both limits are exclusive, which keeps the reserved neurons still: winner 10
                // with radius 32 moves 9 down to 3 and 11 up to 41.
                const int32_t lo = std::max(winner - radius, kBackground);
                const int32_t hi = std::min(winner + radius, kNetSize);
                const double radiusSquared = double(radius) * radius;
                int32_t up = winner + 1, down = winner - 1;
                for (int32_t q = 0; up < hi || down > lo; ++q) {
                    // The pull fades with the square of q. The adjacent neurons (q = 0) move at
                    // the full rate; with radius 32, q = 16 gives three quarters of it.
                    const double factor = (radiusSquared - double(q) * q) * rate / radiusSquared;
                    if (up < hi) Move(up++, factor, blue, green, red);
                    if (down > lo) Move(down--, factor, blue, green, red);
                }
            }
        }

        // The step is at most 503 and so never exceeds the count, which means one subtraction
        // brings the position back into the frame.
        position += step;
        while (position >= count) position -= count;

        if ((i + 1) % delta == 0) {
            alpha -= alpha / alphaDecrement;
            biasRadius -= biasRadius / kRadiusDecrement;
            radius = RadiusOf(biasRadius);
        }
    }
}

void NeuQuant::BuildColourMap() {
    for (int32_t j = 0; j < kNetSize; ++j) {
        int32_t components[3];
        for (int32_t c = 0; c < 3; ++c)
            components[c] = std::clamp(int32_t(m_network[j][c] + 0.5), 0, 255);
        m_colourMap[j] = {components[0], components[1], components[2], j};
    }
    // The sort and the index share one pass, since position i is final after its swap. A green
    // that occurs points to the middle of its run, and a missing one to the first entry of the
    // next higher green. With green 0 at positions 0 to 3 and green 5 from 4, index 0 holds 2 and
    // indexes 1 to 4 hold 4.
    int32_t previousGreen = 0, start = 0;
    for (int32_t i = 0; i < kNetSize; ++i) {
        int32_t smallest = i;
        for (int32_t j = i + 1; j < kNetSize; ++j)
            if (m_colourMap[j].green < m_colourMap[smallest].green) smallest = j;
        std::swap(m_colourMap[i], m_colourMap[smallest]);
        const int32_t green = m_colourMap[i].green;
        if (green != previousGreen) {
            m_greenIndex[previousGreen] = (start + i) >> 1;
            for (int32_t g = previousGreen + 1; g < green; ++g) m_greenIndex[g] = i;
            previousGreen = green;
            start = i;
        }
    }
    m_greenIndex[previousGreen] = (start + kLastPosition) >> 1;
    for (int32_t g = previousGreen + 1; g < 256; ++g) m_greenIndex[g] = kLastPosition;
}

int32_t NeuQuant::Search(int32_t blue, int32_t green, int32_t red) const {
    // For components of 0 to 255 the distance is at most 765, so the first entry tested always
    // replaces the -1.
    int32_t bestDistance = 1000, best = -1;
    int32_t up = m_greenIndex[green & 0xFF], down = up - 1;
    while (up < kNetSize || down >= 0) {
        if (up < kNetSize) {
            const Entry& e = m_colourMap[up];
            int32_t distance = e.green - green;
            // Greens only rise in this direction, so once the green difference alone reaches the
            // best distance nothing further up can win. The downward walk ends by the same rule,
            // independently.
            if (distance >= bestDistance) {
                up = kNetSize;
            } else {
                // The difference is negative when the colour is greener than every entry, as its
                // index is then the last position.
                distance = std::abs(distance) + std::abs(e.blue - blue);
                if (distance < bestDistance) {
                    distance += std::abs(e.red - red);
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = up;
                    }
                }
                ++up;
            }
        }
        if (down >= 0) {
            const Entry& e = m_colourMap[down];
            int32_t distance = green - e.green;
            if (distance >= bestDistance) {
                down = -1;
            } else {
                distance = std::abs(distance) + std::abs(e.blue - blue);
                if (distance < bestDistance) {
                    distance += std::abs(e.red - red);
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = down;
                    }
                }
                --down;
            }
        }
    }
    return best;
}
