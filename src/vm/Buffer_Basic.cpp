// Buffers and the buffer table. Writes convert with the argument readers (a string written as a
// number raises as any builtin would); reads produce the kinds the buffer interface promises
// (int32 for the small integers and s32, int64 for u32 and u64, real for the floats). Typed
// accesses move at most eight bytes through a local area; only a wrap buffer crossing its end
// moves byte by byte. A wrap buffer of size 0 has nothing to fold into: its typed accesses fail
// instead of looping.
#include "vm/Buffer_Basic.h"

#include <cmath>
#include <cstring>

#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

namespace {

// Must be a power of two, so that the doubling in AlignmentFor lands on it exactly.
constexpr int32_t kMaxAlignment = 1024;

// The old value is freed first because it may hold a string reference. Clearing v64 before v32 is
// set leaves no stale upper half.
void SetInt32(RValue* v, int32_t n) {
    RValue_Free(v);
    v->v64 = 0;
    v->v32 = n;
    v->flags = 0;
    v->kind = VALUE_INT32;
}

void SetInt64(RValue* v, int64_t n) {
    RValue_Free(v);
    v->v64 = n;
    v->flags = 0;
    v->kind = VALUE_INT64;
}

void SetReal(RValue* v, double d) { RValue_SetReal(v, d); }

// Rounds up to a power of two, which the mask in AllocBlock relies on: 5 gives 8, 0 or less gives
// 1, 3000 gives 1024.
int32_t AlignmentFor(int32_t requested) {
    int32_t a = 1;
    while (a < requested && a < kMaxAlignment) a *= 2;
    return a;
}

// Allocates `size` zeroed bytes plus room to align them; the data pointer goes to `data`.
uint8_t* AllocBlock(int32_t size, int32_t alignment, uint8_t** data) {
    // The sum is made in 64 bits, so a size near the int32 limit cannot overflow.
    auto* raw = static_cast<uint8_t*>(MemAlloc(uint64_t(size) + uint64_t(alignment), MEM_SITE, true));
    if (!raw) {
        *data = nullptr;
        return nullptr;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
    // Adding the mask and clearing the low bits rounds up: address 0x1003 with alignment 16
    // becomes 0x1010.
    const uintptr_t mask = uintptr_t(alignment) - 1;
    *data = reinterpret_cast<uint8_t*>((at + mask) & ~mask);
    // The caller must keep this pointer for MemFree, as the aligned data pointer may lie further
    // into the block.
    return raw;
}

// The encoded bytes of a fixed-size type; false for a type outside 1 to 13 or a text type.
bool Encode(int32_t type, const RValue* value, uint8_t out[8], int32_t* n) {
    switch (type) {
        case BUFFER_U8:
        case BUFFER_S8: {
            // Only the low byte is kept, so both types share the code: -1 stores 255 and 300
            // stores 44.
            out[0] = uint8_t(ArgAsInt32(value, 0));
            *n = 1;
            return true;
        }
        case BUFFER_U16: {
            const uint16_t h = uint16_t(ArgAsUInt32(value, 0));
            std::memcpy(out, &h, 2);
            *n = 2;
            return true;
        }
        case BUFFER_S16: {
            const uint16_t h = uint16_t(ArgAsInt32(value, 0));
            std::memcpy(out, &h, 2);
            *n = 2;
            return true;
        }
        case BUFFER_U32: {
            const uint32_t w = ArgAsUInt32(value, 0);
            std::memcpy(out, &w, 4);
            *n = 4;
            return true;
        }
        case BUFFER_S32: {
            const int32_t w = ArgAsInt32(value, 0);
            std::memcpy(out, &w, 4);
            *n = 4;
            return true;
        }
        case BUFFER_F16: {
            const uint16_t h = FloatToHalf(ArgAsReal(value, 0));
            std::memcpy(out, &h, 2);
            *n = 2;
            return true;
        }
        case BUFFER_F32: {
            const float f = ArgAsFloat(value, 0);
            std::memcpy(out, &f, 4);
            *n = 4;
            return true;
        }
        case BUFFER_F64: {
            const double d = ArgAsReal(value, 0);
            std::memcpy(out, &d, 8);
            *n = 8;
            return true;
        }
        case BUFFER_BOOL: {
            out[0] = ArgAsBool(value, 0) ? 1 : 0;
            *n = 1;
            return true;
        }
        case BUFFER_U64: {
            const int64_t q = RValueToInt64(value);
            std::memcpy(out, &q, 8);
            *n = 8;
            return true;
        }
        // String and text land here too; IBuffer::Write handles them before it calls Encode.
        default: return false;
    }
}

void Decode(int32_t type, const uint8_t* bytes, RValue* out) {
    switch (type) {
        case BUFFER_U8:
        case BUFFER_BOOL: SetInt32(out, int32_t(bytes[0])); return;
        // The cast through int8_t extends the sign: byte 0xFF reads as -1 here and as 255 for u8.
        case BUFFER_S8: SetInt32(out, int32_t(int8_t(bytes[0]))); return;
        case BUFFER_U16:
        case BUFFER_S16: {
            uint16_t h;
            std::memcpy(&h, bytes, 2);
            // The same two bytes 0xFFFE give 65534 as u16 and -2 as s16.
            SetInt32(out, type == BUFFER_S16 ? int32_t(int16_t(h)) : int32_t(h));
            return;
        }
        case BUFFER_U32: {
            uint32_t w;
            std::memcpy(&w, bytes, 4);
            // An int64 is needed because values from 2147483648 up do not fit an int32.
            SetInt64(out, int64_t(w));
            return;
        }
        case BUFFER_S32: {
            int32_t w;
            std::memcpy(&w, bytes, 4);
            SetInt32(out, w);
            return;
        }
        case BUFFER_F16: {
            uint16_t h;
            std::memcpy(&h, bytes, 2);
            // HalfToFloat answers the bit pattern of a float, not a number, so the bits are copied
            // into one.
            const uint32_t bits = HalfToFloat(h);
            float f;
            std::memcpy(&f, &bits, 4);
            SetReal(out, double(f));
            return;
        }
        case BUFFER_F32: {
            float f;
            std::memcpy(&f, bytes, 4);
            SetReal(out, double(f));
            return;
        }
        case BUFFER_F64: {
            double d;
            std::memcpy(&d, bytes, 8);
            SetReal(out, d);
            return;
        }
        case BUFFER_U64: {
            int64_t q;
            std::memcpy(&q, bytes, 8);
            // The bits are kept as they are, so a stored value of 2^63 or more reads as negative.
            SetInt64(out, q);
            return;
        }
        default: SetReal(out, 0.0); return;
    }
}

}  // namespace

// 0 stands for a type without a fixed size, such as string and text, or an unknown one; Read takes
// it as a bad type.
int32_t BufferTypeSize(int32_t type) {
    switch (type) {
        case BUFFER_U8:
        case BUFFER_S8:
        case BUFFER_BOOL: return 1;
        case BUFFER_U16:
        case BUFFER_S16:
        case BUFFER_F16: return 2;
        case BUFFER_U32:
        case BUFFER_S32:
        case BUFFER_F32: return 4;
        case BUFFER_F64:
        case BUFFER_U64: return 8;
        default: return 0;
    }
}

uint16_t FloatToHalf(double value) {
    const float f = float(value);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    // Moves the sign from bit 31 to bit 15, where a half keeps it.
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    if (std::isnan(f)) return uint16_t(sign | 0x7E00u);
    const float magnitude = std::fabs(f);
    // 65504 is the largest finite half; 65520 lies midway to the next step, 65536, and from there
    // on the result is infinity.
    if (magnitude >= 65520.0f) return uint16_t(sign | 0x7C00u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t significand = bits & 0x7FFFFFu;
    if (magnitude >= 6.103515625e-05f) {  // 2^-14: a normal half
        // Changes the exponent bias from 127 to 15 and drops 13 significand bits: 1.0 has exponent
        // 127, which becomes 15 and gives 0x3C00.
        uint32_t half = ((exponent - 127u + 15u) << 10) | (significand >> 13);
        // Bit 12 is the highest bit dropped, so it decides the rounding. The float just below 2.0
        // gives 0x3FFF, and the increment carries into 0x4000, which is 2.0.
        if (significand & 0x1000u) ++half;  // a carry raises the exponent
        return uint16_t(sign | half);
    }
    // Too small for a normal half: the implicit leading bit is made explicit and shifted into
    // place. 2^-15 has exponent 112, so the shift is 14 and the result 0x0200.
    const uint32_t shift = 126u - exponent;
    // Shifting a 32-bit value by 32 or more is undefined. Values this small, zero included, become
    // a zero that keeps its sign.
    if (shift >= 32u) return sign;
    return uint16_t(sign | (((significand | 0x800000u) + 0x1000u) >> shift));
}

uint32_t HalfToFloat(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t significand = half & 0x3FFu;
    // Exponent 31 marks infinity or NaN; the significand is carried over, so a NaN stays a NaN.
    if (exponent == 0x1F) return sign | 0x7F800000u | (significand << 13);
    if (exponent == 0) {
        if (significand == 0) return sign;
        // A subnormal half is normalised: each shift left takes one from the exponent until the
        // leading bit reaches bit 10. Half 0x0001 needs ten shifts, so 113 falls to 103, which is
        // 2^-24.
        exponent = 127 - 15 + 1;
        while (!(significand & 0x400u)) {
            significand <<= 1;
            --exponent;
        }
        // Drops the leading bit, which a normal float only implies.
        significand &= 0x3FFu;
        return sign | (exponent << 23) | (significand << 13);
    }
    return sign | ((exponent - 15 + 127) << 23) | (significand << 13);
}

// ---- the buffer object ----

IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignment) : m_alignment(AlignmentFor(alignment)), m_kind(kind) {
    if (size < 0) size = 0;
    // Size 0 with alignment 1 allocates nothing; a larger alignment gets a block even at size 0.
    if (size > 0 || m_alignment > 1) {
        m_raw = AllocBlock(size, m_alignment, &m_data);
        // The size is set only once the block exists, which lets CreateBuffer detect a failed
        // allocation by comparing sizes.
        if (m_raw) m_size = size;
    }
}

IBuffer::IBuffer(const uint8_t* bytes, int32_t count, int32_t kind) : m_kind(kind) {
    if (count <= 0) return;
    m_raw = AllocBlock(count, 1, &m_data);
    if (!m_raw) return;
    m_size = count;
    // Without source bytes the contents stay zero, yet all of them count as used.
    if (bytes) std::memcpy(m_data, bytes, size_t(count));
    m_usedSize = count;
}

IBuffer::~IBuffer() {
    // Frees the raw block; m_data may point past its start and is not a pointer MemFree can take.
    MemFree(m_raw);
    m_raw = m_data = nullptr;
    m_size = m_usedSize = 0;
}

// Aligns the distance travelled across wraps, not the plain index. With size 10 and alignment 4,
// one wrap sets m_wrapOffset to 2; position 1 then counts as 3, rounds to 4 and becomes position
// 2.
void IBuffer::AlignPosition() {
    if (m_alignment <= 1 || m_kind == kBufferKindFast) return;
    const int64_t a = m_alignment;
    const int64_t p = int64_t(m_position) + m_wrapOffset;
    const int64_t aligned = (p + a - 1) / a * a - m_wrapOffset;
    m_position = aligned > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(aligned);
}

// Takes off one size per turn and carries each lap into m_wrapOffset, which AlignPosition needs.
// Without the size check, a size of 0 would loop forever.
void IBuffer::FoldPosition() {
    if (m_size <= 0) return;
    while (m_position >= m_size) {
        m_wrapOffset = int32_t((int64_t(m_wrapOffset) + m_size) % m_alignment);
        m_position -= m_size;
    }
}

// Doubles from the current size, or from 4 for an empty buffer, until `end` fits: size 4 and end 9
// give 16. The caller makes sure that `end` lies beyond the current size.
bool IBuffer::GrowFor(int64_t end) {
    int64_t size = m_size > 0 ? m_size : 4;
    while (size < end) size *= 2;
    // Doubling may pass the int32 limit while `end` itself still fits, so the exact size is tried
    // before giving up.
    if (size > 0x7FFFFFFF) size = end;
    if (size > 0x7FFFFFFF) return false;
    // Resize may raise the used size to the position or reset the position, so both are saved here
    // and put back afterwards.
    const int32_t used = m_usedSize;
    const int32_t position = m_position;
    Resize(int32_t(size));
    // Resize answers the used size, not success; an unchanged m_size is the sign that memory ran
    // out.
    if (m_size != int32_t(size)) return false;
    m_usedSize = used < m_size ? used : m_size;
    m_position = position;
    return true;
}

// Does no range check for kinds other than wrap: the caller must have made sure that `count` bytes
// fit at the position.
void IBuffer::StoreBytes(const uint8_t* bytes, int32_t count) {
    if (m_kind != kBufferKindWrap) {
        std::memcpy(m_data + m_position, bytes, size_t(count));
        m_position += count;
        return;
    }
    // A wrap buffer goes on at the start: with size 8 and position 6, four bytes land at 6, 7, 0
    // and 1. The position must be below the size on entry.
    for (int32_t i = 0; i < count; ++i) {
        m_data[m_position++] = bytes[i];
        if (m_position >= m_size) {
            m_position = 0;
            m_wrapOffset = int32_t((int64_t(m_wrapOffset) + m_size) % m_alignment);
        }
    }
}

void IBuffer::LoadBytes(uint8_t* bytes, int32_t count) {
    if (m_kind != kBufferKindWrap) {
        std::memcpy(bytes, m_data + m_position, size_t(count));
        m_position += count;
        return;
    }
    // Follows the same path around the end as StoreBytes, so a value written across the end reads
    // back whole.
    for (int32_t i = 0; i < count; ++i) {
        bytes[i] = m_data[m_position++];
        if (m_position >= m_size) {
            m_position = 0;
            m_wrapOffset = int32_t((int64_t(m_wrapOffset) + m_size) % m_alignment);
        }
    }
}

// Only ever raises the used size, and caps it at the buffer size because a seek can put the
// position beyond the end.
void IBuffer::NoteUsed() {
    if (m_position > m_usedSize) m_usedSize = m_position < m_size ? m_position : m_size;
}

int32_t IBuffer::Write(int32_t type, const RValue* value) {
    if (m_kind == kBufferKindFast) {
        // Fast buffers take single bytes only and skip alignment, growth and wrapping.
        if (type != BUFFER_U8) return kBufferFastOnlyU8;
        if (m_position < 0 || m_position >= m_size) return kBufferNoRoom;
        m_data[m_position] = uint8_t(ArgAsInt32(value, 0));
        if (m_position >= m_usedSize) m_usedSize = m_position + 1;
        ++m_position;
        return kBufferDone;
    }
    // Alignment comes before the type and room checks, so a write that fails can still have moved
    // the position.
    AlignPosition();
    if (m_position >= m_size) {
        if (m_kind == kBufferKindWrap) {
            if (m_size <= 0) return kBufferNoRoom;
            FoldPosition();
        } else if (m_kind != kBufferKindGrow) {
            // A grow buffer at its end passes on, as it is enlarged below once the byte count is
            // known.
            return kBufferNoRoom;
        }
    }
    if (type < BUFFER_U8 || type > BUFFER_TEXT) return kBufferBadType;

    uint8_t local[8];
    const uint8_t* bytes = local;
    int32_t n = 0;
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        const char* text = ArgAsString(value, 0);
        if (!text) return kBufferBadType;
        // A string stores its terminator and a text does not: "abc" takes four bytes as string and
        // three as text.
        const size_t length = std::strlen(text) + (type == BUFFER_STRING ? 1 : 0);
        if (length > 0x7FFFFFFF) return kBufferNoRoom;
        bytes = reinterpret_cast<const uint8_t*>(text);
        n = int32_t(length);
    } else if (!Encode(type, value, local, &n)) {
        return kBufferBadType;
    }

