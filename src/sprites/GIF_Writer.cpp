/*
 * Collects frames in giflib's in-memory image list and encodes them all at once when the GIF is
 * finished. Opening reserves an output buffer and a table slot; adding a frame maps its pixels to
 * palette indices and hands giflib a copy; finishing runs the encoder, whose output callback
 * appends to that buffer, then passes the buffer to the caller. Frames and the screen palette are
 * released separately from the writer, so their pointers are taken before the writer is closed. An
 * id must be open when a frame is added or the GIF finished, as neither step checks it.
 */
#include "sprites/GIF_Writer.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ds/Buffer_Table.h"
#include "sprites/NeuQuant.h"

namespace {

constexpr int32_t kOutputBufferSize = 16384;
constexpr int32_t kPaletteSize = 256;

// giflib keeps a pointer to this record as its user data, so it lives on the heap at a fixed
// address while the table of pointers may grow and move.
struct OpenGif {
    GifFileType* gif;
    int32_t buffer;
    bool failed;  // a write to the buffer failed: the output is incomplete
};

std::vector<OpenGif*> s_table;

// giflib's output: appends to the GIF's buffer. A failed write fails every later one.
int WriteOutput(GifFileType* gif, const GifByteType* bytes, int count) {
    OpenGif* open = static_cast<OpenGif*>(gif->UserData);
    // Returning less than the requested count is how giflib learns that a write failed. The buffer
    // is looked up by its handle on each call, so one that has gone counts as a failure too.
    if (open->failed || !GetBuffer(open->buffer) ||
        WriteBufferBytes(open->buffer, bytes, count) != kBufferDone) {
        open->failed = true;
        return 0;
    }
    return count;
}

ColorMapObject* FixedPalette() {
    GifColorType colours[kPaletteSize];
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t g = 0; g < 8; ++g)
            for (int32_t b = 0; b < 4; ++b) {
                // The index has the bit layout of Gif_FixedPaletteIndex, and the two must change
                // together. Each entry is the middle of its range: red 255, green 128, blue 64
                // maps to 224 + 16 + 1 = 241, whose colour is (239, 143, 95).
                GifColorType& c = colours[r * 32 + g * 4 + b];
                c.Red = GifByteType((r * 2 + 1) * 255 / 16);
                c.Green = GifByteType((g * 2 + 1) * 255 / 16);
                c.Blue = GifByteType((b * 2 + 1) * 255 / 8);
            }
    return GifMakeMapObject(kPaletteSize, colours);
}

// Finds a slot without claiming it: the slot stays null until GifWriter_Open stores the record, so
// an open that fails leaves it free. With four slots all taken the table grows to eight and slot 4
// is returned.
int32_t TakeSlot() {
    for (size_t i = 0; i < s_table.size(); ++i)
        if (!s_table[i]) return int32_t(i);
    const size_t taken = s_table.size();
    s_table.resize(taken == 0 ? 1 : taken * 2, nullptr);
    return int32_t(taken);
}

// The looping block (repeat forever) and the graphic control block of a frame.
bool AddFrameExtensions(SavedImage* frame, int32_t delay) {
    static const unsigned char kNetscape[] = "NETSCAPE2.0";
    static const unsigned char kLoop[] = {1, 0, 0};
    GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, delay, NO_TRANSPARENT_COLOR};
    GifByteType controlBytes[4];
    EGifGCBToExtension(&control, controlBytes);
    // The order matters: the loop bytes continue the application block directly before them.
    // giflib copies the bytes, so the local array may go out of scope. A failure part way leaves
    // the earlier blocks on the frame for the caller to free.
    return GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                                const_cast<unsigned char*>(kNetscape)) == GIF_OK &&
           GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                                const_cast<unsigned char*>(kLoop)) == GIF_OK &&
           GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE, 4,
                                controlBytes) == GIF_OK;
}

// Appends a copy of the frame (record, colour map, raster) to the GIF and gives the copy its
// blocks. The blocks go onto the copy itself: Debian's giflib 5.2.1 copies a frame's block list
// without its count, sharing the blocks' bytes.
bool AppendFrame(GifFileType* gif, const SavedImage& frame, int32_t delay) {
    SavedImage* added = GifMakeSavedImage(gif, &frame);
    if (!added) return false;
    if (AddFrameExtensions(added, delay)) return true;
    // giflib has already counted the copy, so its parts are freed and the count is taken back,
    // leaving the list as it was before the call.
    GifFreeMapObject(added->ImageDesc.ColorMap);
    std::free(added->RasterBits);
    GifFreeExtensions(&added->ExtensionBlockCount, &added->ExtensionBlocks);
    --gif->ImageCount;
    return false;
}

