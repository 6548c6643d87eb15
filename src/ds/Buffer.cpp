// The buffer object's typed access: encoding and decoding of the thirteen data types, the aligned
// position, typed reads and writes, peeks, pokes, seeks, resizing and the raw engine reads and
// writes, for standard and fast buffers. Writes convert with the argument readers (a string
// written as a number raises as any builtin would); reads produce the kinds the interface promises
// (int32 for the small integers and s32, int64 for u32 and u64, real for the floats). Typed
// accesses move at most eight bytes through a local area; only a wrap buffer crossing its end
// moves byte by byte. A wrap buffer of size 0 has nothing to fold into: its typed accesses fail
// instead of looping.
#include "ds/Buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ds/Buffer_Internal.h"
#include "platform/MemoryManager.h"
#include "vm/Code_Convert.h"

namespace {

// Rounds up to a power of two, because the mask in AllocBlock works for nothing else: 3 gives 4, 0
// or a negative request gives 1, and doubling stops once kBufferMaxAlignment is reached.
int32_t AlignmentFor(int32_t requested) {
    int32_t a = 1;
    while (a < requested && a < kBufferMaxAlignment) a *= 2;
    return a;
}

// `size` zeroed bytes plus room to align them; the data pointer goes to `data`.
uint8_t* AllocBlock(int32_t size, int32_t alignment, uint8_t** data) {
    // Aligning moves the start forward by at most alignment - 1 bytes, so this much extra covers
    // it. It also means a buffer of size 0 still asks for at least one byte. The sum is made in 64
    // bits so a size near the int32 limit cannot overflow.
    auto* raw = static_cast<uint8_t*>(MemAlloc(uint64_t(size) + uint64_t(alignment), MEM_SITE, true));
    if (!raw) {
        *data = nullptr;
        return nullptr;
    }
    // With raw at 0x1005 and alignment 16, adding the mask gives 0x1014 and clearing the low four
    // bits gives 0x1010. The unaligned address is what gets returned, since MemFree needs the
    // pointer MemAlloc gave.
    const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t mask = uintptr_t(alignment) - 1;
    *data = reinterpret_cast<uint8_t*>((at + mask) & ~mask);
    return raw;
}

void Decode(int32_t type, const uint8_t* bytes, RValue* out) {
    RValue_Free(out);
    *out = BufferDecodeNumber(type, bytes);
}

// A new string of the bytes from `at` to the first zero byte or `end`, whichever comes first.
void SetTextUpTo(RValue* out, const uint8_t* at, int32_t left, int32_t* length) {
    // With nothing left the search is skipped and the text is empty. The length excludes the zero
    // byte, so a caller that moves the position must step over it itself, as Read does.
    const void* zero = left > 0 ? std::memchr(at, 0, size_t(left)) : nullptr;
    *length = zero ? int32_t(static_cast<const uint8_t*>(zero) - at) : left;
    RefString* s = RefString_CreateLen(reinterpret_cast<const char*>(at), *length);
    RValue_Free(out);
    out->pRefString = s;
    out->flags = 0;
    out->kind = VALUE_STRING;
}

// Folds an index into 0..size-1; size must be above 0. The remainder in C++ keeps the sign of the
// dividend, hence the correction: with size 8, 9 gives 1 and -1 gives 7.
int32_t WrapIndex(int64_t at, int32_t size) {
    int64_t r = at % size;
    if (r < 0) r += size;
    return int32_t(r);
}

}  // namespace

// Numbers are encoded into out->local, while text is not copied: out->bytes then points at the
// characters ArgAsString returned and must be used while they live. A copied BufferEncoded would
// still point into the first one's local area.
bool BufferEncode(int32_t type, const RValue* value, bool fillForm, BufferEncoded* out) {
    out->bytes = out->local;
    switch (type) {
        case BUFFER_STRING:
        case BUFFER_TEXT: {
            const char* text = ArgAsString(value, 0);
            if (!text) return false;
            // BUFFER_STRING carries its terminator and BUFFER_TEXT does not: "abc" takes 4 bytes
            // as the one and 3 as the other. An empty BUFFER_TEXT therefore succeeds with a count
            // of 0.
            const size_t length = std::strlen(text) + (type == BUFFER_STRING ? 1 : 0);
            if (length > 0x7FFFFFFF) return false;
            out->bytes = reinterpret_cast<const uint8_t*>(text);
            out->count = int32_t(length);
            return true;
        }
        default:
            out->count = BufferEncodeNumber(type, value, fillForm, out->local);
            // For numbers a count of 0 means the type was not encoded, unlike the text case above,
            // where 0 is a valid length.
            return out->count > 0;
    }
}

