// What the machine's saved-value code writes script values to and reads them from: a stream of
// typed little-endian values. The binary buffers (src/ds) implement it; the machine sees only
// this interface, so it neither includes nor links the buffers. Every member is pure and the
// destructor inline: the interface carries no code or type information of its own to link.
#pragma once

#include <cstdint>

struct RValue;

// Data types of typed access.
enum BufferDataType : int32_t {
    BUFFER_U8 = 1,
    BUFFER_S8 = 2,
    BUFFER_U16 = 3,
    BUFFER_S16 = 4,
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F16 = 7,
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_BOOL = 10,
    BUFFER_STRING = 11,
    BUFFER_U64 = 12,
    BUFFER_TEXT = 13,
};

// Result codes of the typed operations.
inline constexpr int32_t kBufferDone = 0;
inline constexpr int32_t kBufferBadType = -1;  // also a read past the end (the value is then -3)
inline constexpr int32_t kBufferNoRoom = -2;
inline constexpr int32_t kBufferFastOnlyU8 = -4;

class ValueStream {
public:
    virtual ~ValueStream() = default;
    // Typed write at the position; advances it. A result code.
    virtual int32_t Write(int32_t type, const RValue* value) = 0;
    // Typed read at the position into `out`; advances it. A result code.
    virtual int32_t Read(int32_t type, RValue* out) = 0;
    // Bytes written but not yet read past the position.
    virtual int32_t BytesLeft() const = 0;
    // The position lies past the end of the bytes (a text read ran into the end and lost its
    // terminator).
    virtual bool PastEnd() const = 0;
};
