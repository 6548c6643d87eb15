// The shader builtins: choosing the game shader (through the pending/current protocol of the
// shader table), looking up uniforms and samplers, writing uniform values into the current
// shader, binding textures to sampler stages and reading texel sizes. Every uniform setter first
// flushes the batch and commits a due shader, so a value never reaches vertices drawn with the
// shader before. Handles apply to the current shader, whichever shader they came from.
// Main thread only. Prefixes held here: shader_*, shaders_are_supported and the texture stage and
// texel builtins (texture_set_stage, texture_get_texel_width/height).
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Graphics.h"
#include "gfx/GR_Texture.h"
#include "gfx/Shader.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_Shader.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Matrix.h"
#include "runtime/RValue.h"
#include "sprites/Sprite_Class.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

namespace {

// The shader named by argument 0, or null (with "Illegal shader handle") when there is none.
Shader* ShaderArg(const RValue* args, int argc) {
    Shader* s = Shader_Get(ParamI32(args, argc, 0));
    if (!s) RaiseRuntimeError("Illegal shader handle");
    return s;
}

void FlushAndCommit() {
    GR_D3D_FlushBatch();
    if (g_ShaderChanged) Shader_Commit();
}

// Argument 1 as an array; null with "Illegal argument type" when it is none.
const RefDynamicArrayOfRValue* ArrayArg(const RValue* args, int argc) {
    const RValue* v = Arg(args, argc, 1);
    if (v->kind != VALUE_ARRAY || !v->pRefArray) {
        RaiseRuntimeError("Illegal argument type");
        return nullptr;
    }
    return v->pRefArray;
}

BUILTIN(F_ShaderSet) { Shader_Set(ParamI32(args, argc, 0)); }

BUILTIN(F_ShaderGetName) {
    const int32_t index = ParamI32(args, argc, 0);
    if (!Shader_Exists(index)) {
        RaiseRuntimeError("Illegal shader index %d", index);
        return;
    }
    RValue_Free(&result);
    SetText(result, Shader_GetName(index));
}

BUILTIN(F_ShaderReset) { Shader_Reset(); }

BUILTIN(F_ShaderCurrent) {
    int32_t index = -1;
    for (int32_t i = 0; g_PendingShader && i < Shader_Count(); ++i)
        if (Shader_Get(i) == g_PendingShader) {
            index = i;
            break;
        }
    SetReal(result, double(index));
}

BUILTIN(F_ShaderGetUniform) {
    SetReal(result, -1.0);
    const Shader* s = ShaderArg(args, argc);
    if (s) SetReal(result, double(GR_D3D_GetUniformIndex(s, ParamText(args, argc, 1))));
}

BUILTIN(F_ShaderGetSamplerIndex) {
    SetReal(result, -1.0);
    const Shader* s = ShaderArg(args, argc);
    if (s) SetReal(result, double(GR_D3D_GetSamplerIndex(s, ParamText(args, argc, 1))));
}

// Handle, then up to four components (argument count - 1).
template <bool (*Setter)(int32_t, int32_t, double, double, double, double)>
void SetComponents(int argc, const RValue* args) {
    FlushAndCommit();
    double v[4] = {};
    const int32_t n = argc - 1 < 0 ? 0 : argc - 1 > 4 ? 4 : argc - 1;
    for (int32_t i = 0; i < n; ++i) v[i] = ParamReal(args, argc, i + 1);
    Setter(ParamI32(args, argc, 0), n, v[0], v[1], v[2], v[3]);
}

BUILTIN(F_SetUniformI) { SetComponents<GR_D3D_SetUniformI>(argc, args); }

BUILTIN(F_SetUniformF) { SetComponents<GR_D3D_SetUniformF>(argc, args); }

// Handle, array: every item read as T, then the setter with the array length.
template <typename T, T (*Read)(const RValue*, int), bool (*Setter)(int32_t, int32_t, const T*)>
void SetArray(int argc, const RValue* args) {
    const RefDynamicArrayOfRValue* a = ArrayArg(args, argc);
    if (!a) return;
    FlushAndCommit();
    if (a->m_length <= 0) {
        RaiseRuntimeError("Illegal array count");
        return;
    }
    std::vector<T> values(static_cast<size_t>(a->m_length));
    for (int32_t i = 0; i < a->m_length; ++i) values[size_t(i)] = Read(a->m_items, i);
    Setter(ParamI32(args, argc, 0), a->m_length, values.data());
}

BUILTIN(F_SetUniformIArray) { SetArray<int32_t, ArgAsInt32, GR_D3D_SetUniformIArray>(argc, args); }

BUILTIN(F_SetUniformFArray) { SetArray<float, ArgAsFloat, GR_D3D_SetUniformFArray>(argc, args); }

BUILTIN(F_SetUniformMatrix) {
    FlushAndCommit();
    GR_D3D_SetUniformMatrix(ParamI32(args, argc, 0), 1, GR_D3D_GetMatrix(kMatrixWorld).m);
}

BUILTIN(F_SetUniformMatrixArray) {
    const RefDynamicArrayOfRValue* a = ArrayArg(args, argc);
    if (!a) return;
    FlushAndCommit();
    const int32_t whole = a->m_length / 16 * 16;
    if (whole < 16) {
        RaiseRuntimeError("Illegal array count");
        return;
    }
    std::vector<float> values(static_cast<size_t>(whole));
    for (int32_t i = 0; i < whole; ++i) values[size_t(i)] = ArgAsFloat(a->m_items, i);
    GR_D3D_SetUniformMatrix(ParamI32(args, argc, 0), whole / 16, values.data());
}

BUILTIN(F_ShaderIsCompiled) {
    SetReal(result, 0.0);
    const Shader* s = ShaderArg(args, argc);
    if (s) SetReal(result, s->errorText ? 0.0 : 1.0);
}

BUILTIN(F_ShadersAreSupported) { SetReal(result, 1.0); }

// A texture value's back-end texture: null for -1 or a number naming no live texture (the stage
// is then emptied). `known` is false for a page entry whose texture is not live and for a pointer
// that is no texture: texture_set_stage then keeps what the stage has.
D3DTexture* TextureArg(const RValue* args, int argc, int i, bool* known) {
    const TextureValue t = ReadTextureArg(args, argc, i);
    *known = t.valid;
    if (!t.valid) return nullptr;
    if (t.entry) {
        D3DTexture* d = GR_Texture_Exists(t.entry->texture) ? GR_Texture_GetHandle(t.entry->texture) : nullptr;
        *known = d != nullptr;
        return d;
    }
    return GR_Texture_Exists(t.id) ? GR_Texture_GetHandle(t.id) : nullptr;
}

BUILTIN(F_TextureSetStage) {
    bool known = false;
    D3DTexture* texture = TextureArg(args, argc, 1, &known);
    const int32_t stage = ParamI32(args, argc, 0);
    GR_D3D_FlushBatch();
    if (known) GR_D3D_SetTexture(stage, texture);
}

template <bool Width>
void TexelSize(RValue& result, int argc, RValue* args) {
    bool known = false;
    const D3DTexture* t = TextureArg(args, argc, 0, &known);
    const int32_t size = t ? (Width ? t->width : t->height) : 0;
    SetReal(result, size > 0 ? 1.0 / double(size) : 1.0);
}
BUILTIN(F_TextureGetTexelWidth) { TexelSize<true>(result, argc, args); }
BUILTIN(F_TextureGetTexelHeight) { TexelSize<false>(result, argc, args); }

const BuiltinRow kRows[] = {
    {"shader_set", F_ShaderSet, 1},
    {"shader_get_name", F_ShaderGetName, 1},
    {"shader_reset", F_ShaderReset, 1},
    {"shader_current", F_ShaderCurrent, 0},
    {"shader_get_uniform", F_ShaderGetUniform, 2},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
    {"shader_set_uniform_i", F_SetUniformI, -1},
    {"shader_set_uniform_i_array", F_SetUniformIArray, 2},
    {"shader_set_uniform_f", F_SetUniformF, -1},
    {"shader_set_uniform_f_array", F_SetUniformFArray, 2},
    {"shader_set_uniform_matrix", F_SetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", F_SetUniformMatrixArray, 2},
    {"shader_is_compiled", F_ShaderIsCompiled, 1},
    {"shaders_are_supported", F_ShadersAreSupported, 0},
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
    {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
};

}  // namespace

void Builtins_RegisterShader() { RegisterRows(kRows); }
