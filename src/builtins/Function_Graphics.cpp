// The drawing state and shape builtins: draw colour and alpha, circle precision, the drawing
// switches, untextured shapes, clears, paths and the back-buffer pixel read. Each handler reads
// its arguments and hands them to the graphics front end, which holds every value these change.
// A colour argument keeps only its low 24 bits; the front end puts the draw alpha over it.
// Main thread only.
#include "builtins/Function_Graphics.h"

#include <algorithm>
#include <cmath>

#include "builtins/BuiltinArgs.h"
#include "game/RunState.h"
#include "gfx/Font.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Quad.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "io/Graphics_WindowM.h"
#include "platform/MemoryManager.h"
#include "io/ViewPorts.h"
#include "motion/Path_Class.h"
#include "motion/Path_Registry.h"
#include "builtins/Function_Layer.h"
#include "platform/Colour.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "sprites/PNG_Writer.h"
#include "sprites/Background.h"
#include "sprites/Sprite_Main.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

// Switches the drawing of vector and skeletal sprites reads.
struct DrawSwitches {
    bool swfAntialias = false;
    float swfAntialiasLevel = 1.0f;
    bool skeletonBlendModes = false;
};
DrawSwitches s_switches;

#define HANDLER(name) void name(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
#define UNUSED_HANDLER_ARGS \
    (void)result;           \
    (void)self

// ---- state ----

HANDLER(F_DrawSetColour) {
    UNUSED_HANDLER_ARGS;
    GR_SetColour(Col(args, argc, 0) | GR_GetAlphaByte() << 24);
}
HANDLER(F_DrawGetColour) {
    UNUSED_HANDLER_ARGS;
    (void)argc, (void)args;
    RValue_SetReal(&result, double(GR_GetColour() & 0xFFFFFFu));
}
HANDLER(F_DrawSetAlpha) {
    UNUSED_HANDLER_ARGS;
    GR_SetAlpha(F32(args, argc, 0));
}
HANDLER(F_DrawGetAlpha) {
    UNUSED_HANDLER_ARGS;
    (void)argc, (void)args;
    RValue_SetReal(&result, double(float(GR_GetAlphaByte()) / 255.0f));
}
HANDLER(F_DrawSetCirclePrecision) {
    UNUSED_HANDLER_ARGS;
    GR_SetCirclePrecision(I32(args, argc, 0));
}
HANDLER(F_DrawGetCirclePrecision) {
    UNUSED_HANDLER_ARGS;
    (void)argc, (void)args;
    RValue_SetReal(&result, double(GR_GetCirclePrecision()));
}
HANDLER(F_DrawEnableDrawEvent) {
    UNUSED_HANDLER_ARGS;
    g_RunGlobals.automaticDrawing = Flag(args, argc, 0) ? 1 : 0;
}
HANDLER(F_ShaderEnableCornerId) {
    UNUSED_HANDLER_ARGS;
    // The quad routines read the switch themselves: sprite and text quads take the corner ids.
    g_CornerIdMode = Flag(args, argc, 0);
}
HANDLER(F_DrawEnableSwfAA) {
    UNUSED_HANDLER_ARGS;
    s_switches.swfAntialias = Flag(args, argc, 0);
}
HANDLER(F_DrawSetSwfAALevel) {
    UNUSED_HANDLER_ARGS;
    const float level = F32(args, argc, 0);
    s_switches.swfAntialiasLevel = level < 0.0f ? 0.0f : level > 1.0f ? 1.0f : level;
}
HANDLER(F_DrawGetSwfAALevel) {
    UNUSED_HANDLER_ARGS;
    (void)argc, (void)args;
    RValue_SetReal(&result, double(s_switches.swfAntialiasLevel));
}
HANDLER(F_DrawEnableSkeletonBlendModes) {
    UNUSED_HANDLER_ARGS;
    s_switches.skeletonBlendModes = Flag(args, argc, 0);
    RValue_SetReal(&result, -1.0);
}
HANDLER(F_DrawGetEnableSkeletonBlendModes) {
    UNUSED_HANDLER_ARGS;
    (void)argc, (void)args;
    RValue_SetReal(&result, s_switches.skeletonBlendModes ? 1.0 : 0.0);
}

