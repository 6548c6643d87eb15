// Run-time frames: sprites loaded from image files and downloads, made from surfaces and other
// sprites, merged and given another sprite's alpha keep their frames as CBitmap32 images, make
// one texture per frame through g_SpriteTextureHost and describe each frame by a page entry of
// their own. Every operation that changes the frames ends by rebuilding textures, entries, box and
// masks together, so a sprite never draws from an entry whose texture is gone. A sprite whose
// entries belong to the data file never makes textures here: its frames live on texture pages.
// Main thread only.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "sprites/CBitmap32.h"
#include "sprites/JPEG_Main.h"
#include "sprites/PNG_Main.h"
#include "sprites/Sprite_Class.h"
#include "sprites/Sprite_Main.h"
#include "sprites/TBitmap.h"
#include "vm/VM_Errors.h"

namespace {

// These four stand in until g_SpriteTextureHost is given other functions, so its members can be
// called without a null test. They answer with the values the callers already treat as failure: -1
// leaves a frame without a texture, and a null read makes ReadFramesFromTextures return false.
int32_t NoTexture(const CBitmap32*) { return -1; }
void NoTextureOp(int32_t) {}
uint8_t* NoRead(int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
int32_t NoRGBA(int32_t, int32_t, const uint8_t*) { return -1; }

// The file's bytes from the save area when it is there, else from the bundle area.
char* ReadFromAreas(const char* fileName, uint32_t* size) {
    // A save file hides a bundle file of the same name. Whichever area answers, the callers own
    // the buffer and release it with MemFree.
    if (SaveFileExists(fileName)) return ReadSaveFile(fileName, size);
    if (BundleFileExists(fileName)) return ReadBundleFile(fileName, size);
    return nullptr;
}

bool EndsWithNoCase(const char* text, const char* suffix) {
    const size_t n = std::strlen(text), m = std::strlen(suffix);
    // The length test must come first: with a text shorter than the suffix, text + n - m would
    // point before the start of the string.
    return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

// The page's scale factor (the page may hold the image scaled down by it): at least 1, so a
// target narrower than its source never divides by 0.
int32_t PageScale(const TexturePageEntry& e) {
    if (e.sourceWidth == 0) return 1;
    // The cast drops the fraction: a target of 200 from a source of 100 gives 2, and 150 from 100
    // gives 1.
    const int32_t f = int32_t(float(e.targetWidth) / float(e.sourceWidth));
    return f < 1 ? 1 : f;
}

// Decodes with a decoder whose pixels the caller frees (JPEG, GIF) and cuts them into frames.
bool LoadDecoded(CSprite* sprite, uint8_t* (*decode)(const void*, size_t, int32_t*, int32_t*), const void* data,
                 size_t size, int32_t frames, bool precise, bool removeBackground, bool smooth, int32_t xOrigin,
                 int32_t yOrigin, bool keepAlpha) {
    int32_t w = 0, h = 0;
    uint8_t* pixels = decode(data, size, &w, &h);
    if (!pixels) return false;
    // The pixels are freed right after this call whether it worked or not, so no frame may keep a
    // pointer into them.
    const bool ok =
        sprite->LoadFromImageData(pixels, w, h, frames, precise, removeBackground, smooth, xOrigin, yOrigin, keepAlpha);
    MemFree(pixels);
    return ok;
}

}  // namespace

SpriteTextureHost g_SpriteTextureHost = {NoTexture, NoTextureOp, NoTextureOp, NoRead, NoRGBA};

// Empties the sprite for a reload while its name and index survive. Only the name pointer is
// saved, so the text it points to has to outlive Clear.
void CSprite::ClearKeepingSlot() {
    const char* keptName = name;
    const int32_t keptIndex = index;
    Clear();
    name = keptName;
    index = keptIndex;
}

// The order matters: BuildOwnedPageEntries copies the ids out of frameTextures, so the textures
// must exist before the entries are built. Callers set runtimeFrames, frameCount and preload
// before coming here.
void CSprite::FinishFrames() {
    CreateFrameTextures();
    BuildOwnedPageEntries();
    ComputeBoundingBox();
    BuildAlphaMasks();
}

// ---- textures and page entries ----

void CSprite::FreeFrameTextures() {
    for (int32_t& id : frameTextures) {
        // Each slot goes back to -1 once freed, so a second call finds nothing left to free.
        if (id != -1) g_SpriteTextureHost.free(id);
        id = -1;
    }
}

void CSprite::CreateFrameTextures() {
    FreeFrameTextures();
    // The test comes after the freeing, so a sprite with borrowed entries still gives up textures
    // it made earlier but gets no new ones.
    if (!pageEntries.empty() && !ownsEntries) return;
    // A frame without its image (vector and skeletal sprites have none) keeps -1.
    frameTextures.assign(size_t(std::max(frameCount, 0)), -1);
    // The shorter list decides: with a frameCount of 3 and two images, slots 0 and 1 get textures
    // and slot 2 stays -1.
    const size_t made = std::min(frameTextures.size(), runtimeFrames.size());
    for (size_t i = 0; i < made; ++i) {
        frameTextures[i] = g_SpriteTextureHost.create(runtimeFrames[i]);
        if (preload && frameTextures[i] != -1) g_SpriteTextureHost.preload(frameTextures[i]);
    }
}

void CSprite::BuildOwnedPageEntries() {
    if (!pageEntries.empty()) {
        // Borrowed entries are neither deleted nor replaced here; only entries made by this method
        // are.
        if (!ownsEntries) return;
        for (TexturePageEntry* e : pageEntries) delete e;
        pageEntries.clear();
        ownsEntries = false;
        ownedEntryCount = 0;
        // Announced here as well as at the end, because a sprite with no images returns just below
        // with its old entries already deleted.
        Sprite_PageEntriesChanged();
    }
    // A sprite without frames owns no entries: there is nothing to describe.
    if (runtimeFrames.empty()) return;
    for (size_t i = 0; i < runtimeFrames.size(); ++i) {
        const CBitmap32* frame = runtimeFrames[i];
        const auto w = uint16_t(frame->GetWidth()), h = uint16_t(frame->GetHeight());
        const int32_t texture = i < frameTextures.size() ? frameTextures[i] : -1;
        // The entry covers the whole texture with no offset or scaling: a 64 by 32 frame gets
        // source and target 0, 0, 64, 32 and bounds 64, 32, for which PageScale gives 1. The id is
        // stored in 16 bits, and a missing texture still reads as -1 there: -1 & 0xFFFF is 65535,
        // which becomes -1 again.
        pageEntries.push_back(new TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(texture & 0xFFFF)});
    }
    ownsEntries = true;
    ownedEntryCount = int32_t(runtimeFrames.size());
    Sprite_PageEntriesChanged();
}

// Rebuilds the images in runtimeFrames from the texture pages and leaves the entries and textures
// as they are. The old images go before the first read, so after a failure further down the list
// holds just the frames read so far.
bool CSprite::ReadFramesFromTextures() {
    if (kind != SPRITE_BITMAP || pageEntries.empty()) return false;
    for (CBitmap32* frame : runtimeFrames) delete frame;
    runtimeFrames.clear();
    for (int32_t i = 0; i < frameCount; ++i) {
        const TexturePageEntry* at = size_t(i) < pageEntries.size() ? pageEntries[size_t(i)] : nullptr;
        if (!at) return false;
        const TexturePageEntry e = TexturePageEntry::Read(at);
        uint8_t* rows = g_SpriteTextureHost.read(e.texture, e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight);
        if (!rows) return false;
        // Everything is measured at the page's resolution. With a source width of 64, target width
        // 128, bounding width 160 and targetX 16, f is 2, the bitmap is 80 wide and the pixels
        // start at column 8.
        const int32_t f = PageScale(e);
        TBitmap bitmap;
        bitmap.SetFormat(BITMAP_32BIT);
        bitmap.SetWidth(e.boundingWidth / f);
        bitmap.SetHeight(e.boundingHeight / f);
        const int32_t left = e.targetX / f, top = e.targetY / f;
        // Keeps a row from running past the bitmap's right edge: in a bitmap 60 wide with left at
        // 8, only 52 of 64 pixels are copied. At zero or less the loop does not run at all.
        const int32_t copyWidth = std::min(int32_t(e.sourceWidth), bitmap.GetWidth() - left);
        for (int32_t y = 0; y < e.sourceHeight && copyWidth > 0; ++y) {
            uint8_t* row = nullptr;
            int32_t stride = 0;
            bitmap.GetScanline(top + y, &row, &stride);
            // row is reset to null for each line, so a line for which GetScanline sets no pointer
            // ends the copy instead of being written to.
            if (!row) break;
            // The rows read from the texture are packed, 4 bytes a pixel, so row y starts at y *
            // sourceWidth * 4 whatever the bitmap's own stride is.
            std::memcpy(row + size_t(left) * 4, rows + size_t(y) * e.sourceWidth * 4, size_t(copyWidth) * 4);
        }
        // The host hands this buffer over, so its read function must allocate memory that MemFree
        // can release.
        MemFree(rows);
        runtimeFrames.push_back(CBitmap32::CreateFromBitmapAlpha(&bitmap, false, false));
    }
    return true;
}

// ---- loading ----

bool CSprite::LoadFromFile(const char* fileName, int32_t frames, bool precise_, bool removeBackground, bool smooth_,
                           int32_t xOrigin_, int32_t yOrigin_, bool keepAlpha) {
    if (!fileName) return false;
    if (std::strlen(fileName) > 4 && EndsWithNoCase(fileName, ".json")) {
        // A .json file that gives no skeleton, or comes when no skeleton loader is set, goes on to
        // the image path below.
        CSkeletonSprite* loaded = g_SkeletonSpriteHost.loadFromFile ? g_SkeletonSpriteHost.loadFromFile(fileName) : nullptr;
        if (loaded) {
            // Cleared only once the skeleton has loaded, so a failed attempt leaves the sprite as
            // it was.
            ClearKeepingSlot();
            skeleton = loaded;
            // The largest int32_t, not a number of stored images. This path returns without
            // FinishFrames, since CreateFrameTextures would size frameTextures from it.
            frameCount = 2147483647;
            kind = SPRITE_SKELETAL;
            return true;
        }
    }
    uint32_t size = 0;
    char* bytes = ReadFromAreas(fileName, &size);
    if (!bytes) return false;
    bool loaded = false;
    // The file buffer is a plain pointer, so an exception from the decoding has to be caught here
    // to free it before being passed on.
    try {
        loaded = LoadFromEncoded(bytes, size, frames, precise_, removeBackground, smooth_, xOrigin_, yOrigin_, keepAlpha);
    } catch (...) {
        MemFree(bytes);
        throw;
    }
    MemFree(bytes);
    return loaded;
}

// The leading bytes choose the decoder, not the file name. A JPEG or GIF decoder that fails does
// not end the load: the data falls through to the next test, and the PNG loader gives the final
// answer. Each size test guards the bytes read after it.
bool CSprite::LoadFromEncoded(const void* data, size_t size, int32_t frames, bool precise_, bool removeBackground,
                              bool smooth_, int32_t xOrigin_, int32_t yOrigin_, bool keepAlpha) {
    const auto* b = static_cast<const uint8_t*>(data);
    if (size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF &&
        LoadFromJPEGMemory(data, size, frames, precise_, removeBackground, smooth_, xOrigin_, yOrigin_, keepAlpha))
        return true;
    if (size >= 4 && std::memcmp(b, "GIF8", 4) == 0 &&
        LoadFromGIFMemory(data, size, frames, precise_, removeBackground, smooth_, xOrigin_, yOrigin_, keepAlpha))
        return true;
    return LoadFromPNGMemory(data, size, frames, precise_, removeBackground, smooth_, xOrigin_, yOrigin_, keepAlpha);
}

bool CSprite::LoadFromJPEGMemory(const void* data, size_t size, int32_t frames, bool precise_, bool removeBackground,
                                 bool smooth_, int32_t xOrigin_, int32_t yOrigin_, bool keepAlpha) {
    return LoadDecoded(this, JPEG_LoadFromMemory, data, size, frames, precise_, removeBackground, smooth_, xOrigin_,
                       yOrigin_, keepAlpha);
}

bool CSprite::LoadFromGIFMemory(const void* data, size_t size, int32_t frames, bool precise_, bool removeBackground,
                                bool smooth_, int32_t xOrigin_, int32_t yOrigin_, bool keepAlpha) {
    // An animated GIF gives one frame per image, whatever the frame count asked; a still one is
    // cut into frames as any other image.
    int32_t w = 0, h = 0, count = 0;
    uint8_t* pixels = GIF_LoadFramesFromMemory(data, size, &w, &h, &count);
    if (!pixels) return false;
    if (count > 1) frames = count;
    // w is the width of one image and the images lie side by side: four images 32 wide make a
    // strip of 128, which LoadStrip cuts back into 32 wide frames.
    const bool ok = LoadFromImageData(pixels, w * count, h, frames, precise_, removeBackground, smooth_, xOrigin_,
                                      yOrigin_, keepAlpha);
    MemFree(pixels);
    return ok;
}

bool CSprite::LoadFromPNGMemory(const void* data, size_t size, int32_t frames, bool precise_, bool removeBackground,
                                bool smooth_, int32_t xOrigin_, int32_t yOrigin_, bool keepAlpha) {
    int32_t w = 0, h = 0;
    const uint8_t* pixels = PNG_LoadFromMemory(data, size, &w, &h, false);
    const bool ok = pixels && LoadFromImageData(pixels, w, h, frames, precise_, removeBackground, smooth_, xOrigin_,
                                                yOrigin_, keepAlpha);
    // The decoder owns the PNG pixels, so they are not passed to MemFree, and the decoder is
    // released only after the frames are built. This runs after a failed decode too.
    PNG_FreeDecoder();
    return ok;
}

bool CSprite::LoadFromImageData(const uint8_t* pixels, int32_t imageWidth, int32_t imageHeight, int32_t frames,
                                bool precise_, bool removeBackground, bool smooth_, int32_t xOrigin_, int32_t yOrigin_,
                                bool keepAlpha) {
    BitmapLoader* loader = BitmapLoader::Create(pixels, imageWidth, imageHeight);
    bool loaded = true;
    // Here the loader supplies separate bitmaps and its own count, so the frames and keepAlpha
    // arguments play no part. The first bitmap sets the sprite's size.
    if (loader->GetFlag()) {
        ClearKeepingSlot();
        transparent = removeBackground;
        smooth = smooth_;
        frameCount = loader->GetCount();
        for (int32_t i = 0; i < frameCount; ++i) {
            IBitmap* image = loader->GetBitmap(i);
            CBitmap32* frame = CBitmap32::CreateFromBitmap(image, removeBackground, smooth_);
            if (i == 0) {
                width = frame->GetWidth();
                height = frame->GetHeight();
            }
            runtimeFrames.push_back(frame);
            delete image;
        }
    } else {
        loaded = LoadStrip(loader, removeBackground, smooth_, frames, keepAlpha);
    }
    delete loader;
    // A strip without an image fails the load rather than leave a sprite without frames that
    // claims to have them.
    if (!loaded) return false;
    // Set after the branches above because both clear the sprite first. preload must be set before
    // FinishFrames, where CreateFrameTextures reads it.
    bboxMode = SPRITE_BBOX_AUTOMATIC;
    preload = true;
    precise = precise_;
    xOrigin = xOrigin_;
    yOrigin = yOrigin_;
    FinishFrames();
    return true;
}

bool CSprite::LoadStrip(const IBitmapLoader* loader, bool removeBackground, bool smooth_, int32_t frames,
                        bool keepAlpha) {
    IBitmap* image = loader ? loader->GetBitmap(0) : nullptr;
    ClearKeepingSlot();
    transparent = removeBackground;
    smooth = smooth_;
    frameCount = frames;
    if (!image) {
        g_DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    // A count of zero or less means one frame, which also keeps the division below from dividing
    // by 0.
    if (frameCount < 1) frameCount = 1;
    // Whole pixels only: an image 100 wide cut into 3 frames gives 33 each, starting at 0, 33 and
    // 66, and the last column is dropped.
    width = image->GetWidth() / frameCount;
    height = image->GetHeight();
    // With keepAlpha the image's own alpha is used, and removeBackground and smooth_ are only
    // recorded in the sprite's fields.
    CBitmap32* whole = keepAlpha ? CBitmap32::CreateFromBitmapAlpha(image, false, false)
                                 : CBitmap32::CreateFromBitmap(image, removeBackground, smooth_);
    delete image;
    for (int32_t i = 0; i < frameCount; ++i)
        runtimeFrames.push_back(CBitmap32::CreateSubImage(*whole, i * width, 0, width, height));
    delete whole;
    return true;
}

bool CSprite::LoadVectorFile(const char* fileName, int32_t xOrigin_, int32_t yOrigin_) {
    uint32_t size = 0;
    char* bytes = fileName ? ReadFromAreas(fileName, &size) : nullptr;
    if (!bytes) return false;
    std::string error;
    const bool loaded = LoadVectorData(reinterpret_cast<const uint8_t*>(bytes), size, xOrigin_, yOrigin_, &error);
    MemFree(bytes);
    // Only data that was found but cannot be parsed is reported; a null name or a file in neither
    // area just returns false.
    if (!loaded) g_DebugConsole->Output("Vector sprite file %s cannot be read: %s\n", fileName, error.c_str());
    if (loaded) kind = SPRITE_VECTOR;
    return loaded;
}

// ---- frames from images and other sprites ----

void CSprite::AddFromBitmap(IBitmap* image, bool removeBackground, bool smooth_, bool keepAlpha) {
    // The first image fixes the sprite's size and later ones are resized to it: a 32 by 16 image
    // added to a 64 by 64 sprite becomes 64 by 64. The image stays the caller's to delete.
    if (frameCount == 0) {
        width = image->GetWidth();
        height = image->GetHeight();
    }
    CBitmap32* frame = CBitmap32::CreateFromBitmapEx(image, removeBackground, smooth_, keepAlpha);
    frame->Resize(width, height);
    runtimeFrames.push_back(frame);
    frameCount = int32_t(runtimeFrames.size());
    FinishFrames();
}

void CSprite::Merge(const CSprite& source) {
    if (runtimeFrames.empty()) {
        RaiseRuntimeError("sprite_merge() requires the destination sprite to have been duplicated");
        return;
    }
    if (source.runtimeFrames.empty()) {
        RaiseRuntimeError("sprite_merge() requires the source sprite to have been duplicated");
        return;
    }
    if (frameCount == 0) {
        width = source.width;
        height = source.height;
    }
    // Copied first: a sprite merged into itself must not see its own new frames.
    std::vector<CBitmap32*> added;
    for (const CBitmap32* frame : source.runtimeFrames) added.push_back(CBitmap32::Copy(*frame));
    for (CBitmap32* frame : added) {
        // Only the copies are resized, so the source keeps its own frame size.
        frame->Resize(width, height);
        runtimeFrames.push_back(frame);
    }
    frameCount = int32_t(runtimeFrames.size());
    FinishFrames();
}

void CSprite::CreateFromBitmap(IBitmap* image, bool precise_, bool removeBackground, bool smooth_, bool preload_,
                               int32_t xOrigin_, int32_t yOrigin_, bool keepAlpha) {
    ClearKeepingSlot();
    frameCount = 1;
    width = image->GetWidth();
    height = image->GetHeight();
    bboxMode = SPRITE_BBOX_AUTOMATIC;
    transparent = removeBackground;
    smooth = smooth_;
    // Has to come before FinishFrames, which preloads the new texture only when this is set.
    preload = preload_;
    precise = precise_;
    xOrigin = xOrigin_;
    yOrigin = yOrigin_;
    runtimeFrames.push_back(CBitmap32::CreateFromBitmapEx(image, removeBackground, smooth_, keepAlpha));
    FinishFrames();
}

void CSprite::SetAlphaFromSprite(const CSprite& source) {
    if (source.frameCount <= 0) return;
    if (!pageEntries.empty() && !ownsEntries) {
        RaiseRuntimeError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    if (!source.pageEntries.empty() && !source.ownsEntries) {
        RaiseRuntimeError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    const int32_t sourceFrames = int32_t(source.runtimeFrames.size());
    // Also protects the remainder below from a division by 0.
    if (sourceFrames == 0) return;
    // A shorter source repeats: five frames given alpha from two use source frames 0, 1, 0, 1, 0.
    for (int32_t i = 0; i < frameCount && size_t(i) < runtimeFrames.size(); ++i)
        runtimeFrames[size_t(i)]->AlphaFromBitmap(*source.runtimeFrames[size_t(i % sourceFrames)]);
    // The changed images need new textures, whose ids may differ, so the entries that store those
    // ids are rebuilt afterwards.
    CreateFrameTextures();
    BuildOwnedPageEntries();
}

// Callers must expect null: a sprite whose frames are only on texture pages has no images here
// until ReadFramesFromTextures fills runtimeFrames.
TBitmap* CSprite::GetFrameBitmap(int32_t frame) const {
    if (kind != SPRITE_BITMAP || frame < 0 || size_t(frame) >= runtimeFrames.size()) return nullptr;
    return runtimeFrames[size_t(frame)]->ToTBitmap();
}
