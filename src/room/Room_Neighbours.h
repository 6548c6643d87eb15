// What the layer system and the rooms need from subsystems that are not built yet, under the names
// those subsystems give them: cameras, tile-set timing and the layer and sequence builders of the
// ROOM record. Each is the least working code
// (src/standins/Room_Neighbours.cpp); when the real one lands, its entry here and there goes away
// and callers do not change. The instances' own records are in
// world/Instance_Records.h. Main thread only.
#pragma once

#include <cstdint>

#include "platform/Hash.h"

class CCode;
class DataReader;
struct CRoom;
struct RoomView;

class CInstance;
struct CLayer;

// Whether a layer's effect value is an effect instance (defined with the layer effects).
struct RValue;
bool LayerEffect_IsInstance(const RValue* value);
// Calls the method ("layer_begin" / "layer_end") of the effect host of a layer's effect value
// with the layer id (an int32) as its one argument; nothing without an effect host.
void LayerEffect_CallMethod(const RValue* value, const char* method, int32_t layerId);


// ---- layer and sequence builders of the ROOM record ----
void SequenceManager_AddRoomSequences(CRoom* room, const DataReader& chunk, uint32_t sequenceListOffset);

