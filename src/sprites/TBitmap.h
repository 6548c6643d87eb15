// Device-independent bitmaps on the CPU. A TBitmap owns one block: a small header (the 32-bit
// pixel offset at byte 8; blocks the system makes put the pixels at byte 52, a loader's block
// also carries a 40-byte information header from byte 12) followed by unpadded rows, top row
// first. Invariant: the pixel pointer and every row pointer handed out lie inside the block with
// a whole row after them, whatever the width, height or format were changed to later.
// BitmapLoader wraps one decoded image so sprite loading can ask it for bitmaps.
#pragma once

#include <cstdint>

class CStream;

// Pixel formats: bits per pixel 1, 4, 8, 15, 16, 24, 32.
enum TBitmapFormat : int32_t {
    BITMAP_1BIT = 1,
    BITMAP_4BIT = 2,
    BITMAP_8BIT = 3,
    BITMAP_15BIT = 4,
    BITMAP_16BIT = 5,
    BITMAP_24BIT = 6,
    BITMAP_32BIT = 7,
};

// Where the pixels of a block made by the system start, and the block's header layout.
inline constexpr uint32_t kBitmapPixelOffset = 52;

class IBitmap {
public:
    virtual ~IBitmap() = default;
    // Reads a BMP file; false (the bitmap unchanged) for anything else.
    virtual bool LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetFormat(int32_t format) = 0;
    virtual int32_t GetFormat() const = 0;
    // The row's address and the stride; makes a zeroed block for the current geometry when there
    // is none. Answers the pixel pointer for Unlock. A row that is not inside the block answers
    // null through `row` (the return value still is the pixel pointer).
    virtual uint8_t* GetScanline(int32_t row, uint8_t** rowPointer, int32_t* stride) = 0;
    virtual void Unlock(uint8_t* pixels) = 0;
    virtual void Assign(const IBitmap* other) = 0;
    virtual void FreeData() = 0;
    virtual uintptr_t GetHandle() const = 0;
    // Takes ownership of a block made by the system (MemAlloc'd).
    virtual void Attach(uint8_t* block, uint32_t size) = 0;
};

class TBitmap final : public IBitmap {
public:
    // A new empty bitmap: format 32-bit, 0 x 0, no block.
    static TBitmap* Create();
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    bool LoadFromStream(CStream* stream) override;
    void SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return m_width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return m_height; }
    void SetFormat(int32_t format) override;
    int32_t GetFormat() const override { return m_format; }
    uint8_t* GetScanline(int32_t row, uint8_t** rowPointer, int32_t* stride) override;
    void Unlock(uint8_t*) override {}
    void Assign(const IBitmap* other) override;
    void FreeData() override;
    uintptr_t GetHandle() const override { return 0; }
    void Attach(uint8_t* block, uint32_t size) override;

    int32_t GetStride() const { return m_stride; }
    const uint8_t* GetBlock() const { return m_block; }
    uint32_t GetBlockSize() const { return m_blockSize; }

    // Bytes per row of a format (rows unpadded; a partly used last byte counts whole).
    static int64_t StrideFor(int32_t format, int32_t width);

private:
    void Recompute();
    // Takes `block` as the data with the pixels at `offset`; frees the old block.
    void Adopt(uint8_t* block, uint32_t size, uint32_t offset);

    uint8_t* m_block = nullptr;
    uint8_t* m_pixels = nullptr;
    uint32_t m_blockSize = 0;
    int32_t m_format = BITMAP_32BIT;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    // Whether the loader offers several separate images.
    virtual bool GetFlag() const = 0;
    virtual int32_t GetCount() const = 0;
    // A new bitmap owning a copy of image `index`; null beyond the count.
    virtual IBitmap* GetBitmap(int32_t index) const = 0;
};

class BitmapLoader final : public IBitmapLoader {
public:
    // One image of 32-bit pixels, rows top first. A size that cannot be held gives a loader
    // with no image.
    static BitmapLoader* Create(const void* pixels, int32_t width, int32_t height);
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    bool GetFlag() const override { return false; }
    int32_t GetCount() const override { return m_count; }
    IBitmap* GetBitmap(int32_t index) const override;

private:
    BitmapLoader() = default;
    uint8_t* m_block = nullptr;
    uint32_t m_blockSize = 0;
    int32_t m_count = 0;
};
