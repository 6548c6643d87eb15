// The physics host over the rooms, the objects and event dispatch: what the world step and
// binding need of the layers above physics.
#include "room/Room_Physics.h"

#include "motion/Physics.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "world/Event_Dispatch.h"
#include "world/InstanceTree.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

void Room_InstallPhysicsHost() {
    PhysicsHost& h = Physics_Host();
    h.currentWorld = [] { return g_CurrentRoom ? g_CurrentRoom->physicsWorld : nullptr; };
    h.firstActive = []() -> CInstance* { return g_CurrentRoom ? g_CurrentRoom->active.first : nullptr; };
    h.followPath = [](CInstance* inst) { return inst->FollowPath(); };
    h.performEvent = [](CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
        PerformEventSafe(self, other, type, subtype);
    };
    h.setImageAngle = [](CInstance* inst, float degrees) { inst->SetImageAngle(degrees); };
    h.markDirty = InstanceTree_MarkDirty;
    h.objectExists = Object_Exists;
    h.objectParent = [](int32_t index) {
        const CObject* object = Object_Get(index);
        return object ? object->m_parentIndex : -1;
    };
    h.objectName = Object_GetName;
    h.forEachPair = ColPairs_ForEach;
    h.pairCount = ColPairs_Count;
}