// The back-buffer pixel under a room position of the view being drawn, alpha in the top byte.
uint32_t PixelAt(const RValue* args, int argc) {
    const float x = F32(args, argc, 0);
    const float y = F32(args, argc, 1);
    int32_t wx = 0, wy = 0;
    ViewPort_RoomToWindow(g_RunGlobals.currentView, x, y, &wx, &wy);
    return GR_Draw_GetPixel(wx, wy);
}
HANDLER(F_DrawGetPixel) {
    UNUSED_HANDLER_ARGS;
    RValue_SetReal(&result, double(PixelAt(args, argc) & 0xFFFFFFu));
}
HANDLER(F_DrawGetPixelExt) {
    UNUSED_HANDLER_ARGS;
    RValue_SetReal(&result, double(PixelAt(args, argc)));
}

// ---- shapes ----

HANDLER(F_DrawPoint) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_Point(F32(args, argc, 0), F32(args, argc, 1));
}
HANDLER(F_DrawPointColour) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_PointColour(F32(args, argc, 0), F32(args, argc, 1), Col(args, argc, 2));
}
HANDLER(F_DrawLine) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_Line(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3));
}
HANDLER(F_DrawLineColour) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_LineColour(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                       Col(args, argc, 4), Col(args, argc, 5));
}
HANDLER(F_DrawLineWidth) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_LineWidth(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                      F32(args, argc, 4));
}
HANDLER(F_DrawLineWidthColour) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_LineWidthColour(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                            F32(args, argc, 4), Col(args, argc, 5), Col(args, argc, 6));
}
HANDLER(F_DrawRectangle) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_Rectangle(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                      Flag(args, argc, 4));
}
HANDLER(F_DrawRectangleColour) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_RectangleColour(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                            Col(args, argc, 4), Col(args, argc, 5), Col(args, argc, 6), Col(args, argc, 7),
                            Flag(args, argc, 8));
}
constexpr float kRoundRadius = 10.0f;
HANDLER(F_DrawRoundRect) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_RoundRect(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3), kRoundRadius,
                      kRoundRadius, Flag(args, argc, 4));
}
// The outline argument of this one is a real: any value above 0 outlines.
HANDLER(F_DrawRoundRectExt) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_RoundRect(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                      F32(args, argc, 4), F32(args, argc, 5), F32(args, argc, 6) > 0.0f);
}
HANDLER(F_DrawRoundRectColour) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_RoundRectColour(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                            kRoundRadius, kRoundRadius, Col(args, argc, 4), Col(args, argc, 5), Flag(args, argc, 6));
}
HANDLER(F_DrawRoundRectColourExt) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_RoundRectColour(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                            F32(args, argc, 4), F32(args, argc, 5), Col(args, argc, 6), Col(args, argc, 7),
                            Flag(args, argc, 8));
}
HANDLER(F_DrawTriangle) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_Triangle(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                     F32(args, argc, 4), F32(args, argc, 5), F32(args, argc, 6) > 0.0f);
}
HANDLER(F_DrawTriangleColour) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_TriangleColour(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                           F32(args, argc, 4), F32(args, argc, 5), Col(args, argc, 6), Col(args, argc, 7),
                           Col(args, argc, 8), Flag(args, argc, 9));
}
HANDLER(F_DrawCircle) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_Circle(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), Flag(args, argc, 3));
}
HANDLER(F_DrawCircleColour) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_CircleColour(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), Col(args, argc, 3),
                         Col(args, argc, 4), Flag(args, argc, 5));
}
HANDLER(F_DrawEllipse) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_Ellipse(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                    Flag(args, argc, 4));
}
HANDLER(F_DrawEllipseColour) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_EllipseColour(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                          Col(args, argc, 4), Col(args, argc, 5), Flag(args, argc, 6));
}
HANDLER(F_DrawArrow) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_Arrow(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                  F32(args, argc, 4));
}
HANDLER(F_DrawButton) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_Button(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                   Flag(args, argc, 4));
}
HANDLER(F_DrawHealthbar) {
    UNUSED_HANDLER_ARGS;
    const float x1 = F32(args, argc, 0), y1 = F32(args, argc, 1), x2 = F32(args, argc, 2), y2 = F32(args, argc, 3);
    const float amount = F32(args, argc, 4);
    const uint32_t back = Col(args, argc, 5), minimum = Col(args, argc, 6), maximum = Col(args, argc, 7);
    const int32_t direction = I32(args, argc, 8);
    const bool showBack = Flag(args, argc, 9), showBorder = Flag(args, argc, 10);
    GR_Draw_Healthbar(x1, y1, x2, y2, amount, back, minimum, MergeColour(minimum, maximum, 0.5f), maximum, direction,
                      showBack, showBorder);
}
HANDLER(F_DrawPath) {
    UNUSED_HANDLER_ARGS;
    CPath* path = PathTable_Get(I32(args, argc, 0));
    if (!path) {
        RaiseRuntimeError("Trying to drawn non-existing path.");
        return;
    }
    path->Draw(F32(args, argc, 1), F32(args, argc, 2), Flag(args, argc, 3));
}
HANDLER(F_DrawClear) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_Clear(Col(args, argc, 0) | 0xFF000000u);
}
HANDLER(F_DrawClearAlpha) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_ClearAlpha(Col(args, argc, 0), F32(args, argc, 1));
}

