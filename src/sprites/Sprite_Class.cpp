// The sprite's life cycle, its SPRT record and its bounding box. The record is read through
// RecordReader, which refuses any field, list or blob that would leave the data image; the
// sprite keeps pointers into the image (page entries, packed masks) only after they were checked
// to lie whole inside it. Vector data is read and checked whole by the vector reader
// (Sprite_Vector.cpp); embedded sequences, which need a module this player does not have yet,
// fail the load with their reason rather than being half read.
#include "sprites/Sprite_Class.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/Console.h"
#include "platform/MappedFile.h"
#include "sprites/CBitmap32.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Main.h"
#include "sprites/Sprite_Vector.h"

namespace {

// The largest int32, so wrapping by it leaves ordinary non-negative frame numbers of a skeletal
// sprite unchanged.
constexpr int32_t kSkeletalFrameCount = 2147483647;

// Checked little-endian reads of the data image.
class RecordReader {
public:
    explicit RecordReader(SpriteLoadContext* context) : m_context(context) {}

    // The size is compared with what remains after the offset, because at + size could wrap. In a
    // 100-byte image, 4 bytes at 96 fit (4 <= 4), but at 97 only 3 remain.
    bool Fits(uint64_t at, uint64_t size) const {
        return at <= m_context->imageSize && size <= m_context->imageSize - at;
    }
    bool U32(uint64_t at, uint32_t* out, const char* what) {
        if (!Fits(at, 4)) return Fail("%s at offset %llu lies outside the file", what, (unsigned long long)at);
        // Copied rather than read through a cast pointer, since record offsets need not be
        // aligned.
        std::memcpy(out, m_context->image + at, 4);
        return true;
    }
    bool I32(uint64_t at, int32_t* out, const char* what) {
        uint32_t v = 0;
        if (!U32(at, &v, what)) return false;
        *out = int32_t(v);
        return true;
    }
    bool F32(uint64_t at, float* out, const char* what) {
        uint32_t v = 0;
        if (!U32(at, &v, what)) return false;
        std::memcpy(out, &v, 4);
        return true;
    }
    bool Bytes(uint64_t at, uint64_t size, const char* what) {
        if (!Fits(at, size))
            return Fail("%s (%llu bytes at offset %llu) runs past the end of the file", what, (unsigned long long)size,
                        (unsigned long long)at);
        return true;
    }
    // Returns false whatever happens, so callers can write "return r.Fail(...)". The message is
    // cut to 511 characters and replaces an earlier one in the context. The format attribute
    // counts from 2 because the hidden object pointer is argument 1.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        m_context->error = text;
        return false;
    }
    const uint8_t* At(uint64_t at) const { return m_context->image + at; }

private:
    SpriteLoadContext* m_context;
};

// Distance from the origin to the farthest frame corner, rounded up; the largest int32 for an
// origin so far out (a damaged file's) that the distance has no int32.
int32_t BoundingRadius(int32_t width, int32_t height, int32_t xOrigin, int32_t yOrigin) {
    // For a 64 x 32 frame with its origin at (0, 0), the farthest corner is (64, 32): the root of
    // 4096 + 1024 is about 71.6, so the radius is 72.
    const int64_t xs[2] = {0, width}, ys[2] = {0, height};
    int32_t best = 0;
    for (int64_t cx : xs) {
        for (int64_t cy : ys) {
            // The squares of distances up to 2^32 overflow an int64 summed; exact in a double
            // for every frame a real sprite has.
            const double dx = double(cx - xOrigin), dy = double(cy - yOrigin);
            const float root = std::ceil(std::sqrt(float(dx * dx + dy * dy)));
            // INT32_MAX has no exact float, so the test uses 2^31, the first value whose
            // conversion to int32 would be undefined.
            const int32_t r = root >= 2147483648.0f ? INT32_MAX : int32_t(root);
            best = std::max(best, r);
        }
    }
    return best;
}

int32_t g_SkeletonErrorCount = 0;

