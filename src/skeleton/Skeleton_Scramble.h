// The byte scrambling of the skeleton and atlas texts stored in a data file's sprite records.
// Each text runs from a fresh key: every byte is offset by the key, and the key then becomes
// key x (key + 1), both in 8-bit arithmetic. The data-file writer (tools/gamepack) and the player
// share the seed below.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t kSkeletonTextSeed = 0x59;

inline void Skeleton_Unscramble(uint8_t* bytes, size_t count, uint8_t seed = kSkeletonTextSeed) {
    uint8_t key = seed;
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = uint8_t(bytes[i] - key);
        key = uint8_t(key * (key + 1));
    }
}

inline void Skeleton_Scramble(uint8_t* bytes, size_t count, uint8_t seed = kSkeletonTextSeed) {
    uint8_t key = seed;
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = uint8_t(bytes[i] + key);
        key = uint8_t(key * (key + 1));
    }
}
