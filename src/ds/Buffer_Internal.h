// What the buffer modules share and nothing else needs: one encoded value in passage, the number
// types' encoding and decoding, the aligned position, and the common typed accesses in line (the
// builtins' in-line forms run them without a call).
#pragma once

#include <cstdint>
#include <cstring>

#include "ds/Buffer.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"

struct BufferEncoded {
    uint8_t local[8];
    const uint8_t* bytes = local;  // `local`, or the text of a text type (valid until the next reader call)
    int32_t count = 0;
};

// Encodes a value by the table of data types; false for a type outside 1 to 13 or a text the
// reader cannot supply. `fillForm` reads types 3 to 6 as signed (the fill's rule).
bool BufferEncode(int32_t type, const RValue* value, bool fillForm, BufferEncoded* out);

inline bool BufferIsText(int32_t type) { return type == BUFFER_STRING || type == BUFFER_TEXT; }

// The bytes of v at out; their count.
template <typename T>
inline int32_t BufferPut(uint8_t* out, T v) {
    std::memcpy(out, &v, sizeof v);
    return int32_t(sizeof v);
}
inline void BufferPut16(uint8_t* out, uint32_t v) { BufferPut(out, uint16_t(v)); }

// The bytes of a number type (not a text type) written at b by the readers of the value; their
// count, 0 for a type that is none.
[[gnu::always_inline]] inline int32_t BufferEncodeNumber(int32_t type, const RValue* value, bool fillForm, uint8_t* b) {
    switch (type) {
        case BUFFER_U8:
        case BUFFER_S8: return BufferPut(b, uint8_t(ArgAsInt32(value, 0)));
        case BUFFER_U16:
            return BufferPut(b, uint16_t(fillForm ? uint32_t(ArgAsInt32(value, 0)) : ArgAsUInt32(value, 0)));
        case BUFFER_S16: return BufferPut(b, uint16_t(ArgAsInt32(value, 0)));
        case BUFFER_U32: return BufferPut(b, fillForm ? uint32_t(ArgAsInt32(value, 0)) : ArgAsUInt32(value, 0));
        case BUFFER_S32: return BufferPut(b, ArgAsInt32(value, 0));
        case BUFFER_F16: return BufferPut(b, FloatToHalf(ArgAsReal(value, 0)));
        case BUFFER_F32: return BufferPut(b, ArgAsFloat(value, 0));
        case BUFFER_F64: return BufferPut(b, ArgAsReal(value, 0));
        case BUFFER_BOOL: return BufferPut(b, uint8_t(ArgAsBool(value, 0) ? 1 : 0));
        case BUFFER_U64: return BufferPut(b, RValueToInt64(value));
        default: return 0;
    }
}

// A number type's value from its bytes: an int32 for the small integers, bool and s32, an int64
// for u32 and u64, a real for the floats (the real 0 for any other type). Without `half`, f16 is
// left out too (its conversion is a call), for readers that never ask for it.
template <bool half = true>
[[gnu::always_inline]] inline RValue BufferDecodeNumber(int32_t type, const uint8_t* bytes) {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_INT32;
    switch (type) {
        case BUFFER_U8:
        case BUFFER_BOOL: v.v32 = int32_t(bytes[0]); return v;
        case BUFFER_S8: v.v32 = int32_t(int8_t(bytes[0])); return v;
        case BUFFER_U16:
        case BUFFER_S16: {
            uint16_t h;
            std::memcpy(&h, bytes, 2);
            v.v32 = type == BUFFER_S16 ? int32_t(int16_t(h)) : int32_t(h);
            return v;
        }
        case BUFFER_U32: {
            uint32_t w;
            std::memcpy(&w, bytes, 4);
            v.v64 = int64_t(w);
            v.kind = VALUE_INT64;
            return v;
        }
        case BUFFER_S32: std::memcpy(&v.v32, bytes, 4); return v;
        case BUFFER_F16: {
            if constexpr (!half) break;
            uint16_t h;
            std::memcpy(&h, bytes, 2);
            const uint32_t bits = HalfToFloat(h);
            float f;
            std::memcpy(&f, &bits, 4);
            v.val = double(f);
            v.kind = VALUE_REAL;
            return v;
        }
        case BUFFER_F32: {
            float f;
            std::memcpy(&f, bytes, 4);
            v.val = double(f);
            v.kind = VALUE_REAL;
            return v;
        }
        case BUFFER_F64:
            std::memcpy(&v.val, bytes, 8);
            v.kind = VALUE_REAL;
            return v;
        case BUFFER_U64:
            std::memcpy(&v.v64, bytes, 8);
            v.kind = VALUE_INT64;
            return v;
        default: break;
    }
    v.kind = VALUE_REAL;  // v64 0: the real 0
    return v;
}

