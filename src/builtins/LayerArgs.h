// What the layer, tile and element builtin families share: the two count-error forms of their own
// (the usual "<name>() - wrong number of arguments" is BuiltinArgs.h's CountIs), the reading of a
// layer argument (a text names a layer, any other value is an id) and an element argument in a
// room that may be missing, and the creators' and destroyers' common steps. Every number these
// builtins answer is a real.
#pragma once

#include <cstdint>

#include "builtins/BuiltinArgs.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"

// False after raising the builtin's own whole count error text, as it is (some end in a newline).
inline bool CountIsElse(int argc, int expected, const char* error) {
    if (argc == expected) [[likely]]
        return true;
    RaiseRuntimeError("%s", error);
    return false;
}

// False after raising the count error that names the builtin in double quotes (most tile element
// builtins): "\"<name>\"() - wrong number of arguments".
inline bool CountIsQuoted(int argc, int expected, const char* name) {
    if (argc == expected) [[likely]]
        return true;
    RaiseRuntimeError("\"%s\"() - wrong number of arguments", name);
    return false;
}

// A text names a layer; any other value is a layer id. Nothing is read without a room.
inline CLayer* LayerArg(CRoom* room, const RValue* args, int argc, int i) {
    if (!room) return nullptr;
    if (ArgKind(args, argc, i) == VALUE_STRING) return Layer_FindByName(room, ParamText(args, argc, i));
    return Layer_FindById(room, ParamI32(args, argc, i));
}

inline CLayerElementBase* ElementArg(CRoom* room, const RValue* args, int argc, int i) {
    if (!room) return nullptr;
    return Layer_FindElement(room, ParamI32(args, argc, i));
}

// The element of argument i in the target room when it is of that kind.
template <typename T>
T* ElementOfKind(const RValue* args, int argc, int i, int32_t kind) {
    CLayerElementBase* e = ElementArg(Layer_GetTargetRoom(), args, argc, i);
    return e && e->m_type == kind ? static_cast<T*>(e) : nullptr;
}

// The element of the "_exists" builtins with a layer: the first element of the layer's list with
// the id read from argument 1.
inline const CLayerElementBase* ElementOnLayer(const CLayer* layer, const RValue* args, int argc) {
    const int32_t id = ParamI32(args, argc, 1);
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
    if (!CountIs(argc, 1, name)) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room) Layer_DestroyElement(room, ParamI32(args, argc, 0), true, false);
}
