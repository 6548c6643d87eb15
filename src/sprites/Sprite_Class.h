// The sprite resource: equally sized frames with an origin, a bounding box, collision masks and a
// playback speed. A sprite of the data file reads its SPRT record and draws from texture page
// entries that stay in the data image; masks are kept packed in the image and unpacked on the
// first precise test. Every offset a record gives is checked against the image before it is
// followed, so a damaged record fails its load with a reason instead of reading astray.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SpriteSequenceStandIn;        // an embedded sequence (sequences subsystem)
class CSkeletonSprite;   // skeleton data of a skeletal sprite (skeletal layer)
class CBitmap32;         // a run-time frame (sprites/CBitmap32.h)
class CNineSliceData;    // nine-slice settings, a collected object (sprites/NineSlice.h)
class Sprite_GCProxy;    // keeps the nine-slice object alive (sprites/NineSlice.h)
class CInstance;
class IBitmap;
class IBitmapLoader;
class TBitmap;
struct SwfItem;
struct SwfTimeline;

enum SpriteKind : int32_t { SPRITE_BITMAP = 0, SPRITE_VECTOR = 1, SPRITE_SKELETAL = 2 };
enum SpriteSpeedType : int32_t { SPRITE_SPEED_PER_SECOND = 0, SPRITE_SPEED_PER_FRAME = 1 };
// The collision kind word of the SPRT record.
enum SpriteCollisionKind : int32_t { SPRITE_COLLISION_BOX = 0, SPRITE_COLLISION_PRECISE = 1, SPRITE_COLLISION_ROTATED = 2 };
enum SpriteBBoxMode : int32_t { SPRITE_BBOX_AUTOMATIC = 0, SPRITE_BBOX_FULL = 1, SPRITE_BBOX_MANUAL = 2 };

// {left, top, right, bottom}, inclusive.
struct SpriteBox {
    int32_t left, top, right, bottom;
};

// A "TPAG" item: eleven 16-bit values. Items live in the data image at any alignment, so they are
// read through Read rather than dereferenced.
struct TexturePageEntry {
    uint16_t sourceX, sourceY, sourceWidth, sourceHeight;
    uint16_t targetX, targetY, targetWidth, targetHeight;
    uint16_t boundingWidth, boundingHeight;
    int16_t texture;

    static TexturePageEntry Read(const void* at);
};
static_assert(sizeof(TexturePageEntry) == 22, "a texture page item is 22 bytes");
inline constexpr uint32_t kTexturePageEntrySize = 22;

