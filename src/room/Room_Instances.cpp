// The instance lists of a live room: sorted insertion into the depth-ordered active list, instance
// creation, removal at once or at the next removal point, activation changes, the clean-up of
// persistent instances and the per-step animation of layer elements. Only the collector frees an
// instance: every removal here lets go of it (GCContainer_Remove) after taking it out of the id
// map, its layer, the collision index and its object's lists. An instance is unlinked only from
// the list that holds it, so a second removal of the same instance changes nothing.
#include <cmath>

#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "runtime/Instance.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceObjects.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "skeleton/Skeleton.h"
#include "sprites/Background.h"
#include "world/Collision_Events.h"
#include "world/DeferredLists.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Stages.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"
#include "world/InstanceTree.h"
#include "world/Instance_Records.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/Run_Command.h"
#include "world/TimeLine.h"

namespace {

constexpr int32_t kEventCleanUp = 12;
// More pending destructions than this rebuild the collision index once instead of removing each.
constexpr int32_t kRebuildIndexAbove = 250;

inline RoomLinks* L(CInstance* inst) { return Room_InstanceLinks(inst); }

bool InList(const RoomInstanceList& list, CInstance* inst, const RoomLinks* l) {
    if (l->owner) return l->owner == &list;
    return l->prev != nullptr || list.first == inst;
}

// Unlinks the instance when this list holds it; true when it did.
bool Unlink(RoomInstanceList& list, CInstance* inst) {
    RoomLinks* l = L(inst);
    if (!InList(list, inst, l)) return false;
    if (l->prev)
        L(l->prev)->next = l->next;
    else
        list.first = l->next;
    if (l->next)
        L(l->next)->prev = l->prev;
    else
        list.last = l->prev;
    l->next = l->prev = nullptr;
    l->owner = nullptr;
    --list.count;
    return true;
}

// Out of whichever of the room's lists holds it: the flag says which, unless the links know
// better (a deactivation not yet applied leaves a deactivated instance in the active list).
bool UnlinkFromRoom(CRoom* room, CInstance* inst) {
    const RoomLinks* l = L(inst);
    if (l->owner == &room->inactive) return Unlink(room->inactive, inst);
    if (l->owner == &room->active) return Unlink(room->active, inst);
    if (l->owner) return false;  // another room's
    if (inst->m_instFlags & INSTFLAG_DEACTIVATED) return Unlink(room->inactive, inst);
    return Unlink(room->active, inst);
}

// The common removal of one instance; `release` lets the collector have it.
void Detach(CRoom* room, CInstance* inst, bool release) {
    Layer_RemoveInstance(room, inst);
    Room_RemoveInstanceFromHash(inst);
    CInstance_RemoveFromLists(inst);
    if (release) GCContainer_Remove(inst);
    // The links go with the last list that held the instance (not when another room holds it).
    if (UnlinkFromRoom(room, inst)) Room_ForgetInstanceLinks(inst);
}

// Gives the object the collision-candidate flag (0x20) when an ancestor has it or collision
// events and the object has neither.
void InheritCollisionCandidacy(CObject* object) {
    constexpr int32_t kFlags = OBJFLAG_COLLISION_EVENTS | OBJFLAG_QUERY_MARK;
    if (!object || (object->m_flags & kFlags)) return;
    for (CObject* a = object->m_parent; a; a = a->m_parent) {
        if (a->m_flags & kFlags) {
            object->m_flags |= OBJFLAG_QUERY_MARK;
            return;
        }
        if (a->m_parent == object) return;  // a damaged parent chain
    }
}

CInstance* NewInstance(float x, float y, int32_t objectIndex) {
    auto* inst = new CInstance(x, y, Room_TakeInstanceId(), objectIndex, true);
    CInstance_SetupForObject(inst);
    return inst;
}

void WrapIndex(float& index, int32_t frames) {
    const float count = float(frames);
    if (index >= count)
        index -= count;
    else if (index < 0.0f)
        index += count;
}

void AdvanceImage(float& index, float speed, int32_t speedType, double fps, int32_t spriteIndex) {
    if (speedType == 1)
        index += speed;
    else if (fps != 0.0)
        index += float(double(speed) / fps);
    WrapIndex(index, Sprite_GetFrameCount(spriteIndex));
}

void UpdateSpriteElement(CLayerSpriteElement* e, double fps) {
    CSprite* sprite = Sprite_Get(e->m_spriteIndex);
    if (!sprite || !sprite->sequence) {
        AdvanceImage(e->m_imageIndex, e->m_imageSpeed, e->m_playbackSpeedType, fps, e->m_spriteIndex);
        return;
    }
    const CSequence* seq = sprite->sequence;
    const float rate = sprite->speedType == SPRITE_SPEED_PER_SECOND ? float(fps) : 1.0f;
    const float previous = e->m_sequencePosition;
    // The element's direction value is its own factor on the image speed.
    const float speed = e->m_sequenceDir * e->m_imageSpeed;
    float head = previous;
    if (rate != 0.0f) head += sprite->playbackSpeed / rate * speed;
    bool finished = false, wrapped = false;
    UpdateHeadPosition(seq, &head, &e->m_sequenceDir, &finished, &wrapped);
    e->m_sequencePosition = head;
    if (Sequence_HasSpriteFrameKeys(seq)) e->m_imageIndex = Sequence_SpriteKeyAt(seq, head);
    // A bounce turns the head to the direction the element keeps; otherwise it runs the speed's way.
    const float direction = seq->loopmode == 2 && wrapped ? e->m_sequenceDir : speed;
    Sprite_QueueAnimationMessages(seq, e->m_id, fps, speed, direction, previous, head, false);
}

}  // namespace