int32_t BufferTypeSize(int32_t type) {
    switch (type) {
        case BUFFER_U8:
        case BUFFER_S8:
        case BUFFER_BOOL:
            return 1;
        case BUFFER_U16:
        case BUFFER_S16:
        case BUFFER_F16:
            return 2;
        case BUFFER_U32:
        case BUFFER_S32:
        case BUFFER_F32:
            return 4;
        case BUFFER_F64:
        case BUFFER_U64:
            return 8;
        default:
            // Text types have no fixed size and end here along with unknown types, so callers must
            // test BufferIsText before they take 0 for a bad type.
            return 0;
    }
}

// Rounds by the dropped bits themselves (ties away from zero), not by the processor's conversion,
// so patterns match on every machine.
uint16_t FloatToHalf(double value) {
    const float f = float(value);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    // Every NaN becomes the same quiet pattern, keeping only its sign; the payload is dropped.
    if (std::isnan(f)) return uint16_t(sign | 0x7E00u);
    const float magnitude = std::fabs(f);
    // The largest finite half is 65504 and the next step would be 65536. 65520 lies midway, and
    // since ties go away from zero it already becomes infinity. This also keeps the carry below
    // from running into the infinity exponent.
    if (magnitude >= 65520.0f) return uint16_t(sign | 0x7C00u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t significand = bits & 0x7FFFFFu;
    if (magnitude >= 6.103515625e-05f) {  // 2^-14: a normal half
        // Moves the exponent from bias 127 to bias 15 and drops 13 significand bits: 1.0 has
        // exponent 127 and gives 15 << 10, which is 0x3C00.
        uint32_t half = ((exponent - 127u + 15u) << 10) | (significand >> 13);
        // 0x1000 is the highest dropped bit, worth half a step. The float just below 2.0 has all
        // significand bits set and gives 0x3FFF; adding one yields 0x4000, exactly 2.0.
        if (significand & 0x1000u) ++half;  // a carry raises the exponent
        return uint16_t(sign | half);
    }
    const uint32_t shift = 126u - exponent;
    // A shift of 32 or more is undefined for a 32-bit value, so such tiny magnitudes become a zero
    // of the same sign here. Zero itself takes this way out, with exponent 0 and shift 126.
    if (shift >= 32u) return sign;
    return uint16_t(sign | (((significand | 0x800000u) + 0x1000u) >> shift));
}

// Returns the bit pattern of the float, not a float value. The widening is exact, as every half
// has a float equal to it.
uint32_t HalfToFloat(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t significand = half & 0x3FFu;
    // Infinity and NaN: the exponent becomes all ones and a NaN keeps its payload in the top
    // significand bits.
    if (exponent == 0x1F) return sign | 0x7F800000u | (significand << 13);
    if (exponent == 0) {
        if (significand == 0) return sign;
        // A subnormal half has no implied leading one, but the same value is normal as a float.
        // The significand is shifted up until bit 0x400 is set, lowering the exponent each time:
        // 0x0001 needs ten shifts, from 113 to 103, which is 2^-24. The leading bit is then
        // removed because the float implies it.
        exponent = 127 - 15 + 1;
        while (!(significand & 0x400u)) {
            significand <<= 1;
            --exponent;
        }
        significand &= 0x3FFu;
        return sign | (exponent << 23) | (significand << 13);
    }
    return sign | ((exponent - 15 + 127) << 23) | (significand << 13);
}

// ---- construction ----

IBuffer::IBuffer() { m_scratch.val = 0.0, m_scratch.flags = 0, m_scratch.kind = VALUE_REAL; }

IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignment) : IBuffer() {
    m_alignment = AlignmentFor(alignment);
    m_kind = kind;
    if (size < 0) size = 0;
    // The size and block size are set only once the memory is there, so a failed allocation never
    // leaves a size that promises bytes.
    m_raw = AllocBlock(size, m_alignment, &m_data);
    if (m_raw) {
        m_size = size;
        m_blockSize = size + m_alignment;
    }
    NoteShape();
}

