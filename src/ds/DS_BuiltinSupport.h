// What the data-structure builtin families share: argument access that tolerates a call with
// fewer arguments than registered, handle validation with the one error text, and the result
// makers. Internal to src/ds.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ds/DS_Handles.h"
#include "platform/MemoryManager.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

class CInstance;

namespace ds_builtins {

inline constexpr const char* kNoSuchStructure = "Data structure with index does not exist.";

inline constexpr RValue kUndefinedArg = {{0}, 0, VALUE_UNDEFINED};
inline const RValue* Arg(const RValue* args, int argc, int i) { return args && i < argc ? &args[i] : &kUndefinedArg; }
inline int32_t ArgInt(const RValue* args, int argc, int i) {
    return args && i < argc ? ArgAsInt32(args, i) : ArgAsInt32(&kUndefinedArg, 0);
}
inline int64_t ArgInt64(const RValue* args, int argc, int i) {
    return args && i < argc ? ArgAsInt64(args, i) : ArgAsInt64(&kUndefinedArg, 0);
}

// The in-line forms of the busiest builtins: the first `count` arguments present and all reals,
// whose integer reading (RealArgInt) is ArgInt's. Any other call takes the builtin's full form.
inline bool RealArgs(const RValue* args, int argc, int count) {
    if (!args || argc < count) return false;
    for (int i = 0; i < count; ++i)
        if ((args[i].kind & kKindMask) != VALUE_REAL) return false;
    return true;
}
inline int32_t RealArgInt(const RValue* args, int i) { return int32_t(TruncateToInt64(args[i].val)); }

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
    return Require(pool, ArgInt(args, argc, i));
}

inline void SetBool(RValue& result, bool on) {
    RValue_Free(&result);
    result.val = on ? 1.0 : 0.0;
    result.flags = 0;
    result.kind = VALUE_BOOL;
}
inline void SetFlag(RValue& result, bool on) { RValue_SetReal(&result, on ? 1.0 : 0.0); }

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
    static void Create(RValue& result, CInstance*, CInstance*, int, RValue*) {
        Lock lock;
        RValue_SetReal(&result, double(Pool.Add(new T)));
    }
    static void Destroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
        DestroyStrict(Pool, ArgInt(args, argc, 0));
    }
    static void Clear(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
        Lock lock;
        if (T* c = Get(args, argc)) c->Clear();
    }
    static void Copy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
        Lock lock;
        T* dst = Get(args, argc);
        if (!dst) return;
        if (T* src = RequireArg(Pool, args, argc, 1)) dst->Assign(src);
    }
    static void Size(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
        Lock lock;
        if (T* c = Get(args, argc)) RValue_SetReal(&result, c->Size());
    }
    static void Empty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
        Lock lock;
        if (T* c = Get(args, argc)) SetFlag(result, c->Empty());
    }
    // An answer of the container (or none), copied whole into the result.
    template <RValue* (T::*Op)()>
    static void Answer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
        Lock lock;
        T* c = Get(args, argc);
        if (!c) return;
        if (RValue* v = (c->*Op)()) RValue_Copy(&result, v);
    }
    // ds_*_write: the container's text form as a string.
    template <char* (*Write)(const T*)>
    static void WriteText(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
        Lock lock;
        T* c = Get(args, argc);
        if (!c) return;
        char* text = Write(c);
        RValue_SetString(&result, text ? text : "");
        MemFree(text);
    }
    // ds_*_read: (container, text [, legacy]); a third argument above 0 as an integer reads
    // every record in the legacy layout.
    template <bool (*Read)(T*, const char*, bool)>
    static void ReadText(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
        Lock lock;
        T* c = Get(args, argc);
        if (c) Read(c, GetStringOrEmpty(Arg(args, argc, 1)), argc > 2 && ArgAsInt32(args, 2) > 0);
    }
    static void RegisterCommon(const char* prefix) {
        static const char* const kNames[] = {"create", "destroy", "clear", "copy", "size", "empty"};
        static const BuiltinHandler kHandlers[] = {Create, Destroy, Clear, Copy, Size, Empty};
        static const int32_t kCounts[] = {0, 1, 1, 2, 1, 1};
        for (int i = 0; i < 6; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s_%s", prefix, kNames[i]);
            RegisterBuiltin(name, kHandlers[i], kCounts[i], 0);
        }
    }
};

void RegisterStackBuiltins();
void RegisterQueueBuiltins();
void RegisterListBuiltins();
void RegisterMapBuiltins();
void RegisterSecureMapBuiltins();
void RegisterPriorityBuiltins();
void RegisterGridBuiltins();

}  // namespace ds_builtins
