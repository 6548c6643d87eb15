// The layer family (layer_*, instance_activate_layer, instance_deactivate_layer): the target room,
// the forced drawing depth, finding, listing, creating and destroying layers, their properties,
// instances on layers and moving elements between layers. Builtins_RegisterLayer registers it with
// the element and tile families (Function_Layer.h).
#include "builtins/Function_Layer.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "builtins/LayerArgs.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_LayerDraw.h"
#include "room/Room_LayerScripts.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"
#include "vm/Code_Convert.h"
#include "world/DeferredLists.h"
#include "world/Object_Main.h"
#include "world/Run_Command.h"

namespace {

// A new script array of reals in the result.
void SetRealArray(RValue& result, const std::vector<double>& items) {
    // The new array is filled completely before the result is touched, so the result goes in one
    // step from its old value to a finished array. An empty list gives an array of length 0.
    RefDynamicArrayOfRValue* array = NewArrayObject();
    array->SetLength(int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        array->m_items[i].val = items[i];
        // Flags and kind are written together with the number, so a slot is a complete real value
        // whatever SetLength left in it.
        array->m_items[i].flags = 0;
        array->m_items[i].kind = VALUE_REAL;
    }
    // The old value is released before its fields are overwritten. A string or array reference
    // still held there would otherwise be lost without being released.
    RValue_Free(&result);
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
}

// Gives one null test for two cases: an element of another kind, and an instance element that has
// no instance bound to it. The loops over a layer's elements rely on this to skip both.
CInstance* BoundInstance(const CLayerElementBase* e) {
    // The kind has to be tested before the cast, since m_pInstance exists only in the instance
    // element's type.
    if (e->m_type != eLayerElement_Instance) return nullptr;
    return static_cast<const CLayerInstanceElement*>(e)->m_pInstance;
}

// ---- target room and forced depth ----

BUILTIN(F_LayerSetTargetRoom) {
    // Registered with one argument; a call without one changes nothing.
    if (argc >= 1) g_LayerPools.targetRoom = ParamI32(args, argc, 0);
}

// Reports the stored choice as it is. After layer_reset_target_room that is -1, not the id of the
// current room.
BUILTIN(F_LayerGetTargetRoom) { SetReal(result, g_LayerPools.targetRoom); }

// -1 means that no room is chosen, so the handlers that ask Layer_GetTargetRoom work on the
// current room again.
BUILTIN(F_LayerResetTargetRoom) { g_LayerPools.targetRoom = -1; }

// The depth is converted and clamped even when the first argument switches forcing off, and both
// values are handed on together.
BUILTIN(F_LayerForceDrawDepth) {
    if (!CountIsElse(argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
    const bool force = ParamFlag(args, argc, 0);
    // The depth passes through an integer, so a fraction does not survive. The limits then apply:
    // 20000 becomes 16000, -20000 becomes -16000, and 300 stays 300.
    float depth = float(ParamI32(args, argc, 1));
    if (depth < -16000.0f) depth = -16000.0f;
    if (depth > 16000.0f) depth = 16000.0f;
    Layer_ForceDrawDepth(force, depth);
}

BUILTIN(F_LayerIsDrawDepthForced) { SetFlag(result, Layer_IsDrawDepthForced()); }

BUILTIN(F_LayerGetForcedDepth) { SetReal(result, Layer_GetForcedDrawDepth()); }

// ---- finding and listing ----

BUILTIN(F_LayerGetId) {
    // The failure value goes in first, so a wrong count, a missing room and an unknown name can
    // simply return. Most handlers here follow this pattern.
    SetReal(result, -1);
    // CountIs takes the bare builtin name, while CountIsElse takes the complete error text. With
    // either, a false return means that the handler must leave.
    if (!CountIs(argc, 1, "layer_get_id")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    if (CLayer* layer = Layer_FindByName(room, ParamText(args, argc, 0))) SetReal(result, layer->m_id);
}

// The result is an array on every path, failures included, so a script can index it without
// testing its kind first. The room is checked before the argument count, so without a room a wrong
// count raises no error.
BUILTIN(F_LayerGetIdAtDepth) {
    CRoom* room = Layer_GetTargetRoom();
    if (!room) {
        SetRealArray(result, {-1.0});
        return;
    }
    if (argc != 1) {
        RaiseRuntimeError("layer_get_id_at_depth() - takes a single argument");
        SetRealArray(result, {-1.0});
        return;
    }
    const int32_t depth = ParamI32(args, argc, 0);
    std::vector<double> ids;
    // With layers 3, 4 and 7 at depths 100, 50 and 100, asking for 100 gives [3, 7] in the room's
    // list order. Asking for 10 gives [-1].
    for (const CLayer* l = room->m_Layers.head; l; l = l->m_pNext) {
        // Dynamic layers are left out, as in layer_get_all, even when their depth matches.
        if (!l->m_dynamic && l->m_depth == depth) ids.push_back(l->m_id);
    }
    // No match is reported as one entry of -1, so the array has at least one item.
    if (ids.empty()) ids.push_back(-1.0);
    SetRealArray(result, ids);
}

BUILTIN(F_LayerExists) {
    // A wrong count and an unknown layer both leave 0. Nothing is printed for an unknown layer,
    // since its absence is a normal answer here.
    SetReal(result, 0);
    if (!CountIs(argc, 1, "layer_exists")) return;
    if (LayerArg(Layer_GetTargetRoom(), args, argc, 0)) SetReal(result, 1);
}

// A room whose layers are all dynamic gives an empty array, unlike layer_get_id_at_depth, which
// gives [-1]. The plain number -1 is left for a wrong count or a missing room.
BUILTIN(F_LayerGetAll) {
    SetReal(result, -1);
    if (!CountIsElse(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    std::vector<double> ids;
    for (const CLayer* l = room->m_Layers.head; l; l = l->m_pNext) {
        if (!l->m_dynamic) ids.push_back(l->m_id);
    }
    SetRealArray(result, ids);
}

BUILTIN(F_LayerGetName) {
    SetReal(result, -1);
    if (!CountIsElse(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
    // A missing room leaves -1 silently, while a missing layer is also reported on the console.
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, argc, 0);
    if (!layer) {
        g_DebugConsole->Output("%s() - can't find specified layer\n", "layer_get_name");
        return;
    }
    SetText(result, layer->m_pName);
}

// Lists the ids of elements of every kind in the layer's own order. A layer without elements gives
// an empty array, so the plain number -1 marks a failure.
BUILTIN(F_LayerGetAllElements) {
    SetReal(result, -1);
    if (!CountIsElse(argc, 1, "layer_get_all_elements() - takes one argument")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, argc, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    std::vector<double> ids;
    // The list's own count gives the final size, since the loop below filters nothing out.
    ids.reserve(size_t(layer->m_elements.count));
    for (const CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) ids.push_back(e->m_id);
    SetRealArray(result, ids);
}

// The element of "layer_get_element_layer" and "layer_get_element_type", with their warnings.
CLayerElementBase* ElementForQuery(const RValue* args, int argc, const char* name) {
    // The room is tested apart from the element so that the console can tell the two failures
    // apart. The callers then need only one null test and keep their preset of -1.
    CRoom* room = Layer_GetTargetRoom();
    if (!room) {
        g_DebugConsole->Output("%s() - room is invalid\n", name);
        return nullptr;
    }
    CLayerElementBase* e = ElementArg(room, args, argc, 0);
    if (!e) g_DebugConsole->Output("%s() - can't find specified element\n", name);
    return e;
}

BUILTIN(F_LayerGetElementLayer) {
    SetReal(result, -1);
    if (!CountIsElse(argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
    CLayerElementBase* e = ElementForQuery(args, argc, "layer_get_element_layer");
    if (!e) return;
    // An element can be found in the room and still have no layer. That case has its own warning
    // and must be caught before the layer's id is read.
    if (!e->m_pLayer) {
        g_DebugConsole->Output("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    SetReal(result, e->m_pLayer->m_id);
}

BUILTIN(F_LayerGetElementType) {
    SetReal(result, -1);
    if (!CountIsElse(argc, 1, "layer_get_element_type() - takes a single parameter")) return;
    if (CLayerElementBase* e = ElementForQuery(args, argc, "layer_get_element_type"))
        SetReal(result, e->m_type);
}

BUILTIN(F_LayerInstanceGetInstance) {
    // The failure value is -4 here, not the -1 used by the other queries. It stays for a wrong
    // count, a missing element and an element of another kind.
    SetReal(result, -4);
    if (!CountIs(argc, 1, "layer_instance_get_instance")) return;
    // The answer comes from the element's recorded id, not from its instance pointer. It therefore
    // also works for an element that RecordInstanceId made and that is not bound yet.
    CLayerElementBase* e = ElementArg(Layer_GetTargetRoom(), args, argc, 0);
    if (e && e->m_type == eLayerElement_Instance)
        SetReal(result, static_cast<CLayerInstanceElement*>(e)->m_instanceID);
}

// ---- creating and destroying ----

BUILTIN(F_LayerCreate) {
    SetReal(result, -1);
    // One argument is enough although the table row says 2, because the name is optional. This is
    // why the handler tests for a minimum and does not use CountIs.
    if (argc < 1) {
        RaiseRuntimeError("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = ParamI32(args, argc, 0);
    const char* name = argc >= 2 ? ParamText(args, argc, 1) : nullptr;
    CRoom* room = Layer_GetTargetRoom();
    // The layer is made before its default name, because that name contains the id the layer
    // receives here.
    CLayer* layer = Layer_Create(room, depth, name);
    if (!name) {
        // The size fits exactly: 7 characters of "_layer_", up to 8 hexadecimal digits and the
        // closing zero make 16. A longer prefix needs a larger buffer. Layer id 26 gives
        // "_layer_1a".
        char generated[16];
        std::snprintf(generated, sizeof generated, "%s_%x", "_layer", unsigned(layer->m_id));
        const size_t n = std::strlen(generated) + 1;
        layer->m_pName = static_cast<char*>(MemAlloc(n, MEM_SITE, false));
        // If the allocation fails, the layer exists without a name. Code that reads m_pName must
        // therefore expect null, as layer_background_get_id does.
        if (layer->m_pName) std::memcpy(layer->m_pName, generated, n);
    }
    // The id is read before the layer may be freed below, so a script gets an id even when there
    // was no room to hold the layer.
    SetReal(result, layer->m_id);
    // A layer of no room could never be reached again: it goes back to its pool, its id spent.
    if (!room) Layer_Free(layer);
}

BUILTIN(F_LayerDestroy) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_destroy")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = LayerArg(room, args, argc, 0);
    // The argument is resolved first, since it may be a name, and the layer found is then
    // destroyed by its id. The result stays -1 after a successful destruction too.
    if (!layer) {
        g_DebugConsole->Output("layer_destroy() - layer not found in current room\n");
        return;
    }
    Layer_Destroy(room, layer->m_id);
}

// Destroy events may destroy other elements of the layer or the layer itself, so the walk holds
// ids, not pointers: it goes on after the last element passed while that is still on the layer,
// else from the head (everything before it that it destroyed is gone), and stops with the layer.
BUILTIN(F_LayerDestroyInstances) {
    SetReal(result, -1);
    if (!CountIsElse(argc, 1, "layer_destroy_instances() - takes one argument")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, argc, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    // The id is kept apart from the pointer because the layer may be gone after an event. Looking
    // the id up again tells whether the pointer may still be used.
    const int32_t layerId = layer->m_id;
    int32_t passedId = -1;  // the last element kept, -1 before the first
    CLayerElementBase* e = layer->m_elements.head;
    while (e) {
        if (e->m_type != eLayerElement_Instance) {
            // Elements of other kinds stay on the layer and serve as the resume point. With
            // elements 5 (sprite), 6 and 7 (instances), freeing 6 leaves 5 as the last one passed,
            // and the walk resumes at its successor, 7.
            passedId = e->m_id;
            e = e->m_pNext;
            continue;
        }
        // The element leaves every list before its instance's events run.
        Layer_FreeElement(room, layer, e, true);
        // The old pointer is only compared here, not followed, so the test also holds when the
        // layer has been destroyed.
        if (Layer_FindById(room, layerId) != layer) return;
        // The resume point is looked up again by id, since an event may have destroyed it or moved
        // it to another layer. Starting again from the head only passes the kept elements a second
        // time.
        CLayerElementBase* passed = passedId >= 0 ? Layer_FindElement(room, passedId) : nullptr;
        e = passed && passed->m_pLayer == layer ? passed->m_pNext : layer->m_elements.head;
    }
}

// ---- layer properties ----

// The layer of a property builtin: count checked with the usual text, then the layer; a missing
// room or layer is silent.
CLayer* PropertyLayer(int argc, const RValue* args, int expected, const char* name) {
    // A wrong count raises its error here and returns null, so callers treat it like a missing
    // layer and keep their preset.
    if (!CountIs(argc, expected, name)) return nullptr;
    return LayerArg(Layer_GetTargetRoom(), args, argc, 0);
}

// A layer whose absence is warned about, also when the room is missing.
CLayer* WarnedLayer(int argc, const RValue* args, int expected, const char* countError, const char* warning) {
    // A wrong count returns before the lookup, so the script gets the count error without the
    // missing-layer warning on top.
    if (!CountIsElse(argc, expected, countError)) return nullptr;
    CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, argc, 0);
    // The warning is passed as an argument of "%s", so a percent sign in it is printed and not
    // taken as a format.
    if (!layer) g_DebugConsole->Output("%s", warning);
    return layer;
}

BUILTIN(F_LayerGetDepth) {
    SetReal(result, -1);
    if (CLayer* l = WarnedLayer(argc, args, 1, "layer_get_depth() - wrong number of arguments",
                                "layer_get_depth() - layer not found in current room\n"))
        SetReal(result, l->m_depth);
}

BUILTIN(F_LayerSetVisible) {
    // A setter leaves -1 on success as well, so a script cannot use the result to learn whether
    // the layer was found.
    SetReal(result, -1);
    if (CLayer* l = WarnedLayer(argc, args, 2, "layer_set_visible() - wrong number of arguments",
                                "layer_set_visible() - could not find specified layer in current room\n"))
        l->m_visible = ParamFlag(args, argc, 1);
}

BUILTIN(F_LayerGetVisible) {
    // A missing layer reads as 0, the same as a hidden one. Only the console warning tells them
    // apart.
    SetReal(result, 0);
    if (CLayer* l = WarnedLayer(argc, args, 1, "layer_get_visible() - wrong number of arguments",
                                "layer_get_visible() - could not find specified layer in current room\n"))
        SetReal(result, l->m_visible ? 1 : 0);
}

// The four float fields share their setter and getter; the field is chosen by a member pointer.
template <float CLayer::*Field>
void SetFloatField(RValue& result, int argc, RValue* args, const char* name) {
    SetReal(result, -1);
    if (CLayer* l = PropertyLayer(argc, args, 2, name)) l->*Field = ParamF32(args, argc, 1);
}
// A missing layer or a wrong count reads as 0, while the setter above leaves -1 in each case. The
// float is widened to a double, so 0.1 reads back as the nearest float to 0.1.
template <float CLayer::*Field>
void GetFloatField(RValue& result, int argc, RValue* args, const char* name) {
    SetReal(result, 0);
    if (CLayer* l = PropertyLayer(argc, args, 1, name)) SetReal(result, l->*Field);
}

// Setter and getter must name the same field: layer_x writes the m_xoffset that layer_get_x reads,
// and likewise for the other three pairs.
BUILTIN(F_LayerX) { SetFloatField<&CLayer::m_xoffset>(result, argc, args, "layer_x"); }
BUILTIN(F_LayerY) { SetFloatField<&CLayer::m_yoffset>(result, argc, args, "layer_y"); }
BUILTIN(F_LayerHSpeed) { SetFloatField<&CLayer::m_hspeed>(result, argc, args, "layer_hspeed"); }
BUILTIN(F_LayerVSpeed) { SetFloatField<&CLayer::m_vspeed>(result, argc, args, "layer_vspeed"); }
BUILTIN(F_LayerGetX) { GetFloatField<&CLayer::m_xoffset>(result, argc, args, "layer_get_x"); }
BUILTIN(F_LayerGetY) { GetFloatField<&CLayer::m_yoffset>(result, argc, args, "layer_get_y"); }
BUILTIN(F_LayerGetHSpeed) { GetFloatField<&CLayer::m_hspeed>(result, argc, args, "layer_get_hspeed"); }
BUILTIN(F_LayerGetVSpeed) { GetFloatField<&CLayer::m_vspeed>(result, argc, args, "layer_get_vspeed"); }

BUILTIN(F_LayerScriptBegin) {
    SetReal(result, -1);
    CLayer* l = PropertyLayer(argc, args, 2, "layer_script_begin");
    if (!l) return;
    l->SetBeginScript(Arg(args, argc, 1));
    // The layer is asked after the value is stored, since what counts is whether it now has a
    // script. The script instance is requested only in that case.
    if (l->HasBeginScript()) Layer_EnsureScriptInstance();
}

BUILTIN(F_LayerScriptEnd) {
    SetReal(result, -1);
    CLayer* l = PropertyLayer(argc, args, 2, "layer_script_end");
    if (!l) return;
    l->SetEndScript(Arg(args, argc, 1));
    // Same order as for the begin script: store first, then request the script instance if the
    // layer has an end script.
    if (l->HasEndScript()) Layer_EnsureScriptInstance();
}

BUILTIN(F_LayerGetScriptBegin) {
    SetReal(result, -1);
    // The stored value is copied whole, whatever its kind, so the script gets back more than a
    // number if more was stored. Without a layer the -1 stays.
    if (CLayer* l = PropertyLayer(argc, args, 1, "layer_get_script_begin"))
        RValue_Copy(&result, &l->m_beginScript);
}

BUILTIN(F_LayerGetScriptEnd) {
    SetReal(result, -1);
    if (CLayer* l = PropertyLayer(argc, args, 1, "layer_get_script_end"))
        RValue_Copy(&result, &l->m_endScript);
}

BUILTIN(F_LayerShader) {
    SetReal(result, -1);
    if (CLayer* l = PropertyLayer(argc, args, 2, "layer_shader")) l->m_shaderID = ParamI32(args, argc, 1);
}

BUILTIN(F_LayerGetShader) {
    SetReal(result, -1);
    if (CLayer* l = PropertyLayer(argc, args, 1, "layer_get_shader")) SetReal(result, l->m_shaderID);
}

BUILTIN(F_LayerDepth) {
    SetReal(result, -1);
    if (!CountIsElse(argc, 2, "layer_depth() - wrong number of parameters")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, argc, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = ParamI32(args, argc, 1);
    // An unchanged depth ends here, so the layer keeps its place among the others and its
    // instances are not queued.
    if (depth == layer->m_depth) return;
    // The layer is moved first. Its instances then get the new depth one by one, since each
    // carries its own copy.
    Layer_ChangeDepth(room, layer, depth, false);
    for (const CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) {
        CInstance* inst = BoundInstance(e);
        if (!inst) continue;
        inst->m_depth = float(depth);
        bool listed = false;
        // The list is searched before adding, so setting the depth of one layer twice, say to 200
        // and then to 300, queues an instance once. It then carries 300.
        for (int32_t i = 0; i < g_DepthChangeList.count && !listed; ++i)
            listed = g_DepthChangeList.items[i] == inst;
        if (!listed) g_DepthChangeList.Add(inst);
    }
}

// ---- instances and elements on layers ----

// An instance that is not in the room records its id on the layer: the room binds it when it
// starts. An element the room already keeps for the id leaves its layer first.
void RecordInstanceId(CRoom* room, CLayer* layer, int32_t id) {
    CLayerInstanceElement** found = room->m_LayerInstanceElementLookup.FindValue(id);
    if (found && (*found)->m_pLayer) {
        // The pointer is copied out of the lookup's slot, so the steps below do not depend on that
        // slot staying as it is.
        CLayerInstanceElement* old = *found;
        CLayer* own = old->m_pLayer;
        // The old layer is looked up by its id and must be the very layer the element points to.
        // If another layer answers to that id, the lists disagree and nothing is unlinked.
        if (CLayer* byId = Layer_FindById(room, own->m_id)) {
            if (byId == own) {
                // The element must leave the room's records and the layer's list before it goes
                // back to the pool. The pool may hand it out again, and a link left behind would
                // then lead to a reused element.
                Layer_ForgetInstanceElement(room, old);
                own->m_elements.Unlink(old);
                Layer_ReturnElementToPool(old);
                if (own->m_dynamic && own->m_elements.count == 0) Layer_Destroy(room, own->m_id);
            } else {
                g_DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n",
                                       id, byId->m_id);
            }
        }
    }
    // Only the instance id and a fresh element id are filled in. The instance pointer is left
    // alone, because the instance does not exist as an object of this room yet.
    CLayerInstanceElement* e = Layer_NewInstanceElement();
    e->m_instanceID = id;
    e->m_id = Layer_NextElementId();
    Layer_LinkElement(room, layer, e, false);
}

BUILTIN(F_LayerAddInstance) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_add_instance")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = LayerArg(room, args, argc, 0);
    if (!layer) {
        RaiseRuntimeError("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t id = ParamI32(args, argc, 1);
    // For a room that is not current, the id is recorded without checking that such an instance
    // exists. In the current room it must exist, or a runtime error is raised.
    if (room != g_CurrentRoom) {
        RecordInstanceId(room, layer, id);
        return;
    }
    CInstance* inst = Instance_FindById(id);
    if (!inst) {
        RaiseRuntimeError("layer_add_instance() - could not find specified instance");
        return;
    }
    // Taking the instance off a dynamic layer it alone holds frees that layer: an instance that is
    // already on the wanted layer stays where it is.
    if ((inst->m_instFlags & INSTFLAG_ON_LAYER) && inst->m_layerId == layer->m_id) return;
    // The old layer gives the instance up before the new one takes it, so the instance is not
    // listed on two layers.
    Layer_RemoveInstance(room, inst);
    Layer_AddInstanceToLayer(room, layer, inst);
}

// Tests the object itself and its ancestors. An instance of object 9, whose parent is 7, matches 9
// directly and 7 through the descent test. An instance whose object is not found matches only its
// own index.
bool IsOfObject(const CInstance* inst, int32_t objectIndex) {
    if (inst->m_objectIndex == objectIndex) return true;
    const CObject* object = Object_Get(inst->m_objectIndex);
    return object && Object_IsDescendantOf(object, objectIndex);
}

BUILTIN(F_LayerHasInstance) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_has_instance")) return;
    CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, argc, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t value = ParamI32(args, argc, 1);
    // One argument serves two meanings. From 100000 up it is an instance id, so 100005 asks for
    // that instance; below that it is an object index, so 7 asks for an instance of object 7 or of
    // a descendant. No match leaves -1, not 0.
    if (value >= 100000) {
        CInstance* inst = Instance_FindById(value);
        if (!inst) {
            g_DebugConsole->Output("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // m_layerId counts only while the flag is set, so both are tested.
        if ((inst->m_instFlags & INSTFLAG_ON_LAYER) && inst->m_layerId == layer->m_id) SetReal(result, 1);
        return;
    }
    for (const CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) {
        const CInstance* inst = BoundInstance(e);
        if (inst && IsOfObject(inst, value)) {
            SetReal(result, 1);
            return;
        }
    }
}

BUILTIN(F_LayerElementMove) {
    SetReal(result, -1);
    if (!CountIsElse(argc, 2, "layer_element_move() - takes two parameters")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) {
        g_DebugConsole->Output("layer_element_move() - room is invalid\n");
        return;
    }
    CLayerElementBase* e = ElementArg(room, args, argc, 0);
    if (!e) {
        g_DebugConsole->Output("layer_element_move() - can't find specified element\n");
        return;
    }
    // The target is read as a number and looked up by id alone. A layer name, which many other
    // layer builtins accept, does not work here.
    CLayer* target = Layer_FindById(room, ParamI32(args, argc, 1));
    if (!target) {
        g_DebugConsole->Output("layer_element_move() - can't find target layer\n");
        return;
    }
    // The result stays -1 after a successful move too.
    Layer_MoveElement(room, e, target);
}

// Both walks rely on a layer's instance elements being ordered active first, deactivated last:
// the first instance already in the wanted state ends the walk. An instance goes on the pending
// activation list by the instance's own rule, so a deactivation undone in the same step leaves
// it there no more (a second entry would show it twice to every instance walk).
BUILTIN(F_InstanceDeactivateLayer) {
    SetReal(result, 0);
    if (!CountIs(argc, 1, "instance_deactivate_layer")) return;
    CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, argc, 0);
    if (!layer) return;
    for (CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) {
        CInstance* inst = BoundInstance(e);
        // An element without an instance is skipped and does not end the walk. Only a deactivated
        // instance does.
        if (!inst) continue;
        if (inst->m_instFlags & INSTFLAG_DEACTIVATED) return;
        CInstance_Deactivate(inst);
    }
}

BUILTIN(F_InstanceActivateLayer) {
    SetReal(result, 0);
    if (!CountIs(argc, 1, "instance_activate_layer")) return;
    CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, argc, 0);
    if (!layer) return;
    // The walk starts at the tail because the deactivated instances are there. From the head, the
    // first active instance would end it at once.
    for (CLayerElementBase* e = layer->m_elements.tail; e; e = e->m_pPrev) {
        CInstance* inst = BoundInstance(e);
        if (!inst) continue;
        if (!(inst->m_instFlags & INSTFLAG_DEACTIVATED)) return;
        CInstance_Activate(inst);
    }
}

// The order fixes the builtin ids; the families between these tables register in
// Builtins_RegisterLayer.
const BuiltinRow kRows[] = {
    {"layer_get_id", F_LayerGetId, 1},
    {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1},
    {"layer_get_depth", F_LayerGetDepth, 1},
    {"layer_create", F_LayerCreate, 2},
    {"layer_destroy", F_LayerDestroy, 1},
    {"layer_destroy_instances", F_LayerDestroyInstances, 1},
    {"layer_add_instance", F_LayerAddInstance, 2},
    {"layer_has_instance", F_LayerHasInstance, 2},
    {"layer_set_visible", F_LayerSetVisible, 2},
    {"layer_get_visible", F_LayerGetVisible, 1},
    {"layer_exists", F_LayerExists, 1},
    {"layer_x", F_LayerX, 2},
    {"layer_y", F_LayerY, 2},
    {"layer_get_x", F_LayerGetX, 1},
    {"layer_get_y", F_LayerGetY, 1},
    {"layer_hspeed", F_LayerHSpeed, 2},
    {"layer_vspeed", F_LayerVSpeed, 2},
    {"layer_get_hspeed", F_LayerGetHSpeed, 1},
    {"layer_get_vspeed", F_LayerGetVSpeed, 1},
    {"layer_script_begin", F_LayerScriptBegin, 2},
    {"layer_script_end", F_LayerScriptEnd, 2},
    {"layer_shader", F_LayerShader, 2},
    {"layer_get_script_begin", F_LayerGetScriptBegin, 1},
    {"layer_get_script_end", F_LayerGetScriptEnd, 1},
    {"layer_get_shader", F_LayerGetShader, 1},
    {"layer_set_target_room", F_LayerSetTargetRoom, 1},
    {"layer_get_target_room", F_LayerGetTargetRoom, 0},
    {"layer_reset_target_room", F_LayerResetTargetRoom, 0},
    {"layer_get_all", F_LayerGetAll, 0},
    {"layer_get_all_elements", F_LayerGetAllElements, 1},
    {"layer_get_name", F_LayerGetName, 1},
    {"layer_depth", F_LayerDepth, 2},
    {"layer_get_element_layer", F_LayerGetElementLayer, 1},
    {"layer_get_element_type", F_LayerGetElementType, 1},
    {"layer_element_move", F_LayerElementMove, 2},
    {"layer_force_draw_depth", F_LayerForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0},
    {"layer_get_forced_depth", F_LayerGetForcedDepth, 0},
};

// These rows stand apart because their ids come after the background and sprite families and
// before the tile family.
const BuiltinRow kInstanceRows[] = {
    {"instance_activate_layer", F_InstanceActivateLayer, 1},
    {"instance_deactivate_layer", F_InstanceDeactivateLayer, 1},
};

// This single row is registered after the tile family and before the sequence family, so it cannot
// join the first table without moving ids.
const BuiltinRow kElementInstanceRows[] = {
    {"layer_instance_get_instance", F_LayerInstanceGetInstance, 1},
};

}  // namespace

// Both handlers start as null and must be filled in before Builtins_RegisterLayer runs, since the
// tile family reads them while registering.
LayerTilesetQueries g_LayerTilesetQueries;

// The calls take builtin ids one after another. Swapping two calls, or adding a row inside a
// table, shifts the id of every layer builtin registered after that point.
void Builtins_RegisterLayer() {
    RegisterRows(kRows);
    Builtins_RegisterLayerBackground();
    Builtins_RegisterLayerSprite();
    RegisterRows(kInstanceRows);
    Builtins_RegisterTile();
    RegisterRows(kElementInstanceRows);
    Builtins_RegisterLayerSequence();
}