void Room_InsertSorted(CRoom* room, CInstance* inst) {
    RoomInstanceList& list = room->active;
    RoomLinks* l = L(inst);
    const float depth = inst->m_depth;
    CInstance* after = list.last;
    // A NaN depth fails every comparison and so walks past the head. The numbers of the list
    // ascend from head to tail (NaNs may stand between them): a depth below a head that is a
    // number would walk past every entry, so it goes to the head at once.
    if (list.first && depth < L(list.first)->sortedDepth) after = nullptr;
    while (after) {
        const RoomLinks* a = L(after);
        if (depth >= a->sortedDepth) break;
        after = a->prev;
    }
    l->prev = after;
    l->next = after ? L(after)->next : list.first;
    if (l->next)
        L(l->next)->prev = inst;
    else
        list.last = inst;
    if (after)
        L(after)->next = inst;
    else
        list.first = inst;
    l->owner = &list;
    l->sortedDepth = depth;
    ++list.count;
}

void Room_AppendInactive(CRoom* room, CInstance* inst) {
    RoomInstanceList& list = room->inactive;
    RoomLinks* l = L(inst);
    l->next = nullptr;
    l->prev = list.last;
    if (list.last)
        L(list.last)->next = inst;
    else
        list.first = inst;
    list.last = inst;
    l->owner = &list;
    ++list.count;
    inst->m_instFlags |= kInstFlagInInactiveList;
}

void Room_AddInstance(CRoom* room, CInstance* inst) {
    if (!room || !inst) return;
    GCContainer_Add(inst);
    Room_InsertSorted(room, inst);
    InstanceIdMap.Add(inst->m_id, inst);
    Layer_AddInstance(room, inst);
    InheritCollisionCandidacy(inst->m_pObject);
    InstanceTree_Insert(inst);
}

CInstance* Room_CreateInstance(CRoom* room, float x, float y, int32_t objectIndex) {
    if (!room) return nullptr;
    CInstance* inst = NewInstance(x, y, objectIndex);
    CInstance_CreatePhysicsBody(inst, room);
    Room_AddInstance(room, inst);
    return inst;
}

CInstance* Room_CreateInstanceDepth(CRoom* room, float x, float y, float depth, int32_t objectIndex) {
    if (!room) return nullptr;
    CInstance* inst = NewInstance(x, y, objectIndex);
    inst->m_depth = depth;
    CInstance_CreatePhysicsBody(inst, room);
    Room_AddInstance(room, inst);
    return inst;
}

CInstance* Room_CreateInstanceLayer(CRoom* room, float x, float y, CLayer* layer, int32_t objectIndex) {
    if (!room || !layer) return nullptr;
    CInstance* inst = NewInstance(x, y, objectIndex);
    inst->m_depth = float(layer->m_depth);
    CInstance_CreatePhysicsBody(inst, room);
    GCContainer_Add(inst);
    Room_InsertSorted(room, inst);
    InstanceIdMap.Add(inst->m_id, inst);
    Layer_AddInstanceToLayer(room, layer, inst);
    InheritCollisionCandidacy(inst->m_pObject);
    InstanceTree_Insert(inst);
    return inst;
}

void Room_RemoveInstanceFromHash(CInstance* inst) {
    // Another instance may hold the id by now (a persistent instance carried in): keep it.
    if (inst && InstanceIdMap.Find(inst->m_id) == inst) InstanceIdMap.Remove(inst->m_id);
}

void Room_DeleteInstance(CRoom* room, CInstance* inst, bool release) {
    if (!room || !inst) return;
    Detach(room, inst, release);
    if (release) CInstance_ForgetCreationCodes(inst);
}

void Room_DeleteInstanceKeepObject(CRoom* room, CInstance* inst) {
    if (!room || !inst) return;
    CObject* object = inst->m_pObject;
    Detach(room, inst, false);
    inst->m_pObject = object;
}

void Room_RemoveInactiveInstance(CRoom* room, CInstance* inst) {
    if (!room || !inst) return;
    if (UnlinkFromRoom(room, inst)) Room_ForgetInstanceLinks(inst);
    GCContainer_Remove(inst);
}

