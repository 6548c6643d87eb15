// The drawing state and shape builtins: draw colour and alpha, circle precision, the drawing
// switches, untextured shapes, clears, paths and the back-buffer pixel read. Each handler reads
// its arguments and hands them to the graphics front end, which holds every value these change.
// A colour argument keeps only its low 24 bits; the front end puts the draw alpha over it.
// Main thread only.
// Prefixes: draw_ (not the sprite and text ones), colour_get_/color_get_, make_colour_/make_color_,
// merge_colour/merge_color, texture_, tileset_get_texture/tileset_get_uvs, screen_save,
// shader_enable_corner_id.
#include "builtins/Function_Graphics.h"

#include <algorithm>
#include <cmath>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Layer.h"
#include "builtins/Builtins_State.h"
#include "game/RunState.h"
#include "gfx/Font.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Quad.h"
#include "gfx/GR_Texture.h"
#include "gfx/Sprite_VectorDraw.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "io/Graphics_WindowM.h"
#include "io/ViewPorts.h"
#include "motion/Path_Class.h"
#include "motion/Path_Registry.h"
#include "platform/Colour.h"
#include "platform/MemoryManager.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "skeleton/Skeleton_Sprite.h"
#include "sprites/Background.h"
#include "sprites/PNG_Writer.h"
#include "sprites/Sprite_Main.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

// Switches the drawing of skeletal sprites reads (the vector ones are the vector drawing's).
struct DrawSwitches {
    // The value the getter and Draw_SkeletonBlendModesEnabled read back. The setter below writes
    // the same flag to g_SkeletonBlendModes too.
    bool skeletonBlendModes = false;
};
// One copy for the whole process, private to these handlers. DrawSwitches_ResetState replaces it
// as a whole, so a switch added to the struct needs a default initialiser to take part in the
// reset.
DrawSwitches s_switches;

// ---- state ----

BUILTIN(F_DrawSetColour) { GR_SetColour(ParamColour(args, argc, 0) | GR_GetAlphaByte() << 24); }
// The stored colour carries the draw alpha in its top byte, so the mask hands scripts just the
// colour: 0x800000FF reads back as 255.
BUILTIN(F_DrawGetColour) { RValue_SetReal(&result, double(GR_GetColour() & 0xFFFFFFu)); }
BUILTIN(F_DrawSetAlpha) { GR_SetAlpha(ParamF32(args, argc, 0)); }
// The alpha is rebuilt from its stored byte, so it comes back in steps of 1/255. A byte of 128
// reads as about 0.50196, and a script should not compare the result for equality with the value
// it set.
BUILTIN(F_DrawGetAlpha) { RValue_SetReal(&result, double(float(GR_GetAlphaByte()) / 255.0f)); }
BUILTIN(F_DrawSetCirclePrecision) { GR_SetCirclePrecision(ParamI32(args, argc, 0)); }
BUILTIN(F_DrawGetCirclePrecision) { RValue_SetReal(&result, double(GR_GetCirclePrecision())); }
// Any true flag is stored as exactly 1 and a false one as 0, in the run globals rather than in the
// front end.
BUILTIN(F_DrawEnableDrawEvent) { g_RunGlobals.automaticDrawing = ParamFlag(args, argc, 0) ? 1 : 0; }
BUILTIN(F_ShaderEnableCornerId) {
    // The quad routines read the switch themselves: sprite and text quads take the corner ids.
    g_CornerIdMode = ParamFlag(args, argc, 0);
}
BUILTIN(F_DrawEnableSwfAA) { g_SwfAntialias = ParamFlag(args, argc, 0); }
BUILTIN(F_DrawSetSwfAALevel) {
    const float level = ParamF32(args, argc, 0);
    // Clamps to the range 0 to 1, so -0.5 is stored as 0, 1.5 as 1, and 0.25 stays as it is. The
    // getter returns this clamped value, not the argument.
    g_SwfAntialiasLevel = level < 0.0f ? 0.0f : level > 1.0f ? 1.0f : level;
}
BUILTIN(F_DrawGetSwfAALevel) { RValue_SetReal(&result, double(g_SwfAntialiasLevel)); }
// Both copies are written together: s_switches answers queries made through this module, and
// g_SkeletonBlendModes is the global one. Writing just one would let the two disagree.
BUILTIN(F_DrawEnableSkeletonBlendModes) {
    s_switches.skeletonBlendModes = ParamFlag(args, argc, 0);
    g_SkeletonBlendModes = s_switches.skeletonBlendModes;
    // The result is -1 whether the switch went on or off, so it says nothing about the earlier
    // setting. The other switch setters here leave the result alone.
    RValue_SetReal(&result, -1.0);
}
BUILTIN(F_DrawGetEnableSkeletonBlendModes) {
    RValue_SetReal(&result, s_switches.skeletonBlendModes ? 1.0 : 0.0);
}