// ---- primitives ----

// A script value as a primitive's texture. Numbers are texture ids only. A pointer value holds a
// texture id when it is -1 or within the texture table, else a texture page entry; the entry is
// used only when a sprite frame, a background or a font owns it, so no script number is ever
// followed as an address. Nothing else is a texture: "Illegal texture supplied.".
TexturePageEntry* KnownPageEntry(const void* pointer) {
    if (Sprite_IsPageEntry(pointer) || Background_IsPageEntry(pointer))
        return static_cast<TexturePageEntry*>(const_cast<void*>(pointer));
    for (int32_t i = 0; i < Font_Count(); ++i)
        if (const CFontQV* font = Font_Get(i); font && font->GetTexturePage() == pointer) return font->GetTexturePage();
    return nullptr;
}

}  // namespace

TextureValue ReadTextureArg(const RValue* args, int argc, int i) {
    const RValue* v = Arg(args, argc, i);
    TextureValue t;
    if (v->kind != VALUE_PTR) {
        t.id = ArgAsInt32(v, 0);
        t.valid = true;
        return t;
    }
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

HANDLER(F_DrawPrimitiveBegin) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_PrimitiveBegin(I32(args, argc, 0), -1);
}
HANDLER(F_DrawPrimitiveBeginTexture) {
    UNUSED_HANDLER_ARGS;
    const int32_t kind = I32(args, argc, 0);
    const TextureValue t = ReadTextureArg(args, argc, 1);
    if (t.entry) {
        GR_Draw_PrimitiveBegin(kind, t.entry);
        return;
    }
    GR_Draw_PrimitiveBegin(kind, t.id);
    if (!t.valid) RaiseRuntimeError("Illegal texture supplied.");
}
HANDLER(F_DrawVertex) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_Vertex(F32(args, argc, 0), F32(args, argc, 1));
}
HANDLER(F_DrawVertexColour) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_VertexColour(F32(args, argc, 0), F32(args, argc, 1), Col(args, argc, 2), F32(args, argc, 3));
}
HANDLER(F_DrawVertexTexture) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_VertexTexture(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3));
}
HANDLER(F_DrawVertexTextureColour) {
    UNUSED_HANDLER_ARGS;
    GR_Draw_VertexTextureColour(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2), F32(args, argc, 3),
                                Col(args, argc, 4), F32(args, argc, 5));
}
HANDLER(F_DrawPrimitiveEnd) {
    UNUSED_HANDLER_ARGS;
    (void)argc, (void)args;
    GR_Draw_PrimitiveEnd();
}

// ---- colours ----

