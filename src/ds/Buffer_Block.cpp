// The buffer object's whole-block operations: files, base64, the three hashes, copies between
// buffers, fill, surfaces and zlib. None moves the position except GetSurface, which writes at
// it. Ranges follow two rules: a range of the used part (offset limited to the used bytes, a
// negative count meaning up to their end) for files, base64 and compression, and a range of the
// whole buffer (wrapping around in a wrap buffer) for the hashes. Failures are results (false,
// null, -1) or untouched out values; only the inflater writes to the debug console.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "ds/Buffer.h"
#include "ds/Buffer_Graphics.h"
#include "ds/Buffer_Internal.h"
#include "platform/Checksum.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "platform/Text.h"
#include "platform/FileAreas.h"

namespace {

// C++ lets % keep the sign of the dividend, so a negative remainder is lifted by one size: with
// size 10, offset -3 gives 7 and 23 gives 3. The size must be above 0.
int32_t WrapIndex(int64_t at, int32_t size) {
    int64_t r = at % size;
    if (r < 0) r += size;
    return int32_t(r);
}

// The range of the used part; false when it is empty.
bool UsedRange(int32_t used, int32_t* offset, int32_t* count) {
    // An empty buffer leaves the caller's offset and count as they were, so they mean something
    // only after a true result.
    if (used <= 0) return false;
    if (*offset < 0) *offset = 0;
    // An offset past the used bytes moves back to the last one instead of failing: with 100 used
    // bytes, offset 150 and count -1 become offset 99 and count 1.
    if (*offset > used - 1) *offset = used - 1;
    if (*count < 0 || *count > used - *offset) *count = used - *offset;
    return *count > 0;
}

// Feeds a range of the whole buffer to `feed` in pieces that end at the buffer's end.
template <typename Feed>
void FeedWholeRange(const uint8_t* data, int32_t size, bool wrap, int32_t offset, int32_t count, Feed feed) {
    // The callers turn away a size of 0 or less first, since the folding and clamping below need
    // at least one byte. A count above the size stays as it is for a wrap buffer, so bytes are
    // then fed more than once.
    int64_t left = count < 0 ? size : count;
    if (wrap) {
        offset = WrapIndex(offset, size);
    } else {
        if (offset < 0) offset = 0;
        if (offset > size - 1) offset = size - 1;
        // This cut leaves a buffer that does not wrap exactly one piece in the loop, or none for a
        // count of 0.
        if (left > size - offset) left = size - offset;
    }
    while (left > 0) {
        // In a wrap buffer of size 10, offset -3 and count 15 start at 7 and feed pieces of 3, 10
        // and 2 bytes, in that order.
        const int64_t piece = left < size - offset ? left : size - offset;
        feed(data + offset, size_t(piece));
        left -= piece;
        offset = 0;  // only a wrap buffer has more to feed
    }
}

void SetHex(RValue* out, const uint8_t* bytes, size_t count) {
    // Room for the longest digest used here, the 20 bytes of SHA-1 as 40 hex digits, and the
    // terminator.
    char text[41];
    DigestHex(bytes, count, text);
    RValue_SetString(out, text);
}

// The piece loop shared by CopyToBuffer and CopyWrapped, after both sides are settled.
int32_t CopyPieces(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                   int32_t sourceLength, int32_t sourceOffset, int64_t count, int32_t destinationOffset,
                   bool destinationWraps, bool sourceWraps, IBuffer* usedOf) {
    // With neither side crossing its end, one move does it. The result may then equal the
    // destination's length, whereas the loop below answers 0 after filling the last byte.
    if (!destinationWraps && !sourceWraps) {
        if (count > 0) std::memmove(destination + destinationOffset, source + sourceOffset, size_t(count));
        const int64_t end = int64_t(destinationOffset) + count;
        if (usedOf) usedOf->NoteUsedTo(end);
        return int32_t(end);
    }
    while (count > 0) {
        // Each piece stops at whichever end comes first. With a destination of 10 bytes at offset
        // 8, a source of 6 at offset 4 and count 5, the pieces are 2 and 3 bytes and the result is
        // 3. Both offsets start below their lengths and return to 0 on reaching them, so a piece
        // is never empty and the loop ends.
        int64_t piece = count;
        if (piece > destinationLength - destinationOffset) piece = destinationLength - destinationOffset;
        if (piece > sourceLength - sourceOffset) piece = sourceLength - sourceOffset;
        std::memmove(destination + destinationOffset, source + sourceOffset, size_t(piece));
        count -= piece;
        destinationOffset += int32_t(piece);
        sourceOffset += int32_t(piece);
        // Noted before the offset folds to 0, so a copy that reaches the block's end raises the
        // used size to the whole size.
        if (usedOf) usedOf->NoteUsedTo(destinationOffset);
        if (destinationOffset >= destinationLength) destinationOffset = 0;
        if (sourceOffset >= sourceLength) sourceOffset = 0;
    }
    return destinationOffset;
}

// Settles the source side: offset into range and the count (cut unless the source wraps).
bool SettleSource(int32_t sourceLength, bool wrapSource, int32_t* offset, int64_t* count, bool* wraps) {
    // A negative count takes the source's full length, whatever the offset. A wrapping source then
    // goes round to deliver all of it; any other is cut below to what follows the offset.
    if (*count < 0) *count = sourceLength;
    if (wrapSource) {
        *offset = WrapIndex(*offset, sourceLength);
        *wraps = int64_t(*offset) + *count > sourceLength;
    } else {
        if (*offset < 0) *offset = 0;
        // A source offset past the end is pulled back to the last byte, so at least that byte can
        // be copied; a destination offset past the end is refused instead.
        if (*offset > sourceLength - 1) *offset = sourceLength - 1;
        if (*count > sourceLength - *offset) *count = sourceLength - *offset;
        *wraps = false;
    }
    return true;
}

// Settles a destination that does not grow; false when nothing can be copied.
bool SettleDestination(int32_t size, bool wrapDestination, int32_t* offset, int64_t* count, bool* wraps) {
    *wraps = false;
    if (size < 1) return false;
    if (wrapDestination) {
        *offset = WrapIndex(*offset, size);
        *wraps = int64_t(*offset) + *count > size;
        return true;
    }
    // A negative offset becomes 0 without shortening the count, so the copy starts with the same
    // source byte, only later in the destination.
    if (*offset < 0) *offset = 0;
    if (*offset >= size) return false;
    if (*count > size - *offset) *count = size - *offset;
    return true;
}

}  // namespace

