/*
 * Turns native numbers and texts into script values and applies them to containers found by
 * integer handle. Most map adders pass a small lambda to AddChecked, AddLocked or TryAdd, which
 * take the lock, look the map up, build a KeyValue, let the lambda fill its value and add the pair
 * if the key is absent. The three differ in how they answer a missing map. Maps made from lists of
 * entries are filled first and get their handle last, through Publish.
 */
#include "ds/DS_Locked.h"

#include "ds/DS_Handles.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Queue.h"
#include "vm/VM_Errors.h"

int32_t g_AsyncLoad = -1;
int32_t g_EventData = -1;

namespace {

constexpr const char* kNoSuchStructure = "Data structure with index does not exist.";

template <typename T>
T* Require(DsHandlePool<T>& pool, int32_t handle) {
    T* c = pool.Get(handle);
    // The null is still returned after the error is raised, so a caller that uses the container
    // tests for it first.
    if (!c) RaiseRuntimeError("%s", kNoSuchStructure);
    return c;
}

// A string key built from the text, released with the scope.
struct KeyValue {
    // Both records start as undefined because the setters below and the destructor free whatever a
    // record holds, which must be a valid value from the start.
    RValue key{{0}, 0, VALUE_UNDEFINED};
    RValue value{{0}, 0, VALUE_UNDEFINED};
    explicit KeyValue(const char* text) { RValue_SetString(&key, text ? text : ""); }
    ~KeyValue() {
        // Released whether or not the pair was added: the map stores key and value into a node of
        // its own.
        RValue_Free(&key);
        RValue_Free(&value);
    }
    KeyValue(const KeyValue&) = delete;
    KeyValue& operator=(const KeyValue&) = delete;
};

bool AddTo(CDS_Map* map, KeyValue& kv) { return map->Add(&kv.key, &kv.value); }

void SetReal(RValue& v, double real) {
    RValue_Free(&v);
    v.val = real;
    v.flags = 0;
    v.kind = VALUE_REAL;
}
void SetInt64(RValue& v, int64_t n) {
    RValue_Free(&v);
    v.v64 = n;
    v.flags = 0;
    v.kind = VALUE_INT64;
}
void SetBool(RValue& v, bool on) {
    RValue_Free(&v);
    // A bool is kept in the double member, as 1.0 or 0.0, which is where the map's key
    // classification reads it.
    v.val = on ? 1.0 : 0.0;
    v.flags = 0;
    v.kind = VALUE_BOOL;
}

// The raising add forms: the map checked under the lock, then the pair added when absent.
template <typename Fill>
void AddChecked(int32_t map, const char* key, Fill fill) {
    // Declared before the KeyValue and so destroyed after it: the key and value are released while
    // the lock is still held.
    DsLockScope lock;
    CDS_Map* m = Require(g_DsMaps, map);
    if (!m) return;
    KeyValue kv(key);
    fill(kv.value);
    AddTo(m, kv);
}

// The Locked forms: the map is the caller's own; the answer is the add's.
template <typename Fill>
bool AddLocked(int32_t map, const char* key, Fill fill) {
    DsLockScope lock;
    CDS_Map* m = g_DsMaps.Get(map);
    if (!m) return false;
    KeyValue kv(key);
    fill(kv.value);
    return AddTo(m, kv);
}

// The Try forms: no error for a null key or a missing map; true whenever the map exists.
template <typename Fill>
bool TryAdd(int32_t map, const char* key, Fill fill) {
    DsLockScope lock;
    CDS_Map* m = g_DsMaps.Get(map);
    if (!m || !key) return false;
    KeyValue kv(key);
    fill(kv.value);
    AddTo(m, kv);
    return true;
}

void FillEntry(CDS_Map* map, const char* key, double real, const char* text) {
    // An entry without a key has nothing to be found by; it is passed over rather than read.
    if (key) map->AddNameValue(key, real, text);
}

// Stores a map built outside the lock in the lowest free slot.
int32_t Publish(CDS_Map* map) {
    DsLockScope lock;
    return g_DsMaps.Add(map);
}

// The queue of a handle by the queue builtins' rule, once the negative handles are set aside.
CDS_Queue* QueueOf(int32_t queue) { return Require(g_DsQueues, queue); }

}  // namespace

// ---- maps ----

int32_t DsMap_Create() { return Publish(new CDS_Map(kDsMapDefaultBuckets)); }

int32_t DsMap_CreateFromListV(int32_t count, va_list entries) {
    // Nobody else can reach the map before its slot is filled, so it is built without the lock.
    CDS_Map* map = new CDS_Map(kDsMapDefaultBuckets);
    for (int32_t i = 0; i < count; ++i) {
        // The three arguments are read in separate statements because the order in which a call
        // evaluates its arguments is not fixed. They are read even when the key is null, so that
        // the next entry starts at the right place.
        const char* key = va_arg(entries, const char*);
        const double real = va_arg(entries, double);
        const char* text = va_arg(entries, const char*);
        FillEntry(map, key, real, text);
    }
    return Publish(map);
}

int32_t DsMap_CreateFromList(int32_t count, ...) {
    va_list entries;
    va_start(entries, count);
    const int32_t handle = DsMap_CreateFromListV(count, entries);
    va_end(entries);
    return handle;
}

int32_t DsMap_CreateFromEntries(const DsMapListEntry* entries, int32_t count) {
    CDS_Map* map = new CDS_Map(kDsMapDefaultBuckets);
    // A null array gives an empty map whatever the count.
    for (int32_t i = 0; i < count && entries; ++i)
        FillEntry(map, entries[i].key, entries[i].real, entries[i].text);
    return Publish(map);
}

void DsMap_AddReal(int32_t map, const char* key, double value) {
    AddChecked(map, key, [value](RValue& v) { SetReal(v, value); });
}