HANDLER(F_ColourGetRed) {
    UNUSED_HANDLER_ARGS;
    RValue_SetReal(&result, double(uint32_t(I32(args, argc, 0)) & 0xFFu));
}
HANDLER(F_ColourGetGreen) {
    UNUSED_HANDLER_ARGS;
    RValue_SetReal(&result, double(uint32_t(I32(args, argc, 0)) >> 8 & 0xFFu));
}
HANDLER(F_ColourGetBlue) {
    UNUSED_HANDLER_ARGS;
    RValue_SetReal(&result, double(uint32_t(I32(args, argc, 0)) >> 16 & 0xFFu));
}
HANDLER(F_ColourGetHue) {
    UNUSED_HANDLER_ARGS;
    RValue_SetReal(&result, double(ColourToHSV(uint32_t(I32(args, argc, 0))).h));
}
HANDLER(F_ColourGetSaturation) {
    UNUSED_HANDLER_ARGS;
    RValue_SetReal(&result, double(ColourToHSV(uint32_t(I32(args, argc, 0))).s));
}
HANDLER(F_ColourGetValue) {
    UNUSED_HANDLER_ARGS;
    RValue_SetReal(&result, double(ColourToHSV(uint32_t(I32(args, argc, 0))).v));
}
// Not clamped or masked: an overflowing red reaches the green byte.
HANDLER(F_MakeColourRGB) {
    UNUSED_HANDLER_ARGS;
    const double r = I32(args, argc, 0), g = I32(args, argc, 1), b = I32(args, argc, 2);
    RValue_SetReal(&result, r + g * 256.0 + b * 65536.0);
}
HANDLER(F_MakeColourHSV) {
    UNUSED_HANDLER_ARGS;
    const HSV hsv = MakeHSV(F32(args, argc, 0), F32(args, argc, 1), F32(args, argc, 2));
    RValue_SetReal(&result, double(HSVToColour(hsv)));
}
HANDLER(F_MergeColour) {
    UNUSED_HANDLER_ARGS;
    const uint32_t a = uint32_t(I32(args, argc, 0)), b = uint32_t(I32(args, argc, 1));
    RValue_SetReal(&result, double(MergeColour(a, b, F32(args, argc, 2))));
}

// ---- textures ----

HANDLER(F_TextureGetWidth) {
    UNUSED_HANDLER_ARGS;
    const TextureValue t = ReadTextureArg(args, argc, 0);
    RValue_SetReal(&result, t.valid && !t.entry ? double(GR_Texture_GetWidth(t.id)) : 1.0);
}
HANDLER(F_TextureGetHeight) {
    UNUSED_HANDLER_ARGS;
    const TextureValue t = ReadTextureArg(args, argc, 0);
    RValue_SetReal(&result, t.valid && !t.entry ? double(GR_Texture_GetHeight(t.id)) : 1.0);
}
void TextureUVs(RValue& result, const TextureValue& t) {
    double uvs[8];
    TexturePageEntryUVs(t.entry, uvs);
    CreateRealArray(&result, 8, uvs);
}
HANDLER(F_TextureGetUVs) {
    UNUSED_HANDLER_ARGS;
    TextureUVs(result, ReadTextureArg(args, argc, 0));
}

