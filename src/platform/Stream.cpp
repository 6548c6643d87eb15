/*
 * Moves records, texts and zlib blocks in and out of one byte buffer with a single position. Write
 * passes through Reserve, which grows the buffer or turns a borrowed view into an owned copy,
 * while reads are bounded by Remaining. A compressed block is an int32 length followed by zlib
 * data: WriteCompressedStream packs into a temporary stream before it writes the length, and
 * ZDecompressStream inflates from a view of the block. Since the position marks the end of written
 * data, a stream just filled has to be rewound before it is read.
 */
#include "platform/Stream.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"

static_assert(std::endian::native == std::endian::little, "stream records are stored as in memory");

namespace {

constexpr size_t kZlibChunk = 16384;

// zlib's allocations go through the memory manager, zero-filled.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
    return MemAlloc(uint64_t(items) * uint64_t(size), MEM_SITE, true);
}
void ZFree(voidpf, voidpf address) { MemFree(address); }

// A hex digit's value, or -1.
inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

CStream::CStream(int64_t initialSize) {
    if (initialSize > 0) {
        m_buffer = static_cast<uint8_t*>(MemAlloc(uint64_t(initialSize), MEM_SITE, true));
        // The size is set only once the block exists, so a failed allocation leaves a valid empty
        // stream that can still grow on Write.
        if (m_buffer) m_size = initialSize;
    }
}

CStream::~CStream() { ReleaseBuffer(); }

void CStream::ReleaseBuffer() {
    if (!m_borrowed && m_buffer) MemFree(m_buffer);
    m_buffer = nullptr;
    m_size = 0;
    m_borrowed = false;
}

void CStream::SetBuffer(void* buffer, int64_t size) {
    ReleaseBuffer();
    m_buffer = static_cast<uint8_t*>(buffer);
    m_size = buffer && size > 0 ? size : 0;
    // Set even for a null buffer: the stream is then an empty view, and the first Write gives it a
    // block of its own.
    m_borrowed = true;
    m_position = 0;
}

void CStream::SetPosition(int64_t position) { m_position = std::max<int64_t>(position, 0); }

int64_t CStream::Seek(int64_t offset, int origin) {
    int64_t base;
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = m_position;
            break;
        case 2:
            base = m_size;
            break;
        default:
            return m_position;
    }
    int64_t target;
    // The base is never negative, so only a large positive offset can overflow, and the position
    // then stops at the int64 maximum. A target below 0 is left to SetPosition: offset -20 from
    // position 5 gives -15, which becomes 0.
    if (__builtin_add_overflow(base, offset, &target))
        target = offset < 0 ? 0 : std::numeric_limits<int64_t>::max();
    SetPosition(target);
    return m_position;
}

// Makes room for n bytes at the position: the buffer doubles, or grows to exactly what is
// needed when doubling is not enough. A borrowed buffer is never resized: the stream takes an
// owned copy first.
bool CStream::Reserve(int64_t n) {
    if (m_position <= m_size && n <= m_size - m_position) return true;
    int64_t needed;
    // A position near the int64 maximum, which Seek allows, would overflow here; the write is
    // refused instead.
    if (__builtin_add_overflow(m_position, n, &needed)) return false;
    // With 100 bytes full, writing 4 doubles the buffer to 200; writing 150 needs 250 and gets
    // exactly that.
    int64_t newSize =
        m_size <= std::numeric_limits<int64_t>::max() / 2 ? std::max(m_size * 2, needed) : needed;
    uint8_t* grown;
    if (m_borrowed) {
        grown = static_cast<uint8_t*>(MemAlloc(uint64_t(newSize), MEM_SITE, true));
        if (!grown) return false;
        if (m_size > 0) std::memcpy(grown, m_buffer, size_t(m_size));
        // Cleared only after the allocation succeeded, so a failure leaves the view as it was. The
        // old buffer belongs to someone else and is not freed.
        m_borrowed = false;
    } else {
        grown = static_cast<uint8_t*>(MemRealloc(m_buffer, uint64_t(newSize), MEM_SITE));
        if (!grown) return false;
        // The new tail is zeroed because a position beyond the old size leaves a gap that the
        // write does not fill.
        std::memset(grown + m_size, 0, size_t(newSize - m_size));
    }
    m_buffer = grown;
    m_size = newSize;
    return true;
}

