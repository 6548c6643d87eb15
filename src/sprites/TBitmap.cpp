/*
 * Keeps each bitmap in one memory block, a header area followed by tightly packed rows, top row
 * first. Pixels come from a zeroed block made on first access, a BMP stream, a block handed over
 * or a copy of another bitmap, and each of these ends in Adopt, which frees the block held before.
 * The loader class keeps a master block and gives out bitmaps built on copies of it, so those
 * share no memory with it.
 */
#include "sprites/TBitmap.h"

#include "platform/Bytes.h"

#include <cstring>

#include "platform/MemoryManager.h"
#include "platform/Stream.h"

namespace {

// Bitmap blocks are held in 32-bit sizes, like every image size of the system.
constexpr int64_t kMaxBlockBytes = 0x7FFFFFFF;
constexpr uint32_t kInfoHeaderBytes = 40;

void WriteU32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
void WriteU16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }

// A zeroed block in the system's shape with the information header filled in.
uint8_t* NewSystemBlock(int32_t width, int32_t height, uint16_t bitsPerPixel, uint32_t pixelBytes, uint32_t* size) {
    *size = kBitmapPixelOffset + pixelBytes;
    auto* block = static_cast<uint8_t*>(MemAlloc(*size, MEM_SITE, true));
    if (!block) return nullptr;
    // Attach reads this offset, and the width and height below, back from the block to find the
    // pixels and their size.
    WriteU32(block + 8, kBitmapPixelOffset);
    WriteU32(block + 12, kInfoHeaderBytes);
    WriteU32(block + 16, uint32_t(width));
    WriteU32(block + 20, uint32_t(height));
    WriteU16(block + 24, 1);
    WriteU16(block + 26, bitsPerPixel);
    WriteU32(block + 28, 0);
    return block;
}

}  // namespace

// ---- TBitmap ----

TBitmap* TBitmap::Create() { return new TBitmap(); }

TBitmap::~TBitmap() { MemFree(m_block); }

// Rows are rounded up to whole bytes, with no padding to four: 10 pixels at 1 bit take (10 + 7) /
// 8 = 2 bytes, 3 pixels at 24 bits take 9. The 64-bit result keeps large widths from overflowing.
int64_t TBitmap::StrideFor(int32_t format, int32_t width) {
    if (width <= 0) return 0;
    int64_t bits;
    switch (format) {
        case BITMAP_1BIT: bits = 1; break;
        case BITMAP_4BIT: bits = 4; break;
        case BITMAP_8BIT: bits = 8; break;
        case BITMAP_15BIT:
        case BITMAP_16BIT: bits = 16; break;
        case BITMAP_24BIT: bits = 24; break;
        default: bits = 32; break;
    }
    return (int64_t(width) * bits + 7) / 8;
}

void TBitmap::Recompute() {
    const int64_t stride = StrideFor(m_format, m_width);
    // A clamped stride makes GetScanline refuse to allocate even one row, since the pixel offset
    // no longer fits beside it.
    m_stride = stride > kMaxBlockBytes ? int32_t(kMaxBlockBytes) : int32_t(stride);
}

// Changes the stride but not a block already made, so the geometry has to be set before the first
// GetScanline.
void TBitmap::SetWidth(int32_t width) {
    m_width = width;
    Recompute();
}

void TBitmap::SetHeight(int32_t height) { m_height = height; }

void TBitmap::SetFormat(int32_t format) {
    m_format = format;
    Recompute();
}

// Returns the start of the pixels, not of the row; the row's address goes to rowPointer, which
// becomes null for a row out of range or when there is no block. Both output pointers may be null.
uint8_t* TBitmap::GetScanline(int32_t row, uint8_t** rowPointer, int32_t* stride) {
    if (!m_block) {
        const int64_t bytes = int64_t(m_stride) * (m_height > 0 ? m_height : 0);
        if (bytes <= kMaxBlockBytes - int64_t(kBitmapPixelOffset)) {
            const uint32_t size = uint32_t(bytes) + kBitmapPixelOffset;
            if (auto* block = static_cast<uint8_t*>(MemAlloc(size, MEM_SITE, true))) {
                WriteU32(block + 8, kBitmapPixelOffset);
                Adopt(block, size, kBitmapPixelOffset);
            }
        }
    }
    if (stride) *stride = m_stride;
    if (rowPointer) {
        *rowPointer = nullptr;
        if (m_pixels && row >= 0 && row < m_height) {
            // A size changed after the block was made must not reach past it.
            const int64_t end = int64_t(m_pixels - m_block) + (int64_t(row) + 1) * m_stride;
            // With a stride of 40 and a block made for 10 rows, raising the height to 20 still
            // gives null for row 10, whose end lies 40 bytes past the block.
            if (end <= int64_t(m_blockSize)) *rowPointer = m_pixels + int64_t(row) * m_stride;
        }
    }
    return m_pixels;
}

