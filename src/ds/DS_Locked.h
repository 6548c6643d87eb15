// Maps, lists and queues by handle for native code: the asynchronous events' maps, services that
// fill results on their own threads, and extensions. Keys arrive as zero-terminated texts and
// values as native numbers and texts. The map operations, DsList_Create, DsList_AddMap and
// DsList_Clear hold "DsMutex" from start to end and may be called from any thread; a runtime error
// raised inside releases it. DsList_AddInt64, DsList_Get and the queue operations take no lock:
// the list ones serve the main thread (or a list no other thread touches), the queue ones run
// under their caller's own lock. Lock order everywhere: "HttpMutex" before "DsMutex", never the
// other way round, so nothing here calls into the request queue.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "runtime/RValue.h"

class CDS_List;
class CDS_Map;

// The map of the asynchronous event being run (the scripts' async_load) and of the sequence or
// gesture event being run (event_data); -1 outside one. Main thread only.
extern int32_t g_AsyncLoad;
extern int32_t g_EventData;

// ---- maps ----

// A new empty map of the default 256 buckets.
int32_t DsMap_Create();

// One entry of DsMap_CreateFromList: the value is the text when it is not null, else the real.
struct DsMapListEntry {
    const char* key;
    double real;
    const char* text;
};
// A new map from the count and, per entry, three arguments: key text, double, text or null. The
// first of two equal keys wins; an entry without a key is passed over; a count below 1 gives an
// empty map. The map is built outside the lock and only its slot is taken under "DsMutex".
// Callers pass the reals as doubles (1.0, not 1): the list is read as C varargs.
int32_t DsMap_CreateFromList(int32_t count, ...);
int32_t DsMap_CreateFromListV(int32_t count, va_list entries);
// The same from an array, for native callers that want the types checked.
int32_t DsMap_CreateFromEntries(const DsMapListEntry* entries, int32_t count);

// Add the key with the value when it is absent. A handle that names no map raises "Data structure
// with index does not exist." and adds nothing.
void DsMap_AddReal(int32_t map, const char* key, double value);
void DsMap_AddInt(int32_t map, const char* key, int32_t value);  // stored as a real
void DsMap_AddInt64(int32_t map, const char* key, int64_t value);
void DsMap_AddString(int32_t map, const char* key, const char* value);
// The list handle as a real carrying the owned-list mark; a handle that names no list raises
// "Invalid list index for value".
void DsMap_AddList(int32_t map, const char* key, int32_t list);

// The checked-by-caller forms (extensions, networking pass maps they made): false when the key
// was present, which keeps its value. A handle that names no map answers false as well rather
// than touching memory that is not a map.
bool DsMap_AddRealLocked(int32_t map, const char* key, double value);
bool DsMap_AddStringLocked(int32_t map, const char* key, const char* value);
bool DsMap_AddInt64Locked(int32_t map, const char* key, int64_t value, int32_t unused);

// False for a null key or a handle that names no map, with no error; otherwise the key is added
// when absent (a present key keeps its value) and the answer is true.
bool DsMap_TryAddReal(int32_t map, const char* key, double value);
bool DsMap_TryAddBool(int32_t map, const char* key, bool value);

// Empties the map (owned containers destroyed); a handle that names no map raises.
void DsMap_Clear(int32_t map);
// The ds_map_destroy rule: a handle outside the table raises, an empty slot is passed over.
void DsMap_Destroy(int32_t map);
// The map itself, or null; for reading a map a script passed in.
CDS_Map* DsMap_Get(int32_t map);

// ---- lists ----

int32_t DsList_Create();
// Appends an int64; a handle that names no list raises.
void DsList_AddInt64(int32_t list, int64_t value);
// Appends the map handle as a real and marks that entry as an owned map (ds_list_mark_as_map);
// a list handle that names no list raises, the map handle is not checked.
void DsList_AddMap(int32_t list, int32_t map);
void DsList_Clear(int32_t list);
// The list itself; a handle that names no list raises and answers null.
CDS_List* DsList_Get(int32_t list);

// ---- queues ----

int32_t DsQueue_Create();
// Enqueues `count` pairs (double, text or null) read from the varargs: the text when it is not
// null, else the double. A negative handle does nothing; another that names no queue raises.
void DsQueue_Enqueue(int32_t queue, int32_t count, ...);
// The head value into `out` (undefined when the queue is empty); a negative handle leaves `out`
// as it is; another that names no queue raises.
void DsQueue_Dequeue(int32_t queue, RValue* out);
// The entry count; 0 for a negative handle; another that names no queue raises.
int32_t DsQueue_Size(int32_t queue);
