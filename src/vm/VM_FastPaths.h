// The common cases of the hottest instructions, written once and used both by their handlers and
// by the fast loop, which runs them inline without a call. Each helper either does exactly what
// the handler's general path would do for the operands it accepts, or reports false and leaves
// the stack untouched so that the caller takes the general path.
// Invariants: nothing here reads the program counter or raises, except that the element store's
// growth allocates (an exhausted memory raises: callers name the instruction first); a cell comes
// from slots or from a cache checked against its owner and g_PropertyCellFreeCount.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/GC.h"
#include "runtime/GCState.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Main.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"

namespace vmfast {

// A value stored as its three fields (the payload's eight bytes, then the flags, then the kind),
// each by a store of its own from general registers (CopyWords says why).
[[gnu::always_inline]] inline void StoreFields(void* dst, uint64_t payload, uint32_t flags, uint32_t kind) {
    auto* d = static_cast<uint8_t*>(dst);
    // (The empty asm keeps the compiler from joining the stores into one again.)
    asm("" : "+r"(payload), "+r"(flags), "+r"(kind));
    std::memcpy(d, &payload, 8);
    std::memcpy(d + 8, &flags, 4);
    std::memcpy(d + 12, &kind, 4);
}
[[gnu::always_inline]] inline void StoreWords(void* dst, uint64_t payload, uint64_t high) {
    StoreFields(dst, payload, uint32_t(high), uint32_t(high >> 32));
}
// A whole value copied: read as its three fields and stored as StoreWords stores them. A value is
// most often read soon after it was written, and the processor hands a load the bytes of a store
// not yet in its cache at once only when the load starts where that store started and is no wider:
// a 16-byte load of a value its writer stored in parts, an 8-byte load of the flags and kind that
// two stores wrote, a kind read at +12 from a store that began at +8, and any narrower read of a
// 16-byte vector store each wait until the stores have reached the cache, a dozen cycles and more
// (on this machine's processors, several times that for the vector store; moving a value between
// vector and general registers costs more besides). So every field is read by a load of its own
// and written by a store of its own: whichever field the next reader reads, whole or in parts, one
// store starting where it starts hands it over. (The flags and the kind go to StoreFields apart:
// built into one word, they let the compiler read both by one 8-byte load, which waits on the two
// 4-byte stores that wrote them.)
[[gnu::always_inline]] inline void CopyWords(void* dst, const void* src) {
    const auto* s = static_cast<const uint8_t*>(src);
    uint64_t payload;
    uint32_t flags, kind;
    std::memcpy(&payload, s, 8);
    std::memcpy(&flags, s + 8, 4);
    std::memcpy(&kind, s + 12, 4);
    StoreFields(dst, payload, flags, kind);
}
// CopyWords with `flags` in place of the source's flags, in the same three stores: a global's
// cell keeps its own flags across a write, and a write that stored them after the copy left the
// cell in two stores, which the next read of the global (often the very next step: `t = t + 1;
// if (t % 60 == 0)`) waited on as a whole-value load.
[[gnu::always_inline]] inline void CopyWordsWithFlags(RValue* dst, const RValue* src, uint32_t flags) {
    static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12, "flags, then the kind");
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    uint64_t payload;
    uint32_t kind;
    std::memcpy(&payload, s, 8);
    std::memcpy(&kind, s + 12, 4);
    StoreFields(dst, payload, flags, kind);
}
// What a read that found its value leaves in the index error record: the cleared record. Every
// setter writes the whole record, so one whose flag is down is already the cleared one and the
// hot reads only look at the flag.
[[gnu::always_inline]] inline void ClearIndexErrorIfSet() {
    if (VMIndexError.error) [[unlikely]] VMIndexError_Clear();
}

// The bookkeeping of a variable read that found its value (the handlers' reads leave the same):
// no missing target, the index error record cleared. Every inline read ends with it.
[[gnu::always_inline]] inline void NoteValueRead() {
    VariableTargetMissing = false;
    ClearIndexErrorIfSet();
}
// Likewise of a variable or element write that stored its value.
[[gnu::always_inline]] inline void NoteValueWrite() { ClearIndexErrorIfSet(); }

inline RValue MakeValue(uint32_t kind, int64_t payload = 0) {
    RValue v;
    v.v64 = payload;
    v.flags = 0;
    v.kind = kind;
    return v;
}
inline RValue MakeReal(double d, uint32_t kind = VALUE_REAL) {
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = kind;
    return v;
}

// Takes a typed value off the stack as a 16-byte value (a string's reference moves with it).
// False for a type pop cannot store. `variableFirst`: the pop's reference lay above the value.
[[gnu::always_inline]] inline bool TakeValue(uint32_t type2, bool variableFirst, uint8_t*& sp, RValue& value) {
    switch (type2) {
        case 0: value = MakeReal(VM_Load<double>(sp)); sp += 8; return true;
        case 2: value = MakeReal(VM_Load<int32_t>(sp)); sp += 4; return true;
        case 3: {
            const int64_t n = VM_Load<int64_t>(sp);
            value = variableFirst ? MakeValue(VALUE_INT64, n) : MakeReal(double(n));
            sp += 8;
            return true;
        }
        case 4: value = MakeReal(VM_Load<int32_t>(sp) != 0 ? 1.0 : 0.0, VALUE_BOOL); sp += 4; return true;
        case 5: value = VM_LoadValue(sp); sp += 16; return true;
        case 6: {
            value = MakeValue(VALUE_STRING);
            value.pRefString = VM_Load<RefString*>(sp);
            sp += 8;
            return true;
        }
        default: return false;
    }
}

// Messages are pumped on every 4,096th branch, counted by the branch handlers. An inline branch
// counts as they do, and leaves the branch on which the pump is due to its handler.
[[gnu::always_inline]] inline bool BranchPumpDue() { return ((g_BranchCounter + 1) & (kVMBranchPumpInterval - 1)) == 0; }
[[gnu::always_inline]] inline void CountInlineBranch() { ++g_BranchCounter; }
// Likewise for `n` branches taken in one case: the pump due on any of them leaves the first to its
// handler (the case's own records then run one by one).
[[gnu::always_inline]] inline bool BranchPumpDueWithin(uint32_t n) {
    return (g_BranchCounter & (kVMBranchPumpInterval - 1)) + n >= kVMBranchPumpInterval;
}
[[gnu::always_inline]] inline void CountInlineBranches(uint32_t n) { g_BranchCounter += n; }

// Kinds whose copy takes no reference and whose release does nothing.
[[gnu::always_inline]] inline bool IsPlainScalarKind(uint32_t k) {
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_UNDEFINED;
}

// IsPlainScalarKind of every kind given, by one test of a mask.
inline constexpr uint32_t kPlainScalarKinds =
    1u << VALUE_REAL | 1u << VALUE_INT32 | 1u << VALUE_INT64 | 1u << VALUE_BOOL | 1u << VALUE_UNDEFINED;
[[gnu::always_inline]] inline bool IsPlainScalarKindMask(uint32_t k) {
    return k < 32 && ((kPlainScalarKinds >> k) & 1u);
}
[[gnu::always_inline]] inline bool IsPlainScalarKindMask(uint32_t k, uint32_t l) {
    return (k | l) < 32 && ((kPlainScalarKinds >> k) & (kPlainScalarKinds >> l) & 1u);
}

// ---- the local cache's keys ----
// An entry of a VMLocalCache holds a local's key: its id with the entry's index in the top five
// bits (the bits a variable operand keeps its flags in), so a lookup by key reads the entry the
// key names and compares once. A local's own entry is the top bits of its id times the cache's
// multiplier; the multiplier is the running code's, chosen when the code was prepared
// (VM_ChooseLocalHash) so that the locals it names each have an entry of their own where it can
// (names are numbered in the order the whole file first meets them, so one script's locals can
// have ids far apart, and a local named as a builtin variable has that variable's id). The fast
// loop's local records carry the key their code's multiplier gives; an id passed alone (a key
// with no entry bits) is looked up by probing. An empty entry holds a key whose top bits are not
// its index, which no lookup can match.
static_assert(32 - kVMLocalCacheBits == 27 && vm::kVarIdMask == 0x07FFFFFFu, "a key's entry bits are an id's flag bits");
[[gnu::always_inline]] inline int32_t LocalCacheSlot(uint32_t hash, int32_t id) {
    return int32_t((uint32_t(id) * hash) >> (32 - kVMLocalCacheBits));
}
[[gnu::always_inline]] inline int32_t LocalCacheSlot(const VMLocalCache* cache, int32_t id) {
    return LocalCacheSlot(cache->hash, id);
}
[[gnu::always_inline]] inline int32_t LocalKeyAt(int32_t id, int32_t k) {
    return int32_t((uint32_t(id) & vm::kVarIdMask) | (uint32_t(k) << (32 - kVMLocalCacheBits)));
}
[[gnu::always_inline]] inline int32_t LocalKey(uint32_t hash, int32_t id) {
    return LocalKeyAt(id, LocalCacheSlot(hash, int32_t(uint32_t(id) & vm::kVarIdMask)));
}
[[gnu::always_inline]] inline int32_t LocalKeyId(int32_t key) { return int32_t(uint32_t(key) & vm::kVarIdMask); }
[[gnu::always_inline]] inline int32_t LocalKeyEntry(int32_t key) {
    return int32_t(uint32_t(key) >> (32 - kVMLocalCacheBits));
}
inline constexpr int32_t LocalEmptyEntry(int32_t k) {
    return int32_t(uint32_t(k ^ 1) << (32 - kVMLocalCacheBits));
}
inline constexpr struct EmptyEntries {
    int32_t ids[kVMLocalCacheSize];
} kEmptyLocalEntries = [] {
    EmptyEntries e{};
    for (int32_t k = 0; k < kVMLocalCacheSize; ++k) e.ids[k] = LocalEmptyEntry(k);
    return e;
}();
inline void EmptyLocalCacheEntries(VMLocalCache* cache) {
    std::memcpy(cache->ids, kEmptyLocalEntries.ids, sizeof cache->ids);
}

// Whether `cache` serves `locals`: filled from it and no property cell freed since.
[[gnu::always_inline]] inline bool CacheServes(const VMLocalCache* cache, const KQObjectBase* locals) {
    return cache->owner == locals && cache->epoch == g_PropertyCellFreeCount;
}
// The context's cache after `cache`, round the caches.
[[gnu::always_inline]] inline VMLocalCache* NextLocalCache(VMContext* c, VMLocalCache* cache) {
    return cache + 1 == c->localCaches + kVMLocalCacheCount ? c->localCaches : cache + 1;
}
// The context's cache before `cache`, round the caches.
[[gnu::always_inline]] inline VMLocalCache* PrevLocalCache(VMContext* c, VMLocalCache* cache) {
    return cache == c->localCaches ? c->localCaches + (kVMLocalCacheCount - 1) : cache - 1;
}

// Takes the struct `code` kept from an earlier call (`locals`, its first spare) for a call
// making one of `slotCount` slots.
[[gnu::always_inline]] inline KQObjectBase* TakeSpareLocals(CCode* code, KQObjectBase* locals, int32_t slotCount) {
    code->m_spareLocals = locals->m_next;
    --code->m_spareLocalsCount;
    locals->m_next = nullptr;
    // The count a new struct of the call would have (a function value's call makes them of
    // another count than a script call: a closure's scope lookups read it).
    locals->m_slotCount = slotCount;
    return locals;
}

// VM_EnterCallLocals, its common case (a struct the code kept) inline: the callee's struct the
// context's, and the cache after the caller's the one in use when it still serves that struct.
[[gnu::always_inline]] inline void EnterCallLocals(VMContext* context, CCode* code, int32_t slotCount) {
    KQObjectBase* kept = code->m_spareLocals;
    if (!kept) [[unlikely]]
        return VM_EnterCallLocals(context, code, slotCount);
    KQObjectBase* locals = TakeSpareLocals(code, kept, slotCount);
    context->locals = locals;
    context->localsSupplied = 0;
    VMLocalCache* after = NextLocalCache(context, context->localCache);
    if (CacheServes(after, locals)) context->localCache = after;
}

// Makes the context's cache filled from `locals` (the running struct) the one in use, when one was
// and no property cell has been freed since. The caches next to the one in use first: a callee
// takes the one after its caller's (NewLocalCache), so a return finds its caller's just before
// and a call its callee's just after. False: nothing changed.
[[gnu::noinline]] inline bool SwitchLocalCache(VMContext* c, const KQObjectBase* locals) {
    if (!locals) return false;
    VMLocalCache* current = c->localCache;
    VMLocalCache* before = PrevLocalCache(c, current);
    VMLocalCache* found = nullptr;
    if (CacheServes(before, locals)) {
        found = before;
    } else if (VMLocalCache* after = NextLocalCache(c, current); CacheServes(after, locals)) {
        found = after;
    } else {
        // At most one serves it (a cache is emptied for a struct only when none does).
        for (VMLocalCache& cache : c->localCaches) {
            if (CacheServes(&cache, locals)) {
                found = &cache;
                break;
            }
        }
        if (!found) return false;
    }
    if (found != current) found->callerIndex = uint32_t(current - c->localCaches);
    c->localCache = found;
    return true;
}

