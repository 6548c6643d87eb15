// The least binary buffer the machine needs for the globals section of saved games: a growable,
// little-endian byte block with a position and the typed Write and Read of the buffer interface,
// alignment 1. It keeps the interface's names (IBuffer, Write, Read, data types, result codes) so
// that the buffers module can take its place without changing a caller.
// Invariants: 0 <= used size <= size; the position may lie anywhere from 0 to the used size; a
// failed read leaves the position where it was and the value undefined. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

// Data types of typed access (half precision is not needed here and answers -1).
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
inline constexpr int32_t kBufferBadType = -1;
inline constexpr int32_t kBufferNoRoom = -2;

// Buffer kinds used here: grow buffers enlarge on write, fixed ones refuse what does not fit.
inline constexpr int32_t kBufferKindFixed = 0;
inline constexpr int32_t kBufferKindGrow = 1;

class IBuffer {
public:
    explicit IBuffer(int32_t size = 0, int32_t kind = kBufferKindGrow);
    // Over a copy of existing bytes (a loaded save): used size = size = count, position 0.
    IBuffer(const uint8_t* bytes, int32_t count, int32_t kind);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Typed write at the position; advances it.
    virtual int32_t Write(int32_t type, const RValue* value);
    // Typed read at the position into `out` (released first); advances it.
    virtual int32_t Read(int32_t type, RValue* out);
    // 0 start, 1 relative, 2 end (of the used bytes); clamped to 0..used size. Returns the position.
    virtual int32_t Seek(int32_t base, int32_t offset);

    const uint8_t* Data() const { return m_data; }
    int32_t Size() const { return m_size; }
    int32_t UsedSize() const { return m_usedSize; }
    int32_t Position() const { return m_position; }
    int32_t Kind() const { return m_kind; }
    // Bytes between the position and the end of the written data.
    int32_t Remaining() const { return m_usedSize > m_position ? m_usedSize - m_position : 0; }

protected:
    bool Reserve(int64_t needed);
    int32_t WriteRaw(const void* bytes, int32_t count);
    bool ReadRaw(void* bytes, int32_t count);

    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_kind = kBufferKindGrow;
    int32_t m_position = 0;
    int32_t m_usedSize = 0;
};

// Byte count of a fixed-size data type; 0 for the two text types and unknown types.
int32_t BufferTypeSize(int32_t type);