void ReportSkeletonError(const char* spriteName) {
    // The message is built in a separate buffer because g_SkeletonErrorText is an input of the
    // format as well as the final destination, and snprintf may not write over its own arguments.
    char line[sizeof g_SkeletonErrorText + 512];
    std::snprintf(line, sizeof line, "Spine Error Detected: %s - %s\n", spriteName, g_SkeletonErrorText);
    // Cuts the composed line to 1023 characters so that the terminator still fits in the global
    // buffer. The console below gets the longer local line.
    const size_t kept = strnlen(line, sizeof g_SkeletonErrorText - 1);
    std::memcpy(g_SkeletonErrorText, line, kept);
    g_SkeletonErrorText[kept] = '\0';
    ++g_SkeletonErrorCount;
    const std::string bang(77, '!');
    g_ReleaseConsole->Output("%s\n", bang.c_str());
    g_ReleaseConsole->Output("%s\n", bang.c_str());
    g_ReleaseConsole->Output("%s", line);
    g_ReleaseConsole->Output("%s\n", bang.c_str());
    g_ReleaseConsole->Output("%s\n", bang.c_str());
}

}  // namespace

char g_SkeletonErrorText[1024] = "";
// The hooks start out null, so the two used here, destroy and loadFromBlock, are tested before
// they are called.
SkeletonSpriteHost g_SkeletonSpriteHost = {nullptr, nullptr, nullptr, nullptr};
int32_t SkeletonLoad_ErrorCount() { return g_SkeletonErrorCount; }
const char* SkeletonLoad_LastError() { return g_SkeletonErrorText; }
void SkeletonLoad_Reset() {
    g_SkeletonErrorCount = 0;
    g_SkeletonErrorText[0] = '\0';
}

void Sprite_ShutdownStub() {}

// Returns a copy, because an entry inside the data image may sit at an address that is not aligned
// for the struct.
TexturePageEntry TexturePageEntry::Read(const void* at) {
    TexturePageEntry e;
    std::memcpy(&e, at, sizeof e);
    return e;
}

// ---- life cycle ----

CSprite::CSprite() { ResetDefaults(); }

CSprite::~CSprite() { Clear(); }

// Sets plain values and releases nothing. On a sprite that holds resources it has to run as part
// of Clear, which lets go of the pointers and lists.
void CSprite::ResetDefaults() {
    frameCount = 0;
    width = height = 1;
    xOrigin = yOrigin = 0;
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    bboxMode = SPRITE_BBOX_AUTOMATIC;
    transparent = true;
    smooth = false;
    preload = true;
    precise = true;
    kind = SPRITE_BITMAP;
    index = 0;
    name = nullptr;
    skeletonAnimationFrames = 0;
}

// Releases what the sprite owns, forgets what it borrows and returns it to the defaults. The
// destructor and LoadFromChunk both rely on it, so it has to work on a sprite that is empty or
// only partly loaded.
void CSprite::Clear() {
    FreeVectorData();
    // The skeleton's page textures go with it.
    if (skeleton && g_SkeletonSpriteHost.destroy) g_SkeletonSpriteHost.destroy(skeleton);
    skeleton = nullptr;
    // Entries read from a record point into the data image and must not be deleted; only a sprite
    // that made its own has this flag set. The flag is therefore cleared after this loop, not
    // before.
    if (ownsEntries) {
        for (TexturePageEntry* e : pageEntries) delete e;
    }
    if (!pageEntries.empty()) Sprite_PageEntriesChanged();
    pageEntries.clear();
    ownsEntries = false;
    ownedEntryCount = 0;
    for (CBitmap32* frame : runtimeFrames) delete frame;
    runtimeFrames.clear();
    // The collector owns the sequence and the nine-slice object; the sprite only lets go of them.
    sequence = nullptr;
    // The proxy holds a pointer back to this sprite. Detaching it first keeps the collector from
    // following that pointer once the sprite is gone.
    if (scriptProxy) {
        scriptProxy->Detach();
        scriptProxy = nullptr;
    }
    nineSlice = nullptr;
    // Must come before the list is emptied, since the list holds the texture numbers to release.
    FreeFrameTextures();
    frameTextures.clear();
    ResetDefaults();
    FreeMasks();
    // These bits lie in the data image, so the pointer is dropped without freeing anything.
    packedMasks = nullptr;
    packedMaskCount = 0;
}

