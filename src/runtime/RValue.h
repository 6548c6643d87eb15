// The script value record and its three rules: which kinds hold a reference, how a copy takes one
// and how a release gives it back. Every script instruction copies and releases values, so the
// common paths are inline here: one shift-and-mask on the kind, no lock, no call for numbers and
// strings. Invariants: an RValue is 16 bytes (extensions see the same layout); the kind's high 8
// bits travel with every copy; a copy takes its new reference before it drops the old one, so a
// value copied onto itself stays valid. Included everywhere: keep it free of heavy headers.
#pragma once

#include <atomic>
#include <cstdint>

class KQObjectBase;
class RefDynamicArrayOfRValue;
struct RefString;

// Kinds (low 24 bits of the kind word).
enum RValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_VEC44 = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_UNSET = 0x00FFFFFF,
};

inline constexpr uint32_t kKindMask = 0x00FFFFFF;
inline constexpr uint32_t kRefKindBits = 0x46;     // string, array, struct
inline constexpr uint32_t kTracedKindBits = 0x844; // array, struct, accessor

// Flags word.
enum RValueFlags : uint32_t {
    RVFLAG_ENUMERABLE = 1,
    RVFLAG_CONFIGURABLE = 2,
    RVFLAG_WRITABLE = 4,
    RVFLAG_OWNED = 8,
    // A ptr value the machine made to point at an array element (multi-dimensional access):
    // only such values are ever read or written through as cells.
    RVFLAG_CELL_REF = 0x100,
};

// Objects deleted through an owning ptr value (flag 8) derive from this.
class RValueOwnedObject {
public:
    virtual ~RValueOwnedObject() = default;
};

struct RValue {
    union {
        double val;
        int32_t v32;
        int64_t v64;
        void* ptr;
        RefString* pRefString;
        RefDynamicArrayOfRValue* pRefArray;
        KQObjectBase* pObj;
        RValueOwnedObject* pOwned;
    };
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "RValue is a 16-byte record");

inline uint32_t RValue_Kind(const RValue* v) { return v->kind & kKindMask; }

// The reference test: the whole kind word modulo 32 against the mask 0x46.
inline bool RValue_IsRefKind(uint32_t kindWord) { return (kRefKindBits >> (kindWord & 31)) & 1; }
// Collector-traced kinds: array, struct, accessor (low 24 bits).
inline bool RValue_IsTracedKind(uint32_t kindWord) {
    uint32_t k = kindWord & kKindMask;
    return k < 32 && ((kTracedKindBits >> k) & 1);
}

// ---- Strings ------------------------------------------------------------------------------------

// The payload of a string value, and who may change its count. The count word holds one of:
// - a plain count (1 to kRefStringAtomic - 1): the record is its maker thread's. Only that thread
//   copies or releases values holding it, so a step is a load and a store, no locked instruction.
//   Records made on the machine's thread (the one that runs scripts: RefString_SetMachineThread)
//   start so. Every other thread keeps its hands off their counts: the collector thread hands the
//   string releases of what it sweeps back to the machine's thread (GCDeferredRelease), and the
//   collector's work in the machine thread's wait runs while that thread sleeps on it.
// - kRefStringAtomic plus the count: the record may be copied or released on several threads, and
//   every step is an atomic read-modify-write. Records made on any other thread start so (a
//   service filling a map on its own thread), and a plain one becomes so when its own thread
//   hands it where another may reach it (RefString_Share: a value stored into a ds container,
//   which services fill and read under their lock). A shared record never turns plain again.
// - kRefStringSharedCount or more: a never-freed shared record; no step changes it.
// The mode is read with the count in one relaxed load, and only the record's own thread turns a
// plain record shared, so a thread reading a shared mode never races a plain step.
struct RefString {
    char* m_pText;
    std::atomic<int32_t> m_refCount;
    int32_t m_length;

    const char* Text() const { return m_pText; }
    int32_t Length() const { return m_length; }
    // The number of references (the mode bit left out). A count of 1 read by the holder of that
    // reference is final: nobody else holds one to add to it.
    int32_t RefCount() const;
};
static_assert(sizeof(RefString) == 16, "RefString is a 16-byte record");
static_assert(sizeof(std::atomic<int32_t>) == 4, "the count keeps the layout of an int32");

