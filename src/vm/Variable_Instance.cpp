// The instance builtins of position, motion, paths, identity, image and state. Getters read the
// instance's fields (the path and timeline defaults while it has no path state); setters convert
// by the registry's rules and hand every change with consequences (coupled motion values, the
// bounding box, the spatial index, the depth list, layers) to the game loop's behaviour host.
// They are served for instance owners only, so `self` is never null here.
#include <cstring>

#include "runtime/Instance.h"
#include "vm/Code_Convert.h"
#include "vm/Variable_Accessors.h"
#include "vm/Variable_Hosts.h"

namespace {

#define HOST g_VariableBehaviourHost

float ToFloat(const RValue* value) { return float(RValueToReal(value)); }

// ---- plain field reads ----

template <float CInstance::*Field>
bool GetFloat(CInstance* self, int32_t, RValue* result) {
    RValue_SetReal(result, double(self->*Field));
    return true;
}
template <int32_t CInstance::*Field>
bool GetInt(CInstance* self, int32_t, RValue* result) {
    RValue_SetReal(result, double(self->*Field));
    return true;
}
template <uint32_t Flag>
bool GetFlag(CInstance* self, int32_t, RValue* result) {
    RValue_SetReal(result, (self->m_instFlags & Flag) ? 1.0 : 0.0);
    return true;
}
template <float CInstance::*Field>
bool SetFloatStored(CInstance* self, int32_t, const RValue* value) {
    self->*Field = ToFloat(value);
    return true;
}

// ---- position and motion ----

bool SetX(CInstance* self, int32_t, const RValue* value) {
    HOST.setPosition(self, ToFloat(value), self->m_y);
    return true;
}
bool SetY(CInstance* self, int32_t, const RValue* value) {
    HOST.setPosition(self, self->m_x, ToFloat(value));
    return true;
}
bool SetHSpeed(CInstance* self, int32_t, const RValue* value) {
    HOST.setHSpeed(self, ToFloat(value));
    return true;
}
bool SetVSpeed(CInstance* self, int32_t, const RValue* value) {
    HOST.setVSpeed(self, ToFloat(value));
    return true;
}
bool SetDirection(CInstance* self, int32_t, const RValue* value) {
    HOST.setDirection(self, ToFloat(value));
    return true;
}
bool SetSpeed(CInstance* self, int32_t, const RValue* value) {
    HOST.setSpeed(self, ToFloat(value));
    return true;
}

// ---- path and timeline state ----

template <typename T, T PathTimelineState::*Field, int Default>
bool GetPath(CInstance* self, int32_t, RValue* result) {
    const PathTimelineState* state = self->m_pPathTimeline;
    RValue_SetReal(result, state ? double(state->*Field) : double(Default));
    return true;
}
template <float PathTimelineState::*Field>
bool SetPathFloat(CInstance* self, int32_t, const RValue* value) {
    const float v = ToFloat(value);
    HOST.pathTimeline(self)->*Field = v;
    return true;
}
template <int32_t PathTimelineState::*Field>
bool SetPathRounded(CInstance* self, int32_t, const RValue* value) {
    const int32_t v = SetterRound(double(ToFloat(value)));
    HOST.pathTimeline(self)->*Field = v;
    return true;
}
bool SetPathPosition(CInstance* self, int32_t, const RValue* value) {
    HOST.setPathPosition(self, ToFloat(value));
    return true;
}
bool SetPathPositionPrevious(CInstance* self, int32_t, const RValue* value) {
    HOST.setPathPositionPrevious(self, ToFloat(value));
    return true;
}
template <uint32_t Flag>
bool SetFlagHalf(CInstance* self, int32_t, const RValue* value) {
    if (SetterFlag(RValueToReal(value))) self->m_instFlags |= Flag;
    else self->m_instFlags &= ~Flag;
    return true;
}

// ---- identity and state ----

bool GetId(CInstance* self, int32_t, RValue* result) {
    const bool plainObject = self->m_className && std::strcmp(self->m_className, "Object") == 0;
    RValue_SetReal(result, plainObject ? -1.0 : double(self->m_id));
    return true;
}
bool GetAlarm(CInstance* self, int32_t arrayIndex, RValue* result) {
    RValue_SetReal(result, double(HOST.getAlarm(self, SlotOf(arrayIndex, 12))));
    return true;
}
bool SetAlarm(CInstance* self, int32_t arrayIndex, const RValue* value) {
    HOST.setAlarm(self, SlotOf(arrayIndex, 12), SetterTruncate(RValueToReal(value)));
    return true;
}
bool SetSolid(CInstance* self, int32_t, const RValue* value) {
    if (SetterFlagNonZero(RValueToReal(value))) {
        self->m_instFlags |= INSTFLAG_SOLID | INSTFLAG_BBOX_DIRTY;
        HOST.collisionMarkDirty(self);
        return true;
    }
    self->m_instFlags &= ~uint32_t(INSTFLAG_SOLID);
    if (!HOST.collisionKeepsAll() && !HOST.objectHasCollisions(self->m_objectIndex)) HOST.collisionRemove(self);
    return true;
}
template <uint32_t Flag>
bool SetFlagNonZero(CInstance* self, int32_t, const RValue* value) {
    if (SetterFlagNonZero(RValueToReal(value))) self->m_instFlags |= Flag;
    else self->m_instFlags &= ~Flag;
    return true;
}
bool SetDepth(CInstance* self, int32_t, const RValue* value) {
    const float depth = ToFloat(value);
    if (depth == self->m_depth) return true;
    self->m_depth = depth;
    HOST.queueDepthChange(self);
    return true;
}

// Bounding box sides, brought up to date first when the box is stale.
template <int32_t CInstance::*Side>
bool GetBBox(CInstance* self, int32_t, RValue* result) {
    if (self->m_instFlags & INSTFLAG_BBOX_DIRTY) HOST.computeBoundingBox(self);
    RValue_SetReal(result, double(self->*Side));
    return true;
}

// ---- sprite and image ----

bool SetSpriteIndex(CInstance* self, int32_t, const RValue* value) {
    HOST.setSpriteIndex(self, RValueToInt32(value));
    return true;
}
bool GetImageIndex(CInstance* self, int32_t, RValue* result) {
    RValue_SetReal(result, double(HOST.getImageIndex(self)));
    return true;
}
bool SetImageIndex(CInstance* self, int32_t, const RValue* value) {
    self->m_imageIndex = ToFloat(value);
    return true;
}
bool GetImageSingle(CInstance* self, int32_t, RValue* result) {
    RValue_SetReal(result, self->m_imageSpeed != 0.0f ? -1.0 : double(HOST.getImageIndex(self)));
    return true;
}
bool SetImageSingle(CInstance* self, int32_t, const RValue* value) {
    const double v = RValueToReal(value);
    if (v < 0.0) {
        self->m_imageSpeed = 1.0f;
        return true;
    }
    self->m_imageIndex = float(v);
    self->m_imageSpeed = 0.0f;
    return true;
}
bool GetImageNumber(CInstance* self, int32_t, RValue* result) {
    RValue_SetReal(result, double(HOST.getImageNumber(self)));
    return true;
}
// Sprite width, height or origin times the matching scale; 0 without a sprite.
template <int Which>
bool GetSpriteMetric(CInstance* self, int32_t, RValue* result) {
    int32_t size[4] = {0, 0, 0, 0};
    if (!HOST.spriteSize(self->m_spriteIndex, &size[0], &size[1], &size[2], &size[3])) {
        RValue_SetReal(result, 0.0);
        return true;
    }
    const float scale = (Which % 2 == 0) ? self->m_imageXScale : self->m_imageYScale;
    RValue_SetReal(result, double(float(size[Which]) * scale));
    return true;
}
bool SetImageXScale(CInstance* self, int32_t, const RValue* value) {
    HOST.setImageXScale(self, ToFloat(value));
    return true;
}
bool SetImageYScale(CInstance* self, int32_t, const RValue* value) {
    HOST.setImageYScale(self, ToFloat(value));
    return true;
}
bool SetImageAngle(CInstance* self, int32_t, const RValue* value) {
    HOST.setImageAngle(self, ToFloat(value));
    return true;
}
bool SetImageAlpha(CInstance* self, int32_t, const RValue* value) {
    self->m_imageAlpha = ToFloat(value);
    UpdateIdentityTransformFlag(self);
    return true;
}
bool GetImageBlend(CInstance* self, int32_t, RValue* result) {
    RValue_SetReal(result, double(self->m_imageBlend));
    return true;
}
bool SetImageBlend(CInstance* self, int32_t, const RValue* value) {
    self->m_imageBlend = ArgAsUInt32(value, 0);
    UpdateIdentityTransformFlag(self);
    return true;
}
bool SetMaskIndex(CInstance* self, int32_t, const RValue* value) {
    HOST.setMaskIndex(self, SetterRound(double(ToFloat(value))));
    return true;
}

// ---- layer and sequence ----

bool GetLayer(CInstance* self, int32_t, RValue* result) {
    RValue_SetReal(result, (self->m_instFlags & INSTFLAG_ON_LAYER) ? double(HOST.layerOf(self)) : -1.0);
    return true;
}
bool SetLayer(CInstance* self, int32_t, const RValue* value) {
    HOST.setLayer(self, SetterTruncate(RValueToReal(value)));
    return true;
}
bool GetSequenceInstance(CInstance* self, int32_t, RValue* result) {
    KQObjectBase* sequence = HOST.sequenceInstance(self);
    if (sequence) RValue_SetObject(result, sequence);
    else RValue_SetUndefined(result);
    return true;
}

#undef HOST

using PTS = PathTimelineState;

const BuiltinAccessorRow kRows[] = {
    {"x", GetFloat<&CInstance::m_x>, SetX},
    {"y", GetFloat<&CInstance::m_y>, SetY},
    {"xprevious", GetFloat<&CInstance::m_xPrevious>, SetFloatStored<&CInstance::m_xPrevious>},
    {"yprevious", GetFloat<&CInstance::m_yPrevious>, SetFloatStored<&CInstance::m_yPrevious>},
    {"xstart", GetFloat<&CInstance::m_xStart>, SetFloatStored<&CInstance::m_xStart>},
    {"ystart", GetFloat<&CInstance::m_yStart>, SetFloatStored<&CInstance::m_yStart>},
    {"hspeed", GetFloat<&CInstance::m_hspeed>, SetHSpeed},
    {"vspeed", GetFloat<&CInstance::m_vspeed>, SetVSpeed},
    {"direction", GetFloat<&CInstance::m_direction>, SetDirection},
    {"speed", GetFloat<&CInstance::m_speed>, SetSpeed},
    {"friction", GetFloat<&CInstance::m_friction>, SetFloatStored<&CInstance::m_friction>},
    {"gravity", GetFloat<&CInstance::m_gravity>, SetFloatStored<&CInstance::m_gravity>},
    {"gravity_direction", GetFloat<&CInstance::m_gravityDirection>, SetFloatStored<&CInstance::m_gravityDirection>},
    {"path_index", GetPath<int32_t, &PTS::pathIndex, -1>, nullptr},
    {"path_position", GetPath<float, &PTS::pathPosition, 0>, SetPathPosition},
    {"path_positionprevious", GetPath<float, &PTS::pathPositionPrevious, 0>, SetPathPositionPrevious},
    {"path_speed", GetPath<float, &PTS::pathSpeed, 0>, SetPathFloat<&PTS::pathSpeed>},
    {"path_scale", GetPath<float, &PTS::pathScale, 0>, SetPathFloat<&PTS::pathScale>},
    {"path_orientation", GetPath<float, &PTS::pathOrientation, 0>, SetPathFloat<&PTS::pathOrientation>},
    {"path_endaction", GetPath<int32_t, &PTS::pathEndAction, 0>, SetPathRounded<&PTS::pathEndAction>},
    {"in_collision_tree", GetFlag<INSTFLAG_IN_COLLISION_INDEX>, nullptr},
    {"object_index", GetInt<&CInstance::m_objectIndex>, nullptr},
    {"id", GetId, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetFlag<INSTFLAG_SOLID>, SetSolid},
    {"visible", GetFlag<INSTFLAG_VISIBLE>, SetFlagNonZero<INSTFLAG_VISIBLE>},
    {"persistent", GetFlag<INSTFLAG_PERSISTENT>, SetFlagNonZero<INSTFLAG_PERSISTENT>},
    {"depth", GetFloat<&CInstance::m_depth>, SetDepth},
    {"bbox_left", GetBBox<&CInstance::m_bboxLeft>, nullptr},
    {"bbox_right", GetBBox<&CInstance::m_bboxRight>, nullptr},
    {"bbox_top", GetBBox<&CInstance::m_bboxTop>, nullptr},
    {"bbox_bottom", GetBBox<&CInstance::m_bboxBottom>, nullptr},
    {"sprite_index", GetInt<&CInstance::m_spriteIndex>, SetSpriteIndex},
    {"image_index", GetImageIndex, SetImageIndex},
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteMetric<0>, nullptr},
    {"sprite_height", GetSpriteMetric<1>, nullptr},
    {"sprite_xoffset", GetSpriteMetric<2>, nullptr},
    {"sprite_yoffset", GetSpriteMetric<3>, nullptr},
    {"image_xscale", GetFloat<&CInstance::m_imageXScale>, SetImageXScale},
    {"image_yscale", GetFloat<&CInstance::m_imageYScale>, SetImageYScale},
    {"image_angle", GetFloat<&CInstance::m_imageAngle>, SetImageAngle},
    {"image_alpha", GetFloat<&CInstance::m_imageAlpha>, SetImageAlpha},
    {"image_blend", GetImageBlend, SetImageBlend},
    {"image_speed", GetFloat<&CInstance::m_imageSpeed>, SetFloatStored<&CInstance::m_imageSpeed>},
    {"mask_index", GetInt<&CInstance::m_maskIndex>, SetMaskIndex},
    {"timeline_index", GetPath<int32_t, &PTS::timelineIndex, -1>, SetPathRounded<&PTS::timelineIndex>},
    {"timeline_position", GetPath<float, &PTS::timelinePosition, -1>, SetPathFloat<&PTS::timelinePosition>},
    {"timeline_speed", GetPath<float, &PTS::timelineSpeed, -1>, SetPathFloat<&PTS::timelineSpeed>},
    {"timeline_running", GetFlag<INSTFLAG_TIMELINE_RUNNING>, SetFlagHalf<INSTFLAG_TIMELINE_RUNNING>},
    {"timeline_loop", GetFlag<INSTFLAG_TIMELINE_LOOPS>, SetFlagHalf<INSTFLAG_TIMELINE_LOOPS>},
    {"layer", GetLayer, SetLayer},
    {"in_sequence", GetFlag<INSTFLAG_CREATED_BY_SEQUENCE>, nullptr},
    {"sequence_instance", GetSequenceInstance, nullptr},
};

}  // namespace

const BuiltinAccessorTable kInstanceAccessors = {kRows, sizeof(kRows) / sizeof(kRows[0])};

void UpdateIdentityTransformFlag(CInstance* inst) {
    const bool identity = inst->m_imageXScale == 1.0f && inst->m_imageYScale == 1.0f && inst->m_imageAngle == 0.0f &&
                          inst->m_imageBlend == 0xFFFFFFu && inst->m_imageAlpha == 1.0f;
    if (identity) inst->m_instFlags |= INSTFLAG_IDENTITY_TRANSFORM;
    else inst->m_instFlags &= ~uint32_t(INSTFLAG_IDENTITY_TRANSFORM);
}