// The back-buffer pixel under a room position of the view being drawn, alpha in the top byte.
uint32_t PixelAt(const RValue* args, int argc) {
    const float x = ParamF32(args, argc, 0);
    const float y = ParamF32(args, argc, 1);
    int32_t wx = 0, wy = 0;
    // The mapping depends on the view being drawn, so the same room position can name a different
    // window pixel when a script asks from another view.
    ViewPort_RoomToWindow(g_RunGlobals.currentView, x, y, &wx, &wy);
    return GR_Draw_GetPixel(wx, wy);
}
// Drops the alpha byte, so the value can be compared directly with a 24-bit colour such as one
// from make_colour_rgb.
BUILTIN(F_DrawGetPixel) { RValue_SetReal(&result, double(PixelAt(args, argc) & 0xFFFFFFu)); }
// The pixel stays unsigned on its way to a double, which holds all 32 bits exactly. A pixel of
// 0xFF0000FF gives 4278190335, not a negative number.
BUILTIN(F_DrawGetPixelExt) { RValue_SetReal(&result, double(PixelAt(args, argc))); }

// ---- shapes ----

BUILTIN(F_DrawPoint) { GR_Draw_Point(ParamF32(args, argc, 0), ParamF32(args, argc, 1)); }
BUILTIN(F_DrawPointColour) {
    GR_Draw_PointColour(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamColour(args, argc, 2));
}
BUILTIN(F_DrawLine) {
    GR_Draw_Line(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                 ParamF32(args, argc, 3));
}
BUILTIN(F_DrawLineColour) {
    GR_Draw_LineColour(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                       ParamF32(args, argc, 3), ParamColour(args, argc, 4), ParamColour(args, argc, 5));
}
BUILTIN(F_DrawLineWidth) {
    GR_Draw_LineWidth(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                      ParamF32(args, argc, 3), ParamF32(args, argc, 4));
}
BUILTIN(F_DrawLineWidthColour) {
    GR_Draw_LineWidthColour(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                            ParamF32(args, argc, 3), ParamF32(args, argc, 4), ParamColour(args, argc, 5),
                            ParamColour(args, argc, 6));
}
BUILTIN(F_DrawRectangle) {
    GR_Draw_Rectangle(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                      ParamF32(args, argc, 3), ParamFlag(args, argc, 4));
}
BUILTIN(F_DrawRectangleColour) {
    GR_Draw_RectangleColour(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                            ParamF32(args, argc, 3), ParamColour(args, argc, 4), ParamColour(args, argc, 5),
                            ParamColour(args, argc, 6), ParamColour(args, argc, 7), ParamFlag(args, argc, 8));
}
// Corner radius, used for both axes, in the two round rectangle builtins that take no radius. The
// _ext forms read theirs from arguments 4 and 5 instead.
constexpr float kRoundRadius = 10.0f;
BUILTIN(F_DrawRoundRect) {
    GR_Draw_RoundRect(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                      ParamF32(args, argc, 3), kRoundRadius, kRoundRadius, ParamFlag(args, argc, 4));
}
// The outline argument of this one is a real: any value above 0 outlines.
BUILTIN(F_DrawRoundRectExt) {
    GR_Draw_RoundRect(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                      ParamF32(args, argc, 3), ParamF32(args, argc, 4), ParamF32(args, argc, 5),
                      ParamF32(args, argc, 6) > 0.0f);
}
BUILTIN(F_DrawRoundRectColour) {
    GR_Draw_RoundRectColour(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                            ParamF32(args, argc, 3), kRoundRadius, kRoundRadius, ParamColour(args, argc, 4),
                            ParamColour(args, argc, 5), ParamFlag(args, argc, 6));
}
// The two radii sit before the colours, so the colours move to arguments 6 and 7 and the outline
// flag to 8, against 4, 5 and 6 in the form without radii.
BUILTIN(F_DrawRoundRectColourExt) {
    GR_Draw_RoundRectColour(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                            ParamF32(args, argc, 3), ParamF32(args, argc, 4), ParamF32(args, argc, 5),
                            ParamColour(args, argc, 6), ParamColour(args, argc, 7), ParamFlag(args, argc, 8));
}
// The outline argument is compared as a real here as well: 0.3 outlines, while 0 and -1 fill. The
// coloured triangle reads its own outline argument as a flag, so the two need not agree on odd
// values.
BUILTIN(F_DrawTriangle) {
    GR_Draw_Triangle(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                     ParamF32(args, argc, 3), ParamF32(args, argc, 4), ParamF32(args, argc, 5),
                     ParamF32(args, argc, 6) > 0.0f);
}
BUILTIN(F_DrawTriangleColour) {
    GR_Draw_TriangleColour(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                           ParamF32(args, argc, 3), ParamF32(args, argc, 4), ParamF32(args, argc, 5),
                           ParamColour(args, argc, 6), ParamColour(args, argc, 7), ParamColour(args, argc, 8),
                           ParamFlag(args, argc, 9));
}
BUILTIN(F_DrawCircle) {
    GR_Draw_Circle(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                   ParamFlag(args, argc, 3));
}
BUILTIN(F_DrawCircleColour) {
    GR_Draw_CircleColour(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                         ParamColour(args, argc, 3), ParamColour(args, argc, 4), ParamFlag(args, argc, 5));
}
BUILTIN(F_DrawEllipse) {
    GR_Draw_Ellipse(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                    ParamF32(args, argc, 3), ParamFlag(args, argc, 4));
}
BUILTIN(F_DrawEllipseColour) {
    GR_Draw_EllipseColour(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                          ParamF32(args, argc, 3), ParamColour(args, argc, 4), ParamColour(args, argc, 5),
                          ParamFlag(args, argc, 6));
}
BUILTIN(F_DrawArrow) {
    GR_Draw_Arrow(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                  ParamF32(args, argc, 3), ParamF32(args, argc, 4));
}
BUILTIN(F_DrawButton) {
    GR_Draw_Button(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                   ParamF32(args, argc, 3), ParamFlag(args, argc, 4));
}
BUILTIN(F_DrawHealthbar) {
    // The arguments are read into locals one statement after another, which fixes the order of the
    // reads. Inside a call's argument list C++ leaves that order open, so which of several bad
    // arguments is reported first could vary.
    const float x1 = ParamF32(args, argc, 0), y1 = ParamF32(args, argc, 1), x2 = ParamF32(args, argc, 2),
                y2 = ParamF32(args, argc, 3);
    const float amount = ParamF32(args, argc, 4);
    const uint32_t back = ParamColour(args, argc, 5), minimum = ParamColour(args, argc, 6),
                   maximum = ParamColour(args, argc, 7);
    const int32_t direction = ParamI32(args, argc, 8);
    const bool showBack = ParamFlag(args, argc, 9), showBorder = ParamFlag(args, argc, 10);
    // The script gives only the end colours. The middle one is the halfway blend of minimum and
    // maximum, passed between them, so the bar runs through three colours.
    GR_Draw_Healthbar(x1, y1, x2, y2, amount, back, minimum, MergeColour(minimum, maximum, 0.5f), maximum,
                      direction, showBack, showBorder);
}
BUILTIN(F_DrawPath) {
    CPath* path = PathTable_Get(ParamI32(args, argc, 0));
    // An id with no path behind it raises an error, and the return after it keeps the null pointer
    // from reaching Draw.
    if (!path) {
        RaiseRuntimeError("Trying to drawn non-existing path.");
        return;
    }
    path->Draw(ParamF32(args, argc, 1), ParamF32(args, argc, 2), ParamFlag(args, argc, 3));
}
// The top byte is forced to 0xFF, so this clear is opaque whatever the current draw alpha is. The
// colour 0x0000FF becomes 0xFF0000FF.
BUILTIN(F_DrawClear) { GR_Draw_Clear(ParamColour(args, argc, 0) | 0xFF000000u); }
// The alpha comes from the script as a real of its own, and the draw alpha is not consulted here.
BUILTIN(F_DrawClearAlpha) { GR_Draw_ClearAlpha(ParamColour(args, argc, 0), ParamF32(args, argc, 1)); }

