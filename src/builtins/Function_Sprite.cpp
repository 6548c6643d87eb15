// The sprite builtins that reach a sprite's nine-slice settings: a new settings object, a
// sprite's own (made on first use, so changing it changes the sprite) and attaching or removing
// one. Every result is -1 unless the builtin gives an object. Main thread only.
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "platform/Console.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Main.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

BUILTIN(F_SpriteNineSliceCreate) { RValue_SetObject(&result, new CNineSliceData); }

// Presets the result to -1, checks the argument count and finds the sprite of argument 0; null
// (after the error or the console line) when the call cannot go on.
CSprite* NineSliceTarget(RValue& result, int argc, const RValue* args, int expected, const char* countError) {
    SetReal(result, -1.0);
    if (argc != expected) {
        RaiseRuntimeError("%s", countError);
        return nullptr;
    }
    const int32_t index = I32(args, argc, 0);
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) g_DebugConsole->Output("Sprite id %d not found\n", index);
    return sprite;
}

BUILTIN(F_SpriteGetNineSlice) {
    CSprite* sprite = NineSliceTarget(result, argc, args, 1,
                                      "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    if (!sprite) return;
    if (!sprite->nineSlice) sprite->SetNineSlice(new CNineSliceData);
    RValue_SetObject(&result, sprite->nineSlice);
}

BUILTIN(F_SpriteSetNineSlice) {
    CSprite* sprite = NineSliceTarget(
        result, argc, args, 2, "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    if (!sprite) return;
    const RValue* value = &args[1];
    const uint32_t kind = RValue_Kind(value);
    const bool number = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
    if (kind == VALUE_OBJECT && NineSlice_IsObject(value->pObj)) {
        sprite->SetNineSlice(static_cast<CNineSliceData*>(value->pObj));
    } else if (number && RValueToInt32(value) == -1) {
        sprite->SetNineSlice(nullptr);
    } else {
        g_DebugConsole->Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
    }
}

}  // namespace

const BuiltinRow kRows[] = {
    {"sprite_nineslice_create", F_SpriteNineSliceCreate, 0},
    {"sprite_get_nineslice", F_SpriteGetNineSlice, 1},
    {"sprite_set_nineslice", F_SpriteSetNineSlice, 2},
};

void Builtins_RegisterSprite() { RegisterRows(kRows); }
