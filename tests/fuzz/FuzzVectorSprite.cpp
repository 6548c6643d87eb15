// Vector sprite data from outside (".kqs" files through sprite_add, the vector payload of SPRT
// records): any bytes either build a whole model or are refused with a reason, never a read past
// the data; a model that loads is walked through every index drawing follows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Console.h"
#include "sprites/Sprite_Class.h"
#include "sprites/Sprite_Vector.h"

namespace {

// Coordinates are folded by their bits: any float the data holds (NaN, huge) is a value to read,
// not one to convert.
uint32_t Bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

uint32_t Walk(const CSprite& sprite) {
    uint32_t sum = 0;
    for (int32_t k = 0; k < sprite.swfItemCount; ++k) {
        const SwfItem* item = sprite.swfItems[k];
        if (item->type != SWF_ITEM_SHAPE) continue;
        const SwfShape& shape = *reinterpret_cast<const SwfShape*>(item);
        for (int32_t s = 0; s < shape.subshapeCount; ++s) {
            const SwfSubshape& sub = shape.subshapes[s];
            for (int32_t m = 0; m < sub.meshCount; ++m) {
                const SwfMesh& mesh = sub.meshes[m];
                if (mesh.fillStyle >= 0) sum += uint32_t(sub.fills[mesh.fillStyle].type);
                if (mesh.lineStyle >= 0) sum += sub.lines[mesh.lineStyle];
                for (int32_t t = 0; t < mesh.triangleCount * 3; ++t)
                    sum += Bits(mesh.vertices[2 * mesh.triangles[t]]);
                for (int32_t t = 0; t < mesh.lineTriangleCount * 3; ++t)
                    sum += Bits(mesh.lineVertices[2 * mesh.lineTriangles[t]]);
                for (int32_t e = 0; e < mesh.fillEdgeCount * 2; ++e)
                    sum += Bits(mesh.fillFringe[2 * mesh.fillEdges[e]]) +
                           Bits(mesh.vertices[2 * mesh.fillEdges[e]]);
                for (int32_t e = 0; e < mesh.lineEdgeCount * 2; ++e)
                    sum += Bits(mesh.lineFringe[2 * mesh.lineEdges[e]]) +
                           Bits(mesh.lineVertices[2 * mesh.lineEdges[e]]);
            }
            for (int32_t f = 0; f < sub.fillCount; ++f)
                if (sub.fills[f].type == SWF_FILL_BITMAP && sub.fills[f].bitmapItem >= 0)
                    sum += uint32_t(sprite.swfItems[sub.fills[f].bitmapItem]->type);
        }
    }
    for (int32_t f = 0; f < sprite.swfTimeline->frameCount; ++f) {
        const SwfFrame& frame = sprite.swfTimeline->frames[f];
        for (int32_t o = 0; o < frame.objectCount; ++o)
            if (frame.objects[o].showsItem) sum += uint32_t(sprite.swfItems[frame.objects[o].item]->type);
    }
    for (int32_t m = 0; m < sprite.maskCount; ++m)
        for (uint8_t b : sprite.masks[size_t(m)]) sum += b;
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    CSprite sprite;
    std::string error;
    if (sprite.LoadVectorData(data, size, 0, 0, &error)) {
        volatile uint32_t sum = Walk(sprite);
        (void)sum;
    }
    return 0;
}
