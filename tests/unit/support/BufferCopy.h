// A grow buffer holding a copy of some bytes, position 0 and used size the byte count: what a
// saved game read back from a file looks like to its readers.
#pragma once

#include <cstdint>

#include "ds/Buffer.h"

class BufferCopy : public Buffer_Standard {
public:
    BufferCopy(const void* bytes, int32_t count) : Buffer_Standard(0, kBufferKindGrow, 1) {
        WriteBytes(bytes, 1, count);
        Seek(0, 0);
    }
};