// The count of the shared records (the empty text and the one-character texts, never freed):
// taking or giving back a reference to one leaves it as it is, so reading a text a character at a
// time costs no atomic step. No other record comes near it.
inline constexpr int32_t kRefStringSharedCount = 1 << 30;
// The mode bit of a record whose count several threads may change (see RefString).
inline constexpr int32_t kRefStringAtomic = 1 << 29;

inline int32_t RefString::RefCount() const {
    const int32_t c = m_refCount.load(std::memory_order_acquire);
    return c >= kRefStringAtomic && c < kRefStringSharedCount ? c - kRefStringAtomic : c;
}

// The thread whose new records start with a plain count: the thread that runs scripts calls it
// once before it makes any (the process's first thread is the default). Records made on other
// threads start shared.
void RefString_SetMachineThread();
// Whether new records made on the calling thread start with a plain count.
bool RefString_MakesPlainCounts();
// Turns a record shared (see RefString) before its thread hands it where another thread may copy
// or release it; a shared or never-freed record, or null, is left as it is. Only the thread that
// owns a plain record may call this on it.
inline void RefString_Share(RefString* s) {
    if (!s) return;
    const int32_t c = s->m_refCount.load(std::memory_order_relaxed);
    if (c > 0 && c < kRefStringAtomic) s->m_refCount.store(c + kRefStringAtomic, std::memory_order_release);
}

// New record with count 1 holding a copy of the text (null text: null text, length 0). The empty
// text and one-character ASCII texts (bytes 1 to 127) are not made: every request gets the same
// shared record, whose count starts so high that releases never bring it to zero (never freed).
RefString* RefString_Create(const char* text);
RefString* RefString_CreateLen(const char* text, int32_t length);
// New record holding `aLength` bytes of a then `bLength` bytes of b (shared records as above).
RefString* RefString_CreateJoined(const char* a, int32_t aLength, const char* b, int32_t bLength);
// Appends `length` bytes of `text` to the string where its text lies, grown when it must be, when
// the caller holds its only reference (a text no one else can see change); false, with the string
// as it was, otherwise or when the joined text would be too long or no memory is left. A short
// text that has outgrown its record's block is left for the caller to join into a new record
// (false): its text then stays beside its record, one cache line for the both of them.
bool RefString_AppendInPlace(RefString* s, const char* text, int32_t length);
// New record with count 1 and room for a text of `length` bytes, the 0 after them written, for
// the caller to fill (never a shared record); null when it cannot be made. The records made from
// texts (above) and these hold their text in their own block, after the record.
RefString* RefString_MakeRoom(int32_t length);
// Whether a record's text lies in its own block, after it. A record over an adopted text has a
// block larger than itself, so no other block starts where such a text would lie.
inline bool RefString_TextInline(const RefString* s) { return s->m_pText == reinterpret_cast<const char*>(s + 1); }
// New record with count 1 that takes over `text`, a MemAlloc'd block holding `length` bytes and
// a 0 after them (freed with the record); null, with the text freed, when the record cannot be made.
RefString* RefString_Adopt(char* text, int32_t length);
// The shared record of the empty text (length 0) or of one ASCII character (length 1, bytes 1 to
// 127), with a reference added; null for any other text.
RefString* RefString_Shared(const char* text, int32_t length);
// Frees text and record; called by the release that drops the last reference.
void RefString_Destroy(RefString* s);
// The shared records themselves: [0] the empty text, [c] the one-character text c (1 to 127).
struct RefStringSharedRecords {
    RefString records[128];
};
extern RefStringSharedRecords g_RefStringShared;
// RefString_Shared's record for the character c (1 to 127; 0: the empty text), without a call:
// references to it are not counted.
inline RefString* RefString_SharedChar(uint32_t c) { return &g_RefStringShared.records[c & 0x7F]; }

// The record a value holding `s` should hold from now on: `s` itself, or a record of the same text
// kept in a small table of texts stored where they stay (elements of arrays), so that a thousand
// equal names built apart share one record, and a sort or a search that reads them touches one
// cache line where it touched a thousand. The caller's reference moves: where another record is
// returned, it has a reference added and `s` one given back (freed if that was its last). Only
// short texts of a plain count (the machine's thread) are looked up; others come back as they are.
// The table holds a reference to each record in it (at most kRefStringTableSize of them), so a
// record in it is never appended to in place, as any record held twice.
inline constexpr uint32_t kRefStringTableSize = 1024;
inline constexpr int32_t kRefStringTableLongest = 32;
RefString* RefString_Tabled(RefString* s);
// Gives back the table's references (the machine's end; tests).
void RefString_ClearTable();