// Takes the caller's bytes as they are, without moving them to an aligned address; the alignment
// then governs only the position. With `owns` set they are released through MemFree, so they must
// come from MemAlloc. Without it they stay the caller's, even after Resize has moved the buffer to
// a block of its own.
IBuffer::IBuffer(uint8_t* bytes, int32_t size, int32_t kind, int32_t alignment, bool owns) : IBuffer() {
    m_alignment = AlignmentFor(alignment);
    m_kind = kind;
    m_raw = bytes;
    m_data = bytes;
    m_size = bytes && size > 0 ? size : 0;
    m_blockSize = m_size;
    m_ownsData = owns;
    NoteShape();
}

// Derives both limits from kind, size and alignment, so it must run after any of them changes.
// Fast buffers get 0 for both, and an alignment other than 1 makes m_quickEnd 0. A wrap buffer of
// size 16 gets 15, because an access that reaches its last byte must also bring the position back
// to 0, as StoreBytes and LoadBytes do.
void IBuffer::NoteShape() {
    const bool fast = m_kind == kBufferKindFast;
    m_quickPeekEnd = fast ? 0 : m_size;
    if (fast || m_alignment != 1) m_quickEnd = 0;
    else m_quickEnd = m_kind == kBufferKindWrap && m_size > 0 ? m_size - 1 : m_size;
}

IBuffer::~IBuffer() {
    if (m_ownsData) MemFree(m_raw);
    m_raw = nullptr;
    m_data = nullptr;
    m_size = 0;
    m_usedSize = 0;
    NoteShape();
    RValue_Free(&m_scratch);
}

Buffer_Standard::~Buffer_Standard() = default;
Buffer_Fast::~Buffer_Fast() = default;

IBuffer* NewBuffer(int32_t size, int32_t kind, int32_t alignment) {
    // The fast kind is picked out before the range check, which turns any kind outside
    // fixed..vertex into a fixed buffer.
    if (kind == kBufferKindFast) return new Buffer_Fast(size, kind, alignment);
    if (kind < kBufferKindFixed || kind > kBufferKindVertex) kind = kBufferKindFixed;
    return new Buffer_Standard(size, kind, alignment);
}

// ---- the position ----

void IBuffer::AlignPosition() { m_position = BufferAlignedPosition(m_position, m_alignment, m_wrapOffset); }

// Each fold adds the size to m_wrapOffset, so alignment is counted along the whole stream rather
// than from the start of the block. With size 10, alignment 4 and position 12, the position
// becomes 2 and the offset 2; their sum is still a multiple of 4, as 12 was.
void IBuffer::FoldPosition() {
    if (m_size <= 0) return;
    while (m_position >= m_size) {
        m_wrapOffset = int32_t((int64_t(m_wrapOffset) + m_size) % m_alignment);
        m_position -= m_size;
    }
}

// Doubles from the present size, or from 4 when empty, until `end` fits: size 10 and end 25 give
// 40. When doubling passes the int32 limit, exactly `end` is tried, and an `end` beyond the limit
// fails.
bool IBuffer::GrowFor(int64_t end) {
    int64_t size = m_size > 0 ? m_size : 4;
    while (size < end) size *= 2;
    if (size > 0x7FFFFFFF) size = end;
    if (size > 0x7FFFFFFF) return false;
    const int32_t position = m_position;
    // Resize returns the used size whether or not it got memory, so the new m_size is what shows
    // success. It may also reset a position lying at the new end, hence the saved copy.
    Resize(int32_t(size));
    if (m_size != int32_t(size)) return false;  // no memory: the buffer stayed as it was
    m_position = position;
    return true;
}

