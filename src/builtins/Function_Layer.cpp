#include "room/Room_LayerBuiltins.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "world/DeferredLists.h"
#include "world/Object_Main.h"
#include "world/Run_Command.h"
#include "world/GameHeader.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_LayerBuiltinArgs.h"
#include "room/Room_LayerScripts.h"
#include "room/Room_Layers.h"
#include "room/Room_ElementBuiltins.h"
#include "room/Room_TileBuiltins.h"
#include "sprites/Background.h"
#include "runtime/Instance.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

using namespace layer_args;

namespace {

bool s_drawDepthForced = false;
float s_forcedDrawDepth = 0.0f;

// A new script array of reals in the result.
void SetRealArray(RValue& result, const std::vector<double>& items) {
    RefDynamicArrayOfRValue* array = NewArrayObject();
    array->SetLength(int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        array->m_items[i].val = items[i];
        array->m_items[i].flags = 0;
        array->m_items[i].kind = VALUE_REAL;
    }
    RValue_Free(&result);
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
}

CInstance* BoundInstance(const CLayerElementBase* e) {
    if (e->m_type != eLayerElement_Instance) return nullptr;
    return static_cast<const CLayerInstanceElement*>(e)->m_pInstance;
}

// ---- target room and forced depth ----

void F_LayerSetTargetRoom(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Registered with one argument; a call without one changes nothing.
    if (argc >= 1) g_LayerPools.targetRoom = ArgAsInt32(args, 0);
}

void F_LayerGetTargetRoom(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, g_LayerPools.targetRoom);
}

void F_LayerResetTargetRoom(RValue&, CInstance*, CInstance*, int, RValue*) { g_LayerPools.targetRoom = -1; }

void F_LayerForceDrawDepth(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (!CountIs(argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
    const bool force = ArgAsBool(args, 0);
    float depth = float(ArgAsInt32(args, 1));
    if (depth < -16000.0f) depth = -16000.0f;
    if (depth > 16000.0f) depth = 16000.0f;
    s_drawDepthForced = force;
    s_forcedDrawDepth = depth;
}

void F_LayerIsDrawDepthForced(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, s_drawDepthForced ? 1.0 : 0.0);
}

void F_LayerGetForcedDepth(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, s_forcedDrawDepth); }

// ---- finding and listing ----

void F_LayerGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_get_id() - wrong number of arguments")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    if (CLayer* layer = Layer_FindByName(room, ArgAsString(args, 0))) SetReal(result, layer->m_id);
}

void F_LayerGetIdAtDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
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
    const int32_t depth = ArgAsInt32(args, 0);
    std::vector<double> ids;
    for (const CLayer* l = room->m_Layers.head; l; l = l->m_pNext) {
        if (!l->m_dynamic && l->m_depth == depth) ids.push_back(l->m_id);
    }
    if (ids.empty()) ids.push_back(-1.0);
    SetRealArray(result, ids);
}

void F_LayerExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    if (!CountIs(argc, 1, "layer_exists() - wrong number of arguments")) return;
    if (LayerArg(Layer_GetTargetRoom(), args, 0)) SetReal(result, 1);
}

void F_LayerGetAll(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    SetReal(result, -1);
    if (!CountIs(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    std::vector<double> ids;
    for (const CLayer* l = room->m_Layers.head; l; l = l->m_pNext) {
        if (!l->m_dynamic) ids.push_back(l->m_id);
    }
    SetRealArray(result, ids);
}

void F_LayerGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        g_DebugConsole->Output("%s() - can't find specified layer\n", "layer_get_name");
        return;
    }
    SetResultString(&result, layer->m_pName ? layer->m_pName : "");
}

void F_LayerGetAllElements(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_get_all_elements() - takes one argument")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    std::vector<double> ids;
    ids.reserve(size_t(layer->m_elements.count));
    for (const CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) ids.push_back(e->m_id);
    SetRealArray(result, ids);
}

// The element of "layer_get_element_layer" and "layer_get_element_type", with their warnings.
CLayerElementBase* ElementForQuery(const RValue* args, const char* name) {
    CRoom* room = Layer_GetTargetRoom();
    if (!room) {
        g_DebugConsole->Output("%s() - room is invalid\n", name);
        return nullptr;
    }
    CLayerElementBase* e = ElementArg(room, args, 0);
    if (!e) g_DebugConsole->Output("%s() - can't find specified element\n", name);
    return e;
}