// A value other than the two tested clears both flags.
void CSprite::SetCollisionKind(int32_t collisionKind) {
    precise = collisionKind == SPRITE_COLLISION_PRECISE;
    rotatedRectangle = collisionKind == SPRITE_COLLISION_ROTATED;
}

// The sprite takes ownership of the frame, and Clear deletes it. The first frame of an empty
// sprite sets the size; later frames leave it alone. The -1 keeps frameTextures parallel to
// runtimeFrames until a texture exists.
void CSprite::AddRuntimeFrame(CBitmap32* frame) {
    if (runtimeFrames.empty() && frameCount == 0) {
        width = frame->GetWidth();
        height = frame->GetHeight();
    }
    runtimeFrames.push_back(frame);
    frameTextures.push_back(-1);
    frameCount = int32_t(runtimeFrames.size());
}

// ---- the SPRT record ----

bool CSprite::LoadFromChunk(uint32_t record, SpriteLoadContext* context) {
    // The old contents go first, so a load that fails further down leaves a partly filled sprite,
    // not the previous one. The reason is then in the context's error.
    Clear();
    RecordReader r(context);
    const uint64_t at = record;
    // One check covers the whole head: 4 skipped bytes plus 14 fields of 4 bytes make 60. That is
    // why the results of the reads in the loop are not tested.
    if (!r.Bytes(at, 60, "the record head")) return false;
    int32_t collisionKind = 0, count = 0;
    int32_t values[14];
    for (int k = 0; k < 14; ++k) r.I32(at + 4 + 4 * uint64_t(k), &values[k], "a field");
    width = values[0];
    height = values[1];
    // The record stores the box as left, right, bottom, top, which is not the order used elsewhere
    // in this class.
    bboxLeft = values[2];
    bboxRight = values[3];
    bboxBottom = values[4];
    bboxTop = values[5];
    transparent = values[6] != 0;
    smooth = values[7] != 0;
    preload = values[8] != 0;
    bboxMode = values[9];
    collisionKind = values[10];
    xOrigin = values[11];
    yOrigin = values[12];
    count = values[13];
    SetCollisionKind(collisionKind);
    // Sizes drive the mask arithmetic; frames come from 16-bit texture page items.
    if (width < 0 || height < 0 || width > 65535 || height > 65535)
        return r.Fail("the frame size %dx%d is impossible", width, height);

    uint64_t data = at + 60;
    uint32_t sequenceOffset = 0, nineSliceOffset = 0;
    int32_t recordKind = SPRITE_BITMAP;
    // A count of -1 marks an extended record, with a layout version and a kind after the head.
    // Another non-negative count is the frame count itself, and the record is then a bitmap whose
    // frame list follows at once.
    if (count != -1) {
        if (count < 0) return r.Fail("the frame count %d is negative", count);
        frameCount = count;
    } else {
        int32_t layout = 0;
        if (!r.I32(at + 60, &layout, "the layout version") || !r.I32(at + 64, &recordKind, "the sprite kind"))
            return false;
        data = at + 68;
        // Each layout step appends one field, so the payload starts later: at + 68 in the older
        // format, then at + 76, at + 80 from layout 2 and at + 84 from layout 3.
        if (context->newerFormat) {
            if (!r.F32(at + 68, &playbackSpeed, "the speed") || !r.I32(at + 72, &speedType, "the speed type"))
                return false;
            data = at + 76;
            if (layout >= 2) {
                if (!r.U32(at + 76, &sequenceOffset, "the sequence offset")) return false;
                data = at + 80;
            }
            if (layout >= 3) {
                if (!r.U32(at + 80, &nineSliceOffset, "the nine-slice offset")) return false;
                data = at + 84;
            }
        }
        frameCount = 0;
    }

    switch (recordKind) {
        case SPRITE_BITMAP:
            if (!LoadBitmapData(data, context)) return false;
            break;
        case SPRITE_VECTOR:
            if (!LoadVectorPayload(data, context)) return false;
            break;
        case SPRITE_SKELETAL:
            if (!LoadSkeletalData(data, context)) return false;
            break;
        default:
            return r.Fail("its kind %d is unknown", recordKind);
    }

    if (!context->newerFormat) return true;
    if (sequenceOffset != 0)
        return r.Fail("it has an embedded sequence, which this player cannot read yet");
    if (nineSliceOffset != 0) {
        // Ten words: four margins, the enabled flag and five tile modes. The 40-byte check covers
        // them, so the single reads are not tested.
        int32_t w[10];
        if (!r.Bytes(nineSliceOffset, 40, "the nine-slice settings")) return false;
        for (int k = 0; k < 10; ++k) r.I32(uint64_t(nineSliceOffset) + 4 * uint64_t(k), &w[k], "a nine-slice field");
        auto* settings = new CNineSliceData;
        settings->left = w[0];
        settings->top = w[1];
        settings->right = w[2];
        settings->bottom = w[3];
        settings->enabled = w[4] != 0;
        for (int k = 0; k < 5; ++k) settings->tileModes[k] = w[5 + k];
        settings->MarkDirty();
        SetNineSlice(settings);
    }
    return true;
}