// Does no bounds check: for other kinds the caller has already made sure the bytes fit, and for a
// wrap buffer that the position is inside a size above 0. Wrapping leaves the position at 0 rather
// than at m_size when the last byte is filled.
void IBuffer::StoreBytes(const uint8_t* bytes, int32_t count) {
    if (m_kind != kBufferKindWrap) {
        std::memcpy(m_data + m_position, bytes, size_t(count));
        m_position += count;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        m_data[m_position++] = bytes[i];
        if (m_position >= m_size) {
            m_position = 0;
            m_wrapOffset = int32_t((int64_t(m_wrapOffset) + m_size) % m_alignment);
        }
    }
}

// The mirror of StoreBytes, with the same demands on the caller; `bytes` must have room for
// `count`.
void IBuffer::LoadBytes(uint8_t* bytes, int32_t count) {
    if (m_kind != kBufferKindWrap) {
        std::memcpy(bytes, m_data + m_position, size_t(count));
        m_position += count;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        bytes[i] = m_data[m_position++];
        if (m_position >= m_size) {
            m_position = 0;
            m_wrapOffset = int32_t((int64_t(m_wrapOffset) + m_size) % m_alignment);
        }
    }
}

// ---- typed access ----

int32_t IBuffer::Write(int32_t type, const RValue* value) {
    // Aligning comes before the room check because it can itself move the position to the end or
    // past it. The aligned position stays even when the write then fails.
    AlignPosition();
    if (m_position >= m_size) {
        if (m_kind == kBufferKindWrap) {
            if (m_size <= 0) return kBufferNoRoom;
            FoldPosition();
        } else if (m_kind != kBufferKindGrow) {
            return kBufferNoRoom;
        }
    }
    if (type < BUFFER_U8 || type > BUFFER_TEXT) return kBufferBadType;
    BufferEncoded encoded;
    // Encoding comes before growing, so a value that cannot be encoded does not enlarge the
    // buffer.
    if (!BufferEncode(type, value, false, &encoded)) return kBufferBadType;
    const int64_t end = int64_t(m_position) + encoded.count;
    // Four bytes at position 8 of a 10-byte buffer end at 12. A fixed buffer writes none of them,
    // a growing one becomes 20 bytes, and a wrap buffer puts two at 8 and 9 and two at 0 and 1.
    if (end > m_size) {
        if (m_kind == kBufferKindGrow) {
            if (!GrowFor(end)) return kBufferNoRoom;
        } else if (m_kind != kBufferKindWrap) {
            return kBufferNoRoom;
        }
    }
    StoreBytes(encoded.bytes, encoded.count);
    NoteUsed();
    return kBufferDone;
}

// Appends raw bytes at the position without aligning it. It is all or nothing, and a wrap buffer
// does not wrap here but reports no room.
int32_t IBuffer::WriteArray(int32_t type, const uint8_t* bytes, int32_t count) {
    if (type != BUFFER_U8) return kBufferFastOnlyU8;
    if (count <= 0) return kBufferDone;
    const int64_t end = int64_t(m_position) + count;
    if (end > m_size) {
        if (m_kind != kBufferKindGrow) return kBufferNoRoom;
        // Doubling keeps repeated appends cheap, and a large array gets just what it needs: at
        // position 95 of 100 bytes, 10 more give a size of 200, while 300 more give 395.
        const int64_t doubled = int64_t(m_size) * 2;
        const int64_t size = doubled > end ? doubled : end;
        if (size > 0x7FFFFFFF) return kBufferNoRoom;
        const int32_t position = m_position;
        Resize(int32_t(size));
        if (m_size != int32_t(size)) return kBufferNoRoom;
        m_position = position;
    }
    std::memcpy(m_data + m_position, bytes, size_t(count));
    m_position += count;
    NoteUsed();
    return kBufferDone;
}

