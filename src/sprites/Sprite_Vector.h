// The model of a vector sprite: a dictionary of items (pre-tessellated shapes with their fill and
// line styles, and bitmaps) and a timeline of frames whose display objects place items with a
// matrix, a colour transform, a depth and a clipping depth. CSprite::LoadVectorData builds it
// from the vector data of a SPRT record or a ".kqs" file, checking every count, length and index
// against the data first, so that drawing (gfx/Sprite_VectorDraw.cpp) can index the arrays
// without checks of its own. Gradient and bitmap textures are entries of the texture table, made
// through g_SpriteTextureHost and owned by their style or item. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Matrix.h"

class CSprite;

enum SwfItemType : int32_t { SWF_ITEM_NONE = 0, SWF_ITEM_SHAPE = 1, SWF_ITEM_BITMAP = 2 };
enum SwfFillType : int32_t { SWF_FILL_NONE = 0, SWF_FILL_SOLID = 1, SWF_FILL_GRADIENT = 2, SWF_FILL_BITMAP = 3 };

// Every item starts with its type and id; an item of another type is this record zeroed.
struct SwfItem {
    int32_t type;
    int32_t id;
};

struct SwfGradientRecord {
    int32_t ratio;    // 0..255
    uint32_t colour;  // red in the low byte, alpha in the top byte
};

// One record for every kind of fill; the fields of the other kinds stay zero. Type 0 is the
// null entry a fill of an unknown type reads as.
struct SwfFillStyle {
    int32_t type;
    uint32_t colour;          // solid
    int32_t kind;             // gradient: 0 linear, 1 radial; bitmap: 0 and 2 repeat, 1 and 3 clamp
    int32_t pageIndex;        // gradient: into the sprite's page entries, -1 none
    int32_t bitmapId;         // bitmap
    int32_t bitmapItem;       // bitmap: the item index of the bitmap, -1 when not found
    Matrix matrix;            // gradient and bitmap: shape coordinates to the fill's space
    int32_t recordCount;      // gradient
    SwfGradientRecord* records;
    int32_t texture;          // gradient: its own texture id, -1 none
};

// A tessellated mesh: the arrays in the file's order, then the mesh head's twelve words.
struct SwfMesh {
    float* vertices;          // A pairs
    uint16_t* extra;          // B pairs, not drawn
    uint16_t* triangles;      // C triples, below A
    float* lineVertices;      // D pairs
    uint16_t* lineTriangles;  // E triples, below D
    uint16_t* fillEdges;      // F pairs, below A and G
    float* fillFringe;        // G pairs (G <= A)
    uint16_t* lineEdges;      // H pairs, below D and I
    float* lineFringe;        // I pairs (I <= D)
    int32_t unused;
    int32_t fillStyle;        // -1 (any negative) none, else below the subshape's fill count
    int32_t lineStyle;        // likewise for line styles
    int32_t vertexCount, extraCount, triangleCount, lineVertexCount, lineTriangleCount;
    int32_t fillEdgeCount, fillFringeCount, lineEdgeCount, lineFringeCount;
};

struct SwfSubshape {
    SwfMesh* meshes;
    SwfFillStyle* fills;
    uint32_t* lines;          // line style colours
    int32_t meshCount, fillCount, lineCount;
};

struct SwfShape {
    int32_t type;             // SWF_ITEM_SHAPE
    int32_t id;
    SwfSubshape* subshapes;
    float bounds[4];
    int32_t subshapeCount;
};

struct SwfBitmap {
    int32_t type;             // SWF_ITEM_BITMAP
    int32_t id;
    int32_t texture;          // -1 none
    int32_t pageIndex;        // into the sprite's page entries; -1 for data versions below 8
    int32_t width, height;    // of the texture made for it; 0 when none
};

struct SwfDisplayObject {
    int32_t showsItem;
    int32_t item;             // below the item count when showsItem is non-zero
    int32_t depth;
    int32_t clipDepth;        // above 0: a mask up to this depth
    int32_t multipliers[4];   // red, green, blue, alpha; 256 = unchanged
    int32_t additions[4];
    int32_t fringeAdditions[4];  // the additions with red 0
    float bounds[4];          // pixels
    Matrix matrix;
};

struct SwfFrame {
    SwfDisplayObject* objects;
    float bounds[4];
    int32_t objectCount;
};

struct SwfTimeline {
    SwfFrame* frames;
    int32_t kept;
    float bounds[4];          // minimum x, maximum x, minimum y, maximum y, in pixels
    int32_t frameCount;
};

// Float to int as a C cast would, without the undefined cases: NaN gives 0, values beyond the
// range its nearest end.
int32_t SwfTruncate(float v);

// The colour of a gradient at a position (clamped to 0..255); 0 without a gradient or records.
uint32_t SwfGradient_ColourAt(const SwfFillStyle* gradient, int32_t position);

// Makes a bitmap item's texture from its data (JPEG with separate tables, JPEG, JPEG with zlib
// alpha, PNG, GIF, palette or direct colour): nothing when the format is above 9 or the data do
// not decode.
void SwfBitmap_CreateTexture(CSprite* sprite, SwfBitmap* item, int32_t format, int32_t width, int32_t height,
                             uint32_t imageLength, uint32_t alphaLength, uint32_t paletteLength,
                             const uint8_t* image, const uint8_t* alpha, const uint8_t* palette,
                             const uint8_t* tables, uint32_t tablesLength);
