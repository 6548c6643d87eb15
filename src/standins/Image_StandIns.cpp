// What the image decoders read of modules not built yet; see src/stand_ins.txt.
#include <cstdint>

#include "sprites/PNG_Main.h"

// Kept by texture_global_scale (graphics and resource builtins).
int32_t g_TextureGlobalScale = 1;
