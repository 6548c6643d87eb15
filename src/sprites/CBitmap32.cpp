/*
 * Builds and edits 32-bit images held in one contiguous block of words. The static creators make
 * an object first and fill it through Allocate, so a failure comes back as an invalid image
 * instead of null. Conversion from a bitmap reads it row by row, then Finish may key out the
 * background and soften the edges, in that order, since smoothing looks for the pixels that keying
 * made transparent. Clear and Allocate together keep the valid flag, size and pixels in step, and
 * code that replaces the pixels must do the same.
 */
#include "sprites/CBitmap32.h"

#include <algorithm>
#include <cstring>

#include "platform/MemoryManager.h"
#include "sprites/TBitmap.h"

namespace {

constexpr uint32_t kTransparentMax = 0x00FFFFFFu;  // words at or below have alpha 0
constexpr uint32_t kSmoothFloor = 0x1FFFFFFFu;     // words above have alpha 32 or more
constexpr uint32_t kSmoothStep = 0x20000000u;      // alpha 32

}  // namespace

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour) {
    if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
    // The top byte of the colour is ignored and the fill is opaque: 0x112233 becomes 0xFF332211.
    const uint32_t fill =
        0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
    std::fill(m_pixels, m_pixels + size_t(m_width) * size_t(m_height), fill);
}

CBitmap32::~CBitmap32() { MemFree(m_pixels); }

bool CBitmap32::Allocate(int32_t width, int32_t height) {
    // The old pixels go first, so they are lost even when the new size is refused.
    Clear();
    const int64_t bytes = int64_t(width) * int64_t(height) * 4;
    // The limit keeps the byte count within m_byteSize: 23170 x 23170 needs 2,147,395,600 bytes
    // and passes, 23171 x 23171 does not.
    if (width < 0 || height < 0 || bytes > 0x7FFFFFFF) return false;
    // A zero width or height gives a valid image with null pixels, so users of m_pixels must test
    // for that.
    if (bytes > 0) {
        m_pixels = static_cast<uint32_t*>(MemAlloc(uint64_t(bytes), MEM_SITE, false));
        if (!m_pixels) return false;
    }
    m_valid = true;
    m_width = width;
    m_height = height;
    m_byteSize = int32_t(bytes);
    return true;
}

void CBitmap32::Clear() {
    MemFree(m_pixels);
    m_pixels = nullptr;
    m_valid = false;
    m_width = m_height = m_byteSize = 0;
}

// ---- conversions from bitmaps ----

CBitmap32* CBitmap32::CreateFromBitmap(IBitmap* source, bool removeBackground, bool smooth) {
    return CreateFromBitmapEx(source, removeBackground, smooth, false);
}

CBitmap32* CBitmap32::CreateFromBitmapAlpha(IBitmap* source, bool removeBackground, bool smooth) {
    return CreateFromBitmapEx(source, removeBackground, smooth, true);
}

// Opaque conversions read 24- and 32-bit sources (a source alpha is ignored); conversions that
// keep alpha read 32-bit sources only and copy their rows unchanged.
CBitmap32* CBitmap32::CreateFromBitmapEx(IBitmap* source, bool removeBackground, bool smooth, bool keepAlpha) {
    auto* image = new CBitmap32();
    const int32_t format = source ? source->GetFormat() : 0;
    // Keeping alpha demands a 32-bit source, as a 24-bit one has none to keep.
    if (format != BITMAP_32BIT && (keepAlpha || format != BITMAP_24BIT)) return image;
    const int32_t width = source->GetWidth(), height = source->GetHeight();
    if (!image->Allocate(width, height)) return image;
    if (image->m_byteSize == 0) return image;  // a valid empty image: no rows to read
    const int32_t step = format == BITMAP_24BIT ? 3 : 4;
    uint32_t* out = image->m_pixels;
    uint8_t* pixels = nullptr;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        pixels = source->GetScanline(y, &row, &stride);
        // Clearing makes the image invalid, so the Finish call below does nothing, while the break
        // still lets the source be unlocked.
        if (!row) {
            image->Clear();
            break;
        }
        if (keepAlpha) {
            std::memcpy(out, row, size_t(width) * 4);
            out += width;
            continue;
        }
        // The lowest byte of a source pixel stays lowest in the word: bytes 0x10, 0x20, 0x30
        // become 0xFF302010. A fourth source byte is stepped over.
        for (int32_t x = 0; x < width; ++x, row += step) {
            *out++ = 0xFF000000u | uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
        }
    }
    source->Unlock(pixels);
    image->Finish(removeBackground, smooth);
    return image;
}

