// The instance record of saved games. Every field is written from a number and converted by the
// buffer (s32, u32 or f32), so a record read back restores the 32-bit values exactly. The
// variables are the instance's set cells: the slot array's first, by id, then the property map's
// entries in listing order. Loading keeps the live on-layer bit and drops the bits whose side
// structures a save does not carry (spatial-index membership, a pending object change, the
// inactive-list membership, which the room sets again when it files the instance).
#include "world/Instance_SaveState.h"

#include <vector>

#include "world/Instance_Collision.h"
#include "world/Run_Command.h"
#include "runtime/Instance.h"
#include "runtime/PropertyMap.h"
#include "ds/Buffer_Records.h"
#include "ds/Buffer_Table.h"
#include "vm/Code_Convert.h"
#include "vm/VM_SaveValue.h"

namespace {

constexpr uint32_t kInstFlagObjectChange = 0x40000;  // bit 18
constexpr uint32_t kInstFlagInactiveList = 0x80000;  // bit 19
// Bits whose meaning lives in structures outside the record.
constexpr uint32_t kUnsavedBits = INSTFLAG_ON_LAYER | INSTFLAG_IN_COLLISION_INDEX | kInstFlagObjectChange |
                                  kInstFlagInactiveList;

// The fixed part of a record, staged before it is applied.
struct Staged {
    int32_t id, objectIndex, spriteIndex, maskIndex;
    uint32_t flags, blend;
    float imageIndex, imageSpeed, xscale, yscale, angle, alpha, depth;
    float x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravityDirection, gravity;
    float hspeed, vspeed;
    int32_t box[4];  // left, right, top, bottom
    bool persistent;
    int32_t alarms[12];
    bool hasPath;
    PathTimelineState path;
    int32_t layerId;
};

struct StagedVariable {
    int32_t id;
    RValue value;
};

struct StagedVariables {
    std::vector<StagedVariable> items;
    ~StagedVariables() {
        for (StagedVariable& v : items) RValue_Free(&v.value);
    }
};

bool IsSet(const RValue* v) { return v && RValue_Kind(v) != VALUE_UNSET; }

}  // namespace

bool CInstance_SaveState(CInstance* inst, IBuffer* buffer) {
    if (!inst || !buffer) return false;
    // The index is told only about an instance it holds: a dirty instance of another (persistent)
    // room must not be filed into the current room's index.
    if (inst->m_instFlags & INSTFLAG_BBOX_DIRTY)
        Compute_BoundingBox(inst, (inst->m_instFlags & INSTFLAG_IN_COLLISION_INDEX) != 0);
    BufferRecordWriter w(buffer);
    w.S32(inst->m_id);
    w.U32(inst->m_instFlags);
    w.S32(inst->m_objectIndex);
    w.S32(inst->m_spriteIndex);
    w.F32(inst->m_imageIndex);
    w.F32(inst->m_imageSpeed);
    w.F32(inst->m_imageXScale);
    w.F32(inst->m_imageYScale);
    w.F32(inst->m_imageAngle);
    w.F32(inst->m_imageAlpha);
    w.U32(inst->m_imageBlend);
    w.S32(inst->m_maskIndex);
    w.F32(inst->m_depth);
    w.F32(inst->m_x);
    w.F32(inst->m_y);
    w.F32(inst->m_xStart);
    w.F32(inst->m_yStart);
    w.F32(inst->m_xPrevious);
    w.F32(inst->m_yPrevious);
    w.F32(inst->m_direction);
    w.F32(inst->m_speed);
    w.F32(inst->m_friction);
    w.F32(inst->m_gravityDirection);
    w.F32(inst->m_gravity);
    w.F32(inst->m_hspeed);
    w.F32(inst->m_vspeed);
    w.S32(inst->m_bboxLeft);
    w.S32(inst->m_bboxRight);
    w.S32(inst->m_bboxTop);
    w.S32(inst->m_bboxBottom);
    w.S32((inst->m_instFlags & INSTFLAG_PERSISTENT) ? 1 : 0);
    for (int32_t alarm : inst->m_alarms) w.S32(alarm);
    const PathTimelineState* p = inst->m_pPathTimeline;
    w.S32(p ? 1 : 0);
    if (p) {
        w.S32(p->pathIndex);
        w.F32(p->pathPosition);
        w.F32(p->pathPositionPrevious);
        w.F32(p->pathSpeed);
        w.F32(p->pathScale);
        w.F32(p->pathOrientation);
        w.S32(p->pathEndAction);
        w.F32(p->pathXOrigin);
        w.F32(p->pathYOrigin);
        w.S32(p->timelineIndex);
        w.F32(p->timelinePrevPosition);
        w.F32(p->timelinePosition);
        w.F32(p->timelineSpeed);
    }
    w.S32(inst->m_layerId);

    // The set cells: slots first, then the map's entries in its listing order.
    int32_t count = 0;
    if (inst->m_slots)
        for (int32_t i = 0; i < inst->m_slotCapacity; ++i)
            if (IsSet(&inst->m_slots[i])) ++count;
    const PropertyMap* map = inst->m_propertyMap;
    if (map)
        map->ForEachListed([&](const PropertyMap::Slot& slot) { count += IsSet(slot.value) ? 1 : 0; });
    w.S32(count);
    if (inst->m_slots) {
        for (int32_t i = 0; i < inst->m_slotCapacity && w.ok; ++i) {
            if (!IsSet(&inst->m_slots[i])) continue;
            w.S32(i);
            if (w.ok) w.ok = WriteValueToBuffer(&inst->m_slots[i], buffer);
        }
    }
    if (map) {
        map->ForEachListed([&](const PropertyMap::Slot& slot) {
            if (!w.ok || !IsSet(slot.value)) return;
            w.S32(slot.key);
            if (w.ok) w.ok = WriteValueToBuffer(slot.value, buffer);
        });
    }
    return w.ok;
}

