// The layer builtins: scripts find, list, create, destroy and change the layers of the target room
// (the room chosen with "layer_set_target_room", else the current room), put instances on layers
// and force one drawing depth. Every handler sets its fixed result first, checks its own argument
// count and keeps that result on every failure; a missing room, layer or element is a runtime
// error, a debug-console warning or silence, builtin by builtin. Main thread only.
#pragma once

// Registers the layer builtins in their fixed order (the last registration step of start-up, so
// they take the highest builtin ids).
void InitLayerFunctions();

// What room drawing reads: while the depth is forced every layer draws at the forced depth.
bool Layer_IsDrawDepthForced();
float Layer_GetForcedDrawDepth();
// Back to no forced depth (tests; the state otherwise lives for the whole process).
void Layer_ResetForcedDrawDepth();
