/*
 * Holds the queues of postponed instance and particle changes and applies them in one call.
 * UpdateActiveLists sends each entry through a replaceable hook table, except in older-format
 * games, where depth changes re-sort the current room's active list directly. Each stage empties
 * its queue after the work. An instance that goes away must pass through Run_ForgetInstance first,
 * because the queues hold bare pointers.
 */
#include "world/DeferredLists.h"

#include "world/Event_Dispatch.h"
#include "world/Run_Command.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "motion/Particles.h"
#include "debug/Debug.h"
#include "vm/Script_Main.h"
#include "world/GameHeader.h"
#include "runtime/Instance.h"

namespace {
// Filled by position, so the order must match the fields of DeferredListHooks.
const DeferredListHooks kDefaultHooks = {
    [] {
        if (g_CurrentRoom) Room_ApplyActivation(g_CurrentRoom);
    },
    CInstance_UnlinkFromRoom,
    Layer_UpdateInstanceDepth,
    ParticleSystem_UpdateLayerElement,
};
DeferredListHooks s_hooks = kDefaultHooks;
}  // namespace

DeferredListHooks& DeferredLists_Hooks() { return s_hooks; }
void DeferredLists_ResetHooks() { s_hooks = kDefaultHooks; }

DeferredList<CInstance*> g_PendingActivation;
bool g_ActivationPending = false;
DeferredList<CInstance*> g_ObjectChangeList;
DeferredList<CInstance*> g_DepthChangeList;
DeferredList<int32_t> g_ParticleDepthList;

namespace {

// Holds the unlinked instances between the two phases of RefileByDepth; its block is reused from
// call to call.
DeferredList<CInstance*> s_refileScratch;

// The room's links of an instance, for the depth re-filing.
struct RoomListAccess {
    static CInstance*& Next(CInstance* inst) { return Room_InstanceLinks(inst)->next; }
    static CInstance*& Prev(CInstance* inst) { return Room_InstanceLinks(inst)->prev; }
    static float Depth(CInstance* inst) { return inst->m_depth; }
    // The depth the instance was last filed under, which can differ from m_depth until it is
    // re-filed.
    static float& Sorted(CInstance* inst) { return Room_InstanceLinks(inst)->sortedDepth; }
    static bool Deactivated(CInstance* inst) { return (inst->m_instFlags & INSTFLAG_DEACTIVATED) != 0; }
};

void RefileDepthChanges() {
    DeferredListHooks& stages = s_hooks;
    if (g_GameHeader.newerFormat) {
        for (int32_t i = 0; i < g_DepthChangeList.count; ++i) stages.layerUpdateInstanceDepth(g_DepthChangeList.items[i]);
    } else if (CRoom* room = g_CurrentRoom) {
        // With sorted depths 0, 5, 5, 10, an instance now at depth 5 passes the 10 and lands after
        // the second 5.
        RefileByDepth<CInstance, RoomListAccess>(room->active.first, room->active.last, room->active.count,
                                                 g_DepthChangeList.items, g_DepthChangeList.count, s_refileScratch);
    }
    // Also reached when an older-format game has no current room; the entries are then dropped
    // unapplied.
    g_DepthChangeList.Clear();
}

}  // namespace

void UpdateActiveLists() {
    Profiler_Push(6, 7);
    DeferredListHooks& stages = s_hooks;
    if (g_PendingActivation.count > 0) Run_ApplyPendingActivation();
    if (g_ObjectChangeList.count > 0) {
        // Count and items are read afresh each turn, so an entry added by a hook is handled before
        // the Clear.
        for (int32_t i = 0; i < g_ObjectChangeList.count; ++i) {
            CInstance* inst = g_ObjectChangeList.items[i];
            stages.unlinkFromRoom(inst);
            inst->m_instFlags &= ~kInstFlagObjectChangePending;
        }
        g_ObjectChangeList.Clear();
    }
    if (g_DepthChangeList.count > 0) RefileDepthChanges();
    if (g_ParticleDepthList.count > 0) {
        for (int32_t i = 0; i < g_ParticleDepthList.count; ++i) stages.particleDepth(g_ParticleDepthList.items[i]);
        g_ParticleDepthList.Clear();
    }
    Profiler_Pop();
}

void Run_ApplyPendingActivation() {
    s_hooks.applyActivation();
    // Cleared only after the hook, which can therefore still read the queue.
    g_PendingActivation.Clear();
    g_ActivationPending = false;
}

void Run_ForgetInstance(CInstance* inst) {
    if (g_PendingActivation.count > 0) {
        // Remove drops repeated entries too, so no later stage meets the pointer.
        g_PendingActivation.Remove(inst);
        if (g_CurrentRoom) Room_RemoveInactiveInstance(g_CurrentRoom, inst);
    }
    g_DepthChangeList.Remove(inst);
    g_ObjectChangeList.Remove(inst);
}

void Run_ClearDeferredLists() {
    g_DepthChangeList.Clear();
    g_ObjectChangeList.Clear();
}

// The start-up step's name for the same work.
void DeferredLists_Clear() { Run_ClearDeferredLists(); }

// Free also resets pointer and capacity, so a second call does nothing and a later Add starts
// again at 16 entries.
void DeferredLists_Free() {
    g_PendingActivation.Free();
    g_ActivationPending = false;
    g_ObjectChangeList.Free();
    g_DepthChangeList.Free();
    g_ParticleDepthList.Free();
    s_refileScratch.Free();
}