// Whether a cache holds entries that still serve their struct.
[[gnu::always_inline]] inline bool CacheInUse(const VMLocalCache* cache) {
    return cache->owner && cache->epoch == g_PropertyCellFreeCount;
}
// Makes a cache emptied for `locals` the one in use, hashing by the running code's multiplier: the
// one in use when it serves nothing, else the one after it (the oldest level's, in a call chain
// deeper than the caches) unless that one still serves another struct and some cache serves none:
// then that one. (A caller calling several scripts in turn would otherwise empty the one after its
// own for each of them, and each call would fill it again local by local.)
[[gnu::noinline]] inline void NewLocalCache(VMContext* c, KQObjectBase* locals) {
    VMLocalCache* cache = c->localCache;
    if (CacheInUse(cache)) {
        cache = NextLocalCache(c, cache);
        if (CacheInUse(cache)) {
            for (VMLocalCache& unused : c->localCaches) {
                if (!CacheInUse(&unused)) {
                    cache = &unused;
                    break;
                }
            }
        }
        cache->callerIndex = uint32_t(c->localCache - c->localCaches);
        c->localCache = cache;
    }
    cache->owner = locals;
    cache->epoch = g_PropertyCellFreeCount;
    cache->hash = c->buffer ? c->buffer->m_localHash : kLocalHashIdentity;
    EmptyLocalCacheEntries(cache);
}
// After a callee's return into code whose struct is `callerLocals`: its cache the one in use when
// it is the one before the callee's or the one the callee's was switched from (a caller calling
// several scripts in turn: see NewLocalCache) and still serves it. Otherwise nothing changes (its
// first local finds it, or a new one).
[[gnu::always_inline]] inline void ReturnToCallerCache(VMContext* c, const KQObjectBase* callerLocals) {
    VMLocalCache* current = c->localCache;
    if (VMLocalCache* before = PrevLocalCache(c, current); CacheServes(before, callerLocals)) {
        c->localCache = before;
    } else if (VMLocalCache* from = &c->localCaches[current->callerIndex & (kVMLocalCacheCount - 1)];
               CacheServes(from, callerLocals)) {
        c->localCache = from;
    }
}
// Makes a cache of `locals` the one in use: the one filled from it when it still serves it, else
// a new one.
inline void RenewLocalCache(VMContext* c, KQObjectBase* locals) {
    if (!SwitchLocalCache(c, locals)) NewLocalCache(c, locals);
}

// RenewLocalCache when the cache in use was filled from another locals struct or a property cell
// has been freed since.
[[gnu::always_inline]] inline void ValidateLocalCache(VMContext* c, KQObjectBase* locals) {
    const VMLocalCache* cache = c->localCache;
    if (cache->owner != locals || cache->epoch != g_PropertyCellFreeCount) [[unlikely]]
        RenewLocalCache(c, locals);
}

// The cache is open-addressed: a local's entry is the first of its own entry k, k + 7, k + 14,
// ... (modulo the size; 7 is odd, so the steps visit every entry) that holds its key or is empty,
// so locals whose own entries meet still each keep one. Entries are only ever added until the
// whole cache is emptied, so a probe that meets an empty entry has missed. The answer is where
// `id` sits, or -1.
inline constexpr int32_t kLocalCacheStep = 7;
inline int32_t LocalCacheProbe(const VMLocalCache* cache, int32_t id) {
    for (int32_t step = 0, k = LocalCacheSlot(cache, id); step < kVMLocalCacheSize; ++step, k += kLocalCacheStep) {
        const int32_t at = k & (kVMLocalCacheSize - 1);
        const int32_t held = cache->ids[at];
        if (held == LocalKeyAt(id, at)) return at;
        if (held == LocalEmptyEntry(at)) break;
    }
    return -1;
}

// CachedLocalCell past a miss of the id's own entry: the probe, else the map and a new entry in
// the first empty one the probe met (a full cache gives up the id's own entry). `create` false
// and no map: null, and no map made.
[[gnu::noinline]] inline RValue* CachedLocalCellMiss(VMContext* c, KQObjectBase* locals, int32_t id, bool create) {
    VMLocalCache* cache = c->localCache;
    const int32_t k = LocalCacheSlot(cache, id);
    int32_t slot = k;
    for (int32_t step = 0, j = k; step < kVMLocalCacheSize; ++step, j += kLocalCacheStep) {
        const int32_t at = j & (kVMLocalCacheSize - 1);
        const int32_t held = cache->ids[at];
        if (held == LocalKeyAt(id, at)) return cache->cells[at];
        if (held == LocalEmptyEntry(at)) {
            slot = at;
            break;
        }
    }
    if (!create && !locals->m_propertyMap) return nullptr;
    RValue* cell = create ? locals->FindOrAllocProperty(id) : locals->FindProperty(id);
    // A failed insertion hands a cell back: nothing is cached across a free.
    if (cell && cache->epoch == g_PropertyCellFreeCount) {
        cache->ids[slot] = LocalKeyAt(id, slot);
        cache->cells[slot] = cell;
    }
    return cell;
}
// The map cell of a local by id through the context's cache: the same cell the map lookup gives,
// found without hashing on repeated use. `locals` is the context's struct and the id one its
// slots do not cover (every caller looks the slots up first).
[[gnu::always_inline]] inline RValue* CachedLocalCell(VMContext* c, KQObjectBase* locals, int32_t id, bool create) {
    ValidateLocalCache(c, locals);
    const VMLocalCache* cache = c->localCache;
    const int32_t k = LocalCacheSlot(cache, id);
    if (cache->ids[k] == LocalKeyAt(id, k)) [[likely]]
        return cache->cells[k];
    return CachedLocalCellMiss(c, locals, id, create);
}

// The cell of a local that is already known (slot or cache hit), by key (or id); null sends the
// caller to the general path, which looks the map up.
inline RValue* KnownLocalCell(VMContext* c, KQObjectBase* locals, int32_t key) {
    const int32_t id = LocalKeyId(key);
    if (locals->m_slots && uint32_t(id) < uint32_t(locals->m_slotCapacity)) return &locals->m_slots[id];
    const VMLocalCache* cache = c->localCache;
    if (cache->owner != locals || cache->epoch != g_PropertyCellFreeCount) {
        if (!SwitchLocalCache(c, locals)) return nullptr;
        cache = c->localCache;
    }
    const int32_t k = LocalKeyEntry(key);
    if (cache->ids[k] == key) [[likely]]
        return cache->cells[k];
    const int32_t found = LocalCacheProbe(cache, id);
    return found >= 0 ? cache->cells[found] : nullptr;
}
[[gnu::noinline]] inline RValue* KnownLocalCellOrNull(VMContext* c, int32_t id) {
    KQObjectBase* locals = c->locals;
    return locals ? KnownLocalCell(c, locals, id) : nullptr;
}

// The context's cache for the running locals struct when the struct has cells a store may write
// (a nonzero cell count): the cache in use when it belongs to the struct and no cell has been
// freed since it was filled, else the other one when that holds, else one emptied for the struct
// (NewLocalCache); a miss of a local in it looks the cell up and enters it
// (LocalCellAfterOwnEntry). Otherwise a cache with no key in any entry (a miss for every probe,
// which looks the cell up in full). Every filler looks the struct's slots up first, so a
// cache never holds an id a slot covers: a hit is the cell KnownLocalCell gives, and one a local
// store writes. A case reading several locals takes this once and then only probes per local
// (LocalCell). (A struct's cell count changes only when it is released or remade, which frees its
// cells or finds it without any: the cache's own checks hold as long as the count does.)
using LocalCacheIds = const VMLocalCache*;
inline constexpr VMLocalCache kNoLocals = [] {
    VMLocalCache none{};
    none.hash = kLocalHashIdentity;
    for (int32_t k = 0; k < kVMLocalCacheSize; ++k) none.ids[k] = LocalEmptyEntry(k);
    return none;
}();
[[gnu::always_inline]] inline LocalCacheIds LocalCacheCurrent(VMContext* c) {
    const VMLocalCache* cache = c->localCache;
    KQObjectBase* locals = c->locals;
    if (cache->owner == locals && cache->epoch == g_PropertyCellFreeCount && locals && locals->m_slotCount != 0)
        [[likely]]
        return cache;
    if (!locals || locals->m_slotCount == 0) return &kNoLocals;
    if (!SwitchLocalCache(c, locals)) [[unlikely]]
        NewLocalCache(c, locals);
    return c->localCache;
}
// An entry's cell: entries hold existing cells only.
[[gnu::always_inline]] inline RValue* EntryCell(LocalCacheIds cache, int32_t k) {
    RValue* cell = cache->cells[k];
    if (!cell) __builtin_unreachable();
    return cell;
}
// LocalCell's answer where the entry a key names holds another: while the cache is the one in use
// for the running struct (with no slots), the probe from the id's own entry, else the struct's
// existing cell found in its map and entered in the cache (null for none: a new cell is the
// handlers' to make); otherwise the whole lookup.
[[gnu::noinline]] inline RValue* LocalCellAfterOwnEntry(VMContext* c, LocalCacheIds cache, int32_t key) {
    KQObjectBase* locals = c->locals;
    if (cache == c->localCache && locals && locals->m_slotCount != 0 && !locals->m_slots &&
        cache->owner == locals && cache->epoch == g_PropertyCellFreeCount) [[likely]] {
        // The probe, else the map (an existing cell only: a new one is the handler's to make),
        // the cell then entered in the cache, as the handlers enter it.
        return CachedLocalCellMiss(c, locals, LocalKeyId(key), false);
    }
    return KnownLocalCellOrNull(c, key);
}

// KnownLocalCell's cell by key, `cache` being LocalCacheCurrent's answer.
[[gnu::always_inline]] inline RValue* LocalCell(VMContext* c, LocalCacheIds cache, int32_t key) {
    const int32_t k = LocalKeyEntry(key);
    if (cache->ids[k] == key) [[likely]]
        return EntryCell(cache, k);
    return LocalCellAfterOwnEntry(c, cache, key);
}
// LocalCell's cell for a store: null also when the running struct has no cells a store may
// write (a hit is always such a cell; see LocalCacheCurrent).
[[gnu::noinline]] inline RValue* StoreCellAfterOwnEntry(VMContext* c, LocalCacheIds cache, int32_t key) {
    const KQObjectBase* locals = c->locals;
    if (!locals || locals->m_slotCount == 0) return nullptr;
    return LocalCellAfterOwnEntry(c, cache, key);
}
[[gnu::always_inline]] inline RValue* LocalStoreTarget(VMContext* c, LocalCacheIds cache, int32_t key) {
    const int32_t k = LocalKeyEntry(key);
    if (cache->ids[k] == key) [[likely]]
        return EntryCell(cache, k);
    return StoreCellAfterOwnEntry(c, cache, key);
}

// pushl.v of a set local whose cell is known, `current` as for LocalCell.
[[gnu::always_inline]] inline bool PushLocalIn(VMContext* c, LocalCacheIds current, int32_t id, uint8_t*& sp) {
    const RValue* cell = LocalCell(c, current, id);
    if (!cell || RValue_Kind(cell) == VALUE_UNSET) return false;
    RValue value = *cell;
    RValue_TakeReference(value.kind, value.ptr);
    sp -= 16;
    VM_StoreValue(sp, value);
    return true;
}

// pushl.v of a set local whose cell is known.
[[gnu::always_inline]] inline bool PushLocal(VMContext* c, int32_t id, uint8_t*& sp) {
    const LocalCacheIds current = LocalCacheCurrent(c);
    return PushLocalIn(c, current, LocalKey(current->hash, id), sp);
}

// The known cell a local store of a number, bool or undefined writes directly, or null for a
// missing cell or one holding an array or struct (those stores take the general path).
[[gnu::always_inline]] inline RValue* LocalStoreCell(VMContext* c, LocalCacheIds current, int32_t id) {
    RValue* cell = LocalStoreTarget(c, current, id);
    if (!cell) return nullptr;
    const uint32_t k = RValue_Kind(cell);
    return k == VALUE_ARRAY || k == VALUE_OBJECT ? nullptr : cell;
}

// The known cell of a local that a store without index writes directly: none holding an array
// or a "Property" object (whose setter takes the store), else null. `current` as for LocalCell.
[[gnu::always_inline]] inline RValue* StorableLocalCell(VMContext* c, LocalCacheIds current, int32_t id) {
    RValue* cell = LocalStoreTarget(c, current, id);
    if (!cell) return nullptr;
    const uint32_t cellKind = RValue_Kind(cell);
    if (cellKind == VALUE_ARRAY ||
        (cellKind == VALUE_OBJECT && cell->pObj && cell->pObj->m_objectKind == OBJECT_KIND_PROPERTY))
        return nullptr;
    return cell;
}

// GCWriteBarrier(owner, obj) with its common no-op answered inline: outside a collection, an
// object no older than its owner needs nothing remembered (the barrier's own first return).
[[gnu::always_inline]] inline void FastWriteBarrier(KQObjectBase* owner, KQObjectBase* obj) {
    if (!owner || !obj) return;
    if (!g_GC.collecting && obj->Generation() >= owner->Generation()) return;
    GCWriteBarrier(owner, obj);
}

// The local store without index of a number, bool, undefined, string or struct into a known cell
// holding no array and no "Property" object (whose setter takes the store): what the element store
// does there under the locals' owner scope. The old value is released and the popped one moves
// into the cell (the general store's copy takes a string's count and the pop's release gives it
// back); a struct passes the locals' write barrier, as the copy's reference step makes it. `current`
// as for LocalCell.
// The same store where the value is an array or the cell holds one (no "Property" object in the
// cell): what the general store's copy does there under the locals' owner scope. The array stored
// is claimed (its owner set when it has none) and passes the locals' write barrier, its count
// unchanged (the copy's reference and the pop's release); an array the cell held is released as
// the copy releases it (its count less one, claimed). The caller has tested the value's kind: a
// number, bool, undefined, string, struct or array.
[[gnu::noinline]] inline bool PopLocalArrayValue(VMContext* c, LocalCacheIds current, int32_t id, uint8_t*& sp) {
    const RValue value = VM_LoadValue(sp);
    const uint32_t valueKind = RValue_Kind(&value);
    RValue* cell = LocalStoreTarget(c, current, id);
    if (!cell) return false;
    if (IsPropertyObjectSlot(cell)) return false;
    NoteValueWrite();
    if (valueKind == VALUE_ARRAY && value.pRefArray) {
        value.pRefArray->ClaimOwner();
        FastWriteBarrier(c->locals, value.pRefArray);
    } else if (valueKind == VALUE_OBJECT && value.pObj) {
        FastWriteBarrier(c->locals, value.pObj);
    }
    if (RValue_Kind(cell) == VALUE_ARRAY && cell->pRefArray) {
        Array_Release(cell->pRefArray);
    } else if (RValue_IsRefKind(cell->kind)) {
        RValue_Free(cell);
    }
    *cell = value;
    sp += 16;
    return true;
}