// A tile set's texture: its page entry (as a pointer value) or, without one, its texture id.
const CBackground* Tileset(const RValue* args, int argc) {
    const CBackground* b = Background_Get(I32(args, argc, 0));
    if (!b) RaiseRuntimeError("Trying to get texture from non-existing background.");
    return b;
}
HANDLER(F_TilesetGetTexture) {
    UNUSED_HANDLER_ARGS;
    const CBackground* b = Tileset(args, argc);
    if (!b) return;
    RValue_Free(&result);
    if (b->GetTexturePage()) {
        result.ptr = b->GetTexturePage();
        result.flags = 0;
        result.kind = VALUE_PTR;
    } else {
        RValue_SetReal(&result, double(b->GetTextureId()));
    }
}
HANDLER(F_TilesetGetUVs) {
    UNUSED_HANDLER_ARGS;
    const CBackground* b = Tileset(args, argc);
    if (!b) return;
    TextureValue t;
    t.valid = true;
    t.entry = b->GetTexturePage();
    t.id = b->GetTextureId();
    TextureUVs(result, t);
}
// Textures stay resident on this platform: the value is read (so a wrong kind still raises) and
// nothing more is done.
HANDLER(F_TexturePreload) {
    UNUSED_HANDLER_ARGS;
    (void)ReadTextureArg(args, argc, 0);
}
HANDLER(F_TextureSetPriority) {
    UNUSED_HANDLER_ARGS;
    (void)ReadTextureArg(args, argc, 0);
    (void)I32(args, argc, 1);
}
HANDLER(F_TextureGlobalScale) {
    UNUSED_HANDLER_ARGS;
    const int32_t scale = I32(args, argc, 0);
    if (scale < 1 || (scale & (scale - 1)) != 0) {
        RaiseRuntimeError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    GR_Texture_SetGlobalScale(scale);
}

// ---- screen capture ----

// The back buffer's rectangle as an opaque PNG in the save area; nothing when it cannot be read.
void SaveScreenRect(const char* file, int32_t x, int32_t y, int32_t w, int32_t h) {
    uint8_t* pixels = GR_D3D_ReadScreen(0, 0, x, y, w, h);
    if (!pixels) return;
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) pixels[i * 4 + 3] = 0xFF;
    write_png_file(file, pixels, w, h);
    MemFree(pixels);
}
HANDLER(F_ScreenSave) {
    UNUSED_HANDLER_ARGS;
    const char* file = ArgAsString(Arg(args, argc, 0), 0);
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
    if (x2 > x1 && y2 > y1) SaveScreenRect(file, x1, y1, x2 - x1, y2 - y1);
}
HANDLER(F_ScreenSavePart) {
    UNUSED_HANDLER_ARGS;
    const char* file = ArgAsString(Arg(args, argc, 0), 0);
    int32_t x = I32(args, argc, 1), y = I32(args, argc, 2), w = I32(args, argc, 3), h = I32(args, argc, 4);
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    if (w > Window_GetWidth() - x) w = Window_GetWidth() - x;
    if (h > Window_GetHeight() - y) h = Window_GetHeight() - y;
    if (w < 1 || h < 1) return;
    SaveScreenRect(file, x, y, w, h);
}

#undef HANDLER
#undef UNUSED_HANDLER_ARGS

const BuiltinRow kShapeAndStateBuiltins[] = {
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
bool Draw_SwfAntialiasEnabled() { return s_switches.swfAntialias; }
float Draw_SwfAntialiasLevel() { return s_switches.swfAntialiasLevel; }
bool Draw_SkeletonBlendModesEnabled() { return s_switches.skeletonBlendModes; }

void InitGraphicsFunctions() {
    RegisterBuiltinRows(kShapeAndStateBuiltins);
    Graphics_RegisterSpriteBuiltins();
}

void TexturePageEntryUVs(const TexturePageEntry* entry, double uvs[8]) {
    const double whole[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    std::copy(whole, whole + 8, uvs);
    if (!entry) return;
    const TexturePageEntry e = TexturePageEntry::Read(entry);
    const TextureEntry* page = GR_Texture_Get(e.texture);
    const float rw = page ? page->recipWidth : 1.0f, rh = page ? page->recipHeight : 1.0f;
    uvs[0] = double(float(e.sourceX) * rw);
    uvs[1] = double(float(e.sourceY) * rh);
    uvs[2] = double(float(e.sourceX + e.targetWidth) * rw);
    uvs[3] = double(float(e.sourceY + e.targetHeight) * rh);
    uvs[4] = double(e.targetX);
    uvs[5] = double(e.targetY);
    uvs[6] = double(e.boundingWidth ? float(e.sourceWidth) / float(e.boundingWidth) : 1.0f);
    uvs[7] = double(e.boundingHeight ? float(e.sourceHeight) / float(e.boundingHeight) : 1.0f);
}

void Builtins_InstallTilesetTextures() {
    g_LayerTilesetQueries.texture = F_TilesetGetTexture;
    g_LayerTilesetQueries.uvs = F_TilesetGetUVs;
}
