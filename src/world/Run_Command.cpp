// The run commands for making, changing, copying, (de)activating and destroying instances. The
// room owns the lists; these commands only run events and mark what the deferred processing must
// re-file, so no stage's walk over a list sees it change under it. Invariants: the create-done
// flag is set only after pre-create and create; destroy and clean-up run at most once per
// instance; an instance is on the object-change list at most once.
#include "world/Run_Command.h"

#include <cmath>
#include <memory>
#include <vector>

#include "motion/Physics.h"
#include "platform/Console.h"
#include "platform/Hash.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "skeleton/Skeleton.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Variables.h"
#include "world/DeferredLists.h"
#include "world/Event_Dispatch.h"
#include "world/GameHeader.h"
#include "world/InstanceTree.h"
#include "world/Instance_Collision.h"
#include "world/Instance_Iter.h"
#include "world/Instance_Records.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

// Destruction raises the flag of the side the instance is on. A change of activation raises both,
// because one list loses the instance and the other gains it.
bool g_ActiveListChanged = false;
bool g_InactiveListChanged = false;

namespace {

constexpr int32_t kEventCreate = 0;
constexpr int32_t kEventDestroy = 1;
constexpr int32_t kEventCleanUp = 12;
constexpr int32_t kEventPreCreate = 14;

// The object each changed instance came from, until the deferred re-filing moves it.
CHashTable<const CInstance*, int32_t> s_previousObject{64};

// The common tail of the create commands. The struct and the owner are attached before any event
// runs, so pre-create code can already reach the struct through Instance_GetCreationStruct. A null
// instance from the room passes straight through as null.
CInstance* FinishCreation(CInstance* inst, KQObjectBase* vars, KQObjectBase* owner = nullptr) {
    if (!inst) return nullptr;
    if (vars) {
        inst->m_instFlags |= kInstFlagCreationStruct;
        inst->m_pEngineHeld = vars;
        // The instance now refers to another collected object, and the collector has to be told of
        // a reference stored after the fact.
        GCWriteBarrier(inst, vars);
    }
    if (owner) {
        inst->m_instFlags |= INSTFLAG_CREATED_BY_SEQUENCE;
        inst->m_pSequenceInstance = owner;
        GCWriteBarrier(inst, owner);
    }
    PerformEventSafe(inst, inst, kEventPreCreate, 0);
    PerformEventSafe(inst, inst, kEventCreate, 0);
    // Code running inside the two events still sees this flag clear. The instance is returned even
    // when its own create event has destroyed it, so a non-null result does not promise a live
    // instance.
    inst->m_instFlags |= kInstFlagCreateDone;
    return inst;
}

bool CheckObject(int32_t objectIndex) {
    if (Object_Exists(objectIndex)) return true;
    RaiseRuntimeError("Creating instance for non-existing object: %d", objectIndex);
    return false;
}

// Goes by the deactivated flag, which flips at once, and not by the list the instance is still
// filed in.
void MarkListChanged(const CInstance* inst) {
    if (inst->m_instFlags & INSTFLAG_DEACTIVATED)
        g_InactiveListChanged = true;
    else
        g_ActiveListChanged = true;
}

// Tells where the instance is filed now. This can differ from INSTFLAG_DEACTIVATED while a move
// between the lists is pending, and Deactivate and Activate compare the two to decide whether to
// queue a move or cancel one.
bool InInactiveList(const CInstance* inst) { return (inst->m_instFlags & kInstFlagInInactiveList) != 0; }

// Takes the instance off the pending list; false when it was not there.
bool TakeOffPending(CInstance* inst) {
    // The count shows whether anything was removed: 3 before and 2 after means the instance was
    // pending, 3 and 3 means it was not.
    const int32_t before = g_PendingActivation.count;
    g_PendingActivation.Remove(inst);
    return g_PendingActivation.count != before;
}

// Each instance of the room's active list whose precise point test hits (x, y); the next is taken
// before the call, because the call may re-file the instance.
template <class F>
void ForEachHit(float x, float y, F call) {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    for (CInstance* inst = room->active.first; inst;) {
        CInstance* next = Room_InstanceLinks(inst)->next;
        if (inst->IsLive() && CInstance_CollisionPoint(inst, x, y, true)) call(inst);
        inst = next;
    }
}

// Overwrites the instance's mask, sprite and the solid, visible and persistent flags with the
// object's. With takeDepth false the instance keeps the depth it has.
void ApplyObjectSettings(CInstance* inst, CObject* object, bool takeDepth) {
    inst->m_maskIndex = object->m_maskIndex;
    if (takeDepth) inst->m_depth = float(object->m_depth);
    if (object->m_flags & OBJFLAG_SOLID) {
        inst->m_instFlags |= INSTFLAG_SOLID;
        inst->MarkDirty();
    } else {
        inst->m_instFlags &= ~uint32_t(INSTFLAG_SOLID);
        // An instance that is not solid stays in the tree only when the tree holds every instance,
        // or when its object has collision events or the query mark. Otherwise it has no reason to
        // be there and is taken out.
        if (!g_InstanceTreeEveryInstance &&
            !(object->m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_QUERY_MARK)))
            InstanceTree_Remove(inst);
    }
    // Read only after the solid branch, so whatever that branch did to the flags is kept. Both
    // bits are cleared first, so a visible instance that takes on an invisible object ends up
    // invisible.
    uint32_t flags = inst->m_instFlags & ~uint32_t(INSTFLAG_VISIBLE | INSTFLAG_PERSISTENT);
    if (object->m_flags & OBJFLAG_VISIBLE) flags |= INSTFLAG_VISIBLE;
    if (object->m_flags & OBJFLAG_PERSISTENT) flags |= INSTFLAG_PERSISTENT;
    inst->m_instFlags = flags;
    inst->m_spriteIndex = object->m_spriteIndex;
    // The cached count belonged to the old sprite; a negative value cannot be mistaken for a real
    // frame count.
    inst->m_cachedFrameCount = -1.0f;
}

}  // namespace