[[gnu::always_inline]] inline bool PopLocalValue(VMContext* c, LocalCacheIds current, int32_t id, uint8_t*& sp) {
    if (!VM_StackHolds(c, sp, 16)) return false;
    const RValue value = VM_LoadValue(sp);
    const uint32_t valueKind = RValue_Kind(&value);
    // (The out-of-line store gets a copy of the stack pointer: its address taken would keep the
    // fast loop's in memory.)
    uint8_t* moved = sp;
    if (!IsPlainScalarKind(valueKind) && valueKind != VALUE_STRING && valueKind != VALUE_OBJECT) {
        if (valueKind != VALUE_ARRAY || !PopLocalArrayValue(c, current, id, moved)) return false;
        sp = moved;
        return true;
    }
    RValue* cell = StorableLocalCell(c, current, id);
    if (!cell) {
        if (!PopLocalArrayValue(c, current, id, moved)) return false;
        sp = moved;
        return true;
    }
    NoteValueWrite();
    if (valueKind == VALUE_OBJECT) FastWriteBarrier(c->locals, value.pObj);
    if (RValue_IsRefKind(cell->kind)) RValue_Free(cell);
    *cell = value;
    sp += 16;
    return true;
}

// A value already copied with its reference taken (an element or member read: a number, bool,
// undefined, string, struct or array) moved into a local's known cell (no "Property" object in
// it) as PopLocalValue moves the pushed copy there, without the push: a struct passes the
// locals' write barrier, an array is claimed and passes it, and the cell's old value is released
// (an array's count less one). StoreTakenValueInLocal finds the cell: false, nothing done, where
// that store leaves the value to the general one (no known cell, a "Property" object in it,
// another kind). Out of line: the cases reading a value into a local call it when the value is no
// real.
[[gnu::always_inline]] inline bool IsTakenValueKind(uint32_t k) {
    return IsPlainScalarKind(k) || k == VALUE_STRING || k == VALUE_OBJECT || k == VALUE_ARRAY;
}
[[gnu::always_inline]] inline void MoveTakenValueInto(VMContext* c, RValue* cell, const RValue& value) {
    const uint32_t valueKind = RValue_Kind(&value);
    NoteValueWrite();
    if (valueKind == VALUE_ARRAY && value.pRefArray) {
        value.pRefArray->ClaimOwner();
        FastWriteBarrier(c->locals, value.pRefArray);
    } else if (valueKind == VALUE_OBJECT) {
        FastWriteBarrier(c->locals, value.pObj);
    }
    const uint32_t cellKind = RValue_Kind(cell);
    if (cellKind == VALUE_ARRAY) {
        if (cell->pRefArray) Array_Release(cell->pRefArray);
    } else if (cellKind != VALUE_OBJECT && RValue_IsRefKind(cell->kind)) {
        RValue_Free(cell);
    }
    *cell = value;
}
[[gnu::noinline]] inline bool StoreTakenValueInLocal(VMContext* c, LocalCacheIds current, int32_t key,
                                                     RValue value) {
    if (!IsTakenValueKind(RValue_Kind(&value))) return false;
    RValue* cell = LocalStoreTarget(c, current, key);
    if (!cell || IsPropertyObjectSlot(cell)) return false;
    MoveTakenValueInto(c, cell, value);
    return true;
}

// pop.v.d / .i / .b / .s local.x: the typed slot stored as the number, bool or string (its
// reference moving into the cell) the general pop makes of it, into a known cell under the same
// conditions as PopLocalValue.
[[gnu::always_inline]] inline bool PopLocalTyped(VMContext* c, LocalCacheIds current, int32_t id, uint32_t word,
                                                 uint8_t*& sp) {
    const uint32_t type2 = vm::WordType2(word);
    if (!VM_StackHolds(c, sp, type2 == 0 || type2 == 6 ? 8 : 4)) return false;
    RValue* cell = StorableLocalCell(c, current, id);
    if (!cell) return false;
    RValue value;
    TakeValue(type2, true, sp, value);
    NoteValueWrite();
    if (RValue_IsRefKind(cell->kind)) RValue_Free(cell);
    *cell = value;
    return true;
}

// A value a fast read may copy without collector bookkeeping: a number, bool or undefined, or a
// string, whose count it takes. False for any other kind, with nothing taken.
[[gnu::always_inline]] inline bool TakePlainValue(const RValue& value) {
    switch (RValue_Kind(&value)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_UNDEFINED: return true;
        case VALUE_STRING:
            if (value.pRefString) RefString_AddRef(value.pRefString);
            return true;
        default: return false;
    }
}


// A value an argument read without index copies as the bits: a number, bool, undefined, string
// (its count taken) or a struct of any kind (the general read copies it under a null owner: no
// write barrier, and no getter for a "Property" object without an index). False for any other
// kind (an array, a pointer, an unset value), with nothing taken.
[[gnu::always_inline]] inline bool TakeArgumentValue(const RValue& value) {
    return TakePlainValue(value) || RValue_Kind(&value) == VALUE_OBJECT;
}

// Argument N of the running frame (`raw`: an argumentN operand without index), or null past the
// argument count. (A running context always has a frame.)
[[gnu::always_inline]] inline const RValue* ArgumentSlot(const VMContext* c, uint32_t raw) {
    const int32_t number = int32_t(raw & vm::kVarIdMask) - (BuiltinInstanceVariableCount + 2);
    // One unsigned compare: the count is never negative (runs and frames set it from slot counts),
    // and arguments to count are never missing.
    const VMFrame* frame = c->frame;
    return uint32_t(number) < uint32_t(frame->argCount) ? &VMFrameArgs(frame)[number] : nullptr;
}

// The commonest argument read, `argumentN` with no index, of a value that needs no collector
// bookkeeping to copy (TakeArgumentValue): the same result as the general read without decoding
// a reference. False leaves everything to the general read. `pushed`, if given,
// gets the pushed value too (in registers, where reading the slot back would wait for the store).
// PushPlainArgument takes an operand whose form was checked already (when a sequence was chosen).
// (`Take`: the handlers' own fast path copies no struct, so that the handler-only loop keeps the
// general read as the fast loop's reference.)
template <bool (*Take)(const RValue&) = TakeArgumentValue>
[[gnu::always_inline]] inline bool PushPlainArgument(const VMContext* c, uint32_t raw, uint8_t*& sp,
                                                     RValue* pushed = nullptr) {
    const RValue* slot = ArgumentSlot(c, raw);
    if (!slot) return false;
    RValue value = *slot;
    if (!Take(value)) return false;
    NoteValueRead();
    sp -= 16;
    VM_StoreValue(sp, value);
    if (pushed) *pushed = value;
    return true;
}
template <bool (*Take)(const RValue&) = TakeArgumentValue>
[[gnu::always_inline]] inline bool PushArgumentFast(const VMContext* c, uint32_t word, uint32_t raw, uint8_t*& sp,
                                                    RValue* pushed = nullptr) {
    constexpr uint32_t kShape =
        vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;
    constexpr int32_t kInstanceArgument = -15;
    if ((raw & kShape) != (vm::kVarNoIndex | vm::kVarInstanceInImmediate) ||
        vm::WordSignedImmediate(word) != kInstanceArgument)
        return false;
    return PushPlainArgument<Take>(c, raw, sp, pushed);
}

// argument[i] (the int32 index on top) of a value TakeArgumentValue copies, i an argument the
// frame has: the general read's copy. An index past the count (undefined there) and every other
// form go to the general read. The fast loop only.
[[gnu::always_inline]] inline bool PushIndexedArgumentFast(VMContext* c, uint32_t word, uint32_t raw, uint8_t*& sp) {
    constexpr uint32_t kShape =
        vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;
    if ((raw & kShape) != vm::kVarInstanceInImmediate || vm::WordSignedImmediate(word) != -15 ||
        int32_t(raw & vm::kVarIdMask) != BuiltinInstanceVariableCount + 1 || !VM_StackHolds(c, sp, 4))
        return false;
    const int32_t number = VM_Load<int32_t>(sp);
    const VMFrame* frame = c->frame;
    if (uint32_t(number) >= uint32_t(frame->argCount)) return false;
    const RValue value = VMFrameArgs(frame)[number];
    if (!TakeArgumentValue(value)) return false;
    NoteValueRead();
    sp = sp + 4 - 16;
    VM_StoreValue(sp, value);
    return true;
}

// A kind whose value holds nothing to release and is no accessor: a number, bool or undefined
// (one bit test; an unset value's kind falls outside the table).
[[gnu::always_inline]] inline bool IsPlainKindWord(uint32_t kindWord) {
    constexpr uint64_t kPlain = (1u << VALUE_REAL) | (1u << VALUE_INT32) | (1u << VALUE_INT64) |
                                (1u << VALUE_BOOL) | (1u << VALUE_UNDEFINED);
    const uint32_t k = kindWord & kKindMask;
    return k < 64 && ((kPlain >> k) & 1);
}
// Whether a store may write into `array` as it is: not immutable, and no copy due (the current
// owner's array, or one only one value holds), the array claimed by the current owner if it has
// none, as the general store claims it.
[[gnu::always_inline]] inline bool ElementStoreWritable(RefDynamicArrayOfRValue* array) {
    if (array->m_arrayFlags & 1) return false;
    if (array->m_owner != CurrentArrayOwner) [[unlikely]] {
        if (array->m_refCount != 1) return false;
        array->ClaimOwner();
    }
    return true;
}
// The commonest element store: into an element that exists and holds a number, bool or undefined,
// or an append within the capacity, of an array the store may write as it is. Nothing to release
// and no accessor to call, so the store is the value's bytes. False changes nothing but the claim
// of an unowned array (which the general store makes too): everything else is the general store's
// (StoreElementInCell). (One unsigned compare with the length also refuses a negative index.)
[[gnu::always_inline]] inline bool StorePlainElement(RefDynamicArrayOfRValue* array, int32_t index,
                                                     const RValue& value) {
    if (!ElementStoreWritable(array)) return false;
    if (uint32_t(index) < uint32_t(array->m_length)) {
        if (!IsPlainKindWord(array->m_items[index].kind)) return false;
    } else if (index == array->m_length && index < array->m_itemCapacity) {
        array->m_length = index + 1;  // the element past the end is written below
    } else {
        return false;
    }
    CopyWords(&array->m_items[index], &value);
    NoteValueWrite();
    return true;
}

// A struct stored into an element that exists and is no accessor, of an array the store may write
// as it is: the general store's copy (the struct's barrier under the array as the owner of that
// element, so that a large old array notes the element's card, then the old element let go of).
// The barrier's common no-op (FastWriteBarrier's test) is answered here, without the owner's
// scope; a heap of structs or a list of units being sorted writes its elements at every step
// (jobqueue). False changes nothing but the claim (as StorePlainElement).
inline bool StoreStructElement(RefDynamicArrayOfRValue* array, int32_t index, const RValue& value) {
    if (!ElementStoreWritable(array) || uint32_t(index) >= uint32_t(array->m_length)) return false;
    RValue* element = &array->m_items[index];
    if (IsPropertyObjectSlot(element)) return false;
    if (KQObjectBase* obj = value.pObj; obj && (g_GC.collecting || obj->Generation() < array->Generation())) {
        GCItemOwnerScope root(array, index);
        GCWriteBarrier(array, obj);
    }
    if (RValue_IsRefKind(element->kind)) RValue_Free(element);
    CopyWords(element, &value);
    NoteValueWrite();
    return true;
}

struct NothingBeforeGrow {
    void operator()() const {}
};
// The element store into the array a variable's cell holds (see StoreLocalElementValue).
template <typename BeforeGrow>
[[gnu::always_inline]] inline bool StoreElementInCell(RValue* cell, int32_t index, const RValue& value,
                                                      const BeforeGrow& beforeGrow) {
    if (!cell || RValue_Kind(cell) != VALUE_ARRAY || !cell->pRefArray) return false;
    RefDynamicArrayOfRValue* array = cell->pRefArray;
    if (!ElementStoreWritable(array)) return false;
    RValue* element;
    if (uint32_t(index) < uint32_t(array->m_length)) {
        element = &array->m_items[index];
        // A number, bool or undefined holds nothing to release (the commonest: one test).
        if (const uint32_t old = element->kind; !IsPlainKindWord(old)) {
            if ((old & kKindMask) == VALUE_OBJECT) return false;  // perhaps a "Property" accessor
            if (RValue_IsRefKind(old)) RValue_Free(element);
        }
    } else if (index < 0) {
        return false;
    } else {
        if (index == array->m_length && index < array->m_itemCapacity) {
            // The element past the end is written below, so nothing needs its real 0 first. (No
            // prefetch: the appends of a loop are a stream the hardware already fetches ahead.)
            array->m_length = index + 1;
        } else {
            beforeGrow();
            if (!Array_Grow(array, index + 1)) return false;  // the general store reports it
        }
        element = &array->m_items[index];
    }
    CopyWords(element, &value);
    NoteValueWrite();
    return true;
}

// The local store with an index (`pop.v.v local.a[]`) of a number, bool or undefined into an
// element of the local's own array: what the element store does when no copy is due, the array
// is writable, the index is not negative and the element is no accessor (stamp the owner, grow
// to index + 1, replace the element). An append within the capacity is made here; a gap or a
// larger block goes to Array_Grow, after `beforeGrow()` (which names the instruction: the growth
// may raise). False changes nothing.
template <typename BeforeGrow = NothingBeforeGrow>
[[gnu::always_inline]] inline bool StoreLocalElementValue(VMContext* c, int32_t id, int32_t index, const RValue& value,
                                                          const BeforeGrow& beforeGrow = BeforeGrow{}) {
    KQObjectBase* locals = c->locals;
    if (!locals || locals->m_slotCount == 0 || index < 0) return false;
    if (!IsPlainScalarKind(RValue_Kind(&value))) return false;
    return StoreElementInCell(KnownLocalCell(c, locals, id), index, value, beforeGrow);
}