// The position a typed access aligns to: the next multiple of the alignment counted from the last
// absolute seek (the wrap offset carries a wrap buffer's folds), at most 0x7FFFFFFF.
inline int32_t BufferAlignedPosition(int32_t position, int32_t alignment, int32_t wrapOffset) {
    const int64_t a = alignment;
    if (a == 1) return position;  // every position is aligned (and no division on each read and write)
    const int64_t p = int64_t(position) + wrapOffset;
    const int64_t aligned = (p + a - 1) / a * a - wrapOffset;
    return aligned > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(aligned);
}

namespace bufferinline {
// A value every reader takes as a number without a word.
inline bool NumberValue(const RValue* v) {
    constexpr uint32_t kNumbers = (1u << VALUE_REAL) | (1u << VALUE_INT32) | (1u << VALUE_INT64) | (1u << VALUE_BOOL);
    const uint32_t k = RValue_Kind(v);
    return k < 32 && ((kNumbers >> k) & 1);
}
// The bytes of a number type (0 for the text types and unknown types).
inline int32_t NumberTypeSize(int32_t type) {
    // Types 0 to 13: none, u8, s8, u16, s16, u32, s32, f16, f32, f64, bool, string, u64, text.
    static constexpr uint8_t kSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
    return uint32_t(type) < 14 ? kSizes[type] : 0;
}
// A typed access at `at` of n bytes (1 to 8) completes in place when it ends inside the block; a
// wrap buffer's must end before the last byte, past which the position folds back to 0.
inline bool Fits(int32_t at, int32_t n, int32_t kind, int32_t size) {
    // A negative position is a huge unsigned one.
    const uint64_t end = uint64_t(uint32_t(at)) + uint32_t(n) + (kind == kBufferKindWrap ? 1u : 0u);
    return n != 0 && end <= uint64_t(uint32_t(size));
}
// The bytes of a number type other than f16 written from the real a number value reads as, as
// BufferEncodeNumber writes that value's (not the fill's rule): their count; 0 for f16, the text
// types and types that are none, with nothing written.
[[gnu::always_inline]] inline int32_t EncodeReal(int32_t type, double d, uint8_t* b) {
    switch (type) {
        case BUFFER_U8:
        case BUFFER_S8: return BufferPut(b, uint8_t(TruncateToInt64(d)));
        case BUFFER_U16: return BufferPut(b, uint16_t(RealToUInt32(d)));
        case BUFFER_S16: return BufferPut(b, uint16_t(TruncateToInt64(d)));
        case BUFFER_U32: return BufferPut(b, RealToUInt32(d));
        case BUFFER_S32: return BufferPut(b, int32_t(TruncateToInt64(d)));
        case BUFFER_F32: return BufferPut(b, float(d));
        case BUFFER_F64: return BufferPut(b, d);
        case BUFFER_BOOL: return BufferPut(b, uint8_t(d > 0.5 ? 1 : 0));
        case BUFFER_U64: return BufferPut(b, TruncateToInt64(d));
        default: return 0;
    }
}
// Whether an access of a number type the quick forms take (any but f16) at `at` ends by `end`
// (the buffer's m_quickEnd or m_quickPeekEnd, never negative); its bytes in n. A type they do
// not take (f16, the text types, types that are none) has a size no access fits.
[[gnu::always_inline]] inline bool QuickFits(int32_t type, int32_t at, int32_t end, int32_t& n) {
    constexpr uint64_t kNo = uint64_t(1) << 32;
    static constexpr uint64_t kSizes[14] = {kNo, 1, 1, 2, 2, 4, 4, kNo, 4, 8, 1, kNo, 8, kNo};
    const uint64_t size = uint32_t(type) < 14 ? kSizes[type] : kNo;
    n = int32_t(size);
    // A negative `at` is a huge unsigned one.
    if (uint64_t(uint32_t(at)) + size > uint64_t(uint32_t(end))) return false;
    if (uint32_t(type) >= 14) __builtin_unreachable();  // a type that fits is one of the table's
    return true;
}
}  // namespace bufferinline