// Takes ownership of the block. The comparison keeps a block that is already held from being freed
// when it is adopted again.
void TBitmap::Adopt(uint8_t* block, uint32_t size, uint32_t offset) {
    if (block != m_block) MemFree(m_block);
    m_block = block;
    m_blockSize = size;
    m_pixels = block ? block + offset : nullptr;
}

void TBitmap::FreeData() { Adopt(nullptr, 0, 0); }

void TBitmap::Assign(const IBitmap* other) {
    FreeData();
    if (!other) return;
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    // The geometry comes from the other bitmap itself: a block made by GetScanline carries no
    // information header to read it from.
    m_format = other->GetFormat();
    Recompute();
    const auto* source = dynamic_cast<const TBitmap*>(other);
    // Another kind of bitmap, or one without a block, passes on only its geometry; GetScanline
    // then makes zeroed pixels on demand.
    if (!source || !source->m_block) return;
    auto* copy = static_cast<uint8_t*>(MemAlloc(source->m_blockSize, MEM_SITE, false));
    if (!copy) return;
    std::memcpy(copy, source->m_block, source->m_blockSize);
    Adopt(copy, source->m_blockSize, uint32_t(source->m_pixels - source->m_block));
    m_stride = source->m_stride;
}

// Owns the block from the call on, even when it refuses and frees it, so the caller must not touch
// it afterwards. The old pixels are gone in either case.
void TBitmap::Attach(uint8_t* block, uint32_t size) {
    FreeData();
    if (!block) return;
    if (size < kBitmapPixelOffset) {
        MemFree(block);
        return;
    }
    const uint32_t offset = ReadU32(block + 8);
    const auto width = int32_t(ReadU32(block + 16));
    const auto height = int32_t(ReadU32(block + 20));
    const int64_t bytes = int64_t(width) * 4 * height;
    if (width < 0 || height < 0 || offset > size || bytes > int64_t(size - offset)) {
        MemFree(block);  // not a block this system made: nothing in it can be trusted
        return;
    }
    Adopt(block, size, offset);
    // The bit count in the header is not read: an attached block is taken as four bytes per pixel.
    m_format = BITMAP_32BIT;
    m_width = width;
    m_height = height;
    m_stride = 4 * width;
}

