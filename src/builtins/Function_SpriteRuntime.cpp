// The sprite builtins that make and change sprites while the game runs: adding from files and
// URLs, replacing, duplicating, assigning, merging, deleting, making from surfaces, taking alpha
// from another sprite and saving frames; and the refresh of the instances that show a changed
// sprite. Function_Sprite.cpp registers them among the family's other builtins. sprite_add,
// sprite_replace and sprite_create_from_surface read the newer or the older argument list by the
// number of arguments passed. Flags are true when the argument, read as a 32-bit integer, is
// above 0. Main thread only.
#include <algorithm>
#include <cstring>
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "builtins/Function_SpriteRuntime.h"
#include "gfx/GR_Surface.h"
#include "platform/Console.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "sprites/CBitmap32.h"
#include "sprites/PNG_Writer.h"
#include "sprites/Sprite_Main.h"
#include "sprites/TBitmap.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "world/InstanceTree.h"

namespace sprite_runtime {

// The script builtins here look their sprites up by index, turn away missing ones and kinds they
// cannot handle, and leave the pixel work to the sprite table functions or to the CSprite itself.
// Optional argument layouts are sorted out by argc before that hand-over, so the functions behind
// them see one parameter order. Bitmaps taken from a surface or a frame belong to the builtin that
// asked for them and are deleted before it returns. A separate path, used when a sprite has
// changed, walks the current room's two instance lists and marks the instances showing it.
bool On(const RValue* args, int argc, int i) { return ParamI32(args, argc, i) > 0; }

// Only marks: no bounding box is computed here. The next link is read after the instance is
// marked, so marking must leave the room list's links alone.
void MarkList(const RoomInstanceList& list, int32_t index) {
    for (CInstance* inst = list.first; inst; inst = inst->m_roomLinks.next) {
        if (inst->m_spriteIndex != index) continue;
        inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
        InstanceTree_MarkDirty(inst);
    }
}

// The checks sprite_assign and sprite_merge share, in their order; the first that applies is
// raised. Both sprites when the call may go on.
bool PairChecked(const char* builtin, const char* missing, int32_t destination, int32_t source, CSprite** to,
                 CSprite** from) {
    *to = Sprite_Get(destination);
    *from = Sprite_Get(source);
    // This has to come before the table below, whose conditions read through both pointers as soon
    // as it is built.
    if (!*to || !*from) {
        RaiseRuntimeError("%s", missing);
        return false;
    }
    // Row order decides which message wins. A skeleton destination with a vector source matches
    // rows two and three, so the script is told about the vector source.
    const struct {
        bool applies;
        const char* text;
    } refusals[] = {
        {(*to)->kind == SPRITE_VECTOR, "not supported for vector sprites - destination sprite is a vector sprite"},
        {(*from)->kind == SPRITE_VECTOR, "not supported for vector sprites - source sprite is a vector sprite"},
        {(*to)->kind == SPRITE_SKELETAL,
         "not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {(*from)->kind == SPRITE_SKELETAL, "not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    for (const auto& r : refusals) {
        if (r.applies) {
            RaiseRuntimeError("%s: %s", builtin, r.text);
            return false;
        }
    }
    return true;
}

// ---- adding and replacing ----

BUILTIN(F_SpriteAdd) {
    SetReal(result, -1.0);
    const char* name = ParamText(args, argc, 0);
    int32_t index;
    // With six arguments the two closing integers sit at 4 and 5, and the third and sixth
    // parameters are fixed to false. Any other count is read as the eight-argument list, with
    // those integers at 6 and 7.
    if (argc == 6) {
        index = Sprite_Add(name, ParamI32(args, argc, 1), false, On(args, argc, 2), On(args, argc, 3), false,
                           ParamI32(args, argc, 4), ParamI32(args, argc, 5));
    } else {
        index = Sprite_Add(name, ParamI32(args, argc, 1), On(args, argc, 2), On(args, argc, 3), On(args, argc, 4),
                           On(args, argc, 5), ParamI32(args, argc, 6), ParamI32(args, argc, 7));
    }
    SetReal(result, double(index));
}

// The result tells the outcomes apart: -1 for a missing sprite or an argument count other than 7
// or 9, 0 when loading failed, 1 when it worked. The short form fixes its two absent flags to
// true, where sprite_add fixes them to false.
BUILTIN(F_SpriteReplace) {
    SetReal(result, -1.0);
    const int32_t index = ParamI32(args, argc, 0);
    if (!Sprite_Exists(index)) return;
    bool loaded;
    if (argc == 7) {
        loaded = Sprite_Replace(index, ParamText(args, argc, 1), ParamI32(args, argc, 2), true, On(args, argc, 3),
                                On(args, argc, 4), true, ParamI32(args, argc, 5), ParamI32(args, argc, 6));
    } else if (argc == 9) {
        loaded = Sprite_Replace(index, ParamText(args, argc, 1), ParamI32(args, argc, 2), On(args, argc, 3), On(args, argc, 4),
                                On(args, argc, 5), On(args, argc, 6), ParamI32(args, argc, 7), ParamI32(args, argc, 8));
    } else {
        return;
    }
    SetReal(result, loaded ? 1.0 : 0.0);
}

// The -1 set first remains the result for a missing sprite and for both refused kinds.
BUILTIN(F_SpriteDuplicate) {
    SetReal(result, -1.0);
    const int32_t index = ParamI32(args, argc, 0);
    const CSprite* sprite = Sprite_Get(index);
    if (!sprite) return;
    if (sprite->kind == SPRITE_VECTOR) {
        RaiseRuntimeError("sprite_duplicate: not supported for vector sprites");
        return;
    }
    if (sprite->kind == SPRITE_SKELETAL) {
        RaiseRuntimeError("sprite_duplicate: not supported for skeleton based sprites");
        return;
    }
    SetReal(result, double(Sprite_Duplicate(index)));
}

BUILTIN(F_SpriteAssign) {
    const int32_t destination = ParamI32(args, argc, 0), source = ParamI32(args, argc, 1);
    CSprite *to, *from;
    if (!PairChecked("sprite_assign", "Cannot assign to or from non-existing sprite", destination, source, &to, &from))
        return;
    // Assignment goes by index, so the two pointers serve only the checks above.
    if (!Sprite_Assign(destination, source)) RaiseRuntimeError("Error assigning a sprite.");
}

BUILTIN(F_SpriteMerge) {
    CSprite *to, *from;
    if (!PairChecked("sprite_merge", "Cannot merge to or from non-existing sprite", ParamI32(args, argc, 0),
                     ParamI32(args, argc, 1), &to, &from))
        return;
    to->Merge(*from);
}

// Gives -1 when there is no such sprite, otherwise 1 or 0 for whether the deletion succeeded.
BUILTIN(F_SpriteDelete) {
    const int32_t index = ParamI32(args, argc, 0);
    if (!Sprite_Exists(index)) {
        SetReal(result, -1.0);
        return;
    }
    SetReal(result, Sprite_Delete(index) ? 1.0 : 0.0);
}

// ---- from surfaces ----

// The surface rectangle as a 32-bit bitmap; null without the surface or a device.
TBitmap* SurfaceRect(const RValue* args, int argc, int first) {
    // Reads five arguments in a row starting at `first`: with first = 1 these are 1 to 5, so the
    // caller's own flags begin at 6. The caller must delete the bitmap.
    return GR_Surface_GetPixels(ParamI32(args, argc, first), ParamI32(args, argc, first + 1), ParamI32(args, argc, first + 2),
                                ParamI32(args, argc, first + 3), ParamI32(args, argc, first + 4));
}

BUILTIN(F_SpriteCreateFromSurface) {
    // The index is handed out before the surface is read, so a script still gets the number of an
    // empty sprite when no pixels can be had.
    const int32_t index = Sprite_AddEmpty();
    SetReal(result, double(index));
    TBitmap* image = SurfaceRect(args, argc, 0);
    if (!image) return;
    CSprite* sprite = Sprite_Get(index);
    if (argc == 11) {
        sprite->CreateFromBitmap(image, On(args, argc, 5), On(args, argc, 6), On(args, argc, 7), On(args, argc, 8),
                                 ParamI32(args, argc, 9), ParamI32(args, argc, 10), true);
    } else {
        // The older list has no argument for the last parameter, so it is derived as the opposite:
        // argument 5 = 1 passes true for removal and false at the end.
        const bool removeBackground = On(args, argc, 5);
        sprite->CreateFromBitmap(image, true, removeBackground, On(args, argc, 6), false, ParamI32(args, argc, 7),
                                 ParamI32(args, argc, 8), !removeBackground);
    }
    // The sprite must not keep this pointer, since the bitmap ends here.
    delete image;
}

BUILTIN(F_SpriteAddFromSurface) {
    CSprite* sprite = Sprite_Get(ParamI32(args, argc, 0));
    if (!sprite) return;
    // Anything but a bitmap sprite is refused, skeleton sprites included.
    if (sprite->kind != SPRITE_BITMAP) {
        RaiseRuntimeError("sprite_add_from_surface: not supported with vector sprites");
        return;
    }
    // Frames can only be added to a sprite that holds run-time frames; one drawn purely from
    // texture pages has none.
    if (sprite->runtimeFrames.empty()) {
        RaiseRuntimeError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
        return;
    }
    TBitmap* image = SurfaceRect(args, argc, 1);
    if (!image) return;
    const bool removeBackground = On(args, argc, 6);
    sprite->AddFromBitmap(image, removeBackground, On(args, argc, 7), !removeBackground);
    delete image;
}

BUILTIN(F_SpriteSetAlphaFromSprite) {
    CSprite* sprite = Sprite_Get(ParamI32(args, argc, 0));
    const CSprite* source = Sprite_Get(ParamI32(args, argc, 1));
    if (!sprite || !source) return;
    if (sprite->kind != SPRITE_BITMAP) {
        RaiseRuntimeError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
        return;
    }
    if (source->kind != SPRITE_BITMAP) {
        RaiseRuntimeError(
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite");
        return;
    }
    sprite->SetAlphaFromSprite(*source);
}

// ---- saving ----

BUILTIN(F_SpriteSave) {
    const CSprite* sprite = Sprite_Get(ParamI32(args, argc, 0));
    if (!sprite) return;
    if (sprite->kind == SPRITE_VECTOR) {
        RaiseRuntimeError("sprite_save: not supported for vector sprites");
        return;
    }
    TBitmap* bitmap = sprite->GetFrameBitmap(ParamI32(args, argc, 1));
    uint8_t* row = nullptr;
    int32_t stride = 0;
    if (bitmap) bitmap->GetScanline(0, &row, &stride);
    // The row stays null both without a bitmap and when the bitmap yields no scanline, so this one
    // test covers both and makes the bitmap usable in the else branch.
    if (!row) {
        g_DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
    } else {
        write_png_file(ParamText(args, argc, 2), row, bitmap->GetWidth(), bitmap->GetHeight());
    }
    delete bitmap;
}

BUILTIN(F_SpriteSaveStrip) {
    const CSprite* sprite = Sprite_Get(ParamI32(args, argc, 0));
    const char* name = ParamText(args, argc, 1);
    if (!sprite || !name) return;
    if (sprite->kind == SPRITE_VECTOR) {
        RaiseRuntimeError("sprite_save_strip: not supported for vector sprites");
        return;
    }
    if (sprite->frameCount < 1) return;
    const int64_t w = sprite->width, h = sprite->height, n = sprite->frameCount;
    // The sizes are 64-bit so the product can be compared before anything is allocated. At 1024 by
    // 1024, 511 frames need 2143289344 bytes and pass; 512 need 2147483648 and are refused.
    if (sprite->runtimeFrames.size() < size_t(n) || w * n * h * 4 > 0x7FFFFFFF) {
        g_DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
        return;
    }
    // Pixels that no frame covers keep this fill value.
    std::vector<uint32_t> strip(size_t(w * n * h), 0xFF000000u);
    for (int64_t i = 0; i < n; ++i) {
        const CBitmap32* frame = sprite->runtimeFrames[size_t(i)];
        // A frame larger than the sprite is cut to its cell; a smaller one fills only the cell's
        // top left.
        const int64_t fw = std::min<int64_t>(frame->GetWidth(), w), fh = std::min<int64_t>(frame->GetHeight(), h);
        // Strip rows are w * n pixels long, while source rows advance by the frame's own width,
        // even when it is cut. With w = 16 and n = 3, row 1 of frame 2 starts at 48 + 32 = 80.
        for (int64_t y = 0; y < fh; ++y)
            std::memcpy(&strip[size_t(y * w * n + i * w)], frame->GetPixels() + y * frame->GetWidth(), size_t(fw) * 4);
    }
    write_png_file(name, strip.data(), int32_t(w * n), int32_t(h));
}

// Inactive instances are marked as well, so their bounds are not left stale. Without a current
// room there is nothing to do.
void RefreshSpriteBounds(int32_t index) {
    if (!g_CurrentRoom) return;
    MarkList(g_CurrentRoom->active, index);
    MarkList(g_CurrentRoom->inactive, index);
}

}  // namespace sprite_runtime

void Instances_RefreshSpriteBounds(int32_t index) { sprite_runtime::RefreshSpriteBounds(index); }