    const int64_t end = int64_t(m_position) + n;
    if (end > m_size) {
        if (m_kind == kBufferKindGrow) {
            if (!GrowFor(end)) return kBufferNoRoom;
        } else if (m_kind != kBufferKindWrap) {
            // Refused before a byte is stored, so a value that does not fit is never written in
            // part.
            return kBufferNoRoom;
        }
    }
    StoreBytes(bytes, n);
    NoteUsed();
    return kBufferDone;
}

int32_t IBuffer::Read(int32_t type, RValue* out) {
    if (m_kind == kBufferKindFast) {
        SetReal(out, 0.0);
        if (type != BUFFER_U8) return kBufferFastOnlyU8;
        if (m_position < 0 || m_position >= m_size) return kBufferNoRoom;
        SetReal(out, double(m_data[m_position++]));
        return kBufferDone;
    }
    // `out` gets a number before anything can fail, so the caller finds a defined value on every
    // path.
    SetReal(out, 0.0);
    AlignPosition();
    if (m_position >= m_size || m_position < 0) {
        if (m_kind != kBufferKindWrap || m_size <= 0 || m_position < 0) {
            // Running out of data leaves -3 in `out` next to the error code.
            SetReal(out, -3.0);
            return kBufferBadType;
        }
        FoldPosition();
    }
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        // The text runs to the first zero byte or the end of the buffer; it never wraps.
        const char* text = reinterpret_cast<const char*>(m_data + m_position);
        const int32_t left = m_size - m_position;
        const void* zero = std::memchr(text, 0, size_t(left));
        const int32_t length = zero ? int32_t(static_cast<const char*>(zero) - text) : left;
        RefString* s = RefString_CreateLen(text, length);
        if (!s) return kBufferBadType;
        RValue_Free(out);
        // `out` takes over the new string reference, so whoever holds `out` has to free it.
        out->pRefString = s;
        out->flags = 0;
        out->kind = VALUE_STRING;
        // Steps over the terminator. Text that ran to the end without one leaves the position at
        // size + 1, which BufferRecordReader::String uses to spot a cut record.
        m_position += length + 1;
        return kBufferDone;
    }
    const int32_t n = BufferTypeSize(type);
    if (n == 0) return kBufferBadType;
    // A value reaching past the end is refused unless the buffer wraps; the position then stays
    // where alignment left it.
    if (int64_t(m_position) + n > m_size && m_kind != kBufferKindWrap) {
        SetReal(out, -3.0);
        return kBufferBadType;
    }
    uint8_t local[8];
    LoadBytes(local, n);
    Decode(type, local, out);
    return kBufferDone;
}

