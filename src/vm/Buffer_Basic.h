// Binary buffers and the process-wide buffer table. A buffer is a block of bytes with a position
// through which engine code writes and reads typed little-endian values; saved games, the globals
// section and (later) the script builtins use the same object. Kinds: fixed (writes that do not
// fit fail), grow (writes enlarge the block by doubling), wrap (positions run on from byte 0),
// fast (single unsigned bytes only, never aligned) and vbuffer (behaves as fixed).
// Invariants: 0 <= used size <= size; typed reads and writes first align the position to the
// buffer's alignment (a power of two, 1 to 1024) counted from the last absolute seek; a failed
// typed access changes nothing but that aligned position. The table hands out the lowest free
// handle and grows 32, 64, 128, ... slots; it never shrinks. Main thread only, except slot
// reservation, which is locked.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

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

inline constexpr int32_t kBufferKindFixed = 0;
inline constexpr int32_t kBufferKindGrow = 1;
inline constexpr int32_t kBufferKindWrap = 2;
inline constexpr int32_t kBufferKindFast = 3;
inline constexpr int32_t kBufferKindVertex = 4;

class IBuffer {
public:
    // `size` zeroed bytes of a kind; the alignment is the smallest power of two not below the
    // request, at most 1024 (1 for requests of 1 or less).
    explicit IBuffer(int32_t size = 0, int32_t kind = kBufferKindGrow, int32_t alignment = 1);
    // Over a copy of existing bytes (a loaded save): size = used size = count, position 0.
    IBuffer(const uint8_t* bytes, int32_t count, int32_t kind);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Typed write at the (aligned) position; advances it.
    virtual int32_t Write(int32_t type, const RValue* value);
    // Typed read at the (aligned) position into `out` (released first); advances it. A read past
    // the end answers kBufferBadType with `out` the real -3.
    virtual int32_t Read(int32_t type, RValue* out);
    // Base 0 start (any offset, negative gives 0), 1 relative, 2 from the end (size - offset).
    // Returns the new position; another base changes nothing.
    virtual int32_t Seek(int32_t base, int32_t offset);
    // New size; the first bytes are kept, the rest zero; a position at or past the new size goes
    // back to 0. Returns the used size (itself cut to the new size).
    int32_t Resize(int32_t newSize);
    // Raw bytes at the position without alignment; a grow buffer grows to fit exactly, the others
    // take what fits. Returns the bytes written.
    int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);
    // A terminated text (type 11); a missing text is written as the one-character text 0x04.
    int32_t WriteString(const char* text);
    // A type 11 read: a new MemAlloc'd copy the caller frees, or null when the read failed.
    char* ReadString();

    const uint8_t* Data() const { return m_data; }
    int32_t Size() const { return m_size; }
    int32_t UsedSize() const { return m_usedSize; }
    int32_t Position() const { return m_position; }
    int32_t Kind() const { return m_kind; }
    int32_t Alignment() const { return m_alignment; }
    // Bytes written after the position (how much a reader may still expect).
    int32_t Remaining() const { return m_usedSize > m_position ? m_usedSize - m_position : 0; }

protected:
    void AlignPosition();
    // Folds a wrap buffer's position into 0..size-1, carrying the wrap offset.
    void FoldPosition();
    bool GrowFor(int64_t end);
    void StoreBytes(const uint8_t* bytes, int32_t count);
    void LoadBytes(uint8_t* bytes, int32_t count);
    void NoteUsed();

    uint8_t* m_raw = nullptr;   // the allocation
    uint8_t* m_data = nullptr;  // first aligned byte of it
    int32_t m_size = 0;
    int32_t m_alignment = 1;
    int32_t m_kind = kBufferKindGrow;
    int32_t m_position = 0;
    int32_t m_usedSize = 0;
    int32_t m_wrapOffset = 0;
};

// Byte count of a fixed-size data type; 0 for the two text types and unknown types.
int32_t BufferTypeSize(int32_t type);
// Half precision: the binary16 pattern of a real, and the single-precision pattern of a half.
uint16_t FloatToHalf(double value);
uint32_t HalfToFloat(uint16_t half);

// ---- the buffer table ----
// Reserves the lowest free slot (growing the table when none is free); the handle.
int32_t AllocBufferSlot();
// A new buffer of that size, kind and alignment in a new slot. An unknown kind raises "Unknown
// buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast,
// buffer_vbuffer", frees the slot again and answers -1.
int32_t CreateBuffer(int32_t size, int32_t kind, int32_t alignment);
// The buffer of a handle, or none (negative, past the table, or a free slot).
IBuffer* GetBuffer(int32_t handle);
// Destroys the buffer of the handle, if any, and frees its slot.
void DeleteBuffer(int32_t handle);
// Shutdown: every buffer destroyed, every slot freed (the slot count stays).
void FreeAllBuffers();
// Slots holding a buffer; the slot count in `slotCount` when given.
int32_t CountBuffers(int32_t* slotCount);

// ---- record helpers for engine writers and readers ----
// Each value is written from a number and converted by the buffer; reads convert back with the
// argument readers. The first failure sticks: later calls do nothing and `ok` stays false.
struct BufferRecordWriter {
    explicit BufferRecordWriter(IBuffer* b) : buffer(b), ok(b != nullptr) {}
    void Number(int32_t type, double value);
    void S16(int32_t n) { Number(BUFFER_S16, double(n)); }
    void S32(int32_t n) { Number(BUFFER_S32, double(n)); }
    void U32(uint32_t n) { Number(BUFFER_U32, double(n)); }
    void F32(float f) { Number(BUFFER_F32, double(f)); }
    void F64(double d) { Number(BUFFER_F64, d); }
    void Bool(bool b) { Number(BUFFER_S32, b ? 1.0 : 0.0); }
    // A missing text is written as the one-character text 0x04.
    void String(const char* text);

    IBuffer* buffer;
    bool ok;
};

struct BufferRecordReader {
    explicit BufferRecordReader(IBuffer* b);
    ~BufferRecordReader();
    BufferRecordReader(const BufferRecordReader&) = delete;
    BufferRecordReader& operator=(const BufferRecordReader&) = delete;
    int32_t S16();
    int32_t S32();
    uint32_t U32();
    float F32();
    double F64();
    bool Bool();  // an s32, true when non-zero
    // A new MemAlloc'd text the caller frees; null (and `ok` false) when the read failed.
    char* String();
    // Bytes written after the position (for sanity bounds on counts).
    int32_t Remaining() const { return buffer ? buffer->Remaining() : 0; }
    // Marks the record damaged.
    void Fail() { ok = false; }

    IBuffer* buffer;
    bool ok;

private:
    bool Get(int32_t type);
    RValue m_scratch{};  // the real 0
};