// ---- primitives ----

// A script value as a primitive's texture. Numbers are texture ids only. A pointer value holds a
// texture id when it is -1 or within the texture table, else a texture page entry; the entry is
// used only when a sprite frame, a background or a font owns it, so no script number is ever
// followed as an address. Nothing else is a texture: "Illegal texture supplied.".
TexturePageEntry* KnownPageEntry(const void* pointer) {
    // The pointer is only compared by address until an owner claims it, and the cast comes after
    // that. Reading through it any earlier would follow an address that may not be a page entry.
    if (Sprite_IsPageEntry(pointer) || Background_IsPageEntry(pointer))
        return static_cast<TexturePageEntry*>(const_cast<void*>(pointer));
    // Fonts are searched one by one, and empty slots are skipped by the null test. The loop is
    // reached only when neither the sprites nor the backgrounds own the pointer.
    for (int32_t i = 0; i < Font_Count(); ++i)
        if (const CFontQV* font = Font_Get(i); font && font->GetTexturePage() == pointer)
            return font->GetTexturePage();
    // Null means that no owner was found, and ReadTextureArg then leaves its value invalid.
    return nullptr;
}

}  // namespace

// Callers should look at entry first, then at valid, and use id only when there is no entry. It
// raises no error for an unknown pointer but returns valid as false, so each caller decides what
// that means.
TextureValue ReadTextureArg(const RValue* args, int argc, int i) {
    const RValue* v = Arg(args, argc, i);
    TextureValue t;
    // A value that is not a pointer counts as a valid id once converted. Its range is not checked
    // here, so a large number goes on to the texture calls as it is.
    if (v->kind != VALUE_PTR) {
        t.id = ArgAsInt32(v, 0);
        t.valid = true;
        return t;
    }
    // The pointer is read as a signed number, so one with all bits set becomes -1, the id
    // F_DrawPrimitiveBegin passes for an untextured primitive. A pointer holding 5 becomes id 5 if
    // the table reaches that far.
    const intptr_t asNumber = reinterpret_cast<intptr_t>(v->ptr);
    if (asNumber >= -1 && asNumber <= GR_Texture_Count()) {
        t.id = int32_t(asNumber);
        t.valid = true;
    } else if ((t.entry = KnownPageEntry(v->ptr)) != nullptr) {
        t.valid = true;
    }
    return t;
}