// Copies the screen-sized region at (x, y) of the image into the cleared region.
void CopyRegion(uint32_t* region, int32_t screenWidth, int32_t screenHeight, const uint32_t* pixels, int32_t width,
                int32_t height, int32_t x, int32_t y) {
    for (int32_t i = 0; i < screenHeight; ++i) {
        const int64_t sy = int64_t(y) + i;
        if (sy < 0 || sy >= height) continue;
        for (int32_t j = 0; j < screenWidth; ++j) {
            // Computed in 64 bits so that a large offset cannot overflow. With x = -2, a screen 4
            // wide and an image 3 wide, screen columns 2 and 3 receive image columns 0 and 1.
            const int64_t sx = int64_t(x) + j;
            if (sx >= 0 && sx < width) region[size_t(i) * size_t(screenWidth) + size_t(j)] = pixels[sy * width + sx];
        }
    }
}

// giflib (5.2.1) leaves the frames and the screen's colour map it was given to their owner: its
// writer keeps copies of the maps it writes and frees only those when it closes. Closes an open
// writer whose screen map is `palette` (or giflib's copy of it) and frees the map.
void FreeWriter(GifFileType* gif, ColorMapObject* palette) {
    if (gif->SColorMap != palette) GifFreeMapObject(gif->SColorMap);
    // Closing would free whatever map the writer still points to; clearing the pointer prevents a
    // second free of the palette.
    gif->SColorMap = nullptr;
    EGifCloseFile(gif, nullptr);
    GifFreeMapObject(palette);
}

void FreeFrames(SavedImage* frames, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        GifFreeMapObject(frames[i].ImageDesc.ColorMap);
        std::free(frames[i].RasterBits);
        GifFreeExtensions(&frames[i].ExtensionBlockCount, &frames[i].ExtensionBlocks);
    }
    std::free(frames);
}

}  // namespace

int32_t GifWriter_Open(int32_t width, int32_t height, int32_t backgroundIndex) {
    // GIF stores its dimensions in 16 bits. The separate limit on the product keeps the pixel
    // count within an int32_t, which GifWriter_AddFrame passes to NeuQuant.
    if (width < 1 || width > 65535 || height < 1 || height > 65535 || int64_t(width) * height > 0x7FFFFFFF) return -1;
    const int32_t id = TakeSlot();
    const int32_t buffer = CreateBuffer(kOutputBufferSize, kBufferKindGrow, 1);
    if (buffer < 0) return -1;
    OpenGif* open = new OpenGif{nullptr, buffer, false};
    int error = 0;
    open->gif = EGifOpen(open, WriteOutput, &error);
    ColorMapObject* palette = open->gif ? FixedPalette() : nullptr;
    if (!palette) {
        // Closing may still write through the callback, so the buffer and the record are deleted
        // only afterwards.
        if (open->gif) EGifCloseFile(open->gif, &error);
        DeleteBuffer(buffer);
        delete open;
        return -1;
    }
    GifFileType* gif = open->gif;
    gif->SWidth = width;
    gif->SHeight = height;
    gif->SColorResolution = 8;
    gif->SBackGroundColor = backgroundIndex & 0xFF;
    gif->SColorMap = palette;
    gif->ExtensionBlockCount = 0;
    gif->ExtensionBlocks = nullptr;
    s_table[size_t(id)] = open;
    return id;
}

bool GifWriter_IsOpen(int32_t id) { return id >= 0 && size_t(id) < s_table.size() && s_table[size_t(id)]; }