void CBitmap32::Finish(bool removeBackground, bool smooth) {
    // Smoothing without background removal is ignored. Past this test the image has at least one
    // pixel, which RemoveBackground relies on.
    if (!m_valid || !m_pixels || !removeBackground) return;
    RemoveBackground();
    if (smooth) SmoothEdges();
}

void CBitmap32::RemoveBackground() {
    const int32_t w = m_width, h = m_height;
    uint32_t* p = m_pixels;
    // The key colour is that of the bottom-left pixel, as rows run top first.
    const uint32_t key = p[size_t(h - 1) * size_t(w)] & 0xFFFFFFu;
    const size_t count = size_t(w) * size_t(h);
    for (size_t i = 0; i < count; ++i) {
        // Alpha is left out of the comparison, and a match loses only its alpha, so its colour
        // remains until the pass below.
        if ((p[i] & 0xFFFFFFu) == key) p[i] &= 0xFFFFFFu;
    }
    // Transparent pixels take a visible neighbour's colour so filtering at the edges does not
    // blend toward the key colour.
    auto visible = [&](int32_t x, int32_t y) -> const uint32_t* {
        if (x < 0 || y < 0 || x >= w || y >= h) return nullptr;
        const uint32_t* q = &p[size_t(y) * size_t(w) + size_t(x)];
        return *q > kTransparentMax ? q : nullptr;
    };
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& px = p[size_t(y) * size_t(w) + size_t(x)];
            if (px & 0xFF000000u) continue;
            const uint32_t* from = visible(x - 1, y);
            if (!from) from = visible(x + 1, y);
            if (!from) from = visible(x, y - 1);
            if (!from) from = visible(x, y + 1);
            // The pixel takes the colour but stays at alpha 0, so visible() still rejects it.
            // Colour therefore spreads by one pixel only, and the scan order does not change the
            // result.
            if (from) px = *from & 0xFFFFFFu;
        }
    }
}

// Each transparent pixel takes 32 from the alpha of its neighbours, diagonals included, so a pixel
// fades more the more transparent ones it touches. An opaque pixel beside three of them drops from
// 255 to 159.
void CBitmap32::SmoothEdges() {
    const int32_t w = m_width, h = m_height;
    uint32_t* p = m_pixels;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (p[size_t(y) * size_t(w) + size_t(x)] > kTransparentMax) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                    uint32_t& q = p[size_t(ny) * size_t(w) + size_t(nx)];
                    // The test guarantees an alpha of at least 32, so the subtraction cannot
                    // borrow and the colour bytes stay intact. From 255, seven steps lead to 31,
                    // where an eighth changes nothing.
                    if (q > kSmoothFloor) q -= kSmoothStep;
                }
            }
        }
    }
}

// ---- copies and edits ----

CBitmap32* CBitmap32::Copy(const CBitmap32& other) {
    auto* image = new CBitmap32();
    image->Assign(other);
    return image;
}

void CBitmap32::Assign(const CBitmap32& other) {
    // Without this test Clear would free the very pixels about to be copied.
    if (&other == this) return;
    Clear();
    if (!other.m_valid || !Allocate(other.m_width, other.m_height)) return;
    if (m_byteSize) std::memcpy(m_pixels, other.m_pixels, size_t(m_byteSize));
}

