// What buffers reach in graphics: surfaces (their size and their pixels as rows of red, green,
// blue, alpha bytes, top to bottom without padding) and vertex buffers with their formats. The
// graphics library installs its answers at start-up; until it does, the defaults are the least
// working ones: no surface and no vertex buffer exists. Invariant: no member is ever null after
// BufferGraphicsHost_SetDefaults. Main thread only.
#pragma once

#include <cstdint>

// The fields of a vertex buffer that buffers read.
struct BufferVertexSource {
    const uint8_t* data;  // the vertex bytes
    int32_t vertexCount;
    bool frozen;
    int32_t formatId;  // -1 for none
};

struct BufferGraphicsHost {
    bool (*surfaceExists)(int32_t surface);
    int32_t (*surfaceWidth)(int32_t surface);
    int32_t (*surfaceHeight)(int32_t surface);
    // A new MemAlloc'd block of width * height * 4 bytes holding the surface's pixels, or null.
    uint8_t* (*readSurface)(int32_t surface);
    // Uploads width * height * 4 bytes into the whole surface.
    void (*writeSurface)(int32_t surface, const uint8_t* pixels);
    // False when no vertex buffer has that id.
    bool (*vertexBuffer)(int32_t id, BufferVertexSource* out);
    // Bytes per vertex of a format; -1 when the format does not exist.
    int32_t (*vertexFormatSize)(int32_t formatId);
};
extern BufferGraphicsHost g_BufferGraphicsHost;
void BufferGraphicsHost_SetDefaults();
