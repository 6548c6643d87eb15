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

// Connects the names of instance variables to the code that reads and writes them, through one
// table of accessor rows. A general accessor takes the instance, an array index and a script
// value; some rows also carry real forms that work on plain doubles, and their general forms wrap
// the same functions. Writes convert the value first, then either store a field or call the
// behaviour host, which is looked up at each call, so a newly installed host takes effect at once.
// Box reads depend on the stale flag set by earlier writes, and the transform flag is refreshed
// after the fields it depends on.
#define HOST g_VariableBehaviourHost

// Narrows to single precision, the type of the instance's motion, path and image fields.
float ToFloat(const RValue* value) { return float(RValueToReal(value)); }

// ---- accessors made from their real forms ----
// A variable whose getter is a real read and whose setter takes RValueToReal of the value has
// both forms in its row: the general accessors are these wrappers of the real ones.

template <BuiltinRealGetter Read>
bool GetReal(CInstance* self, int32_t, RValue* result) {
    // The array index is ignored, so these variables act as plain scalars.
    RValue_SetReal(result, Read(self));
    return true;
}
template <BuiltinRealSetter Write>
bool SetReal(CInstance* self, int32_t, const RValue* value) {
    Write(self, RValueToReal(value));
    return true;
}
// Widening is exact but shows the single-precision value: a stored 0.1 reads back as about
// 0.100000001.
template <float CInstance::*Field>
double ReadFloat(CInstance* self) {
    return double(self->*Field);
}
template <int32_t CInstance::*Field>
double ReadInt(CInstance* self) {
    return double(self->*Field);
}
// A bare store with no stale flag and no host call, so it suits only fields whose change has no
// further effect to pass on.
template <float CInstance::*Field>
void WriteFloat(CInstance* self, double value) {
    self->*Field = float(value);
}

// ---- flags ----

template <uint32_t Flag>
bool GetFlag(CInstance* self, int32_t, RValue* result) {
    // Tests the masked bits for nonzero, so a flag reads as exactly 1 or 0 whatever its bit
    // position.
    RValue_SetReal(result, (self->m_instFlags & Flag) ? 1.0 : 0.0);
    return true;
}

// ---- position and motion ----

void WriteX(CInstance* self, double value) { HOST.setPosition(self, float(value), self->m_y); }
// The host takes both coordinates at once, so the one not being written is passed back unchanged.
void WriteY(CInstance* self, double value) { HOST.setPosition(self, self->m_x, float(value)); }
// The motion writers go through the host because hspeed, vspeed, direction and speed depend on
// each other; a direct store would leave the other three out of date.
void WriteHSpeed(CInstance* self, double value) { HOST.setHSpeed(self, float(value)); }
void WriteVSpeed(CInstance* self, double value) { HOST.setVSpeed(self, float(value)); }
void WriteDirection(CInstance* self, double value) { HOST.setDirection(self, float(value)); }
void WriteSpeed(CInstance* self, double value) { HOST.setSpeed(self, float(value)); }

// ---- path and timeline state ----

template <typename T, T PathTimelineState::*Field, int Default>
bool GetPath(CInstance* self, int32_t, RValue* result) {
    // Reading never creates the path state. While there is none, the template's Default answers:
    // -1 for path_index and the timeline values, 0 for the other path values.
    const PathTimelineState* state = self->m_pPathTimeline;
    RValue_SetReal(result, state ? double(state->*Field) : double(Default));
    return true;
}
template <float PathTimelineState::*Field>
bool SetPathFloat(CInstance* self, int32_t, const RValue* value) {
    const float v = ToFloat(value);
    // Unlike a read, a write asks the host for the state, which makes it when missing. From then
    // on all path and timeline getters report the state's own fields instead of their Default.
    HOST.pathTimeline(self)->*Field = v;
    return true;
}
template <int32_t PathTimelineState::*Field>
bool SetPathRounded(CInstance* self, int32_t, const RValue* value) {
    // The value passes through single precision before rounding, so whole numbers above 16777216
    // may shift: 16777217 arrives as 16777216.
    const int32_t v = SetterRound(double(ToFloat(value)));
    HOST.pathTimeline(self)->*Field = v;
    return true;
}
bool SetPathPosition(CInstance* self, int32_t, const RValue* value) {
    // Goes through the host instead of SetPathFloat because the position is clamped to 0..1;
    // writing 1.5 stores 1 under the default host.
    HOST.setPathPosition(self, ToFloat(value));
    return true;
}
bool SetPathPositionPrevious(CInstance* self, int32_t, const RValue* value) {
    HOST.setPathPositionPrevious(self, ToFloat(value));
    return true;
}
template <uint32_t Flag>
bool SetFlagHalf(CInstance* self, int32_t, const RValue* value) {
    // Used for the two timeline flags. It converts with SetterFlag, while visible, persistent and
    // solid use SetterFlagNonZero, so the two templates are not interchangeable.
    if (SetterFlag(RValueToReal(value))) self->m_instFlags |= Flag;
    else self->m_instFlags &= ~Flag;
    return true;
}

