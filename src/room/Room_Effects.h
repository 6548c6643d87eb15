// Layer effects at room start and end: calls the method ("room_start", "room_end") of the host of
// every effect layer of the room (null: the current one), in the room's list order; with
// `visibleOnly` invisible layers are skipped. The run start, the per-frame step and the layer
// drawing's calls are EffectsManager's (gfx/Effects.h). Main thread only.
#pragma once

struct CRoom;

void Effects_CallLayerEvent(const char* method, CRoom* room, bool visibleOnly);

// The frame step's effect stage: steps the instance of every effect layer of the current room
// once (however many layers share it).
void Effects_StepLayerEffects();