int64_t CStream::Write(const void* source, int64_t n) {
    if (!source || n < 1) return 0;
    if (!Reserve(n)) return 0;
    // While a borrowed buffer has room, this writes straight into the owner's bytes; only growth
    // separates the two.
    std::memcpy(m_buffer + m_position, source, size_t(n));
    m_position += n;
    return n;
}

int64_t CStream::Read(void* destination, int64_t n) {
    if (!destination || n < 1) return 0;
    int64_t count = std::min(n, Remaining());
    if (count == 0) return 0;
    std::memcpy(destination, m_buffer + m_position, size_t(count));
    m_position += count;
    return count;
}

int32_t CStream::ReadInteger() {
    // A short stream gives 0 without moving, so a caller cannot tell it from a stored 0 by the
    // value alone.
    if (Remaining() < 4) return 0;
    int32_t value;
    // Copied rather than read through a pointer, as the position need not be aligned for the type.
    std::memcpy(&value, m_buffer + m_position, 4);
    m_position += 4;
    return value;
}

int64_t CStream::ReadInt64() {
    if (Remaining() < 8) return 0;
    int64_t value;
    std::memcpy(&value, m_buffer + m_position, 8);
    m_position += 8;
    return value;
}

double CStream::ReadReal() {
    if (Remaining() < 8) return 0.0;
    double value;
    std::memcpy(&value, m_buffer + m_position, 8);
    m_position += 8;
    return value;
}

bool CStream::ReadBoolean() { return ReadInteger() != 0; }

void CStream::ReadString(char** out) {
    if (!out) return;
    *out = nullptr;
    int32_t length = ReadInteger();
    if (length == 0) return;
    // A length the stream cannot hold is damage, not a short string: allocating it would trust
    // stored garbage, and reading on would misinterpret everything after it.
    if (length < 0 || length > Remaining()) {
        End();
        return;
    }
    char* text = static_cast<char*>(MemAlloc(uint64_t(length) + 1, MEM_SITE, true));
    if (!text) return;
    std::memcpy(text, m_buffer + m_position, size_t(length));
    m_position += length;
    *out = text;
}

char* CStream::ReadStringCopy() {
    char* text = nullptr;
    ReadString(&text);
    return text;
}

// Writes n bytes of source at this position (n of 0: source's whole buffer) and advances source
// past what was taken.
void CStream::CopyFrom(CStream* source, int64_t n) {
    if (n == 0) {
        Write(source->m_buffer, source->m_size);
        source->m_position = source->m_size;
        return;
    }
    int64_t count = std::clamp<int64_t>(n, 0, source->Remaining());
    Write(source->m_buffer + source->m_position, count);
    source->m_position += count;
}

CStream* CStream::ReadSubStream() {
    int32_t n = ReadInteger();
    // The caller must delete this stream; it is returned empty, not null, when the stored length
    // is negative.
    auto* sub = new CStream(0);
    if (n < 0) {
        End();
        return sub;
    }
    sub->CopyFrom(this, n);
    sub->m_position = 0;
    return sub;
}

void CStream::ReadFromStream(CStream* source, int64_t n, bool borrow) {
    if (!source || source == this) return;
    if (borrow && n != 0) {
        // The view never reaches past the source's buffer, whatever n says.
        int64_t count = std::clamp<int64_t>(n, 0, source->Remaining());
        ReleaseBuffer();
        m_buffer = count > 0 ? source->m_buffer + source->m_position : nullptr;
        m_size = count;
        // The view starts at its end, as after a write, so reading it needs a rewind first. It
        // stays valid only while source keeps this buffer, which a growing write to source may
        // replace.
        m_position = count;
        m_borrowed = true;
        source->m_position += count;
        return;
    }
    CopyFrom(source, n);
}