// ---- identity and state ----

bool GetId(CInstance* self, int32_t, RValue* result) {
    // An owner whose class name is "Object" reports -1 instead of its id. The null test must come
    // first because strcmp needs a valid string.
    const bool plainObject = self->ClassName() && std::strcmp(self->ClassName(), "Object") == 0;
    RValue_SetReal(result, plainObject ? -1.0 : double(self->m_id));
    return true;
}
bool GetAlarm(CInstance* self, int32_t arrayIndex, RValue* result) {
    // The 12 passed to SlotOf matches the number of alarm slots that the default host accepts.
    RValue_SetReal(result, double(HOST.getAlarm(self, SlotOf(arrayIndex, 12))));
    return true;
}
bool SetAlarm(CInstance* self, int32_t arrayIndex, const RValue* value) {
    HOST.setAlarm(self, SlotOf(arrayIndex, 12), SetterTruncate(RValueToReal(value)));
    return true;
}
bool SetSolid(CInstance* self, int32_t, const RValue* value) {
    // Becoming solid marks the box stale and tells the index, so that the instance is taken into
    // account there.
    if (SetterFlagNonZero(RValueToReal(value))) {
        self->m_instFlags |= INSTFLAG_SOLID | INSTFLAG_BBOX_DIRTY;
        HOST.collisionMarkDirty(self);
        return true;
    }
    self->m_instFlags &= ~uint32_t(INSTFLAG_SOLID);
    // An instance that is no longer solid leaves the index only if the index does not keep
    // everything and its object has no collision events. Otherwise it must stay, since other
    // collision checks still need to find it.
    if (!HOST.collisionKeepsAll() && !HOST.objectHasCollisions(self->m_objectIndex)) HOST.collisionRemove(self);
    return true;
}
template <uint32_t Flag>
bool SetFlagNonZero(CInstance* self, int32_t, const RValue* value) {
    if (SetterFlagNonZero(RValueToReal(value))) self->m_instFlags |= Flag;
    else self->m_instFlags &= ~Flag;
    return true;
}
void WriteDepth(CInstance* self, double value) {
    const float depth = float(value);
    // The comparison comes after narrowing, so a double that rounds to the current depth counts as
    // no change and queues nothing.
    if (depth == self->m_depth) return;
    self->m_depth = depth;
    HOST.queueDepthChange(self);
}

// Bounding box sides, brought up to date first when the box is stale.
template <int32_t CInstance::*Side>
bool GetBBox(CInstance* self, int32_t, RValue* result) {
    // Makes writes cheap and reads current: several moves in a row only set the flag, and the
    // first side read afterwards computes all four. The host must clear the flag, or each read
    // would compute again. With the default host, x = 10.6 gives bbox_left 11.
    if (self->m_instFlags & INSTFLAG_BBOX_DIRTY) HOST.computeBoundingBox(self);
    RValue_SetReal(result, double(self->*Side));
    return true;
}

// ---- sprite and image ----