bool CSprite::LoadBitmapData(uint64_t at, SpriteLoadContext* context) {
    RecordReader r(context);
    kind = SPRITE_BITMAP;
    // In the newer format a zero count means that the real one stands at the head of the payload.
    if (context->newerFormat && frameCount == 0) {
        int32_t count = 0;
        if (!r.I32(at, &count, "the frame count")) return false;
        if (count < 0) return r.Fail("the frame count %d is negative", count);
        frameCount = count;
        at += 4;
    }
    // Comes before the list is sized, so a damaged count fails here instead of asking for a huge
    // allocation.
    if (!r.Bytes(at, uint64_t(frameCount) * 4, "the frame list")) return false;
    // The frame list and the mask count: the masks after them are read only when a precise
    // collision test needs them (OwnMappedPages).
    OwnMappedPages(context->image + at, std::min<uint64_t>(uint64_t(frameCount) * 4 + 4, context->imageSize - at));
    pageEntries.assign(size_t(frameCount), nullptr);
    Sprite_PageEntriesChanged();
    for (int32_t f = 0; f < frameCount; ++f) {
        uint32_t entry = 0;
        r.U32(at + 4 * uint64_t(f), &entry, "a frame");
        // An offset of 0 leaves a null entry in its slot, so the frames after it keep their
        // numbers. Readers of pageEntries must expect null.
        if (entry == 0) continue;
        if (!r.Bytes(entry, kTexturePageEntrySize, "a texture page item")) return false;
        // The item stays in the (writable) data image, where the texture load rebinds it.
        pageEntries[size_t(f)] = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(r.At(entry)));
    }
    at += 4 * uint64_t(frameCount);
    int32_t packed = 0;
    if (!r.I32(at, &packed, "the mask count")) return false;
    at += 4;
    if (packed < 0) return r.Fail("the mask count %d is negative", packed);
    // Frames pick masks modulo the count, so masks past the frames could never be used; refusing
    // them also bounds the unpacked size when a zero-size frame makes them take no bytes.
    if (packed > 1 && packed > frameCount)
        return r.Fail("it has %d masks for %d frames", packed, frameCount);
    if (packed > 0) {
        // Masks take one bit per pixel, with rows rounded up to whole bytes. A width of 17 gives
        // (17 + 7) / 8 = 3 bytes a row, so 4 masks of height 10 take 120 bytes. With the size
        // limit of 65535 the product stays below 2^61 and cannot wrap.
        const uint64_t rowBytes = (uint64_t(width) + 7) / 8;
        if (!r.Bytes(at, uint64_t(packed) * uint64_t(height) * rowBytes, "the collision masks")) return false;
        packedMaskCount = packed;
        // True when each frame has its own mask; otherwise the frames share a single one.
        separateMasks = packed == frameCount;
        packedMasks = r.At(at);
    }
    ComputeBoundingRadius();
    return true;
}

