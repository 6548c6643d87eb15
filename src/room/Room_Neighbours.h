// What the layer system and the rooms call of their neighbours under those neighbours' names: the
// layer effects (room/Room_Effects.cpp) and the builder of a ROOM record's sequence list
// (room/Room_Sequences.cpp). The instances' own records are in world/Instance_Records.h. Main
// thread only.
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