// ---- creation ----

CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y) {
    // The room is tested first, so without one the result is a silent null even for a bad object
    // index. The layer variants test the object first and raise the error in that case.
    if (!g_CurrentRoom) return nullptr;
    if (!CheckObject(objectIndex)) return nullptr;
    return FinishCreation(Room_CreateInstance(g_CurrentRoom, x, y, objectIndex), nullptr);
}

CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, float depth, KQObjectBase* vars,
                                       KQObjectBase* owner) {
    if (!g_CurrentRoom) return nullptr;
    if (!CheckObject(objectIndex)) return nullptr;
    return FinishCreation(Room_CreateInstanceDepth(g_CurrentRoom, x, y, depth, objectIndex), vars, owner);
}

CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                       KQObjectBase* vars, KQObjectBase* owner) {
    if (!CheckObject(objectIndex)) return nullptr;
    // A missing room gives a null layer and so ends in the same message as an unknown layer id.
    // Here that is only console output, while the lookup by name raises a runtime error.
    CLayer* layer = g_CurrentRoom ? Layer_FindById(g_CurrentRoom, layerId) : nullptr;
    if (!layer) {
        g_DebugConsole->Output("Specified layer does not exist\n");
        return nullptr;
    }
    return FinishCreation(Room_CreateInstanceLayer(g_CurrentRoom, x, y, layer, objectIndex), vars, owner);
}

CInstance* Command_InstanceCreateLayerName(int32_t objectIndex, float x, float y, const char* layerName,
                                           KQObjectBase* vars) {
    if (!CheckObject(objectIndex)) return nullptr;
    CLayer* layer = g_CurrentRoom && layerName ? Layer_FindByName(g_CurrentRoom, layerName) : nullptr;
    if (!layer) {
        RaiseRuntimeError("instance_create_layer :: specified layer \"%s\" does not exist",
                          layerName ? layerName : "");
        return nullptr;
    }
    return FinishCreation(Room_CreateInstanceLayer(g_CurrentRoom, x, y, layer, objectIndex), vars);
}