int32_t IBuffer::Read(int32_t type, RValue* out) {
    // This 0.0 remains for an unknown type, while too few bytes leave -3.0. Both return
    // kBufferBadType, so the value is what tells them apart.
    RValue_SetReal(out, 0.0);
    AlignPosition();
    if (m_position >= m_size) {
        if (m_kind != kBufferKindWrap || m_size <= 0) {
            RValue_SetReal(out, -3.0);
            return kBufferBadType;
        }
        FoldPosition();
    }
    if (BufferIsText(type)) {
        // The text runs to the first zero byte or the end of the buffer; it never wraps.
        int32_t length = 0;
        SetTextUpTo(out, m_data + m_position, m_size - m_position, &length);
        // Steps over the zero byte as well. Text that runs to the end without one leaves the
        // position at m_size + 1, which the next access has to treat as past the end.
        m_position += length + 1;
        return kBufferDone;
    }
    const int32_t n = BufferTypeSize(type);
    if (n == 0) return kBufferBadType;
    if (int64_t(m_position) + n > m_size && m_kind != kBufferKindWrap) {
        RValue_SetReal(out, -3.0);
        return kBufferBadType;
    }
    uint8_t local[8];
    LoadBytes(local, n);
    Decode(type, local, out);
    return kBufferDone;
}

// Base 0 counts from the start, 1 from the position, 2 back from the end; any other base changes
// nothing. Outside wrap buffers the position may land beyond the size, and the next access decides
// whether that fails or grows the buffer.
int32_t IBuffer::Seek(int32_t base, int64_t offset) {
    switch (base) {
        case 0:
            m_wrapOffset = 0;
            m_position = offset < 0 ? 0 : (offset > INT32_MAX ? INT32_MAX : int32_t(offset));
            break;
        case 1: {
            if (m_kind == kBufferKindWrap && m_size > 0) {
                // Folded in one step, as the rule's one-wrap-at-a-time steps would leave it: each
                // wrap forward adds the size to the wrap offset, each one back takes it away, so
                // whole rounds of size x alignment change neither and are dropped first.
                const int64_t size = m_size, a = m_alignment;
                int64_t p = int64_t(m_position) + offset % (size * a);
                // Rounds down, where plain division would round towards zero. With size 10,
                // alignment 4, position 3 and offset -5, p is -2 and wraps is -1, so the position
                // becomes 8 and a wrap offset of 0 becomes 2.
                int64_t wraps = p >= 0 ? p / size : -((-p + size - 1) / size);
                p -= wraps * size;
                const int64_t shift = (wraps % a) * (size % a) % a;
                m_wrapOffset = int32_t(((m_wrapOffset + shift) % a + a) % a);
                m_position = int32_t(p);
            } else {
                // (held where the sum cannot overflow: the position is held to 0..INT32_MAX anyway)
                int64_t p = int64_t(m_position) + std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX);
                if (p < 0) p = 0;
                if (p > 0x7FFFFFFF) p = 0x7FFFFFFF;
                m_position = int32_t(p);
            }
            break;
        }
        case 2: {
            // The offset is a distance back from the end: in 10 bytes, 3 gives position 7, a
            // negative one gives 10, and anything above 10 gives 0.
            const int32_t back = offset < 0 ? 0 : (offset > m_size ? m_size : int32_t(offset));
            m_wrapOffset = 0;
            m_position = m_size - back;
            break;
        }
        default:
            break;
    }
    return m_position;
}

// Leaves the position alone. An offset out of range returns with `out` untouched, so the caller
// must have given it a value beforehand.
void IBuffer::Peek(int32_t offset, int32_t type, RValue* out) {
    if (offset < 0) return;
    if (m_kind == kBufferKindWrap) {
        if (m_size <= 0) return;
        offset %= m_size;
    } else {
        // For a u32 in 10 bytes the last valid offset is 6. A buffer smaller than the type gives a
        // negative limit, which refuses every offset. Text may start at m_size and is then empty.
        const int32_t limit = BufferIsText(type) ? m_size : m_size - BufferTypeSize(type);
        if (offset > limit) return;
    }
    if (BufferIsText(type)) {
        int32_t length = 0;
        SetTextUpTo(out, m_data + offset, m_size - offset, &length);
        return;
    }
    const int32_t n = BufferTypeSize(type);
    if (n == 0) {
        RValue_SetReal(out, 0.0);
        return;
    }
    uint8_t local[8];
    for (int32_t i = 0; i < n; ++i) local[i] = m_data[WrapIndex(int64_t(offset) + i, m_size)];
    Decode(type, local, out);
}