bool CInstance_LoadState(CInstance* inst, IBuffer* buffer, bool linkToObject) {
    if (!inst || !buffer) return false;
    BufferRecordReader r(buffer);
    Staged s{};
    s.id = r.S32();
    s.flags = r.U32();
    s.objectIndex = r.S32();
    s.spriteIndex = r.S32();
    s.imageIndex = r.F32();
    s.imageSpeed = r.F32();
    s.xscale = r.F32();
    s.yscale = r.F32();
    s.angle = r.F32();
    s.alpha = r.F32();
    s.blend = r.U32();
    s.maskIndex = r.S32();
    s.depth = r.F32();
    s.x = r.F32();
    s.y = r.F32();
    s.xstart = r.F32();
    s.ystart = r.F32();
    s.xprevious = r.F32();
    s.yprevious = r.F32();
    s.direction = r.F32();
    s.speed = r.F32();
    s.friction = r.F32();
    s.gravityDirection = r.F32();
    s.gravity = r.F32();
    s.hspeed = r.F32();
    s.vspeed = r.F32();
    for (int32_t& b : s.box) b = r.S32();
    s.persistent = r.Bool();
    for (int32_t& a : s.alarms) a = r.S32();
    s.hasPath = r.Bool();
    if (s.hasPath) {
        s.path.pathIndex = r.S32();
        s.path.pathPosition = r.F32();
        s.path.pathPositionPrevious = r.F32();
        s.path.pathSpeed = r.F32();
        s.path.pathScale = r.F32();
        s.path.pathOrientation = r.F32();
        s.path.pathEndAction = r.S32();
        s.path.pathXOrigin = r.F32();
        s.path.pathYOrigin = r.F32();
        s.path.timelineIndex = r.S32();
        s.path.timelinePrevPosition = r.F32();
        s.path.timelinePosition = r.F32();
        s.path.timelineSpeed = r.F32();
    }
    s.layerId = r.S32();
    const int32_t count = r.S32();
    if (!r.ok) return false;
    // Each variable takes at least its id and its value's kind word.
    if (count < 0 || count > buffer->Remaining() / 8) return false;
    StagedVariables vars;
    vars.items.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = r.S32();
        if (!r.ok || id < 0) return false;
        vars.items.push_back(StagedVariable{id, RValue{}});
        RValue* v = &vars.items.back().value;
        RValue_SetUndefined(v);
        if (!ReadValueFromBuffer(v, buffer)) return false;
    }

    // Commit.
    inst->m_id = s.id;
    const uint32_t live = inst->m_instFlags & (INSTFLAG_ON_LAYER | INSTFLAG_IN_COLLISION_INDEX);
    const uint32_t flags = (s.flags & ~kUnsavedBits) | live;
    inst->m_instFlags = flags;
    CInstance_SetObjectIndex(inst, s.objectIndex, linkToObject && !(flags & INSTFLAG_DEACTIVATED));
    // The object's settings must not override the saved visible, solid and persistent bits.
    inst->m_instFlags = flags | (inst->m_instFlags & INSTFLAG_IN_COLLISION_INDEX);
    inst->m_cachedFrameCount = -1.0f;
    inst->m_spriteIndex = s.spriteIndex;
    inst->m_imageIndex = s.imageIndex;
    inst->m_imageSpeed = s.imageSpeed;
    inst->m_imageXScale = s.xscale;
    inst->m_imageYScale = s.yscale;
    inst->m_imageAngle = s.angle;
    inst->m_imageAlpha = s.alpha;
    inst->m_imageBlend = s.blend;
    inst->m_maskIndex = s.maskIndex;
    inst->m_depth = s.depth;
    inst->m_x = s.x;
    inst->m_y = s.y;
    inst->m_xStart = s.xstart;
    inst->m_yStart = s.ystart;
    inst->m_xPrevious = s.xprevious;
    inst->m_yPrevious = s.yprevious;
    inst->m_direction = s.direction;
    inst->m_speed = s.speed;
    inst->m_friction = s.friction;
    inst->m_gravityDirection = s.gravityDirection;
    inst->m_gravity = s.gravity;
    inst->m_hspeed = s.hspeed;
    inst->m_vspeed = s.vspeed;
    inst->m_bboxLeft = s.box[0];
    inst->m_bboxRight = s.box[1];
    inst->m_bboxTop = s.box[2];
    inst->m_bboxBottom = s.box[3];
    if (s.persistent) inst->m_instFlags |= INSTFLAG_PERSISTENT;
    else inst->m_instFlags &= ~uint32_t(INSTFLAG_PERSISTENT);
    for (int32_t i = 0; i < 12; ++i) inst->m_alarms[i] = s.alarms[i];
    if (s.hasPath) {
        inst->SetPathIndex(s.path.pathIndex);
        inst->SetPathPosition(s.path.pathPosition);
        inst->SetPathPositionPrevious(s.path.pathPositionPrevious);
        inst->SetPathSpeed(s.path.pathSpeed);
        inst->SetPathScale(s.path.pathScale);
        inst->SetPathOrientation(s.path.pathOrientation);
        inst->SetPathEndAction(s.path.pathEndAction);
        inst->SetPathXOrigin(s.path.pathXOrigin);
        inst->SetPathYOrigin(s.path.pathYOrigin);
        inst->SetTimelineIndex(s.path.timelineIndex);
        inst->SetTimelinePrevPosition(s.path.timelinePrevPosition);
        inst->SetTimelinePosition(s.path.timelinePosition);
        inst->SetTimelineSpeed(s.path.timelineSpeed);
    }
    inst->m_layerId = s.layerId;

    GCOwnerScope owner(inst);
    for (StagedVariable& v : vars.items) {
        RValue* cell = inst->GetPropertyRef(v.id);
        if (!cell) continue;
        RValue_Free(cell);
        const uint32_t flags0 = cell->flags;
        *cell = v.value;  // the read value's reference moves into the cell
        cell->flags = flags0;
        v.value = RValue{};  // moved: nothing left to release
        if (RValue_Kind(cell) == VALUE_ARRAY && cell->pRefArray) GCWriteBarrier(inst, cell->pRefArray);
    }
    return true;
}
