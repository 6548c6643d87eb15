// Numeric helpers used with the matrices: the floating remainder brought into [0, b) for
// looping values (angles, sequence heads) and the next power of two for texture and buffer
// sizes. Both are total: any input, NaN included, gives a defined answer.
#pragma once

#include <cmath>
#include <cstdint>

// a modulo b in [0, b) for b > 0; a unchanged when b is 0 or less (or NaN).
inline float PositiveFmod(float a, float b) {
    if (!(b > 0.0f)) return a;
    return std::fmod(std::fmod(a, b) + b, b);
}

// The smallest power of two >= n; 0 for 0 and for n above 2^31 (no such 32-bit value).
inline uint32_t NextPowerOfTwo(uint32_t n) {
    uint32_t v = n - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}