// The release of a shared record (the atomic steps), out of line.
void RefString_ReleaseShared(RefString* s);

// The store of a plain step. Under ThreadSanitizer it is a plain access, so that two threads
// stepping one plain count (a record reaching a thread that is not its own) are reported.
inline void RefString_PlainStore(RefString* s, int32_t c) {
#if defined(__SANITIZE_THREAD__)
    *reinterpret_cast<volatile int32_t*>(&s->m_refCount) = c;
#else
    s->m_refCount.store(c, std::memory_order_relaxed);
#endif
}

inline void RefString_AddRef(RefString* s) {
    const int32_t c = s->m_refCount.load(std::memory_order_relaxed);
    if (c < kRefStringAtomic) [[likely]] {
        // The record's own thread, the only one changing this count: no locked step.
        RefString_PlainStore(s, c + 1);
        return;
    }
    if (c >= kRefStringSharedCount) return;
    s->m_refCount.fetch_add(1, std::memory_order_relaxed);
}

// Drops one reference; a record whose count is already 0 or below (or a never-freed one) is left
// alone.
inline void RefString_Release(RefString* s) {
    const int32_t c = s->m_refCount.load(std::memory_order_relaxed);
    if (c < kRefStringAtomic) [[likely]] {
        if (c == 1) {
            RefString_PlainStore(s, 0);
            RefString_Destroy(s);
        } else if (c > 1) {
            RefString_PlainStore(s, c - 1);
        }
        return;
    }
    if (c < kRefStringSharedCount) RefString_ReleaseShared(s);
}

// The string lock ("MemoryManagerMutex", separate from the allocator's): recursive, created at
// start-up or on first use. Releases no longer need it; code that walks strings across threads may.
void RefString_InitLock();
void RefString_Lock();
void RefString_Unlock();

// ---- Owner stack --------------------------------------------------------------------------------
// The top names the container the running code stores into, for write barriers. It keeps nothing
// alive and the collector does not scan it. Main thread only.

extern KQObjectBase** g_GCRootStack;
extern int32_t g_GCRootCount;
extern int32_t g_GCRootCapacity;

void GCRootStack_Grow();
inline void GCPushRoot(KQObjectBase* obj) {
    if (g_GCRootCount == g_GCRootCapacity) {
        GCRootStack_Grow();
        if (g_GCRootCount == g_GCRootCapacity) return;  // out of memory, already reported
    }
    g_GCRootStack[g_GCRootCount++] = obj;
}
inline void GCPopRoots(int n) {
    if (n <= 0) return;
    g_GCRootCount = n >= g_GCRootCount ? 0 : g_GCRootCount - n;
}
inline void GCPopOneRoot() { GCPopRoots(1); }
inline KQObjectBase* GCTopRoot() { return g_GCRootCount > 0 ? g_GCRootStack[g_GCRootCount - 1] : nullptr; }

// Pushes an owner for the scope's lifetime.
class GCOwnerScope {
public:
    explicit GCOwnerScope(KQObjectBase* owner) { GCPushRoot(owner); }
    ~GCOwnerScope() { GCPopOneRoot(); }
    GCOwnerScope(const GCOwnerScope&) = delete;
    GCOwnerScope& operator=(const GCOwnerScope&) = delete;
};

// The collector's barrier (container, stored object); either may be null. Defined by the collector.
void GCWriteBarrier(KQObjectBase* container, KQObjectBase* obj);

// The element that the innermost owner's store writes, when that owner is an array written at an
// index (GCItemOwnerScope): the barrier then notes the element's card of a large old array
// instead of remembering the whole array. `depth` is the owner stack's depth the note is for.
struct GCItemStore {
    KQObjectBase* array;
    int32_t index;
    int32_t depth;
};
extern GCItemStore g_GCItemStore;