// Base 0 counts from the start, 1 from the position and 2 backwards from the end; any other base
// moves nothing. The position after the seek is returned.
int32_t IBuffer::Seek(int32_t base, int32_t offset) {
    switch (base) {
        case 0:
            m_wrapOffset = 0;
            m_position = offset < 0 ? 0 : offset;
            break;
        case 1: {
            int64_t p = int64_t(m_position) + offset;
            if (m_kind == kBufferKindWrap && m_size > 0) {
                while (p < 0) {
                    // Undoes one lap: with size 10, alignment 4 and m_wrapOffset 2, stepping back
                    // over the start gives (2 + 4 - 2) % 4 = 0.
                    m_wrapOffset = (m_wrapOffset + m_alignment - (m_size % m_alignment)) % m_alignment;
                    p += m_size;
                }
                while (p >= m_size) {
                    m_wrapOffset = int32_t((int64_t(m_wrapOffset) + m_size) % m_alignment);
                    p -= m_size;
                }
            } else {
                // Other kinds may seek past their end; only the int32 range limits them, and later
                // reads and writes check for room.
                if (p < 0) p = 0;
                if (p > 0x7FFFFFFF) p = 0x7FFFFFFF;
            }
            m_position = int32_t(p);
            break;
        }
        case 2: {
            // The offset is a distance back from the end: size 10 and offset 3 give position 7,
            // while a negative offset gives the end itself.
            const int32_t back = offset < 0 ? 0 : (offset > m_size ? m_size : offset);
            m_wrapOffset = 0;
            m_position = m_size - back;
            break;
        }
        default: break;
    }
    return m_position;
}

