// Out-of-line halves of the value rules: string records, the string lock, the owner stack's
// growth, the array reference steps and kind names.
#include "runtime/RValue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "runtime/Object.h"

KQObjectBase** g_GCRootStack = nullptr;
int32_t g_GCRootCount = 0;
GCItemStore g_GCItemStore = {nullptr, 0, -1};
int32_t g_GCRootCapacity = 0;
int64_t CurrentArrayOwner = 0;

namespace {
Mutex* g_pRefStringLock = nullptr;

// The shared records: [0] the empty text, [c] the character c. Their counts stay at
// kRefStringSharedCount (references to them are not counted), so no release frees one. Made at
// compile time, ready before any thread runs.
constexpr int32_t kSharedCount = kRefStringSharedCount;
struct SharedTexts {
    char bytes[128][2];
    constexpr SharedTexts() : bytes{} {
        for (int c = 0; c < 128; ++c) bytes[c][0] = char(c);
    }
};
constinit SharedTexts g_sharedTexts{};
template <size_t... I>
constexpr RefStringSharedRecords MakeShared(std::index_sequence<I...>) {
    return RefStringSharedRecords{{RefString{g_sharedTexts.bytes[I], kSharedCount, I == 0 ? 0 : 1}...}};
}
}  // namespace

constinit RefStringSharedRecords g_RefStringShared = MakeShared(std::make_index_sequence<128>{});

RefString* RefString_Shared(const char* text, int32_t length) {
    if (!text || length > 1 || length < 0) return nullptr;
    const uint32_t c = length == 0 ? 0 : uint8_t(text[0]);
    if (length == 1 && (c == 0 || c >= 128)) return nullptr;
    return &g_RefStringShared.records[c];  // (its count never changes)
}

namespace {
// Whether records made on this thread start with a plain count: -1 until the thread first asks.
thread_local int8_t t_plainCounts = -1;

// The count a new record starts with on the calling thread (see RefString).
inline int32_t FreshCount() {
    if (t_plainCounts < 0) [[unlikely]]
        t_plainCounts = RefString_MakesPlainCounts() ? 1 : 0;
    return t_plainCounts ? 1 : kRefStringAtomic + 1;
}
}  // namespace

bool RefString_MakesPlainCounts() {
    // The machine runs scripts on the process's first thread (its id is the process's).
    return pid_t(syscall(SYS_gettid)) == getpid();
}

void RefString_ReleaseShared(RefString* s) {
    int32_t c = s->m_refCount.load(std::memory_order_relaxed);
    do {
        if (c <= kRefStringAtomic || c >= kRefStringSharedCount) return;
    } while (!s->m_refCount.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel, std::memory_order_relaxed));
    if (c == kRefStringAtomic + 1) RefString_Destroy(s);
}

RefString* RefString_MakeRoom(int32_t length) {
    if (length < 0) return nullptr;
    auto* s = static_cast<RefString*>(MemAlloc(sizeof(RefString) + uint64_t(length) + 1, MEM_SITE, false));
    if (!s) return nullptr;
    new (&s->m_refCount) std::atomic<int32_t>(FreshCount());
    s->m_pText = reinterpret_cast<char*>(s + 1);
    s->m_pText[length] = 0;
    s->m_length = length;
    return s;
}

RefString* RefString_CreateLen(const char* text, int32_t length) {
    if (RefString* shared = RefString_Shared(text, length)) return shared;
    if (!text || length < 0) return RefString_Adopt(nullptr, 0);
    RefString* s = RefString_MakeRoom(length);
    if (s) std::memcpy(s->m_pText, text, size_t(length));
    return s;
}

RefString* RefString_CreateJoined(const char* a, int32_t aLength, const char* b, int32_t bLength) {
    if (aLength == 0) return RefString_CreateLen(b, bLength);
    if (bLength == 0) return RefString_CreateLen(a, aLength);
    const int64_t length = int64_t(aLength) + bLength;
    if (length > INT32_MAX - 1) return RefString_Adopt(nullptr, 0);
    RefString* s = RefString_MakeRoom(int32_t(length));
    if (!s) return nullptr;
    std::memcpy(s->m_pText, a, size_t(aLength));
    std::memcpy(s->m_pText + aLength, b, size_t(bLength));
    return s;
}

namespace {
// Texts up to this many bytes (the 0 included) are not moved out of their record's block to grow.
constexpr uint64_t kJoinBelow = 256;
}  // namespace

bool RefString_AppendInPlace(RefString* s, const char* text, int32_t length) {
    if (!s || !s->m_pText || s->RefCount() != 1) return false;
    const int64_t la = s->m_length, lb = length;
    if (la + lb > INT32_MAX - 1) return false;
    const uint64_t needed = uint64_t(la + lb + 1);
    char* at = s->m_pText;
    // A text in the record's block has the rest of that block; it moves to a block of its own
    // when it outgrows it. A block made for a growing text has room for half as much again (a
    // large block holds no more than it was asked for), so that a text built by appending to it
    // again and again moves a number of times that grows with the log of its length.
    const bool inBlock = RefString_TextInline(s);
    if ((inBlock ? MemUsableSize(s) - sizeof(RefString) : MemUsableSize(at)) < needed) {
        // A short text is cheaper to join into a new record (the caller's way) than to part from
        // its record: names and labels built piece by piece stay one block each.
        if (inBlock && needed <= kJoinBelow) return false;
        const uint64_t room = std::min<uint64_t>(needed + needed / 2, uint64_t(INT32_MAX));
        char* grown = inBlock ? static_cast<char*>(MemAlloc(room, MEM_SITE, false))
                              : static_cast<char*>(MemReallocUncleared(at, room, MEM_SITE));
        if (!grown) return false;  // the old block stays the string's
        if (inBlock) std::memcpy(grown, at, size_t(la));
        at = grown;
        s->m_pText = at;
    }
    if (lb) std::memcpy(at + la, text, size_t(lb));
    at[la + lb] = 0;
    s->m_length = int32_t(la + lb);
    return true;
}

