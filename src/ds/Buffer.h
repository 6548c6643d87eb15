// Binary buffers: a block of bytes with a position through which scripts and engine code read
// and write typed little-endian values, plus the whole-block operations (files, base64, hashes,
// copies, fill, surfaces, zlib). Kinds: fixed (writes that do not fit fail), grow (writes enlarge
// the block by doubling), wrap (positions run on from byte 0), fast (single unsigned bytes only,
// never aligned; Buffer_Fast) and vbuffer (behaves as fixed).
// Invariants: 0 <= used size <= size; typed reads and writes first align the position to the
// buffer's alignment (a power of two, 1 to 1024) counted from the last absolute seek; a failed
// typed access changes nothing but that aligned position; peeks and pokes never write in part.
// The machine's saved-game value encoding, below this library, reaches buffers through their
// ValueStream side (vm/ValueStream.h). No lock of its own.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"
#include "vm/ValueStream.h"

inline constexpr int32_t kBufferKindFixed = 0;
inline constexpr int32_t kBufferKindGrow = 1;
inline constexpr int32_t kBufferKindWrap = 2;
inline constexpr int32_t kBufferKindFast = 3;
inline constexpr int32_t kBufferKindVertex = 4;

inline constexpr int32_t kBufferMaxAlignment = 1024;
// The largest size a buffer can be made or resized to: its block, the size plus the alignment,
// is counted in 32 bits.
inline constexpr int32_t kBufferMaxSize = INT32_MAX - kBufferMaxAlignment;

class IBuffer : public ValueStream {
public:
    // Empty: size 0, alignment 1, a grow buffer without a block.
    IBuffer();
    // `size` zeroed bytes of a kind; the alignment is the smallest power of two not below the
    // request, at most 1024 (1 for requests of 1 or less).
    IBuffer(int32_t size, int32_t kind, int32_t alignment);
    // Over existing bytes, which become the data as they are; `owns` hands them (a MemAlloc'd
    // block) to the buffer. Position and used size 0.
    IBuffer(uint8_t* bytes, int32_t size, int32_t kind, int32_t alignment, bool owns);
    ~IBuffer() override;
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // ---- typed access ----
    // Typed write at the (aligned) position; advances it. A result code.
    int32_t Write(int32_t type, const RValue* value) override;
    // Raw bytes (type must be u8) at the position, unaligned; a grow buffer grows, others refuse.
    virtual int32_t WriteArray(int32_t type, const uint8_t* bytes, int32_t count);
    // Typed read at the (aligned) position into `out`; advances it. A read past the end answers
    // kBufferBadType with `out` the real -3.
    int32_t Read(int32_t type, RValue* out) override;
    // Base 0 start, 1 relative, 2 from the end (size - offset); the new position.
    virtual int32_t Seek(int32_t base, int64_t offset);
    // Typed read at an offset; out of range leaves `out` untouched. The position stays.
    virtual void Peek(int32_t offset, int32_t type, RValue* out);
    // Typed write at an offset, whole or not at all. The position stays.
    virtual void Poke(int32_t offset, int32_t type, const RValue* value);

    // ---- the common typed accesses, for the builtins' in-line forms ----
    // A read, write, peek or poke of a number type (u8 to u64, not the two text types) that the
    // virtual call above would complete in place: within the block, without growing, folding or
    // running over a wrap buffer's end. Done exactly as that call (a fast buffer's by the fast
    // rules, which its kind selects), true; otherwise false with nothing changed, and the virtual
    // call must run. `value` is a real, bool, int32 or int64 (a value none of the readers refuses);
    // `out` holds nothing to release (it is overwritten).
    // Defined in line beside the encoding (Buffer_Internal.h), for the buffer modules.
    bool ReadInPlace(int32_t type, RValue* out);
    bool WriteInPlace(int32_t type, const RValue* value);
    bool PeekInPlace(int32_t offset, int32_t type, RValue* out);
    bool PokeInPlace(int32_t offset, int32_t type, const RValue* value);
    // Their commonest case without a call, tried first: a buffer other than a fast one (and for
    // the read and write, of alignment 1), a number type other than f16, a value written given as
    // the real a number reads as (an int32's is the real it holds: every number type's reader
    // takes the two alike). What the InPlace form does, true; false with nothing changed otherwise
    // (the InPlace form then decides).
    bool ReadQuick(int32_t type, RValue* out);
    bool WriteQuick(int32_t type, double value);
    bool PeekQuick(int32_t offset, int32_t type, RValue* out);
    bool PokeQuick(int32_t offset, int32_t type, double value);