// The source is settled first because the end a grow buffer must reach depends on the final count.
// Growing may replace the destination's block, so the source must not lie inside it; Copy takes a
// snapshot for that reason.
int32_t CopyToBuffer(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                     int32_t count, int32_t destinationOffset, bool grow, bool wrapDestination,
                     bool wrapSource) {
    if (!destination || !source || sourceLength < 1) return -1;
    int64_t n = count;
    bool sourceWraps = false;
    SettleSource(sourceLength, wrapSource, &sourceOffset, &n, &sourceWraps);
    bool destinationWraps = false;
    // Both the caller's flag and the kind must allow growth. The other kinds, even with the flag
    // set, go through SettleDestination and have the count cut or wrapped.
    if (grow && destination->Kind() == kBufferKindGrow) {
        if (destinationOffset < 0) destinationOffset = 0;
        const int64_t end = int64_t(destinationOffset) + n;
        // The end is summed in 64 bits and checked before it is narrowed for Resize.
        if (end > 0x7FFFFFFF) return -1;
        if (end > destination->Size()) {
            destination->Resize(int32_t(end));
            // Resize reports the used size, not success, so the new size itself is compared.
            // Growth here is to the exact end: size 16, offset 12 and 10 bytes give size 22.
            if (destination->Size() != int32_t(end)) return -1;
        }
    } else if (!SettleDestination(destination->Size(), wrapDestination, &destinationOffset, &n,
                                  &destinationWraps)) {
        return -1;
    }
    // The data pointer is fetched only now, after a possible Resize.
    return CopyPieces(destination->Data(), destination->Size(), source, sourceLength, sourceOffset, n,
                      destinationOffset, destinationWraps, sourceWraps, destination);
}