bool CSprite::LoadVectorPayload(uint64_t at, SpriteLoadContext* context) {
    RecordReader r(context);
    kind = SPRITE_VECTOR;
    vectorFlag = true;
    int32_t version = 0;
    if (!r.I32(at, &version, "the vector data version")) return false;
    at += 4;
    // Only versions above 7 put a texture page list before the vector data. Its entries belong to
    // the sprite as a whole and are not one per frame, which is why the frame lookups below turn
    // vector sprites away.
    if (version > 7) {
        int32_t count = 0;
        if (!r.I32(at, &count, "the vector texture page count")) return false;
        at += 4;
        if (count < 0) return r.Fail("the vector texture page count %d is negative", count);
        if (!r.Bytes(at, uint64_t(count) * 4, "the vector texture page list")) return false;
        pageEntries.assign(size_t(count), nullptr);
        Sprite_PageEntriesChanged();
        for (int32_t k = 0; k < count; ++k) {
            uint32_t entry = 0;
            r.U32(at + 4 * uint64_t(k), &entry, "a vector texture page");
            if (entry == 0) continue;
            if (!r.Bytes(entry, kTexturePageEntrySize, "a texture page item")) return false;
            pageEntries[size_t(k)] = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(r.At(entry)));
        }
        at += 4 * uint64_t(count);
    }
    // A check of zero bytes still proves that the offset is inside the image or at its end, so the
    // subtraction below cannot wrap.
    if (!r.Bytes(at, 0, "the vector data")) return false;
    std::string error;
    if (!LoadVectorData(r.At(at), size_t(context->imageSize - at), xOrigin, yOrigin, &error))
        return r.Fail("its vector data: %s", error.c_str());
    return true;
}