void IBuffer::Poke(int32_t offset, int32_t type, const RValue* value) {
    if (offset < 0 || type < BUFFER_U8 || type > BUFFER_TEXT) return;
    BufferEncoded encoded;
    // The value is converted before the range is checked, so one that cannot be converted raises
    // even when the offset lies outside the buffer. Poke never grows a buffer, not even a growing
    // one.
    if (!BufferEncode(type, value, false, &encoded)) return;
    const int32_t n = encoded.count;
    if (m_kind == kBufferKindWrap) {
        if (m_size <= 0) return;
        offset %= m_size;
    } else if (int64_t(offset) + n > m_size) {
        return;
    }
    NoteUsedTo(int64_t(offset) + n);
    if (m_kind != kBufferKindWrap) {
        std::memcpy(m_data + offset, encoded.bytes, size_t(n));
        return;
    }
    for (int32_t i = 0; i < n; ++i) m_data[WrapIndex(int64_t(offset) + i, m_size)] = encoded.bytes[i];
}

// Returns the used size in every case. The new block is filled before the old one is freed, and
// the bytes beyond the old size are zero.
int32_t IBuffer::Resize(int32_t newSize) {
    if (newSize < 0) newSize = 0;
    uint8_t* data = nullptr;
    uint8_t* raw = AllocBlock(newSize, m_alignment, &data);
    if (!raw) return m_usedSize;  // out of memory: the buffer stays as it was
    const int32_t keep = m_size < newSize ? m_size : newSize;
    if (keep > 0) std::memcpy(data, m_data, size_t(keep));
    if (m_ownsData) MemFree(m_raw);
    // The new block belongs to the buffer even if the old bytes were borrowed; without this the
    // destructor would leak it.
    m_ownsData = true;
    m_raw = raw;
    m_data = data;
    m_size = newSize;
    m_blockSize = newSize + m_alignment;
    NoteShape();
    if (m_position >= newSize) {
        m_position = 0;
        m_wrapOffset = 0;
    }
    // The position counts as used: with 4 bytes used and position 12, a resize to 20 gives 12. A
    // resize to 8 has already reset the position to 0, so it gives 4.
    const int32_t used = m_usedSize > m_position ? m_usedSize : m_position;
    m_usedSize = used < newSize ? used : newSize;
    return m_usedSize;
}

// ---- raw engine access ----

int32_t IBuffer::ReadBytes(void* destination, int32_t elementSize, int32_t count) {
    // The product is made in 64 bits, and one that is not positive or exceeds int32 moves nothing.
    // The result counts bytes, not elements, and a short read may end inside an element.
    const int64_t total = int64_t(elementSize) * count;
    if (total <= 0 || total > 0x7FFFFFFF) return 0;
    int32_t n = int32_t(total);
    auto* out = static_cast<uint8_t*>(destination);
    if (m_kind == kBufferKindWrap) {
        if (m_size <= 0) return 0;
        m_position = WrapIndex(m_position, m_size);
        // From position 7 of 10 bytes, a request for 15 is copied as 3, 10 and 2 bytes and leaves
        // the position at 2.
        for (int32_t left = n; left > 0;) {
            const int32_t piece = left < m_size - m_position ? left : m_size - m_position;
            std::memcpy(out, m_data + m_position, size_t(piece));
            out += piece;
            left -= piece;
            m_position += piece;
            if (m_position >= m_size) m_position = 0;
        }
        return n;
    }
    if (m_position < 0) m_position = 0;
    if (m_position >= m_size) return 0;
    if (n > m_size - m_position) n = m_size - m_position;
    std::memcpy(out, m_data + m_position, size_t(n));
    m_position += n;
    return n;
}

