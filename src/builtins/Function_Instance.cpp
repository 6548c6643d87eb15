// The instance builtins: scripts create, copy, change, destroy, count, find and (de)activate the
// instances of the current room. The engine work (creating into the room, the event order, the
// deferred list moves) belongs to the run commands; here live the argument reading, the target
// walks and the (de)activation rules. Invariants: every search and count sees active instances only
// (neither destroyed nor deactivated); (de)activation flips the flag at once and leaves the list
// move to the stage's deferred processing. Main thread only.
#include <vector>

#include "builtins/Builtins.h"
#include "world/DeferredLists.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Iter.h"
#include "world/Instance_Collision.h"
#include "world/Instance_Query.h"
#include "sequence/Skeleton.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "game/RunState.h"
#include "world/Run_Command.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "world/Instance_Records.h"
#include "room/Room_Registry.h"
#include "runtime/Instance.h"
#include "runtime/JS_Runtime.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_BuiltIn.h"

namespace {

constexpr int32_t kNoInstance = -4;
constexpr uint32_t kInstanceRefsFlag = 0x8000;  // general header: instance results as references

inline bool Active(const CInstance* inst) { return inst && inst->IsLive(); }
inline bool Destroyed(const CInstance* inst) { return (inst->m_instFlags & INSTFLAG_DESTROYED) != 0; }
inline bool Deactivated(const CInstance* inst) { return (inst->m_instFlags & INSTFLAG_DEACTIVATED) != 0; }

// Walks a room list by the room's own links, bounded by its count so damaged links cannot loop.
template <typename F>
bool WalkRoomList(const RoomInstanceList& list, F&& visit) {
    int32_t left = list.count;
    for (CInstance* inst = list.first; inst && left-- > 0;) {
        CInstance* next = Room_InstanceLinks(inst)->next;
        if (!visit(inst)) return false;
        inst = next;
    }
    return true;
}

// Visits every active instance a target names until the visitor returns false, in the game's
// iteration order: -1 self, -2 other, -3 the room's active list, an id that one instance, an object
// index its own and its descendants' instances (the walk steps over the destroyed and deactivated
// still listed) and then those still waiting on the step's object-change and activation lists, so
// that searches see a change or a re-activation at once; anything else names nothing.
template <typename F>
void ForEachActiveTarget(int32_t target, CInstance* self, CInstance* other, F&& visit) {
    InstanceIterator it;
    InstanceIter_GameBegin(&it, target, self, other, false);
    it.skipFlags |= kIterSkipNotLive;
    for (CInstance* inst = InstanceIter_GameNext(&it); inst; inst = InstanceIter_GameNext(&it))
        if (Active(inst) && !visit(inst)) return;
}

// The instances a target names that are active now: taken before events or flag changes run so
// that what those do to the lists cannot disturb the walk.
std::vector<CInstance*> ActiveTargets(int32_t target, CInstance* self, CInstance* other) {
    std::vector<CInstance*> out;
    ForEachActiveTarget(target, self, other, [&](CInstance* inst) {
        out.push_back(inst);
        return true;
    });
    return out;
}

// Every deactivated, not destroyed instance of the room: the inactive list, and while list moves
// are pending the flagged instances still in the active list.
std::vector<CInstance*> DeactivatedInstances() {
    std::vector<CInstance*> out;
    if (!g_CurrentRoom) return out;
    auto take = [&](CInstance* inst) {
        if (Deactivated(inst) && !Destroyed(inst)) out.push_back(inst);
        return true;
    };
    WalkRoomList(g_CurrentRoom->inactive, take);
    if (g_PendingActivation.count > 0) WalkRoomList(g_CurrentRoom->active, take);
    return out;
}

void SetInstanceResult(RValue& result, CInstance* inst, double noneValue) {
    if (g_GameHeader.infoFlags & kInstanceRefsFlag) {
        RValue_SetObject(&result, inst ? JS_AsObject(inst) : nullptr);
        return;
    }
    RValue_SetReal(&result, inst ? double(inst->m_id) : noneValue);
}

// ---- the region of the two region builtins ----
bool s_regionInside = false;
float s_regionX1 = 0.0f, s_regionY1 = 0.0f, s_regionX2 = 0.0f, s_regionY2 = 0.0f;

void SetRegion(const RValue* args) {
    s_regionX1 = ArgAsFloat(args, 0);
    s_regionY1 = ArgAsFloat(args, 1);
    s_regionX2 = s_regionX1 + ArgAsFloat(args, 2);
    s_regionY2 = s_regionY1 + ArgAsFloat(args, 3);
    s_regionInside = ArgAsBool(args, 4);
}

// Outside the region by the bounding box (its edges count as inside).
bool OutsideByBox(CInstance* inst) {
    if (inst->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(inst, true);
    return s_regionY2 < float(inst->m_bboxTop) || s_regionY1 > float(inst->m_bboxBottom) ||
           s_regionX2 < float(inst->m_bboxLeft) || s_regionX1 > float(inst->m_bboxRight);
}

void DeactivateByRegion(CInstance* inst) {
    if (Active(inst) && OutsideByBox(inst) != s_regionInside) CInstance_Deactivate(inst);
}

// ---- handlers ----

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetInstanceResult(result, nullptr, -1.0);
    const float x = ArgAsFloat(args, 0);
    const float y = ArgAsFloat(args, 1);
    const float depth = float(ArgAsInt32(args, 2));
    const int32_t object = ArgAsInt32(args, 3);
    SetInstanceResult(result, Command_InstanceCreateDepth(object, x, y, depth, nullptr), -1.0);
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetInstanceResult(result, nullptr, double(kNoInstance));
    const float x = ArgAsFloat(args, 0);
    const float y = ArgAsFloat(args, 1);
    const int32_t object = ArgAsInt32(args, 3);
    CInstance* made = RValue_Kind(&args[2]) == VALUE_STRING
                          ? Command_InstanceCreateLayerName(object, x, y, ArgAsString(args, 2), nullptr)
                          : Command_InstanceCreateLayer(object, x, y, ArgAsInt32(args, 2), nullptr);
    SetInstanceResult(result, made, double(kNoInstance));
}

void F_InstanceCopy(RValue& result, CInstance* caller, CInstance*, int, RValue* args) {
    RValue_SetReal(&result, -1.0);
    const bool performEvents = ArgAsBool(args, 0);
    if (!g_CurrentRoom) return;
    CInstance* self = Instance_RequireSelf(caller);
    if (!self) return;
    const int32_t id = Room_TakeInstanceId();
    auto* copy = new CInstance(self->m_x, self->m_y, id, self->m_objectIndex, false);
    CInstance_CopyFromInstance(copy, self, true);
    copy->m_id = id;
    // The copy is filed afresh: it sits on no layer and in the active list until a move says else.
    copy->m_instFlags &= ~uint32_t(INSTFLAG_ON_LAYER | kInstFlagInInactiveList);
    Room_AddInstance(g_CurrentRoom, copy);
    if (performEvents) {
        PerformEventSafe(copy, copy, 14, 0);
        PerformEventSafe(copy, copy, 0, 0);
        copy->m_instFlags |= kInstFlagCreateDone;
    }
    RValue_SetReal(&result, double(id));
}

void F_InstanceChange(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    const int32_t object = ArgAsInt32(args, 0);
    const bool performEvents = ArgAsBool(args, 1);
    Command_InstanceChange(self, object, performEvents);
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    int32_t target = -1;
    bool performEvent = true;
    if (argc >= 1) target = ArgAsInt32(args, 0);
    if (argc >= 2) performEvent = ArgAsBool(args, 1);
    if (target == -1 && !Instance_Of(self)) {
        Command_InstanceDestroy(nullptr);  // raises "not an instance": a struct's self is none
        return;
    }
    InstanceDestroyMatching(self, other, target, performEvent);
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    bool found = false;
    ForEachActiveTarget(ArgAsInt32(args, 0), self, other, [&](CInstance*) {
        found = true;
        return false;
    });
    RValue_SetReal(&result, found ? 1.0 : 0.0);
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    const int32_t target = ArgAsInt32(args, 0);
    int32_t count;
    if (target == -1) count = Active(Instance_Of(self)) ? 1 : 0;
    else if (target == -2) count = Active(Instance_Of(other)) ? 1 : 0;
    else count = Command_InstanceNumber(target);
    RValue_SetReal(&result, double(count));
}

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    const int32_t target = ArgAsInt32(args, 0);
    const int32_t n = ArgAsInt32(args, 1);
    CInstance* found = nullptr;
    if (n >= 0) {
        int32_t seen = 0;
        ForEachActiveTarget(target, self, other, [&](CInstance* inst) {
            if (seen++ == n) {
                found = inst;
                return false;
            }
            return true;
        });
    }
    SetInstanceResult(result, found, double(kNoInstance));
}

