// The least binary buffer behind the globals section of saved games: typed little-endian writes
// and reads over a growable byte block. Writes convert with the argument readers (so a string
// written as a number raises as any builtin would); reads produce the kinds of the buffer
// interface (int32 for the small integers and s32, int64 for u32 and u64, real for floats).
#include "vm/Buffer_Basic.h"

#include <cstring>

#include "platform/MemoryManager.h"
#include "vm/Code_Convert.h"

namespace {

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

}  // namespace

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

IBuffer::IBuffer(int32_t size, int32_t kind) : m_kind(kind) {
    if (size > 0) Reserve(size);
}

IBuffer::IBuffer(const uint8_t* bytes, int32_t count, int32_t kind) : m_kind(kind) {
    if (bytes && count > 0 && Reserve(count)) {
        std::memcpy(m_data, bytes, size_t(count));
        m_usedSize = count;
    }
}

IBuffer::~IBuffer() { MemFree(m_data); }

bool IBuffer::Reserve(int64_t needed) {
    if (needed <= m_size) return true;
    if (needed > 0x7FFFFFFF) return false;
    int64_t size = m_size > 0 ? m_size : 64;
    while (size < needed) size *= 2;
    if (size > 0x7FFFFFFF) size = 0x7FFFFFFF;
    auto* grown = static_cast<uint8_t*>(MemRealloc(m_data, size_t(size), MEM_SITE));
    if (!grown) return false;
    std::memset(grown + m_size, 0, size_t(size - m_size));
    m_data = grown;
    m_size = int32_t(size);
    return true;
}

int32_t IBuffer::WriteRaw(const void* bytes, int32_t count) {
    const int64_t end = int64_t(m_position) + count;
    if (end > m_size && (m_kind != kBufferKindGrow || !Reserve(end))) return kBufferNoRoom;
    std::memcpy(m_data + m_position, bytes, size_t(count));
    m_position = int32_t(end);
    if (m_position > m_usedSize) m_usedSize = m_position;
    return kBufferDone;
}

bool IBuffer::ReadRaw(void* bytes, int32_t count) {
    if (count > Remaining()) return false;
    std::memcpy(bytes, m_data + m_position, size_t(count));
    m_position += count;
    return true;
}

int32_t IBuffer::Write(int32_t type, const RValue* value) {
    switch (type) {
        case BUFFER_U8:
        case BUFFER_S8: {
            const uint8_t b = uint8_t(ArgAsInt32(value, 0));
            return WriteRaw(&b, 1);
        }
        case BUFFER_U16: {
            const uint16_t h = uint16_t(ArgAsUInt32(value, 0));
            return WriteRaw(&h, 2);
        }
        case BUFFER_S16: {
            const uint16_t h = uint16_t(ArgAsInt32(value, 0));
            return WriteRaw(&h, 2);
        }
        case BUFFER_U32: {
            const uint32_t w = ArgAsUInt32(value, 0);
            return WriteRaw(&w, 4);
        }
        case BUFFER_S32: {
            const int32_t w = ArgAsInt32(value, 0);
            return WriteRaw(&w, 4);
        }
        case BUFFER_F32: {
            const float f = ArgAsFloat(value, 0);
            return WriteRaw(&f, 4);
        }
        case BUFFER_F64: {
            const double d = ArgAsReal(value, 0);
            return WriteRaw(&d, 8);
        }
        case BUFFER_BOOL: {
            const uint8_t b = ArgAsBool(value, 0) ? 1 : 0;
            return WriteRaw(&b, 1);
        }
        case BUFFER_U64: {
            const int64_t q = RValueToInt64(value);
            return WriteRaw(&q, 8);
        }
        case BUFFER_STRING:
        case BUFFER_TEXT: {
            const char* text = ArgAsString(value, 0);
            if (!text) text = "";
            const size_t length = std::strlen(text) + (type == BUFFER_STRING ? 1 : 0);
            if (length > 0x7FFFFFFF) return kBufferNoRoom;
            return WriteRaw(text, int32_t(length));
        }
        default: return kBufferBadType;
    }
}

int32_t IBuffer::Read(int32_t type, RValue* out) {
    const int32_t start = m_position;
    auto fail = [&](int32_t code) {
        m_position = start;
        RValue_SetUndefined(out);
        return code;
    };
    switch (type) {
        case BUFFER_U8:
        case BUFFER_S8:
        case BUFFER_BOOL: {
            uint8_t b;
            if (!ReadRaw(&b, 1)) return fail(kBufferNoRoom);
            SetInt32(out, type == BUFFER_S8 ? int32_t(int8_t(b)) : int32_t(b));
            return kBufferDone;
        }
        case BUFFER_U16:
        case BUFFER_S16: {
            uint16_t h;
            if (!ReadRaw(&h, 2)) return fail(kBufferNoRoom);
            SetInt32(out, type == BUFFER_S16 ? int32_t(int16_t(h)) : int32_t(h));
            return kBufferDone;
        }
        case BUFFER_U32: {
            uint32_t w;
            if (!ReadRaw(&w, 4)) return fail(kBufferNoRoom);
            SetInt64(out, int64_t(w));
            return kBufferDone;
        }
        case BUFFER_S32: {
            int32_t w;
            if (!ReadRaw(&w, 4)) return fail(kBufferNoRoom);
            SetInt32(out, w);
            return kBufferDone;
        }
        case BUFFER_F32: {
            float f;
            if (!ReadRaw(&f, 4)) return fail(kBufferNoRoom);
            RValue_SetReal(out, f);
            return kBufferDone;
        }
        case BUFFER_F64: {
            double d;
            if (!ReadRaw(&d, 8)) return fail(kBufferNoRoom);
            RValue_SetReal(out, d);
            return kBufferDone;
        }
        case BUFFER_U64: {
            int64_t q;
            if (!ReadRaw(&q, 8)) return fail(kBufferNoRoom);
            SetInt64(out, q);
            return kBufferDone;
        }
        case BUFFER_STRING:
        case BUFFER_TEXT: {
            const int32_t remaining = Remaining();
            const char* text = reinterpret_cast<const char*>(m_data + m_position);
            const void* end = remaining > 0 ? std::memchr(text, 0, size_t(remaining)) : nullptr;
            int32_t length;
            if (end) {
                length = int32_t(static_cast<const char*>(end) - text);
            } else if (type == BUFFER_TEXT) {
                length = remaining;  // a text may run to the end of the data
            } else {
                return fail(kBufferBadType);  // an unterminated string cannot be read
            }
            RefString* s = RefString_CreateLen(text, length);
            if (!s) return fail(kBufferBadType);
            m_position += length + (end ? 1 : 0);
            RValue_Free(out);
            out->pRefString = s;
            out->flags = 0;
            out->kind = VALUE_STRING;
            return kBufferDone;
        }
        default: return fail(kBufferBadType);
    }
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
    int64_t at = base == 0 ? 0 : base == 1 ? m_position : m_usedSize;
    at += offset;
    if (at < 0) at = 0;
    if (at > m_usedSize) at = m_usedSize;
    m_position = int32_t(at);
    return m_position;
}
