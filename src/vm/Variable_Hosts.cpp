// The default instance-behaviour host of the builtin variables: the answers the machine gives
// while the game loop has not installed its own. Instance behaviour is done on the instance's
// fields with the game's rules (single-precision degrees, snapping within 0.0001 of a whole
// number), so motion reads the same before and after the game installs its methods.
#include "vm/Variable_Hosts.h"

#include <cmath>
#include <cstring>

#include "platform/MemoryManager.h"
#include "runtime/Instance.h"
#include "vm/VM_Errors.h"

// Holds the table of function pointers that instance setters call, fills it with working defaults,
// and builds the strings for the directory variables. The default motion setters keep two views of
// one velocity in step: writing a component rederives direction and speed, and writing direction
// or speed rederives the components. Changes that can move or reshape an instance set its
// stale-box flag, which the default box computation clears. Depth changes collect in one
// process-wide list until it is cleared. The working directory is another piece of shared state,
// kept from the first successful call until a reset.
VariableBehaviourHost g_VariableBehaviourHost;

namespace {

// ==== instance behaviour on the fields ====

constexpr float kPi = 3.1415927f;

// Removes the noise of single-precision trigonometry, so 3.99995 becomes 4 while 3.9995 stays.
// Adding 0.0f turns a negative zero into plain zero: -0.00001 rounds to -0 and comes out as 0.
float Snap(float value) {
    const float nearest = std::nearbyint(value);
    return std::fabs(value - nearest) < 0.0001f ? nearest + 0.0f : value;
}

// The flag makes the next bounding box read recompute. The host is told as well, since a spatial
// index may hold the old box.
void MarkDirty(CInstance* inst) {
    inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
    g_VariableBehaviourHost.collisionMarkDirty(inst);
}

// Vertical speed is the negated sine because y grows downward while angles turn counter-clockwise.
// Direction 90 with speed 4 gives hspeed 0, once the tiny cosine has been snapped, and vspeed -4.
void RecomputeComponents(CInstance* inst) {
    const float radians = inst->m_direction * kPi / 180.0f;
    inst->m_hspeed = Snap(std::cos(radians) * inst->m_speed);
    inst->m_vspeed = Snap(-std::sin(radians) * inst->m_speed);
    MarkDirty(inst);
}

void RecomputeDirectionAndSpeed(CInstance* inst) {
    float direction;
    // Without horizontal speed the angle is chosen directly, and an instance at rest gets
    // direction 0.
    if (inst->m_hspeed == 0.0f) {
        direction = inst->m_vspeed > 0.0f ? 270.0f : (inst->m_vspeed < 0.0f ? 90.0f : 0.0f);
    } else {
        // Maps the -180..180 result of atan2, measured with y downward, onto counter-clockwise
        // degrees. Speeds (3, -3) give a = -45 and direction 45; speeds (3, 3) give a = 45 and
        // direction 315.
        const float a = std::atan2(inst->m_vspeed, inst->m_hspeed) * 180.0f / kPi;
        direction = a <= 0.0f ? -a : 360.0f - a;
    }
    // Snapping can lift a value just under a full turn to exactly 360, which fmod then folds to 0.
    inst->m_direction = std::fmod(Snap(direction), 360.0f);
    inst->m_speed = Snap(std::sqrt(inst->m_hspeed * inst->m_hspeed + inst->m_vspeed * inst->m_vspeed));
    MarkDirty(inst);
}

void DefSetPosition(CInstance* inst, float x, float y) {
    // An instance with a skeleton is marked stale even when its position is unchanged.
    if (!inst->m_pSkeleton && x == inst->m_x && y == inst->m_y) return;
    MarkDirty(inst);
    inst->m_x = x;
    inst->m_y = y;
}
void DefSetHSpeed(CInstance* inst, float value) {
    // Returning early also preserves direction: an instance at rest facing 90 keeps that angle
    // when hspeed is set to 0 again, where a recomputation would reset it to 0.
    if (value == inst->m_hspeed) return;
    inst->m_hspeed = value;
    RecomputeDirectionAndSpeed(inst);
}
void DefSetVSpeed(CInstance* inst, float value) {
    if (value == inst->m_vspeed) return;
    inst->m_vspeed = value;
    RecomputeDirectionAndSpeed(inst);
}
void DefSetDirection(CInstance* inst, float degrees) {
    // fmod keeps the sign of its input, so negative angles need a full turn added: -90 becomes
    // 270, and 450 becomes 90.
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) d += 360.0f;
    inst->m_direction = d;
    RecomputeComponents(inst);
}
void DefSetSpeed(CInstance* inst, float value) {
    // Speed 0 clears both components but leaves direction alone, so a later nonzero speed moves
    // the same way again.
    if (value == inst->m_speed) return;
    inst->m_speed = value;
    RecomputeComponents(inst);
}
PathTimelineState* DefPathTimeline(CInstance* inst) {
    // Created on first use and kept on the instance, so later calls return the same state.
    if (!inst->m_pPathTimeline) inst->m_pPathTimeline = new PathTimelineState();
    return inst->m_pPathTimeline;
}
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
void DefSetPathPosition(CInstance* inst, float value) { DefPathTimeline(inst)->pathPosition = Clamp01(value); }
void DefSetPathPositionPrevious(CInstance* inst, float value) {
    DefPathTimeline(inst)->pathPositionPrevious = Clamp01(value);
}
template <float CInstance::*Field>
void DefSetImageField(CInstance* inst, float value) {
    // The new value must be stored before the transform flag is updated, because that function
    // reads the fields back.
    if (inst->*Field == value) return;
    inst->*Field = value;
    UpdateIdentityTransformFlag(inst);
    MarkDirty(inst);
}
void DefSetMaskIndex(CInstance* inst, int32_t value) {
    if (value == inst->m_maskIndex) return;
    MarkDirty(inst);
    inst->m_maskIndex = value;
}
void DefSetSpriteIndex(CInstance* inst, int32_t value) {
    if (value == inst->m_spriteIndex) return;
    // The cached frame count belongs to the previous sprite, so it is overwritten with -1.
    inst->m_cachedFrameCount = -1.0f;
    inst->m_spriteIndex = value;
    // No sprite exists for the default host: any non-negative image index starts again.
    if (inst->m_imageIndex >= 0.0f) inst->m_imageIndex = 0.0f;
    MarkDirty(inst);
}
float DefGetImageIndex(CInstance* inst) { return inst->m_imageIndex; }
float DefGetImageNumber(CInstance*) { return 0.0f; }
void DefSetAlarm(CInstance* inst, int32_t index, int32_t value) {
    // Slots outside 0 to 11 are ignored here and read as -1 below.
    if (index >= 0 && index < 12) inst->m_alarms[index] = value;
}
int32_t DefGetAlarm(CInstance* inst, int32_t index) { return index >= 0 && index < 12 ? inst->m_alarms[index] : -1; }
// Without sprites or masks the box is the instance's position.
void DefComputeBoundingBox(CInstance* inst) {
    // lrint follows the current rounding mode, by default to the nearest whole number with ties to
    // even: 2.5 gives 2 and 3.5 gives 4.
    const int32_t x = int32_t(std::lrint(double(inst->m_x)));
    const int32_t y = int32_t(std::lrint(double(inst->m_y)));
    inst->m_bboxLeft = inst->m_bboxRight = x;
    inst->m_bboxTop = inst->m_bboxBottom = y;
    inst->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
}
void DefCollisionMarkDirty(CInstance*) {}
void DefCollisionRemove(CInstance* inst) { inst->m_instFlags &= ~uint32_t(INSTFLAG_IN_COLLISION_INDEX); }
// Together with the answer below, this makes clearing the solid flag lead to collisionRemove under
// the defaults.
bool DefCollisionKeepsAll() { return false; }
bool DefObjectHasCollisions(int32_t) { return false; }

