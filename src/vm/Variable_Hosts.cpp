// The default hosts of the builtin variables: the answers the machine gives while the game loop,
// rooms, physics, input and drawing have not installed their own. Instance behaviour is done on
// the instance's fields with the game's rules (single-precision degrees, snapping within 0.0001
// of a whole number), so motion reads the same before and after the game installs its methods;
// everything else is "no room, no body, nothing pressed", with game and input state held here.
#include "vm/Variable_Hosts.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "runtime/Instance.h"
#include "runtime/Utf.h"
#include "vm/VM_Errors.h"

VariableBehaviourHost g_VariableBehaviourHost;
VariablePhysicsHost g_VariablePhysicsHost;
VariableGameHost g_VariableGameHost;
VariableRoomHost g_VariableRoomHost;
VariableInputHost g_VariableInputHost;

namespace {

// ==== instance behaviour on the fields ====

constexpr float kPi = 3.1415927f;

float Snap(float value) {
    const float nearest = std::nearbyint(value);
    return std::fabs(value - nearest) < 0.0001f ? nearest + 0.0f : value;
}

void MarkDirty(CInstance* inst) {
    inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
    g_VariableBehaviourHost.collisionMarkDirty(inst);
}

void RecomputeComponents(CInstance* inst) {
    const float radians = inst->m_direction * kPi / 180.0f;
    inst->m_hspeed = Snap(std::cos(radians) * inst->m_speed);
    inst->m_vspeed = Snap(-std::sin(radians) * inst->m_speed);
    MarkDirty(inst);
}

void RecomputeDirectionAndSpeed(CInstance* inst) {
    float direction;
    if (inst->m_hspeed == 0.0f) {
        direction = inst->m_vspeed > 0.0f ? 270.0f : (inst->m_vspeed < 0.0f ? 90.0f : 0.0f);
    } else {
        const float a = std::atan2(inst->m_vspeed, inst->m_hspeed) * 180.0f / kPi;
        direction = a <= 0.0f ? -a : 360.0f - a;
    }
    inst->m_direction = std::fmod(Snap(direction), 360.0f);
    inst->m_speed = Snap(std::sqrt(inst->m_hspeed * inst->m_hspeed + inst->m_vspeed * inst->m_vspeed));
    MarkDirty(inst);
}

void DefSetPosition(CInstance* inst, float x, float y) {
    if (!inst->m_pSkeleton && x == inst->m_x && y == inst->m_y) return;
    MarkDirty(inst);
    inst->m_x = x;
    inst->m_y = y;
}
void DefSetHSpeed(CInstance* inst, float value) {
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
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) d += 360.0f;
    inst->m_direction = d;
    RecomputeComponents(inst);
}
void DefSetSpeed(CInstance* inst, float value) {
    if (value == inst->m_speed) return;
    inst->m_speed = value;
    RecomputeComponents(inst);
}
PathTimelineState* DefPathTimeline(CInstance* inst) {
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
    inst->m_cachedFrameCount = -1.0f;
    inst->m_spriteIndex = value;
    // No sprite exists for the default host: any non-negative image index starts again.
    if (inst->m_imageIndex >= 0.0f) inst->m_imageIndex = 0.0f;
    MarkDirty(inst);
}
float DefGetImageIndex(CInstance* inst) { return inst->m_imageIndex; }
float DefGetImageNumber(CInstance*) { return 0.0f; }
void DefSetAlarm(CInstance* inst, int32_t index, int32_t value) {
    if (index >= 0 && index < 12) inst->m_alarms[index] = value;
}
int32_t DefGetAlarm(CInstance* inst, int32_t index) { return index >= 0 && index < 12 ? inst->m_alarms[index] : -1; }
// Without sprites or masks the box is the instance's position.
void DefComputeBoundingBox(CInstance* inst) {
    const int32_t x = int32_t(std::lrint(double(inst->m_x)));
    const int32_t y = int32_t(std::lrint(double(inst->m_y)));
    inst->m_bboxLeft = inst->m_bboxRight = x;
    inst->m_bboxTop = inst->m_bboxBottom = y;
    inst->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
}
void DefCollisionMarkDirty(CInstance*) {}
void DefCollisionRemove(CInstance* inst) { inst->m_instFlags &= ~uint32_t(INSTFLAG_IN_COLLISION_INDEX); }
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
    inst->m_instFlags &= ~uint32_t(INSTFLAG_ON_LAYER);
    inst->m_layerId = layerId;
}
KQObjectBase* DefSequenceInstance(CInstance*) { return nullptr; }

// ==== physics: no bodies, no worlds ====

