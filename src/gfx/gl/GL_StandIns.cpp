// Least code for the graphics modules not built yet (see gfx/GR_StandIns.h); each goes when its
// module lands.
#include "gfx/GR_StandIns.h"

int32_t g_BaseTextureStage = 0;

// ---- script vertex buffers ----
void VertexBuffer_ReleaseAllGPU() {}
