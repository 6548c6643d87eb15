/*
 * Gives stream-style access to a file held whole in memory. Opening loads the bytes into a buffer,
 * reads, writes and seeks work on that buffer through one shared position, and only closing writes
 * a file, always to the save area. A write to disk that fails is therefore first seen at close.
 * Three numbers steer a handle: `position`, `length` (the end of the readable data) and `used`
 * (how many bytes from the start a save takes).
 */
#include "services/FileHandle.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "ds/Buffer.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"

namespace {

bool Has(const char* mode, char letter) { return std::strchr(mode, letter) != nullptr; }

FileHandle* NewHandle(IBuffer* buffer, int32_t length) {
    auto* handle = static_cast<FileHandle*>(MemAlloc(sizeof(FileHandle), MEM_SITE, true));
    handle->buffer = buffer;
    handle->length = length;
    return handle;
}

// Room for `end` bytes of data; false when it cannot be had.
bool Reserve(FileHandle* handle, int64_t end) {
    // Grows to the largest of double the size, 256 and `end`, so many small writes do not each
    // resize: from 300 bytes, a need of 301 gives 600. The size is read again after Resize because
    // that is how a failed growth shows.
    IBuffer* b = handle->buffer;
    if (end <= b->Size()) return true;
    if (end > 0x7FFFFFFF) return false;
    int64_t capacity = int64_t(b->Size()) * 2;
    if (capacity < 256) capacity = 256;
    if (capacity < end) capacity = end;
    if (capacity > 0x7FFFFFFF) capacity = 0x7FFFFFFF;
    b->Resize(int32_t(capacity));
    return b->Size() >= end;
}

locale_t CLocale() {
    // Made once and kept, so the decimal sign strtod_l expects stays '.' whatever locale the
    // process has set.
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// Bytes that can belong to a number strtod reads: digits, signs, point, exponent and hexadecimal
// letters, the words inf, infinity and nan, and nan's "(chars)" tail.
bool NumberByte(unsigned char c) {
    // Deliberately wider than a number; it only bounds the copy, and strtod_l decides how much of
    // it counts.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
           c == '-' || c == '_' || c == '(' || c == ')';
}

bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// A missing file gives null for "r" but an empty handle for "r+" or "a". A mode with neither 'r'
// nor 'a' starts empty without looking at an existing file.
FileHandle* OpenFileHandle(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    FileHandle* handle = nullptr;
    if (Has(mode, 'r') || Has(mode, 'a')) {
        uint32_t size = 0;
        char* data = ReadBundleFile(name, &size);
        // The save area is asked only when the bundle yields nothing, so a bundled file hides a
        // saved one of the same name.
        if (!data) data = ReadSaveFile(name, &size);
        if (data && size > 0x7FFFFFFF) {
            MemFree(data);
            data = nullptr;
        }
        if (!data && (BundleFileExists(name) || SaveFileExists(name))) {
            // There but not loadable (too large): saving at close would put less in its place.
            return nullptr;
        }
        if (data) {
            auto* buffer = new Buffer_Standard(reinterpret_cast<uint8_t*>(data), int32_t(size), kBufferKindGrow, 1, true);
            handle = NewHandle(buffer, int32_t(size));
            handle->readExisting = 1;
            // Text reading starts behind a UTF-8 byte order mark.
            if (Has(mode, 't') && size > 2 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) handle->position = 3;
        }
    }
    if (Has(mode, 'w') || Has(mode, 'a') || Has(mode, '+')) {
        if (handle) {
            if (Has(mode, 'a')) handle->position = handle->length;
        } else {
            handle = NewHandle(new Buffer_Standard(0, kBufferKindGrow, 1), 0);
        }
        // Bytes before the starting position must survive a save: appending to a 10-byte file
        // starts with `used` 10, and a skipped byte order mark counts as 3.
        if (handle->position > handle->used) handle->used = handle->position < handle->length ? handle->position : handle->length;
        handle->path = MemCopyText(name);
        handle->saveAtClose = 1;
    }
    if (handle) handle->text = Has(mode, 't') ? 1 : 0;
    return handle;
}

// Works on a copy, so the caller's bytes may go away afterwards. No path is set here, which leaves
// close nothing to save to.
FileHandle* OpenFileHandleOnBytes(const void* bytes, size_t count, bool text) {
    if (count > 0x7FFFFFFF) return nullptr;
    auto* buffer = new Buffer_Standard(int32_t(count), kBufferKindGrow, 1);
    if (count) std::memcpy(buffer->Data(), bytes, count);
    FileHandle* handle = NewHandle(buffer, int32_t(count));
    handle->readExisting = 1;
    handle->text = text ? 1 : 0;
    return handle;
}

// The handle is gone after this even when the result is false, which means only that the save
// failed.
bool CloseFileHandle(FileHandle* handle) {
    if (!handle) return true;
    bool kept = true;
    // A handle that read a file and wrote nothing would only cut the file down to what it wrote.
    const bool save = handle->saveAtClose && handle->path && (handle->written || !handle->readExisting);
    if (save && !WriteSaveFile(handle->path, handle->buffer->Data(), size_t(handle->used))) {
        g_DebugConsole->Output("ERROR!!! :: Failed to save file: %s\n", handle->path);
        kept = false;
    }
    MemFree(handle->path);
    delete handle->buffer;
    MemFree(handle);
    return kept;
}

// Answers bytes, not elements as fread does, and a short read may end inside an element.
int32_t FileHandleRead(void* destination, int32_t elementSize, int32_t count, FileHandle* handle) {
    if (!handle || !destination) return 0;
    const int64_t total = int64_t(elementSize) * count;
    if (total <= 0 || handle->position >= handle->length) return 0;
    int64_t n = handle->length - handle->position;
    if (n > total) n = total;
    std::memcpy(destination, handle->buffer->Data() + handle->position, size_t(n));
    handle->position += int32_t(n);
    return int32_t(n);
}

int32_t FileHandleWrite(const void* source, int32_t elementSize, int32_t count, FileHandle* handle) {
    if (!handle || !source) return 0;
    // Multiplied in 64 bits, so large sizes cannot wrap before Reserve refuses an end above
    // 0x7FFFFFFF.
    const int64_t total = int64_t(elementSize) * count;
    if (total <= 0) return 0;
    const int64_t end = int64_t(handle->position) + total;
    if (!Reserve(handle, end)) return 0;
    std::memcpy(handle->buffer->Data() + handle->position, source, size_t(total));
    handle->position = int32_t(end);
    if (handle->position > handle->length) handle->length = handle->position;
    // Overwriting the first 4 bytes of a loaded 10-byte file opened with "r+" leaves `length` at
    // 10 but `used` at 4, and close saves those 4.
    if (handle->position > handle->used) handle->used = handle->position;
    handle->written = 1;
    return int32_t(total);
}

// Turns a lone "\n" into "\r\n" and leaves an existing pair alone. "a\nb\r\nc" goes out as "a",
// "\r\n" and "b\r\nc", and the answer is 7, the added byte included.
int32_t FileHandleWriteText(FileHandle* handle, const char* text) {
    if (!handle || !text || !*text) return 0;
    int32_t written = 0;
    const char* run = text;
    for (const char* p = text; *p; ++p) {
        if (*p != '\n' || (p > text && p[-1] == '\r')) continue;
        written += FileHandleWrite(run, 1, int32_t(p - run), handle);
        written += FileHandleWrite("\r\n", 1, 2, handle);
        run = p + 1;
    }
    written += FileHandleWrite(run, 1, int32_t(std::strlen(run)), handle);
    return written;
}

int32_t FileHandleGetByte(FileHandle* handle) {
    if (!handle) return 0xFF;
    if (handle->position >= handle->length) {
        // The position moves on even past the end. As 0xFF can also be a data byte, callers need
        // FileHandleAtEnd to tell the two apart.
        if (handle->position < 0x7FFFFFFF) ++handle->position;
        return 0xFF;
    }
    return handle->buffer->Data()[handle->position++];
}

// Answers the bytes the number took, without the space before it. On " 12abc" from position 0 the
// copy is "12abc", strtod_l takes 2 bytes, the position becomes 3 and the answer is 2.
int32_t FileHandleReadReal(FileHandle* handle, double* value) {
    if (value) *value = 0.0;
    if (!handle) return 0;
    const uint8_t* data = handle->buffer->Data();
    int32_t at = handle->position;
    while (at < handle->length && IsSpace(data[at])) ++at;
    // Skipped space, line breaks included, stays consumed even when no number follows.
    if (at > handle->position) handle->position = at;
    int32_t end = at;
    while (end < handle->length && NumberByte(data[end])) ++end;
    if (end == at) return 0;
    // strtod needs a terminator the data does not have; the number's bytes go to a copy.
    std::string token(reinterpret_cast<const char*>(data + at), size_t(end - at));
    char* stop = nullptr;
    const double d = strtod_l(token.c_str(), &stop, CLocale());
    const int32_t used = int32_t(stop - token.c_str());
    if (used == 0) return 0;
    if (value) *value = d;
    handle->position = at + used;
    return used;
}

int32_t FileHandleSeek(FileHandle* handle, int32_t offset, int32_t origin) {
    if (!handle) return 0;
    int64_t p = handle->position;
    switch (origin) {
        case 0: p = offset; break;
        case 1: p = int64_t(handle->position) + offset; break;
        // Counts back from the end, unlike fseek: with length 10, offset 3 gives 7, and a negative
        // offset gives 10.
        case 2: p = int64_t(handle->length) - (offset < 0 ? 0 : offset); break;
        default: break;
    }
    if (p < 0) p = 0;
    if (p > 0x7FFFFFFF) p = 0x7FFFFFFF;
    // May lie beyond `length`; reads there give nothing.
    handle->position = int32_t(p);
    return handle->position;
}

int32_t FileHandleTell(const FileHandle* handle) { return handle ? handle->position : 0; }

int32_t FileHandleSize(const FileHandle* handle) { return handle ? handle->length : 0; }

// A null handle counts as at its end, so a loop reading until the end stops.
bool FileHandleAtEnd(const FileHandle* handle) { return !handle || handle->position >= handle->length; }

// Only looks at the next byte; the line break itself is left unread.
bool FileHandleAtLineEnd(const FileHandle* handle) {
    if (FileHandleAtEnd(handle)) return true;
    const uint8_t c = handle->buffer->Data()[handle->position];
    return c == '\r' || c == '\n';
}
