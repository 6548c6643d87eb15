// Nine-slice settings of a sprite and the two collected objects behind them. CNineSliceData is a
// script-visible struct of class "NineSlice" (left, top, right, bottom, enabled, tilemode) that
// also caches the triangles it last drew; a sprite, which the collector does not know, keeps its
// nine-slice object reachable through a Sprite_GCProxy in the collector's container. The settings
// and accessors live here; the drawing, which needs the batch and the texture table, is defined
// with the graphics front end (gfx/NineSlice_Draw.cpp). Main thread only, except the release
// halves the collector's thread may run.
#pragma once

#include <cstdint>

#include "runtime/Object.h"

class CSprite;

// Tile modes of the edges and the centre. Corners always stretch; a value outside 0..4 (an
// indexed tilemode write is not checked) draws as a single copy.
enum NineSliceTileMode : int32_t {
    NINESLICE_STRETCH = 0,
    NINESLICE_REPEAT = 1,
    NINESLICE_MIRROR = 2,
    NINESLICE_BLANK_REPEAT = 3,
    NINESLICE_HIDE = 4,
};

class CNineSliceData : public KQObjectBase {
public:
    CNineSliceData();
    ~CNineSliceData() override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override;

    // Draws the frame through the settings: (x, y) is the drawn origin (the top-left corner with
    // ignoreOrigin), width and height the signed target size, angle in degrees.
    void Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int32_t frame,
              const CSprite* sprite, bool ignoreOrigin);
    void BuildGeometry(float width, float height, int32_t frame, const CSprite* sprite);
    void EmitCachedGeometry(float x, float y, float angle, uint32_t colour, float alpha, const CSprite* sprite,
                            bool ignoreOrigin);
    void AddVertex(float x, float y, float u, float v);
    void MarkDirty() { dirty = true; }

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    int32_t tileModes[5] = {};  // left, top, right, bottom edges, then the centre
    bool dirty = true;
    // The cache: what it was built for, the scaled origin, and the triangle-list vertices.
    float cachedWidth = 0.0f, cachedHeight = 0.0f;
    int32_t cachedSprite = -1;
    int32_t cachedFrame = -1;
    float originX = 0.0f, originY = 0.0f;
    int32_t vertexCapacity = 0, vertexCount = 0;
    float* positions = nullptr;  // x, y per vertex, relative to the drawn origin
    float* texCoords = nullptr;  // u, v per vertex
};

// Keeps a sprite's nine-slice object alive: marked through the container, it marks the object.
class Sprite_GCProxy : public KQObjectBase {
public:
    explicit Sprite_GCProxy(CSprite* sprite);
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override;
    // The sprite lets go: the proxy forgets it and leaves the container.
    void Detach();

    CSprite* m_pSprite;
};

// Whether a value holds a nine-slice object.
bool NineSlice_IsObject(const KQObjectBase* obj);