// Fails only when the block's layout leaves the image. A skeleton that cannot be used is reported,
// but the load still succeeds and the other sprites can go on loading.
bool CSprite::LoadSkeletalData(uint64_t at, SpriteLoadContext* context) {
    RecordReader r(context);
    kind = SPRITE_SKELETAL;
    uint32_t version = 0, unused = 0, jsonLength = 0, atlasLength = 0;
    if (!r.U32(at, &version, "the skeleton version") || !r.U32(at + 4, &unused, "the skeleton header") ||
        !r.U32(at + 8, &jsonLength, "the skeleton text length") || !r.U32(at + 12, &atlasLength, "the atlas length"))
        return false;
    uint64_t p = at + 16;
    SkeletonBlock block;
    block.version = version;
    block.jsonLength = jsonLength;
    block.atlasLength = atlasLength;
    // Versions 0 and 1 hold a single texture: its length, width and height come first, then the
    // skeleton text, the atlas and the texture bytes without gaps.
    if (version <= 1) {
        uint32_t textureBytes = 0;
        if (!r.U32(p, &textureBytes, "the texture length") || !r.U32(p + 4, &block.textureWidth, "the texture size") ||
            !r.U32(p + 8, &block.textureHeight, "the texture size"))
            return false;
        p += 12;
        // The cast on the first length makes the whole sum 64-bit, so three large 32-bit lengths
        // cannot wrap to a small one that passes.
        if (!r.Bytes(p, uint64_t(jsonLength) + atlasLength + textureBytes, "the skeleton data")) return false;
        block.textureSize = textureBytes;
        block.texts = r.At(p);
        block.end = r.At(p + uint64_t(jsonLength) + atlasLength + textureBytes);
    } else if (version <= 3) {
        uint32_t textures = 0;
        if (!r.U32(p, &textures, "the texture count")) return false;
        p += 4;
        if (!r.Bytes(p, uint64_t(jsonLength) + atlasLength, "the skeleton texts")) return false;
        block.texts = r.At(p);
        block.pageCount = textures;
        p += uint64_t(jsonLength) + atlasLength;
        // Walks the textures only to check them and to find the end of the block. Each has 8 bytes
        // of size, a 4-byte length and its data, so one of 100 bytes moves p by 112. As p grows by
        // at least 12 a turn, an absurd count soon runs off the image and fails.
        for (uint32_t k = 0; k < textures; ++k) {
            uint32_t bytes = 0;
            if (!r.Bytes(p, 8, "a skeleton texture's size") || !r.U32(p + 8, &bytes, "a skeleton texture's length") ||
                !r.Bytes(p + 12, bytes, "a skeleton texture"))
                return false;
            p += 12 + uint64_t(bytes);
        }
        block.end = r.At(p);
    }
    frameCount = kSkeletalFrameCount;
    // Any other layout version holds no skeleton this player can read; the sprite keeps kind 2
    // without one, and the start-up error says so.
    bool valid = false;
    if (version > 3) {
        std::snprintf(g_SkeletonErrorText, sizeof g_SkeletonErrorText, "%s", "unknown skeleton data version");
    } else if (!g_SkeletonSpriteHost.loadFromBlock) {
        std::snprintf(g_SkeletonErrorText, sizeof g_SkeletonErrorText, "%s", "skeletal animation is not available");
    } else {
        // The host writes its failure text into the same buffer that the two branches above fill,
        // so one report below serves the three cases.
        skeleton = g_SkeletonSpriteHost.loadFromBlock(block, &valid, g_SkeletonErrorText, sizeof g_SkeletonErrorText);
    }
    if (!valid) ReportSkeletonError(context->name);
    return true;
}

// Depends on the size and the origin, so it must run again after either changes.
void CSprite::ComputeBoundingRadius() { boundingRadius = BoundingRadius(width, height, xOrigin, yOrigin); }

// ---- copies ----

void CSprite::CopyFrom(const CSprite& source, bool everything) {
    // Copying a sprite onto itself would clear the source before it is read. A partial copy
    // accepts only bitmap sources, because it does not carry the kind across.
    if (&source == this || (source.kind != SPRITE_BITMAP && !everything)) return;
    ClearKeepingSlot();
    if (everything) {
        kind = source.kind;
        vectorFlag = source.vectorFlag;
        rotatedRectangle = source.rotatedRectangle;
        playbackSpeed = source.playbackSpeed;
        speedType = source.speedType;
        // The sequence is shared by pointer, unlike the nine-slice settings, which get a new
        // object below.
        sequence = source.sequence;
        skeletonAnimationFrames = source.skeletonAnimationFrames;
    }
    width = source.width;
    height = source.height;
    bboxLeft = source.bboxLeft;
    bboxTop = source.bboxTop;
    bboxRight = source.bboxRight;
    bboxBottom = source.bboxBottom;
    transparent = source.transparent;
    smooth = source.smooth;
    preload = source.preload;
    bboxMode = source.bboxMode;
    precise = source.precise;
    xOrigin = source.xOrigin;
    yOrigin = source.yOrigin;
    frameCount = source.frameCount;
    boundingRadius = source.boundingRadius;
    // Entries of the data file (or of a sprite that borrows them) are shared; owned ones are
    // made again from the copied frames below.
    const bool borrowed = !source.pageEntries.empty() && !source.ownsEntries;
    if (borrowed) {
        // Only the pointers are copied. This sprite must not be marked as their owner, or Clear
        // would delete entries that others still use.
        pageEntries = source.pageEntries;
        Sprite_PageEntriesChanged();
    }
    // Clear deletes a sprite's runtime frames, so the copy needs its own; shared pointers would be
    // freed twice.
    for (const CBitmap32* frame : source.runtimeFrames) runtimeFrames.push_back(CBitmap32::Copy(*frame));
    CreateFrameTextures();
    if (!borrowed) BuildOwnedPageEntries();
    if (!source.runtimeFrames.empty()) {
        BuildAlphaMasks();
    } else {
        // Without frames to build them from, the copy collides as its source does: the record's
        // packed masks stay in the data image, masks made in code are copied.
        packedMasks = source.packedMasks;
        packedMaskCount = source.packedMaskCount;
        separateMasks = source.separateMasks;
        masks = source.masks;
        maskCount = source.maskCount;
        masksPresent = source.masksPresent;
    }
    if (source.nineSlice) {
        // Settings are copied field by field so that the new object does not share the vertex
        // buffers cached in the source. Marking it dirty makes it build its own.
        auto* settings = new CNineSliceData;
        const CNineSliceData& from = *source.nineSlice;
        settings->left = from.left;
        settings->top = from.top;
        settings->right = from.right;
        settings->bottom = from.bottom;
        settings->enabled = from.enabled;
        for (int k = 0; k < 5; ++k) settings->tileModes[k] = from.tileModes[k];
        settings->MarkDirty();
        SetNineSlice(settings);
    }
}

