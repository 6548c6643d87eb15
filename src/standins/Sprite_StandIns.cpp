// Least code behind what run-time sprite loading calls in layers not built yet: vector sprite
// files are not read, so such a load fails and says why.
#include "platform/Console.h"
#include "sprites/Sprite_Class.h"

bool CSprite::LoadVectorData(const uint8_t*, size_t, int32_t, int32_t) {
    g_DebugConsole->Output("Vector sprite data cannot be read by this player yet\n");
    return false;
}