bool DefReadBody(CInstance*, PhysicsBodyReading*) { return false; }
bool DefWorldScale(float*) { return false; }
void DefBodyFloat(CInstance*, float) {}
void DefBodyFloat2(CInstance*, float, float) {}
void DefBodyFlag(CInstance*, bool) {}
int32_t DefPointCount(CInstance*) { return 0; }
void DefPoint(int32_t, float* x, float* y) { *x = *y = 0.0f; }

// ==== game state held here until the game installs its own ====

struct DefaultGameState {
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100.0;
    uint8_t showScore = 1, showScoreSetByScript = 0, showLives = 0, showHealth = 0;
    RefString* captionScore = nullptr;
    RefString* captionLives = nullptr;
    RefString* captionHealth = nullptr;
    int32_t transitionKind = 0;
    int32_t cursorSprite = -1;
    int32_t roomChangeRequest = -1;
    uint32_t applicationSurface = 0xFEEEDEADu;
    int32_t fontTexturePageSize = 1024;
};
DefaultGameState s_game;

void ReleaseCaption(RefString*& caption) {
    if (caption) RefString_Release(caption);
    caption = nullptr;
}

void DefPerformEventAll(int32_t, int32_t) {}
void DefCurrentEvent(int32_t* type, int32_t* number, int32_t* objectIndex, int32_t* action) {
    *type = g_ErrorSite.eventType;
    *number = g_ErrorSite.eventSubtype;
    *objectIndex = g_ErrorSite.objectIndex;
    *action = g_ErrorSite.actionCounter;
}
int32_t DefZero() { return 0; }
int32_t DefMinusOne() { return -1; }
double DefFpsReal() { return 0.0; }
int64_t DefDeltaTime() { return 0; }
bool DefFalse() { return false; }
double DefClockFPS() { return 30.0; }
void DefClockSetRate(double) {}
// Local time, as the date builtins start.
const std::tm* DefDateNow() {
    static std::tm record;
    const std::time_t now = std::time(nullptr);
    return localtime_r(&now, &record);
}
const char* DefDisplayName() { return "Made with Tarvex: Pandim"; }
const char* DefEmpty() { return ""; }
const char* DefExecutablePath() {
    static char path[4096];
    if (!path[0]) {
        const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
        path[n > 0 ? n : 0] = '\0';
    }
    return path;
}
bool DefRoomExists(int32_t) { return false; }

// ==== room: none ====

void* DefField(int32_t, int32_t) { return nullptr; }
const char* DefCaption() { return nullptr; }
void DefSetCaption(const char*) {}
CInstance* DefActiveHead() { return nullptr; }
bool DefBackgroundSize(int32_t, int32_t*, int32_t*) { return false; }
void DefInvalidate() {}

// ==== input held here ====

struct DefaultInput {
    int32_t button = 0, lastButton = 0, key = 0, lastKey = 0;
    uint32_t lastChar = 0;
    uint32_t text[kKeyboardStringLimit];
    int32_t textLength = 0;
    char utf8[kKeyboardStringLimit * 4 + 1];
};
DefaultInput s_input;

double DefMouse() { return 0.0; }
int32_t DefButton() { return s_input.button; }
void DefSetButton(int32_t v) {
    if (v >= 1 && v <= 5) s_input.button = v;
}
int32_t DefLastButton() { return s_input.lastButton; }
void DefSetLastButton(int32_t v) {
    if (v >= 1 && v <= 5) s_input.lastButton = v;
}
int32_t DefKey() { return s_input.key; }
void DefSetKey(int32_t v) {
    if (v >= 0 && v <= 255) s_input.key = v;
}
int32_t DefLastKey() { return s_input.lastKey; }
void DefSetLastKey(int32_t v) { s_input.lastKey = v; }
uint32_t DefLastChar() { return s_input.lastChar; }
void DefSetLastChar(uint32_t v) { s_input.lastChar = v; }
const char* DefKeyboardString() {
    char* out = s_input.utf8;
    for (int32_t i = 0; i < s_input.textLength; ++i) out += JS_EncodeUtf8(s_input.text[i], out);
    *out = '\0';
    return s_input.utf8;
}
void DefSetKeyboardString(const char* utf8) {
    s_input.textLength = 0;
    if (!utf8) return;
    const char* cursor = utf8;
    while (*cursor && s_input.textLength < kKeyboardStringLimit) s_input.text[s_input.textLength++] = JS_NextCodePoint(&cursor);
}
void DefBackBuffer(int32_t* w, int32_t* h) { *w = *h = 0; }

// ==== working directory ====
char* s_workingDirectory = nullptr;

}  // namespace

