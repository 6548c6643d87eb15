// The sprite builtins that reach a sprite's nine-slice settings: a new settings object, a
// sprite's own (made on first use, so changing it changes the sprite) and attaching or removing
// one. Every result is -1 unless the builtin gives an object. Main thread only.
#include "builtins/BuiltinArgs.h"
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

#define HANDLER(name) void name(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)

HANDLER(F_SpriteNineSliceCreate) {
    (void)self, (void)argc, (void)args;
    RValue_SetObject(&result, new CNineSliceData);
}

// Presets the result to -1, checks the argument count and finds the sprite of argument 0; null
// (after the error or the console line) when the call cannot go on.
CSprite* NineSliceTarget(RValue& result, int argc, const RValue* args, int expected, const char* countError) {
    RValue_SetReal(&result, -1.0);
    if (argc != expected) {
        RaiseRuntimeError("%s", countError);
        return nullptr;
    }
    const int32_t index = ArgAsInt32(args, 0);
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) g_DebugConsole->Output("Sprite id %d not found\n", index);
    return sprite;
}

HANDLER(F_SpriteGetNineSlice) {
    (void)self;
    CSprite* sprite = NineSliceTarget(result, argc, args, 1,
                                      "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    if (!sprite) return;
    if (!sprite->nineSlice) sprite->SetNineSlice(new CNineSliceData);
    RValue_SetObject(&result, sprite->nineSlice);
}

HANDLER(F_SpriteSetNineSlice) {
    (void)self;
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

#undef HANDLER

}  // namespace

void Builtins_RegisterSprite() {
    RegisterBuiltin("sprite_nineslice_create", F_SpriteNineSliceCreate, 0, 0);
    RegisterBuiltin("sprite_get_nineslice", F_SpriteGetNineSlice, 1, 0);
    RegisterBuiltin("sprite_set_nineslice", F_SpriteSetNineSlice, 2, 0);
}