// Pushes an array as the owner of a store into its element `index` for the scope's lifetime.
class GCItemOwnerScope {
public:
    GCItemOwnerScope(KQObjectBase* array, int32_t index) : m_saved(g_GCItemStore) {
        GCPushRoot(array);
        g_GCItemStore = GCItemStore{array, index, g_GCRootCount};
    }
    ~GCItemOwnerScope() {
        GCPopOneRoot();
        g_GCItemStore = m_saved;
    }
    GCItemOwnerScope(const GCItemOwnerScope&) = delete;
    GCItemOwnerScope& operator=(const GCItemOwnerScope&) = delete;

private:
    GCItemStore m_saved;
};

// Process-wide owner stamp that an unowned array takes when a value referring to it is copied or
// released; set by the virtual machine.
extern int64_t CurrentArrayOwner;

// ---- Copy and release ---------------------------------------------------------------------------

// Slow halves of the reference rules (arrays, owned pointers).
void RValue_AddRefArray(RefDynamicArrayOfRValue* array);
void RValue_ReleaseArray(RefDynamicArrayOfRValue* array);
void RValue_DeleteOwned(RValue* v);

// Reference step for a payload of the given kind word (its low 24 bits choose).
inline void RValue_TakeReference(uint32_t kindWord, void* p) {
    if (!p) return;
    switch (kindWord & kKindMask) {
        case VALUE_STRING: RefString_AddRef(static_cast<RefString*>(p)); break;
        case VALUE_ARRAY: RValue_AddRefArray(static_cast<RefDynamicArrayOfRValue*>(p)); break;
        case VALUE_OBJECT: {
            KQObjectBase* owner = GCTopRoot();
            if (owner) GCWriteBarrier(owner, static_cast<KQObjectBase*>(p));
            break;
        }
        default: break;
    }
}

// The reference step of a copy: takes the pointer of a reference kind from the source into the
// destination and adds its reference. Kind and flags are the caller's.
inline void RValue_AddRef(RValue* dst, const RValue* src) {
    dst->ptr = src->ptr;
    RValue_TakeReference(src->kind, src->ptr);
}
inline void RValue_AddRefCopy(RValue* dst, const RValue* src) { RValue_AddRef(dst, src); }

// Releases the reference a value holds, or deletes the object of an owning ptr value. The kind is
// left as it was: callers overwrite it.
inline void RValue_Free(RValue* v) {
    const uint32_t k = v->kind & kKindMask;
    if (k == VALUE_STRING) {
        if (v->pRefString) RefString_Release(v->pRefString);
        v->pRefString = nullptr;
    } else if (k == VALUE_ARRAY) {
        if (v->pRefArray) RValue_ReleaseArray(v->pRefArray);
    } else if (k == VALUE_PTR) {
        if ((v->flags & RVFLAG_OWNED) && v->ptr) RValue_DeleteOwned(v);
    }
}

// The full copy. Safe when dst == src: the new reference is taken before the old one goes.
inline void RValue_Copy(RValue* dst, const RValue* src) {
    const uint32_t kind = src->kind;
    const uint32_t flags = src->flags;
    void* const p = src->ptr;  // the whole 8-byte payload
    if (RValue_IsRefKind(kind)) RValue_TakeReference(kind, p);
    if (RValue_IsRefKind(dst->kind)) RValue_Free(dst);
    dst->ptr = p;
    dst->flags = flags;
    dst->kind = kind;
}

// Releases and leaves the value undefined.
inline void RValue_FreeAndUndefine(RValue* v) {
    RValue_Free(v);
    v->kind = VALUE_UNDEFINED;
}

// Value makers (the previous content is released first).
inline void RValue_SetReal(RValue* v, double d) {
    RValue_Free(v);
    v->val = d;
    v->flags = 0;
    v->kind = VALUE_REAL;
}
inline void RValue_SetUndefined(RValue* v) {
    RValue_Free(v);
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}
// A fresh undefined value (nothing to free).
inline RValue RValue_Undefined() {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    return v;
}
// A new string copied from the text (null gives a string record with null text).
void RValue_SetString(RValue* v, const char* text);
// A struct value (with the owner stack's barrier as in a copy).
void RValue_SetObject(RValue* v, KQObjectBase* obj);

// The printed name of a value's kind ("method" for a struct whose object is a function object).
const char* KindName(const RValue* v);