void F_InstanceIdGet(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    const int32_t n = ArgAsInt32(args, 0);
    static int32_t s_variable = -2;
    if (s_variable == -2) s_variable = FindBuiltinVariable("instance_id");
    const BuiltinVariableRecord* record = s_variable >= 0 ? BuiltinVariable_Get(s_variable) : nullptr;
    if (record && record->getter) {
        record->getter(Instance_Of(self), n, &result);
        return;
    }
    RValue_SetReal(&result, double(kNoInstance));
}

void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const float x = ArgAsFloat(args, 0);
    const float y = ArgAsFloat(args, 1);
    CInstance* best = Command_InstanceNearest(x, y, ArgAsInt32(args, 2));
    RValue_SetReal(&result, best ? double(best->m_id) : double(kNoInstance));
}

void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const float x = ArgAsFloat(args, 0);
    const float y = ArgAsFloat(args, 1);
    CInstance* best = Command_InstanceFurthest(x, y, ArgAsInt32(args, 2));
    RValue_SetReal(&result, best ? double(best->m_id) : double(kNoInstance));
}

// "Not me": the caller ends active when it still exists.
void KeepCallerActive(CInstance* caller) {
    CInstance* self = Instance_Of(caller);
    if (self && !Destroyed(self) && Deactivated(self)) CInstance_Activate(self);
}

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    const bool notMe = ArgAsBool(args, 0);
    if (!g_CurrentRoom) return;
    std::vector<CInstance*> all = ActiveTargets(-3, nullptr, nullptr);
    // Instances re-activated earlier in this stage are active too, though still in the inactive list.
    if (g_PendingActivation.count > 0)
        WalkRoomList(g_CurrentRoom->inactive, [&](CInstance* inst) {
            if (Active(inst)) all.push_back(inst);
            return true;
        });
    for (CInstance* inst : all) CInstance_Deactivate(inst);
    if (notMe) KeepCallerActive(self);
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    const int32_t target = ArgAsInt32(args, 0);
    if (target == -1 && !Instance_RequireSelf(self)) return;
    for (CInstance* inst : ActiveTargets(target, self, other)) CInstance_Deactivate(inst);
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    SetRegion(args);
    const bool notMe = ArgAsBool(args, 5);
    if (g_CurrentRoom) {
        std::vector<CInstance*> candidates;
        auto take = [&](CInstance* inst) {
            if (Active(inst)) candidates.push_back(inst);
            return true;
        };
        WalkRoomList(g_CurrentRoom->active, take);
        // Instances re-activated earlier in this stage still sit in the inactive list.
        if (g_PendingActivation.count > 0) WalkRoomList(g_CurrentRoom->inactive, take);
        for (CInstance* inst : candidates) DeactivateByRegion(inst);
    }
    if (notMe) KeepCallerActive(self);
}