// ---- box and frames ----

void CSprite::ComputeBoundingBox() {
    // Runs before the early returns, so the radius is refreshed even when the box is set by hand.
    ComputeBoundingRadius();
    if (bboxMode == SPRITE_BBOX_MANUAL) return;
    // Box edges are inclusive: a frame 32 pixels wide gets left 0 and right 31.
    if (!transparent || bboxMode == SPRITE_BBOX_FULL) {
        bboxLeft = 0;
        bboxTop = 0;
        bboxRight = width - 1;
        bboxBottom = height - 1;
    }
    if (frameCount == 0) bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    if (kind == SPRITE_VECTOR) {
        if (swfTimeline) {
            // Timeline bounds are stored as left, right, top, bottom.
            bboxLeft = SwfTruncate(swfTimeline->bounds[0]);
            bboxRight = SwfTruncate(swfTimeline->bounds[1]);
            bboxTop = SwfTruncate(swfTimeline->bounds[2]);
            bboxBottom = SwfTruncate(swfTimeline->bounds[3]);
        }
        return;
    }
    if (kind != SPRITE_BITMAP || bboxMode != SPRITE_BBOX_AUTOMATIC) return;
    // Frames are not read back from texture pages without a graphics device: a sprite of the
    // data file keeps the box of its record.
    if (runtimeFrames.empty()) return;
    // Starts inside out so that the first opaque frame sets every edge, and later frames widen the
    // box. In a 32 x 32 sprite, boxes (4, 6)-(20, 25) and (2, 10)-(18, 30) join to (2, 6)-(20,
    // 30). If every frame is skipped, the starting values are what remains.
    int32_t l = width - 1, t = height - 1, r = 0, b = 0;
    for (const CBitmap32* frame : runtimeFrames) {
        SpriteBox opaque;
        if (!frame->GetOpaqueBounds(&opaque)) continue;
        l = std::min(l, opaque.left);
        t = std::min(t, opaque.top);
        r = std::max(r, opaque.right);
        b = std::max(b, opaque.bottom);
    }
    bboxLeft = l;
    bboxTop = t;
    bboxRight = r;
    bboxBottom = b;
}

// An unknown or unchanged mode does nothing, not even a new computation. Switching to manual keeps
// the current box, which then serves as the starting point for SetBBox.
void CSprite::SetBBoxMode(int32_t mode) {
    if (mode < SPRITE_BBOX_AUTOMATIC || mode > SPRITE_BBOX_MANUAL || mode == bboxMode) return;
    bboxMode = mode;
    ComputeBoundingBox();
}

// Ignored outside manual mode, where the next ComputeBoundingBox could replace the values.
void CSprite::SetBBox(const SpriteBox& box) {
    if (bboxMode != SPRITE_BBOX_MANUAL) return;
    bboxLeft = box.left;
    bboxTop = box.top;
    bboxRight = box.right;
    bboxBottom = box.bottom;
}

