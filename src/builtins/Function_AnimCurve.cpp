// The animation-curve builtins: making, finding and destroying curves, their channels and points,
// and evaluating a channel. A curve is named by struct (which must be a curve) or by its index in
// the curve table. Curves from the data file stay. Newer-format games only. Main thread only.
#include <cstring>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "runtime/RValue.h"
#include "sequence/Sequence.h"
#include "vm/VM_Errors.h"
#include "world/GameHeader.h"

namespace {

// The curve argument i names. A struct that is not a curve names none and sets *wrongStruct.
CAnimCurve* CurveArg(const RValue* args, int argc, int i, bool* wrongStruct = nullptr) {
    // Cleared before anything else, so the caller can rely on it whichever way the lookup ends.
    if (wrongStruct) *wrongStruct = false;
    if (ArgKind(args, argc, i) == VALUE_OBJECT) {
        KQObjectBase* obj = Arg(args, argc, i)->pObj;
        // The object's kind is tested first because the cast itself checks nothing.
        if (obj && obj->m_objectKind == OBJECT_KIND_ANIMCURVE) return static_cast<CAnimCurve*>(obj);
        // A null object also lands here, so the flag covers both a missing struct and one of
        // another class.
        if (wrongStruct) *wrongStruct = true;
        return nullptr;
    }
    // Anything that is not a struct is read as a table index. The answer may be null, so callers
    // must test it even when wrongStruct is false.
    return AnimCurveManager::GetCurve(ParamI32(args, argc, i));
}

// The first channel whose name is the text, or -1.
int32_t ChannelNamed(const CAnimCurve* curve, const char* name) {
    for (size_t i = 0; i < curve->channels.size(); ++i) {
        const CAnimCurveChannel* channel = curve->channels[i];
        // Empty slots and unnamed channels are passed over but still count towards the index: with
        // an empty slot first and "x" second, "x" is at 1. The comparison is case-sensitive.
        if (channel && channel->name && std::strcmp(channel->name, name) == 0) return int32_t(i);
    }
    return -1;
}

BUILTIN(F_AnimcurveCreate) {
    // Stands as the answer if the curve cannot be made.
    SetReal(result, -1);
    CAnimCurve* curve = AnimCurveManager::CreateCurve();
    if (!curve) {
        RaiseRuntimeError("animcurve_create() - could not create new curve");
        return;
    }
    RValue_SetObject(&result, curve);
}

BUILTIN(F_AnimcurveDestroy) {
    if (argc != 1) {
        RaiseRuntimeError("animcurve_destroy() - requires a curve ID or object");
        return;
    }
    CAnimCurve* curve = CurveArg(args, argc, 0);
    if (!curve) {
        RaiseRuntimeError("animcurve_destroy() - specified curve not valid");
        return;
    }
    // Checked before the removal, because curves loaded with the game must outlast any script's
    // request to destroy them.
    if (curve->fromGameData) {
        RaiseRuntimeError("animcurve_destroy() - can't delete a curve created in the IDE");
        return;
    }
    AnimCurveManager::Remove(curve);
}

// A struct counts while the table holds it (one of another class is no curve); anything else is
// an index.
BUILTIN(F_AnimcurveExists) {
    // A wrong argument count leaves -1, which is distinct from the true or false given for a real
    // question.
    SetReal(result, -1);
    if (argc != 1) {
        RaiseRuntimeError("animcurve_exists() - requires an animcurve ID or struct");
        return;
    }
    if (ArgKind(args, argc, 0) == VALUE_OBJECT) {
        // CurveArg is not used here: it accepts any curve struct without asking the table, and
        // whether the table holds it is the very question.
        KQObjectBase* obj = args[0].pObj;
        SetFlag(result, obj && obj->m_objectKind == OBJECT_KIND_ANIMCURVE &&
                            AnimCurveManager::Contains(static_cast<CAnimCurve*>(obj)));
        return;
    }
    SetFlag(result, AnimCurveManager::GetCurve(ParamI32(args, argc, 0)) != nullptr);
}

// Turns an index into the curve's struct; a curve struct passed in comes back as itself, without a
// check that the table holds it.
BUILTIN(F_AnimcurveGet) {
    SetReal(result, -1);
    if (argc != 1) {
        RaiseRuntimeError("animcurve_get() - requires a curve ID");
        return;
    }
    CAnimCurve* curve = CurveArg(args, argc, 0);
    if (!curve) {
        RaiseRuntimeError("animcurve_get() - specified curve not valid");
        return;
    }
    RValue_SetObject(&result, curve);
}

// By name (no match: -1, silent) or by index (checked).
BUILTIN(F_AnimcurveGetChannel) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "animcurve_get_channel")) return;
    bool wrongStruct = false;
    const CAnimCurve* curve = CurveArg(args, argc, 0, &wrongStruct);
    // The two failures differ: a struct that is no curve raises an error, while an index that
    // finds no curve quietly leaves -1.
    if (wrongStruct) {
        RaiseRuntimeError("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
        return;
    }
    if (!curve) return;
    if (ArgKind(args, argc, 1) == VALUE_STRING) {
        const int32_t at = ChannelNamed(curve, ParamText(args, argc, 1));
        // ChannelNamed skips empty slots, so a found index needs no null test, unlike the lookup
        // by number below.
        if (at >= 0) RValue_SetObject(&result, curve->channels[size_t(at)]);
        return;
    }
    const int32_t index = ParamI32(args, argc, 1);
    // The negative test must come before the cast, which would turn -1 into a huge unsigned
    // number. With 3 channels the valid indices are 0 to 2.
    if (index < 0 || size_t(index) >= curve->channels.size()) {
        RaiseRuntimeError("animcurve_get_channel() - specified channel index out of range");
        return;
    }
    CAnimCurveChannel* channel = curve->channels[size_t(index)];
    // An index within range can still name an empty slot.
    if (!channel) {
        RaiseRuntimeError("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    RValue_SetObject(&result, channel);
}

// Stricter than animcurve_get_channel: an index that finds no curve raises an error here, and so
// does a name that is not a string. Only a name with no match gives a silent -1.
BUILTIN(F_AnimcurveGetChannelIndex) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "animcurve_get_channel_index")) return;
    const CAnimCurve* curve = CurveArg(args, argc, 0);
    if (!curve) {
        RaiseRuntimeError("animcurve_get_channel_index() - specified curve not valid");
        return;
    }
    if (ArgKind(args, argc, 1) != VALUE_STRING) {
        RaiseRuntimeError("animcurve_get_channel_index() - specified channel name not valid");
        return;
    }
    SetReal(result, double(ChannelNamed(curve, ParamText(args, argc, 1))));
}