// Members change only after everything has succeeded, so a failed load keeps the old bitmap and
// leaves the stream at its starting position.
bool TBitmap::LoadFromStream(CStream* stream) {
    if (!stream) return false;
    const int64_t start = stream->GetPosition();
    const int64_t available = stream->GetSize() - start;
    if (available < 2 || available > kMaxBlockBytes) return false;
    uint8_t magic[2];
    stream->Read(magic, 2);
    // 54 bytes are the BMP file header and a 40-byte information header; this minimum keeps the
    // field reads below inside the buffer.
    if (magic[0] != 'B' || magic[1] != 'M' || available < 2 + 52) {
        stream->Seek(start, 0);
        return false;
    }
    // The file without its magic, so the header fields sit at the offsets the blocks use.
    const auto fileBytes = uint32_t(available - 2);
    auto* file = static_cast<uint8_t*>(MemAlloc(fileBytes, MEM_SITE, false));
    if (!file) {
        stream->Seek(start, 0);
        return false;
    }
    stream->Read(file, fileBytes);

    const uint32_t headerSize = ReadU32(file + 12);
    const auto width = int32_t(ReadU32(file + 16));
    const auto rawHeight = int32_t(ReadU32(file + 20));
    const uint16_t bits = ReadU16(file + 26);
    const uint32_t compression = ReadU32(file + 28);
    const uint32_t fileOffset = ReadU32(file + 8);
    const bool topDown = rawHeight < 0;
    // Widened before negating, because the lowest 32-bit value has no positive counterpart.
    const int64_t height = topDown ? -int64_t(rawHeight) : rawHeight;
    // File rows are padded to four bytes, unlike the block's: 3 pixels at 24 bits take 12 bytes
    // here and 9 in the block.
    const int64_t fileStride = (int64_t(width) * bits + 31) / 32 * 4;
    // The stored offset counts from the magic, which the buffer lacks, so 54 becomes 52.
    const int64_t pixelsAt = int64_t(fileOffset) - 2;
    // The width test must come before the division by width. Limiting the height at four bytes per
    // pixel also keeps the output size within 32 bits.
    const bool shapeOk = headerSize >= kInfoHeaderBytes && headerSize <= fileBytes - 12 && width > 0 && height > 0 &&
                         compression == 0 && (bits == 8 || bits == 24 || bits == 32) &&
                         height <= (kMaxBlockBytes - kBitmapPixelOffset) / 4 / width && pixelsAt >= 0 &&
                         pixelsAt + fileStride * height <= int64_t(fileBytes);
    if (!shapeOk) {
        MemFree(file);
        stream->Seek(start, 0);
        return false;
    }

    // 8-bit files are expanded to 32 bits through their palette; the other two depths are copied
    // as they are.
    const int32_t format = bits == 24 ? BITMAP_24BIT : BITMAP_32BIT;
    const int64_t outStride = StrideFor(format, width);
    uint32_t blockSize = 0;
    uint8_t* block = NewSystemBlock(width, int32_t(height), bits == 24 ? 24 : 32, uint32_t(outStride * height), &blockSize);
    if (!block) {
        MemFree(file);
        stream->Seek(start, 0);
        return false;
    }
    // The palette follows the information header: 4 bytes per entry (blue, green, red, unused).
    const uint32_t paletteAt = 12 + headerSize;
    uint32_t paletteCount = bits == 8 ? ReadU32(file + 44) : 0;
    // A count of zero stands for the full 256 entries.
    if (bits == 8 && (paletteCount == 0 || paletteCount > 256)) paletteCount = 256;
    // Entries must end before the pixels: with a 40-byte header the palette starts at 52, so
    // pixels at 116 leave room for (116 - 52) / 4 = 16.
    const uint32_t paletteRoom = pixelsAt > paletteAt ? uint32_t((pixelsAt - paletteAt) / 4) : 0;
    if (paletteCount > paletteRoom) paletteCount = paletteRoom;

    for (int64_t y = 0; y < height; ++y) {
        // Files keep the bottom row first unless the height is negative.
        const uint8_t* src = file + pixelsAt + (topDown ? y : height - 1 - y) * fileStride;
        uint8_t* dst = block + kBitmapPixelOffset + y * outStride;
        if (bits != 8) {
            // Copies the output stride only, which drops the file's row padding.
            std::memcpy(dst, src, size_t(outStride));
            continue;
        }
        for (int32_t x = 0; x < width; ++x, dst += 4) {
            const uint8_t index = src[x];
            // An index beyond the palette keeps the zeroed colour and so comes out as opaque
            // black.
            if (index < paletteCount) std::memcpy(dst, file + paletteAt + 4u * index, 3);
            dst[3] = 255;
        }
    }
    MemFree(file);
    Adopt(block, blockSize, kBitmapPixelOffset);
    m_format = format;
    m_width = width;
    m_height = int32_t(height);
    m_stride = int32_t(outStride);
    return true;
}

// ---- BitmapLoader ----

BitmapLoader* BitmapLoader::Create(const void* pixels, int32_t width, int32_t height) {
    auto* loader = new BitmapLoader();
    // Refused input still yields a loader, just one without a block, so callers learn of the
    // failure from GetBitmap and not from a null here.
    if (!pixels || width <= 0 || height <= 0 || int64_t(width) * height * 4 > kMaxBlockBytes - kBitmapPixelOffset) {
        return loader;
    }
    const auto bytes = uint32_t(int64_t(width) * height * 4);
    loader->m_block = NewSystemBlock(width, height, 32, bytes, &loader->m_blockSize);
    if (!loader->m_block) return loader;
    std::memcpy(loader->m_block + kBitmapPixelOffset, pixels, bytes);
    // Set only once the block is filled, so an index that passes the test in GetBitmap has pixels
    // behind it.
    loader->m_count = 1;
    return loader;
}

BitmapLoader::~BitmapLoader() { MemFree(m_block); }

IBitmap* BitmapLoader::GetBitmap(int32_t index) const {
    if (index < 0 || index >= m_count) return nullptr;
    // Attach takes over the block it is given, so each call needs its own copy; the master stays
    // with the loader until its destructor.
    auto* copy = static_cast<uint8_t*>(MemAlloc(m_blockSize, MEM_SITE, false));
    if (!copy) return nullptr;
    std::memcpy(copy, m_block, m_blockSize);
    TBitmap* bitmap = TBitmap::Create();
    bitmap->Attach(copy, m_blockSize);
    return bitmap;
}