void F_LayerGetElementLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
    CLayerElementBase* e = ElementForQuery(args, "layer_get_element_layer");
    if (!e) return;
    if (!e->m_pLayer) {
        g_DebugConsole->Output("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    SetReal(result, e->m_pLayer->m_id);
}

void F_LayerGetElementType(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_get_element_type() - takes a single parameter")) return;
    if (CLayerElementBase* e = ElementForQuery(args, "layer_get_element_type")) SetReal(result, e->m_type);
}

void F_LayerInstanceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -4);
    if (!CountIs(argc, 1, "layer_instance_get_instance() - wrong number of arguments")) return;
    CLayerElementBase* e = ElementArg(Layer_GetTargetRoom(), args, 0);
    if (e && e->m_type == eLayerElement_Instance)
        SetReal(result, static_cast<CLayerInstanceElement*>(e)->m_instanceID);
}

// ---- creating and destroying ----

void F_LayerCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (argc < 1) {
        RaiseRuntimeError("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = ArgAsInt32(args, 0);
    const char* name = argc >= 2 ? ArgAsString(args, 1) : nullptr;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_Create(room, depth, name);
    if (!name) {
        char generated[16];
        std::snprintf(generated, sizeof generated, "%s_%x", "_layer", unsigned(layer->m_id));
        const size_t n = std::strlen(generated) + 1;
        layer->m_pName = static_cast<char*>(MemAlloc(n, MEM_SITE, false));
        if (layer->m_pName) std::memcpy(layer->m_pName, generated, n);
    }
    SetReal(result, layer->m_id);
    // A layer of no room could never be reached again: it goes back to its pool, its id spent.
    if (!room) Layer_Free(layer);
}

void F_LayerDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_destroy() - wrong number of arguments")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_destroy() - layer not found in current room\n");
        return;
    }
    Layer_Destroy(room, layer->m_id);
}

// Destroy events may destroy other elements of the layer or the layer itself, so the walk holds
// ids, not pointers: it goes on after the last element passed while that is still on the layer,
// else from the head (everything before it that it destroyed is gone), and stops with the layer.
void F_LayerDestroyInstances(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_destroy_instances() - takes one argument")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    const int32_t layerId = layer->m_id;
    int32_t passedId = -1;  // the last element kept, -1 before the first
    CLayerElementBase* e = layer->m_elements.head;
    while (e) {
        if (e->m_type != eLayerElement_Instance) {
            passedId = e->m_id;
            e = e->m_pNext;
            continue;
        }
        // The element leaves every list before its instance's events run.
        Layer_FreeElement(room, layer, e, true);
        if (Layer_FindById(room, layerId) != layer) return;
        CLayerElementBase* passed = passedId >= 0 ? Layer_FindElement(room, passedId) : nullptr;
        e = passed && passed->m_pLayer == layer ? passed->m_pNext : layer->m_elements.head;
    }
}

// ---- layer properties ----

// The layer of a property builtin: count checked with the usual text, then the layer; a missing
// room or layer is silent.
CLayer* PropertyLayer(int argc, const RValue* args, int expected, const char* name) {
    if (!CountIsStandard(argc, expected, name)) return nullptr;
    return LayerArg(Layer_GetTargetRoom(), args, 0);
}

// A layer whose absence is warned about, also when the room is missing.
CLayer* WarnedLayer(int argc, const RValue* args, int expected, const char* countError, const char* warning) {
    if (!CountIs(argc, expected, countError)) return nullptr;
    CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) g_DebugConsole->Output("%s", warning);
    return layer;
}

void F_LayerGetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (CLayer* l = WarnedLayer(argc, args, 1, "layer_get_depth() - wrong number of arguments",
                                "layer_get_depth() - layer not found in current room\n"))
        SetReal(result, l->m_depth);
}

void F_LayerSetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (CLayer* l = WarnedLayer(argc, args, 2, "layer_set_visible() - wrong number of arguments",
                                "layer_set_visible() - could not find specified layer in current room\n"))
        l->m_visible = ArgAsBool(args, 1);
}

void F_LayerGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    if (CLayer* l = WarnedLayer(argc, args, 1, "layer_get_visible() - wrong number of arguments",
                                "layer_get_visible() - could not find specified layer in current room\n"))
        SetReal(result, l->m_visible ? 1 : 0);
}

