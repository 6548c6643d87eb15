// The instance builtins: scripts create, copy, change, destroy, count, find and (de)activate the
// instances of the current room. The engine work (creating into the room, the event order, the
// deferred list moves) belongs to the run commands; here live the argument reading, the target
// walks and the (de)activation rules. Invariants: every search and count sees active instances only
// (neither destroyed nor deactivated); (de)activation flips the flag at once and leaves the list
// move to the stage's deferred processing. Main thread only.
// Prefix: instance_ (not instance_place and instance_position, which are in Function_Collision.cpp).
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "builtins/Builtins_State.h"
#include "world/DeferredLists.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Iter.h"
#include "world/Instance_Collision.h"
#include "world/Instance_Query.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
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

void SetRegion(int argc, const RValue* args) {
    s_regionX1 = ParamF32(args, argc, 0);
    s_regionY1 = ParamF32(args, argc, 1);
    s_regionX2 = s_regionX1 + ParamF32(args, argc, 2);
    s_regionY2 = s_regionY1 + ParamF32(args, argc, 3);
    s_regionInside = ParamFlag(args, argc, 4);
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

BUILTIN(F_InstanceCreateDepth) {
    SetInstanceResult(result, nullptr, -1.0);
    const float x = ParamF32(args, argc, 0);
    const float y = ParamF32(args, argc, 1);
    const float depth = float(ParamI32(args, argc, 2));
    const int32_t object = ParamI32(args, argc, 3);
    SetInstanceResult(result, Command_InstanceCreateDepth(object, x, y, depth, nullptr), -1.0);
}

BUILTIN(F_InstanceCreateLayer) {
    SetInstanceResult(result, nullptr, double(kNoInstance));
    const float x = ParamF32(args, argc, 0);
    const float y = ParamF32(args, argc, 1);
    const int32_t object = ParamI32(args, argc, 3);
    CInstance* made = ArgKind(args, argc, 2) == VALUE_STRING
                          ? Command_InstanceCreateLayerName(object, x, y, ParamText(args, argc, 2), nullptr)
                          : Command_InstanceCreateLayer(object, x, y, ParamI32(args, argc, 2), nullptr);
    SetInstanceResult(result, made, double(kNoInstance));
}

BUILTIN(F_InstanceCopy) {
    RValue_SetReal(&result, -1.0);
    const bool performEvents = ParamFlag(args, argc, 0);
    if (!g_CurrentRoom) return;
    CInstance* source = Instance_RequireSelf(self);
    if (!source) return;
    const int32_t id = Room_TakeInstanceId();
    auto* copy = new CInstance(source->m_x, source->m_y, id, source->m_objectIndex, false);
    CInstance_CopyFromInstance(copy, source, true);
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

BUILTIN(F_InstanceChange) {
    const int32_t object = ParamI32(args, argc, 0);
    const bool performEvents = ParamFlag(args, argc, 1);
    Command_InstanceChange(self, object, performEvents);
}

BUILTIN(F_InstanceDestroy) {
    int32_t target = -1;
    bool performEvent = true;
    if (argc >= 1) target = ParamI32(args, argc, 0);
    if (argc >= 2) performEvent = ParamFlag(args, argc, 1);
    if (target == -1 && !Instance_Of(self)) {
        Command_InstanceDestroy(nullptr);  // raises "not an instance": a struct's self is none
        return;
    }
    InstanceDestroyMatching(self, other, target, performEvent);
}

BUILTIN(F_InstanceExists) {
    bool found = false;
    ForEachActiveTarget(ParamI32(args, argc, 0), self, other, [&](CInstance*) {
        found = true;
        return false;
    });
    RValue_SetReal(&result, found ? 1.0 : 0.0);
}

BUILTIN(F_InstanceNumber) {
    const int32_t target = ParamI32(args, argc, 0);
    int32_t count;
    if (target == -1) count = Active(Instance_Of(self)) ? 1 : 0;
    else if (target == -2) count = Active(Instance_Of(other)) ? 1 : 0;
    else count = Command_InstanceNumber(target);
    RValue_SetReal(&result, double(count));
}

BUILTIN(F_InstanceFind) {
    const int32_t target = ParamI32(args, argc, 0);
    const int32_t n = ParamI32(args, argc, 1);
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

BUILTIN(F_InstanceIdGet) {
    const int32_t n = ParamI32(args, argc, 0);
    static int32_t s_variable = -2;
    if (s_variable == -2) s_variable = FindBuiltinVariable("instance_id");
    const BuiltinVariableRecord* record = s_variable >= 0 ? BuiltinVariable_Get(s_variable) : nullptr;
    if (record && record->getter) {
        record->getter(Instance_Of(self), n, &result);
        return;
    }
    RValue_SetReal(&result, double(kNoInstance));
}

BUILTIN(F_InstanceNearest) {
    const float x = ParamF32(args, argc, 0);
    const float y = ParamF32(args, argc, 1);
    CInstance* best = Command_InstanceNearest(x, y, ParamI32(args, argc, 2));
    RValue_SetReal(&result, best ? double(best->m_id) : double(kNoInstance));
}

BUILTIN(F_InstanceFurthest) {
    const float x = ParamF32(args, argc, 0);
    const float y = ParamF32(args, argc, 1);
    CInstance* best = Command_InstanceFurthest(x, y, ParamI32(args, argc, 2));
    RValue_SetReal(&result, best ? double(best->m_id) : double(kNoInstance));
}

// "Not me": the caller ends active when it still exists.
void KeepCallerActive(CInstance* caller) {
    CInstance* self = Instance_Of(caller);
    if (self && !Destroyed(self) && Deactivated(self)) CInstance_Activate(self);
}

BUILTIN(F_InstanceDeactivateAll) {
    const bool notMe = ParamFlag(args, argc, 0);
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

BUILTIN(F_InstanceDeactivateObject) {
    const int32_t target = ParamI32(args, argc, 0);
    if (target == -1 && !Instance_RequireSelf(self)) return;
    for (CInstance* inst : ActiveTargets(target, self, other)) CInstance_Deactivate(inst);
}

BUILTIN(F_InstanceDeactivateRegion) {
    SetRegion(argc, args);
    const bool notMe = ParamFlag(args, argc, 5);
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

BUILTIN(F_InstanceActivateAll) {
    for (CInstance* inst : DeactivatedInstances()) CInstance_Activate(inst);
}

BUILTIN(F_InstanceActivateObject) {
    const int32_t target = ParamI32(args, argc, 0);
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

BUILTIN(F_InstanceActivateRegion) {
    SetRegion(argc, args);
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

const BuiltinRow kRows[] = {
    {"instance_create_depth", F_InstanceCreateDepth, 4},
    {"instance_create_layer", F_InstanceCreateLayer, 4},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2},
    {"instance_destroy", F_InstanceDestroy, -1},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_find", F_InstanceFind, 2},
    {"instance_id_get", F_InstanceIdGet, 1},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
};

void Builtins_RegisterInstance() { RegisterRows(kRows); }

void InstanceRegion_ResetState() {
    s_regionInside = false;
    s_regionX1 = s_regionY1 = s_regionX2 = s_regionY2 = 0.0f;
}