// What a record is read against: the whole data image, the game's format, and the reason when
// the record does not fit.
struct SpriteLoadContext {
    const uint8_t* image = nullptr;
    size_t imageSize = 0;
    bool newerFormat = false;
    const char* name = "";  // for the messages of a skeletal record
    std::string error;
};

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Frees and resets the contents; speed, speed type, rotated rectangle, separate masks, the
    // vector flag and the bounding radius survive.
    void Clear();
    // Reads the SPRT record at image offset `record`. False, with context->error set, when any
    // part of the record lies outside the image or uses what this player cannot read.
    bool LoadFromChunk(uint32_t record, SpriteLoadContext* context);
    // The page entry frame f draws from (wrapped as GetFrameTexture wraps), or null.
    const TexturePageEntry* GetFramePageEntry(int32_t frame) const;
    // Becomes a copy of a bitmap `source` (another kind leaves it unchanged), keeping its own
    // index and name: settings, run-time frames with their own textures and entries, nine-slice
    // settings; the page entries and packed masks of the data file are shared, not copied.
    // `everything` (sprites built in code) takes a source of any kind with its kind, speed,
    // rotated rectangle, sequence and animation length too.
    void CopyFrom(const CSprite& source, bool everything = false);

    void ComputeBoundingBox();
    void SetBBoxMode(int32_t mode);
    void SetBBox(const SpriteBox& box);
    // Moves the origin; the culling radius follows it.
    void SetOrigin(int32_t x, int32_t y);
    int32_t GetFrameTexture(int32_t frame) const;
    SpriteBox GetFrameBBox(int32_t frame) const;
    bool NineSliceEnabled() const;
    // Attaches a nine-slice object (or none); the previous one is left to the collector.
    void SetNineSlice(CNineSliceData* settings);
    // Sets precise and rotated rectangle from a collision kind word.
    void SetCollisionKind(int32_t collisionKind);
    // Appends a run-time frame (the sprite takes it); the first sets the size. No texture is made.
    void AddRuntimeFrame(CBitmap32* frame);

    // ---- run-time frames (Sprite_Frames.cpp) ----
    // A sprite made or changed while the game runs keeps its frames as CPU images, one texture
    // per frame and a page entry of its own per frame, so drawing treats it as a data-file
    // sprite. `keepAlpha` (the conversion flag) converts a source keeping its alpha; clear, the
    // conversion is opaque. Errors are script runtime errors and leave the sprite unchanged.
    // Frees every frame texture, then (unless the page entries are borrowed) makes one per frame.
    void CreateFrameTextures();
    void FreeFrameTextures();
    // One owned page entry per run-time frame, covering the frame; nothing for borrowed entries.
    void BuildOwnedPageEntries();
    // Reads every frame of a bitmap sprite back from its page entry's texture; false (the frames
    // read so far kept) when a read fails or the sprite has no page entries.
    bool ReadFramesFromTextures();
    // Skeleton (".json") or image file from the save area, else the bundle area.
    bool LoadFromFile(const char* fileName, int32_t frames, bool precise, bool removeBackground, bool smooth,
                      int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    // Cuts decoded pixels (bytes red, green, blue, alpha) into frames; false when there is no image.
    bool LoadFromImageData(const uint8_t* pixels, int32_t imageWidth, int32_t imageHeight, int32_t frames,
                           bool precise, bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin,
                           bool keepAlpha);
    bool LoadFromGIFMemory(const void* data, size_t size, int32_t frames, bool precise, bool removeBackground,
                           bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    bool LoadFromJPEGMemory(const void* data, size_t size, int32_t frames, bool precise, bool removeBackground,
                            bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    bool LoadFromPNGMemory(const void* data, size_t size, int32_t frames, bool precise, bool removeBackground,
                           bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    // Decodes by the magic bytes (JPEG, GIF, then PNG) and cuts the image into frames.
    bool LoadFromEncoded(const void* data, size_t size, int32_t frames, bool precise, bool removeBackground,
                         bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    // The loader's first image cut side by side into `frames` frames (at least 1).
    bool LoadStrip(const IBitmapLoader* loader, bool removeBackground, bool smooth, int32_t frames, bool keepAlpha);
    bool LoadVectorFile(const char* fileName, int32_t xOrigin, int32_t yOrigin);
    // Builds the vector model from vector data (sprites/Sprite_Vector.cpp): false, with the reason in
    // `error` and no model kept, for data that is not whole or names what it does not have.
    bool LoadVectorData(const uint8_t* data, size_t size, int32_t xOrigin, int32_t yOrigin,
                        std::string* error = nullptr);
    void FreeVectorData();
    void AddFromBitmap(IBitmap* image, bool removeBackground, bool smooth, bool keepAlpha);
    void Merge(const CSprite& source);
    void CreateFromBitmap(IBitmap* image, bool precise, bool removeBackground, bool smooth, bool preload,
                          int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    void SetAlphaFromSprite(const CSprite& source);
    // A new 32-bit bitmap of run-time frame `frame`; null when there is none.
    TBitmap* GetFrameBitmap(int32_t frame) const;

    // ---- drawing ----
    // Defined with the graphics front end (gfx/Sprite_Draw.cpp), the instance forms with the
    // world (world/Sprite_DrawInstance.cpp), since they call the quad routines and the instance.
    // Frames are wrapped into the sprite's frames; angles are degrees, colours 0xBBGGRR, alpha
    // 0..1. A frame that cannot reach its texture writes its error text with the sprite's name to
    // the debug console; the part, general, tiled and four-corner draws raise a script error for
    // a sprite with enabled nine-slice settings.
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha) const;
    void DrawInstance(CInstance* inst) const;
    void DrawSimple(int32_t frame, float x, float y) const;
    void DrawInstanceSimple(CInstance* inst) const;
    // Top-left corner at (x, y) whatever the origin; no culling.
    void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour,
                       float alpha) const;
    void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha) const;
    // Colours of the top-left, top-right, bottom-right and bottom-left corners.
    void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                     uint32_t colour4, float alpha) const;
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool horizontal, bool vertical,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                   float alpha) const;
    // The frame onto the corners top-left, top-right, bottom-right, bottom-left.
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha) const;
    // The frame index a draw uses: floor of the frame wrapped into 0..frame count - 1 (0 for a
    // value that is not a number); the count must be at least 1.
    int32_t WrapFrame(double frame) const;
    // Vector sprites (gfx/Sprite_VectorDraw.cpp): one frame (wrapped) through the batch, with its
    // clipping layers in the stencil buffer; the tiled form covers an area with copies.
    void DrawVectorFrame(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) const;
    void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool horizontal, bool vertical,
                         float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                         float alpha) const;
    // Whether a draw at (x, y) with the radius m lies outside the view and may be skipped.
    static bool Culled(float x, float y, float m);
    // The culling radius of a scaled draw: the bounding radius times the larger scale.
    float CullRadius(float xscale, float yscale) const;
    // The frame at `index` (already wrapped) of a bitmap sprite, after the checks and the culling:
    // through the nine-slice settings when enabled, else the full-transform or the simple quad,
    // with the draw's error texts for a frame that cannot reach its texture.
    void DrawFrame(int32_t index, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha, const char* entryError, const char* textureError) const;
    void DrawFrameSimple(int32_t index, float x, float y, const char* entryError, const char* textureError) const;

    // ---- masks and precise collision ----
    void UnpackMasks() const;
    void FreeMasks();
    void BuildAlphaMasks();
    void SetCollisionMask(bool separate, int32_t bboxMode, const SpriteBox& rect, int32_t kind, uint32_t tolerance);
    void BuildMask(const std::vector<uint8_t>* orIn, std::vector<uint8_t>* mask, const CBitmap32* frame,
                   int32_t bboxMode, int32_t kind, uint32_t tolerance) const;
    // The box relative to the instance position for a scale (nine-slice aware).
    SpriteBox GetScaledBBox(float xscale, float yscale) const;
    bool PreciseCollisionPoint(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xscale, float yscale,
                               float angle, int32_t px, int32_t py) const;
    bool PreciseCollisionRectangle(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xscale,
                                   float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool PreciseCollisionEllipse(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xscale,
                                 float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool PreciseCollisionLine(int32_t frame, const SpriteBox& box, int32_t x, int32_t y, float xscale, float yscale,
                              float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // Mask index for a frame: the frame modulo the mask count, made non-negative.
    int32_t MaskIndex(int32_t frame) const;

    // ---- fields ----
    // The masks are a cache of the packed masks (unpacked by the first precise test), hence mutable.
    mutable int32_t maskCount = 0;
    mutable std::vector<std::vector<uint8_t>> masks;  // width x height bytes each, 1 solid
    std::vector<CBitmap32*> runtimeFrames;    // owned
    std::vector<int32_t> frameTextures;       // one per run-time frame, -1 for none
    std::vector<TexturePageEntry*> pageEntries;  // one per frame; into the image unless ownsEntries
    CSkeletonSprite* skeleton = nullptr;
    SwfItem** swfItems = nullptr;        // owned, swfItemCount entries (sprites/Sprite_Vector.h)
    SwfTimeline* swfTimeline = nullptr;  // owned
    int32_t swfItemCount = 0;
    const uint8_t* packedMasks = nullptr;  // in the data image
    const char* name = nullptr;            // owned by the registry
    SpriteSequenceStandIn* sequence = nullptr;
    CNineSliceData* nineSlice = nullptr;   // the collector's; kept alive through scriptProxy
    Sprite_GCProxy* scriptProxy = nullptr;
    int32_t bboxMode = SPRITE_BBOX_AUTOMATIC;
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int32_t frameCount = 0;
    int32_t width = 1, height = 1;
    int32_t xOrigin = 0, yOrigin = 0;
    int32_t boundingRadius = 0;
    int32_t ownedEntryCount = 0;
    int32_t index = 0;
    int32_t packedMaskCount = 0;
    float playbackSpeed = 30.0f;
    int32_t speedType = SPRITE_SPEED_PER_SECOND;
    int32_t kind = SPRITE_BITMAP;
    bool vectorFlag = false;
    bool precise = true;
    bool rotatedRectangle = false;
    mutable bool masksPresent = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    mutable bool separateMasks = true;
    bool ownsEntries = false;
    // The animation length a skeletal sprite reports until the skeletal layer reads skeletons.
    int32_t skeletonAnimationFrames = 0;

private:
    void ResetDefaults();
    // Clear, keeping the registry's index and name.
    void ClearKeepingSlot();
    // The texture, page-entry, box and mask rebuild every frame change ends with.
    void FinishFrames();
    void ComputeBoundingRadius();
    bool LoadBitmapData(uint64_t at, SpriteLoadContext* context);
    bool LoadSkeletalData(uint64_t at, SpriteLoadContext* context);
    bool LoadVectorPayload(uint64_t at, SpriteLoadContext* context);
};

// The instance whose own sprite the instance forms are drawing, or null (world/Sprite_DrawInstance.cpp).
CInstance* CurrentDrawnInstance();

// The skeleton block of a sprite record, bounded by the record reader: the texts (still
// scrambled) and, by layout version, one texture (versions 0 and 1) or a page count whose
// records follow the texts up to `end` (versions 2 and 3).
struct SkeletonBlock {
    uint32_t version = 0;
    const uint8_t* texts = nullptr;
    uint32_t jsonLength = 0, atlasLength = 0;
    uint32_t textureSize = 0, textureWidth = 0, textureHeight = 0;
    uint32_t pageCount = 0;
    const uint8_t* end = nullptr;
};
// What the sprite loaders call of the skeletal layer, which lies above this library; the runner
// installs it at start-up. Without it no skeleton is made.
struct SkeletonSpriteHost {
    // A valid skeleton from a ".json" file (its atlas beside it) in the save or bundle area, or
    // null when none could be made.
    CSkeletonSprite* (*loadFromFile)(const char* fileName);
    // The skeleton of a block, kept by the sprite even when it is not valid; then `valid` is
    // false and `error` (of `capacity` bytes) holds the reader's reason.
    CSkeletonSprite* (*loadFromBlock)(const SkeletonBlock& block, bool* valid, char* error, size_t capacity);
    // Frees the skeleton and its page textures.
    void (*destroy)(CSkeletonSprite* skeleton);
    // Draws a skeletal sprite at a frame (CSprite::Draw's arguments): the instance being drawn
    // poses its own skeleton, else the default pose is drawn.
    void (*draw)(const CSprite* sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha);
};
extern SkeletonSpriteHost g_SkeletonSpriteHost;

// How run-time frames reach textures. The graphics front end installs the real table at start-up
// (GR_InstallSpriteTextureHost); until then no texture is made (-1) and nothing reads back.
struct SpriteTextureHost {
    int32_t (*create)(const CBitmap32* frame);  // a texture id, or -1
    void (*free)(int32_t texture);
    void (*preload)(int32_t texture);
    // The rectangle's pixels (bytes red, green, blue, alpha, rows top first) in a new MemAlloc'd
    // block the caller frees; null when the texture cannot be read.
    uint8_t* (*read)(int32_t texture, int32_t x, int32_t y, int32_t width, int32_t height);
    // A texture of width x height pixels (bytes red, green, blue, alpha); -1 when none was made.
    int32_t (*createRGBA)(int32_t width, int32_t height, const uint8_t* pixels);
};
extern SpriteTextureHost g_SpriteTextureHost;

// The profiler scope a sprite draw opens ("SpriteDraw" 15, "SpriteDrawSimple" 16), closed on
// every way out.
enum SpriteProfileStage : int32_t { SPRITE_STAGE_DRAW = 15, SPRITE_STAGE_DRAW_SIMPLE = 16 };
struct SpriteProfilerScope {
    explicit SpriteProfilerScope(int32_t stage);
    ~SpriteProfilerScope();
    SpriteProfilerScope(const SpriteProfilerScope&) = delete;
    SpriteProfilerScope& operator=(const SpriteProfilerScope&) = delete;
};

// Whether a pixel of both boxes is solid in both sprites.
bool PreciseCollision(const CSprite* a, int32_t frameA, const SpriteBox& boxA, float xa, float ya, float xscaleA,
                      float yscaleA, float angleA, const CSprite* b, int32_t frameB, const SpriteBox& boxB, float xb,
                      float yb, float xscaleB, float yscaleB, float angleB);

// The shutdown hook of the sprite subsystem; it has nothing to do.
void Sprite_ShutdownStub();

// Skeletal sprite loading: the errors counted since the last reset and the last error text.
extern char g_SkeletonErrorText[1024];
int32_t SkeletonLoad_ErrorCount();
const char* SkeletonLoad_LastError();
void SkeletonLoad_Reset();
