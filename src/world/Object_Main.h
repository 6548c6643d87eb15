// The object registry and the "OBJT" chunk. Objects are kept in a 512-bucket chained hash by
// object index; the object count is one more than the highest index made, so indices whose record
// is missing stay empty. Loading builds every object, links parents (breaking any parent cycle a
// damaged file could hold), flattens event inheritance and expands collision events to the
// descendants of the object they name; then the internal object is made after the last index.
// CreateColPairs derives the physics world's collision pairs. Main thread only.
#pragma once

#include <cstdint>

class CObject;
class CInstance;
class DataReader;
struct CEvent;

// Empties the registry: object count 0, a new 512-bucket hash.
void Object_Init();
// The chunk walk's entry: chunk body, its size and the data image's first byte. Offsets are
// checked against the loaded image (or, for bytes that are not the loaded image, against the end
// of the chunk); a record that does not fit is reported and makes the result false.
bool OBJT_Load(uint8_t* body, uint32_t size, uint8_t* image);
// The same through the walk's checked reader; throws DataFileError for a record that does not fit.
// The format version comes from the general header.
bool OBJT_Load(const DataReader& chunk);
bool OBJT_LoadVersion(const DataReader& chunk, uint32_t formatVersion);
bool Object_Prepare();
void Object_FreeAll();
// An object record of the loaded file carried the mark: the top bit of its sprite word with bits
// 28 to 30 clear (the debug overlay's version line shows it). Object_Init clears it.
extern bool g_ObjectRecordsMarked;

int32_t Object_Count();
int32_t Object_InternalIndex();
CObject* Object_Get(int32_t index);
bool Object_Exists(int32_t index);
const char* Object_GetName(int32_t index);
int32_t Object_FindByName(const char* name);
// object_add: a new object after the last index, named "__KQInternalObject__<index>".
int32_t Object_Add();
// object_delete: true, also when there was no such object; false, changing nothing, while the
// object has instances (a descendant's instances only leave its lists).
bool Object_Delete(int32_t index);

void Object_SetName(CObject* object, const char* name);
CEvent* Object_GetEvent(CObject* object, int32_t type, int32_t subtype);
bool Object_HasEvent(CObject* object, int32_t type, int32_t subtype);
CEvent* Object_GetOwnEvent(CObject* object, int32_t type, int32_t subtype);
// object_event_clear: removes the object's own event (type, subtype) from it and its heirs, which
// inherit anew; false when the object has no such event of its own. The caller rebuilds the
// per-event object lists.
bool Object_ClearOwnEvent(CObject* object, int32_t type, int32_t subtype);

void Object_LinkParents();
void Object_RemoveInheritedEvents(CObject* object);
void Object_InheritEvents(CObject* object);
void Object_InheritCollisionEvents(CObject* object);
bool Object_IsDescendantOf(const CObject* object, int32_t ancestorIndex);

// Lists the instance last in the object's own list and in the with-descendants lists of the object
// and each ancestor.
void Object_AddInstance(CObject* object, CInstance* instance);
// Takes the instance out of every object list that holds it, through its own places: no search, and
// the lists it joined are the ones it leaves even when its object or a parent changed since. Each
// leaves a hole that the next removal point closes (InstanceList::CompactAll).
void Object_RemoveInstance(CInstance* instance);
void Object_ClearInstanceLists(CObject* object);
void Object_ResetAllInstanceLists();
void Object_MarkForQuery(CObject* object);

// Renews flag 8 of every object and the collision pair set.
void CreateColPairs();
// The pair set: keys larger index × 2^32 + smaller index.
bool ColPairs_Contains(int32_t a, int32_t b);
int32_t ColPairs_Count();
// Calls `visit` with each pair (larger index, smaller index) in the set's table order.
void ColPairs_ForEach(void* context, void (*visit)(void* context, int32_t a, int32_t b));
// Empties the pair set (shutdown of the event lists).
void ColPairs_Clear();

