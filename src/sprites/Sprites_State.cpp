// See Sprites_State.h.
#include "sprites/Sprites_State.h"

#include "sprites/GIF_Writer.h"
#include "sprites/PNG_Main.h"
#include "sprites/Sprite_Class.h"

// The GIF writer and skeleton loader clear their own state; the texture scale is assigned
// directly.
void Sprites_ResetState() {
    GifWriter_Reset();
    SkeletonLoad_Reset();
    g_TextureGlobalScale = 1;
}
