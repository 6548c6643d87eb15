// The one bounds-checked reader of the data image. Every loader of the chunk walk reads its chunk
// through a DataReader: body fields by their offset in the body, records and strings by their
// offset in the image, counts checked against the room the chunk has for them. A read that would
// leave the image (or the body, or a string that does not end inside the image) throws
// DataFileError naming the chunk; the walk catches it, reports it and fails the load, so no loader
// ever dereferences an unchecked offset. Values are little-endian and may be unaligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// A failed check: the text names the chunk and what did not fit.
struct DataFileError {
    std::string message;
};

// One chunk of the image: its tag (terminated) and where its body lies.
struct ChunkView {
    char tag[5];
    uint32_t bodyOffset;  // from the image's first byte
    uint32_t size;
};

class DataReader {
public:
    DataReader(uint8_t* image, size_t imageSize, const ChunkView& chunk)
        : m_image(image), m_imageSize(imageSize), m_chunk(chunk) {}

    const char* Tag() const { return m_chunk.tag; }
    uint32_t Size() const { return m_chunk.size; }
    uint32_t BodyOffset() const { return m_chunk.bodyOffset; }
    uint8_t* Image() const { return m_image; }
    size_t ImageSize() const { return m_imageSize; }
    uint8_t* Body() const { return m_image + m_chunk.bodyOffset; }

    // ---- fields of the body, by offset from the body's first byte ----
    uint8_t U8(uint64_t at) const { return *BodyBytes(at, 1, "a byte"); }
    uint16_t U16(uint64_t at) const { return Load<uint16_t>(BodyBytes(at, 2, "a 16-bit field")); }
    uint32_t U32(uint64_t at) const { return Load<uint32_t>(BodyBytes(at, 4, "a 32-bit field")); }
    int32_t I32(uint64_t at) const { return int32_t(U32(at)); }
    uint64_t U64(uint64_t at) const { return Load<uint64_t>(BodyBytes(at, 8, "a 64-bit field")); }
    float F32(uint64_t at) const { return Load<float>(BodyBytes(at, 4, "a float field")); }
    bool HasBody(uint64_t at, uint64_t size) const { return at <= m_chunk.size && size <= m_chunk.size - at; }
    // The count word at `at`, checked so that count entries of `entrySize` bytes fit in the body
    // after it.
    uint32_t Count(uint64_t at, uint32_t entrySize, const char* what) const;

    // ---- the image, by offset from its first byte ----
    uint32_t ImageU32(uint64_t offset) const { return Load<uint32_t>(ImageBytes(offset, 4, "a record field")); }
    uint16_t ImageU16(uint64_t offset) const { return Load<uint16_t>(ImageBytes(offset, 2, "a record field")); }
    bool InImage(uint64_t offset, uint64_t size) const { return offset <= m_imageSize && size <= m_imageSize - offset; }
    // Pointer to [offset, offset + size) of the image; throws when it does not fit.
    uint8_t* ImageBytes(uint64_t offset, uint64_t size, const char* what) const;
    // The text whose first character is at `offset` (null for 0); it must end inside the image.
    const char* String(uint32_t offset) const;
    // As String, with the empty text for 0.
    const char* StringOrEmpty(uint32_t offset) const {
        const char* s = String(offset);
        return s ? s : "";
    }

    [[noreturn]] void Fail(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    template <typename T>
    static T Load(const uint8_t* p) {
        T value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    const uint8_t* BodyBytes(uint64_t at, uint64_t size, const char* what) const;

    uint8_t* m_image;
    size_t m_imageSize;
    ChunkView m_chunk;
};

// The loaders patch the image in place with StoreU32 and StoreU16.
#include "platform/Bytes.h"

// The loaded data image, alive for the run (null and 0 when none is loaded). The game file sets
// it when it reads the image and clears it when it frees it; strings and records that loaders
// keep point into it.
void DataImage_Set(uint8_t* image, size_t size);
uint8_t* GameImage();
size_t GameImageSize();
// True when the pointer lies inside the loaded data image.
bool DataFile_Contains(const void* pointer);
