// Little-endian values at any alignment in a block of bytes: data files, embedded tables, guard
// words. The one set of raw readers and writers; chunk loaders read through vm/DataReader.h,
// which checks bounds first and uses these underneath.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t ReadU32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // every machine this runs on is little-endian
}
inline uint16_t ReadU16(const void* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void StoreU32(void* p, uint32_t value) { std::memcpy(p, &value, 4); }
inline void StoreU16(void* p, uint16_t value) { std::memcpy(p, &value, 2); }