void CStream::WriteString(const char* text) {
    size_t length = text ? std::strlen(text) : 0;
    // A text too long for the int32 prefix is stored as an empty one, which keeps the record
    // readable.
    if (length > size_t(std::numeric_limits<int32_t>::max())) length = 0;
    // "abc" takes 7 bytes: the length 3 in four bytes, then the three characters without a
    // terminator.
    WriteInteger(int32_t(length));
    if (length > 0) Write(text, int64_t(length));
}

void CStream::WriteCompressedStream(CStream* source) {
    if (!source) return;
    int64_t savedPosition = source->m_position;
    source->m_position = 0;

    CStream packed(0);
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) == Z_OK) {
        uint8_t out[kZlibChunk];
        int64_t offset = 0;
        bool failed = false;
        int flush;
        do {
            // A source of 40000 bytes goes in as 16384, 16384 and 7232, the last with Z_FINISH. An
            // empty source gets Z_FINISH at once and still yields a complete zlib stream.
            int64_t piece = std::min<int64_t>(source->m_size - offset, int64_t(kZlibChunk));
            z.next_in = piece > 0 ? source->m_buffer + offset : nullptr;
            z.avail_in = uInt(piece);
            offset += piece;
            flush = offset >= source->m_size ? Z_FINISH : Z_NO_FLUSH;
            // A completely filled output buffer may mean more output is waiting, so deflate runs
            // again until it leaves room.
            do {
                z.next_out = out;
                z.avail_out = kZlibChunk;
                if (deflate(&z, flush) == Z_STREAM_ERROR) {
                    failed = true;
                    break;
                }
                int64_t have = int64_t(kZlibChunk - z.avail_out);
                if (have > 0 && packed.Write(out, have) != have) failed = true;
            } while (!failed && z.avail_out == 0);
        } while (!failed && flush != Z_FINISH);
        deflateEnd(&z);
    }

    // The block's length is the packed stream's buffer length, so zero bytes may follow the zlib
    // data; the reader stops at the zlib stream's end. An int32 cannot describe more.
    if (packed.m_size <= std::numeric_limits<int32_t>::max()) {
        WriteInteger(int32_t(packed.m_size));
        Write(packed.m_buffer, packed.m_size);
    } else {
        g_DebugConsole->Output("WriteCompressedStream: %lld bytes do not fit a block\n",
                               static_cast<long long>(packed.m_size));
    }
    source->m_position = savedPosition;
}

