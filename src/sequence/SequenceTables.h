// The process-wide tables of sequences, sequence instances and animation curves, and the map from
// track ids to tracks. An object's index is its slot; creation takes the lowest free slot (the
// table doubling from 1 when full), so removing an object leaves the other indices alone and the
// next creation reuses the slot. While the collector is on, a table's hold on an object is the
// keep-alive container; removal only drops that hold. Main thread only.
#pragma once

#include <cstdint>

#include "sequence/SequenceObjects.h"

struct CRoom;

struct SequenceManager {
    CSequence** sequences = nullptr;
    CSequenceInstance** instances = nullptr;
    int32_t sequenceCount = 0;
    int32_t sequenceCapacity = 0;
    int32_t instanceCount = 0;
    int32_t instanceCapacity = 0;

    static CSequence* CreateSequence();
    static CSequence* GetSequence(int32_t index);
    static CSequence* FindSequence(const char* name);
    static bool ContainsSequence(const CSequence* sequence);
    // Empties the sequence's slot. The sequence itself stays while a script may hold it (the
    // collector's once unreachable; kept when the collector is off); its tracks are not touched.
    static void RemoveSequence(CSequence* sequence);
    static CSequenceInstance* NewInstance();
    static CSequenceInstance* GetInstance(int32_t id);
    // Destroys the instances it made that go with it (unlinking the others), frees its emitters,
    // empties its slot and lets it go. Entered again for the same instance: nothing.
    static void DestroyInstance(CSequenceInstance* instance);
    // Runs the event function of the instance's sequence for create (0), destroy (1), clean-up
    // (12) or a step (3, with its kind) with the instance as self; other types do nothing.
    // Makes layer "Sequence" at depth 0 in the room with an unactivated element per listed sequence
    // that exists (defined with the rooms).
    static void AddRoomSequences(CRoom* room, const int32_t* indices, int32_t count);
    static void CallSequenceEvent(CSequenceInstance* instance, int32_t type, int32_t stepKind);
};
extern SequenceManager g_SequenceManager;

// trackId -> track; filled by the track constructor, emptied as tracks go.
CSequenceBaseTrack* TrackIdMap_Find(int32_t trackId);
int32_t TrackIdMap_Count();

struct AnimCurveManager {
    int32_t count = 0;
    int32_t capacity = 0;
    CAnimCurve** curves = nullptr;

    static CAnimCurve* CreateCurve();
    static CAnimCurve* GetCurve(int32_t index);
    static bool Contains(const CAnimCurve* curve);
    // Empties the curve's slot; the curve stays as a removed sequence does.
    static void Remove(CAnimCurve* curve);
    // Takes the curve out of its slot (count lowered); false when no slot holds it. The curve is
    // found by its address alone, never read (an embedded curve that dies in the same collection
    // as its track may be gone when the track lets go of it).
    static bool TakeOut(CAnimCurve* curve);
};
extern AnimCurveManager g_AnimCurveManager;

// The sequence an argument names: a string by sequence name (exactly), a sequence object the table
// still holds, anything else as a sequence index; none when nothing matches (a free slot, "").
struct RValue;
CSequence* SequenceFromArgument(const RValue* arg);
// The track an argument names: a track object, anything else as a track id; none when no track
// has that id.
CSequenceBaseTrack* TrackFromArgument(const RValue* arg);