// The same with the value in the stack slot at `valueAt`.
template <typename BeforeGrow = NothingBeforeGrow>
[[gnu::always_inline]] inline bool StoreLocalElementFast(VMContext* c, int32_t id, int32_t index, const uint8_t* valueAt,
                                                         const BeforeGrow& beforeGrow = BeforeGrow{}) {
    return StoreLocalElementValue(c, id, index, VM_LoadValue(valueAt), beforeGrow);
}
// StoreLocalElementValue with the array's cell found through the loop's cache answer `current`
// (as for LocalCell: the same cell, without checking the cache's owner again).
template <typename BeforeGrow>
[[gnu::always_inline]] inline bool StoreLocalElementIn(VMContext* c, LocalCacheIds current, int32_t key, int32_t index,
                                                       const RValue& value, const BeforeGrow& beforeGrow) {
    const KQObjectBase* locals = c->locals;
    if (!locals || locals->m_slotCount == 0 || index < 0) return false;
    if (!IsPlainScalarKind(RValue_Kind(&value))) return false;
    return StoreElementInCell(LocalCell(c, current, key), index, value, beforeGrow);
}

// A value an element store may take over as it stands: a number, bool or undefined (no
// reference), or a string whose reference the caller hands to the element: a value popped from
// the stack, or a local's copy whose count the caller took. The general store's copy and the
// pop's release of the popped value come to that move; strings are not traced by the collector,
// so no owner or barrier is due.
[[gnu::always_inline]] inline bool IsMovableElementKind(uint32_t k) {
    constexpr uint32_t kMovable = (1u << VALUE_REAL) | (1u << VALUE_INT32) | (1u << VALUE_INT64) | (1u << VALUE_BOOL) |
                                  (1u << VALUE_UNDEFINED) | (1u << VALUE_STRING);
    return k < 32 && ((kMovable >> k) & 1);
}
// StoreLocalElementIn of a value IsMovableElementKind allows: on success the element holds the
// value's reference; false changes nothing (the caller keeps it).
template <typename BeforeGrow>
[[gnu::always_inline]] inline bool StoreLocalElementMovedIn(VMContext* c, LocalCacheIds current, int32_t key,
                                                            int32_t index, const RValue& value,
                                                            const BeforeGrow& beforeGrow) {
    const KQObjectBase* locals = c->locals;
    if (!locals || locals->m_slotCount == 0 || index < 0) return false;
    if (!IsMovableElementKind(RValue_Kind(&value))) return false;
    return StoreElementInCell(LocalCell(c, current, key), index, value, beforeGrow);
}

// A value the fast loop's own element cases also copy: a struct (no "Property" accessor, whose
// getter the general read calls), or an array (an element of an array of arrays). The general
// read copies them under a null owner scope, so its reference step makes no write barrier: a
// struct's copy is the bits, an array's takes a count and gives the array an owner if it has none.
// (TakeArrayRead: an array's part of that copy.)
[[gnu::always_inline]] inline void TakeArrayRead(RefDynamicArrayOfRValue* array) {
    if (!array) return;
    array->IncRef();
    array->ClaimOwner();
}
[[gnu::always_inline]] inline bool TakeReadValue(const RValue& value) {
    if (TakePlainValue(value)) return true;
    const uint32_t kind = RValue_Kind(&value);
    if (kind == VALUE_ARRAY) {
        TakeArrayRead(value.pRefArray);
        return true;
    }
    return kind == VALUE_OBJECT && (!value.pObj || value.pObj->m_objectKind != OBJECT_KIND_PROPERTY);
}

// The element in range at `index` of the array a variable's `cell` holds, not read (nothing taken,
// no owner claimed), in `item`, and that array in `array`; false for none. (One unsigned compare
// with the length also refuses a negative index; an element found is never tested for null.)
[[gnu::always_inline]] inline bool ElementInRange(const RValue* cell, int32_t index,
                                                  RefDynamicArrayOfRValue*& array, const RValue*& item) {
    if (!cell || RValue_Kind(cell) != VALUE_ARRAY || !cell->pRefArray) return false;
    array = cell->pRefArray;
    if (uint32_t(index) >= uint32_t(array->m_length)) return false;
    item = &array->m_items[index];
    return true;
}
// The string record of the element after `item` (of `array`), fetched into the cache ahead of its
// use: loops that read a string element read the next one next (a scan, the outer pass of a sort),
// and an element's text lies wherever its record was made, so a loop over names otherwise waits
// for memory at each of them. A hint only: nothing is read that may not be there.
[[gnu::always_inline]] inline void PrefetchNextText(const RefDynamicArrayOfRValue* array, const RValue* item) {
    const RValue* next = item + 1;
    if (next < array->m_items + array->m_length && RValue_Kind(next) == VALUE_STRING)
        __builtin_prefetch(next->pRefString);
}

// The element at `index` of the array a variable's cell holds, read in range when `Take` copies
// it: the value copied and the read's side effects made (a string's neighbour's record fetched,
// see PrefetchNextText). False leaves everything to the general read.
template <bool (*Take)(const RValue&)>
[[gnu::always_inline]] inline bool ReadElementOfCell(RValue* cell, int32_t index, RValue& out) {
    RefDynamicArrayOfRValue* array;
    const RValue* item;
    if (!ElementInRange(cell, index, array, item)) return false;
    CopyWords(&out, item);
    if (!Take(out)) return false;
    if (RValue_Kind(&out) == VALUE_STRING) PrefetchNextText(array, item);
    array->ClaimOwner();
    NoteValueRead();
    return true;
}

// The existing cell of the local that `push.v local.a[]` reads (`raw`: its operand), or null.
[[gnu::always_inline]] inline RValue* LocalArrayCell(VMContext* c, uint32_t raw) {
    KQObjectBase* locals = c->locals;
    if (!locals || locals->m_slotCount == 0) return nullptr;
    const int32_t id = int32_t(raw & vm::kVarIdMask);
    return locals->m_slots && uint32_t(id) < uint32_t(locals->m_slotCapacity) ? &locals->m_slots[id]
                                                                                : CachedLocalCell(c, locals, id, false);
}
// The element of a local array at `index` read as `push.v local.a[]` reads it in range, when its
// value needs no collector bookkeeping to copy (`Take`: TakePlainValue for the handlers' own fast
// path, TakeReadValue in the fast loop): the value copied (a string's count taken) and the
// read's side effects made. False leaves everything to the general read.
template <bool (*Take)(const RValue&) = TakePlainValue>
[[gnu::always_inline]] inline bool ReadLocalElement(VMContext* c, uint32_t raw, int32_t index, RValue& out) {
    return ReadElementOfCell<Take>(LocalArrayCell(c, raw), index, out);
}
// LocalArrayCell's cell with the fast loop's answer of the local cache (`current`, see
// LocalCacheCurrent): a hit is the cell, without looking at the struct again; a miss looks it up
// as above. `key`: the local's key (see LocalKeyAt), as a push.v local.a[] record carries it.
[[gnu::always_inline]] inline RValue* LocalArrayCellIn(VMContext* c, LocalCacheIds current, int32_t key) {
    const int32_t k = LocalKeyEntry(key);
    if (current->ids[k] == key) [[likely]]
        return EntryCell(current, k);
    return LocalArrayCell(c, uint32_t(key));
}
// ReadLocalElement with the local cache's answer (see LocalArrayCellIn).
template <bool (*Take)(const RValue&)>
[[gnu::always_inline]] inline bool ReadLocalElementIn(VMContext* c, LocalCacheIds current, int32_t key, int32_t index,
                                                      RValue& out) {
    return ReadElementOfCell<Take>(LocalArrayCellIn(c, current, key), index, out);
}

// The argument reads the fast loop's own form leaves (out of line: the fast loop's code stays as
// it was), each the general read's copy; false leaves everything to the general read:
// - argumentN[i] (the int32 index on top) of an argument holding an array (a script's array
//   parameter indexed), the element in range and of a value TakeReadValue copies. An argument the
//   frame lacks or that holds no array, an index outside the array go to the general read. The
//   first level of argumentN[i][j] (`argumentN[]*`) reads the same: an argument's inner array is
//   read, never made, so the general read gives the element's value (its count taken), which
//   break.e pushaf then indexes (see AfElementAt).
// - argumentN without index holding an array (an array parameter measured or handed on): copied
//   under the general read's null owner, a count taken and the owner claimed (TakeArrayRead).
[[gnu::always_inline]] inline bool IsArgumentElementForm(uint32_t raw) {
    constexpr uint32_t kShape = vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarInstanceIsId;
    return (raw & kShape) == vm::kVarInstanceInImmediate && int32_t(raw & vm::kVarIdMask) >= BuiltinInstanceVariableCount + 2;
}
[[gnu::noinline]] inline bool PushArgumentRestFast(VMContext* c, uint32_t word, uint32_t raw, uint8_t*& sp) {
    if (vm::WordSignedImmediate(word) != -15) return false;
    RValue value;
    if (IsArgumentElementForm(raw)) {
        if (!VM_StackHolds(c, sp, 4)) return false;
        const RValue* slot = ArgumentSlot(c, raw);
        if (!slot || !ReadElementOfCell<TakeReadValue>(const_cast<RValue*>(slot), VM_Load<int32_t>(sp), value))
            return false;
        sp += 4;
    } else {
        constexpr uint32_t kShape =
            vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;
        if ((raw & kShape) != (vm::kVarNoIndex | vm::kVarInstanceInImmediate)) return false;
        const RValue* slot = ArgumentSlot(c, raw);
        if (!slot || RValue_Kind(slot) != VALUE_ARRAY) return false;
        value = *slot;
        TakeArrayRead(value.pRefArray);
        NoteValueRead();
    }
    sp -= 16;
    VM_StoreValue(sp, value);
    return true;
}

// An element of a local array read in range (`push.v local.a[]`) whose value needs no collector
// bookkeeping to copy: the general read's result without decoding a reference or taking the
// owner scope. False leaves everything, the index included, to the general read.
template <bool (*Take)(const RValue&) = TakePlainValue>
[[gnu::always_inline]] inline bool PushLocalElementFast(VMContext* c, uint32_t word, uint32_t raw, uint8_t*& sp) {
    constexpr uint32_t kShape =
        vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;
    if ((raw & kShape) != vm::kVarInstanceInImmediate || vm::WordSignedImmediate(word) != vm::kInstanceLocal)
        return false;
    if (!VM_StackHolds(c, sp, 4)) return false;
    RValue value;
    if (!ReadLocalElement<Take>(c, raw, VM_Load<int32_t>(sp), value)) return false;
    sp = sp + 4 - 16;
    VM_StoreValue(sp, value);
    return true;
}

// ---- the elements of arrays of arrays ----

// push.v local.a[]* (the first index of a[i][j] read) and push.v local.a* (of a[i][j] written)
// with the int32 index it pops (`index`): a reference to the element a[i], which already holds an
// array, as the general read in write mode leaves it (the owner stamped, the array the current
// reference). `grow`: the written form, which copies an array another owner stamped: such an
// array, an index out of range or an element that is no array yet go to the general read. False
// changes nothing.
// The reference the general access makes of element `index` of the array in `cell` (a local's or
// a global's), in range and itself an array; `grow` for the written form (a[i][j] = ...), whose
// array must be the current owner's. False changes nothing.
[[gnu::always_inline]] inline bool ElementReferenceInCell(RValue* cell, bool grow, int32_t index, RValue& reference) {
    if (!cell || RValue_Kind(cell) != VALUE_ARRAY || !cell->pRefArray) return false;
    RefDynamicArrayOfRValue* array = cell->pRefArray;
    if (uint32_t(index) >= uint32_t(array->m_length)) return false;  // (a negative index too)
    if (grow && array->m_owner != 0 && array->m_owner != CurrentArrayOwner) return false;
    RValue* element = &array->m_items[index];
    if (RValue_Kind(element) != VALUE_ARRAY || !element->pRefArray) return false;
    array->ClaimOwner();
    NoteValueRead();
    array->m_arrayFlags |= kArrayElementReferenced;
    CurrentArrayReference = array;
    reference.ptr = element;
    reference.flags = RVFLAG_CELL_REF;
    reference.kind = VALUE_PTR;
    return true;
}
[[gnu::always_inline]] inline bool LocalElementReferenceAt(VMContext* c, LocalCacheIds current, int32_t key, bool grow,
                                                           int32_t index, RValue& reference) {
    // (The store target is null as well for a struct without cells.)
    return ElementReferenceInCell(LocalStoreTarget(c, current, key), grow, index, reference);
}
// The same with the index on top, which the reference replaces.
[[gnu::always_inline]] inline bool PushLocalElementReference(VMContext* c, LocalCacheIds current, int32_t key,
                                                             bool grow, uint8_t*& sp) {
    if (!VM_StackHolds(c, sp, 4)) return false;
    RValue reference;
    if (!LocalElementReferenceAt(c, current, key, grow, VM_Load<int32_t>(sp), reference)) return false;
    sp = sp + 4 - 16;
    VM_StoreValue(sp, reference);
    return true;
}

// break.e pushaf of `reference`, a reference to a cell holding an array, with the int32 index it
// pops: the element at `index` read in range (a value TakeReadValue copies), as the general read
// gives it, and the current array reference cleared. `reference` may also be an array value (the
// first level of an argument's a[i][j] pushes one): its element read the same, then the value's
// count given back as its release does. False changes nothing.
[[gnu::always_inline]] inline bool AfElementAt(const RValue& reference, int32_t index, RValue& value) {
    if (IsCellReference(reference)) {
        if (!ReadElementOfCell<TakeReadValue>(static_cast<RValue*>(reference.ptr), index, value)) return false;
    } else {
        RValue held = reference;
        if (RValue_Kind(&held) != VALUE_ARRAY || !ReadElementOfCell<TakeReadValue>(&held, index, value)) return false;
        // Its count given back as Array_Release gives it, but never listed: that call inline here
        // costs the fast loop its registers; an array dropping to 0 here waits for the collector.
        held.pRefArray->DecRef();
        held.pRefArray->ClaimOwner();
    }
    CurrentArrayReference = nullptr;
    return true;
}
// The same with the index on top and the reference below it, both replaced by the element.
[[gnu::always_inline]] inline bool PushAfReference(VMContext* c, uint8_t*& sp) {
    if (!VM_StackHolds(c, sp, 20)) return false;
    RValue value;
    if (!AfElementAt(VM_LoadValue(sp + 4), VM_Load<int32_t>(sp), value)) return false;
    sp += 4;
    VM_StoreValue(sp, value);
    return true;
}

