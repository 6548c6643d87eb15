// The GPU state builtins: render states (blending, depth, culling, fog, colour writes, alpha test)
// and sampler states (filtering, addressing, mipmapping) of the renderer's state manager, its
// state stack, and the copy of every state to and from a ds_map. The states are the manager's;
// nothing is kept here. A change takes effect at the next draw. Newer-format games only.
// Main thread only.
#include <cstdio>
#include <cstring>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Graphics.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "gfx/GR_Draw.h"
#include "gfx/RenderStateManager.h"
#include "platform/Console.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "world/GameHeader.h"

namespace {

// Translates script calls into numbered render and sampler states of RenderStateManager and back.
// Setters check the argument count, convert the values and write them; getters read the state and
// undo the conversion. States are 32-bit integers, so fog distances and some sampler values travel
// as float bit patterns and both directions must agree on which ones. The sampler builtins are
// templates driven by two parallel tables. gpu_get_state and gpu_set_state use one pair of key
// tables, so a map written by the first can be read by the second.
int32_t State(int index) { return RenderStateManager::GetRenderState(index); }
// The value is the raw 32-bit state; a float has to be turned into bits with RenderState_FloatBits
// before it comes here.
void SetState(int index, int32_t value) { RenderStateManager::SetRenderState(index, value); }
// Integer states reach scripts as unsigned 32-bit values (a colour keeps its alpha byte).
double Unsigned(int32_t value) { return double(uint32_t(value)); }

// Null covers both a value that is no array and an array value without storage.
const RValue* ArrayArg(const RValue* args, int argc) {
    const RValue* v = Arg(args, argc, 0);
    return RValue_Kind(v) == VALUE_ARRAY && v->pRefArray ? v : nullptr;
}

// The `count` values of a setter that takes them one by one or as one array: the array's items,
// or the arguments themselves. Null after raising the count or array message.
const RValue* ValuesOf(const RValue* args, int argc, int count, int leastArrayLength, const char* countMessage,
                       const char* arrayMessage) {
    // Callers ask for two or four values, so this form cannot be confused with the single-array
    // form below.
    if (argc == count) return args;
    if (argc != 1) {
        RaiseRuntimeErrorText(countMessage);
        return nullptr;
    }
    const RValue* array = ArrayArg(args, argc);
    // The length -1 stands for no array and fails either test below, so a missing array and one of
    // the wrong length raise the same message.
    const int32_t length = array ? array->pRefArray->m_length : -1;
    // A positive least length accepts longer arrays and ignores the extra items: with 2, an array
    // of three passes. With 0 the length must equal the count exactly.
    const bool fits = leastArrayLength > 0 ? length >= leastArrayLength : length == count;
    if (!fits) {
        RaiseRuntimeErrorText(arrayMessage);
        return nullptr;
    }
    // Points into the script's own array; the caller only reads it and must not free it.
    return array->pRefArray->m_items;
}

// The name is put into the message, so the getters pass only their script name and not a whole
// sentence.
bool NoArguments(int argc, const char* name) {
    if (argc == 0) return true;
    RaiseRuntimeError("%s() - shouldn't take any arguments", name);
    return false;
}

// Takes the whole message because the wording differs between builtins.
bool ArgCountIs(int argc, int expected, const char* message) {
    if (argc == expected) return true;
    RaiseRuntimeErrorText(message);
    return false;
}

// Writes the colour pair, the alpha pair and the separate-alpha flag together, so no factor of an
// earlier mode is left behind. Callers without separate alpha pass the same pair twice and 0.
void SetBlendFactors(int32_t src, int32_t dest, int32_t srcAlpha, int32_t destAlpha, int32_t separate) {
    SetState(RS_SRCBLEND, src);
    SetState(RS_DESTBLEND, dest);
    SetState(RS_SRCBLENDALPHA, srcAlpha);
    SetState(RS_DESTBLENDALPHA, destAlpha);
    SetState(RS_SEPALPHAENABLE, separate);
}

// ---- render-state setters ----

BUILTIN(F_GpuSetBlendEnable) {
    // Stays -1 after a successful call too, so the result does not tell a script whether the state
    // was set.
    SetReal(result, -1.0);
    // The integer is stored as given; F_GpuGetBlendEnable later reads any value but 0 as true.
    if (ArgCountIs(argc, 1, "gpu_set_blendenable() - should be passed a single parameter"))
        SetState(RS_BLENDENABLE, ParamI32(args, argc, 0));
}

BUILTIN(F_GpuSetZTestEnable) {
    SetReal(result, -1.0);
    if (ArgCountIs(argc, 1, "gpu_set_ztestenable() - should be passed a single parameter"))
        SetState(RS_ZTESTENABLE, ParamI32(args, argc, 0));
}

BUILTIN(F_GpuSetZWriteEnable) {
    SetReal(result, -1.0);
    // Reduced to 1 or 0 before it is stored, unlike the depth test setter above, which stores the
    // integer.
    if (ArgCountIs(argc, 1, "gpu_set_zwriteenable() - should be passed a single parameter"))
        SetState(RS_ZWRITEENABLE, ParamFlag(args, argc, 0) ? 1 : 0);
}

BUILTIN(F_GpuSetAlphaTestEnable) {
    SetReal(result, -1.0);
    if (ArgCountIs(argc, 1, "gpu_set_alphatestenable() - should be passed a single parameter"))
        SetState(RS_ALPHATESTENABLE, ParamFlag(args, argc, 0) ? 1 : 0);
}

// The range in the message is not enforced here; the integer is stored as it comes.
BUILTIN(F_GpuSetAlphaTestRef) {
    SetReal(result, -1.0);
    if (ArgCountIs(argc, 1,
                       "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) "
                       "parameter)"))
        SetState(RS_ALPHATESTREF, ParamI32(args, argc, 0));
}

// The number is passed on unchecked, and F_GpuGetZFunc reads it back as the same state.
BUILTIN(F_GpuSetZFunc) {
    SetReal(result, -1.0);
    if (ArgCountIs(argc, 1, "gpu_set_zfunc() - should be passed a single parameter"))
        SetState(RS_ZFUNC, ParamI32(args, argc, 0));
}

BUILTIN(F_GpuSetCullMode) {
    SetReal(result, -1.0);
    if (ArgCountIs(argc, 1, "gpu_set_cullmode() - should be passed a single parameter"))
        SetState(RS_CULLMODE, ParamI32(args, argc, 0));
}

BUILTIN(F_GpuSetBlendMode) {
    SetReal(result, -1.0);
    if (!ArgCountIs(argc, 1, "gpu_set_blendmode() - should be passed a single parameter")) return;
    // These are the factors of mode 0, and an unknown mode falls back to them as well. Mode 1
    // gives 5 and 2, mode 2 gives 5 and 4, mode 3 gives 1 and 4. F_GpuGetBlendMode recognises the
    // same four pairs, so a change here needs the same change there.
    int32_t src = 5, dest = 6;
    switch (ParamI32(args, argc, 0)) {
        case 1: dest = 2; break;
        case 2: dest = 4; break;
        case 3: src = 1; dest = 4; break;
        default: break;
    }
    SetBlendFactors(src, dest, src, dest, 0);
}

BUILTIN(F_GpuSetBlendModeExt) {
    SetReal(result, -1.0);
    const RValue* v = ValuesOf(args, argc, 2, 2, "gpu_set_blendmode_ext() - should be passed two parameters",
                               "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    if (!v) return;
    // v is either the argument list or the array's items, and both are indexed from 0.
    const int32_t src = ArgAsInt32(v, 0), dest = ArgAsInt32(v, 1);
    SetBlendFactors(src, dest, src, dest, 0);
}

BUILTIN(F_GpuSetBlendModeExtSepAlpha) {
    SetReal(result, -1.0);
    const RValue* v = ValuesOf(args, argc, 4, 0, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                               "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    if (!v) return;
    // The order is source, destination, source alpha, destination alpha, and the final 1 turns
    // separate alpha on.
    SetBlendFactors(ArgAsInt32(v, 0), ArgAsInt32(v, 1), ArgAsInt32(v, 2), ArgAsInt32(v, 3), 1);
}

BUILTIN(F_GpuSetColourWriteEnable) {
    SetReal(result, -1.0);
    const RValue* v = ValuesOf(args, argc, 4, 0, "gpu_set_colourwriteenable() - should be passed four parameters",
                               "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    if (!v) return;
    // Value i sets bit i: (1, 1, 1, 0) gives 7 and (0, 1, 0, 1) gives 10.
    // F_GpuGetColourWriteEnable unpacks the bits in the same order.
    int32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (ArgAsInt32(v, i) != 0) mask |= 1 << i;
    SetState(RS_COLORWRITEENABLE, mask);
}

BUILTIN(F_GpuSetFog) {
    SetReal(result, -1.0);
    const RValue* v =
        ValuesOf(args, argc, 4, 0, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                 "gpu_set_fog() - invalid array (must be 4 values)");
    if (!v) return;
    const int32_t enable = ArgAsInt32(v, 0);
    // Written before the early return below, so a call that switches fog off still takes effect.
    SetState(RS_FOGENABLE, enable);
    // Switching fog off keeps the colour and distances it had.
    if (enable == 0) return;
    // The top byte is forced to 255 whatever the script passed: 0x000000FF is stored as
    // 0xFF0000FF. The OR is done unsigned and the result is then kept as a signed state.
    SetState(RS_FOGCOLOR, int32_t(uint32_t(ArgAsInt32(v, 1)) | 0xFF000000u));
    // The distances are stored as float bits, and F_GpuGetFog must decode them the same way.
    SetState(RS_FOGSTART, RenderState_FloatBits(ArgAsFloat(v, 2)));
    SetState(RS_FOGEND, RenderState_FloatBits(ArgAsFloat(v, 3)));
}

// ---- render-state getters ----

template <int Index>
void ReturnEnabled(RValue& result, int argc, const char* name) {
    // A call with arguments raises an error and leaves this 0, which looks like a disabled state.
    SetReal(result, 0.0);
    if (NoArguments(argc, name)) SetFlag(result, State(Index) != 0);
}
template <int Index>
void ReturnUnsigned(RValue& result, int argc, const char* name) {
    SetReal(result, 0.0);
    // A state with its top bit set comes out positive: -1 is answered as 4294967295.
    if (NoArguments(argc, name)) SetReal(result, Unsigned(State(Index)));
}

BUILTIN(F_GpuGetBlendEnable) { ReturnEnabled<RS_BLENDENABLE>(result, argc, "gpu_get_blendenable"); }
BUILTIN(F_GpuGetZTestEnable) { ReturnEnabled<RS_ZTESTENABLE>(result, argc, "gpu_get_ztestenable"); }
BUILTIN(F_GpuGetZWriteEnable) { ReturnEnabled<RS_ZWRITEENABLE>(result, argc, "gpu_get_zwriteenable"); }
BUILTIN(F_GpuGetAlphaTestEnable) { ReturnEnabled<RS_ALPHATESTENABLE>(result, argc, "gpu_get_alphatestenable"); }
BUILTIN(F_GpuGetAlphaTestRef) { ReturnUnsigned<RS_ALPHATESTREF>(result, argc, "gpu_get_alphatestref"); }
BUILTIN(F_GpuGetZFunc) { ReturnUnsigned<RS_ZFUNC>(result, argc, "gpu_get_zfunc"); }
BUILTIN(F_GpuGetCullMode) { ReturnUnsigned<RS_CULLMODE>(result, argc, "gpu_get_cullmode"); }

// Works back from the factors to a mode number, as the mode itself is not stored.
BUILTIN(F_GpuGetBlendMode) {
    SetReal(result, -1.0);
    if (!NoArguments(argc, "gpu_get_blendmode")) return;
    const int32_t src = State(RS_SRCBLEND), dest = State(RS_DESTBLEND);
    // Alpha factors that differ from the colour factors match no simple mode, so the answer stays
    // -1. The separate-alpha flag is not looked at: four factors 5, 6, 5, 6 set through the
    // separate form still read as mode 0.
    if (State(RS_SRCBLENDALPHA) != src || State(RS_DESTBLENDALPHA) != dest) return;
    // Stays -1 for a pair that F_GpuSetBlendMode cannot produce, such as 1 and 1.
    int32_t mode = -1;
    if (src == 1 && dest == 4) mode = 3;
    else if (src == 5 && dest == 2) mode = 1;
    else if (src == 5 && dest == 4) mode = 2;
    else if (src == 5 && dest == 6) mode = 0;
    SetReal(result, double(mode));
}

BUILTIN(F_GpuGetBlendModeSrc) { ReturnUnsigned<RS_SRCBLEND>(result, argc, "gpu_get_blendmode_src"); }
BUILTIN(F_GpuGetBlendModeDest) { ReturnUnsigned<RS_DESTBLEND>(result, argc, "gpu_get_blendmode_dest"); }
BUILTIN(F_GpuGetBlendModeSrcAlpha) { ReturnUnsigned<RS_SRCBLENDALPHA>(result, argc, "gpu_get_blendmode_srcalpha"); }
BUILTIN(F_GpuGetBlendModeDestAlpha) {
    ReturnUnsigned<RS_DESTBLENDALPHA>(result, argc, "gpu_get_blendmode_destalpha");
}

// The local array holds four values, so count must not exceed 4; the callers pass 2 and 4.
void ReturnStates(RValue& result, const int* indices, int count) {
    double values[4];
    for (int i = 0; i < count; ++i) values[i] = Unsigned(State(indices[i]));
    CreateRealArray(&result, count, values);
}

BUILTIN(F_GpuGetBlendModeExt) {
    SetReal(result, -1.0);
    if (!NoArguments(argc, "gpu_get_blendmode_ext")) return;
    // Same order as gpu_set_blendmode_ext takes, so the returned array can be handed back to it.
    static const int kIndices[] = {RS_SRCBLEND, RS_DESTBLEND};
    ReturnStates(result, kIndices, 2);
}

BUILTIN(F_GpuGetBlendModeExtSepAlpha) {
    SetReal(result, -1.0);
    if (!NoArguments(argc, "gpu_get_blendmode_ext_sepalpha")) return;
    // Colour pair first, then alpha pair, as the four-value setter expects them.
    static const int kIndices[] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};
    ReturnStates(result, kIndices, 4);
}

BUILTIN(F_GpuGetColourWriteEnable) {
    SetReal(result, 0.0);
    // One text for both spellings.
    if (!NoArguments(argc, "gpu_get_colorwriteenable_r")) return;
    const int32_t mask = State(RS_COLORWRITEENABLE);
    double values[4];
    // Takes bit i of the mask for item i: a mask of 10 gives 0, 1, 0, 1.
    for (int i = 0; i < 4; ++i) values[i] = (mask >> i & 1) ? 1.0 : 0.0;
    CreateRealArray(&result, 4, values);
}

// Takes any number of arguments.
BUILTIN(F_GpuGetFog) {
    // The order is that of the setter: enable, colour, start, end. The colour includes the alpha
    // byte that the setter forced to 255, so it can differ from the number the script passed.
    const double values[4] = {State(RS_FOGENABLE) != 0 ? 1.0 : 0.0, Unsigned(State(RS_FOGCOLOR)),
                              double(RenderState_BitsFloat(State(RS_FOGSTART))),
                              double(RenderState_BitsFloat(State(RS_FOGEND)))};
    CreateRealArray(&result, 4, values);
}

// ---- sampler states ----
// Each sampler builtin has a plain form (setters: every stage; getters: stage 0) and an `_ext`
// form whose argument 0 is the stage; a stage outside 0..7 is passed over without an error.

enum class SamplerValue { Filter, Repeat, Integer, Float, Anisotropy };

// One row describes both forms of a setter: the state to write, how to read the argument, and the
// message for a wrong count in each form.
struct SamplerSetter {
    int type;
    SamplerValue value;
    const char* plainMessage;
    const char* extMessage;
};

// Indexed by SetterId, so the rows must stay in the order of that enumeration.
const SamplerSetter kSetters[] = {
    {SS_MAGFILTER, SamplerValue::Filter, "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
    {SS_ADDRESSU, SamplerValue::Repeat, "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
    {SS_MIPFILTER, SamplerValue::Integer, "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
    {SS_MIPBIAS, SamplerValue::Float, "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
    {SS_MINMIP, SamplerValue::Float, "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
    {SS_MAXMIP, SamplerValue::Float, "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
    {SS_MAXANISO, SamplerValue::Anisotropy, "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
    {SS_MIPENABLE, SamplerValue::Integer, "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
};
// Also indexes kGetters, despite the name. A new or moved entry must be placed at the same
// position in both tables.
enum SetterId { kSetFilter, kSetRepeat, kSetMipFilter, kSetMipBias, kSetMinMip, kSetMaxMip, kSetMaxAniso, kSetMipEnable };

// The state value of the setter's argument i; false when the value is refused.
bool ReadSamplerValue(const SamplerSetter& s, const RValue* args, int argc, int i, int32_t* out) {
    // Turns the script's value into the stored form; ReturnSampler does the opposite for reading.
    switch (s.value) {
        case SamplerValue::Filter: *out = ParamFlag(args, argc, i) ? 1 : 0; return true;
        // Inverted on purpose: repeating is stored as 0 and not repeating as 1, which is why
        // ReturnSampler compares with 0.
        case SamplerValue::Repeat: *out = ParamFlag(args, argc, i) ? 0 : 1; return true;
        case SamplerValue::Integer: *out = ParamI32(args, argc, i); return true;
        // Stored as float bits, so a bias of 0.5 keeps its fraction in the integer state.
        case SamplerValue::Float: *out = RenderState_FloatBits(ParamF32(args, argc, i)); return true;
        case SamplerValue::Anisotropy: {
            *out = ParamI32(args, argc, i);
            // Both 1 and 16 are accepted. A refused value has already been written to out, so the
            // caller must look at the return value before it uses it. The refusal is only printed
            // to the debug console and does not raise a script error.
            if (*out >= 1 && *out <= 16) return true;
            g_DebugConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
            return false;
        }
    }
    // Reached only when the kind matches none of the cases above.
    return false;
}

// The pair is found as type + 1, so this relies on the minification filter's number following the
// magnification filter's, and the v address mode's following the u mode's.
void SetSampler(const SamplerSetter& s, int stage, int32_t value) {
    RenderStateManager::SetSamplerState(stage, s.type, value);
    // Filtering and addressing set their pair: minification with magnification, v with u.
    if (s.value == SamplerValue::Filter || s.value == SamplerValue::Repeat)
        RenderStateManager::SetSamplerState(stage, s.type + 1, value);
}

// The value is read and checked once before the loop, so a refused value changes no stage at all.
template <int Id>
BUILTIN(F_GpuSetSampler) {
    SetReal(result, -1.0);
    const SamplerSetter& s = kSetters[Id];
    if (!ArgCountIs(argc, 1, s.plainMessage)) return;
    int32_t value;
    if (!ReadSamplerValue(s, args, argc, 0, &value)) return;
    for (int stage = 0; stage < kSamplerStageCount; ++stage) SetSampler(s, stage, value);
}

// The argument order is stage first, value second.
template <int Id>
BUILTIN(F_GpuSetSamplerExt) {
    SetReal(result, -1.0);
    const SamplerSetter& s = kSetters[Id];
    if (!ArgCountIs(argc, 2, s.extMessage)) return;
    const int32_t stage = ParamI32(args, argc, 0);
    int32_t value;
    // Read before the stage is checked, so a bad anisotropy value prints its message even for a
    // stage that would be passed over.
    if (!ReadSamplerValue(s, args, argc, 1, &value)) return;
    // The unsigned comparison rejects negative stages with the same test: -1 becomes 4294967295.
    if (uint32_t(stage) < uint32_t(kSamplerStageCount)) SetSampler(s, stage, value);
}

// The reading counterpart of SamplerSetter, with the answer to give when nothing can be read.
struct SamplerGetter {
    int type;
    SamplerValue value;  // Filter: 1 when linear; Repeat: 1 when wrapping; else the value itself
    // The answer for a wrong argument count or a stage out of range: 0 for the two yes-or-no
    // states, -1 for the others.
    double preset;
    const char* plainMessage;
    const char* extMessage;
};

// Must keep the order of SetterId. Anisotropy is a plain integer here because its range matters
// only when it is set.
const SamplerGetter kGetters[] = {
    {SS_MAGFILTER, SamplerValue::Filter, 0.0, "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {SS_ADDRESSU, SamplerValue::Repeat, 0.0, "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {SS_MIPFILTER, SamplerValue::Integer, -1.0, "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {SS_MIPBIAS, SamplerValue::Float, -1.0, "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {SS_MINMIP, SamplerValue::Float, -1.0, "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {SS_MAXMIP, SamplerValue::Float, -1.0, "gpu_get_texmaxmip() - shouldn't take any parameters",
     "gpu_get_texmaxmip_ext() - should take stage index"},
    {SS_MAXANISO, SamplerValue::Integer, -1.0, "gpu_get_texmaxaniso() - shouldn't take any parameters",
     "gpu_get_texmaxaniso_ext() - should take stage index"},
    {SS_MIPENABLE, SamplerValue::Integer, -1.0, "gpu_get_texmipenable() - shouldn't take any parameters",
     "gpu_get_texmipenable_ext() - should take stage index"},
};

void ReturnSampler(RValue& result, const SamplerGetter& g, int stage) {
    // Filtering and addressing are read from the first state of their pair only, so a different
    // minification filter or v mode restored by gpu_set_state does not show.
    const int32_t v = RenderStateManager::GetSamplerState(stage, g.type);
    switch (g.value) {
        case SamplerValue::Filter: SetFlag(result, v == 1); break;
        case SamplerValue::Repeat: SetFlag(result, v == 0); break;
        case SamplerValue::Float: SetReal(result, double(RenderState_BitsFloat(v))); break;
        // Integers share this case, and Anisotropy would land here too.
        default: SetReal(result, Unsigned(v)); break;
    }
}

// The getters take no argument (plain) or exactly the stage (`_ext`), whatever their registered
// count says.
template <int Id>
BUILTIN(F_GpuGetSampler) {
    const SamplerGetter& g = kGetters[Id];
    SetReal(result, g.preset);
    if (!ArgCountIs(argc, 0, g.plainMessage)) return;
    ReturnSampler(result, g, 0);
}

// A stage outside the range keeps the preset, so a mip bias asked for stage 9 answers -1 without
// an error.
template <int Id>
BUILTIN(F_GpuGetSamplerExt) {
    const SamplerGetter& g = kGetters[Id];
    SetReal(result, g.preset);
    if (!ArgCountIs(argc, 1, g.extMessage)) return;
    const int32_t stage = ParamI32(args, argc, 0);
    if (uint32_t(stage) < uint32_t(kSamplerStageCount)) ReturnSampler(result, g, stage);
}

// ---- the state stack and the state map ----

BUILTIN(F_GpuPushState) { RenderStateManager::PushState(); }
BUILTIN(F_GpuPopState) { RenderStateManager::PopState(); }

// Ties a map key to a render state and says whether the state's bits are a float.
struct RenderKey {
    const char* key;
    int index;
    bool isFloat;
};
// Used for both saving and restoring, so a key added here is covered in both directions. The names
// are matched in full, including case.
const RenderKey kRenderKeys[] = {
    {"blendenable", RS_BLENDENABLE, false},
    {"ztestenable", RS_ZTESTENABLE, false},
    {"zfunc", RS_ZFUNC, false},
    {"zwriteenable", RS_ZWRITEENABLE, false},
    {"fogenable", RS_FOGENABLE, false},
    {"fogcolor", RS_FOGCOLOR, false},
    {"fogstart", RS_FOGSTART, true},
    {"fogend", RS_FOGEND, true},
    {"cullmode", RS_CULLMODE, false},
    {"srcblend", RS_SRCBLEND, false},
    {"destblend", RS_DESTBLEND, false},
    {"srcblendalpha", RS_SRCBLENDALPHA, false},
    {"destblendalpha", RS_DESTBLENDALPHA, false},
    {"sepalphaenable", RS_SEPALPHAENABLE, false},
    {"colorwriteenable", RS_COLORWRITEENABLE, false},
    {"alphatestenable", RS_ALPHATESTENABLE, false},
    {"alphatestref", RS_ALPHATESTREF, false},
    {"alphatestfunc", RS_ALPHATESTFUNC, false},
};

// The key in the map is this prefix followed by the stage number, such as magfilter0 or
// magfilter7.
struct SamplerKey {
    const char* prefix;
    int type;
    bool isFloat;
};
// "mipmip" (not "minmip") is the key games store the minimum mip level under.
const SamplerKey kSamplerKeys[] = {
    {"magfilter", SS_MAGFILTER, false}, {"minfilter", SS_MINFILTER, false}, {"mipfilter", SS_MIPFILTER, false},
    {"addressu", SS_ADDRESSU, false},   {"addressv", SS_ADDRESSV, false},   {"mipmip", SS_MINMIP, true},
    {"maxmip", SS_MAXMIP, true},        {"mipbias", SS_MIPBIAS, true},      {"maxaniso", SS_MAXANISO, false},
    {"mipenable", SS_MIPENABLE, false},
};

// Gives the map a readable number instead of raw float bits; StateValue is its inverse.
double MapValue(int32_t bits, bool isFloat) {
    return isFloat ? double(RenderState_BitsFloat(bits)) : Unsigned(bits);
}

// The float flag must be the one MapValue was given for the same key, or the restored bits mean a
// different number.
int32_t StateValue(const RValue* value, bool isFloat) {
    return isFloat ? RenderState_FloatBits(ArgAsFloat(value, 0)) : ArgAsInt32(value, 0);
}

// Fills a new ds_map with 18 render states and 10 sampler states for each stage, 98 entries with
// eight stages. The map is left for the script, which holds the only handle this function gives
// out.
BUILTIN(F_GpuGetState) {
    SetReal(result, 0.0);
    // Held until the function returns, so it covers creating the map, looking it up and filling
    // it.
    DsLockScope lock;
    const int32_t handle = DsMap_CreateFromList(0);
    CDS_Map* map = DsMap_Get(handle);
    if (!map) return;
    for (const RenderKey& k : kRenderKeys) map->AddNameValue(k.key, MapValue(State(k.index), k.isFloat), nullptr);
    // Large enough for the keys below: the longest prefix has nine letters, and one digit and the
    // terminator follow.
    char key[32];
    for (const SamplerKey& k : kSamplerKeys)
        for (int stage = 0; stage < kSamplerStageCount; ++stage) {
            std::snprintf(key, sizeof key, "%s%d", k.prefix, stage);
            map->AddNameValue(key, MapValue(RenderStateManager::GetSamplerState(stage, k.type), k.isFloat), nullptr);
        }
    // Set only once the map is filled; if no map could be created the script gets 0.
    SetReal(result, double(handle));
}

// The stage number after a sampler key's prefix, read as a decimal number (blanks and a sign
// allowed before the digits; no digits is stage 0). -1 for a number outside 0..7, however many
// digits it has.
int32_t StageOfKey(const char* rest) {
    while (*rest == ' ' || (*rest >= '\t' && *rest <= '\r')) ++rest;
    bool negative = false;
    // Steps over either sign but remembers only a minus.
    if (*rest == '+' || *rest == '-') negative = *rest++ == '-';
    int32_t stage = 0;
    for (; *rest >= '0' && *rest <= '9'; ++rest) {
        stage = stage * 10 + (*rest - '0');
        // Tested after each digit, so a long number stops early and cannot overflow: for "12" the
        // value goes from 1 to 12 and the answer is -1. Leading zeros are harmless, as "007" gives
        // 7.
        if (stage >= kSamplerStageCount) return -1;
    }
    // "-0" is still stage 0, while "-3" is refused.
    return negative && stage != 0 ? -1 : stage;
}

// Restores one state from one map entry. Keys that are not strings or match neither table are
// ignored silently, so a map may hold other data as well.
void ApplyMapEntry(const CDS_Map::Entry& entry) {
    if (RValue_Kind(&entry.key) != VALUE_STRING || !entry.key.pRefString) return;
    const char* key = entry.key.pRefString->Text();
    if (!key) return;
    // Full render-state names are tried before the sampler prefixes, and a match ends the search.
    for (const RenderKey& k : kRenderKeys)
        if (std::strcmp(key, k.key) == 0) {
            SetState(k.index, StateValue(&entry.value, k.isFloat));
            return;
        }
    for (const SamplerKey& k : kSamplerKeys) {
        const size_t length = std::strlen(k.prefix);
        // Only the prefix is compared; the rest is the stage. For "magfilter3" nine letters match
        // and StageOfKey reads "3". No prefix in the table begins another, so the order of the
        // rows does not affect the match.
        if (std::strncmp(key, k.prefix, length) != 0) continue;
        const int32_t stage = StageOfKey(key + length);
        // Writes the single state named by the key and not its pair, because minification and the
        // v mode have keys of their own. A bad stage skips the write but still ends the search.
        if (stage >= 0) RenderStateManager::SetSamplerState(stage, k.type, StateValue(&entry.value, k.isFloat));
        return;
    }
}

// Applies only the entries found in the map; a state whose key is absent keeps its current value.
BUILTIN(F_GpuSetState) {
    SetReal(result, -1.0);
    if (!ArgCountIs(argc, 1, "gpu_set_state() - wrong number of arguments - should take ds_map")) return;
    // Taken before the lookup and held through ForEach, so the map pointer is used under the same
    // lock it was obtained under.
    DsLockScope lock;
    CDS_Map* map = DsMap_Get(ParamI32(args, argc, 0));
    if (!map) {
        RaiseRuntimeErrorText("gpu_set_state() - ds_map index is invalid");
        return;
    }
    map->ForEach(ApplyMapEntry);
}

}  // namespace

// Newer-format games only.
const BuiltinRow kRows[] = {
    {"gpu_set_blendenable", F_GpuSetBlendEnable, 1},
    {"gpu_set_ztestenable", F_GpuSetZTestEnable, 1},
    {"gpu_set_zfunc", F_GpuSetZFunc, 1},
    {"gpu_set_cullmode", F_GpuSetCullMode, 1},
    {"gpu_set_blendmode", F_GpuSetBlendMode, 1},
    {"gpu_set_blendmode_ext", F_GpuSetBlendModeExt, -1},
    {"gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendModeExtSepAlpha, -1},
    {"gpu_set_colorwriteenable", F_GpuSetColourWriteEnable, -1},
    {"gpu_set_colourwriteenable", F_GpuSetColourWriteEnable, -1},
    {"gpu_set_alphatestenable", F_GpuSetAlphaTestEnable, 1},
    {"gpu_set_alphatestref", F_GpuSetAlphaTestRef, 1},
    {"gpu_set_zwriteenable", F_GpuSetZWriteEnable, 1},
    {"gpu_set_fog", F_GpuSetFog, -1},
    {"gpu_get_blendenable", F_GpuGetBlendEnable, 0},
    {"gpu_get_ztestenable", F_GpuGetZTestEnable, 0},
    {"gpu_get_zfunc", F_GpuGetZFunc, 0},
    {"gpu_get_cullmode", F_GpuGetCullMode, 0},
    {"gpu_get_blendmode", F_GpuGetBlendMode, 0},
    {"gpu_get_blendmode_ext", F_GpuGetBlendModeExt, 0},
    {"gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendModeExtSepAlpha, 0},
    {"gpu_get_blendmode_src", F_GpuGetBlendModeSrc, 0},
    {"gpu_get_blendmode_dest", F_GpuGetBlendModeDest, 0},
    {"gpu_get_blendmode_srcalpha", F_GpuGetBlendModeSrcAlpha, 0},
    {"gpu_get_blendmode_destalpha", F_GpuGetBlendModeDestAlpha, 0},
    {"gpu_get_colorwriteenable", F_GpuGetColourWriteEnable, 0},
    {"gpu_get_colourwriteenable", F_GpuGetColourWriteEnable, 0},
    {"gpu_get_alphatestenable", F_GpuGetAlphaTestEnable, 0},
    {"gpu_get_alphatestref", F_GpuGetAlphaTestRef, 0},
    {"gpu_get_zwriteenable", F_GpuGetZWriteEnable, 0},
    {"gpu_get_fog", F_GpuGetFog, 0},
    {"gpu_set_texfilter", F_GpuSetSampler<kSetFilter>, 1},
    {"gpu_set_tex_filter", F_GpuSetSampler<kSetFilter>, 1},
    {"gpu_set_texfilter_ext", F_GpuSetSamplerExt<kSetFilter>, 2},
    {"gpu_set_tex_filter_ext", F_GpuSetSamplerExt<kSetFilter>, 2},
    {"gpu_set_texrepeat", F_GpuSetSampler<kSetRepeat>, 1},
    {"gpu_set_tex_repeat", F_GpuSetSampler<kSetRepeat>, 1},
    {"gpu_set_texrepeat_ext", F_GpuSetSamplerExt<kSetRepeat>, 2},
    {"gpu_set_tex_repeat_ext", F_GpuSetSamplerExt<kSetRepeat>, 2},
    {"gpu_set_tex_mip_filter", F_GpuSetSampler<kSetMipFilter>, 1},
    {"gpu_set_tex_mip_filter_ext", F_GpuSetSamplerExt<kSetMipFilter>, 2},
    {"gpu_set_tex_mip_bias", F_GpuSetSampler<kSetMipBias>, 1},
    {"gpu_set_tex_mip_bias_ext", F_GpuSetSamplerExt<kSetMipBias>, 2},
    {"gpu_set_tex_min_mip", F_GpuSetSampler<kSetMinMip>, 1},
    {"gpu_set_tex_min_mip_ext", F_GpuSetSamplerExt<kSetMinMip>, 2},
    {"gpu_set_tex_max_mip", F_GpuSetSampler<kSetMaxMip>, 1},
    {"gpu_set_tex_max_mip_ext", F_GpuSetSamplerExt<kSetMaxMip>, 2},
    {"gpu_set_tex_max_aniso", F_GpuSetSampler<kSetMaxAniso>, 1},
    {"gpu_set_tex_max_aniso_ext", F_GpuSetSamplerExt<kSetMaxAniso>, 2},
    {"gpu_set_tex_mip_enable", F_GpuSetSampler<kSetMipEnable>, 1},
    {"gpu_set_tex_mip_enable_ext", F_GpuSetSamplerExt<kSetMipEnable>, 2},
    {"gpu_get_texfilter", F_GpuGetSampler<kSetFilter>, 0},
    {"gpu_get_tex_filter", F_GpuGetSampler<kSetFilter>, 0},
    {"gpu_get_texfilter_ext", F_GpuGetSamplerExt<kSetFilter>, 1},
    {"gpu_get_tex_filter_ext", F_GpuGetSamplerExt<kSetFilter>, 1},
    {"gpu_get_texrepeat", F_GpuGetSampler<kSetRepeat>, 0},
    {"gpu_get_tex_repeat", F_GpuGetSampler<kSetRepeat>, 0},
    {"gpu_get_texrepeat_ext", F_GpuGetSamplerExt<kSetRepeat>, 1},
    {"gpu_get_tex_repeat_ext", F_GpuGetSamplerExt<kSetRepeat>, 1},
    {"gpu_get_tex_mip_filter", F_GpuGetSampler<kSetMipFilter>, 0},
    {"gpu_get_tex_mip_filter_ext", F_GpuGetSamplerExt<kSetMipFilter>, 1},
    {"gpu_get_tex_mip_bias", F_GpuGetSampler<kSetMipBias>, 0},
    {"gpu_get_tex_mip_bias_ext", F_GpuGetSamplerExt<kSetMipBias>, 1},
    {"gpu_get_tex_min_mip", F_GpuGetSampler<kSetMinMip>, 0},
    {"gpu_get_tex_min_mip_ext", F_GpuGetSamplerExt<kSetMinMip>, 1},
    {"gpu_get_tex_max_mip", F_GpuGetSampler<kSetMaxMip>, 0},
    {"gpu_get_tex_max_mip_ext", F_GpuGetSamplerExt<kSetMaxMip>, 1},
    {"gpu_get_tex_max_aniso", F_GpuGetSampler<kSetMaxAniso>, 1},
    {"gpu_get_tex_max_aniso_ext", F_GpuGetSamplerExt<kSetMaxAniso>, 2},
    {"gpu_get_tex_mip_enable", F_GpuGetSampler<kSetMipEnable>, 0},
    {"gpu_get_tex_mip_enable_ext", F_GpuGetSamplerExt<kSetMipEnable>, 1},
    {"gpu_push_state", F_GpuPushState, 0},
    {"gpu_pop_state", F_GpuPopState, 0},
    {"gpu_get_state", F_GpuGetState, 0},
    {"gpu_set_state", F_GpuSetState, 1},
};

// Older-format games leave at the first line, so they neither get these names nor have their draw
// colour changed here.
void Builtins_RegisterGpu() {
    if (!g_GameHeader.newerFormat) return;
    // Newer-format games draw in opaque white until told otherwise (the options may still set
    // their own colour when they are read).
    GR_SetColour(0xFFFFFFFFu);
    // Several names share a function, such as both spellings of the colour write setter and the
    // texfilter and tex_filter forms.
    RegisterRows(kRows);
}