// Answers the used size on success and failure alike, so callers compare m_size to learn whether
// it worked.
int32_t IBuffer::Resize(int32_t newSize) {
    if (newSize < 0) newSize = 0;
    uint8_t* data = nullptr;
    // The new block is filled before the old one is freed. Bytes beyond the old size read as zero
    // because AllocBlock clears them.
    uint8_t* raw = AllocBlock(newSize, m_alignment, &data);
    if (!raw) return m_usedSize;  // out of memory: the buffer stays as it was
    const int32_t keep = m_size < newSize ? m_size : newSize;
    if (keep > 0) std::memcpy(data, m_data, size_t(keep));
    MemFree(m_raw);
    m_raw = raw;
    m_data = data;
    m_size = newSize;
    if (m_position >= newSize) {
        m_position = 0;
        m_wrapOffset = 0;
    }
    // Bytes before the position count as used, up to the new size.
    int32_t used = m_usedSize > m_position ? m_usedSize : m_position;
    m_usedSize = used < newSize ? used : newSize;
    return m_usedSize;
}

// Copies raw bytes without alignment and answers how many were stored. A buffer that neither grows
// nor wraps stores as much as fits, unlike Write.
int32_t IBuffer::WriteBytes(const void* source, int32_t elementSize, int32_t count) {
    const int64_t total = int64_t(elementSize) * count;
    // The product is taken in 64 bits, so a large count is caught here. Nothing is copied, but a
    // position moved ahead by a seek still counts as used.
    if (total <= 0 || total > 0x7FFFFFFF) {
        NoteUsed();
        return 0;
    }
    int32_t n = int32_t(total);
    const auto* bytes = static_cast<const uint8_t*>(source);
    if (m_position < 0) m_position = 0;
    if (m_kind == kBufferKindGrow) {
        const int64_t end = int64_t(m_position) + n;
        if (end > m_size) {
            if (end > 0x7FFFFFFF) return 0;
            const int32_t position = m_position;
            const int32_t used = m_usedSize;
            // Grows to exactly the needed end, without the doubling of GrowFor.
            Resize(int32_t(end));
            if (m_size != int32_t(end)) return 0;
            m_position = position;
            m_usedSize = used;
        }
    } else {
        if (m_size <= 0) return 0;
        if (m_kind == kBufferKindWrap) {
            // Into range without touching the wrap offset, then in pieces around the end.
            m_position %= m_size;
            // With size 8, position 6 and 12 bytes, the pieces are 2, 8 and 2, and the position
            // ends at 2. Later pieces overwrite earlier ones.
            for (int32_t left = n; left > 0;) {
                const int32_t piece = left < m_size - m_position ? left : m_size - m_position;
                std::memcpy(m_data + m_position, bytes, size_t(piece));
                bytes += piece;
                left -= piece;
                m_position += piece;
                // Must come before the position returns to 0, or a piece reaching the end would
                // not count as used.
                NoteUsed();
                if (m_position >= m_size) m_position = 0;
            }
            return n;
        }
        if (m_position >= m_size) return 0;
        if (n > m_size - m_position) n = m_size - m_position;
    }
    std::memcpy(m_data + m_position, bytes, size_t(n));
    m_position += n;
    NoteUsed();
    return n;
}