// The four float fields share their setter and getter; the field is chosen by a member pointer.
template <float CLayer::*Field>
void SetFloatField(RValue& result, int argc, RValue* args, const char* name) {
    SetReal(result, -1);
    if (CLayer* l = PropertyLayer(argc, args, 2, name)) l->*Field = ArgAsFloat(args, 1);
}
template <float CLayer::*Field>
void GetFloatField(RValue& result, int argc, RValue* args, const char* name) {
    SetReal(result, 0);
    if (CLayer* l = PropertyLayer(argc, args, 1, name)) SetReal(result, l->*Field);
}

void F_LayerX(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetFloatField<&CLayer::m_xoffset>(r, argc, args, "layer_x");
}
void F_LayerY(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetFloatField<&CLayer::m_yoffset>(r, argc, args, "layer_y");
}
void F_LayerHSpeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetFloatField<&CLayer::m_hspeed>(r, argc, args, "layer_hspeed");
}
void F_LayerVSpeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetFloatField<&CLayer::m_vspeed>(r, argc, args, "layer_vspeed");
}
void F_LayerGetX(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    GetFloatField<&CLayer::m_xoffset>(r, argc, args, "layer_get_x");
}
void F_LayerGetY(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    GetFloatField<&CLayer::m_yoffset>(r, argc, args, "layer_get_y");
}
void F_LayerGetHSpeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    GetFloatField<&CLayer::m_hspeed>(r, argc, args, "layer_get_hspeed");
}
void F_LayerGetVSpeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    GetFloatField<&CLayer::m_vspeed>(r, argc, args, "layer_get_vspeed");
}

void F_LayerScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    CLayer* l = PropertyLayer(argc, args, 2, "layer_script_begin");
    if (!l) return;
    l->SetBeginScript(&args[1]);
    if (l->HasBeginScript()) Layer_EnsureScriptInstance();
}

void F_LayerScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    CLayer* l = PropertyLayer(argc, args, 2, "layer_script_end");
    if (!l) return;
    l->SetEndScript(&args[1]);
    if (l->HasEndScript()) Layer_EnsureScriptInstance();
}

void F_LayerGetScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (CLayer* l = PropertyLayer(argc, args, 1, "layer_get_script_begin")) RValue_Copy(&result, &l->m_beginScript);
}

void F_LayerGetScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (CLayer* l = PropertyLayer(argc, args, 1, "layer_get_script_end")) RValue_Copy(&result, &l->m_endScript);
}

void F_LayerShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (CLayer* l = PropertyLayer(argc, args, 2, "layer_shader")) l->m_shaderID = ArgAsInt32(args, 1);
}

void F_LayerGetShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (CLayer* l = PropertyLayer(argc, args, 1, "layer_get_shader")) SetReal(result, l->m_shaderID);
}

void F_LayerDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_depth() - wrong number of parameters")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = ArgAsInt32(args, 1);
    if (depth == layer->m_depth) return;
    Layer_ChangeDepth(room, layer, depth, false);
    for (const CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) {
        CInstance* inst = BoundInstance(e);
        if (!inst) continue;
        inst->m_depth = float(depth);
        bool listed = false;
        for (int32_t i = 0; i < g_DepthChangeList.count && !listed; ++i) listed = g_DepthChangeList.items[i] == inst;
        if (!listed) g_DepthChangeList.Add(inst);
    }
}

// ---- instances and elements on layers ----

// An instance that is not in the room records its id on the layer: the room binds it when it
// starts. An element the room already keeps for the id leaves its layer first.
void RecordInstanceId(CRoom* room, CLayer* layer, int32_t id) {
    CLayerInstanceElement** found = room->m_LayerInstanceElementLookup.FindValue(id);
    if (found && (*found)->m_pLayer) {
        CLayerInstanceElement* old = *found;
        CLayer* own = old->m_pLayer;
        if (CLayer* byId = Layer_FindById(room, own->m_id)) {
            if (byId == own) {
                Layer_ForgetInstanceElement(room, old);
                own->m_elements.Unlink(old);
                Layer_ReturnElementToPool(old);
                if (own->m_dynamic && own->m_elements.count == 0) Layer_Destroy(room, own->m_id);
            } else {
                g_DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", id,
                                       byId->m_id);
            }
        }
    }
    CLayerInstanceElement* e = Layer_NewInstanceElement();
    e->m_instanceID = id;
    e->m_id = Layer_NextElementId();
    Layer_LinkElement(room, layer, e, false);
}