namespace {

// Opens a primitive with -1 in place of a texture. The vertex handlers below add to the open
// primitive and F_DrawPrimitiveEnd closes it, so scripts must call them in that order.
BUILTIN(F_DrawPrimitiveBegin) { GR_Draw_PrimitiveBegin(ParamI32(args, argc, 0), -1); }
BUILTIN(F_DrawPrimitiveBeginTexture) {
    const int32_t kind = ParamI32(args, argc, 0);
    const TextureValue t = ReadTextureArg(args, argc, 1);
    // A page entry takes precedence, since id is not filled in when the value resolved to an
    // entry.
    if (t.entry) {
        GR_Draw_PrimitiveBegin(kind, t.entry);
        return;
    }
    GR_Draw_PrimitiveBegin(kind, t.id);
    // The error comes after the begin call, so the front end has already been told of a primitive
    // even when the texture is rejected.
    if (!t.valid) RaiseRuntimeError("Illegal texture supplied.");
}
BUILTIN(F_DrawVertex) { GR_Draw_Vertex(ParamF32(args, argc, 0), ParamF32(args, argc, 1)); }
// Each vertex brings its own alpha as argument 3, separate from the colour.
BUILTIN(F_DrawVertexColour) {
    GR_Draw_VertexColour(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamColour(args, argc, 2),
                         ParamF32(args, argc, 3));
}
BUILTIN(F_DrawVertexTexture) {
    GR_Draw_VertexTexture(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                          ParamF32(args, argc, 3));
}
BUILTIN(F_DrawVertexTextureColour) {
    GR_Draw_VertexTextureColour(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                                ParamF32(args, argc, 3), ParamColour(args, argc, 4), ParamF32(args, argc, 5));
}
BUILTIN(F_DrawPrimitiveEnd) { GR_Draw_PrimitiveEnd(); }

// ---- colours ----

BUILTIN(F_ColourGetRed) { RValue_SetReal(&result, double(uint32_t(ParamI32(args, argc, 0)) & 0xFFu)); }
// Red is the low byte, green the next and blue the third. For 0x336699 the getters give red 153,
// green 102 and blue 51. The cast to unsigned comes before the shift, so a negative argument
// shifts in zeros rather than sign bits.
BUILTIN(F_ColourGetGreen) { RValue_SetReal(&result, double(uint32_t(ParamI32(args, argc, 0)) >> 8 & 0xFFu)); }
BUILTIN(F_ColourGetBlue) { RValue_SetReal(&result, double(uint32_t(ParamI32(args, argc, 0)) >> 16 & 0xFFu)); }
// The hue, saturation and value getters each convert the whole colour and keep one component, so
// reading all three converts it three times.
BUILTIN(F_ColourGetHue) { RValue_SetReal(&result, double(ColourToHSV(uint32_t(ParamI32(args, argc, 0))).h)); }
BUILTIN(F_ColourGetSaturation) {
    RValue_SetReal(&result, double(ColourToHSV(uint32_t(ParamI32(args, argc, 0))).s));
}
BUILTIN(F_ColourGetValue) {
    RValue_SetReal(&result, double(ColourToHSV(uint32_t(ParamI32(args, argc, 0))).v));
}
// Not clamped or masked: an overflowing red reaches the green byte.
BUILTIN(F_MakeColourRGB) {
    // The integers are widened to double before the sum, so large arguments cannot overflow. 10,
    // 20, 30 gives 10 + 5120 + 1966080 = 1971210, and a red of 256 alone gives 256, which reads
    // back as red 0 and green 1.
    const double r = ParamI32(args, argc, 0), g = ParamI32(args, argc, 1), b = ParamI32(args, argc, 2);
    RValue_SetReal(&result, r + g * 256.0 + b * 65536.0);
}
BUILTIN(F_MakeColourHSV) {
    const HSV hsv = MakeHSV(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2));
    RValue_SetReal(&result, double(HSVToColour(hsv)));
}
BUILTIN(F_MergeColour) {
    // The colours are read as plain integers, not through ParamColour, so this handler does not
    // mask their top bytes. The amount is passed on without a clamp.
    const uint32_t a = uint32_t(ParamI32(args, argc, 0)), b = uint32_t(ParamI32(args, argc, 1));
    RValue_SetReal(&result, double(MergeColour(a, b, ParamF32(args, argc, 2))));
}

