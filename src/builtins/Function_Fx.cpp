// The effect builtins (fx_*): effect instances made by effect name, their parameters read and
// written, and the layer effect builtins (layer_set_fx, layer_get_fx, layer_clear_fx) that attach
// them to the target room's layers. Newer-format games only.
#include "builtins/BuiltinFamily.h"
#include "builtins/LayerArgs.h"
#include "gfx/Effects.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "world/GameHeader.h"

namespace {

// Serves the scripts' effect calls by resolving argument 0 to an EffectInstance and passing the
// request to it, or, for the layer calls, by storing the effect value in a layer of the target
// room and then telling the room about that layer. Each builtin presets the result to -1 before it
// checks the argument count, so an early return answers -1. An argument that is no effect raises a
// runtime error, while a layer that is not found just ends the call. Effects and layers hold the
// state; nothing is kept here between calls.
EffectInstance* FxArg(const RValue* args, int argc, int i) { return Effects_GetInstance(Arg(args, argc, i)); }

void SetStruct(RValue& result, KQObjectBase* obj) { RValue_SetObject(&result, obj); }

BUILTIN(F_FxCreate) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "fx_create")) return;
    // A name that yields no instance leaves the preset -1; no error is raised here, so scripts
    // must test the result.
    if (EffectInstance* instance = EffectsManager::CreateEffectInstance(ParamText(args, argc, 0))) SetStruct(result, instance);
}

BUILTIN(F_FxGetName) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "fx_get_name")) return;
    EffectInstance* fx = FxArg(args, argc, 0);
    if (!fx) {
        RaiseRuntimeError("fx_get_name() - parameter should be an FX object");
        return;
    }
    // An effect without an info record or a name answers an empty string, so SetText is never
    // handed a null pointer.
    SetText(result, fx->m_info && fx->m_info->name ? fx->m_info->name : "");
}

BUILTIN(F_FxGetParameterNames) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "fx_get_parameter_names")) return;
    EffectInstance* fx = FxArg(args, argc, 0);
    if (!fx) {
        RaiseRuntimeError("fx_get_parameter_names() - parameter should be an FX object");
        return;
    }
    fx->GetParameterNames(&result);
}

BUILTIN(F_FxGetParameter) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "fx_get_parameter")) return;
    EffectInstance* fx = FxArg(args, argc, 0);
    if (!fx) {
        RaiseRuntimeError("fx_get_parameter() - first parameter should be an FX object");
        return;
    }
    // A null answer leaves the result at -1, so an unknown parameter is not reported as undefined.
    if (const RValue* value = fx->GetParameter(ParamText(args, argc, 1))) {
        // Starts as a valid undefined value that owns nothing, because RValue_Copy writes into an
        // existing value.
        RValue copy;
        copy.v64 = 0;
        copy.flags = 0;
        copy.kind = VALUE_UNDEFINED;
        RValue_Copy(&copy, value);
        // An unset value is turned into undefined, a kind that scripts can test for.
        if (RValue_Kind(&copy) == VALUE_UNSET) copy.kind = VALUE_UNDEFINED;
        // The assignment below moves the copy's contents into the result as they are, so the old
        // result is released first and the local must not be freed afterwards.
        RValue_Free(&result);
        result = copy;
    }
}

BUILTIN(F_FxGetParameters) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "fx_get_parameters")) return;
    EffectInstance* fx = FxArg(args, argc, 0);
    if (!fx) {
        RaiseRuntimeError("fx_get_parameters() - parameter should be an FX object");
        return;
    }
    if (KQObjectBase* obj = fx->GetParameters()) SetStruct(result, obj);
}

BUILTIN(F_FxSetParameter) {
    SetReal(result, -1);
    // The count is checked by hand because three arguments is a minimum, not an exact number:
    // effect, name, then one or more values.
    if (argc < 3) {
        RaiseRuntimeError("fx_set_parameter() - wrong number of arguments");
        return;
    }
    EffectInstance* fx = FxArg(args, argc, 0);
    if (!fx) {
        RaiseRuntimeError("fx_set_parameter() - first parameter should be an FX object");
        return;
    }
    const char* name = ParamText(args, argc, 1);
    // A single value goes through unchanged, so an array passed by the script stays that array.
    // Several values are packed into one: with six arguments, args[2] to args[5] become items 0 to
    // 3 of a four-item array.
    if (argc == 3) {
        fx->SetParameter(name, &args[2]);
        return;
    }
    RValue values;
    values.v64 = 0;
    values.flags = 0;
    values.kind = VALUE_UNDEFINED;
    RefDynamicArrayOfRValue* array = NewArrayValue(&values, argc - 2);
    for (int i = 2; i < argc; ++i) RValue_Copy(&array->m_items[i - 2], &args[i]);
    fx->SetParameter(name, &values);
    // Drops this function's hold on the array, which has to stay alive until SetParameter has
    // returned.
    RValue_Free(&values);
}

BUILTIN(F_FxSetParameters) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "fx_set_parameters")) return;
    EffectInstance* fx = FxArg(args, argc, 0);
    if (!fx) {
        RaiseRuntimeError("fx_set_parameters() - first parameter should be an FX object");
        return;
    }
    if (ArgKind(args, argc, 1) != VALUE_OBJECT || !args[1].pObj) {
        RaiseRuntimeError("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    fx->SetParameters(args[1].pObj);
}

BUILTIN(F_LayerSetFx) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_set_fx")) return;
    // The effect is checked before the layer is looked up, so a wrong effect raises its error even
    // when the layer does not exist.
    if (!Effects_IsEffectInstance(&args[1])) {
        RaiseRuntimeError("layer_set_fx() - second parameter should be an FX object");
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = LayerArg(room, args, argc, 0);
    if (!layer) return;
    // The layer gets its effect before the room is told of the layer's id; F_LayerClearFx keeps
    // the same order.
    layer->SetEffect(&args[1]);
    Room_AddEffectLayer(room, layer->m_id);
}

BUILTIN(F_LayerGetFx) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_get_fx")) return;
    CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, argc, 0);
    if (!layer || !Effects_IsEffectInstance(&layer->m_effect)) return;
    RValue_Copy(&result, &layer->m_effect);
}

BUILTIN(F_LayerClearFx) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_clear_fx")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = LayerArg(room, args, argc, 0);
    if (!layer) return;
    // Clearing a layer means storing undefined as its effect; the same SetEffect call serves both
    // cases.
    RValue none;
    none.v64 = 0;
    none.flags = 0;
    none.kind = VALUE_UNDEFINED;
    layer->SetEffect(&none);
    Room_RemoveEffectLayer(room, layer->m_id);
}

// A count of -1 leaves the check to the builtin, as F_FxSetParameter does.
const BuiltinRow kFxRows[] = {
    {"fx_create", F_FxCreate, 1},
    {"fx_get_name", F_FxGetName, 1},
    {"fx_get_parameter_names", F_FxGetParameterNames, 1},
    {"fx_get_parameter", F_FxGetParameter, 2},
    {"fx_get_parameters", F_FxGetParameters, 1},
    {"fx_set_parameter", F_FxSetParameter, -1},
    {"fx_set_parameters", F_FxSetParameters, 2},
    {"layer_set_fx", F_LayerSetFx, 2},
    {"layer_get_fx", F_LayerGetFx, 1},
    {"layer_clear_fx", F_LayerClearFx, 1},
};

}  // namespace

void Builtins_RegisterFx() {
    if (g_GameHeader.newerFormat) RegisterRows(kFxRows);
}