void F_LayerAddInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_add_instance() - wrong number of arguments")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        RaiseRuntimeError("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t id = ArgAsInt32(args, 1);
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
    Layer_RemoveInstance(room, inst);
    Layer_AddInstanceToLayer(room, layer, inst);
}

bool IsOfObject(const CInstance* inst, int32_t objectIndex) {
    if (inst->m_objectIndex == objectIndex) return true;
    const CObject* object = Object_Get(inst->m_objectIndex);
    return object && Object_IsDescendantOf(object, objectIndex);
}

void F_LayerHasInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_has_instance() - wrong number of arguments")) return;
    CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) {
        g_DebugConsole->Output("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t value = ArgAsInt32(args, 1);
    if (value >= 100000) {
        CInstance* inst = Instance_FindById(value);
        if (!inst) {
            g_DebugConsole->Output("layer_has_instance() - could not find specified instance\n");
            return;
        }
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

void F_LayerElementMove(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_element_move() - takes two parameters")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) {
        g_DebugConsole->Output("layer_element_move() - room is invalid\n");
        return;
    }
    CLayerElementBase* e = ElementArg(room, args, 0);
    if (!e) {
        g_DebugConsole->Output("layer_element_move() - can't find specified element\n");
        return;
    }
    CLayer* target = Layer_FindById(room, ArgAsInt32(args, 1));
    if (!target) {
        g_DebugConsole->Output("layer_element_move() - can't find target layer\n");
        return;
    }
    Layer_MoveElement(room, e, target);
}

// Both walks rely on a layer's instance elements being ordered active first, deactivated last:
// the first instance already in the wanted state ends the walk. An instance goes on the pending
// activation list by the instance's own rule, so a deactivation undone in the same step leaves
// it there no more (a second entry would show it twice to every instance walk).
void F_InstanceDeactivateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    if (!CountIsStandard(argc, 1, "instance_deactivate_layer")) return;
    CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) return;
    for (CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) {
        CInstance* inst = BoundInstance(e);
        if (!inst) continue;
        if (inst->m_instFlags & INSTFLAG_DEACTIVATED) return;
        CInstance_Deactivate(inst);
    }
}

void F_InstanceActivateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    if (!CountIsStandard(argc, 1, "instance_activate_layer")) return;
    CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) return;
    for (CLayerElementBase* e = layer->m_elements.tail; e; e = e->m_pPrev) {
        CInstance* inst = BoundInstance(e);
        if (!inst) continue;
        if (!(inst->m_instFlags & INSTFLAG_DEACTIVATED)) return;
        CInstance_Activate(inst);
    }
}

// A tile set's name by its index in the background registry; "<undefined>" for an index that
// holds none.
void F_TilesetGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int32_t index = ArgAsInt32(args, 0);
    SetResultString(&result, Background_Exists(index) ? Background_GetName(index) : "<undefined>");
}

}  // namespace

bool Layer_IsDrawDepthForced() { return s_drawDepthForced; }
float Layer_GetForcedDrawDepth() { return s_forcedDrawDepth; }
void Layer_ResetForcedDrawDepth() {
    s_drawDepthForced = false;
    s_forcedDrawDepth = 0.0f;
}

LayerTilesetQueries g_LayerTilesetQueries;

