// The instances' records outside the instance itself: the process-wide instance-id map, the
// count of instances marked for destruction, the persistent instances carried to the next room,
// the object set-up and the creation codes of each instance, and the destruction of the
// instances a target selects. Main thread only.
#pragma once

#include <cstdint>

#include "platform/Hash.h"

class CCode;
class CInstance;

// The instance-id map (512 buckets, which give its order; its lookups are indexed): the room
// inserts and removes instances, Instance_FindById reads it.
extern CIndexedHash<CInstance> InstanceIdMap;

// Destroys every instance the target selects (here: the instance of an instance id) that is
// neither dead nor deactivated. With events: destroy-begun mark, destroy (1) and clean-up (12)
// events with the instance as self and other, dead mark; a begun destruction is not repeated.
// Without: the clean-up event and the dead mark.
void InstanceDestroyMatching(CInstance* self, CInstance* other, int32_t target, bool withEvents);

// ---- instance destruction and the carried persistent instances ----
// Instances marked for destruction since the last removal point.
extern int32_t g_InstancesMarkedForDestruction;
// Persistent instances carried from the previous room into the next.
struct CarriedInstances {
    CInstance** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
extern CarriedInstances g_CarriedPersistentInstances;
void CarriedInstances_Add(CInstance* instance);
void CarriedInstances_Clear();
bool CarriedInstances_HoldsId(int32_t id);
// The instance side of Room_DeleteInstance: out of the collision index and its object's lists,
// object reference cleared.
void CInstance_RemoveFromLists(CInstance* instance);
// What the instance constructor does for its object: object pointer, sprite, mask, depth, the
// visible, solid and persistent flags, and the object's instance lists.
void CInstance_SetupForObject(CInstance* instance);
// An instance's creation and pre-create code (kept beside it until it carries them).
void CInstance_SetCreationCodes(CInstance* instance, CCode* creation, CCode* preCreate);
CCode* CInstance_GetCreationCode(const CInstance* instance);
CCode* CInstance_GetPreCreateCode(const CInstance* instance);
void CInstance_ForgetCreationCodes(const CInstance* instance);
