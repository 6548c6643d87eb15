// Colour conversions shared by the colour builtins, particles, health bars and coloured text.
// A colour integer holds red in bits 0-7, green in 8-15 and blue in 16-23; the conversions here
// answer 0 in bits 24-31. Hue, saturation and value all run on a 0-255 scale (hue 255 = 360
// degrees). The merge is computed in single precision and rounds halves to even, so colours
// built from the same inputs are identical on every machine.
#pragma once

#include <cstdint>

struct HSV {
    float h = 0.0f;
    float s = 0.0f;
    float v = 0.0f;
};

HSV ColourToHSV(uint32_t colour);
// Each component clamped to 0-255 (NaN becomes 0).
HSV MakeHSV(double h, double s, double v);
uint32_t HSVToColour(const HSV& hsv);
// a * (1 - amount) + b * amount per channel; an amount outside 0-1 is not clamped and each
// channel keeps the low 8 bits of its rounded value.
uint32_t MergeColour(uint32_t a, uint32_t b, float amount);
// Writes z, y, x to out[0], out[1], out[2].
void SetRGBBytes(uint8_t x, uint8_t y, uint8_t z, uint8_t* out);
// bytes[0] * 65536 + bytes[1] * 256 + bytes[2].
uint32_t RGBBytesToInt(const uint8_t* bytes);
