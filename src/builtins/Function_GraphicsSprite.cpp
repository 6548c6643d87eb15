// The sprite drawing builtins of the graphics family (draw_sprite and its forms, draw_self): each
// checks the sprite, reads its arguments from the last to the first (so a wrong kind is reported
// for the highest argument first) and calls one draw of the sprite. An image index below 0 means
// the calling instance's own, rounded down. Main thread only.
#include <cmath>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Graphics.h"
#include "gfx/GR_Draw.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "sprites/Sprite_Main.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

// The sprite and frame of a sprite builtin, null (after raising) for a missing sprite. A frame
// below 0 is the caller's image index rounded down.
const CSprite* SpriteAndFrame(CInstance* self, const RValue* args, int argc, int32_t* frame) {
    const int32_t index = ParamI32(args, argc, 0);
    *frame = ParamI32(args, argc, 1);
    if (*frame < 0) {
        CInstance* inst = Instance_Of(self);  // a struct's method has no image
        const double image = inst ? std::floor(double(inst->GetImageIndex())) : 0.0;
        *frame = std::fabs(image) < 2147483648.0 ? int32_t(image) : 0;
    }
    const CSprite* sprite = Sprite_Get(index);
    if (!sprite) RaiseRuntimeError("Trying to draw non-existing sprite.");
    return sprite;
}

// The part and general forms draw only bitmaps, and say which builtin refused.
bool RefuseKind(const CSprite* sprite, const char* builtin) {
    if (sprite->kind == SPRITE_VECTOR) {
        RaiseRuntimeError("%s: not supported for vector sprites", builtin);
        return true;
    }
    if (sprite->kind == SPRITE_SKELETAL) {
        RaiseRuntimeError("%s: not supported for skeleton based sprites", builtin);
        return true;
    }
    return false;
}

float DrawAlpha() { return GR_GetAlpha(); }

BUILTIN(F_DrawSprite) {
    int32_t frame;
    const CSprite* s = SpriteAndFrame(self, args, argc, &frame);
    if (!s) return;
    const float y = ParamF32(args, argc, 3), x = ParamF32(args, argc, 2);
    s->DrawSimple(frame, x, y);
}

BUILTIN(F_DrawSpriteExt) {
    int32_t frame;
    const CSprite* s = SpriteAndFrame(self, args, argc, &frame);
    if (!s) return;
    const float alpha = ParamF32(args, argc, 8);
    const uint32_t colour = ParamColour(args, argc, 7);
    const float angle = ParamF32(args, argc, 6), yscale = ParamF32(args, argc, 5), xscale = ParamF32(args, argc, 4);
    const float y = ParamF32(args, argc, 3), x = ParamF32(args, argc, 2);
    s->Draw(float(frame), x, y, xscale, yscale, angle, colour, alpha);
}

BUILTIN(F_DrawSpriteStretched) {
    int32_t frame;
    const CSprite* s = SpriteAndFrame(self, args, argc, &frame);
    if (!s) return;
    const float h = ParamF32(args, argc, 5), w = ParamF32(args, argc, 4), y = ParamF32(args, argc, 3), x = ParamF32(args, argc, 2);
    s->DrawStretched(frame, x, y, w, h, 0xFFFFFFu, DrawAlpha());
}

BUILTIN(F_DrawSpriteStretchedExt) {
    int32_t frame;
    const CSprite* s = SpriteAndFrame(self, args, argc, &frame);
    if (!s) return;
    const float alpha = ParamF32(args, argc, 7);
    const uint32_t colour = ParamColour(args, argc, 6);
    const float h = ParamF32(args, argc, 5), w = ParamF32(args, argc, 4), y = ParamF32(args, argc, 3), x = ParamF32(args, argc, 2);
    s->DrawStretched(frame, x, y, w, h, colour, alpha);
}

BUILTIN(F_DrawSpritePart) {
    int32_t frame;
    const CSprite* s = SpriteAndFrame(self, args, argc, &frame);
    if (!s || RefuseKind(s, "draw_sprite_part")) return;
    const float y = ParamF32(args, argc, 7), x = ParamF32(args, argc, 6), h = ParamF32(args, argc, 5), w = ParamF32(args, argc, 4);
    const float top = ParamF32(args, argc, 3), left = ParamF32(args, argc, 2);
    s->DrawPart(frame, left, top, w, h, x, y, 1.0f, 1.0f, 0xFFFFFFu, DrawAlpha());
}

