// The effect presets behind effect_create_above and effect_create_below: twelve ready-made
// effects in three sizes, drawn into two persistent systems of their own (one behind the
// instances, one in front) from 35 particle types of their own, with speeds and lives scaled so
// that an effect looks the same at any frame rate. The presets own what they made: a type or
// system a script destroyed (and perhaps replaced by one of its own in the same slot) is made
// anew rather than taken over. Main thread only.
#pragma once

#include <cstdint>

// Effect kinds (ef_explosion .. ef_snow) and the number of preset types.
inline constexpr int32_t kEffectKinds = 12;
inline constexpr int32_t kEffectTypeCount = 35;

// Makes the systems and types as needed, then the kind's particles at (x, y) in the above or
// below system; size 0 is small, 2 large, anything else medium. A kind outside 0..11 makes
// nothing more.
void Effect_Create(bool above, int32_t kind, float x, float y, int32_t size, int32_t colour);
void Effect_EnsureResources();
// Empties both systems of their particles (effect_clear and every room start).
void Effect_Clear();
// 30 / the rate the game runs at when both the target and the measured rate pass 30, else 1.
double Effect_FrameScale();
// The type table was emptied: the next effect makes its types again.
void Effect_ForgetTypes();
// No effect system below or above (their particle systems are the particle tables').
void Effect_ForgetSystems();
// The system (-1 before the first effect) and preset type i (-1 before they exist), for tests
// and the resource report.
int32_t Effect_System(bool above);
int32_t Effect_TypeId(int32_t index);