RefString* RefString_Adopt(char* text, int32_t length) {
    // A block one byte larger than the record: no other block starts where an inline text would.
    auto* s = static_cast<RefString*>(MemAlloc(sizeof(RefString) + 1, MEM_SITE, true));
    if (!s) {
        MemFree(text);
        return nullptr;
    }
    new (&s->m_refCount) std::atomic<int32_t>(FreshCount());
    s->m_pText = text;
    s->m_length = text ? length : 0;
    return s;
}

namespace {
// The table of RefString_Tabled: a text's slot by its hash, one record each, with a reference.
RefString* g_textTable[kRefStringTableSize];

inline uint32_t TextSlot(const char* text, int32_t length) {
    uint32_t h = 2166136261u ^ uint32_t(length);
    for (int32_t i = 0; i < length; ++i) h = (h ^ uint8_t(text[i])) * 16777619u;
    return (h ^ (h >> 15)) & (kRefStringTableSize - 1);
}
}  // namespace

RefString* RefString_Tabled(RefString* s) {
    if (!s || !s->m_pText) return s;
    const int32_t length = s->m_length;
    const int32_t count = s->m_refCount.load(std::memory_order_relaxed);
    // Plain counts only: the record and the table are then the machine thread's. The one-character
    // and empty texts are shared already.
    if (length < 2 || length > kRefStringTableLongest || count <= 0 || count >= kRefStringAtomic) return s;
    RefString*& slot = g_textTable[TextSlot(s->m_pText, length)];
    RefString* held = slot;
    if (held == s) return s;
    if (held && held->m_length == length && std::memcmp(held->m_pText, s->m_pText, size_t(length)) == 0) {
        RefString_AddRef(held);
        RefString_Release(s);
        return held;
    }
    // A new text takes the slot: the one there is given back.
    RefString_AddRef(s);
    slot = s;
    if (held) RefString_Release(held);
    return s;
}

void RefString_ClearTable() {
    for (RefString*& slot : g_textTable) {
        RefString* held = slot;
        slot = nullptr;
        if (held) RefString_Release(held);
    }
}

RefString* RefString_Create(const char* text) {
    return RefString_CreateLen(text, text ? int32_t(std::strlen(text)) : 0);
}

void RefString_Destroy(RefString* s) {
    if (s->m_pText && !RefString_TextInline(s)) MemFree(s->m_pText);
    s->m_pText = nullptr;
    s->m_length = 0;
    MemFree(s);
}

void RefString_InitLock() {
    if (!g_pRefStringLock) g_pRefStringLock = new Mutex("MemoryManagerMutex");
}
void RefString_Lock() {
    RefString_InitLock();
    g_pRefStringLock->Lock();
}
void RefString_Unlock() {
    if (g_pRefStringLock) g_pRefStringLock->Unlock();
}

void GCRootStack_Grow() {
    int32_t cap = g_GCRootCapacity ? g_GCRootCapacity * 2 : 1;
    auto* grown = static_cast<KQObjectBase**>(
        MemRealloc(g_GCRootStack, uint64_t(cap) * sizeof(KQObjectBase*), MEM_SITE));
    if (!grown) return;  // the out-of-memory path has reported; the push below must not run past
    g_GCRootStack = grown;
    g_GCRootCapacity = cap;
}

void RValue_AddRefArray(RefDynamicArrayOfRValue* array) {
    array->IncRef();
    array->ClaimOwner();
    KQObjectBase* owner = GCTopRoot();
    if (owner) GCWriteBarrier(owner, array);
}

void RValue_ReleaseArray(RefDynamicArrayOfRValue* array) { Array_Release(array); }

void RValue_DeleteOwned(RValue* v) { delete v->pOwned; }

void RValue_SetString(RValue* v, const char* text) {
    RValue_Free(v);
    v->pRefString = RefString_Create(text);
    v->flags = 0;
    v->kind = VALUE_STRING;
}

void RValue_SetObject(RValue* v, KQObjectBase* obj) {
    RValue tmp;
    tmp.pObj = obj;
    tmp.flags = 0;
    tmp.kind = VALUE_OBJECT;
    RValue_Copy(v, &tmp);
}

const char* KindName(const RValue* v) {
    switch (v->kind & kKindMask) {
        case VALUE_REAL: return "number";
        case VALUE_STRING: return "string";
        case VALUE_ARRAY: return "array";
        case VALUE_PTR: return "ptr";
        case VALUE_VEC3: return "vec3";
        case VALUE_UNDEFINED: return "undefined";
        case VALUE_OBJECT: return RValue_IsFunctionObject(v) ? "method" : "struct";
        case VALUE_INT32: return "int32";
        case VALUE_VEC4: return "vec4";
        case VALUE_VEC44: return "vec44";
        case VALUE_INT64: return "int64";
        case VALUE_ACCESSOR: return "accessor";
        case VALUE_NULL: return "null";
        case VALUE_BOOL: return "bool";
        case VALUE_ITERATOR: return "iterator";
        default: return "unknown";
    }
}