// The default depth-change list: linear search, room for 32 at first, doubling.
CInstance** s_depthList = nullptr;
int32_t s_depthCount = 0;
int32_t s_depthCapacity = 0;
void DefQueueDepthChange(CInstance* inst) {
    for (int32_t i = 0; i < s_depthCount; ++i)
        if (s_depthList[i] == inst) return;
    if (s_depthCount == s_depthCapacity) {
        const int32_t grown = s_depthCapacity ? s_depthCapacity * 2 : 32;
        // The result goes to a local first, so a failed growth leaves list and capacity as they
        // were; the instance is then not queued.
        CInstance** list = MemReallocTyped<CInstance*>(s_depthList, size_t(grown));
        if (!list) return;
        s_depthList = list;
        s_depthCapacity = grown;
    }
    s_depthList[s_depthCount++] = inst;
}
bool DefSpriteSize(int32_t, int32_t*, int32_t*, int32_t*, int32_t*) { return false; }
int32_t DefLayerOf(CInstance*) { return -1; }  // no room, so no layer
void DefSetLayer(CInstance* inst, int32_t layerId) {
    // The id is stored but the on-layer flag stays clear, so the layer variable reads -1
    // afterwards.
    inst->m_instFlags &= ~uint32_t(INSTFLAG_ON_LAYER);
    inst->m_layerId = layerId;
}
KQObjectBase* DefSequenceInstance(CInstance* inst) { return inst->m_pSequenceInstance; }