void DsMap_AddInt(int32_t map, const char* key, int32_t value) {
    AddChecked(map, key, [value](RValue& v) { SetReal(v, double(value)); });
}

void DsMap_AddInt64(int32_t map, const char* key, int64_t value) {
    // Kept as an int64 because a double is exact only up to 2^53: 9007199254740993 would come back
    // as 9007199254740992.
    AddChecked(map, key, [value](RValue& v) { SetInt64(v, value); });
}

void DsMap_AddString(int32_t map, const char* key, const char* value) {
    AddChecked(map, key, [value](RValue& v) { RValue_SetString(&v, value ? value : ""); });
}

void DsMap_AddList(int32_t map, const char* key, int32_t list) {
    DsLockScope lock;
    CDS_Map* m = Require(g_DsMaps, map);
    if (!m) return;
    // Checked before the pair is built, so a bad list handle leaves the map unchanged.
    if (!g_DsLists.Get(list)) {
        RaiseRuntimeError("Invalid list index for value");
        return;
    }
    KeyValue kv(key);
    SetReal(kv.value, double(list));
    kv.value.kind |= kDsMarkList;
    // When the key is already present the add does nothing, and this map does not become the
    // list's owner.
    AddTo(m, kv);
}

bool DsMap_AddRealLocked(int32_t map, const char* key, double value) {
    return AddLocked(map, key, [value](RValue& v) { SetReal(v, value); });
}

bool DsMap_AddStringLocked(int32_t map, const char* key, const char* value) {
    return AddLocked(map, key, [value](RValue& v) { RValue_SetString(&v, value ? value : ""); });
}

bool DsMap_AddInt64Locked(int32_t map, const char* key, int64_t value, int32_t) {
    return AddLocked(map, key, [value](RValue& v) { SetInt64(v, value); });
}

bool DsMap_TryAddReal(int32_t map, const char* key, double value) {
    return TryAdd(map, key, [value](RValue& v) { SetReal(v, value); });
}

bool DsMap_TryAddBool(int32_t map, const char* key, bool value) {
    return TryAdd(map, key, [value](RValue& v) { SetBool(v, value); });
}

void DsMap_Clear(int32_t map) {
    DsLockScope lock;
    if (CDS_Map* m = Require(g_DsMaps, map)) m->Clear();
}

void DsMap_Destroy(int32_t map) {
    DsLockScope lock;
    // Tests the table's range rather than the slot: with a count of 4, handles -1 and 4 raise,
    // while 2 goes on even if its slot is empty.
    if (map < 0 || map >= g_DsMaps.count) {
        RaiseRuntimeError("%s", kNoSuchStructure);
        return;
    }
    DsMap_DestroyHandle(map);
}

CDS_Map* DsMap_Get(int32_t map) {
    // The lock ends with the lookup, so the caller must make sure the map outlives its use of the
    // pointer.
    DsLockScope lock;
    return g_DsMaps.Get(map);
}

// ---- lists ----

int32_t DsList_Create() {
    DsLockScope lock;
    return g_DsLists.Add(new CDS_List);
}

void DsList_AddInt64(int32_t list, int64_t value) {
    CDS_List* l = Require(g_DsLists, list);
    if (!l) return;
    // An int64 owns nothing, so unlike the text in DsQueue_Enqueue this record needs no release
    // after the add.
    RValue v{{0}, 0, VALUE_UNDEFINED};
    SetInt64(v, value);
    l->Add(&v);
}

void DsList_AddMap(int32_t list, int32_t map) {
    DsLockScope lock;
    CDS_List* l = Require(g_DsLists, list);
    if (!l) return;
    RValue v{{0}, 0, VALUE_UNDEFINED};
    SetReal(v, double(map));
    l->Add(&v);
    if (RValue* last = l->GetItem(l->Size() - 1)) last->kind |= kDsMarkMap;
}

void DsList_Clear(int32_t list) {
    DsLockScope lock;
    if (CDS_List* l = Require(g_DsLists, list)) l->Clear();
}

CDS_List* DsList_Get(int32_t list) { return Require(g_DsLists, list); }

// ---- queues ----

int32_t DsQueue_Create() { return g_DsQueues.Add(new CDS_Queue); }

void DsQueue_Enqueue(int32_t queue, int32_t count, ...) {
    if (queue < 0) return;
    CDS_Queue* q = QueueOf(queue);
    if (!q) return;
    va_list pairs;
    va_start(pairs, count);
    for (int32_t i = 0; i < count; ++i) {
        // Both halves of a pair are read whichever one is used, or the next pair would start in
        // the wrong place. The number must be passed as a double: an int argument would be misread
        // here.
        const double real = va_arg(pairs, double);
        const char* text = va_arg(pairs, const char*);
        RValue v{{0}, 0, VALUE_UNDEFINED};
        if (text)
            RValue_SetString(&v, text);
        else
            SetReal(v, real);
        q->Enqueue(&v);
        // Each turn builds a new record, so a text made for this one is released before the next.
        RValue_Free(&v);
    }
    va_end(pairs);
}

void DsQueue_Dequeue(int32_t queue, RValue* out) {
    if (queue < 0 || !out) return;
    CDS_Queue* q = QueueOf(queue);
    if (!q) return;
    // The old content is freed first, so out must hold a valid value on entry. This happens only
    // once the queue is found; a bad handle leaves out unchanged.
    RValue_Free(out);
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    if (RValue* head = q->Dequeue()) RValue_Copy(out, head);
}

int32_t DsQueue_Size(int32_t queue) {
    if (queue < 0) return 0;
    CDS_Queue* q = QueueOf(queue);
    return q ? q->Size() : 0;
}
