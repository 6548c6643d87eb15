// Buffers for tests: a grow buffer holding a copy of some bytes, position 0 and used size the
// byte count (what a saved game read back from a file looks like to its readers), a real value
// to write, and a buffer's bytes as numbers to compare.
#pragma once

#include <cstdint>
#include <vector>

#include "ds/Buffer.h"

class BufferCopy : public Buffer_Standard {
public:
    BufferCopy(const void* bytes, int32_t count) : Buffer_Standard(0, kBufferKindGrow, 1) {
        WriteBytes(bytes, 1, count);
        Seek(0, 0);
    }
};

inline RValue Num(double d) {
    RValue v{};
    v.val = d;
    return v;
}

inline std::vector<int> Bytes(const IBuffer& b) { return std::vector<int>(b.Data(), b.Data() + b.Size()); }