// The new channel is attached to no curve here; the script receives it through the result and must
// place it itself. The same holds for a new point.
BUILTIN(F_AnimcurveChannelNew) { RValue_SetObject(&result, new CAnimCurveChannel); }

BUILTIN(F_AnimcurvePointNew) { RValue_SetObject(&result, new CCurvePoint); }

// The channel's value at x, x clamped to 0..1.
BUILTIN(F_AnimcurveChannelEvaluate) {
    // An error leaves 0 here, not the -1 of the lookups above, so a script cannot tell it from a
    // channel value of 0 by the result alone.
    SetReal(result, 0);
    if (argc != 2) {
        RaiseRuntimeError("animcurvechannel_evaluate() - wrong number of arguments");
        return;
    }
    // The pointer is read only when the value is an object; any other kind becomes null and fails
    // the test below with the same message as a struct of the wrong class.
    KQObjectBase* obj = ArgKind(args, argc, 0) == VALUE_OBJECT ? args[0].pObj : nullptr;
    if (!obj || obj->m_objectKind != OBJECT_KIND_ANIMCURVE_CHANNEL) {
        RaiseRuntimeError("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    SetReal(result, double(static_cast<CAnimCurveChannel*>(obj)->Evaluate(ParamF32(args, argc, 1))));
}

const BuiltinRow kRows[] = {
    {"animcurve_create", F_AnimcurveCreate, 0},
    {"animcurve_destroy", F_AnimcurveDestroy, 1},
    {"animcurve_exists", F_AnimcurveExists, 1},
    {"animcurve_get", F_AnimcurveGet, 1},
    {"animcurve_get_channel", F_AnimcurveGetChannel, 2},
    {"animcurve_get_channel_index", F_AnimcurveGetChannelIndex, 2},
    {"animcurve_channel_new", F_AnimcurveChannelNew, 0},
    {"animcurve_point_new", F_AnimcurvePointNew, 0},
    {"animcurve_channel_evaluate", F_AnimcurveChannelEvaluate, 2},
};

}  // namespace

void Builtins_RegisterAnimCurve() {
    // For older formats the names are not registered at all, so the handlers need no format check
    // of their own.
    if (g_GameHeader.newerFormat) RegisterRows(kRows);
}
