/*
 * Answers whether a spot is free or taken by moving the instance there, testing it against each
 * live candidate and moving it back. One helper does the work, and the three queries differ only
 * in target, solid filter and negation. Without a room or an instance nothing can collide, so the
 * first two queries answer true and the last false.
 */
#include "world/Place_StandIns.h"

#include "world/Instance_Collision.h"
#include "world/Instance_Iter.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "vm/VM_Variables.h"

namespace {


// Whether an instance of the target (other than the tester) collides with the tester at (x, y).
bool AnyAt(CInstance* self, float x, float y, int32_t target, bool solidOnly) {
    const float ox = self->m_x, oy = self->m_y;
    self->SetPosition(x, y);
    bool hit = false;
    InstanceIterator it;
    InstanceIter_GameBegin(&it, target, self, nullptr, false);
    for (CInstance* other = InstanceIter_GameNext(&it); other && !hit; other = InstanceIter_GameNext(&it)) {
        if (other == self || !other->IsLive()) continue;
        if (solidOnly && !(other->m_instFlags & INSTFLAG_SOLID)) continue;
        hit = Collision_Instance(self, other, true, true);
    }
    // The loop ends through its condition and not by a return, so a hit also reaches this restore.
    self->SetPosition(ox, oy);
    return hit;
}

}  // namespace

bool Command_PlaceEmpty(CInstance* instance, float x, float y, int32_t object) {
    if (!g_CurrentRoom || !instance) return true;
    return !AnyAt(instance, x, y, object, false);
}

bool Command_PlaceFree(CInstance* instance, float x, float y) {
    if (!g_CurrentRoom || !instance) return true;
    return !AnyAt(instance, x, y, -3, true);
}

bool Command_PlaceMeeting(CInstance* instance, int32_t object, float x, float y) {
    if (!g_CurrentRoom || !instance) return false;
    return AnyAt(instance, x, y, object, false);
}