GifFrameResult GifWriter_AddFrame(int32_t id, const uint32_t* pixels, int32_t width, int32_t height, int32_t x,
                                  int32_t y, int32_t delay, bool neuQuant) {
    GifFileType* gif = s_table[size_t(id)]->gif;
    const int32_t screenWidth = gif->SWidth, screenHeight = gif->SHeight;
    const size_t count = size_t(screenWidth) * size_t(screenHeight);
    // Tested before anything is allocated, so a refusal leaves the GIF unchanged.
    if (neuQuant && count < size_t(NeuQuant::kMinPixels)) return GifFrameResult::TooSmall;

    // A temporary frame: AppendFrame copies its raster and colour map, so what is allocated here
    // is freed below whether or not it was added.
    SavedImage frame;
    std::memset(&frame, 0, sizeof(frame));
    frame.ImageDesc.Width = screenWidth;
    frame.ImageDesc.Height = screenHeight;
    frame.RasterBits = static_cast<GifByteType*>(std::malloc(count));
    // NeuQuant learns from the screen's region, transparent black outside the image.
    uint32_t* region = neuQuant ? static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t))) : nullptr;
    bool ok = frame.RasterBits && (region || !neuQuant);
    if (ok) {
        if (neuQuant) {
            CopyRegion(region, screenWidth, screenHeight, pixels, width, height, x, y);
            NeuQuant quantiser(region, int32_t(count));
            quantiser.Learn();
            quantiser.BuildColourMap();
            GifColorType colours[kPaletteSize];
            for (int32_t j = 0; j < kPaletteSize; ++j) {
                const NeuQuant::Entry& e = quantiser.ColourMap(j);
                colours[j] = {GifByteType(e.red), GifByteType(e.green), GifByteType(e.blue)};
            }
            frame.ImageDesc.ColorMap = GifMakeMapObject(kPaletteSize, colours);
            ok = frame.ImageDesc.ColorMap != nullptr;
            for (size_t k = 0; ok && k < count; ++k) frame.RasterBits[k] = GifByteType(quantiser.SearchPixel(region[k]));
        } else {
            const GifByteType background = GifByteType(gif->SBackGroundColor);
            // The whole raster starts as background, and only positions covered by the image are
            // overwritten.
            std::memset(frame.RasterBits, background, count);
            // Borrowed from the writer, not owned by the frame, which is why the cleanup below
            // frees the map only for NeuQuant.
            frame.ImageDesc.ColorMap = gif->SColorMap;
            for (int32_t i = 0; i < screenHeight; ++i) {
                const int64_t sy = int64_t(y) + i;
                if (sy < 0 || sy >= height) continue;
                for (int32_t j = 0; j < screenWidth; ++j) {
                    const int64_t sx = int64_t(x) + j;
                    if (sx >= 0 && sx < width)
                        frame.RasterBits[size_t(i) * size_t(screenWidth) + size_t(j)] =
                            Gif_FixedPaletteIndex(pixels[sy * width + sx]);
                }
            }
        }
    }
    if (ok) ok = AppendFrame(gif, frame, delay);
    if (neuQuant && frame.ImageDesc.ColorMap) GifFreeMapObject(frame.ImageDesc.ColorMap);
    std::free(frame.RasterBits);
    std::free(region);
    return ok ? GifFrameResult::Added : GifFrameResult::NoMemory;
}

int32_t GifWriter_Finish(int32_t id) {
    OpenGif* open = s_table[size_t(id)];
    // The slot is released first, so the id is closed whatever the outcome.
    s_table[size_t(id)] = nullptr;
    GifFileType* gif = open->gif;
    // These are read now because a successful EGifSpew frees the writer, and the palette and
    // frames would then be out of reach.
    ColorMapObject* palette = gif->SColorMap;
    SavedImage* frames = gif->SavedImages;
    const int32_t count = gif->ImageCount;
    // EGifSpew closes the writer once everything is written; when it stops early the writer is
    // still open.
    if (EGifSpew(gif) == GIF_ERROR) {
        open->failed = true;
        FreeWriter(gif, palette);
    } else {
        GifFreeMapObject(palette);
    }
    FreeFrames(frames, count);
    int32_t buffer = open->buffer;
    // Covers an encoder error as well as a failed buffer write, so a truncated GIF is not handed
    // out. On success the buffer belongs to the caller.
    if (open->failed) {
        if (GetBuffer(buffer)) DeleteBuffer(buffer);
        buffer = -1;
    }
    delete open;
    return buffer;
}

void GifWriter_Reset() {
    for (OpenGif*& open : s_table) {
        if (!open) continue;
        SavedImage* frames = open->gif->SavedImages;
        const int32_t count = open->gif->ImageCount;
        // The writer is closed while its record and buffer still exist, since closing can call
        // WriteOutput, and the frame list was saved above because closing frees the writer.
        FreeWriter(open->gif, open->gif->SColorMap);
        FreeFrames(frames, count);
        if (GetBuffer(open->buffer)) DeleteBuffer(open->buffer);
        delete open;
    }
    s_table.clear();
    s_table.shrink_to_fit();
}