// Goes through Write, so alignment, growth and the terminator apply as for any string. A null text
// is stored as the single byte 4 plus terminator.
int32_t IBuffer::WriteString(const char* text) {
    static const char kMissing[] = "\x04";
    RValue scratch;
    scratch.v64 = 0;
    scratch.flags = 0;
    scratch.kind = VALUE_STRING;
    scratch.pRefString = RefString_Create(text ? text : kMissing);
    const int32_t result = Write(BUFFER_STRING, &scratch);
    RValue_Free(&scratch);
    return result;
}

// The caller owns the copy and releases it with MemFree; null means that the read or the
// allocation failed. An empty string still gives a one-byte copy.
char* IBuffer::ReadString() {
    RValue scratch;
    scratch.v64 = 0;
    scratch.flags = 0;
    scratch.kind = VALUE_UNDEFINED;
    char* copy = nullptr;
    if (Read(BUFFER_STRING, &scratch) == kBufferDone && RValue_Kind(&scratch) == VALUE_STRING) {
        const char* text = scratch.pRefString ? scratch.pRefString->Text() : nullptr;
        const size_t length = text ? std::strlen(text) : 0;
        copy = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
        if (copy) {
            if (length) std::memcpy(copy, text, length);
            copy[length] = '\0';
        }
    }
    // Releases the string only now, since `text` points into it while it is copied.
    RValue_Free(&scratch);
    return copy;
}