void F_InstanceActivateAll(RValue&, CInstance*, CInstance*, int, RValue*) {
    for (CInstance* inst : DeactivatedInstances()) CInstance_Activate(inst);
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    const int32_t target = ArgAsInt32(args, 0);
    if (target == -1 || target == -2) {
        if (target == -1 && !Instance_RequireSelf(self)) return;
        CInstance* inst = Instance_Of(target == -1 ? self : other);
        if (inst && !Destroyed(inst)) CInstance_Activate(inst);
    } else if (target == -3) {
        for (CInstance* inst : DeactivatedInstances()) CInstance_Activate(inst);
    } else if (target >= 100000) {
        CInstance* inst = Instance_FindById(target);
        if (inst && !Destroyed(inst) && Deactivated(inst)) CInstance_Activate(inst);
    } else if (target >= 0) {
        for (CInstance* inst : DeactivatedInstances()) {
            // The game's descendant test starts at the parent, so the object itself is checked first.
            if (inst->m_objectIndex == target || Object_IsDescendantOf(Object_Get(inst->m_objectIndex), target))
                CInstance_Activate(inst);
        }
    }
}

void F_InstanceActivateRegion(RValue&, CInstance*, CInstance*, int, RValue* args) {
    SetRegion(args);
    for (CInstance* inst : DeactivatedInstances()) {
        bool outside;
        if (Sprite_Exists(inst->m_spriteIndex) || Sprite_Exists(inst->m_maskIndex)) {
            outside = OutsideByBox(inst);
        } else {
            outside = inst->m_y > s_regionY2 || s_regionY1 > inst->m_y || inst->m_x > s_regionX2 ||
                      inst->m_x < s_regionX1;
        }
        if (outside != s_regionInside) CInstance_Activate(inst);
    }
}

}  // namespace

void Builtins_RegisterInstance() {
    RegisterBuiltin("instance_create_depth", F_InstanceCreateDepth, 4, 0);
    RegisterBuiltin("instance_create_layer", F_InstanceCreateLayer, 4, 0);
    RegisterBuiltin("instance_copy", F_InstanceCopy, 1, 0);
    RegisterBuiltin("instance_change", F_InstanceChange, 2, 0);
    RegisterBuiltin("instance_destroy", F_InstanceDestroy, -1, 0);
    RegisterBuiltin("instance_exists", F_InstanceExists, 1, 0);
    RegisterBuiltin("instance_number", F_InstanceNumber, 1, 0);
    RegisterBuiltin("instance_find", F_InstanceFind, 2, 0);
    RegisterBuiltin("instance_id_get", F_InstanceIdGet, 1, 0);
    RegisterBuiltin("instance_nearest", F_InstanceNearest, 3, 0);
    RegisterBuiltin("instance_furthest", F_InstanceFurthest, 3, 0);
    RegisterBuiltin("instance_deactivate_all", F_InstanceDeactivateAll, 1, 0);
    RegisterBuiltin("instance_deactivate_object", F_InstanceDeactivateObject, 1, 0);
    RegisterBuiltin("instance_deactivate_region", F_InstanceDeactivateRegion, 6, 0);
    RegisterBuiltin("instance_activate_all", F_InstanceActivateAll, 0, 0);
    RegisterBuiltin("instance_activate_object", F_InstanceActivateObject, 1, 0);
    RegisterBuiltin("instance_activate_region", F_InstanceActivateRegion, 5, 0);
}