void Room_RemoveDeadInstances(CRoom* room) {
    if (!room) return;
    const int32_t pending = g_InstancesMarkedForDestruction;
    int32_t n = pending;
    if (n > kRebuildIndexAbove) InstanceTree_Discard();
    auto sweep = [&](RoomInstanceList& list) {
        for (CInstance* inst = list.first; inst;) {
            CInstance* next = L(inst)->next;
            if (inst->m_instFlags & INSTFLAG_DESTROYED) {
                g_DepthChangeList.Remove(inst);
                Detach(room, inst, true);
                CInstance_ForgetCreationCodes(inst);
                --n;
            }
            inst = next;
        }
    };
    if (n >= 1) sweep(room->active);
    if (n > 0) sweep(room->inactive);
    if (pending > kRebuildIndexAbove) InstanceTree_Rebuild(true);
    g_InstancesMarkedForDestruction = 0;
    // The objects' lists close the holes this and the step's other removals left.
    InstanceList::CompactAll();
}

void Room_DeleteActiveInstances(CRoom* room) {
    if (!room) return;
    while (CInstance* inst = room->active.first) {
        Detach(room, inst, true);
        CInstance_ForgetCreationCodes(inst);
        g_DepthChangeList.Remove(inst);
        g_ObjectChangeList.Remove(inst);
        g_PendingActivation.Remove(inst);
    }
}

void Room_DeleteInactiveInstances(CRoom* room) {
    if (!room) return;
    while (CInstance* inst = room->inactive.first) {
        Detach(room, inst, true);
        CInstance_ForgetCreationCodes(inst);
    }
}

void Room_ApplyActivation(CRoom* room) {
    if (!room) return;
    for (CInstance* inst = room->inactive.first; inst;) {
        CInstance* next = L(inst)->next;
        if (!(inst->m_instFlags & INSTFLAG_DEACTIVATED)) {
            Unlink(room->inactive, inst);
            Room_InsertSorted(room, inst);
            inst->m_instFlags &= ~kInstFlagInInactiveList;
            if (inst->m_pObject) Object_AddInstance(inst->m_pObject, inst);
            Layer_ReorderInstanceElement(g_CurrentRoom, inst);
        }
        inst = next;
    }
    for (CInstance* inst = room->active.first; inst;) {
        CInstance* next = L(inst)->next;
        if (inst->m_instFlags & INSTFLAG_DEACTIVATED) {
            Unlink(room->active, inst);
            Room_AppendInactive(room, inst);
            Object_RemoveInstance(inst);
            Layer_ReorderInstanceElement(g_CurrentRoom, inst);
        }
        inst = next;
    }
}

void Room_CleanUpPersistentInstances(CRoom* room) {
    if (!room) return;
    for (CInstance* inst = room->active.first; inst;) {
        CInstance* next = L(inst)->next;
        if (inst->m_instFlags & INSTFLAG_PERSISTENT) PerformEventSafe(inst, inst, kEventCleanUp, 0);
        inst = next;
    }
}

int32_t Sprite_GetFrameCount(int32_t spriteIndex) {
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (!sprite) return 0;
    if (sprite->kind != SPRITE_SKELETAL) return sprite->frameCount;
    CSkeletonInstance skeleton(sprite);
    const int32_t frames = int32_t(CSkeletonInstance_GetAnimationFrames(&skeleton, sprite));
    return frames > 0 ? frames : 1;
}

void Room_UpdateLayerElements(CRoom* room) {
    if (!room || !g_GameHeader.newerFormat) return;
    for (CLayer* layer = room->m_Layers.head; layer; layer = layer->m_pNext) {
        const double fps = FrameTimer_GetFPS(&g_GameClock);
        layer->m_xoffset += layer->m_hspeed;
        layer->m_yoffset += layer->m_vspeed;
        for (CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) {
            if (e->m_type == eLayerElement_Background) {
                LayerBackgroundData* b = static_cast<CLayerBackgroundElement*>(e)->m_pBackground;
                if (b) AdvanceImage(b->imageIndex, b->imageSpeed, b->speedType, fps, b->spriteIndex);
            } else if (e->m_type == eLayerElement_Sprite) {
                UpdateSpriteElement(static_cast<CLayerSpriteElement*>(e), fps);
            } else if (e->m_type == eLayerElement_Tilemap) {
                auto* t = static_cast<CLayerTilemapElement*>(e);
                const CBackground* tileset = Background_Get(t->m_backgroundIndex);
                if (tileset && tileset->m_frameTime > 0 && fps != 0.0) {
                    float frame = t->m_animationFrame + float(1000000.0 / double(tileset->m_frameTime) / fps);
                    t->m_animationFrame = tileset->m_framesPerTile > 0
                                              ? std::fmod(frame, float(tileset->m_framesPerTile))
                                              : frame;
                }
            } else if (e->m_type == eLayerElement_Instance) {
                // Elements of deactivated instances stand at the back: the rest of the layer is theirs.
                CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
                if (inst && (inst->m_instFlags & INSTFLAG_DEACTIVATED)) break;
            }
        }
    }
}

CInstance* Room_ActiveHeadLinked(CRoom* room) {
    if (!room) return nullptr;
    // Bounded by the count so that damaged links end the walk instead of looping it.
    int32_t left = room->active.count;
    CInstance* inst = room->active.first;
    while (inst) {
        CInstance* next = left-- > 1 ? Room_InstanceLinks(inst)->next : nullptr;
        inst->m_pNextActive = next;
        inst = next;
    }
    return room->active.first;
}
