// The lighting builtins: eight lights (directional or point), the ambient colour and the lighting
// switch of the built-in 3D shading, kept here for the process (rooms and restarts leave them)
// and handed to the renderer the moment they change; and the two flushes, of the batched
// vertices and of the textures' GPU copies. Colours are 0xBBGGRR. Main thread only.
#include <cmath>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins_State.h"
#include "builtins/Function_Graphics.h"
#include "debug/Debug.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "world/GameHeader.h"

namespace {

constexpr int kLightCount = 8;
constexpr float kByteToUnit = 0.003921569f;

struct Light {
    float enabled = 0.0f;
    int32_t kind = 0;  // 0 directional, 1 point
    float direction[4] = {};
    float position[4] = {};
    float colour[4] = {};
};

struct Lighting {
    Light lights[kLightCount];
    bool on = false;
    uint32_t ambient = 0xFFFFFFFFu;
};
Lighting s_lighting;

// The index of argument 0, or -1 after raising.
int32_t LightIndex(const RValue* args, int argc) {
    const int32_t index = ParamI32(args, argc, 0);
    if (uint32_t(index) < uint32_t(kLightCount)) return index;
    RaiseRuntimeError("Light index out of range - must be between 0 and 7 (inclusive)");
    return -1;
}

// A light's colour always carries a full alpha byte.
uint32_t LightColour(const RValue* args, int argc, int i) { return uint32_t(ParamI32(args, argc, i)) | 0xFF000000u; }

void StoreColour(Light& light, uint32_t colour) {
    for (int c = 0; c < 4; ++c) light.colour[c] = float(colour >> (8 * c) & 0xFF) * kByteToUnit;
}

BUILTIN(F_DrawLightDefineAmbient) {
    s_lighting.ambient = uint32_t(ParamI32(args, argc, 0));
    GR_D3D_SetAmbient(s_lighting.ambient);
}

BUILTIN(F_DrawLightDefineDirection) {
    const int32_t index = LightIndex(args, argc);
    if (index < 0) return;
    const float dx = ParamF32(args, argc, 1), dy = ParamF32(args, argc, 2), dz = ParamF32(args, argc, 3);
    const uint32_t colour = LightColour(args, argc, 4);
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A direction of no length points nowhere: it is kept as zero rather than divided into NaNs.
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
    if (length > 0.0f && std::isfinite(length)) {
        const float scale = 1.0f / length;
        nx = dx * scale;
        ny = dy * scale;
        nz = dz * scale;
    } else if (std::isinf(length)) {
        // Finite components whose squares overflow a float still have a direction.
        const double wide = std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz);
        if (std::isfinite(wide)) {
            nx = float(dx / wide);
            ny = float(dy / wide);
            nz = float(dz / wide);
        }
    }
    Light& light = s_lighting.lights[index];
    // The table holds the direction the light comes from (subtracted from zero: no negative zeros).
    light.direction[0] = 0.0f - nx;
    light.direction[1] = 0.0f - ny;
    light.direction[2] = 0.0f - nz;
    light.direction[3] = 1.0f;
    for (float& p : light.position) p = 0.0f;
    light.kind = 0;
    StoreColour(light, colour);
    GR_D3D_SetLightDirectional(uint32_t(index), nx, ny, nz, colour);
}

BUILTIN(F_DrawLightDefinePoint) {
    const int32_t index = LightIndex(args, argc);
    if (index < 0) return;
    const float x = ParamF32(args, argc, 1), y = ParamF32(args, argc, 2), z = ParamF32(args, argc, 3), range = ParamF32(args, argc, 4);
    const uint32_t colour = LightColour(args, argc, 5);
    Light& light = s_lighting.lights[index];
    light.kind = 1;
    for (float& d : light.direction) d = 0.0f;
    light.position[0] = x;
    light.position[1] = y;
    light.position[2] = z;
    light.position[3] = range;
    StoreColour(light, colour);
    GR_D3D_SetLightPoint(uint32_t(index), x, y, z, range, colour);
}

BUILTIN(F_DrawLightEnable) {
    const int32_t index = LightIndex(args, argc);
    if (index < 0) return;
    const bool on = ParamFlag(args, argc, 1);
    s_lighting.lights[index].enabled = on ? 1.0f : 0.0f;
    GR_D3D_EnableLight(uint32_t(index), on);
}

BUILTIN(F_DrawSetLighting) {
    const bool on = ParamFlag(args, argc, 0);
    s_lighting.on = on;
    GR_SetLighting(on ? 1 : 0);
}

BUILTIN(F_DrawGetLighting) { SetFlag(result, s_lighting.on); }

BUILTIN(F_DrawLightGetAmbient) { SetReal(result, double(s_lighting.ambient)); }

BUILTIN(F_DrawLightGet) {
    if (argc != 1) {
        RaiseRuntimeError("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    const int32_t index = ParamI32(args, argc, 0);
    if (uint32_t(index) >= uint32_t(kLightCount)) {
        RaiseRuntimeError("draw_light_get() - light index out of range");
        return;
    }
    const Light& light = s_lighting.lights[index];
    const float* vector = light.kind == 1 ? light.position : light.direction;
    uint32_t colour = 0;
    for (int c = 0; c < 4; ++c) colour |= (uint32_t(int32_t(light.colour[c] * 255.0f)) & 0xFF) << (8 * c);
    const double values[7] = {light.enabled != 0.0f ? 1.0 : 0.0, double(light.kind), double(vector[0]),
                              double(vector[1]),   double(vector[2]),  double(vector[3]),
                              double(colour)};
    CreateRealArray(&result, 7, values);
}

BUILTIN(F_DrawFlush) {
    SetReal(result, 0.0);
    GR_D3D_FlushBatch();
}

BUILTIN(F_DrawTextureFlush) {
    SetReal(result, 0.0);
    GR_D3D_FlushBatch();
    GR_Texture_FlushAll(false);
    if (g_GameHeader.newerFormat && g_GameHeader.debugDisabled == 0) Debug_AddMessage(4, "Flushed all textures");
}

}  // namespace

// Newer-format games only.
const BuiltinRow kLightRows[] = {
    {"draw_light_define_ambient", F_DrawLightDefineAmbient, 1},
    {"draw_light_define_direction", F_DrawLightDefineDirection, 5},
    {"draw_light_define_point", F_DrawLightDefinePoint, 6},
    {"draw_light_enable", F_DrawLightEnable, 2},
    {"draw_set_lighting", F_DrawSetLighting, 1},
    {"draw_get_lighting", F_DrawGetLighting, 0},
    {"draw_light_get_ambient", F_DrawLightGetAmbient, 0},
    {"draw_light_get", F_DrawLightGet, 1},
};

const BuiltinRow kFlushRows[] = {
    {"draw_flush", F_DrawFlush, 0},
    {"draw_texture_flush", F_DrawTextureFlush, 0},
};

void Builtins_RegisterLighting() {
    if (g_GameHeader.newerFormat) RegisterRows(kLightRows);
    RegisterRows(kFlushRows);
}

void Lighting_ResetState() { s_lighting = Lighting{}; }