// break.e popaf of a number, bool or undefined through `reference`, a reference to a cell holding
// an array, with the int32 index it pops: the element store at `index` as StoreElementInCell
// makes it, then the current array reference cleared. False changes nothing.
template <typename BeforeGrow>
[[gnu::always_inline]] inline bool StoreAfElementAt(const RValue& reference, int32_t index, const RValue& value,
                                                    const BeforeGrow& beforeGrow) {
    if (index < 0 || !IsCellReference(reference) || !IsPlainScalarKind(RValue_Kind(&value))) return false;
    if (!StoreElementInCell(static_cast<RValue*>(reference.ptr), index, value, beforeGrow)) return false;
    CurrentArrayReference = nullptr;
    return true;
}
// The same with the index on top, the reference and the value below it: the three slots gone.
template <typename BeforeGrow>
[[gnu::always_inline]] inline bool PopAfReference(VMContext* c, uint8_t*& sp, const BeforeGrow& beforeGrow) {
    if (!VM_StackHolds(c, sp, 36)) return false;
    if (!StoreAfElementAt(VM_LoadValue(sp + 4), VM_Load<int32_t>(sp), VM_LoadValue(sp + 20), beforeGrow)) return false;
    sp += 36;
    return true;
}

// ---- struct and instance members ----

// The reference a push of a struct value takes (RValue_TakeReference of that kind, kept inline in
// the loop's struct cases): the write barrier from the innermost collector root.
// (GCTopRoot spelled out: the fast loop is too large for the compiler to inline it there.)
[[gnu::always_inline]] inline void TakeStructReference(KQObjectBase* obj) {
    if (!obj || g_GCRootCount <= 0) return;
    FastWriteBarrier(g_GCRootStack[g_GCRootCount - 1], obj);
}
[[gnu::always_inline]] inline void TakeStructReference(const RValue* v) { TakeStructReference(v->pObj); }

// The map cell of one member access site, kept between runs: valid while the owner is the same
// object and no property cell has been freed since (cells never move while in their map, and a
// deleted member or a dropped map frees its cells).
// The fast loop's sites also keep where the member was found in the map's slot array for the
// last two layouts they met (kNoMemberSlot: none): a struct made like another holds the member in
// the same slot, which is checked to hold the member's key (so a hint needs no owner or epoch).
inline constexpr uint16_t kNoMemberSlot = 0xFFFF;
struct MemberCache {
    KQObjectBase* owner = nullptr;
    RValue* cell = nullptr;
    uint32_t epoch = 0;
    uint16_t slots[2] = {kNoMemberSlot, kNoMemberSlot};
};
static_assert(sizeof(MemberCache) == 24);

// The cell the map holds for `id` at slot `s` (a layout hint), or null. An empty slot has a null
// value (the map clears a slot whole when it empties it), so the key and the value answer without
// the stored hash.
[[gnu::always_inline]] inline RValue* MemberAtSlot(const PropertyMap* map, uint32_t s, int32_t id) {
    if (s >= map->SlotCount()) return nullptr;
    const PropertyMap::Slot& e = map->Slots()[s];
    return e.key == id ? e.value : nullptr;
}

// Behind the sites' caches, one table shared by every site of the fast loop: a site that meets
// several structs in turn (a loop over bodies or actors) finds each one's cell here instead of in
// its map. An entry holds under the same rule as a site's cache, with the member id in the key.
struct SharedMemberCell {
    KQObjectBase* owner;
    RValue* cell;
    int32_t id;
    uint32_t epoch;
};
inline constexpr int kSharedMemberCellBits = 12;
// Maps of up to this many slots skip the shared table (see OwnMemberCell).
inline constexpr uint32_t kDirectMemberSlots = 16;
extern SharedMemberCell g_SharedMemberCells[1 << kSharedMemberCellBits];
[[gnu::always_inline]] inline SharedMemberCell& SharedMemberCellOf(const KQObjectBase* owner, int32_t id) {
    const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(owner)) >> 4) * 0x9E3779B97F4A7C15ull ^
                       uint64_t(uint32_t(id)) * 0xC2B2AE3D27D4EB4Full;
    return g_SharedMemberCells[h >> (64 - kSharedMemberCellBits)];
}

// The own cell of a struct or instance member that is neither an instance builtin nor missing:
// where the general read and write find it first. Null leaves the access to them. `Shared`: the
// fast loop's sites also look in the shared table (the handlers' own fast paths do not, so the
// handler-only loop keeps finding every cell in its map).
template <bool Shared = true>
[[gnu::always_inline]] inline RValue* OwnMemberCell(KQObjectBase* owner, int32_t id, MemberCache& cache) {
    if (!owner) return nullptr;
    if (owner->m_objectKind == OBJECT_KIND_INSTANCE && id < BuiltinInstanceVariableCount) return nullptr;
    if (owner->m_slots && uint32_t(id) < uint32_t(owner->m_slotCapacity)) [[unlikely]]
        return &owner->m_slots[id];
    if constexpr (Shared) {
        const PropertyMap* map = owner->m_propertyMap;
        if (!map) return nullptr;
        // The layout hints first: they need neither the owner nor the epoch, and they hold for
        // every struct of a site that meets many (a loop over bodies), the owner only for one. A
        // site meeting two layouts in turn (a tree's nodes of two makers) finds the other one's
        // slot next.
        if (RValue* hinted = MemberAtSlot(map, cache.slots[0], id)) return hinted;
        if (RValue* hinted = MemberAtSlot(map, cache.slots[1], id)) return hinted;
        const uint32_t epoch = g_PropertyCellFreeCount;
        if (cache.owner == owner && cache.epoch == epoch) return cache.cell;
        // A small map is looked up directly: its slots are the lines the hints just read, while
        // the shared table is a random line of its own (a miss for every struct a site has not
        // met, such as each new one a constructor fills).
        const bool small = map->SlotCount() <= kDirectMemberSlots;
        SharedMemberCell* e = small ? nullptr : &SharedMemberCellOf(owner, id);
        if (e && e->owner == owner && e->id == id && e->epoch == epoch) {
            cache.owner = owner;
            cache.cell = e->cell;
            cache.epoch = epoch;
            return e->cell;
        }
        const PropertyMap::Slot* found = map->Find(id);
        if (!found) return nullptr;
        RValue* cell = found->value;
        cache.owner = owner;
        cache.cell = cell;
        cache.epoch = epoch;
        const uintptr_t at = uintptr_t(found - map->Slots());
        if (at < kNoMemberSlot) {
            cache.slots[1] = cache.slots[0];
            cache.slots[0] = uint16_t(at);
        }
        if (e) *e = SharedMemberCell{owner, cell, id, epoch};
        return cell;
    } else {
        const uint32_t epoch = g_PropertyCellFreeCount;
        if (cache.owner == owner && cache.epoch == epoch) return cache.cell;
        RValue* cell = owner->m_propertyMap ? owner->FindProperty(id) : nullptr;
        if (cell) cache = MemberCache{owner, cell, epoch};
        return cell;
    }
}

// The cell a member read finds on the prototype of `owner` when `owner` has no own member `id`
// (a constructor's static methods, read through each struct it made): where the general read
// looks next. Null: the prototype has none either, or holds an array there (whose read the
// general path makes under the prototype as owner). Out of line: only reads that missed come here.
template <bool Shared>
[[gnu::noinline]] RValue* PrototypeMemberCell(KQObjectBase* owner, int32_t id, MemberCache& cache) {
    if (owner->m_objectKind == OBJECT_KIND_INSTANCE && id < BuiltinInstanceVariableCount) return nullptr;
    RValue* cell = OwnMemberCell<Shared>(owner->m_prototype, id, cache);
    return cell && RValue_Kind(cell) != VALUE_ARRAY ? cell : nullptr;
}

// The cell a member read of `owner` finds: its own (OwnMemberCell), else its prototype's
// (PrototypeMemberCell). Null leaves the read to the general path.
template <bool Shared = true>
[[gnu::always_inline]] inline RValue* ReadMemberCell(KQObjectBase* owner, int32_t id, MemberCache& cache) {
    if (RValue* cell = OwnMemberCell<Shared>(owner, id, cache)) [[likely]]
        return cell;
    return owner && owner->m_prototype ? PrototypeMemberCell<Shared>(owner, id, cache) : nullptr;
}

// Kinds a member read copies and a member write replaces without the general path: no
// accessor, no array (copy-on-write), no struct (write barrier) on either side.
[[gnu::always_inline]] inline bool IsSimpleMemberKind(uint32_t k) {
    constexpr uint32_t kSimple = 1u << VALUE_REAL | 1u << VALUE_INT32 | 1u << VALUE_INT64 | 1u << VALUE_BOOL |
                                 1u << VALUE_UNDEFINED | 1u << VALUE_STRING;
    return k < 32 && ((kSimple >> k) & 1u);  // one test: IsPlainScalarKind(k) || k == VALUE_STRING
}

// Whether a member write of `value` into the own cell `cell` is the general write's plain
// replacement (StoreMember): a simple value or a struct, into a cell holding a simple value or a
// struct that is no "Property" object (whose setter takes the write).
[[gnu::always_inline]] inline bool IsPlainMemberStore(const RValue& value, const RValue* cell) {
    const uint32_t v = RValue_Kind(&value), k = RValue_Kind(cell);
    return (IsSimpleMemberKind(v) || v == VALUE_OBJECT) &&
           (IsSimpleMemberKind(k) ||
            (k == VALUE_OBJECT && !(cell->pObj && cell->pObj->m_objectKind == OBJECT_KIND_PROPERTY)));
}
// That write, the popped value moving into the cell: the general write copies it under the
// owner's scope (a string's count taken, which the pop's release gives back; a struct passes the
// owner's write barrier) and releases the old value. The cell holds a simple value or a struct
// (IsPlainMemberStore), or is new (payload null): of those only a string has anything to release.
[[gnu::always_inline]] inline void StoreMember(KQObjectBase* owner, RValue* cell, const RValue& value) {
    NoteValueWrite();
    if (RValue_Kind(&value) == VALUE_OBJECT) FastWriteBarrier(owner, value.pObj);
    if (RValue_Kind(cell) == VALUE_STRING) RValue_Free(cell);
    CopyWords(cell, &value);
}

// An own member cell's value pushed at `out`, when it is set and of a simple kind or a struct
// (no "Property" object), or with `Arrays` (the fast loop's) an array: the general read's copy
// (under its null owner: an array's count taken and its owner claimed, no write barrier). False
// (nothing pushed) otherwise.
// (ReadOwnCell: the same copy into `value`, for the register loop, which writes it to its slot.)
template <bool Arrays = false>
[[gnu::always_inline]] inline bool ReadOwnCell(const RValue* cell, RValue& value) {
    if (!cell) return false;
    const uint32_t kind = RValue_Kind(cell);
    CopyWords(&value, cell);
    // A real, the common member, by one test of the kind against 0: nothing to count. Each other
    // kind is tested once, the next most common first: a struct or a method (no "Property"
    // object), an integer, a bool or undefined (one mask test), a text, an array.
    if (kind == VALUE_REAL) [[likely]] {
    } else if (kind == VALUE_OBJECT) {
        if (value.pObj && value.pObj->m_objectKind == OBJECT_KIND_PROPERTY) return false;
    } else if (IsPlainScalarKindMask(kind)) {
    } else if (kind == VALUE_STRING) {
        if (value.pRefString) RefString_AddRef(value.pRefString);
    } else if (Arrays && kind == VALUE_ARRAY) {
        TakeArrayRead(value.pRefArray);
    } else {
        return false;
    }
    NoteValueRead();
    return true;
}
template <bool Arrays = false>
[[gnu::always_inline]] inline bool PushOwnCell(const RValue* cell, uint8_t* out, uint8_t*& sp) {
    RValue value;
    if (!ReadOwnCell<Arrays>(cell, value)) return false;
    sp = out;
    VM_StoreValue(sp, value);
    return true;
}

// The member of self (-1) or of the struct on the stack top (-9), no index, read: the general
// read's result when the member is an own (else a prototype's: ReadMemberCell), set cell of a
// simple kind or a struct (copied as the general read copies it under its null owner: no write
// barrier; a "Property" object is read through its getter there). False leaves everything to the general read. `ShapeKnown`: the
// fast loop's own case, chosen for this operand form only (VM_FastCases.h), skips the checks.
template <bool Shared = true, bool ShapeKnown = false>
[[gnu::always_inline]] inline bool PushMemberFast(VMContext* c, uint32_t word, uint32_t raw, uint8_t*& sp,
                                                  MemberCache& cache) {
    constexpr uint32_t kShape =
        vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;
    if (!ShapeKnown && (raw & kShape) != (vm::kVarNoIndex | vm::kVarInstanceInImmediate)) return false;
    const int32_t instance = vm::WordSignedImmediate(word);
    KQObjectBase* owner;
    uint8_t* out;
    if (instance == -9 && !VM_StackHolds(c, sp, 16)) return false;
    if (instance == -9) {
        if ((VM_Load<uint32_t>(sp + 12) & kKindMask) != VALUE_OBJECT) return false;
        owner = VM_Load<KQObjectBase*>(sp);
        out = sp;  // the struct value (nothing to release) gives way to the member
    } else if (instance == -1) {
        owner = c->self;
        out = sp - 16;
    } else {
        return false;
    }
    return PushOwnCell<Shared>(ReadMemberCell<Shared>(owner, int32_t(raw & vm::kVarIdMask), cache), out, sp);
}

// push.v self.a[] / stacktop.a[] (the int32 index on top, the struct's value below it for the
// stack top's) of an own member holding an array, the element in range and of a value
// TakeReadValue copies: the general read's copy (the owner claimed). False changes nothing. The
// fast loop only.
[[gnu::always_inline]] inline bool PushMemberElementFast(VMContext* c, uint32_t word, uint32_t raw, uint8_t*& sp,
                                                         MemberCache& cache) {
    const int32_t instance = vm::WordSignedImmediate(word);
    KQObjectBase* owner;
    uint8_t* out;
    if (instance == -9) {
        if (!VM_StackHolds(c, sp, 20) || (VM_Load<uint32_t>(sp + 16) & kKindMask) != VALUE_OBJECT) return false;
        owner = VM_Load<KQObjectBase*>(sp + 4);
        out = sp + 4;  // the struct value (nothing to release) gives way to the element
    } else {
        if (!VM_StackHolds(c, sp, 4)) return false;
        owner = c->self;
        out = sp + 4 - 16;
    }
    RValue value;
    if (!ReadElementOfCell<TakeReadValue>(OwnMemberCell<true>(owner, int32_t(raw & vm::kVarIdMask), cache),
                                          VM_Load<int32_t>(sp), value))
        return false;
    sp = out;
    VM_StoreValue(sp, value);
    return true;
}