// The flag decides, not the pointer: m_pEngineHeld counts as a creation struct only when
// FinishCreation marked it as one.
KQObjectBase* Instance_GetCreationStruct(const CInstance* inst) {
    return inst && (inst->m_instFlags & kInstFlagCreationStruct) ? inst->m_pEngineHeld : nullptr;
}

// ---- destruction ----

void Command_InstanceDestroy(CInstance* caller) {
    CInstance* inst = Instance_Of(caller);
    if (!inst) {
        RaiseRuntimeError("not an instance");
        return;
    }
    if (inst->m_instFlags & kInstFlagDestroyStarted) return;
    // Set before the events run, so a destroy event that destroys its own instance returns at the
    // test above instead of recursing without end.
    inst->m_instFlags |= kInstFlagDestroyStarted;
    PerformEventSafe(inst, inst, kEventDestroy, 0);
    PerformEventSafe(inst, inst, kEventCleanUp, 0);
    // Set after both events, so their code still finds the destroyed flag clear.
    inst->m_instFlags |= INSTFLAG_DESTROYED;
    ++g_InstancesMarkedForDestruction;
    MarkListChanged(inst);
}

// Destroys every live instance under the point, not just the topmost. Only the active list is
// walked, so deactivated instances are not touched.
void Command_PositionDestroy(float x, float y) {
    ForEachHit(x, y, [](CInstance* inst) { Command_InstanceDestroy(inst); });
}

// ---- changing the object ----