    // ---- whole-block operations ----
    // The range of the used part into a file of the save area; true when written.
    virtual bool Save(const char* name, int32_t offset, int32_t count);
    // A file of the save area (else the bundle area) into the buffer; false when unreadable.
    virtual bool Load(const char* name, int32_t fileOffset, int32_t count, int32_t bufferOffset);
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t count);
    virtual bool Base64Decode(const char* text, int32_t offset, int32_t count);
    virtual void MD5(RValue* out, int32_t offset, int32_t count);
    virtual void SHA1(RValue* out, int32_t offset, int32_t count);
    virtual void CRC32(RValue* out, int32_t offset, int32_t count);
    // New size; the first bytes are kept, the rest zero; a position at or past the new size goes
    // back to 0. Returns the used size (itself cut to the new size). A negative size is 0.
    virtual int32_t Resize(int32_t newSize);
    virtual void Copy(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset);
    virtual void Fill(int32_t offset, int32_t count, int32_t type, const RValue* value, int32_t stride,
                      bool zeroGaps);
    virtual void GetSurface(int32_t surface);
    virtual void SetSurface(int32_t surface, int32_t offset);
    // A new MemAlloc'd zlib stream of the range of the used part (caller frees), or null.
    virtual uint8_t* Compress(int32_t offset, int32_t count, int32_t* outLength);
    // The inflated used part as a new MemAlloc'd block (caller frees), or null.
    virtual uint8_t* Decompress(int32_t* outLength);

    // ---- raw access for engine code ----
    int32_t ReadBytes(void* destination, int32_t elementSize, int32_t count);
    int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);
    // A terminated text (type 11); a missing text is written as the one-character text 0x04.
    int32_t WriteString(const char* text);
    // A type 11 read: a new MemAlloc'd copy the caller frees, or null when the read failed.
    char* ReadString();

    uint8_t* Data() const { return m_data; }
    int32_t Size() const { return m_size; }
    int32_t UsedSize() const { return m_usedSize; }
    int32_t Position() const { return m_position; }
    int32_t Kind() const { return m_kind; }
    int32_t Alignment() const { return m_alignment; }
    int32_t WrapOffset() const { return m_wrapOffset; }
    // Bytes written after the position (how much a reader may still expect).
    int32_t Remaining() const { return m_usedSize > m_position ? m_usedSize - m_position : 0; }
    int32_t BytesLeft() const override { return Remaining(); }
    bool PastEnd() const override { return m_position > m_size; }
    // Raises the used size to `end` (at most the size); it never shrinks here.
    void NoteUsedTo(int64_t end) {
        if (end > m_usedSize) m_usedSize = end < m_size ? int32_t(end) : m_size;
    }
    // Pending asynchronous loads into the buffer; deletion by scripts waits for 0.
    int32_t RefCount() const { return m_refCount; }
    void AddRef() { ++m_refCount; }
    void Release() { --m_refCount; }

protected:
    void AlignPosition();
    // Folds a wrap buffer's position into 0..size-1, carrying the wrap offset.
    void FoldPosition();
    bool GrowFor(int64_t end);
    void StoreBytes(const uint8_t* bytes, int32_t count);
    void LoadBytes(uint8_t* bytes, int32_t count);
    void NoteUsed() { NoteUsedTo(m_position); }
    void NoteShape();

    uint8_t* m_raw = nullptr;   // the allocation
    int32_t m_blockSize = 0;    // bytes of the allocation: size + alignment
    uint8_t* m_data = nullptr;  // first aligned byte of it (or the bytes a buffer was made over)
    int32_t m_size = 0;
    int32_t m_alignment = 1;
    int32_t m_kind = kBufferKindGrow;
    int32_t m_position = 0;
    int32_t m_usedSize = 0;
    int32_t m_wrapOffset = 0;
    // Where the quick forms may reach (NoteShape, after every change of size, kind or alignment):
    // the end of a read or write (the size, less the last byte of a wrap buffer's, past which the
    // position folds; 0 for a fast buffer or an alignment other than 1) and of a peek or poke (the
    // size; 0 for a fast buffer).
    int32_t m_quickEnd = 0;
    int32_t m_quickPeekEnd = 0;
    RValue m_scratch;  // the value in passage for ReadString and WriteString
    bool m_ownsData = true;
    int32_t m_refCount = 0;
};

// Fixed, grow, wrap and vbuffer buffers: every operation as IBuffer has it.
class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
    ~Buffer_Standard() override;
};

// Fast buffers: typed access to single unsigned bytes only, never aligned, wrapped or grown.
class Buffer_Fast : public IBuffer {
public:
    using IBuffer::IBuffer;
    ~Buffer_Fast() override;
    int32_t Write(int32_t type, const RValue* value) override;
    int32_t Read(int32_t type, RValue* out) override;
    void Peek(int32_t offset, int32_t type, RValue* out) override;
    void Poke(int32_t offset, int32_t type, const RValue* value) override;
};

// A new buffer of the class its kind takes (kinds outside 0..4 make a fixed one).
IBuffer* NewBuffer(int32_t size, int32_t kind, int32_t alignment);

// Byte count of a fixed-size data type; 0 for the two text types and unknown types.
int32_t BufferTypeSize(int32_t type);
// Half precision: the binary16 pattern of a real, and the single-precision pattern of a half.
uint16_t FloatToHalf(double value);
uint32_t HalfToFloat(uint16_t half);

// The common copy into a buffer (see the whole-block operations): the destination offset after
// the last byte copied, or -1 when nothing could be copied. The position is not touched.
int32_t CopyToBuffer(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                     int32_t count, int32_t destinationOffset, bool grow, bool wrapDestination,
                     bool wrapSource);
// The same between two plain blocks, without growth and used sizes.
int32_t CopyWrapped(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                    int32_t sourceLength, int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                    bool wrapDestination, bool wrapSource);