// A member the owner does not hold yet, written with a plain value: the general write's new cell
// (the owner's map made at its first member), unless the owner is an instance and the id one of
// its builtins, or a "Property" object of the prototype takes the write through its setter. Null
// leaves the write to the general path.
inline RValue* NewMemberCell(KQObjectBase* owner, int32_t id) {
    if (owner->m_objectKind == OBJECT_KIND_INSTANCE && id < BuiltinInstanceVariableCount) return nullptr;
    if (owner->m_slots && uint32_t(id) < uint32_t(owner->m_slotCapacity)) return nullptr;
    if (KQObjectBase* proto = owner->m_prototype) {
        const RValue* inherited = nullptr;
        if (proto->m_slots && uint32_t(id) < uint32_t(proto->m_slotCapacity))
            inherited = &proto->m_slots[id];
        else if (proto->m_propertyMap)
            if (RValue* const* found = proto->m_propertyMap->FindValue(id)) inherited = *found;
        if (inherited && IsPropertyObjectSlot(inherited)) return nullptr;
    }
    return owner->AddProperty(id);
}

// The member `id` of `owner` written with `value` (its reference moving into the cell) where that
// is a plain replacement (IsPlainMemberStore), or with `Shared` a new member (NewMemberCell). False
// changes nothing. (The member writes of both loops come here.)
template <bool Shared = true>
[[gnu::always_inline]] inline bool WriteMemberValue(KQObjectBase* owner, int32_t id, const RValue& value,
                                                    MemberCache& cache) {
    const uint32_t kind = RValue_Kind(&value);
    RValue* cell = OwnMemberCell<Shared>(owner, id, cache);
    if (cell) {
        // A number, bool or undefined over another: nothing to release, no barrier, one test (a
        // real over a real, the most common, by one test of both kinds against 0).
        static_assert(VALUE_REAL == 0, "both kinds real when their bits together are 0");
        if ((kind | RValue_Kind(cell)) == VALUE_REAL || IsPlainScalarKindMask(kind, RValue_Kind(cell)))
            [[likely]] {
            NoteValueWrite();
            CopyWords(cell, &value);
            return true;
        }
        if (!IsPlainMemberStore(value, cell)) return false;
    } else {
        if (!Shared || !owner || !(IsSimpleMemberKind(kind) || kind == VALUE_OBJECT)) return false;
        cell = NewMemberCell(owner, id);
        if (!cell) return false;
    }
    StoreMember(owner, cell, value);
    return true;
}

// The member write (pop.v.T) to self (-1) or the stack-top struct (-9), no index, where it is a
// plain replacement (IsPlainMemberStore). `Structs` false leaves a struct value to the general
// write (the handlers' own fast path: see PushPlainArgument). With `Shared` (the fast loop) the
// value may be of any type a pop stores (pop.v.i, pop.v.s, ...: taken as the general write takes
// it), and a member the owner lacks is made here (NewMemberCell): a constructor's first writes.
// `ShapeKnown` as for PushMemberFast (the fast loop's cases take pops of those types only).
template <bool Shared = true, bool Structs = Shared, bool ShapeKnown = false>
[[gnu::always_inline]] inline bool PopMemberFast(VMContext* c, uint32_t word, uint32_t raw, uint8_t*& sp,
                                                 MemberCache& cache) {
    static_assert(Shared || !ShapeKnown);
    constexpr uint32_t kShape =
        vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;
    const uint32_t type2 = vm::WordType2(word);
    if (!ShapeKnown) {
        if (vm::WordType1(word) != 5 || (raw & kShape) != (vm::kVarNoIndex | vm::kVarInstanceInImmediate))
            return false;
        if (Shared ? (type2 > 6 || type2 == 1) : type2 != 5) return false;
    }
    const int32_t instance = vm::WordSignedImmediate(word);
    KQObjectBase* owner;
    uint8_t* valueAt;
    if (!VM_StackHolds(c, sp, (instance == -9 ? 16 : 0) + vm::StackSlotSize(type2))) return false;
    if (instance == -9) {
        if ((VM_Load<uint32_t>(sp + 12) & kKindMask) != VALUE_OBJECT) return false;
        owner = VM_Load<KQObjectBase*>(sp);
        valueAt = sp + 16;
    } else if (instance == -1) {
        owner = c->self;
        valueAt = sp;
    } else {
        return false;
    }
    RValue value;
    uint8_t* after = valueAt;
    if constexpr (Shared) {
        TakeValue(type2, true, after, value);
    } else {
        value = VM_LoadValue(valueAt);
        after += 16;
    }
    if (!Structs && RValue_Kind(&value) == VALUE_OBJECT) return false;
    if (!WriteMemberValue<Shared>(owner, int32_t(raw & vm::kVarIdMask), value, cache)) return false;
    sp = after;
    return true;
}

// ---- instance builtins of self ----

// An instance builtin `id` of `self` (an instance) read through its real getter (a real, always):
// what the general read gives, with its bookkeeping. False: no such getter, left to the general read.
[[gnu::always_inline]] inline bool ReadSelfBuiltin(KQObjectBase* self, int32_t id, double& value) {
    const BuiltinRealGetter get = g_BuiltinVariableRecords[id].getReal;
    if (!get || !self) return false;
    NoteValueRead();
    value = get(Instance_Of(self));
    return true;
}
// A number stored into that builtin through its real setter: what the general write's setter does
// with the value's real (the setter raises nothing and runs no script). False: left to the
// general write.
[[gnu::always_inline]] inline bool WriteSelfBuiltin(KQObjectBase* self, int32_t id, double value) {
    const BuiltinVariableRecord& record = g_BuiltinVariableRecords[id];
    if (!record.setReal || !record.canSet || !record.setter || !self) return false;
    ClearIndexErrorIfSet();
    record.setReal(Instance_Of(self), value);
    return true;
}

// ---- globals ----

// A member of the running code's static struct (instance -16, no index), once the general
// access has made the struct and the member: read and written as PushMemberFast and
// PopMemberFast read and write a struct's own cell (a member or struct still missing is the
// general access's to make). The fast loop only.
[[gnu::always_inline]] inline RValue* StaticMemberCell(const VMContext* c, uint32_t raw, MemberCache& cache) {
    return c->code ? OwnMemberCell(c->code->m_static, int32_t(raw & vm::kVarIdMask), cache) : nullptr;
}
[[gnu::always_inline]] inline bool PushStaticFast(const VMContext* c, uint32_t raw, uint8_t*& sp, MemberCache& cache) {
    return PushOwnCell<true>(StaticMemberCell(c, raw, cache), sp - 16, sp);
}
[[gnu::always_inline]] inline bool PopStaticFast(VMContext* c, uint32_t word, uint32_t raw, uint8_t*& sp,
                                                 MemberCache& cache) {
    const uint32_t type2 = vm::WordType2(word);
    if (type2 > 6 || type2 == 1 || !VM_StackHolds(c, sp, vm::StackSlotSize(type2))) return false;
    RValue* cell = StaticMemberCell(c, raw, cache);
    if (!cell) return false;
    RValue value;
    uint8_t* after = sp;
    TakeValue(type2, true, after, value);
    if (!IsPlainMemberStore(value, cell)) return false;
    StoreMember(c->code->m_static, cell, value);
    sp = after;
    return true;
}

// A global read of a number, bool or string in its cell (the site's cache holds the cell): what
// the general read (`general`: push.v global.x, which also does its bookkeeping) and pushg.v
// (its own handler, which does none) push for it. Anything else, an unset cell included, is left
// to them.
// (ReadGlobalValue: the value read, for the register loop.)
[[gnu::always_inline]] inline bool ReadGlobalValue(uint32_t raw, MemberCache& cache, bool general,
                                                   RValue& value) {
    KQObjectBase* global = g_pGlobalObject;
    if (!global || global->m_slotCount == 0) return false;
    const RValue* cell = OwnMemberCell(global, int32_t(raw & vm::kVarIdMask), cache);
    if (!cell || !IsSimpleMemberKind(RValue_Kind(cell))) return false;
    CopyWords(&value, cell);
    if (RValue_Kind(&value) == VALUE_STRING && value.pRefString) RefString_AddRef(value.pRefString);
    if (general) NoteValueRead();
    return true;
}
[[gnu::always_inline]] inline bool PushGlobalFast(uint32_t raw, uint8_t*& sp, MemberCache& cache,
                                                  bool general) {
    RValue value;
    if (!ReadGlobalValue(raw, cache, general, value)) return false;
    sp -= 16;
    VM_StoreValue(sp, value);
    return true;
}

// pop.v.v global.x of a number, bool or string into a set cell of such a kind: the general write
// frees the old value, moves the new one in and keeps the cell's flags.
// (WriteGlobalValue: the write of `value`, whose reference moves into the cell; false changes
// nothing.)
[[gnu::always_inline]] inline bool WriteGlobalValue(uint32_t raw, MemberCache& cache, const RValue& value) {
    KQObjectBase* global = g_pGlobalObject;
    if (!global || global->m_slotCount == 0 || !IsSimpleMemberKind(RValue_Kind(&value))) return false;
    RValue* cell = OwnMemberCell(global, int32_t(raw & vm::kVarIdMask), cache);
    if (!cell || !IsSimpleMemberKind(RValue_Kind(cell))) return false;
    NoteValueWrite();
    const uint32_t flags = cell->flags;
    RValue_Free(cell);
    CopyWordsWithFlags(cell, &value, flags);
    return true;
}
[[gnu::always_inline]] inline bool PopGlobalFast(VMContext* c, uint32_t raw, uint8_t*& sp,
                                                 MemberCache& cache) {
    if (!VM_StackHolds(c, sp, 16) || !WriteGlobalValue(raw, cache, VM_LoadValue(sp))) return false;
    sp += 16;
    return true;
}

// The global's cell for the element cases (null: the general access decides).
[[gnu::always_inline]] inline RValue* GlobalCell(uint32_t raw, MemberCache& cache) {
    KQObjectBase* global = g_pGlobalObject;
    if (!global || global->m_slotCount == 0) return nullptr;
    return OwnMemberCell(global, int32_t(raw & vm::kVarIdMask), cache);
}

// push.v global.a[]* / global.a* (the first level of global.a[i][j]; `raw` the operand, whose
// no-index bit marks the written form) at `index`: the reference the local form makes.
[[gnu::always_inline]] inline bool GlobalElementReferenceAt(uint32_t raw, MemberCache& cache, int32_t index,
                                                            RValue& reference) {
    return ElementReferenceInCell(GlobalCell(raw, cache), (raw & vm::kVarNoIndex) != 0, index, reference);
}
// The same with the index on top, which the reference replaces.
[[gnu::always_inline]] inline bool PushGlobalElementReference(VMContext* c, uint32_t raw, MemberCache& cache,
                                                              uint8_t*& sp) {
    if (!VM_StackHolds(c, sp, 4)) return false;
    RValue reference;
    if (!GlobalElementReferenceAt(raw, cache, VM_Load<int32_t>(sp), reference)) return false;
    sp = sp + 4 - 16;
    VM_StoreValue(sp, reference);
    return true;
}

// push.v global.a[] of an element in range (the int32 index on top), as the local element read.
[[gnu::always_inline]] inline bool PushGlobalElementFast(VMContext* c, uint32_t raw, uint8_t*& sp, MemberCache& cache) {
    if (!VM_StackHolds(c, sp, 4)) return false;
    RValue value;
    if (!ReadElementOfCell<TakeReadValue>(GlobalCell(raw, cache), VM_Load<int32_t>(sp), value)) return false;
    sp = sp + 4 - 16;
    VM_StoreValue(sp, value);
    return true;
}

// pop.v.v global.a[] of a number, bool, undefined or string (the int32 index on top, the value
// below it, whose reference the element takes: see IsMovableElementKind), as the local element
// store.
template <typename BeforeGrow>
[[gnu::always_inline]] inline bool PopGlobalElementFast(VMContext* c, uint32_t raw, uint8_t*& sp, MemberCache& cache,
                                                        const BeforeGrow& beforeGrow) {
    if (!VM_StackHolds(c, sp, 20)) return false;
    const int32_t index = VM_Load<int32_t>(sp);
    const RValue value = VM_LoadValue(sp + 4);
    if (index < 0 || !IsMovableElementKind(RValue_Kind(&value))) return false;
    if (!StoreElementInCell(GlobalCell(raw, cache), index, value, beforeGrow)) return false;
    sp += 20;
    return true;
}

// ---- typed arithmetic on reals ----