// ---- textures ----

BUILTIN(F_TextureGetWidth) {
    const TextureValue t = ReadTextureArg(args, argc, 0);
    // Only a plain texture id is measured. A page entry or a rejected pointer gives 1, and no
    // error is raised. The height builtin follows the same rule.
    RValue_SetReal(&result, t.valid && !t.entry ? double(GR_Texture_GetWidth(t.id)) : 1.0);
}
BUILTIN(F_TextureGetHeight) {
    const TextureValue t = ReadTextureArg(args, argc, 0);
    RValue_SetReal(&result, t.valid && !t.entry ? double(GR_Texture_GetHeight(t.id)) : 1.0);
}
// Only the entry decides the coordinates. A plain id, or a value that was not recognised, has none
// and yields the whole page: 0, 0, 1, 1, 0, 0, 1, 1.
void TextureUVs(RValue& result, const TextureValue& t) {
    double uvs[8];
    TexturePageEntryUVs(t.entry, uvs);
    CreateRealArray(&result, 8, uvs);
}
BUILTIN(F_TextureGetUVs) { TextureUVs(result, ReadTextureArg(args, argc, 0)); }

// A tile set's texture: its page entry (as a pointer value) or, without one, its texture id.
const CBackground* Tileset(const RValue* args, int argc) {
    const CBackground* b = Background_Get(ParamI32(args, argc, 0));
    // Null is returned after the error, and both tile set builtins then leave without touching the
    // result.
    if (!b) RaiseRuntimeError("Trying to get texture from non-existing background.");
    return b;
}
BUILTIN(F_TilesetGetTexture) {
    const CBackground* b = Tileset(args, argc);
    if (!b) return;
    // Whatever the result held is released before its fields are overwritten by hand. Setting ptr
    // and kind first would lose the old content.
    RValue_Free(&result);
    if (b->GetTexturePage()) {
        result.ptr = b->GetTexturePage();
        result.flags = 0;
        // The pointer kind sends the value down the page entry route when a script passes it back
        // to ReadTextureArg, where KnownPageEntry checks that a background still owns it. A real
        // would be taken as a texture id.
        result.kind = VALUE_PTR;
    } else {
        RValue_SetReal(&result, double(b->GetTextureId()));
    }
}
BUILTIN(F_TilesetGetUVs) {
    const CBackground* b = Tileset(args, argc);
    if (!b) return;
    // The value is put together directly from the tile set, with no script value to check. A tile
    // set without a page entry leaves entry null and so gets the whole-page coordinates.
    TextureValue t;
    t.valid = true;
    t.entry = b->GetTexturePage();
    t.id = b->GetTextureId();
    TextureUVs(result, t);
}
// Textures stay resident on this platform: the value is read (so a wrong kind still raises) and
// nothing more is done.
BUILTIN(F_TexturePreload) { (void)ReadTextureArg(args, argc, 0); }
BUILTIN(F_TextureSetPriority) {
    (void)ReadTextureArg(args, argc, 0);
    (void)ParamI32(args, argc, 1);
}
BUILTIN(F_TextureGlobalScale) {
    const int32_t scale = ParamI32(args, argc, 0);
    // A power of two has a single bit set, so ANDing it with the number below gives 0: 8 & 7 is 0,
    // but 6 & 5 is 4 and is refused. The test for less than 1 must come first, because 0 would
    // pass the bit test.
    if (scale < 1 || (scale & (scale - 1)) != 0) {
        RaiseRuntimeError(
            "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    GR_Texture_SetGlobalScale(scale);
}

// ---- screen capture ----

// The back buffer's rectangle as an opaque PNG in the save area; nothing when it cannot be read.
void SaveScreenRect(const char* file, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The buffer holds four bytes per pixel and belongs to this function, which frees it after the
    // file is written. An early return added in between would have to free it as well.
    uint8_t* pixels = GR_D3D_ReadScreen(0, 0, x, y, w, h);
    if (!pixels) return;
    // The alpha byte is the fourth of each pixel, so a 2 by 1 image has bytes 3 and 7 overwritten.
    // The sizes are widened before they are multiplied, which keeps a large rectangle from
    // overflowing 32 bits. Width and height must already be positive.
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) pixels[i * 4 + 3] = 0xFF;
    write_png_file(file, pixels, w, h);
    MemFree(pixels);
}
BUILTIN(F_ScreenSave) {
    const char* file = ParamText(args, argc, 0);
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
    // The rectangle arrives as two corners and is turned into a size here. An empty or inverted
    // one saves nothing and raises no error.
    if (x2 > x1 && y2 > y1) SaveScreenRect(file, x1, y1, x2 - x1, y2 - y1);
}
BUILTIN(F_ScreenSavePart) {
    const char* file = ParamText(args, argc, 0);
    int32_t x = ParamI32(args, argc, 1), y = ParamI32(args, argc, 2), w = ParamI32(args, argc, 3),
            h = ParamI32(args, argc, 4);
    // A negative origin is cut off while the right edge stays where it was: x -10 with width 50
    // becomes x 0 with width 40. The width must be changed before x is zeroed, or the cut would be
    // lost.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    // The far edge is clipped against the corrected x, so this must follow the step above. In a
    // window 800 wide, x 780 with width 50 leaves 20.
    if (w > Window_GetWidth() - x) w = Window_GetWidth() - x;
    if (h > Window_GetHeight() - y) h = Window_GetHeight() - y;
    // A rectangle wholly outside the window ends up with a size of zero or less and is dropped
    // here, before SaveScreenRect turns the size into an unsigned pixel count.
    if (w < 1 || h < 1) return;
    SaveScreenRect(file, x, y, w, h);
}

// Each colour builtin has two rows, one per spelling, that share a handler, so a new one needs
// both. The tile set handlers are not listed, since they are handed over by
// Builtins_InstallTilesetTextures.
const BuiltinRow kRows[] = {
    {"draw_point", F_DrawPoint, 2},
    {"draw_point_colour", F_DrawPointColour, 3},
    {"draw_point_color", F_DrawPointColour, 3},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_colour", F_DrawLineColour, 6},
    {"draw_line_color", F_DrawLineColour, 6},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7},
    {"draw_line_width_color", F_DrawLineWidthColour, 7},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9},
    {"draw_rectangle_color", F_DrawRectangleColour, 9},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 5},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 7},
    {"draw_roundrect_color_ext", F_DrawRoundRectColourExt, 7},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_triangle_colour", F_DrawTriangleColour, 10},
    {"draw_triangle_color", F_DrawTriangleColour, 10},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_circle_colour", F_DrawCircleColour, 6},
    {"draw_circle_color", F_DrawCircleColour, 6},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7},
    {"draw_ellipse_color", F_DrawEllipseColour, 7},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_path", F_DrawPath, 4},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_set_colour", F_DrawSetColour, 1},
    {"draw_set_color", F_DrawSetColour, 1},
    {"draw_get_colour", F_DrawGetColour, 0},
    {"draw_get_color", F_DrawGetColour, 0},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
    {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendModes, 1},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendModes, 0},
    {"draw_getpixel", F_DrawGetPixel, 2},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_colour", F_DrawVertexColour, 4},
    {"draw_vertex_color", F_DrawVertexColour, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
    {"colour_get_red", F_ColourGetRed, 1},
    {"color_get_red", F_ColourGetRed, 1},
    {"colour_get_green", F_ColourGetGreen, 1},
    {"color_get_green", F_ColourGetGreen, 1},
    {"colour_get_blue", F_ColourGetBlue, 1},
    {"color_get_blue", F_ColourGetBlue, 1},
    {"colour_get_hue", F_ColourGetHue, 1},
    {"color_get_hue", F_ColourGetHue, 1},
    {"colour_get_saturation", F_ColourGetSaturation, 1},
    {"color_get_saturation", F_ColourGetSaturation, 1},
    {"colour_get_value", F_ColourGetValue, 1},
    {"color_get_value", F_ColourGetValue, 1},
    {"make_colour_rgb", F_MakeColourRGB, 3},
    {"make_color_rgb", F_MakeColourRGB, 3},
    {"make_colour_hsv", F_MakeColourHSV, 3},
    {"make_color_hsv", F_MakeColourHSV, 3},
    {"merge_colour", F_MergeColour, 3},
    {"merge_color", F_MergeColour, 3},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_get_uvs", F_TextureGetUVs, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    {"texture_global_scale", F_TextureGlobalScale, 1},
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
};

}  // namespace

