// Instance behaviour beyond the CInstance methods: the commands that check their sprite first.
// The methods themselves (position, coupled motion values, image state, paths) are declared with
// CInstance and defined in Instance_Motion.cpp.
#pragma once

#include <cstdint>

class CInstance;

// SetSpriteIndex when the sprite exists; otherwise the runtime error
// "Setting instance to non-existing sprite: " with the number.
void Command_SetSprite(CInstance* instance, int32_t sprite);
// Rounds to the nearest integer when within 0.0001 of it (halves to even); never gives -0.
float SnapToInteger(float value);