// A script value holding a real (or bool) on the left and an int32 or another such value on the
// right, typed form: the general pairs give a real value for these operands.
struct RealPair {
    double x, y;
    uint32_t consumed;
};
[[gnu::always_inline]] inline bool IsRealSlot(const uint8_t* p) {
    const uint32_t k = VM_Load<uint32_t>(p + 12) & kKindMask;
    return k == VALUE_REAL || k == VALUE_BOOL;
}
// A value holding a number (real, bool, int32 or int64) read as the double a builtin's real
// argument reads; false for any other kind.
[[gnu::always_inline]] inline bool SlotAsReal(const uint8_t* p, double& x) {
    const uint32_t k = VM_Load<uint32_t>(p + 12) & kKindMask;
    if (k == VALUE_REAL || k == VALUE_BOOL) {
        x = VM_Load<double>(p);
        return true;
    }
    if (k == VALUE_INT32) {
        x = double(VM_Load<int32_t>(p));
        return true;
    }
    if (k != VALUE_INT64) return false;
    x = double(VM_Load<int64_t>(p));
    return true;
}
// The integer operations of a real pair (the IntegerOp case's arg).
enum IntOpKind : int32_t { kIntAnd, kIntOr, kIntXor, kIntShl, kIntShr, kIntShrUnsigned, kIntDiv };
// What the typed form gives for two doubles (a value holding a real or bool reads as one, an
// int32 on top as its double): both truncated to int64, the result made a real. False for a zero
// divisor, which the handler reports.
// A double truncated to int64; out of range or NaN gives INT64_MIN.
[[gnu::always_inline]] inline int64_t TruncReal64(double d) { return TruncateToInt64(d); }
// The 64 bits of an and, or, xor or shift (not kIntDiv) of int64s, the count's low six bits.
[[gnu::always_inline]] inline uint64_t IntOpBits(int32_t op, int64_t x, int64_t y) {
    const uint32_t c = uint32_t(y) & 63;
    switch (op) {
        case kIntAnd: return uint64_t(x & y);
        case kIntOr: return uint64_t(x | y);
        case kIntXor: return uint64_t(x ^ y);
        case kIntShl: return uint64_t(x) << c;
        case kIntShr: return uint64_t(x >> c);
        default: return uint64_t(x >> c) & 0x7FFFFFFFFFFFFFFFull;
    }
}
// IntOpBits made a real: a shr's bits read unsigned, the others' signed.
[[gnu::always_inline]] inline double IntOpBitsAsReal(int32_t op, uint64_t bits) {
    return op >= kIntShr ? double(bits) : double(int64_t(bits));
}
// IntOpOfReals of the two already truncated (an int32 constant on the right is its own
// truncation): IntOpBitsAsReal(op, IntOpBits(op, x, y)) and the division in one switch, each
// operation making its real in its own arm (the unsigned shift's bits, their sign bit cleared,
// convert as signed), with no test of the kind before or after the table jump.
[[gnu::always_inline]] inline bool IntOpOfInt64s(int32_t op, int64_t x, int64_t y, double& r) {
    switch (op) {
        case kIntAnd:
            r = double(x & y);
            return true;
        case kIntOr:
            r = double(x | y);
            return true;
        case kIntXor:
            r = double(x ^ y);
            return true;
        case kIntShl:
            r = double(int64_t(uint64_t(x) << (uint32_t(y) & 63)));
            return true;
        case kIntShr:
            r = double(uint64_t(x >> (uint32_t(y) & 63)));
            return true;
        case kIntShrUnsigned:
            r = double(int64_t(uint64_t(x >> (uint32_t(y) & 63)) & 0x7FFFFFFFFFFFFFFFull));
            return true;
        default:
            if (y == 0) return false;
            r = double(y == -1 ? int64_t(0ull - uint64_t(x)) : x / y);
            return true;
    }
}
[[gnu::always_inline]] inline bool IntOpOfReals(int32_t op, double a, double b, double& r) {
    return IntOpOfInt64s(op, TruncReal64(a), TruncReal64(b), r);
}

// What the typed form gives for an int32 `k` below and a real (or bool) `y` on top (the
// IntegerOpLeftInt case's kinds): and, or and xor of both truncated to int64; a shift of the
// int32 itself by the count's low five bits (shl an int32 result, shr its 32 bits unsigned, the
// sign bit cleared for the unsigned form); the result made a real.
[[gnu::always_inline]] inline double IntOpOfIntAndReal(int32_t op, int32_t k, double y) {
    const int64_t count = TruncReal64(y);
    const uint32_t c = uint32_t(count) & 31;
    switch (op) {
        case kIntAnd: return double(int64_t(k) & count);
        case kIntOr: return double(int64_t(k) | count);
        case kIntXor: return double(int64_t(k) ^ count);
        case kIntShl: return double(int32_t(uint32_t(k) << c));
        case kIntShr: return double(uint32_t(k >> c));
        default: return double(uint32_t(k >> c) & 0x7FFFFFFFu);
    }
}

// The frame must hold both operands: the slots below it are the frame's own record.
[[gnu::always_inline]] inline bool ReadRealPair(const VMContext* c, uint32_t word, const uint8_t* sp,
                                                RealPair& p) {
    if ((word & 0xF00u) != 0 || vm::WordType2(word) != 5) return false;
    const uint32_t t1 = vm::WordType1(word);
    if (!VM_StackHolds(c, sp, t1 == 2 ? 20 : 32)) return false;
    uint32_t rs;
    if (t1 == 2) {
        p.y = double(VM_Load<int32_t>(sp));
        rs = 4;
    } else if (t1 == 5 && IsRealSlot(sp)) {
        p.y = VM_Load<double>(sp);
        rs = 16;
    } else {
        return false;
    }
    if (!IsRealSlot(sp + rs)) return false;
    p.x = VM_Load<double>(sp + rs);
    p.consumed = rs + 16;
    return true;
}
// ReadRealPair for every form the fast loop's arithmetic cases take: each side a value holding a
// real, an int32 or a double (at least one a value, which the case's selection made sure of).
[[gnu::always_inline]] inline bool ReadAnyRealPair(const VMContext* c, uint32_t word, const uint8_t* sp,
                                                   RealPair& p) {
    if ((word & 0xF00u) != 0) return false;
    const uint32_t t1 = vm::WordType1(word), t2 = vm::WordType2(word);
    // Slot bytes of a value (16), an int32 (4) or a double (8); 0 for any other type.
    constexpr auto bytesOf = [](uint32_t t) -> uint32_t { return t == 5 ? 16 : t == 2 ? 4 : t == 0 ? 8 : 0; };
    const uint32_t rs = bytesOf(t1), ls = bytesOf(t2);
    if (rs == 0 || ls == 0 || rs + ls < 20 || !VM_StackHolds(c, sp, rs + ls)) return false;
    const uint8_t* left = sp + rs;
    if (t1 == 5) {
        if (!IsRealSlot(sp)) return false;
        p.y = VM_Load<double>(sp);
    } else {
        p.y = t1 == 2 ? double(VM_Load<int32_t>(sp)) : VM_Load<double>(sp);
    }
    if (t2 == 5) {
        if (!IsRealSlot(left)) return false;
        p.x = VM_Load<double>(left);
    } else {
        p.x = t2 == 2 ? double(VM_Load<int32_t>(left)) : VM_Load<double>(left);
    }
    p.consumed = rs + ls;
    return true;
}
// ReadAnyRealPair of an instruction on two values with no extra type bits.
[[gnu::always_inline]] inline bool ReadValuePair(const VMContext* c, const uint8_t* sp, RealPair& p) {
    if (!VM_StackHolds(c, sp, 32) || !IsRealSlot(sp) || !IsRealSlot(sp + 16)) return false;
    p.y = VM_Load<double>(sp);
    p.x = VM_Load<double>(sp + 16);
    p.consumed = 32;
    return true;
}
inline uint8_t* WriteReal(uint8_t* sp, uint32_t consumed, double d) {
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    uint8_t* out = sp + consumed - 16;
    VM_StoreValue(out, v);
    return out;
}

// IntKindsOp's operand kinds.
enum : uint32_t { kIntKindInt32 = 1, kIntKindInt64 = 2, kIntKindReal = 4 };
// An operand of IntKindsOp at p (`bytes` 4: an int32 slot, else a value) into n, its kind into
// kind (a real or bool truncated to int64); false for any other kind.
[[gnu::always_inline]] inline bool IntKindOperand(const uint8_t* p, uint32_t bytes, int64_t& n,
                                                  uint32_t& kind) {
    if (bytes == 4) {
        n = VM_Load<int32_t>(p);
        kind = kIntKindInt32;
        return true;
    }
    switch (VM_Load<uint32_t>(p + 12) & kKindMask) {
        case VALUE_INT64:
            n = VM_Load<int64_t>(p), kind = kIntKindInt64;
            return true;
        case VALUE_INT32:
            n = VM_Load<int32_t>(p), kind = kIntKindInt32;
            return true;
        case VALUE_REAL:
        case VALUE_BOOL:
            n = TruncReal64(VM_Load<double>(p)), kind = kIntKindReal;
            return true;
        default:
            return false;
    }
}
// The value IntKindsOp makes of x (left) op y read by IntKindOperand, not both reals, op no kIntDiv.
[[gnu::always_inline]] inline RValue IntKindsResult(int32_t op, int64_t x, uint32_t kx, int64_t y,
                                                    uint32_t ky) {
    RValue v;
    v.flags = 0;
    const bool shift = op >= kIntShl;  // (kIntDiv left out)
    if (kx == kIntKindInt32 && (ky == kIntKindInt32 || (shift && ky == kIntKindReal))) {
        uint32_t bits;
        if (shift) {
            const uint32_t c = uint32_t(y) & 31;
            const int32_t k = int32_t(x);
            bits = op == kIntShl ? uint32_t(k) << c : op == kIntShr ? uint32_t(k >> c) : uint32_t(k >> c) & 0x7FFFFFFFu;
        } else {
            bits = uint32_t(IntOpBits(op, x, y));
        }
        if (ky == kIntKindReal) {
            v.val = op == kIntShl ? double(int32_t(bits)) : double(bits);
            v.kind = VALUE_REAL;
            return v;
        }
        v.v64 = 0;
        v.v32 = int32_t(bits);
        v.kind = VALUE_INT32;
        return v;
    }
    const uint64_t bits = IntOpBits(op, x, y);
    if ((kx | ky) & kIntKindReal) {
        v.val = IntOpBitsAsReal(op, bits);
        v.kind = VALUE_REAL;
        return v;
    }
    v.v64 = int64_t(bits);
    v.kind = VALUE_INT64;
    return v;
}
// An and, or, xor or shift (the IntOpKind `op`) of integer kinds: each side a value holding a
// real, bool, int32 or int64, or an int32 slot (the `bytes` of each side: 4 or 16), at least one
// an int32 or int64 (a value read from a buffer, one << bit): what the typed form gives. An int32
// on the left with an int32 or a real count shifts its own 32 bits (the count's low five); two
// int32s and, or and xor into an int32 value. Otherwise both as int64 (a real truncated), the
// count's low six bits: with a real (or bool) the result a real (a shl's bits as an int64, a
// shr's unsigned), with integers an int64 value. Null for any other operands or kind (rem), left
// to the handler.
[[gnu::always_inline]] inline uint8_t* IntKindsOp(int32_t op, uint8_t* sp, uint32_t rs, uint32_t ls) {
    if (op == kIntDiv) return nullptr;
    int64_t x, y;
    uint32_t kx, ky;
    if (!IntKindOperand(sp, rs, y, ky) || !IntKindOperand(sp + rs, ls, x, kx) || (kx | ky) == kIntKindReal)
        return nullptr;
    uint8_t* out = sp + rs + ls - 16;
    VM_StoreValue(out, IntKindsResult(op, x, kx, y, ky));
    return out;
}
// Whether x is an integer inside the int32 range, which `xi` then holds: one truncating
// conversion and one compare (an operand out of range or NaN converts to INT32_MIN, which differs).
[[gnu::always_inline]] inline bool ExactInt32(double x, int32_t& xi) {
#if defined(__SSE2__)
    xi = _mm_cvttsd_si32(_mm_set_sd(x));
#else
    if (!(x > -2147483649.0 && x < 2147483648.0)) return false;
    xi = int32_t(x);
#endif
    return double(xi) == x;
}

// fmod for a nonzero divisor; integral operands of exact doubles take the integer remainder,
// which is the same value (with the dividend's sign, also for a zero result). A positive int32
// divisor cannot overflow the 32-bit division; the rest divide in 64 bits or go to fmod.
inline double FastFmod(double x, double y) {
    constexpr double kExact = 9007199254740992.0;  // 2^53
    int32_t xi, yi;
    // A nonzero remainder has the dividend's sign already: no branch on zero.
    if (ExactInt32(x, xi) && ExactInt32(y, yi) && yi > 0) [[likely]]
        return std::copysign(double(xi % yi), x);
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (ax < kExact && ay < kExact) {
        const int64_t xl = int64_t(x), yl = int64_t(y);
        if (double(xl) == x && double(yl) == y && yl != 0) {
            const double r = double(xl % yl);
            return r == 0 ? std::copysign(0.0, x) : r;
        }
    }
    return std::fmod(x, y);
}

// FastFmod by an int32 constant (nonzero). For an int32 dividend and a positive divisor the
// quotient comes from the divisor's reciprocal (computed apart from the dividend, so off its
// dependency chain) rounded to the nearest integer: |x|/d is off by less than 2^-20 there, so
// the rounded quotient is the true one or one above it, |x| - q*d is exact (integers below 2^53)
// and adding d once to a negative difference gives the remainder of |x|; the dividend's sign
// goes back on (a zero one included). No integer division and no conversion on the chain.
[[gnu::always_inline]] inline double FastFmodByInt(double x, int32_t d) {
    int32_t xi;
    if (d > 0 && ExactInt32(x, xi)) [[likely]] {
        constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
        const double dd = double(d);
        if (x >= 0) {  // (-0 too: -0 - 0 * d is -0, fmod's answer)
            const double q = (x * (1.0 / dd) + kRound) - kRound;
            const double r = x - q * dd;
            return r < 0 ? r + dd : r;
        }
        const double ax = -x;
        const double q = (ax * (1.0 / dd) + kRound) - kRound;
        double r = ax - q * dd;
        r += r < 0 ? dd : 0.0;
        return -r;  // r is +0 or positive: the dividend's sign
    }
    return FastFmod(x, double(d));
}