BUILTIN(F_DrawSpritePartExt) {
    int32_t frame;
    const CSprite* s = SpriteAndFrame(self, args, argc, &frame);
    if (!s || RefuseKind(s, "draw_sprite_part_ext")) return;
    const float alpha = ParamF32(args, argc, 11);
    const uint32_t colour = ParamColour(args, argc, 10);
    const float yscale = ParamF32(args, argc, 9), xscale = ParamF32(args, argc, 8);
    const float y = ParamF32(args, argc, 7), x = ParamF32(args, argc, 6), h = ParamF32(args, argc, 5), w = ParamF32(args, argc, 4);
    const float top = ParamF32(args, argc, 3), left = ParamF32(args, argc, 2);
    s->DrawPart(frame, left, top, w, h, x, y, xscale, yscale, colour, alpha);
}

BUILTIN(F_DrawSpriteGeneral) {
    int32_t frame;
    const CSprite* s = SpriteAndFrame(self, args, argc, &frame);
    if (!s || RefuseKind(s, "draw_sprite_general")) return;
    const float alpha = ParamF32(args, argc, 15);
    const uint32_t c4 = ParamColour(args, argc, 14), c3 = ParamColour(args, argc, 13), c2 = ParamColour(args, argc, 12), c1 = ParamColour(args, argc, 11);
    const float angle = ParamF32(args, argc, 10), yscale = ParamF32(args, argc, 9), xscale = ParamF32(args, argc, 8);
    const float y = ParamF32(args, argc, 7), x = ParamF32(args, argc, 6), h = ParamF32(args, argc, 5), w = ParamF32(args, argc, 4);
    const float top = ParamF32(args, argc, 3), left = ParamF32(args, argc, 2);
    s->DrawGeneral(frame, left, top, w, h, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}

// The image index is taken as given: no instance's image stands in for a negative one.
BUILTIN(F_DrawSpritePos) {
    const CSprite* s = Sprite_Get(ParamI32(args, argc, 0));
    if (!s) {
        RaiseRuntimeError("Trying to draw non-existing sprite.");
        return;
    }
    if (s->kind == SPRITE_VECTOR) {
        RaiseRuntimeError("draw_sprite_pos: not supported for vector sprites");
        return;
    }
    if (s->kind == SPRITE_SKELETAL) {
        RaiseRuntimeError("draw_sprite_pos: not supported for skeleton based sprites");
        return;
    }
    const float alpha = ParamF32(args, argc, 10);
    float corner[8];
    for (int i = 7; i >= 0; --i) corner[i] = ParamF32(args, argc, 2 + i);
    const int32_t frame = ParamI32(args, argc, 1);
    s->DrawPos(frame, corner[0], corner[1], corner[2], corner[3], corner[4], corner[5], corner[6], corner[7],
               0xFFFFFFFFu, alpha);
}

// Tiles cover the current room; outside a room nothing is drawn or checked.
void DrawTiled(CInstance* self, const RValue* args, int argc, bool ext) {
    const CRoom* room = g_CurrentRoom;
    if (!room) return;
    int32_t frame;
    const CSprite* s = SpriteAndFrame(self, args, argc, &frame);
    if (!s) return;
    float alpha = DrawAlpha(), xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFu;
    if (ext) {
        alpha = ParamF32(args, argc, 7);
        colour = ParamColour(args, argc, 6);
        yscale = ParamF32(args, argc, 5);
        xscale = ParamF32(args, argc, 4);
    }
    const float y = ParamF32(args, argc, 3), x = ParamF32(args, argc, 2);
    s->DrawTiled(frame, x, y, xscale, yscale, true, true, 0.0f, 0.0f, float(room->width), float(room->height), colour,
                 alpha);
}
BUILTIN(F_DrawSpriteTiled) {
    DrawTiled(self, args, argc, false);
}
BUILTIN(F_DrawSpriteTiledExt) {
    DrawTiled(self, args, argc, true);
}

// The caller's sprite as its default draw would show it, with the image index unrounded.
BUILTIN(F_DrawSelf) {
    // A struct's method has no sprite: only an instance draws itself.
    CInstance* inst = Instance_Of(self);
    const CSprite* s = inst ? Sprite_Get(inst->m_spriteIndex) : nullptr;
    if (!s) {
        RaiseRuntimeError("Trying to draw non-existing sprite.");
        return;
    }
    s->Draw(inst->GetImageIndex(), inst->m_x, inst->m_y, inst->m_imageXScale, inst->m_imageYScale,
            inst->m_imageAngle, inst->m_imageBlend, inst->m_imageAlpha);
}

}  // namespace

const BuiltinRow kRows[] = {
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
};

void Builtins_RegisterGraphicsSprite() { RegisterRows(kRows); }