int32_t CopyWrapped(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                    int32_t sourceLength, int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                    bool wrapDestination, bool wrapSource) {
    if (!destination || !source || sourceLength < 1) return -1;
    int64_t n = count;
    bool sourceWraps = false;
    SettleSource(sourceLength, wrapSource, &sourceOffset, &n, &sourceWraps);
    bool destinationWraps = false;
    if (!SettleDestination(destinationLength, wrapDestination, &destinationOffset, &n, &destinationWraps))
        return -1;
    return CopyPieces(destination, destinationLength, source, sourceLength, sourceOffset, n,
                      destinationOffset, destinationWraps, sourceWraps, nullptr);
}

bool IBuffer::Save(const char* name, int32_t offset, int32_t count) {
    if (!name) return false;
    // An empty range still writes the file, with no bytes in it, so saving an empty buffer
    // replaces earlier contents.
    if (!UsedRange(m_usedSize, &offset, &count)) return WriteSaveFile(name, "", 0);
    return WriteSaveFile(name, m_data + offset, size_t(count));
}

bool IBuffer::Load(const char* name, int32_t fileOffset, int32_t count, int32_t bufferOffset) {
    if (!name || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0)
        return false;
    uint32_t length = 0;
    // The bundle is tried both when the save area has no such file and when reading it there
    // fails.
    char* bytes = SaveFileExists(name) ? ReadSaveFile(name, &length) : nullptr;
    if (!bytes) bytes = ReadBundleFile(name, &length);
    if (!bytes) return false;
    if (length > 0x7FFFFFFF) {  // more than a buffer holds: refused, never taken as empty
        MemFree(bytes);
        return false;
    }
    // An empty file counts as loaded and leaves the buffer alone. The clamping below needs at
    // least one byte, as it uses total - 1.
    if (length > 0) {
        const int32_t total = int32_t(length);
        if (count < 0) count = total;
        if (fileOffset < 0) fileOffset = 0;
        // In a file of 50 bytes, an offset of 60 becomes 49 and loads the last byte.
        if (fileOffset > total - 1) fileOffset = total - 1;
        if (count > total - fileOffset) count = total - fileOffset;
        // The result is not passed on: true from Load says the file was read, not that its bytes
        // found room in the buffer.
        CopyToBuffer(this, reinterpret_cast<const uint8_t*>(bytes), total, fileOffset, count, bufferOffset,
                     true, m_kind == kBufferKindWrap, false);
    }
    MemFree(bytes);
    return true;
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t count) {
    if (!UsedRange(m_usedSize, &offset, &count)) {
        RValue_SetString(out, "");
        return;
    }
    // Four characters for each started group of three bytes, plus the terminator: 4 bytes make 2
    // groups, 8 characters and a block of 9. If the block cannot be had, the out value stays
    // untouched.
    char* text = static_cast<char*>(MemAlloc(4 * ((size_t(count) + 2) / 3) + 1, MEM_SITE, false));
    if (!text) return;
    ::Base64Encode(m_data + offset, size_t(count), text);
    RValue_SetString(out, text);
    MemFree(text);
}

bool IBuffer::Base64Decode(const char* text, int32_t offset, int32_t count) {
    const int64_t length = text ? Base64DecodedLength(text) : 0;
    // The expected length sizes the temporary block and must fit the 32-bit lengths of the copy.
    if (length <= 0 || length > 0x7FFFFFFF) return false;
    auto* bytes = static_cast<uint8_t*>(MemAlloc(size_t(length), MEM_SITE, false));
    if (!bytes) return false;
    const int64_t decoded = ::Base64Decode(text, length, bytes, false);
    // The copy uses the length the decoder reports. The count limits decoded bytes, not characters
    // of text, and a negative one takes them all.
    CopyToBuffer(this, bytes, int32_t(decoded), 0, count, offset, true, m_kind == kBufferKindWrap, false);
    MemFree(bytes);
    return true;
}