// ==== working directory ====
char* s_workingDirectory = nullptr;

}  // namespace

// ---- defaults ----

void VariableBehaviourHost_SetDefaults() {
    // Entries are matched to members by position. Neighbours such as setHSpeed and setVSpeed share
    // a type, so swapping them would still compile, and a member added to the struct needs its
    // default at the same place here.
    g_VariableBehaviourHost = {DefSetPosition,
                               DefSetHSpeed,
                               DefSetVSpeed,
                               DefSetDirection,
                               DefSetSpeed,
                               DefSetPathPosition,
                               DefSetPathPositionPrevious,
                               DefPathTimeline,
                               DefSetImageField<&CInstance::m_imageXScale>,
                               DefSetImageField<&CInstance::m_imageYScale>,
                               DefSetImageField<&CInstance::m_imageAngle>,
                               DefSetMaskIndex,
                               DefSetSpriteIndex,
                               DefGetImageIndex,
                               DefGetImageNumber,
                               DefSetAlarm,
                               DefGetAlarm,
                               DefComputeBoundingBox,
                               DefCollisionMarkDirty,
                               DefCollisionRemove,
                               DefCollisionKeepsAll,
                               DefObjectHasCollisions,
                               DefQueueDepthChange,
                               DefSpriteSize,
                               DefLayerOf,
                               DefSetLayer,
                               DefSequenceInstance};
}

int32_t DefaultDepthChangeCount() { return s_depthCount; }
CInstance* DefaultDepthChangeAt(int32_t index) {
    return index >= 0 && index < s_depthCount ? s_depthList[index] : nullptr;
}
// Only the count is reset; the array keeps its capacity for the next round.
void DefaultDepthChangeClear() { s_depthCount = 0; }

namespace {
// The host holds its defaults before anything runs.
const bool s_installDefaults = (VariableBehaviourHost_SetDefaults(), true);
}  // namespace

// ---- directories ----

void SetWorkingDirectory(const char* gameFilePath) {
    // A non-null pointer means the directory is already fixed. After a failed allocation it is
    // still null, so a later call tries again.
    if (s_workingDirectory) return;
    const char* path = gameFilePath ? gameFilePath : "";
    const char* separator = std::strrchr(path, '/');
    // A backslash is looked for only when the path has no forward slash at all.
    if (!separator) separator = std::strrchr(path, '\\');
    if (separator && separator > path) {
        // The separator is kept: for "games/data.bin" it sits at 5, so length is 6 and the result
        // is "games/".
        const size_t length = size_t(separator - path) + 1;
        s_workingDirectory = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
        if (!s_workingDirectory) return;
        std::memcpy(s_workingDirectory, path, length);
        s_workingDirectory[length] = '\0';
        char row[74];
        std::memset(row, '#', 73);
        row[73] = '\0';
        g_TraceConsole->Output("%s\n", row);
        g_TraceConsole->Output("####!!!!$$$$$$ pwd - %s\n", s_workingDirectory);
        g_TraceConsole->Output("%s\n", row);
    } else {
        // With no directory part, or a separator only at the very start, a one-byte block still
        // marks the directory as fixed.
        s_workingDirectory = static_cast<char*>(MemAlloc(1, MEM_SITE, true));
    }
}

const char* WorkingDirectory() { return s_workingDirectory ? s_workingDirectory : ""; }

// Pointers returned earlier by WorkingDirectory are invalid after this.
void WorkingDirectory_Reset() {
    MemFree(s_workingDirectory);
    s_workingDirectory = nullptr;
}

void SetResultDirectoryString(RValue* result, const char* path) {
    const size_t length = path ? std::strlen(path) : 0;
    if (length == 0) {
        RValue_SetString(result, "");
        return;
    }
    const char last = path[length - 1];
    if (last == '/' || last == '\\') {
        RValue_SetString(result, path);
        return;
    }
    // Two extra bytes hold the backslash and the terminator. If the allocation fails, the path is
    // returned without the added separator.
    char* text = static_cast<char*>(MemAlloc(length + 2, MEM_SITE, false));
    if (!text) {
        RValue_SetString(result, path);
        return;
    }
    std::memcpy(text, path, length);
    text[length] = '\\';
    text[length + 1] = '\0';
    RValue_SetString(result, text);
    // The buffer is freed straight after the call, so this relies on RValue_SetString having made
    // its own copy.
    MemFree(text);
}