bool SetSpriteIndex(CInstance* self, int32_t, const RValue* value) {
    // Converted with RValueToInt32, unlike mask_index below, which goes through single precision
    // and SetterRound.
    HOST.setSpriteIndex(self, RValueToInt32(value));
    return true;
}
// Reads ask the host, while the image_index row writes the field directly; the host may therefore
// answer with something other than the raw field.
double ReadImageIndex(CInstance* self) { return double(HOST.getImageIndex(self)); }
bool GetImageSingle(CInstance* self, int32_t, RValue* result) {
    // A nonzero image speed means the image is animating, which reads as -1; otherwise the current
    // index is returned.
    RValue_SetReal(result, self->m_imageSpeed != 0.0f ? -1.0 : double(HOST.getImageIndex(self)));
    return true;
}
bool SetImageSingle(CInstance* self, int32_t, const RValue* value) {
    const double v = RValueToReal(value);
    // A negative value starts the animation at speed 1 and leaves the index where it is. Any other
    // value shows that image and stops: writing 3 sets index 3 and speed 0, so the variable then
    // reads 3.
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
    // The order is width, height, x origin, y origin, and Which picks the entry.
    int32_t size[4] = {0, 0, 0, 0};
    if (!HOST.spriteSize(self->m_spriteIndex, &size[0], &size[1], &size[2], &size[3])) {
        RValue_SetReal(result, 0.0);
        return true;
    }
    // Even entries are horizontal and odd ones vertical, which pairs each with its scale. The sign
    // is kept: height 32 at a y scale of -0.5 gives -16.
    const float scale = (Which % 2 == 0) ? self->m_imageXScale : self->m_imageYScale;
    RValue_SetReal(result, double(float(size[Which]) * scale));
    return true;
}
// Scales and angle change the box as well as the transform flag, so the host does both updates.
void WriteImageXScale(CInstance* self, double value) { HOST.setImageXScale(self, float(value)); }
void WriteImageYScale(CInstance* self, double value) { HOST.setImageYScale(self, float(value)); }
void WriteImageAngle(CInstance* self, double value) { HOST.setImageAngle(self, float(value)); }
// Alpha does not affect the box, so no host call is needed, but it is one of the conditions of the
// identity transform. The field must be stored before the flag is updated.
void WriteImageAlpha(CInstance* self, double value) {
    self->m_imageAlpha = float(value);
    UpdateIdentityTransformFlag(self);
}
bool GetImageBlend(CInstance* self, int32_t, RValue* result) {
    RValue_SetReal(result, double(self->m_imageBlend));
    return true;
}
bool SetImageBlend(CInstance* self, int32_t, const RValue* value) {
    // Blend is handled like alpha: stored directly, then the transform flag is recomputed from the
    // new colour.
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
    // An instance without the on-layer flag gives -1 without asking the host, even if a layer id
    // is stored in it.
    RValue_SetReal(result, (self->m_instFlags & INSTFLAG_ON_LAYER) ? double(HOST.layerOf(self)) : -1.0);
    return true;
}
bool SetLayer(CInstance* self, int32_t, const RValue* value) {
    HOST.setLayer(self, SetterTruncate(RValueToReal(value)));
    return true;
}
bool GetSequenceInstance(CInstance* self, int32_t, RValue* result) {
    KQObjectBase* sequence = HOST.sequenceInstance(self);
    // An instance with no sequence struct reads as undefined, not as a number such as -1.
    if (sequence) RValue_SetObject(result, sequence);
    else RValue_SetUndefined(result);
    return true;
}

#undef HOST

using PTS = PathTimelineState;

// A row with both real forms, and one of a float field read and stored as it is.
#define REAL_ROW(name, read, write) {name, GetReal<read>, SetReal<write>, read, write}
// Only for fields where a plain store is enough. A field that affects the box, the index or other
// fields needs REAL_ROW with a writer of its own, as x and depth have.
#define FIELD_ROW(name, field) REAL_ROW(name, ReadFloat<&CInstance::field>, WriteFloat<&CInstance::field>)