// The box is measured from the frame's top-left corner, so moving the origin changes only the
// radius.
void CSprite::SetOrigin(int32_t x, int32_t y) {
    xOrigin = x;
    yOrigin = y;
    ComputeBoundingRadius();
}

namespace {
// The remainder takes the sign of the dividend in C++: with 4 frames, -1 % 4 is -1, which becomes
// 3. The count must be above 0, and callers check that first.
int32_t WrapIndex(int32_t frame, int32_t count) {
    int32_t f = frame % count;
    return f < 0 ? f + count : f;
}
}  // namespace

// Rounds down before wrapping, so fractions below zero belong to the last frame. With 4 frames,
// 5.7 becomes 5 and then 1, while -0.5 becomes -1 and then 3. NaN, infinities and a sprite without
// frames give 0.
int32_t CSprite::WrapFrame(double frame) const {
    const double whole = std::floor(frame);
    if (!std::isfinite(whole) || frameCount < 1) return 0;
    // In doubles: a float image index far outside the int range still lands on a frame.
    double f = std::fmod(whole, double(frameCount));
    if (f < 0.0) f += double(frameCount);
    const int32_t wrapped = int32_t(f);
    return wrapped < frameCount ? wrapped : frameCount - 1;
}

// Null covers a vector sprite, a sprite without entries and a frame whose record offset was 0. The
// size test matters for skeletal sprites, whose frame count is far larger than any entry list.
const TexturePageEntry* CSprite::GetFramePageEntry(int32_t frame) const {
    if (kind == SPRITE_VECTOR || frameCount <= 0 || pageEntries.empty()) return nullptr;
    const int32_t f = WrapIndex(frame, frameCount);
    return size_t(f) < pageEntries.size() ? pageEntries[size_t(f)] : nullptr;
}

// Page entries take precedence over the sprite's own textures. The number is read from the entry
// at each call because the texture load may rebind it. -1 means that there is no texture.
int32_t CSprite::GetFrameTexture(int32_t frame) const {
    if (kind == SPRITE_VECTOR || frameCount <= 0) return -1;
    const int32_t f = WrapIndex(frame, frameCount);
    if (!pageEntries.empty()) {
        const TexturePageEntry* e = size_t(f) < pageEntries.size() ? pageEntries[size_t(f)] : nullptr;
        return e ? TexturePageEntry::Read(e).texture : -1;
    }
    return size_t(f) < frameTextures.size() ? frameTextures[size_t(f)] : -1;
}

SpriteBox CSprite::GetFrameBBox(int32_t frame) const {
    SpriteBox box{0, 0, 0, 0};
    // Frames are not wrapped here, unlike in the two lookups above: a number out of range gives
    // the zero box.
    if (frame < 0 || frame >= frameCount) return box;
    if (kind == SPRITE_VECTOR) {
        // The timeline has its own frame count, so the index is tested against that as well before
        // it is used.
        if (!swfTimeline || frame >= swfTimeline->frameCount) return box;
        const float* b = swfTimeline->frames[frame].bounds;
        // Indices 0, 2, 1, 3 turn the stored left, right, top, bottom into the left, top, right,
        // bottom order of SpriteBox.
        return {SwfTruncate(b[0]), SwfTruncate(b[2]), SwfTruncate(b[1]), SwfTruncate(b[3])};
    }
    if (!pageEntries.empty()) {
        const TexturePageEntry* at = size_t(frame) < pageEntries.size() ? pageEntries[size_t(frame)] : nullptr;
        if (!at) return box;
        const TexturePageEntry e = TexturePageEntry::Read(at);
        return {e.targetX, e.targetY, e.targetX + e.sourceWidth, e.targetY + e.sourceHeight};
    }
    if (size_t(frame) < runtimeFrames.size()) runtimeFrames[size_t(frame)]->GetOpaqueBounds(&box);
    return box;
}