// The order fixes the builtin ids.
void InitLayerFunctions() {
    RegisterBuiltin("layer_get_id", F_LayerGetId, 1, 0);
    RegisterBuiltin("layer_get_id_at_depth", F_LayerGetIdAtDepth, 1, 0);
    RegisterBuiltin("layer_get_depth", F_LayerGetDepth, 1, 0);
    RegisterBuiltin("layer_create", F_LayerCreate, 2, 0);
    RegisterBuiltin("layer_destroy", F_LayerDestroy, 1, 0);
    RegisterBuiltin("layer_destroy_instances", F_LayerDestroyInstances, 1, 0);
    RegisterBuiltin("layer_add_instance", F_LayerAddInstance, 2, 0);
    RegisterBuiltin("layer_has_instance", F_LayerHasInstance, 2, 0);
    RegisterBuiltin("layer_set_visible", F_LayerSetVisible, 2, 0);
    RegisterBuiltin("layer_get_visible", F_LayerGetVisible, 1, 0);
    RegisterBuiltin("layer_exists", F_LayerExists, 1, 0);
    RegisterBuiltin("layer_x", F_LayerX, 2, 0);
    RegisterBuiltin("layer_y", F_LayerY, 2, 0);
    RegisterBuiltin("layer_get_x", F_LayerGetX, 1, 0);
    RegisterBuiltin("layer_get_y", F_LayerGetY, 1, 0);
    RegisterBuiltin("layer_hspeed", F_LayerHSpeed, 2, 0);
    RegisterBuiltin("layer_vspeed", F_LayerVSpeed, 2, 0);
    RegisterBuiltin("layer_get_hspeed", F_LayerGetHSpeed, 1, 0);
    RegisterBuiltin("layer_get_vspeed", F_LayerGetVSpeed, 1, 0);
    RegisterBuiltin("layer_script_begin", F_LayerScriptBegin, 2, 0);
    RegisterBuiltin("layer_script_end", F_LayerScriptEnd, 2, 0);
    RegisterBuiltin("layer_shader", F_LayerShader, 2, 0);
    RegisterBuiltin("layer_get_script_begin", F_LayerGetScriptBegin, 1, 0);
    RegisterBuiltin("layer_get_script_end", F_LayerGetScriptEnd, 1, 0);
    RegisterBuiltin("layer_get_shader", F_LayerGetShader, 1, 0);
    RegisterBuiltin("layer_set_target_room", F_LayerSetTargetRoom, 1, 0);
    RegisterBuiltin("layer_get_target_room", F_LayerGetTargetRoom, 0, 0);
    RegisterBuiltin("layer_reset_target_room", F_LayerResetTargetRoom, 0, 0);
    RegisterBuiltin("layer_get_all", F_LayerGetAll, 0, 0);
    RegisterBuiltin("layer_get_all_elements", F_LayerGetAllElements, 1, 0);
    RegisterBuiltin("layer_get_name", F_LayerGetName, 1, 0);
    RegisterBuiltin("layer_depth", F_LayerDepth, 2, 0);
    RegisterBuiltin("layer_get_element_layer", F_LayerGetElementLayer, 1, 0);
    RegisterBuiltin("layer_get_element_type", F_LayerGetElementType, 1, 0);
    RegisterBuiltin("layer_element_move", F_LayerElementMove, 2, 0);
    RegisterBuiltin("layer_force_draw_depth", F_LayerForceDrawDepth, 2, 0);
    RegisterBuiltin("layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0, 0);
    RegisterBuiltin("layer_get_forced_depth", F_LayerGetForcedDepth, 0, 0);
    RegisterBuiltin("layer_background_get_id", F_LayerBackgroundGetId, 1, 0);
    RegisterBuiltin("layer_background_exists", F_LayerBackgroundExists, 2, 0);
    RegisterBuiltin("layer_background_create", F_LayerBackgroundCreate, 2, 0);
    RegisterBuiltin("layer_background_destroy", F_LayerBackgroundDestroy, 1, 0);
    RegisterBuiltin("layer_background_visible", F_LayerBackgroundVisible, 2, 0);
    RegisterBuiltin("layer_background_htiled", F_LayerBackgroundHTiled, 2, 0);
    RegisterBuiltin("layer_background_vtiled", F_LayerBackgroundVTiled, 2, 0);
    RegisterBuiltin("layer_background_xscale", F_LayerBackgroundXScale, 2, 0);
    RegisterBuiltin("layer_background_yscale", F_LayerBackgroundYScale, 2, 0);
    RegisterBuiltin("layer_background_stretch", F_LayerBackgroundStretch, 2, 0);
    RegisterBuiltin("layer_background_blend", F_LayerBackgroundBlend, 2, 0);
    RegisterBuiltin("layer_background_alpha", F_LayerBackgroundAlpha, 2, 0);
    RegisterBuiltin("layer_background_index", F_LayerBackgroundIndex, 2, 0);
    RegisterBuiltin("layer_background_speed", F_LayerBackgroundSpeed, 2, 0);
    RegisterBuiltin("layer_background_sprite", F_LayerBackgroundSprite, 2, 0);
    RegisterBuiltin("layer_background_change", F_LayerBackgroundSprite, 2, 0);
    RegisterBuiltin("layer_background_get_visible", F_LayerBackgroundGetVisible, 1, 0);
    RegisterBuiltin("layer_background_get_sprite", F_LayerBackgroundGetSprite, 1, 0);
    RegisterBuiltin("layer_background_get_htiled", F_LayerBackgroundGetHTiled, 1, 0);
    RegisterBuiltin("layer_background_get_vtiled", F_LayerBackgroundGetVTiled, 1, 0);
    RegisterBuiltin("layer_background_get_xscale", F_LayerBackgroundGetXScale, 1, 0);
    RegisterBuiltin("layer_background_get_yscale", F_LayerBackgroundGetYScale, 1, 0);
    RegisterBuiltin("layer_background_get_stretch", F_LayerBackgroundGetStretch, 1, 0);
    RegisterBuiltin("layer_background_get_blend", F_LayerBackgroundGetBlend, 1, 0);
    RegisterBuiltin("layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1, 0);
    RegisterBuiltin("layer_background_get_index", F_LayerBackgroundGetIndex, 1, 0);
    RegisterBuiltin("layer_background_get_speed", F_LayerBackgroundGetSpeed, 1, 0);
    RegisterBuiltin("layer_sprite_get_id", F_LayerSpriteGetId, 2, 0);
    RegisterBuiltin("layer_sprite_exists", F_LayerSpriteExists, 2, 0);
    RegisterBuiltin("layer_sprite_create", F_LayerSpriteCreate, 4, 0);
    RegisterBuiltin("layer_sprite_destroy", F_LayerSpriteDestroy, 1, 0);
    RegisterBuiltin("layer_sprite_change", F_LayerSpriteChange, 2, 0);
    RegisterBuiltin("layer_sprite_index", F_LayerSpriteIndex, 2, 0);
    RegisterBuiltin("layer_sprite_speed", F_LayerSpriteSpeed, 2, 0);
    RegisterBuiltin("layer_sprite_xscale", F_LayerSpriteXScale, 2, 0);
    RegisterBuiltin("layer_sprite_yscale", F_LayerSpriteYScale, 2, 0);
    RegisterBuiltin("layer_sprite_angle", F_LayerSpriteAngle, 2, 0);
    RegisterBuiltin("layer_sprite_blend", F_LayerSpriteBlend, 2, 0);
    RegisterBuiltin("layer_sprite_alpha", F_LayerSpriteAlpha, 2, 0);
    RegisterBuiltin("layer_sprite_x", F_LayerSpriteX, 2, 0);
    RegisterBuiltin("layer_sprite_y", F_LayerSpriteY, 2, 0);
    RegisterBuiltin("layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1, 0);
    RegisterBuiltin("layer_sprite_get_index", F_LayerSpriteGetIndex, 1, 0);
    RegisterBuiltin("layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1, 0);
    RegisterBuiltin("layer_sprite_get_xscale", F_LayerSpriteGetXScale, 1, 0);
    RegisterBuiltin("layer_sprite_get_yscale", F_LayerSpriteGetYScale, 1, 0);
    RegisterBuiltin("layer_sprite_get_angle", F_LayerSpriteGetAngle, 1, 0);
    RegisterBuiltin("layer_sprite_get_blend", F_LayerSpriteGetBlend, 1, 0);
    RegisterBuiltin("layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1, 0);
    RegisterBuiltin("layer_sprite_get_x", F_LayerSpriteGetX, 1, 0);
    RegisterBuiltin("layer_sprite_get_y", F_LayerSpriteGetY, 1, 0);
    RegisterBuiltin("instance_activate_layer", F_InstanceActivateLayer, 1, 0);
    RegisterBuiltin("instance_deactivate_layer", F_InstanceDeactivateLayer, 1, 0);
    RegisterBuiltin("layer_tilemap_get_id", F_LayerTilemapGetId, 1, 0);
    RegisterBuiltin("layer_tilemap_exists", F_LayerTilemapExists, 2, 0);
    RegisterBuiltin("layer_tilemap_create", F_LayerTilemapCreate, 6, 0);
    RegisterBuiltin("layer_tilemap_destroy", F_LayerTilemapDestroy, 1, 0);
    RegisterBuiltin("tilemap_tileset", F_TilemapTileset, 2, 0);
    RegisterBuiltin("tilemap_x", F_TilemapX, 2, 0);
    RegisterBuiltin("tilemap_y", F_TilemapY, 2, 0);
    RegisterBuiltin("tilemap_set", F_TilemapSet, 4, 0);
    RegisterBuiltin("tilemap_set_at_pixel", F_TilemapSetAtPixel, 4, 0);
    if (g_LayerTilesetQueries.texture) RegisterBuiltin("tileset_get_texture", g_LayerTilesetQueries.texture, 1, 0);
    if (g_LayerTilesetQueries.uvs) RegisterBuiltin("tileset_get_uvs", g_LayerTilesetQueries.uvs, 1, 0);
    RegisterBuiltin("tileset_get_name", F_TilesetGetName, 1, 0);
    RegisterBuiltin("tilemap_get_tileset", F_TilemapGetTileset, 1, 0);
    RegisterBuiltin("tilemap_get_tile_width", F_TilemapGetTileWidth, 1, 0);
    RegisterBuiltin("tilemap_get_tile_height", F_TilemapGetTileHeight, 1, 0);
    RegisterBuiltin("tilemap_get_width", F_TilemapGetWidth, 1, 0);
    RegisterBuiltin("tilemap_get_height", F_TilemapGetHeight, 1, 0);
    // Registered with one argument; the handlers check for the two they read.
    RegisterBuiltin("tilemap_set_width", F_TilemapSetWidth, 1, 0);
    RegisterBuiltin("tilemap_set_height", F_TilemapSetHeight, 1, 0);
    RegisterBuiltin("tilemap_get_x", F_TilemapGetX, 1, 0);
    RegisterBuiltin("tilemap_get_y", F_TilemapGetY, 1, 0);
    RegisterBuiltin("tilemap_get", F_TilemapGet, 3, 0);
    RegisterBuiltin("tilemap_get_at_pixel", F_TilemapGetAtPixel, 3, 0);
    RegisterBuiltin("tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3, 0);
    RegisterBuiltin("tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3, 0);
    RegisterBuiltin("tilemap_clear", F_TilemapClear, 2, 0);
    RegisterBuiltin("draw_tilemap", F_DrawTilemap, 3, 0);
    RegisterBuiltin("draw_tile", F_DrawTile, 5, 0);
    RegisterBuiltin("tilemap_set_global_mask", F_TilemapSetGlobalMask, 1, 0);
    RegisterBuiltin("tilemap_get_global_mask", F_TilemapGetGlobalMask, 0, 0);
    RegisterBuiltin("tilemap_set_mask", F_TilemapSetMask, 2, 0);
    RegisterBuiltin("tilemap_get_mask", F_TilemapGetMask, 1, 0);
    RegisterBuiltin("tilemap_get_frame", F_TilemapGetFrame, 1, 0);
    RegisterBuiltin("tile_set_empty", F_TileSetEmpty, 1, 0);
    RegisterBuiltin("tile_set_index", F_TileSetIndex, 2, 0);
    RegisterBuiltin("tile_set_flip", F_TileSetFlip, 2, 0);
    RegisterBuiltin("tile_set_mirror", F_TileSetMirror, 2, 0);
    RegisterBuiltin("tile_set_rotate", F_TileSetRotate, 2, 0);
    RegisterBuiltin("tile_get_empty", F_TileGetEmpty, 1, 0);
    RegisterBuiltin("tile_get_index", F_TileGetIndex, 1, 0);
    RegisterBuiltin("tile_get_flip", F_TileGetFlip, 1, 0);
    RegisterBuiltin("tile_get_mirror", F_TileGetMirror, 1, 0);
    RegisterBuiltin("tile_get_rotate", F_TileGetRotate, 1, 0);
    RegisterBuiltin("layer_tile_exists", F_LayerTileExists, 2, 0);
    RegisterBuiltin("layer_tile_create", F_LayerTileCreate, 8, 0);
    RegisterBuiltin("layer_tile_destroy", F_LayerTileDestroy, 1, 0);
    RegisterBuiltin("layer_tile_change", F_LayerTileChange, 2, 0);
    RegisterBuiltin("layer_tile_xscale", F_LayerTileXScale, 2, 0);
    RegisterBuiltin("layer_tile_yscale", F_LayerTileYScale, 2, 0);
    RegisterBuiltin("layer_tile_blend", F_LayerTileBlend, 2, 0);
    RegisterBuiltin("layer_tile_alpha", F_LayerTileAlpha, 2, 0);
    RegisterBuiltin("layer_tile_x", F_LayerTileX, 2, 0);
    RegisterBuiltin("layer_tile_y", F_LayerTileY, 2, 0);
    RegisterBuiltin("layer_tile_region", F_LayerTileRegion, 5, 0);
    RegisterBuiltin("layer_tile_visible", F_LayerTileVisible, 2, 0);
    RegisterBuiltin("layer_tile_get_sprite", F_LayerTileGetSprite, 1, 0);
    RegisterBuiltin("layer_tile_get_xscale", F_LayerTileGetXScale, 1, 0);
    RegisterBuiltin("layer_tile_get_yscale", F_LayerTileGetYScale, 1, 0);
    RegisterBuiltin("layer_tile_get_blend", F_LayerTileGetBlend, 1, 0);
    RegisterBuiltin("layer_tile_get_alpha", F_LayerTileGetAlpha, 1, 0);
    RegisterBuiltin("layer_tile_get_x", F_LayerTileGetX, 1, 0);
    RegisterBuiltin("layer_tile_get_y", F_LayerTileGetY, 1, 0);
    RegisterBuiltin("layer_tile_get_region", F_LayerTileGetRegion, 1, 0);
    RegisterBuiltin("layer_tile_get_visible", F_LayerTileGetVisible, 1, 0);
    RegisterBuiltin("layer_instance_get_instance", F_LayerInstanceGetInstance, 1, 0);
    RegisterBuiltin("layer_sequence_create", F_LayerSequenceCreate, 4, 0);
    RegisterBuiltin("layer_sequence_destroy", F_LayerSequenceDestroy, 1, 0);
    RegisterBuiltin("layer_sequence_exists", F_LayerSequenceExists, 2, 0);
    RegisterBuiltin("layer_sequence_x", F_LayerSequenceX, 2, 0);
    RegisterBuiltin("layer_sequence_y", F_LayerSequenceY, 2, 0);
    RegisterBuiltin("layer_sequence_angle", F_LayerSequenceAngle, 2, 0);
    RegisterBuiltin("layer_sequence_xscale", F_LayerSequenceXScale, 2, 0);
    RegisterBuiltin("layer_sequence_yscale", F_LayerSequenceYScale, 2, 0);
    RegisterBuiltin("layer_sequence_headpos", F_LayerSequenceHeadPos, 2, 0);
    RegisterBuiltin("layer_sequence_headdir", F_LayerSequenceHeadDir, 2, 0);
    RegisterBuiltin("layer_sequence_pause", F_LayerSequencePause, 1, 0);
    RegisterBuiltin("layer_sequence_play", F_LayerSequencePlay, 1, 0);
    RegisterBuiltin("layer_sequence_speedscale", F_LayerSequenceSpeedScale, 2, 0);
    RegisterBuiltin("layer_sequence_get_x", F_LayerSequenceGetX, 1, 0);
    RegisterBuiltin("layer_sequence_get_y", F_LayerSequenceGetY, 1, 0);
    RegisterBuiltin("layer_sequence_get_angle", F_LayerSequenceGetAngle, 1, 0);
    RegisterBuiltin("layer_sequence_get_xscale", F_LayerSequenceGetXScale, 1, 0);
    RegisterBuiltin("layer_sequence_get_yscale", F_LayerSequenceGetYScale, 1, 0);
    RegisterBuiltin("layer_sequence_get_headpos", F_LayerSequenceGetHeadPos, 1, 0);
    RegisterBuiltin("layer_sequence_get_headdir", F_LayerSequenceGetHeadDir, 1, 0);
    RegisterBuiltin("layer_sequence_get_sequence", F_LayerSequenceGetSequence, 1, 0);
    RegisterBuiltin("layer_sequence_get_instance", F_LayerSequenceGetInstance, 1, 0);
    RegisterBuiltin("layer_sequence_is_paused", F_LayerSequenceIsPaused, 1, 0);
    RegisterBuiltin("layer_sequence_is_finished", F_LayerSequenceIsFinished, 1, 0);
    RegisterBuiltin("layer_sequence_get_speedscale", F_LayerSequenceGetSpeedScale, 1, 0);
    RegisterBuiltin("layer_sequence_get_length", F_LayerSequenceGetLength, 1, 0);
    RegisterBuiltin("sequence_instance_exists", F_SequenceInstanceExists, 1, 0);
}
