// The 32-bit image in which sprites keep the frames they make or change at run time. Pixels are
// words with alpha in the top byte (a word at or below 0xFFFFFF is fully transparent); the low
// three bytes keep the byte order of their source, so decoded images and read-back textures go
// to textures unchanged. Rows top first, no padding. Invariant: a valid image owns exactly
// width x height words; an invalid one has no pixels and a size of 0 x 0.
#pragma once

#include <cstdint>

#include "sprites/Sprite_Class.h"

class IBitmap;
class TBitmap;

class CBitmap32 {
public:
    struct Data {
        int32_t byteSize;
        uint32_t* pixels;
    };

    // An empty, invalid image.
    CBitmap32() = default;
    // A valid image of at least 1 x 1, filled opaque with the colour's red and blue swapped
    // (0x0000FF fills with 0xFFFF0000). A size too large to hold gives an invalid image.
    CBitmap32(int32_t width, int32_t height, uint32_t colour);
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    // New images (never null; invalid when the source cannot be converted).
    // Opaque conversion of a 24- or 32-bit bitmap (a source alpha is ignored).
    static CBitmap32* CreateFromBitmap(IBitmap* source, bool removeBackground, bool smooth);
    // Conversion of a 32-bit bitmap keeping its alpha.
    static CBitmap32* CreateFromBitmapAlpha(IBitmap* source, bool removeBackground, bool smooth);
    static CBitmap32* CreateFromBitmapEx(IBitmap* source, bool removeBackground, bool smooth, bool keepAlpha);
    static CBitmap32* Copy(const CBitmap32& other);
    // The rectangle's pixels when it lies inside a valid source, else an invalid image.
    static CBitmap32* CreateSubImage(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);

    void Assign(const CBitmap32& other);
    // Nearest-neighbour rescale; nothing for an invalid image, the same size or a size below 1.
    void Resize(int32_t width, int32_t height);
    // Each shared pixel's alpha becomes at most the mean of the other pixel's three colour bytes.
    void AlphaFromBitmap(const CBitmap32& other);
    // Writes {left, top, right, bottom} of the pixels with non-zero alpha and answers whether
    // there are any: {width-1, height-1, 0, 0} when none are, zeros for an invalid or empty image.
    bool GetOpaqueBounds(SpriteBox* out) const;
    // A new 32-bit TBitmap with the words copied byte for byte; null for an invalid image.
    TBitmap* ToTBitmap() const;

    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    Data GetData() const { return {m_byteSize, m_pixels}; }
    uint32_t* GetPixels() { return m_pixels; }
    const uint32_t* GetPixels() const { return m_pixels; }

private:
    // Makes the image valid with uninitialised pixels; false (left invalid) when the size
    // cannot be held.
    bool Allocate(int32_t width, int32_t height);
    void Clear();
    void RemoveBackground();
    void SmoothEdges();
    void Finish(bool removeBackground, bool smooth);

    bool m_valid = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_byteSize = 0;
    uint32_t* m_pixels = nullptr;
};