// ---- defaults ----

void VariableBehaviourHost_SetDefaults() {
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
void DefaultDepthChangeClear() { s_depthCount = 0; }

void VariablePhysicsHost_SetDefaults() {
    g_VariablePhysicsHost = {DefReadBody,   DefWorldScale,  DefBodyFloat, DefBodyFloat2, DefBodyFloat,
                             DefBodyFloat2, DefBodyFloat,   DefBodyFloat, DefBodyFlag,   DefBodyFlag,
                             DefBodyFlag,   DefPointCount,  DefPoint,     DefPoint};
}

// The table over the storage of this module (no allocation: safe at static initialisation).
static void InstallDefaultGameTable() {
    const VariableGameState state = {&s_game.score,
                                     &s_game.lives,
                                     &s_game.health,
                                     &s_game.showScore,
                                     &s_game.showScoreSetByScript,
                                     &s_game.showLives,
                                     &s_game.showHealth,
                                     &s_game.captionScore,
                                     &s_game.captionLives,
                                     &s_game.captionHealth,
                                     &s_game.transitionKind,
                                     &s_game.cursorSprite,
                                     &s_game.roomChangeRequest,
                                     &s_game.applicationSurface,
                                     &s_game.fontTexturePageSize};
    g_VariableGameHost = {state,           DefPerformEventAll, DefCurrentEvent,   DefZero,      DefFpsReal,
                          DefDeltaTime,    DefMinusOne,        DefMinusOne,       DefFalse,     DefFalse,
                          DefZero,         DefClockFPS,        DefClockSetRate,   DefDateNow,   DefDisplayName,
                          DefEmpty,        DefEmpty,           DefExecutablePath, DefMinusOne,  DefRoomExists,
                          DefMinusOne,     DefMinusOne,        DefFalse};
}

void VariableGameHost_SetDefaults() {
    ReleaseCaption(s_game.captionScore);
    ReleaseCaption(s_game.captionLives);
    ReleaseCaption(s_game.captionHealth);
    s_game = DefaultGameState{};
    s_game.captionHealth = RefString_Create("Health: ");
    InstallDefaultGameTable();
}

void VariableRoomHost_SetDefaults() {
    g_VariableRoomHost = {DefFalse, DefField, DefCaption, DefSetCaption, DefActiveHead, DefMinusOne,
                          DefBackgroundSize, DefInvalidate, DefZero};
}

void VariableInputHost_SetDefaults() {
    s_input.button = s_input.lastButton = s_input.key = s_input.lastKey = 0;
    s_input.lastChar = 0;
    s_input.textLength = 0;
    g_VariableInputHost = {DefMouse,   DefMouse,   DefButton,      DefSetButton,  DefLastButton,
                           DefSetLastButton, DefKey, DefSetKey,    DefLastKey,    DefSetLastKey,
                           DefLastChar, DefSetLastChar, DefKeyboardString, DefSetKeyboardString, DefZero,
                           DefBackBuffer};
}

void VariableHosts_SetDefaults() {
    VariableBehaviourHost_SetDefaults();
    VariablePhysicsHost_SetDefaults();
    VariableGameHost_SetDefaults();
    VariableRoomHost_SetDefaults();
    VariableInputHost_SetDefaults();
}

namespace {
// The hosts hold their defaults before anything runs (no allocation at static initialisation:
// the game state's health caption is made by VariableGameHost_SetDefaults, or by the game).
struct InstallDefaults {
    InstallDefaults() {
        VariableBehaviourHost_SetDefaults();
        VariablePhysicsHost_SetDefaults();
        VariableRoomHost_SetDefaults();
        VariableInputHost_SetDefaults();
        InstallDefaultGameTable();
    }
};
InstallDefaults s_installDefaults;
}  // namespace

// ---- directories ----

void SetWorkingDirectory(const char* gameFilePath) {
    if (s_workingDirectory) return;
    const char* path = gameFilePath ? gameFilePath : "";
    const char* separator = std::strrchr(path, '/');
    if (!separator) separator = std::strrchr(path, '\\');
    if (separator && separator > path) {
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
        s_workingDirectory = static_cast<char*>(MemAlloc(1, MEM_SITE, true));
    }
}

const char* WorkingDirectory() { return s_workingDirectory ? s_workingDirectory : ""; }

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
    char* text = static_cast<char*>(MemAlloc(length + 2, MEM_SITE, false));
    if (!text) {
        RValue_SetString(result, path);
        return;
    }
    std::memcpy(text, path, length);
    text[length] = '\\';
    text[length + 1] = '\0';
    RValue_SetString(result, text);
    MemFree(text);
}
