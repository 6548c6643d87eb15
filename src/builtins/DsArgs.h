// What the data-structure builtin families share: the handle check with the one error text, the
// destroy rules, the lock a family holds, and the handlers every container kind has in common
// (Family). The ds families register in the order Builtins_RegisterDs calls them.
#pragma once

#include <cstdint>
#include <cstring>

#include "builtins/BuiltinFamily.h"
#include "ds/DS_Handles.h"
#include "platform/MemoryManager.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

namespace ds_args {

inline constexpr const char* kNoSuchStructure = "Data structure with index does not exist.";

// The integer reading of a real argument of the in-line forms (RealArgs passed), ParamI32's reading.
inline int32_t RealArgInt(const RValue* args, int i) { return int32_t(TruncateToInt64(args[i].val)); }

// The container a real handle argument names (RealArgs passed), through the pool's memo; null for
// none.
template <typename T>
[[gnu::always_inline]] inline T* RealArgContainer(DsHandlePool<T>& pool, const RValue* args, int i) {
    uint64_t bits;
    std::memcpy(&bits, &args[i].val, 8);
    if (bits == pool.memoBits) [[likely]]
        return pool.memo;
    T* c = pool.Get(RealArgInt(args, i));
    if (c) {
        pool.memoBits = bits;
        pool.memo = c;
    }
    return c;
}

// Raises "Data structure with index does not exist.".
[[gnu::noinline, gnu::cold]] void RaiseNoSuchStructure();
// The container of a handle argument, or null after "Data structure with index does not exist.".
template <typename T>
[[gnu::always_inline]] inline T* Require(DsHandlePool<T>& pool, int32_t handle) {
    T* c = pool.Get(handle);
    if (!c) [[unlikely]] RaiseNoSuchStructure();
    return c;
}
template <typename T>
[[gnu::always_inline]] inline T* RequireArg(DsHandlePool<T>& pool, const RValue* args, int argc, int i) {
    return Require(pool, ParamI32(args, argc, i));
}

// Destroys a stack, queue, grid or priority queue by the destroy builtins' rule: a handle
// outside the table or naming an empty slot raises.
template <typename T>
void DestroyStrict(DsHandlePool<T>& pool, int32_t handle) {
    T* c = Require(pool, handle);
    if (!c) return;
    pool.Empty(handle);
    delete c;
}
// The map and list rule: outside the table raises, an empty slot is ignored.
template <typename T>
bool DestroyLenientCheck(DsHandlePool<T>& pool, int32_t handle) {
    if (handle < 0 || handle >= pool.count) {
        RaiseRuntimeError("%s", kNoSuchStructure);
        return false;
    }
    return pool.entries[handle] != nullptr;
}

// ---- the family parts every kind shares ----

// Holds "DsMutex" for the builtin's whole run when the family locks (maps), else nothing.
template <bool On>
struct FamilyLock {
    FamilyLock() {
        if (On) DsLock();
    }
    ~FamilyLock() {
        if (On) DsUnlock();
    }
    FamilyLock(const FamilyLock&) = delete;
    FamilyLock& operator=(const FamilyLock&) = delete;
};

template <typename T, DsHandlePool<T>& Pool, bool Locked = false>
struct Family {
    using Lock = FamilyLock<Locked>;
    static T* Get(const RValue* args, int argc) { return RequireArg(Pool, args, argc, 0); }
    static BUILTIN(Create) {
        Lock lock;
        SetReal(result, double(Pool.Add(new T)));
    }
    static BUILTIN(Destroy) { DestroyStrict(Pool, ParamI32(args, argc, 0)); }
    static BUILTIN(Clear) {
        Lock lock;
        if (T* c = Get(args, argc)) c->Clear();
    }
    static BUILTIN(Copy) {
        Lock lock;
        T* dst = Get(args, argc);
        if (!dst) return;
        if (T* src = RequireArg(Pool, args, argc, 1)) dst->Assign(src);
    }
    static BUILTIN(Size) {
        Lock lock;
        if (T* c = Get(args, argc)) SetReal(result, c->Size());
    }
    static BUILTIN(Empty) {
        Lock lock;
        if (T* c = Get(args, argc)) SetFlag(result, c->Empty());
    }
    // An answer of the container (or none), copied whole into the result.
    template <RValue* (T::*Op)()>
    static BUILTIN(Answer) {
        Lock lock;
        T* c = Get(args, argc);
        if (!c) return;
        if (RValue* v = (c->*Op)()) RValue_Copy(&result, v);
    }
    // ds_*_write: the container's text form as a string.
    template <char* (*Write)(const T*)>
    static BUILTIN(WriteText) {
        Lock lock;
        T* c = Get(args, argc);
        if (!c) return;
        char* text = Write(c);
        SetText(result, text);
        MemFree(text);
    }
    // ds_*_read: (container, text [, legacy]); a third argument above 0 as an integer reads
    // every record in the legacy layout.
    template <bool (*Read)(T*, const char*, bool)>
    static BUILTIN(ReadText) {
        Lock lock;
        T* c = Get(args, argc);
        if (c) Read(c, GetStringOrEmpty(Arg(args, argc, 1)), argc > 2 && ParamI32(args, argc, 2) > 0);
    }
};

}  // namespace ds_args

// The ds families, in the order Builtins_RegisterDs registers them after ds_set_precision and
// ds_exists.
void Builtins_RegisterDsStack();
void Builtins_RegisterDsQueue();
void Builtins_RegisterDsList();
void Builtins_RegisterDsMap();
void Builtins_RegisterDsPriority();
void Builtins_RegisterDsGrid();