CBitmap32* CBitmap32::CreateSubImage(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height) {
    auto* image = new CBitmap32();
    // The sums are made in 64 bits, so a large x plus width cannot overflow and pass as inside. A
    // rectangle that is partly outside is refused, not clipped.
    const bool inside = source.m_valid && x >= 0 && y >= 0 && width > 0 && height > 0 &&
                        int64_t(x) + width <= source.m_width && int64_t(y) + height <= source.m_height;
    if (!inside || !image->Allocate(width, height)) return image;
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(image->m_pixels + size_t(row) * size_t(width),
                    source.m_pixels + (size_t(y) + size_t(row)) * size_t(source.m_width) + size_t(x), size_t(width) * 4);
    }
    return image;
}

void CBitmap32::Resize(int32_t width, int32_t height) {
    if (!m_valid || width < 1 || height < 1 || (width == m_width && height == m_height)) return;
    const int64_t bytes = int64_t(width) * height * 4;
    if (bytes > 0x7FFFFFFF) return;
    // The new block is filled before the old one is freed, both because the old pixels are the
    // source and so that a failed allocation leaves the image as it was.
    auto* fresh = static_cast<uint32_t*>(MemAlloc(uint64_t(bytes), MEM_SITE, false));
    if (!fresh) return;
    uint32_t* out = fresh;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = m_pixels + size_t(int64_t(y) * m_height / height) * size_t(m_width);
        // Division rounds down: going from 4 to 2 columns takes columns 0 and 2, and going from 2
        // to 4 takes 0, 0, 1, 1.
        for (int32_t x = 0; x < width; ++x) *out++ = row[int64_t(x) * m_width / width];
    }
    MemFree(m_pixels);
    m_pixels = fresh;
    m_width = width;
    m_height = height;
    m_byteSize = int32_t(bytes);
}

void CBitmap32::AlphaFromBitmap(const CBitmap32& other) {
    if (!m_valid || !other.m_pixels) return;
    const int32_t w = std::min(m_width, other.m_width), h = std::min(m_height, other.m_height);
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = m_pixels + size_t(y) * size_t(m_width);
        const uint32_t* mask = other.m_pixels + size_t(y) * size_t(other.m_width);
        for (int32_t x = 0; x < w; ++x) {
            // The mask's own alpha plays no part. A mask word of 0x00FF8000 gives (0 + 128 + 255)
            // / 3 = 127, which lowers an alpha of 255 to 127 but leaves 100 alone.
            const uint32_t m = ((mask[x] & 0xFFu) + ((mask[x] >> 8) & 0xFFu) + ((mask[x] >> 16) & 0xFFu)) / 3;
            if ((row[x] >> 24) > m) row[x] = (row[x] & 0xFFFFFFu) | m << 24;
        }
    }
}

bool CBitmap32::GetOpaqueBounds(SpriteBox* out) const {
    if (!m_valid || m_width == 0 || m_height == 0) {
        *out = {0, 0, 0, 0};
        return false;
    }
    // Starting with the edges crossed over lets the first visible pixel set them all. Right and
    // bottom are inclusive: a lone pixel at (3, 5) gives {3, 5, 3, 5}.
    SpriteBox box{m_width - 1, m_height - 1, 0, 0};
    bool any = false;
    for (int32_t y = 0; y < m_height; ++y) {
        const uint32_t* row = m_pixels + size_t(y) * size_t(m_width);
        for (int32_t x = 0; x < m_width; ++x) {
            if (row[x] <= kTransparentMax) continue;
            any = true;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    *out = box;
    return any;
}

// The caller owns the result. A row that cannot be reached discards the whole bitmap, so no
// half-filled one is returned.
TBitmap* CBitmap32::ToTBitmap() const {
    if (!m_valid) return nullptr;
    TBitmap* bitmap = TBitmap::Create();
    bitmap->SetFormat(BITMAP_32BIT);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    if (m_byteSize == 0) return bitmap;
    uint8_t* pixels = nullptr;
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        pixels = bitmap->GetScanline(y, &row, &stride);
        if (!row) {
            delete bitmap;
            return nullptr;
        }
        std::memcpy(row, m_pixels + size_t(y) * size_t(m_width), size_t(m_width) * 4);
    }
    bitmap->Unlock(pixels);
    return bitmap;
}
