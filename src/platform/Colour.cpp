/*
 * Converts packed colours to and from hue, saturation and value, blends two of them, and orders
 * channel bytes. The HSV conversions work in doubles and clamp what they return, while the blend
 * works in floats and wraps each channel to eight bits. No state is kept, so calls are independent
 * of one another.
 */
#include "platform/Colour.h"

#include <algorithm>
#include <cmath>

namespace {

inline float Clamp255(double x) {
    if (!(x > 0.0)) return 0.0f;  // also NaN
    return float(std::min(x, 255.0));
}

// x truncated and clamped to 0-255, safe for any double.
inline uint32_t ChannelByte(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 255.0) return 255;
    return uint32_t(x);
}

// The low 8 bits of a rounded channel, defined for any float.
inline uint32_t LowByte(float x) {
    float r = std::nearbyint(x);
    // The limit lies below 2^63, so the cast is defined; NaN and larger values give 0. In range
    // the value wraps: 256 gives 0 and -1 gives 255.
    if (!(std::fabs(r) < 9.0e18f)) return 0;
    return uint32_t(int64_t(r)) & 0xFF;
}

}  // namespace

HSV ColourToHSV(uint32_t colour) {
    double r = (colour & 0xFF) / 255.0;
    double g = ((colour >> 8) & 0xFF) / 255.0;
    double b = ((colour >> 16) & 0xFF) / 255.0;
    double max = std::max({r, g, b});
    double min = std::min({r, g, b});
    double delta = max - min;
    double s = max != 0.0 ? delta / max : 0.0;
    double h = 0.0;
    // Greys and black have no hue and keep 0, which also avoids dividing by a zero delta. Pure
    // green gives 120 degrees, stored as 85; magenta gives -60, turned into 300 below.
    if (s != 0.0) {
        if (r == max)
            h = (g - b) * 60.0 / delta;
        else if (g == max)
            h = (b - r) * 60.0 / delta + 120.0;
        else
            h = (r - g) * 60.0 / delta + 240.0;
        if (h < 0.0) h += 360.0;
    }
    return HSV{Clamp255(h * 255.0 / 360.0), Clamp255(s * 255.0), Clamp255(max * 255.0)};
}

HSV MakeHSV(double h, double s, double v) { return HSV{Clamp255(h), Clamp255(s), Clamp255(v)}; }

uint32_t HSVToColour(const HSV& hsv) {
    double H = double(hsv.h) * 360.0 / 255.0;
    // Hue 255 is a full turn, the same red as hue 0.
    if (H == 360.0) H = 0.0;
    double S = hsv.s / 255.0;
    double V = hsv.v / 255.0;
    double r, g, b;
    if (S == 0.0) {
        r = g = b = V;
    } else {
        // The whole part picks one of six sectors and f is the position within it. Hue 85 is 120
        // degrees, so sector 2 with f = 0, and full saturation and value give pure green.
        H /= 60.0;
        double whole = std::trunc(H);
        int i = std::fabs(whole) < 1e9 ? int(whole) : 6;  // NaN and huge hues take the last row
        double f = H - whole;
        double p = V * (1.0 - S);
        double q = V * (1.0 - f * S);
        double t = V * (1.0 - (1.0 - f) * S);
        switch (i) {
            case 0:
                r = V, g = t, b = p;
                break;
            case 1:
                r = q, g = V, b = p;
                break;
            case 2:
                r = p, g = V, b = t;
                break;
            case 3:
                r = p, g = q, b = V;
                break;
            case 4:
                r = t, g = p, b = V;
                break;
            default:
                r = V, g = p, b = q;
                break;
        }
    }
    return ChannelByte(r * 255.0 + 0.5) | ChannelByte(g * 255.0 + 0.5) << 8 |
           ChannelByte(b * 255.0 + 0.5) << 16;
}

uint32_t MergeColour(uint32_t a, uint32_t b, float amount) {
    const float keep = 1.0f - amount;
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        float ca = float((a >> shift) & 0xFF);
        float cb = float((b >> shift) & 0xFF);
        result |= LowByte(ca * keep + cb * amount) << shift;
    }
    return result;
}

void SetRGBBytes(uint8_t x, uint8_t y, uint8_t z, uint8_t* out) {
    out[0] = z;
    out[1] = y;
    out[2] = x;
}

// Applied to what SetRGBBytes wrote, this puts x in the low byte: 1, 2, 3 gives 0x030201.
uint32_t RGBBytesToInt(const uint8_t* bytes) {
    return uint32_t(bytes[0]) * 65536 + uint32_t(bytes[1]) * 256 + bytes[2];
}