void Command_InstanceChange(CInstance* caller, int32_t objectIndex, bool performEvents) {
    CInstance* inst = Instance_Of(caller);
    if (!Object_Exists(objectIndex)) {
        RaiseRuntimeError("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    // Changing into the object it already has does nothing and runs no events, even when
    // performEvents is true.
    if (inst && inst->m_objectIndex == objectIndex) return;
    if (!inst) {
        RaiseRuntimeError("not an instance");
        return;
    }
    // Once destruction has started, its destroy and clean-up events have run or are running, so a
    // change made from inside them must not run them again. This path does not set the flag
    // itself, so a later destroy still runs the events for the new object.
    if (!performEvents || (inst->m_instFlags & kInstFlagDestroyStarted)) {
        CInstance_ChangeObject(inst, objectIndex);
    } else {
        PerformEventSafe(inst, inst, kEventDestroy, 0);
        PerformEventSafe(inst, inst, kEventCleanUp, 0);
        // The order matters: destroy and clean-up run while the instance still carries its old
        // object index, pre-create and create once it carries the new one.
        CInstance_ChangeObject(inst, objectIndex);
    }
    if (!performEvents) return;
    PerformEventSafe(inst, inst, kEventPreCreate, 0);
    PerformEventSafe(inst, inst, kEventCreate, 0);
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents) {
    // Checked once up front, so a bad index raises a single error instead of one for each instance
    // hit, and raises it even when nothing lies at the point.
    if (!Object_Exists(objectIndex)) {
        RaiseRuntimeError("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    ForEachHit(x, y, [&](CInstance* inst) {
        if (inst->m_objectIndex != objectIndex) Command_InstanceChange(inst, objectIndex, performEvents);
    });
}

// Does the immediate half of a change: index, settings and physics body switch now. The object's
// instance lists and m_pObject stay with the old object until CInstance_UnlinkFromRoom re-files
// the instance.
void CInstance_ChangeObject(CInstance* inst, int32_t objectIndex) {
    if (!inst) return;
    // The flag stands for membership of the list, so a second change before the re-filing does not
    // add the instance twice.
    if (!(inst->m_instFlags & kInstFlagObjectChangePending)) {
        g_ObjectChangeList.Add(inst);
        inst->m_instFlags |= kInstFlagObjectChangePending;
    }
    // Only the first change is recorded, because the instance stays in that object's lists until
    // it is re-filed. Changed from 5 to 7 and then to 9, it still has 5 as its previous object.
    if (!s_previousObject.FindValue(inst)) s_previousObject.Insert(inst, inst->m_objectIndex);
    inst->m_objectIndex = objectIndex;
    CObject* object = Object_Get(objectIndex);
    if (!object) {
        inst->m_pObject = nullptr;
        return;
    }
    // In the older format the instance takes the new object's depth and must be queued for a depth
    // change. In the newer format its depth is left alone.
    const bool older = !g_GameHeader.newerFormat;
    ApplyObjectSettings(inst, object, older);
    if (older) {
        bool listed = false;
        // No flag marks membership of the depth list, so it is searched to keep the instance from
        // being added twice.
        for (int32_t i = 0; i < g_DepthChangeList.count && !listed; ++i)
            listed = g_DepthChangeList.items[i] == inst;
        if (!listed) g_DepthChangeList.Add(inst);
    }
    // Must follow the new index and settings: the body is built from the object found through
    // m_objectIndex, and only if the instance's sprite exists.
    if (g_CurrentRoom) CInstance_ResetPhysics(inst, g_CurrentRoom);
    inst->MarkDirty();
}

// The immediate counterpart of CInstance_ChangeObject: it leaves the old object's lists at once
// and queues nothing. With linkToObject false the settings are still applied, but the instance
// joins no list and m_pObject stays null.
void CInstance_SetObjectIndex(CInstance* inst, int32_t objectIndex, bool linkToObject) {
    if (!inst) return;
    Object_RemoveInstance(inst);
    inst->m_pObject = nullptr;
    // An index of -1 means no object. It is stored as 0, but the lookup below still tests the
    // argument, so object 0 is not applied by accident.
    inst->m_objectIndex = objectIndex == -1 ? 0 : objectIndex;
    CObject* object = objectIndex == -1 ? nullptr : Object_Get(objectIndex);
    if (object) {
        if (linkToObject) {
            inst->m_pObject = object;
            Object_AddInstance(object, inst);
        }
        ApplyObjectSettings(inst, object, true);
    }
    inst->MarkDirty();
}

// Answers -1 when no change is waiting to be re-filed.
int32_t CInstance_PreviousObject(const CInstance* inst) {
    const int32_t* previous = s_previousObject.FindValue(inst);
    return previous ? *previous : -1;
}

// Completes a change begun by CInstance_ChangeObject. The instance moves from the old object's
// lists to the new one's, then leaves the room's active list and is inserted again at its sorted
// place.
void CInstance_UnlinkFromRoom(CInstance* inst) {
    if (!inst) return;
    // Out of the lists it joined (still its previous object's): the new object's lists take it.
    if (s_previousObject.FindValue(inst)) s_previousObject.Delete(inst);
    Object_RemoveInstance(inst);
    inst->m_pObject = Object_Get(inst->m_objectIndex);
    if (inst->m_pObject) Object_AddInstance(inst->m_pObject, inst);
    // The spatial index admits an instance by its object link, which changes only here: handed to
    // it again, an instance that became an object with collision events meets what lies on it.
    inst->MarkDirty();
    // A deactivated instance needs only the object lists put right; the active list is left alone.
    if (inst->m_instFlags & INSTFLAG_DEACTIVATED) return;
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    RoomLinks* l = Room_InstanceLinks(inst);
    // Goes on only if the instance really is in the active list: either the owner says so, or
    // there is no owner but the instance has a predecessor or is the first. Unlinking one that is
    // in no list would overwrite first and last and make the count wrong.
    if (l->owner != &room->active && !(l->owner == nullptr && (l->prev || room->active.first == inst)))
        return;
    // Where a neighbour is missing, the list's end moves instead. For a list of one, both first
    // and last become null and the count goes from 1 to 0.
    if (l->prev)
        Room_InstanceLinks(l->prev)->next = l->next;
    else
        room->active.first = l->next;
    if (l->next)
        Room_InstanceLinks(l->next)->prev = l->prev;
    else
        room->active.last = l->prev;
    l->next = l->prev = nullptr;
    l->owner = nullptr;
    --room->active.count;
    Room_InsertSorted(room, inst);
}

// ---- activation ----

void CInstance_Deactivate(CInstance* inst) {
    if (!inst) return;
    if (!InInactiveList(inst)) {
        g_PendingActivation.Add(inst);
    } else if (!TakeOffPending(inst)) {
        g_DebugConsole->Output("Error re-deactivating instance %d\n", inst->m_id);
    }
    g_ActivationPending = true;
    // The flag flips now although the list move waits, so code that tests it sees the new state at
    // once.
    if (!(inst->m_instFlags & INSTFLAG_DEACTIVATED)) {
        inst->m_instFlags |= INSTFLAG_DEACTIVATED;
        g_ActiveListChanged = g_InactiveListChanged = true;
    }
}

// The mirror of CInstance_Deactivate. Activating an instance deactivated since the last filing
// finds it still in the active list, drops the pending move, and nothing has to be re-filed.
void CInstance_Activate(CInstance* inst) {
    if (!inst) return;
    if (InInactiveList(inst)) {
        g_PendingActivation.Add(inst);
    } else if (!TakeOffPending(inst)) {
        g_DebugConsole->Output("Error re-activating instance %d\n", inst->m_id);
    }
    g_ActivationPending = true;
    if (inst->m_instFlags & INSTFLAG_DEACTIVATED) {
        // Only waking does this: the spatial index has to look at the instance again now that it
        // is active.
        InstanceTree_MarkDirty(inst);
        inst->m_instFlags &= ~uint32_t(INSTFLAG_DEACTIVATED);
        g_ActiveListChanged = g_InactiveListChanged = true;
    }
}

// Flips the flag and raises both list flags but puts nothing on the pending list, so moving the
// instance between lists is left to the caller.
void CInstance_SetDeactivated(CInstance* inst, bool deactivated) {
    if (!inst) return;
    const bool was = (inst->m_instFlags & INSTFLAG_DEACTIVATED) != 0;
    if (was == deactivated) return;
    if (deactivated) {
        inst->m_instFlags |= INSTFLAG_DEACTIVATED;
    } else {
        inst->m_instFlags &= ~uint32_t(INSTFLAG_DEACTIVATED);
        InstanceTree_MarkDirty(inst);
    }
    g_ActiveListChanged = g_InactiveListChanged = true;
}

// ---- copying ----

void CInstance_CopyFromInstance(CInstance* inst, const CInstance* src, bool linkToObject) {
    if (!inst || !src || inst == src) return;
    Object_RemoveInstance(inst);
    inst->m_pObject = nullptr;
    inst->m_cachedFrameCount = -1.0f;
    // Both instances now carry the same id. InstanceIdMap is not touched here, so which of them it
    // answers with is the caller's concern.
    inst->m_id = src->m_id;
    inst->m_spriteIndex = src->m_spriteIndex;
    inst->m_sequenceFrame = src->m_sequenceFrame;
    inst->m_imageIndex = src->m_imageIndex;
    inst->m_imageSpeed = src->m_imageSpeed;
    inst->m_imageXScale = src->m_imageXScale;
    inst->m_imageYScale = src->m_imageYScale;
    inst->m_imageAngle = src->m_imageAngle;
    inst->m_imageAlpha = src->m_imageAlpha;
    inst->m_imageBlend = src->m_imageBlend;
    inst->m_maskIndex = src->m_maskIndex;
    inst->m_depth = src->m_depth;
    inst->m_x = src->m_x;
    inst->m_y = src->m_y;
    inst->m_xStart = src->m_xStart;
    inst->m_yStart = src->m_yStart;
    inst->m_xPrevious = src->m_xPrevious;
    inst->m_yPrevious = src->m_yPrevious;
    inst->m_direction = src->m_direction;
    inst->m_speed = src->m_speed;
    inst->m_friction = src->m_friction;
    inst->m_gravityDirection = src->m_gravityDirection;
    inst->m_gravity = src->m_gravity;
    inst->m_hspeed = src->m_hspeed;
    inst->m_vspeed = src->m_vspeed;
    // The box copied below is only as good as the source's: a stale one makes the copy dirty too,
    // a current one clears the bit so that it is not worked out again.
    if (src->m_instFlags & INSTFLAG_BBOX_DIRTY) {
        inst->MarkDirty();
    } else {
        inst->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    }
    inst->m_bboxLeft = src->m_bboxLeft;
    inst->m_bboxTop = src->m_bboxTop;
    inst->m_bboxRight = src->m_bboxRight;
    inst->m_bboxBottom = src->m_bboxBottom;
    inst->m_objectIndex = src->m_objectIndex;
    if (linkToObject) {
        inst->m_pObject = Object_Get(src->m_objectIndex);
        if (inst->m_pObject) Object_AddInstance(inst->m_pObject, inst);
    }
    for (int i = 0; i < 12; ++i) inst->m_alarms[i] = src->m_alarms[i];
    if (src->m_propertyMap) KQObjectBase::CopyProperties(inst, const_cast<CInstance*>(src));
    // The index keeps its own bit: only the instance's own insert or removal may change it.
    const uint32_t indexed = inst->m_instFlags & INSTFLAG_IN_COLLISION_INDEX;
    // Replaces the flags written earlier in this function. Everything but the index bit comes from
    // the source, including the deactivated, create-done and destroy-started bits.
    inst->m_instFlags = (src->m_instFlags & ~uint32_t(INSTFLAG_IN_COLLISION_INDEX)) | indexed;
    // Copies the contents and not the pointer, so the two instances do not share one path state.
    if (src->m_pPathTimeline) *inst->PathTimeline() = *src->m_pPathTimeline;
    inst->m_layerId = src->m_layerId;
}

// ---- physics ----

void CInstance_ResetPhysics(CInstance* inst, CRoom* room) {
    if (!inst || !room) return;
    Physics_ReleaseInstanceBody(inst);
    CObject* object = Object_Get(inst->m_objectIndex);
    if (object && object->m_usesPhysics) CInstance_CreatePhysicsBody(inst, room);
}

void CInstance_CreatePhysicsBody(CInstance* inst, CRoom* room) {
    if (!inst || !room) return;
    CObject* object = Object_Get(inst->m_objectIndex);
    CPhysicsWorld* world = room->physicsWorld;
    // Without an object that uses physics, an existing sprite and a physics world in the room, the
    // instance simply gets no body.
    if (!object || !object->m_usesPhysics || !Sprite_Get(inst->m_spriteIndex) || !world) return;
    // A body the instance still holds (a persistent room's inactive instance coming back, or a
    // carried instance replacing one of the room's) goes: binding would add the object's fixture
    // to it a second time.
    Physics_ReleaseInstanceBody(inst);
    const PhysicsShapePoint* v = object->m_shapePoints;
    // Missing points count as zero whatever the stored count says, so the loops below never read
    // through null.
    const int32_t n = object->m_shapePoints ? object->m_shapePointCount : 0;
    if (n <= 0) {
        g_DebugConsole->Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    const float scale = world->Scale();  // metres per pixel
    const float sx = inst->m_imageXScale;
    const float sy = inst->m_imageYScale;
    // Owned here: a runtime error thrown by a point or by binding must not leak it.
    const std::unique_ptr<CPhysicsFixture> fixture(new CPhysicsFixture());
    float offsetX = 0.0f, offsetY = 0.0f;
    if (object->m_shape == 0) {
        const char* name = object->m_name ? object->m_name : "";
        if (n < 2) {
            RaiseRuntimeError("Corrupt shape data for %s\n", name);
            return;
        }
        // A circle stretched unevenly would be an ellipse, which this shape cannot express. Scales
        // of 1 and 1.5 are refused, and so are 1 and -1, since the signs count in the difference.
        if (std::fabs(sx - sy) > 0.0001f) {
            RaiseRuntimeError(
                "Image scale for physics object using circle collision should not vary across axes: %s\n",
                name);
            return;
        }
        // Point 0 is the centre and the x of point 1 the radius. With a radius of 10, a scale of
        // 0.1 and an image scale of 2, the shape gets 10 * 0.1 * 2 = 2 metres. The offset is not
        // multiplied by the world scale: a centre at 16 gives -32.
        fixture->SetCircleShape(v[1].x * scale * sx);
        offsetX = -v[0].x * sx;
        offsetY = -v[0].y * sx;
    } else if (object->m_shape == 1 || object->m_shape == 2) {
        fixture->SetPolygonShape();
        // A mirrored instance needs the points in reverse to keep the winding.
        const bool reverse = sx * sy < 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            const PhysicsShapePoint& p = v[reverse ? n - 1 - i : i];
            fixture->AddPoint(p.x * scale * sx, p.y * scale * sy);
        }
    }
    fixture->density = object->m_density;
    fixture->restitution = object->m_restitution;
    fixture->groupIndex = int16_t(object->m_collisionGroup);
    fixture->linearDamping = object->m_linearDamping;
    fixture->angularDamping = object->m_angularDamping;
    fixture->friction = object->m_friction;
    fixture->sensor = object->m_sensor;
    fixture->awake = object->m_awake;
    fixture->kinematic = object->m_kinematic;
    // The fixture is still owned here and is freed on return, so binding must take what it needs
    // and not keep the pointer.
    world->BindFixture(fixture.get(), inst, offsetX, offsetY, true);
}

// ---- release ----

void CInstance_ReleaseEngineSide(CInstance* inst) {
    if (!inst) return;
    Run_ForgetInstance(inst);
    InstanceTree_Remove(inst);
    // Shutdown frees the objects before the last collection: their lists let go of the nodes
    // first, so the instance holds none of theirs by then.
    Object_RemoveInstance(inst);
    inst->m_pObject = nullptr;
    CSkeletonInstance_Release(inst->m_pSkeleton);
    // Cleared so that nothing reaches the released skeleton through the instance afterwards.
    inst->m_pSkeleton = nullptr;
}

// ---- shutdown ----

void CInstance_DeleteAll() {
    // Collected first, then released: releasing must not change the map under the walk.
    DeferredList<CInstance*> all;
    InstanceIdMap.ForEach([&](int32_t, CInstance* inst) { all.Add(inst); });
    // Emptied before the releases, so a lookup by id made during them no longer finds an instance
    // that is half taken down.
    InstanceIdMap.Clear();
    for (int32_t i = 0; i < all.count; ++i) {
        CInstance* inst = all.items[i];
        Run_ForgetInstance(inst);
        CInstance_RemoveFromLists(inst);
        // The table is keyed by address. An entry left behind could be taken for that of a later
        // instance allocated at the same place.
        s_previousObject.Delete(inst);
        Room_ForgetInstanceLinks(inst);
        // Only the collector frees an instance; it lets go of it here.
        GCContainer_Remove(inst);
    }
    all.Free();
}

// With performDestroyEvent each target goes through Command_InstanceDestroy. Without it the
// destroy event is skipped, but clean-up still runs before the instance is marked.
void InstanceDestroyMatching(CInstance* self, CInstance* other, int32_t target, bool performDestroyEvent) {
    // Taken before any event runs: what the events do to the lists cannot disturb the walk.
    std::vector<CInstance*> targets;
    InstanceIterator it;
    InstanceIter_GameBegin(&it, target, self, other, false);
    it.skipFlags |= kIterSkipNotLive;
    for (CInstance* inst = InstanceIter_GameNext(&it); inst; inst = InstanceIter_GameNext(&it))
        if (inst->IsLive()) targets.push_back(inst);
    for (CInstance* inst : targets) {
        if (!inst->IsLive()) continue;  // an earlier instance's events may have destroyed it
        if (performDestroyEvent) {
            Command_InstanceDestroy(inst);
            continue;
        }
        PerformEventSafe(inst, inst, 12, 0);
        // The clean-up event may itself have destroyed the instance. Testing again here keeps it
        // from being counted twice in g_InstancesMarkedForDestruction.
        if (!(inst->m_instFlags & INSTFLAG_DESTROYED)) {
            inst->m_instFlags |= INSTFLAG_DESTROYED;
            ++g_InstancesMarkedForDestruction;
            // The room's cached instance lists must not go on offering a destroyed instance.
            if (inst->m_instFlags & INSTFLAG_DEACTIVATED)
                g_InactiveListChanged = true;
            else
                g_ActiveListChanged = true;
        }
    }
}
