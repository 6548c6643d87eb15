// Least code for the graphics modules not built yet (see gfx/GR_StandIns.h); each goes when its
// module lands.
#include "gfx/GR_StandIns.h"

// ---- script vertex buffers ----
void VertexBuffer_ReleaseAllGPU() {}
