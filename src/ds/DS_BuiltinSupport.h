// What the data-structure builtin families share: argument access that tolerates a call with
// fewer arguments than registered, handle validation with the one error text, and the result
// makers. Internal to src/ds.
#pragma once

#include <cstdint>

#include "ds/DS_Handles.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

class CInstance;

namespace ds_builtins {

inline constexpr const char* kNoSuchStructure = "Data structure with index does not exist.";

inline constexpr RValue kUndefinedArg = {{0}, 0, VALUE_UNDEFINED};
inline const RValue* Arg(const RValue* args, int argc, int i) { return args && i < argc ? &args[i] : &kUndefinedArg; }
inline int32_t ArgInt(const RValue* args, int argc, int i) {
    return args && i < argc ? ArgAsInt32(args, i) : ArgAsInt32(&kUndefinedArg, 0);
}

// The container of a handle argument, or null after "Data structure with index does not exist.".
template <typename T>
T* Require(DsHandlePool<T>& pool, int32_t handle) {
    T* c = pool.Get(handle);
    if (!c) RaiseRuntimeError("%s", kNoSuchStructure);
    return c;
}
template <typename T>
T* RequireArg(DsHandlePool<T>& pool, const RValue* args, int argc, int i) {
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
    pool.entries[handle] = nullptr;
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

void RegisterStackBuiltins();
void RegisterQueueBuiltins();
void RegisterListBuiltins();
void RegisterMapBuiltins();
void RegisterPriorityBuiltins();

}  // namespace ds_builtins