void IBuffer::MD5(RValue* out, int32_t offset, int32_t count) {
    // An empty buffer leaves the out value as it was, here and in the other two hashes; no digest
    // of zero bytes is given.
    if (m_size <= 0) return;
    MD5Context context;
    MD5Init(&context);
    FeedWholeRange(m_data, m_size, m_kind == kBufferKindWrap, offset, count,
                   [&](const uint8_t* bytes, size_t n) { MD5Update(&context, bytes, n); });
    MD5Final(&context);
    SetHex(out, context.digest, 16);
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t count) {
    if (m_size <= 0) return;
    SHA1Context context;
    SHA1Reset(&context);
    FeedWholeRange(m_data, m_size, m_kind == kBufferKindWrap, offset, count,
                   [&](const uint8_t* bytes, size_t n) { SHA1Input(&context, bytes, n); });
    // Zeroed beforehand, so that a failed SHA1Result gives forty zeros as text rather than
    // leftover stack bytes.
    uint8_t digest[20] = {};
    if (SHA1Result(&context)) SHA1DigestBytes(&context, digest);
    SetHex(out, digest, 20);
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t count) {
    if (m_size <= 0) return;
    // The running value passes from piece to piece, so a wrapped range gives the same result as
    // its bytes laid end to end. No complement is applied here after the last piece.
    uint32_t crc = 0xFFFFFFFFu;
    FeedWholeRange(m_data, m_size, m_kind == kBufferKindWrap, offset, count,
                   [&](const uint8_t* bytes, size_t n) { crc = Crc32_Update(crc, bytes, n); });
    // A double holds every 32-bit unsigned value exactly.
    RValue_SetReal(out, double(crc));
}

void IBuffer::Copy(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset) {
    if (!destination) return;
    const bool grow = destination->Kind() == kBufferKindGrow || destination->Size() == 0;
    // A copy within one buffer may grow it, which frees the bytes it reads: read a snapshot.
    uint8_t* snapshot = nullptr;
    if (destination == this && m_size > 0) {
        snapshot = static_cast<uint8_t*>(MemAlloc(size_t(m_size), MEM_SITE, false));
        if (!snapshot) return;
        std::memcpy(snapshot, m_data, size_t(m_size));
    }
    // The source is the whole block, not only its used part, so bytes never written can be copied
    // too.
    CopyToBuffer(destination, snapshot ? snapshot : m_data, m_size, sourceOffset, count, destinationOffset,
                 grow, destination->Kind() == kBufferKindWrap, m_kind == kBufferKindWrap);
    MemFree(snapshot);
}

