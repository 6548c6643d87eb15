// Least code behind what run-time sprite loading calls in layers not built yet: skeleton
// descriptions are not read, so such a load fails.
#include "sprites/Sprite_Class.h"

CSkeletonSprite* SkeletonSprite_LoadFromFile(const char*) { return nullptr; }