// ---- the buffer table ----

namespace {

// A slot is null when free, kReserved while a buffer is being made for it, or a live buffer. The
// handle is the slot's index.
IBuffer** s_entries = nullptr;
int32_t s_count = 0;
char s_reservation;  // its address marks a reserved slot
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(&s_reservation);

Mutex& AllocLock() {
    static Mutex lock("Buffer_Alloc");
    return lock;
}

bool IsBuffer(const IBuffer* entry) { return entry && entry != kReserved; }

}  // namespace

// Marks the lowest free slot as reserved, so the lock can be released before the buffer is built.
// Handles of deleted buffers are therefore used again.
int32_t AllocBufferSlot() {
    MutexLock hold(AllocLock());
    for (int32_t i = 0; i < s_count; ++i) {
        if (!s_entries[i]) {
            s_entries[i] = kReserved;
            return i;
        }
    }
    // The table starts at 32 slots and doubles when full; the first new slot, at the old count,
    // becomes the handle.
    const int32_t count = s_count > 0 ? s_count * 2 : 32;
    auto* grown = MemReallocTyped(s_entries, size_t(count));
    // s_entries is assigned only after this check, so a failed growth leaves the old table in use.
    if (!grown) return -1;
    for (int32_t i = s_count; i < count; ++i) grown[i] = nullptr;
    s_entries = grown;
    const int32_t handle = s_count;
    s_count = count;
    s_entries[handle] = kReserved;
    return handle;
}

