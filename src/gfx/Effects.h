// Layer effects and filters. Every effect type is described by an EffectInfo (its name, kind and
// parameters with their types, sizes, defaults, ranges and sampler options), read from the "FEDS"
// chunk, from a global string "<name>_info" holding the same JSON text, or made up from the name.
// An effect instance is the script-visible object a layer or a script holds; its host does the
// work and carries the parameter values as properties: a FilterHost, which runs the filter's
// game shader over what the layer drew, or the struct an effect's constructor script makes.
// Main thread only (the collector may run ThreadFree of the two object classes).
#pragma once

#include <cstdint>

#include "platform/Hash.h"
#include "runtime/Object.h"

class CInstance;
class DataReader;
struct Shader;

// ---- descriptions ----
enum EffectKind : int32_t { EFFECT_KIND_NONE = 0, EFFECT_KIND_FILTER = 1, EFFECT_KIND_EFFECT = 2 };
enum EffectParamKind : int32_t {
    EFFECT_PARAM_NONE = 0,
    EFFECT_PARAM_FLOAT = 1,
    EFFECT_PARAM_INT = 2,
    EFFECT_PARAM_BOOL = 3,
    EFFECT_PARAM_SAMPLER = 4,
};
// A parameter never holds more values than this (more makes it malformed).
inline constexpr int64_t kEffectMaxParamValues = 65536;

struct EffectParameterInfo {
    char* name;
    char* displayName;
    int32_t kind;
    int32_t elements;
    int32_t arraySize;
    // Blocks of ValueCount() values in the kind's native form (float, int32, uint8, char*);
    // null when not given.
    void* defaults;
    void* min;
    void* max;
    uint8_t repeat;
    uint8_t filter;
    int32_t ValueCount() const { return elements * (arraySize > 0 ? arraySize : 1); }
};

struct EffectInfo {
    char* name;
    char* displayName;
    char* targetName;  // the constructor script of an effect, the shader of anything else
    int32_t kind;
    int32_t parameterCount;
    EffectParameterInfo* parameters;
};

// A new zero-filled description.
EffectInfo* EffectInfo_New();
// Fills a zero-filled description from JSON text. A text that does not parse raises "JSON
// parse error"; one that is no object leaves the description empty. A description without
// "name" takes `fallbackName` (may be null), so a filter still gets a target name.
void EffectInfo_Parse(EffectInfo* info, const char* text, const char* fallbackName = nullptr);
void EffectInfo_Free(char** key, EffectInfo** info);

class EffectsManager {
public:
    // Adds every entry of the "FEDS" chunk (entry offsets from the start of the image); the
    // second entry of a name replaces the first. An entry or string outside the chunk or the
    // image fails the load through the reader before anything is added.
    static void LoadChunk(const DataReader& chunk);
    // Never null: the map's description, else one parsed from the global "<name>_info" string,
    // else one made up from the name.
    static EffectInfo* FindInfo(const char* name);
    // Empties the map (still usable) and lets the collector have the manager instance: with the
    // data file, which a later load reads again (not at the game's end: game_restart keeps both).
    static void Clear();
    static uint32_t InfoCount();

    // The hidden instance effect constructors run on (none until run start).
    static CInstance* Instance() { return s_instance; }
    static void SetInstance(CInstance* instance);
    static void ForgetInstance() { s_instance = nullptr; }
    static uint32_t StepCounter() { return s_stepCounter; }
    static void AdvanceStep() { ++s_stepCounter; }

    // Defined with the rooms (room/Room_Effects.cpp), which they walk: at run start every room's
    // layers get their effects (from a stored definition, or by a layer name beginning "effect_"
    // or "filter_"); once per frame every effect layer's instance steps (once, however many
    // layers share it).
    static void InitRoomLayerEffects();
    static void CreateLayerEffect(struct CRoom* room, struct CLayer* layer);
    static void StepLayerEffects(struct CRoom* room);

    // A new instance of the named effect type, or null (no description of kind 1 or 2, no
    // shader of the target name, no constructor script).
    static class EffectInstance* CreateEffectInstance(const char* name);

private:
    static CInstance* s_instance;
    static uint32_t s_stepCounter;
};

// ---- instances and hosts ----
class FilterHost : public KQObjectBase {
public:
    FilterHost(Shader* shader, EffectInfo* info);
    ~FilterHost() override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override;

    // The filter pass over the current target (the "layer_end" method).
    void Apply();
    void FreeSurface();
    void Step();

    Shader* m_shader;
    EffectInfo* m_info;
    int32_t m_surface = -1;
    int64_t m_startTime = -1;
    int64_t m_elapsed = 0;
    int32_t m_uTime = -1, m_uPTime = -1, m_uDimensions = -1, m_uTexelSize = -1, m_uCamOffset = -1;
    int32_t* m_handles = nullptr;
    int32_t* m_dimensionHandles = nullptr;
    int32_t* m_texelHandles = nullptr;
    // How many times the filter surface was made (for the tests: made once, re-made on resize).
    int32_t m_surfaceMade = 0;
};

class EffectInstance : public KQObjectBase {
public:
    EffectInstance(KQObjectBase* host, EffectInfo* info);
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override;
    void PreFree() override;

    void ApplyDefaults();
    // Values of a layer's stored definition: floats as 4-byte values, samplers as texts.
    void SetParameterFromData(const char* name, int32_t kind, int32_t count, const void* values);
    // Parameter access (false / null / untouched without a host or parameters).
    void GetParameterNames(RValue* result);
    RValue* GetParameter(const char* name);
    KQObjectBase* GetParameters();
    bool SetParameter(const char* name, const RValue* value);
    bool SetParameters(KQObjectBase* values);

    KQObjectBase* m_host;
    EffectInfo* m_info;
    int32_t m_lastStep = -1;
};

// A struct value whose object is an effect instance.
bool Effects_IsEffectInstance(const RValue* value);
EffectInstance* Effects_GetInstance(const RValue* value);
// The host of the instance a value holds, or null.
KQObjectBase* Effects_GetHost(const RValue* value);
// Calls the host's method of that name when it has one (a function property); result dropped.
void Effects_CallHostMethod(KQObjectBase* host, const char* method, int argc, RValue* args);

// ---- texture log ----
// 0 nothing, 1 textures of a texture group, 2 and above every texture.
extern int32_t g_TextureLogLevel;
struct D3DTexture;
void LogTextureFlushed(const D3DTexture* texture);
void LogTextureUnpacked(const D3DTexture* texture);