void IBuffer::Fill(int32_t offset, int32_t count, int32_t type, const RValue* value, int32_t stride,
                   bool zeroGaps) {
    if (m_size <= 0 || type < BUFFER_U8 || type > BUFFER_TEXT) return;
    BufferEncoded encoded;
    // The value is encoded once, before anything is written, so one that cannot be encoded leaves
    // the buffer unchanged.
    if (!BufferEncode(type, value, true, &encoded)) return;
    const bool wrap = m_kind == kBufferKindWrap;
    int64_t n = count < 0 ? m_size : count;
    if (wrap) {
        offset = WrapIndex(offset, m_size);
    } else {
        // An offset outside the block is refused here, not clamped as in the copies.
        if (offset < 0 || offset >= m_size) return;
        if (n > m_size - offset) n = m_size - offset;
    }
    // One piece at the running offset: the value's bytes, or a gap (zeroed when asked). A wrap
    // buffer takes it at the running offset modulo the size, continuing from byte 0.
    auto put = [&](int64_t at, const uint8_t* bytes, int64_t length) {
        int64_t index = wrap ? WrapIndex(at, m_size) : at;
        for (int64_t left = length; left > 0;) {
            // In a wrap buffer of size 10, 4 bytes at running offset 8 go to 8 and 9, then to 0
            // and 1.
            const int64_t piece = left < m_size - index ? left : m_size - index;
            if (bytes) {
                std::memcpy(m_data + index, bytes, size_t(piece));
                bytes += piece;
            } else if (zeroGaps) {
                std::memset(m_data + index, 0, size_t(piece));
            }
            // Gaps raise the used size as well, even when their old bytes are kept.
            NoteUsedTo(index + piece);
            left -= piece;
            index = 0;
        }
    };
    const int64_t a = m_alignment;
    const int64_t end = int64_t(offset) + n;
    int64_t valueLength = encoded.count;
    if (stride > 0) {
        // A value longer than the stride is cut to its first bytes, so that the next slot does not
        // overwrite it. The buffer's alignment plays no part when a stride is given.
        if (valueLength > stride) valueLength = stride;
        for (int64_t r = offset; r < end; r += stride) {
            // The last slot may be short. With offset 0, count 10 and stride 4, the slots are 4, 4
            // and 2 bytes: a two-byte value fits all three, while a four-byte one leaves the last
            // as a gap.
            const int64_t slot = end - r < stride ? end - r : stride;
            if (valueLength > 0 && valueLength <= slot) {
                put(r, encoded.bytes, valueLength);
                put(r + valueLength, nullptr, slot - valueLength);
            } else {
                put(r, nullptr, slot);
            }
        }
        return;
    }
    // Without a stride, values go to aligned offsets. With alignment 4 and count 10 from 0, single
    // bytes land at 0, 4 and 8 and the rest is gap. Alignment is judged on the running offset, not
    // the folded index: in a wrap buffer of size 10, running offset 12 is aligned and lands on
    // byte 2.
    for (int64_t r = offset; r < end;) {
        // An empty value (the empty text) would never advance: its range is all gap.
        if (r % a == 0 && valueLength > 0 && r + valueLength <= end) {
            put(r, encoded.bytes, valueLength);
            r += valueLength;
            continue;
        }
        // At an aligned offset where the value no longer fits, the whole remainder becomes one
        // gap; otherwise the gap runs only to the next multiple of the alignment.
        int64_t gapEnd = end;
        if (r % a != 0) {
            const int64_t next = (r / a + 1) * a;
            if (next < gapEnd) gapEnd = next;
        }
        put(r, nullptr, gapEnd - r);
        r = gapEnd;
    }
}

void IBuffer::GetSurface(int32_t surface) {
    if (!g_BufferGraphicsHost.surfaceExists(surface)) return;
    const int32_t width = g_BufferGraphicsHost.surfaceWidth(surface);
    const int32_t height = g_BufferGraphicsHost.surfaceHeight(surface);
    uint8_t* pixels = g_BufferGraphicsHost.readSurface(surface);
    if (!pixels) return;
    // Four bytes a pixel. Rows are written one by one at the position, so if the buffer refuses
    // one, the rows before it stay and the position remains after them.
    const int32_t row = width * 4;
    for (int32_t y = 0; y < height; ++y)
        if (WriteArray(BUFFER_U8, pixels + size_t(y) * size_t(row), row) != kBufferDone) break;
    MemFree(pixels);
}

void IBuffer::SetSurface(int32_t surface, int32_t offset) {
    if (!g_BufferGraphicsHost.surfaceExists(surface) || offset < 0) return;
    const int64_t bytes =
        int64_t(g_BufferGraphicsHost.surfaceWidth(surface)) * g_BufferGraphicsHost.surfaceHeight(surface) * 4;
    // The whole image must fit behind the offset or nothing is drawn: a 64 by 64 surface needs
    // 16384 bytes. The test is against the block's size, not the used size.
    if (int64_t(offset) + bytes > m_size) return;
    g_BufferGraphicsHost.writeSurface(surface, m_data + offset);
}

