// What every layer builtin family shares: the count checks with their two error forms, and the
// reading of a layer argument (a text names a layer, any other value is an id) and an element
// argument in a room that may be missing. Every number a layer builtin answers is a real.
#pragma once

#include <cstdint>

#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

class CInstance;

// The signature of a builtin handler that reads neither self nor other (declarations may use it
// for any handler).
#define LAYER_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

namespace layer_args {

inline void SetReal(RValue& result, double d) { RValue_SetReal(&result, d); }

// False after raising the count error (a script try block lets the handler return).
inline bool CountIs(int argc, int expected, const char* error) {
    if (argc == expected) return true;
    RaiseRuntimeError("%s", error);
    return false;
}

// The usual count error: the builtin's name followed by "() - wrong number of arguments".
inline bool CountIsStandard(int argc, int expected, const char* name) {
    if (argc == expected) return true;
    RaiseRuntimeError("%s() - wrong number of arguments", name);
    return false;
}

// A text names a layer; any other value is a layer id. Nothing is read without a room.
inline CLayer* LayerArg(CRoom* room, const RValue* args, int i) {
    if (!room) return nullptr;
    if (RValue_Kind(&args[i]) == VALUE_STRING) return Layer_FindByName(room, ArgAsString(args, i));
    return Layer_FindById(room, ArgAsInt32(args, i));
}

inline CLayerElementBase* ElementArg(CRoom* room, const RValue* args, int i) {
    if (!room) return nullptr;
    return Layer_FindElement(room, ArgAsInt32(args, i));
}

// The element of argument i in the target room when it is of that kind.
template <typename T>
T* ElementOfKind(const RValue* args, int i, int32_t kind) {
    CLayerElementBase* e = ElementArg(Layer_GetTargetRoom(), args, i);
    return e && e->m_type == kind ? static_cast<T*>(e) : nullptr;
}

// The element of the "_exists" builtins with a layer: the first element of the layer's list with
// the id read from argument 1.
inline const CLayerElementBase* ElementOnLayer(const CLayer* layer, const RValue* args) {
    const int32_t id = ArgAsInt32(args, 1);
    for (const CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext)
        if (e->m_id == id) return e;
    return nullptr;
}

// Links a new element the way the creators do: the next id, not at the end, active only in the
// current room.
inline int32_t AddCreatedElement(CRoom* room, CLayer* layer, CLayerElementBase* e) {
    return Layer_AddElement(room, layer, e, room == g_CurrentRoom);
}

// The element destroyers: whatever its kind, its layer going when dynamic and left empty, its
// instance (if any) kept.
inline void DestroyElement(RValue& result, int argc, const RValue* args, const char* name) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 1, name)) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room) Layer_DestroyElement(room, ArgAsInt32(args, 0), true, false);
}

}  // namespace layer_args
