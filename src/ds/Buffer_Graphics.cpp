// The graphics answers buffers use before the graphics library installs its own: nothing exists.
#include "ds/Buffer_Graphics.h"

namespace {

bool NoSurface(int32_t) { return false; }
int32_t NoSize(int32_t) { return 0; }
uint8_t* NoPixels(int32_t) { return nullptr; }
void NoUpload(int32_t, const uint8_t*) {}
bool NoVertexBuffer(int32_t, BufferVertexSource*) { return false; }
int32_t NoFormat(int32_t) { return -1; }

}  // namespace

BufferGraphicsHost g_BufferGraphicsHost = {NoSurface, NoSize,         NoSize,  NoPixels,
                                           NoUpload,  NoVertexBuffer, NoFormat};

void BufferGraphicsHost_SetDefaults() {
    g_BufferGraphicsHost = {NoSurface, NoSize, NoSize, NoPixels, NoUpload, NoVertexBuffer, NoFormat};
}
