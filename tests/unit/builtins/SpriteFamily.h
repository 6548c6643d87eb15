// The sprite family registered as a newer-format game registers it (with the speed builtins),
// unless an earlier test of the run left it in the table.
#pragma once

#include "builtins/Builtins.h"
#include "support/BuiltinCall.h"
#include "world/GameHeader.h"

inline void RegisterNewerFormatSpriteFamily() {
    if (BuiltinRegistered("sprite_flush")) return;
    const bool newer = g_GameHeader.newerFormat;
    g_GameHeader.newerFormat = true;
    Builtins_RegisterSprite();
    g_GameHeader.newerFormat = newer;
}