[[gnu::always_inline]] inline bool IBuffer::ReadInPlace(int32_t type, RValue* out) {
    if (m_kind == kBufferKindFast) [[unlikely]] {
        Read(type, out);  // never the read past the end that raises: a real 0 or the byte
        return true;
    }
    const int32_t n = bufferinline::NumberTypeSize(type);
    const int32_t at = BufferAlignedPosition(m_position, m_alignment, m_wrapOffset);
    if (!bufferinline::Fits(at, n, m_kind, m_size)) return false;
    m_position = at + n;
    *out = BufferDecodeNumber(type, m_data + at);
    return true;
}

[[gnu::always_inline]] inline bool IBuffer::WriteInPlace(int32_t type, const RValue* value) {
    if (!bufferinline::NumberValue(value)) return false;
    if (m_kind == kBufferKindFast) [[unlikely]] {
        // Only the write that is done (whose code the builtin answers is 0).
        if (type != BUFFER_U8 || m_position < 0 || m_position >= m_size) return false;
        Write(type, value);
        return true;
    }
    const int32_t n = bufferinline::NumberTypeSize(type);
    const int32_t at = BufferAlignedPosition(m_position, m_alignment, m_wrapOffset);
    if (!bufferinline::Fits(at, n, m_kind, m_size)) return false;
    BufferEncodeNumber(type, value, false, m_data + at);
    m_position = at + n;
    NoteUsed();
    return true;
}

[[gnu::always_inline]] inline bool IBuffer::PeekInPlace(int32_t offset, int32_t type, RValue* out) {
    if (m_kind == kBufferKindFast) [[unlikely]] {
        Peek(offset, type, out);
        return true;
    }
    const int32_t n = bufferinline::NumberTypeSize(type);
    if (!bufferinline::Fits(offset, n, kBufferKindFixed, m_size)) return false;
    *out = BufferDecodeNumber(type, m_data + offset);
    return true;
}

[[gnu::always_inline]] inline bool IBuffer::PokeInPlace(int32_t offset, int32_t type, const RValue* value) {
    if (!bufferinline::NumberValue(value)) return false;
    if (m_kind == kBufferKindFast) [[unlikely]] {
        Poke(offset, type, value);
        return true;
    }
    const int32_t n = bufferinline::NumberTypeSize(type);
    if (!bufferinline::Fits(offset, n, kBufferKindFixed, m_size)) return false;
    NoteUsedTo(int64_t(offset) + n);
    BufferEncodeNumber(type, value, false, m_data + offset);
    return true;
}

// The quick forms: the InPlace forms' paths for the accesses the buffer's quick ends let through.
[[gnu::always_inline]] inline bool IBuffer::ReadQuick(int32_t type, RValue* out) {
    const int32_t at = m_position;
    int32_t n;
    if (!bufferinline::QuickFits(type, at, m_quickEnd, n)) return false;
    m_position = at + n;
    *out = BufferDecodeNumber<false>(type, m_data + at);
    return true;
}

[[gnu::always_inline]] inline bool IBuffer::WriteQuick(int32_t type, double value) {
    const int32_t at = m_position;
    int32_t n;
    if (!bufferinline::QuickFits(type, at, m_quickEnd, n)) return false;
    bufferinline::EncodeReal(type, value, m_data + at);
    m_position = at + n;
    NoteUsed();
    return true;
}

[[gnu::always_inline]] inline bool IBuffer::PeekQuick(int32_t offset, int32_t type, RValue* out) {
    int32_t n;
    if (!bufferinline::QuickFits(type, offset, m_quickPeekEnd, n)) return false;
    *out = BufferDecodeNumber<false>(type, m_data + offset);
    return true;
}

[[gnu::always_inline]] inline bool IBuffer::PokeQuick(int32_t offset, int32_t type, double value) {
    int32_t n;
    if (!bufferinline::QuickFits(type, offset, m_quickPeekEnd, n)) return false;
    NoteUsedTo(int64_t(offset) + n);
    bufferinline::EncodeReal(type, value, m_data + offset);
    return true;
}