int32_t IBuffer::WriteBytes(const void* source, int32_t elementSize, int32_t count) {
    const int64_t total = int64_t(elementSize) * count;
    if (total <= 0 || total > 0x7FFFFFFF) {
        NoteUsed();
        return 0;
    }
    int32_t n = int32_t(total);
    const auto* bytes = static_cast<const uint8_t*>(source);
    if (m_kind == kBufferKindGrow) {
        if (m_position < 0) m_position = 0;
        const int64_t end = int64_t(m_position) + n;
        if (end > m_size) {
            if (end > 0x7FFFFFFF) return 0;
            const int32_t position = m_position;
            // Grows to exactly the bytes needed, without the doubling that Write uses.
            Resize(int32_t(end));
            if (m_size != int32_t(end)) return 0;
            m_position = position;
        }
    } else {
        if (m_size <= 0) return 0;
        if (m_kind == kBufferKindWrap) {
            // Into range without touching the wrap offset, then in pieces around the end.
            m_position = WrapIndex(m_position, m_size);
            for (int32_t left = n; left > 0;) {
                const int32_t piece = left < m_size - m_position ? left : m_size - m_position;
                std::memcpy(m_data + m_position, bytes, size_t(piece));
                bytes += piece;
                left -= piece;
                m_position += piece;
                // Noted before the position returns to 0, while it still shows how far this piece
                // reached.
                NoteUsed();
                if (m_position >= m_size) m_position = 0;
            }
            return n;
        }
        if (m_position < 0) m_position = 0;
        if (m_position >= m_size) return 0;
        // Unlike Write, which refuses a value that does not fit, this writes as much as there is
        // room for and returns that count.
        if (n > m_size - m_position) n = m_size - m_position;
    }
    std::memcpy(m_data + m_position, bytes, size_t(n));
    m_position += n;
    NoteUsed();
    return n;
}

// A null text is stored as the one-character kMissing, so it takes two bytes with its terminator.
// The scratch value is cleared afterwards so it does not hold on to the string.
int32_t IBuffer::WriteString(const char* text) {
    static const char kMissing[] = "\x04";
    RValue_SetString(&m_scratch, text ? text : kMissing);
    const int32_t result = Write(BUFFER_STRING, &m_scratch);
    RValue_SetUndefined(&m_scratch);
    return result;
}

// Returns a copy from MemAlloc that the caller must free, since the string in m_scratch is given
// up before returning. Null means the read failed or memory ran out; an empty string is a block of
// one zero byte.
char* IBuffer::ReadString() {
    char* copy = nullptr;
    if (Read(BUFFER_STRING, &m_scratch) == kBufferDone && RValue_Kind(&m_scratch) == VALUE_STRING) {
        const char* text = m_scratch.pRefString ? m_scratch.pRefString->Text() : nullptr;
        const size_t length = text ? std::strlen(text) : 0;
        copy = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
        if (copy) {
            if (length) std::memcpy(copy, text, length);
            copy[length] = '\0';
        }
    }
    RValue_SetUndefined(&m_scratch);
    return copy;
}

// ---- fast buffers ----

int32_t Buffer_Fast::Write(int32_t type, const RValue* value) {
    if (type != BUFFER_U8) return kBufferFastOnlyU8;
    if (m_position < 0 || m_position >= m_size) return kBufferNoRoom;
    // Keeps the low eight bits: 300 is stored as 44 and -1 as 255.
    m_data[m_position] = uint8_t(ArgAsInt32(value, 0));
    if (m_position >= m_usedSize) m_usedSize = m_position + 1;
    ++m_position;
    return kBufferDone;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out) {
    // A failed read leaves 0.0 here, not the -3.0 of a standard buffer, so the return code has to
    // be checked.
    RValue_SetReal(out, 0.0);
    if (type != BUFFER_U8) return kBufferFastOnlyU8;
    if (m_position < 0 || m_position >= m_size) return kBufferNoRoom;
    RValue_SetReal(out, double(m_data[m_position++]));
    return kBufferDone;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
    // Unlike IBuffer::Peek, this writes `out` in every case, with 0.0 for a wrong type or offset.
    RValue_SetReal(out, type == BUFFER_U8 && offset >= 0 && offset < m_size ? double(m_data[offset]) : 0.0);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const RValue* value) {
    if (type != BUFFER_U8 || offset < 0 || offset >= m_size) return;
    m_data[offset] = uint8_t(ArgAsInt32(value, 0));
    // The used size is one past the highest byte written, so poking below it changes nothing.
    if (offset >= m_usedSize) m_usedSize = offset + 1;
}