// What conv.v.b makes of a value holding a number: a real or bool above 0.5, an int32 or int64
// above 0. False for any other kind (the handler's).
[[gnu::always_inline]] inline bool NumberTruth(const uint8_t* sp, bool& truth) {
    if (IsRealSlot(sp)) [[likely]] {
        truth = VM_Load<double>(sp) > 0.5;
        return true;
    }
    const uint32_t kind = VM_Load<uint32_t>(sp + 12) & kKindMask;
    if (kind == VALUE_INT32) truth = VM_Load<int32_t>(sp) > 0;
    else if (kind == VALUE_INT64) truth = VM_Load<int64_t>(sp) > 0;
    else return false;
    return true;
}
// conv of a number value to int32 or bool, typed form: the value's 16 bytes give way to the 4-byte
// result (int32: a real truncated toward zero, an integer's low 32 bits; bool: NumberTruth).
// (ValueTo4: the result `r` of the value at `p` converted to `to`, 2 or 4; the register loop's.)
[[gnu::always_inline]] inline bool ValueTo4(const uint8_t* p, uint32_t to, int32_t& r) {
    if (IsRealSlot(p)) [[likely]] {
        const double d = VM_Load<double>(p);
        r = to == 2 ? TruncateToInt32(d) : (d > 0.5 ? 1 : 0);
        return true;
    }
    // An integer value (a buffer's read, an and of flags).
    const uint32_t kind = VM_Load<uint32_t>(p + 12) & kKindMask;
    int64_t n;
    if (kind == VALUE_INT32)
        n = VM_Load<int32_t>(p);
    else if (kind == VALUE_INT64)
        n = VM_Load<int64_t>(p);
    else
        return false;
    r = to == 2 ? int32_t(n) : (n > 0 ? 1 : 0);
    return true;
}
[[gnu::always_inline]] inline bool ConvRealTo4(const VMContext* c, uint32_t word, uint8_t*& sp) {
    if (((word >> 8) & 3) || !VM_StackHolds(c, sp, 16)) return false;
    const uint32_t to = vm::WordType2(word);
    if (vm::WordType1(word) != 5 || (to != 2 && to != 4)) return false;
    int32_t r;
    if (!ValueTo4(sp, to, r)) return false;
    sp += 12;
    VM_Store<int32_t>(sp, r);
    return true;
}

// ---- typed comparison ----

// The comparison kinds (1 <, 2 <=, 3 ==, 4 !=, 5 >=, 6 >) as truth tables over the two facts
// "d >= -e" (bit 0 of the row) and "d <= e" (bit 1): true where the mask's bit of that row is set.
// Exact for any tolerance, a negative one included; not for a NaN difference (callers exclude it).
inline constexpr uint8_t kCompareMasks[16] = {0, 0x5, 0xC, 0x8, 0x7, 0xA, 0x3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
[[gnu::always_inline]] inline bool ApplyCompareMask(uint32_t mask, double d, double e) {
    const uint32_t row = uint32_t(d >= -e) | (uint32_t(d <= e) << 1);
    return (mask >> row) & 1;
}
// The keys of a numeric switch's chain of case tests answered at once (the register form's
// switch site): integral keys from `low` to `low + size - 1`, covering the chain's first `tests`
// tests, those comparing with an integral constant for equality and taken exactly when equal.
// Sound while the tolerance lies in [0, 1): an integral value then equals an integral constant
// only when it is that constant, and a value at least 2 from every key equals none.
struct SwitchTable {
    int32_t low;
    uint32_t size;
    int32_t tests;
};

// The entry of `table` that answers the chain for the value x (`size`: no key equals it); false
// where it cannot (a value not integral near the keys, a NaN, a tolerance outside [0, 1)): the
// tests then run one by one.
[[gnu::always_inline]] inline bool SwitchEntry(const SwitchTable& table, double x, uint32_t& k) {
    // (A tolerance's bits read as an unsigned number are below 1.0's exactly for +0 up to 1.)
    uint64_t e;
    std::memcpy(&e, &g_MathEpsilon, 8);
    if (e >= 0x3FF0000000000000ull) return false;
    const int32_t i = _mm_cvttsd_si32(_mm_set_sd(x));  // INT32_MIN for a NaN or beyond the range
    if (double(i) == x) {
        k = std::min(uint32_t(i) - uint32_t(table.low), table.size);
        return true;
    }
    const double d = x - double(table.low);
    k = table.size;
    return d <= -2 || d >= double(table.size) + 1;
}
// The comparison kind applied to a difference, with tolerance e (a NaN difference too).
inline bool ApplyCompareKind(uint32_t kind, double d, double e) {
    switch (kind) {
        case 1: return d < -e;
        case 2: return d <= e;
        case 3: return d >= -e && d <= e;
        case 4: return d < -e || d > e;
        case 5: return d >= -e;
        case 6: return d > e;
        default: return false;
    }
}

// set of a real (or bool) value against an int32 or another such value, typed kinds 1-6, no NaN
// difference: the 4-byte bool result replaces both operands.
[[gnu::always_inline]] inline bool CompareReals(const VMContext* c, uint32_t word, uint8_t*& sp) {
    const uint32_t kind = (word >> 8) & 0xF;
    if (kind < 1 || kind > 6 || vm::WordType2(word) != 5) return false;
    const uint32_t t1 = vm::WordType1(word);
    const uint32_t rs = t1 == 2 ? 4 : t1 == 5 ? 16 : 0;
    if (!rs || !VM_StackHolds(c, sp, rs + 16) || (rs == 16 && !IsRealSlot(sp)) || !IsRealSlot(sp + rs))
        return false;
    const double y = rs == 4 ? double(VM_Load<int32_t>(sp)) : VM_Load<double>(sp);
    const double d = VM_Load<double>(sp + rs) - y;
    if (std::isnan(d)) return false;
    uint8_t* out = sp + rs + 16 - 4;
    VM_Store<int32_t>(out, ApplyCompareMask(kCompareMasks[kind], d, g_MathEpsilon) ? 1 : 0);
    sp = out;
    return true;
}

// CompareReals for every form the fast loop's compare cases take (as ReadAnyRealPair's operands).
[[gnu::always_inline]] inline bool CompareAnyReals(const VMContext* c, uint32_t word, uint8_t*& sp) {
    const uint32_t kind = (word >> 8) & 0xF;
    RealPair p;
    if (kind < 1 || kind > 6 || !ReadAnyRealPair(c, word & ~0xF00u, sp, p)) return false;
    const double d = p.x - p.y;
    if (std::isnan(d)) return false;
    uint8_t* out = sp + p.consumed - 4;
    VM_Store<int32_t>(out, ApplyCompareMask(kCompareMasks[kind], d, g_MathEpsilon) ? 1 : 0);
    sp = out;
    return true;
}

// set.v.v of kinds 1 to 6 with undefined on a side (a default argument's test, x == undefined),
// the other side undefined or a number, bool, int32, int64, string, pointer or struct: the
// general compare's rules (two undefined values compare their payloads exactly; undefined
// against anything else is only "not equal"), both values released. The fast loop only.
[[gnu::always_inline]] inline bool CompareWithUndefined(const VMContext* c, uint32_t word, uint8_t*& sp) {
    const uint32_t kind = (word >> 8) & 0xF;
    if (kind < 1 || kind > 6 || vm::WordType1(word) != 5 || vm::WordType2(word) != 5 || !VM_StackHolds(c, sp, 32))
        return false;
    RValue right = VM_LoadValue(sp), left = VM_LoadValue(sp + 16);
    const uint32_t kr = RValue_Kind(&right), kl = RValue_Kind(&left);
    if (kr != VALUE_UNDEFINED && kl != VALUE_UNDEFINED) return false;
    const auto comparable = [](uint32_t k) {
        return k == VALUE_UNDEFINED || k == VALUE_REAL || k == VALUE_BOOL || k == VALUE_INT32 || k == VALUE_INT64 ||
               k == VALUE_STRING || k == VALUE_PTR || k == VALUE_OBJECT;
    };
    if (!comparable(kr) || !comparable(kl)) return false;
    const bool result = kr == kl ? ApplyCompareKind(kind, double(int64_t(uint64_t(left.v64) - uint64_t(right.v64))), 0)
                                 : kind == 4;
    RValue_Free(&right);
    RValue_Free(&left);
    sp += 28;
    VM_Store<int32_t>(sp, result ? 1 : 0);
    return true;
}

// Where two words of text bytes (read in memory order) first differ or the left one holds a 0:
// -1, 0 or 1 as the bytes there order, 2 where neither happens in the word.
template <typename W>
[[gnu::always_inline]] inline int TextWordOrder(const char* a, const char* b) {
    static_assert(std::endian::native == std::endian::little, "bytes read in memory order");
    constexpr W kLow = W(0x7F7F7F7F7F7F7F7Full), kHigh = W(0x8080808080808080ull);
    W x, y;
    std::memcpy(&x, a, sizeof(W));
    std::memcpy(&y, b, sizeof(W));
    const W d = x ^ y;
    // (the high bit of each byte that differs, and of each 0 byte of the left word)
    const W stop = ((((d & kLow) + kLow) | d) & kHigh) | (~(((x & kLow) + kLow) | x) & kHigh);
    if (!stop) return 2;
    const int shift = (std::countr_zero(stop) >> 3) * 8;
    const uint8_t p = uint8_t(x >> shift), q = uint8_t(y >> shift);
    return p == q ? 0 : p < q ? -1 : 1;
}

// The order of two texts as the typed compare gives it (their bytes up to the first 0, no
// tolerance): -1, 0 or 1. A null record or text reads as the empty text.
[[gnu::always_inline]] inline double TextOrder(const RefString* l, const RefString* r) {
    if (l == r) return 0;
    const bool hasL = l && l->m_pText, hasR = r && r->m_pText;
    const char* lt = hasL ? l->m_pText : "";
    const char* rt = hasR ? r->m_pText : "";
    // (Characters and names mostly differ at once.)
    const uint8_t a0 = uint8_t(lt[0]), b0 = uint8_t(rt[0]);
    if (a0 != b0) return a0 < b0 ? -1.0 : 1.0;
    if (a0 == 0) return 0;
    // (Texts are ordered by their first byte that differs, as strcmp orders them. Both records
    // hold the shorter's bytes and the 0 after them: those are read a word at a time, a last word
    // ending at the 0 read over bytes already found equal and not 0.)
    const size_t n = size_t(std::min(hasL ? l->m_length : 0, hasR ? r->m_length : 0)) + 1;
    int c = 2;
    if (n >= 8) {
        size_t k = 0;
        for (; k + 8 <= n && c == 2; k += 8) c = TextWordOrder<uint64_t>(lt + k, rt + k);
        if (c == 2 && k < n) c = TextWordOrder<uint64_t>(lt + n - 8, rt + n - 8);
    } else if (n >= 4) {
        c = TextWordOrder<uint32_t>(lt, rt);
        if (c == 2) c = TextWordOrder<uint32_t>(lt + n - 4, rt + n - 4);
    } else {
        for (size_t k = 0; k < n; ++k) {
            const uint8_t a = uint8_t(lt[k]), b = uint8_t(rt[k]);
            if (a != b) return a < b ? -1.0 : 1.0;
            if (a == 0) return 0;
        }
    }
    if (c != 2) return double(c);
    // (No 0 where the lengths put one: the bytes after, as strcmp reads them.)
    const int rest = std::strcmp(lt + n, rt + n);
    return rest < 0 ? -1.0 : rest > 0 ? 1.0 : 0.0;
}

// set.v.v of kinds 1 to 6 on two string values ("a < b", "name == key"): the general compare's
// result for two texts, both values released, the int32 result in their place. False, with
// nothing changed, for any other operands. The fast loop only.
[[gnu::always_inline]] inline bool CompareStrings(const VMContext* c, uint32_t word, uint8_t*& sp) {
    const uint32_t kind = (word >> 8) & 0xF;
    if (kind < 1 || kind > 6 || vm::WordType1(word) != 5 || vm::WordType2(word) != 5 || !VM_StackHolds(c, sp, 32) ||
        (VM_Load<uint32_t>(sp + 12) & kKindMask) != VALUE_STRING || (VM_Load<uint32_t>(sp + 28) & kKindMask) != VALUE_STRING)
        return false;
    RefString* const right = VM_Load<RefString*>(sp);
    RefString* const left = VM_Load<RefString*>(sp + 16);
    const bool result = ApplyCompareKind(kind, TextOrder(left, right), 0);
    if (right) RefString_Release(right);
    if (left) RefString_Release(left);
    sp += 28;
    VM_Store<int32_t>(sp, result ? 1 : 0);
    return true;
}

// Two string locals compared (set.v.v `set`, kinds 1 to 6), read in place: no reference taken or
// given back. False for any other operands.
[[gnu::always_inline]] inline bool CompareStringCells(uint32_t setWord, const RValue* left, const RValue* right, bool& r) {
    const uint32_t kind = (setWord >> 8) & 0xF;
    if (!left || !right || RValue_Kind(left) != VALUE_STRING || RValue_Kind(right) != VALUE_STRING || kind < 1 || kind > 6)
        return false;
    r = ApplyCompareKind(kind, TextOrder(left->pRefString, right->pRefString), 0);
    return true;
}

// s = s + t: add.v.v of two strings on the stack, the sum stored into the local s (pop.v.v, its
// key `key`) whose text the left one is, the stack's copy and the local's the only references to
// it (a plain count of 2). The right text is appended where the left one lies
// (RefString_AppendInPlace; nobody else sees that record) and the local keeps it: what the join,
// the two releases and the store would leave, without a new record. The two values are popped
// (the right one's reference given back). False, with nothing changed, for any other operands or
// when the text cannot grow where it lies (a short text outgrowing its block: the join's way).
[[gnu::always_inline]] inline bool AppendToLocalText(VMContext* c, LocalCacheIds current, uint32_t word, int32_t key,
                                                     const uint8_t* sp) {
    if ((word & 0xFF0F00u) != ((5u << 20) | (5u << 16)) || !VM_StackHolds(c, sp, 32) ||
        (VM_Load<uint32_t>(sp + 12) & kKindMask) != VALUE_STRING || (VM_Load<uint32_t>(sp + 28) & kKindMask) != VALUE_STRING)
        return false;
    RefString* const right = VM_Load<RefString*>(sp);
    RefString* const left = VM_Load<RefString*>(sp + 16);
    // (the count first: a left text just made, "a + b + c", has 1 and needs no cell looked up)
    if (!left || !right || left->m_refCount.load(std::memory_order_relaxed) != 2) return false;
    const RValue* cell = LocalStoreTarget(c, current, key);  // the cell the pop would write
    if (!cell || RValue_Kind(cell) != VALUE_STRING || cell->pRefString != left) return false;
    RefString_PlainStore(left, 1);  // the stack's copy given back: the local's is the only one
    if (!RefString_AppendInPlace(left, right->m_pText ? right->m_pText : "", right->m_pText ? right->m_length : 0)) {
        RefString_PlainStore(left, 2);
        return false;
    }
    RefString_Release(right);
    NoteValueWrite();
    return true;
}

}  // namespace vmfast
