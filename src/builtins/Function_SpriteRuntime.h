// The handlers of the run-time sprite builtins (Function_SpriteRuntime.cpp), which the sprite
// family's registration (Function_Sprite.cpp) lists in its order. Main thread only.
#pragma once

#include <cstdint>

#include "builtins/BuiltinFamily.h"

namespace sprite_runtime {
BUILTIN(F_SpriteAdd);
BUILTIN(F_SpriteReplace);
BUILTIN(F_SpriteDuplicate);
BUILTIN(F_SpriteAssign);
BUILTIN(F_SpriteMerge);
BUILTIN(F_SpriteDelete);
BUILTIN(F_SpriteCreateFromSurface);
BUILTIN(F_SpriteAddFromSurface);
BUILTIN(F_SpriteSetAlphaFromSprite);
BUILTIN(F_SpriteSave);
BUILTIN(F_SpriteSaveStrip);
}  // namespace sprite_runtime