CStream* ZDecompressStream(CStream* source) {
    if (!source) return nullptr;
    int32_t n = source->ReadInteger();
    CStream view(0);
    if (n < 0) {
        source->SetPosition(std::max(source->GetPosition(), source->GetSize()));
    } else {
        // Borrowing avoids a copy and moves source past the block at once, so a positive length
        // leaves source at the block's end even when inflating fails.
        view.ReadFromStream(source, n, true);
    }
    g_DebugConsole->Output("ZDecompressStream %d\n", n);
    if (n < 0) return nullptr;

    z_stream z{};
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    if (inflateInit(&z) != Z_OK) return nullptr;

    auto* result = new CStream(0);
    const uint8_t* input = view.GetBuffer();
    const int64_t total = view.GetSize();
    int64_t offset = 0;
    uint8_t out[kZlibChunk];
    bool ok = false;
    for (;;) {
        // Input is handed over only when the last piece is used up, since one piece can fill the
        // output buffer many times.
        if (z.avail_in == 0) {
            if (offset >= total) break;  // input ended before the zlib stream did
            int64_t piece = std::min<int64_t>(total - offset, int64_t(kZlibChunk));
            z.next_in = const_cast<Bytef*>(input + offset);
            z.avail_in = uInt(piece);
            offset += piece;
        }
        z.next_out = out;
        z.avail_out = kZlibChunk;
        int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR ||
            status == Z_STREAM_ERROR)
            break;
        int64_t have = int64_t(kZlibChunk - z.avail_out);
        if (have > 0 && result->Write(out, have) != have) break;
        if (status == Z_STREAM_END) {
            ok = true;  // bytes after the stream's end are padding
            break;
        }
        // With no input left this status only asks for more, so the loop goes round to refill.
        if (status == Z_BUF_ERROR && z.avail_in != 0) break;  // no progress with input left
    }
    inflateEnd(&z);
    if (!ok) {
        delete result;
        return nullptr;
    }
    g_DebugConsole->Output("Done ZDecompressStream\n");
    // Growth left spare zero bytes past the data; readers take the whole size as data, so the
    // stream is cut to exactly what was inflated.
    if (result->m_position < result->m_size) {
        if (result->m_position == 0) {
            result->ReleaseBuffer();
        } else if (auto* exact = static_cast<uint8_t*>(
                       MemRealloc(result->m_buffer, uint64_t(result->m_position), MEM_SITE))) {
            result->m_buffer = exact;
            result->m_size = result->m_position;
        } else {
            // The larger block still holds the data, so a refused shrink only narrows the size.
            result->m_size = result->m_position;
        }
    }
    result->SetPosition(0);
    return result;
}

void CStream::ToHex(char** out) const {
    if (!out) return;
    *out = nullptr;
    int64_t count = std::min(m_position, m_size);
    if (count <= 0) return;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char* text = static_cast<char*>(MemAlloc(uint64_t(count) * 2 + 1, MEM_SITE, false));
    if (!text) return;
    char* p = text;
    for (int64_t i = 0; i < count; ++i) {
        uint8_t b = m_buffer[i];
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 15];
    }
    *p = '\0';
    *out = text;
}

void CStream::FromHex(const char* text) {
    if (!text || !*text) return;
    size_t pairs = 0;
    // Stops at the terminator before looking past it, and drops an odd last digit: "0AF" is one
    // pair, 0x0A.
    while (text[2 * pairs] && text[2 * pairs + 1] && HexValue(text[2 * pairs]) >= 0 &&
           HexValue(text[2 * pairs + 1]) >= 0)
        ++pairs;
    m_position = 0;
    if (pairs == 0) {
        ReleaseBuffer();
        return;
    }
    uint8_t* bytes;
    // A borrowed block is not this stream's to resize, so a new one replaces it.
    if (m_borrowed || !m_buffer) {
        bytes = static_cast<uint8_t*>(MemAlloc(pairs, MEM_SITE, false));
    } else {
        bytes = static_cast<uint8_t*>(MemRealloc(m_buffer, pairs, MEM_SITE));
    }
    if (!bytes) return;
    m_borrowed = false;
    m_buffer = bytes;
    m_size = int64_t(pairs);
    for (size_t i = 0; i < pairs; ++i)
        bytes[i] = uint8_t(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
}

void CStream::LoadFromFile(const char* path, int64_t headerLength) {
    ReleaseBuffer();
    if (!path) return;
    uint32_t fileSize = 0;
    char* data = nullptr;
    // The bundle is tried only when no save file exists, not when reading one fails.
    if (SaveFileExists(path)) {
        data = ReadSaveFile(path, &fileSize);
    } else if (BundleFileExists(path)) {
        data = ReadBundleFile(path, &fileSize);
    }
    if (!data) return;
    // A file shorter than its header has no contents; a negative header is no header length.
    if (headerLength >= 0 && int64_t(fileSize) > headerLength) {
        int64_t size = int64_t(fileSize) - headerLength;
        m_buffer = static_cast<uint8_t*>(MemAlloc(uint64_t(size), MEM_SITE, false));
        if (m_buffer) {
            std::memcpy(m_buffer, data + headerLength, size_t(size));
            m_size = size;
        }
    }
    MemFree(data);
}