uint8_t* IBuffer::Compress(int32_t offset, int32_t count, int32_t* outLength) {
    if (!UsedRange(m_usedSize, &offset, &count)) return nullptr;
    // The classic bound (count + 1% + 12) is below what today's zlib may need for a few
    // incompressible bytes; the larger of the two never fails for lack of room.
    uLongf capacity = uLongf(count) + uLongf(count) / 100 + 12;
    if (compressBound(uLong(count)) > capacity) capacity = compressBound(uLong(count));
    auto* block = static_cast<uint8_t*>(MemAlloc(capacity, MEM_SITE, false));
    if (!block) return nullptr;
    // On entry capacity is the room in the block; compress replaces it with the stream's length. A
    // failure returns null and leaves outLength unset, unlike Decompress, which zeroes it first.
    if (compress(block, &capacity, m_data + offset, uLong(count)) != Z_OK || capacity > 0x7FFFFFFF) {
        MemFree(block);
        return nullptr;
    }
    // Gives back the unused room. If that fails, the larger block is returned with the same
    // length.
    auto* shrunk = static_cast<uint8_t*>(MemRealloc(block, capacity, MEM_SITE));
    if (shrunk) block = shrunk;
    if (outLength) *outLength = int32_t(capacity);
    return block;
}

uint8_t* IBuffer::Decompress(int32_t* outLength) {
    if (outLength) *outLength = 0;
    if (!m_data || m_usedSize <= 0) return nullptr;
    z_stream stream;
    // Zeroed allocator fields make zlib use its own allocation functions.
    std::memset(&stream, 0, sizeof stream);
    const int started = inflateInit(&stream);
    if (started != Z_OK) {
        g_DebugConsole->Output("inflateInit failed with error:%d\n", started);
        return nullptr;
    }
    // The output starts at, and grows by, twice the used size but at least 8192 bytes: 1000 used
    // bytes give steps of 8192, 10000 give 20000.
    const int64_t step = int64_t(m_usedSize) * 2 > 8192 ? int64_t(m_usedSize) * 2 : 8192;
    int64_t capacity = step;
    auto* out = static_cast<uint8_t*>(MemAlloc(size_t(capacity), MEM_SITE, false));
    stream.next_in = m_data;
    stream.avail_in = uInt(m_usedSize);
    int result = out ? Z_OK : Z_MEM_ERROR;
    while (out) {
        // Reached when the output is full but the stream has not ended. Growing first matters, as
        // inflate cannot go on without output room.
        if (stream.total_out >= uLong(capacity)) {
            if (capacity + step > 0x7FFFFFFF) {
                result = Z_MEM_ERROR;
                break;
            }
            auto* grown = static_cast<uint8_t*>(MemRealloc(out, size_t(capacity + step), MEM_SITE));
            if (!grown) {
                result = Z_MEM_ERROR;
                break;
            }
            out = grown;
            capacity += step;
        }
        // Set anew in each round, because MemRealloc may have moved the block; total_out is where
        // the output continues.
        stream.next_out = out + stream.total_out;
        stream.avail_out = uInt(uLong(capacity) - stream.total_out);
        result = inflate(&stream, Z_NO_FLUSH);
        // Z_OK means progress without the end. A stream cut short runs out of input, and the next
        // call, unable to progress, returns Z_BUF_ERROR, which ends the loop as a failure.
        if (result != Z_OK) break;
    }
    if (result != Z_STREAM_END) {
        // Printed before inflateEnd, while the stream's message still belongs to a live stream.
        g_DebugConsole->Output("inflate failed with error:%d %s\n", result, stream.msg ? stream.msg : "");
        inflateEnd(&stream);
        MemFree(out);
        return nullptr;
    }
    // The block keeps its full capacity, so only this length tells how many bytes are valid.
    if (outLength) *outLength = int32_t(stream.total_out);
    inflateEnd(&stream);
    return out;
}