bool Draw_CornerIdEnabled() { return g_CornerIdMode; }
bool Draw_SwfAntialiasEnabled() { return g_SwfAntialias; }
float Draw_SwfAntialiasLevel() { return g_SwfAntialiasLevel; }
bool Draw_SkeletonBlendModesEnabled() { return s_switches.skeletonBlendModes; }

// Also registers the sprite drawing builtins, so one call at start-up covers both groups.
void Builtins_RegisterGraphics() {
    RegisterRows(kRows);
    Builtins_RegisterGraphicsSprite();
}

void TexturePageEntryUVs(const TexturePageEntry* entry, double uvs[8]) {
    const double whole[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    // The whole-page answer is written first, so the caller's array is filled on every path,
    // including the early return for a null entry.
    std::copy(whole, whole + 8, uvs);
    if (!entry) return;
    const TexturePageEntry e = TexturePageEntry::Read(entry);
    const TextureEntry* page = GR_Texture_Get(e.texture);
    // Pixel positions are multiplied by the reciprocal page size to get coordinates: 64 with a
    // reciprocal of 1/256 gives 0.25. If the page cannot be found the factor is 1, and the
    // positions come out still in pixels.
    const float rw = page ? page->recipWidth : 1.0f, rh = page ? page->recipHeight : 1.0f;
    uvs[0] = double(float(e.sourceX) * rw);
    uvs[1] = double(float(e.sourceY) * rh);
    // The right edge adds the target width, not the source width. With sourceX 64, targetWidth 32
    // and a reciprocal of 1/256 it is 96/256 = 0.375.
    uvs[2] = double(float(e.sourceX + e.targetWidth) * rw);
    uvs[3] = double(float(e.sourceY + e.targetHeight) * rh);
    // These two offsets stay in pixels, unlike the four coordinates before them.
    uvs[4] = double(e.targetX);
    uvs[5] = double(e.targetY);
    // The share of the full width that the entry's source area covers: 48 of 64 gives 0.75. A
    // bounding size of zero gives 1 instead of a division by zero, and the height works the same
    // way.
    uvs[6] = double(e.boundingWidth ? float(e.sourceWidth) / float(e.boundingWidth) : 1.0f);
    uvs[7] = double(e.boundingHeight ? float(e.sourceHeight) / float(e.boundingHeight) : 1.0f);
}

// The two handlers are private to this module, so the layer builtins reach them through these
// function pointers. This must run before a layer query uses them.
void Builtins_InstallTilesetTextures() {
    g_LayerTilesetQueries.texture = F_TilesetGetTexture;
    g_LayerTilesetQueries.uvs = F_TilesetGetUVs;
}

// Assigning a fresh struct puts each switch back to its initialiser, which turns
// skeletonBlendModes off in s_switches.
void DrawSwitches_ResetState() { s_switches = DrawSwitches{}; }