int32_t CreateBuffer(int32_t size, int32_t kind, int32_t alignment) {
    const int32_t handle = AllocBufferSlot();
    if (handle < 0) return -1;
    if (kind < kBufferKindFixed || kind > kBufferKindVertex) {
        // Each failure after the reservation must clear the slot, or it would stay taken for good.
        s_entries[handle] = nullptr;
        RaiseRuntimeError(
            "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
        return -1;
    }
    auto* buffer = new IBuffer(size, kind, alignment);
    // The test for a positive size matters: the constructor turns a negative size into 0, and that
    // difference is not a failed allocation.
    if (size > 0 && buffer->Size() != size) {  // the block could not be had
        delete buffer;
        s_entries[handle] = nullptr;
        return -1;
    }
    s_entries[handle] = buffer;
    return handle;
}

IBuffer* GetBuffer(int32_t handle) {
    if (handle < 0 || handle >= s_count) return nullptr;
    IBuffer* entry = s_entries[handle];
    // A reserved slot answers null, so the marker never reaches a caller as a buffer.
    return IsBuffer(entry) ? entry : nullptr;
}

void DeleteBuffer(int32_t handle) {
    if (handle < 0 || handle >= s_count) return;
    IBuffer* entry = s_entries[handle];
    // The slot is emptied before the delete, so the table does not point at a buffer being
    // destroyed. A merely reserved slot is released as well.
    s_entries[handle] = nullptr;
    if (IsBuffer(entry)) delete entry;
}

// The table itself stays allocated with its slot count, ready for new buffers.
void FreeAllBuffers() {
    for (int32_t i = 0; i < s_count; ++i) DeleteBuffer(i);
}

// Reserved slots are left out of the result; `slotCount` is optional and gets the table's
// capacity.
int32_t CountBuffers(int32_t* slotCount) {
    if (slotCount) *slotCount = s_count;
    int32_t live = 0;
    for (int32_t i = 0; i < s_count; ++i)
        if (IsBuffer(s_entries[i])) ++live;
    return live;
}

// ---- record helpers ----

void BufferRecordWriter::Number(int32_t type, double value) {
    // The first failure sticks: later calls write nothing, so a caller can write a whole record
    // and test ok once.
    if (!ok) return;
    RValue v{};
    v.val = value;
    ok = buffer->Write(type, &v) == kBufferDone;
}

void BufferRecordWriter::String(const char* text) {
    if (ok) ok = buffer->WriteString(text) == kBufferDone;
}

BufferRecordReader::BufferRecordReader(IBuffer* b) : buffer(b), ok(b != nullptr) {}

// The scratch value may still hold a reference from the last read.
BufferRecordReader::~BufferRecordReader() { RValue_Free(&m_scratch); }

// After a failure nothing more is read and the number getters answer 0, so a record can be read
// through before ok is tested.
bool BufferRecordReader::Get(int32_t type) {
    if (!ok) return false;
    ok = buffer->Read(type, &m_scratch) == kBufferDone;
    return ok;
}

int32_t BufferRecordReader::S16() { return Get(BUFFER_S16) ? ArgAsInt32(&m_scratch, 0) : 0; }
int32_t BufferRecordReader::S32() { return Get(BUFFER_S32) ? ArgAsInt32(&m_scratch, 0) : 0; }
uint32_t BufferRecordReader::U32() { return Get(BUFFER_U32) ? ArgAsUInt32(&m_scratch, 0) : 0; }
float BufferRecordReader::F32() { return Get(BUFFER_F32) ? ArgAsFloat(&m_scratch, 0) : 0.0f; }
double BufferRecordReader::F64() { return Get(BUFFER_F64) ? ArgAsReal(&m_scratch, 0) : 0.0; }
// Takes four bytes as an s32, not the single byte of BUFFER_BOOL, so the writing side must use the
// same width.
bool BufferRecordReader::Bool() { return Get(BUFFER_S32) && ArgAsBool(&m_scratch, 0); }

// The caller frees the text with MemFree; null comes with ok set to false.
char* BufferRecordReader::String() {
    if (!ok) return nullptr;
    char* text = buffer->ReadString();
    // A text that ran into the end of the buffer lost its terminator: the record was cut.
    if (text && buffer->Position() > buffer->Size()) {
        MemFree(text);
        text = nullptr;
    }
    if (!text) ok = false;
    return text;
}
