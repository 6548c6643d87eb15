/*
 * Checks a range of a chunk or of the whole image, then hands back a pointer into the image
 * itself, never a copy. A range that does not fit ends in Fail, which throws a DataFileError
 * prefixed with the chunk's tag. Apart from the readers, one image pointer and size are kept for
 * the whole process, and DataFile_Contains tests addresses against them.
 */
#include "vm/DataReader.h"

#include <cstdarg>
#include <cstdio>

uint32_t DataReader::Count(uint64_t at, uint32_t entrySize, const char* what) const {
    uint32_t count = U32(at);
    // U32 has thrown already unless at + 4 lies within the body, so this cannot wrap. Dividing the
    // room avoids overflowing count * entrySize: 96 bytes left and entries of 8 allow a count up
    // to 12.
    uint64_t room = m_chunk.size - (at + 4);
    if (entrySize != 0 && uint64_t(count) > room / entrySize)
        Fail("%s count %u does not fit in the chunk (%llu bytes left)", what, count, static_cast<unsigned long long>(room));
    return count;
}

uint8_t* DataReader::ImageBytes(uint64_t offset, uint64_t size, const char* what) const {
    if (!InImage(offset, size))
        Fail("%s at offset %llu (%llu bytes) lies outside the file", what, static_cast<unsigned long long>(offset),
             static_cast<unsigned long long>(size));
    return m_image + offset;
}

const char* DataReader::String(uint32_t offset) const {
    if (offset == 0) return nullptr;
    if (offset >= m_imageSize) Fail("a string at offset %u lies outside the file", offset);
    const char* text = reinterpret_cast<const char*>(m_image + offset);
    if (!std::memchr(text, 0, m_imageSize - offset)) Fail("the string at offset %u does not end inside the file", offset);
    return text;
}

const uint8_t* DataReader::BodyBytes(uint64_t at, uint64_t size, const char* what) const {
    if (!HasBody(at, size))
        Fail("%s at %llu lies outside the chunk's %u bytes", what, static_cast<unsigned long long>(at), m_chunk.size);
    return m_image + m_chunk.bodyOffset + at;
}

void DataReader::Fail(const char* format, ...) const {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw DataFileError{std::string("chunk ") + m_chunk.tag + ": " + text};
}

namespace {
uint8_t* s_image = nullptr;
size_t s_imageSize = 0;
}  // namespace

void DataImage_Set(uint8_t* image, size_t size) {
    s_image = image;
    // A null image forces size 0, so the pair never disagrees.
    s_imageSize = image ? size : 0;
}
uint8_t* GameImage() { return s_image; }
size_t GameImageSize() { return s_imageSize; }

bool DataFile_Contains(const void* pointer) {
    auto* p = static_cast<const uint8_t*>(pointer);
    return s_image && p >= s_image && p < s_image + s_imageSize;
}
