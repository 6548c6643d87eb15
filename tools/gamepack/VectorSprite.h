// Vector sprite data: the model of a vector sprite (items of shapes and bitmaps, a timeline of
// frames of display objects, run-length collision masks) and its bytes, as the payload of a SPRT
// record of the vector kind or as a whole ".kqs" file. Coordinates are written as given (shapes
// in twips, 1/20 pixel); counts are those of the lists, so a test that wants damaged data cuts or
// patches the bytes. The "vector" description block (README) fills the model line by line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gamepack/Text.h"

namespace gamepack {

struct VectorFill {
    int32_t type = 1;            // 1 solid, 2 gradient, 3 bitmap, anything else a null style
    uint32_t colour = 0;         // solid: red in the low byte, alpha in the top byte
    int32_t kind = 0;            // gradient: 0 linear, 1 radial; bitmap: 0..3
    int32_t page = -1;           // gradient (data version 8 and later): texture page index
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<std::pair<int32_t, uint32_t>> stops;  // gradient: ratio, colour
    int32_t bitmapId = 0;
};

struct VectorMesh {
    int32_t unused = 0;
    int32_t fill = -1, line = -1;
    std::vector<float> vertices;           // x, y pairs
    std::vector<uint32_t> extra;           // pairs, not drawn
    std::vector<uint32_t> triangles;       // triples
    std::vector<float> lineVertices;
    std::vector<uint32_t> lineTriangles;
    std::vector<uint32_t> fillEdges;       // pairs
    std::vector<float> fillFringe;         // pairs
    std::vector<uint32_t> lineEdges;
    std::vector<float> lineFringe;
};

struct VectorSubshape {
    std::vector<VectorFill> fills;
    std::vector<uint32_t> lines;  // line colours
    std::vector<VectorMesh> meshes;
};

struct VectorItem {
    int32_t type = 1;  // 1 shape, 2 bitmap, anything else an item with nothing more
    int32_t id = 0;
    float bounds[4] = {};
    std::vector<VectorSubshape> subshapes;
    // A bitmap: its format and size; version 8 and later a texture page index, earlier the
    // image, alpha and palette blocks.
    int32_t format = 0, width = 0, height = 0;
    int32_t page = -1;
    std::vector<uint8_t> image, alpha, palette;
};

struct VectorObject {
    bool showsItem = true;
    int32_t item = 0, depth = 0, clipDepth = 0;
    int32_t multipliers[4] = {256, 256, 256, 256};  // red, green, blue, alpha
    int32_t additions[4] = {};
    float bounds[4] = {};
    float matrix[6] = {1, 0, 0, 0, 1, 0};  // x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5
};

struct VectorFrame {
    float bounds[4] = {};
    std::vector<VectorObject> objects;
};

struct VectorSprite {
    int32_t version = 8;      // the data version; 4 is written as a plain head word
    std::vector<uint8_t> tables;  // JPEG tables
    std::vector<VectorItem> items;
    int32_t kept = 0;
    float bounds[4] = {};     // twips: minimum x, maximum x, minimum y, maximum y
    std::vector<VectorFrame> frames;
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> maskRuns;  // run-length bytes per mask

    std::vector<uint8_t> Bytes() const;
};

// The run-length bytes of a mask of 0 and 1 bytes: runs of up to 128 equal bytes, each
// (value << 7) | (length - 1).
std::vector<uint8_t> EncodeMaskRuns(const std::vector<uint8_t>& bits);

// The lines of a "vector" block (README). Errors are thrown as Error for the line being read.
class VectorBlock {
public:
    VectorBlock(VectorSprite* sprite, std::filesystem::path base) : m_sprite(sprite), m_base(std::move(base)) {}
    void Line(const std::vector<Token>& tokens);

private:
    VectorItem& Shape();
    VectorSubshape& Subshape();
    VectorMesh& Mesh();
    VectorItem& Bitmap();

    VectorSprite* m_sprite;
    std::filesystem::path m_base;
};

}  // namespace gamepack