// A null setter marks a row that offers no write, such as id or the box sides. Real forms left out
// of a row are null too: sprite_index and mask_index have a real read but no real write, because
// their setters convert the script value by their own rules.
const BuiltinAccessorRow kRows[] = {
    REAL_ROW("x", ReadFloat<&CInstance::m_x>, WriteX),
    REAL_ROW("y", ReadFloat<&CInstance::m_y>, WriteY),
    FIELD_ROW("xprevious", m_xPrevious),
    FIELD_ROW("yprevious", m_yPrevious),
    FIELD_ROW("xstart", m_xStart),
    FIELD_ROW("ystart", m_yStart),
    REAL_ROW("hspeed", ReadFloat<&CInstance::m_hspeed>, WriteHSpeed),
    REAL_ROW("vspeed", ReadFloat<&CInstance::m_vspeed>, WriteVSpeed),
    REAL_ROW("direction", ReadFloat<&CInstance::m_direction>, WriteDirection),
    REAL_ROW("speed", ReadFloat<&CInstance::m_speed>, WriteSpeed),
    FIELD_ROW("friction", m_friction),
    FIELD_ROW("gravity", m_gravity),
    FIELD_ROW("gravity_direction", m_gravityDirection),
    {"path_index", GetPath<int32_t, &PTS::pathIndex, -1>, nullptr},
    {"path_position", GetPath<float, &PTS::pathPosition, 0>, SetPathPosition},
    {"path_positionprevious", GetPath<float, &PTS::pathPositionPrevious, 0>, SetPathPositionPrevious},
    {"path_speed", GetPath<float, &PTS::pathSpeed, 0>, SetPathFloat<&PTS::pathSpeed>},
    {"path_scale", GetPath<float, &PTS::pathScale, 0>, SetPathFloat<&PTS::pathScale>},
    {"path_orientation", GetPath<float, &PTS::pathOrientation, 0>, SetPathFloat<&PTS::pathOrientation>},
    {"path_endaction", GetPath<int32_t, &PTS::pathEndAction, 0>, SetPathRounded<&PTS::pathEndAction>},
    {"in_collision_tree", GetFlag<INSTFLAG_IN_COLLISION_INDEX>, nullptr},
    {"object_index", GetReal<ReadInt<&CInstance::m_objectIndex>>, nullptr, ReadInt<&CInstance::m_objectIndex>},
    {"id", GetId, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetFlag<INSTFLAG_SOLID>, SetSolid},
    {"visible", GetFlag<INSTFLAG_VISIBLE>, SetFlagNonZero<INSTFLAG_VISIBLE>},
    {"persistent", GetFlag<INSTFLAG_PERSISTENT>, SetFlagNonZero<INSTFLAG_PERSISTENT>},
    REAL_ROW("depth", ReadFloat<&CInstance::m_depth>, WriteDepth),
    {"bbox_left", GetBBox<&CInstance::m_bboxLeft>, nullptr},
    {"bbox_right", GetBBox<&CInstance::m_bboxRight>, nullptr},
    {"bbox_top", GetBBox<&CInstance::m_bboxTop>, nullptr},
    {"bbox_bottom", GetBBox<&CInstance::m_bboxBottom>, nullptr},
    {"sprite_index", GetReal<ReadInt<&CInstance::m_spriteIndex>>, SetSpriteIndex, ReadInt<&CInstance::m_spriteIndex>},
    REAL_ROW("image_index", ReadImageIndex, WriteFloat<&CInstance::m_imageIndex>),
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteMetric<0>, nullptr},
    {"sprite_height", GetSpriteMetric<1>, nullptr},
    {"sprite_xoffset", GetSpriteMetric<2>, nullptr},
    {"sprite_yoffset", GetSpriteMetric<3>, nullptr},
    REAL_ROW("image_xscale", ReadFloat<&CInstance::m_imageXScale>, WriteImageXScale),
    REAL_ROW("image_yscale", ReadFloat<&CInstance::m_imageYScale>, WriteImageYScale),
    REAL_ROW("image_angle", ReadFloat<&CInstance::m_imageAngle>, WriteImageAngle),
    REAL_ROW("image_alpha", ReadFloat<&CInstance::m_imageAlpha>, WriteImageAlpha),
    {"image_blend", GetImageBlend, SetImageBlend},
    FIELD_ROW("image_speed", m_imageSpeed),
    {"mask_index", GetReal<ReadInt<&CInstance::m_maskIndex>>, SetMaskIndex, ReadInt<&CInstance::m_maskIndex>},
    {"timeline_index", GetPath<int32_t, &PTS::timelineIndex, -1>, SetPathRounded<&PTS::timelineIndex>},
    {"timeline_position", GetPath<float, &PTS::timelinePosition, -1>, SetPathFloat<&PTS::timelinePosition>},
    {"timeline_speed", GetPath<float, &PTS::timelineSpeed, -1>, SetPathFloat<&PTS::timelineSpeed>},
    {"timeline_running", GetFlag<INSTFLAG_TIMELINE_RUNNING>, SetFlagHalf<INSTFLAG_TIMELINE_RUNNING>},
    {"timeline_loop", GetFlag<INSTFLAG_TIMELINE_LOOPS>, SetFlagHalf<INSTFLAG_TIMELINE_LOOPS>},
    {"layer", GetLayer, SetLayer},
    {"in_sequence", GetFlag<INSTFLAG_CREATED_BY_SEQUENCE>, nullptr},
    {"sequence_instance", GetSequenceInstance, nullptr},
};

#undef FIELD_ROW
#undef REAL_ROW

}  // namespace

// The count is computed from the array, so adding a row needs no second edit.
const BuiltinAccessorTable kInstanceAccessors = {kRows, sizeof(kRows) / sizeof(kRows[0])};

// Call this after storing any of the five fields, since it judges only what the instance holds
// now. An angle of 360 clears the flag although it looks the same as 0, and setting a scale to 2
// and back to 1 restores it if the other four still match.
void UpdateIdentityTransformFlag(CInstance* inst) {
    const bool identity = inst->m_imageXScale == 1.0f && inst->m_imageYScale == 1.0f && inst->m_imageAngle == 0.0f &&
                          inst->m_imageBlend == 0xFFFFFFu && inst->m_imageAlpha == 1.0f;
    if (identity) inst->m_instFlags |= INSTFLAG_IDENTITY_TRANSFORM;
    else inst->m_instFlags &= ~uint32_t(INSTFLAG_IDENTITY_TRANSFORM);
}
