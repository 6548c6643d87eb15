// The surface builtins of the graphics family: scripts create, free, size, target, read and draw
// surfaces; every operation is the graphics front end's, these check arguments and report
// failures in script terms. A surface id that names no surface raises "Trying to use
// non-existing surface." unless a builtin says otherwise. Main thread only. Prefixes held here:
// surface_* and draw_surface*.
#include <cmath>
#include <cstring>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Graphics.h"
#include "debug/Debug.h"
#include "game/Room_Draw.h"
#include "game/RunState.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Surface.h"
#include "gfx/GR_Texture.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "runtime/RValue.h"
#include "sprites/PNG_Writer.h"
#include "sprites/TBitmap.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "world/GameHeader.h"

namespace {

// Both header fields must agree: newerFormat set and debugDisabled zero. The create, free and
// resize builtins ask this before they log, so it affects only messages and never what happens to
// the surface.
bool DebugMessages() { return g_GameHeader.newerFormat && g_GameHeader.debugDisabled == 0; }

// The surface of argument 0, or null after raising.
bool Exists(int32_t id) {
    // Gives only a yes or no. On false the script error has already been raised, so a caller just
    // returns and must not raise a second one.
    if (GR_Surface_Exists(id)) return true;
    RaiseRuntimeError("Trying to use non-existing surface.");
    return false;
}

// Only a width or height of exactly 0 is refused here; other values go to GR_Surface_Create as
// they are. The result is set to 0 before the error is raised, and otherwise it is the id the
// front end returned.
BUILTIN(F_SurfaceCreate) {
    const int32_t w = ParamI32(args, argc, 0), h = ParamI32(args, argc, 1);
    if (w == 0 || h == 0) {
        SetReal(result, 0.0);
        RaiseRuntimeError("Can't create a surface with either a width or height of 0");
        return;
    }
    const int32_t id = GR_Surface_Create(w, h, -1);
    SetReal(result, double(id));
    if (DebugMessages()) Debug_AddMessage(4, "Create %ix%i surface (id %i)", w, h, id);
}

// Reads none of its three arguments: it sets the result to -1 and raises. The row in kRows keeps
// the name known to scripts, so a call ends in this message.
BUILTIN(F_SurfaceCreateExt) {
    SetReal(result, -1.0);
    RaiseRuntimeError("surface_create_ext() not supported");
}

BUILTIN(F_SurfaceFree) {
    const int32_t id = ParamI32(args, argc, 0);
    // A negative id is ignored without an error and without a log message.
    if (id < 0) return;
    // The target check comes before the free, so a surface still bound for drawing is not
    // destroyed under the target stack. The script has to reset the target first.
    if (GR_Surface_IsTarget(id)) {
        RaiseRuntimeError(
            "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
            "stack.");
        return;
    }
    // The surface whose id is held in g_RunGlobals.appSurfaceId is left alive, with no error
    // raised. The message below is logged in either case.
    if (id != int32_t(g_RunGlobals.appSurfaceId)) GR_Surface_Free(id, false);
    if (DebugMessages()) Debug_AddMessage(4, "Free surface (id %i)", id);
}

// Needs both a surface record and a texture id of 0 or more, so a record whose textureId is
// negative reports 0. An unknown id is an ordinary answer here and raises nothing.
BUILTIN(F_SurfaceExists) {
    const Surface* s = GR_Surface_Get(ParamI32(args, argc, 0));
    SetReal(result, s && s->textureId >= 0 ? 1.0 : 0.0);
}

BUILTIN(F_SurfaceResize) {
    // Arguments are read last to first, as in most builtins below. Reading one can convert it and
    // can raise, so the order decides which bad argument is met first; keep it when editing.
    const int32_t h = ParamI32(args, argc, 2), w = ParamI32(args, argc, 1), id = ParamI32(args, argc, 0);
    // The limits are inclusive: 1 and 8192 pass, 0 and 8193 raise. The size is judged before the
    // id, so a bad size on a missing surface reports the size.
    if (w < 1 || w > 8192 || h < 1 || h > 8192) {
        RaiseRuntimeError("Invalid surface dimensions");
        return;
    }
    // This surface is not resized here: the size is handed to Room_RequestAppSurfaceResize. The 1
    // returned means the request was made, since no outcome is looked at.
    if (id == int32_t(g_RunGlobals.appSurfaceId)) {
        Room_RequestAppSurfaceResize(w, h);
        SetReal(result, 1.0);
        return;
    }
    // Checked directly instead of through Exists because this builtin raises its own wording.
    if (!GR_Surface_Exists(id)) {
        RaiseRuntimeError("Surface does not exist");
        return;
    }
    // When the front end declines the resize, the result stays as it was on entry, and nothing is
    // raised or logged here.
    if (!GR_Surface_Resize(id, w, h)) return;
    SetReal(result, 1.0);
    if (DebugMessages()) Debug_AddMessage(4, "Resize surface to %ix%i (id %i)", w, h, id);
}

// Neither size query checks the id first; an unknown one gets whatever the front end returns for
// it.
BUILTIN(F_SurfaceGetWidth) { SetReal(result, double(GR_Surface_GetWidth(ParamI32(args, argc, 0)))); }
BUILTIN(F_SurfaceGetHeight) { SetReal(result, double(GR_Surface_GetHeight(ParamI32(args, argc, 0)))); }

// The plain form is the extended one with slot 0. Failure is reported as a result of 0, and this
// handler raises no error itself.
BUILTIN(F_SurfaceSetTarget) { SetReal(result, GR_Surface_SetTarget(0, ParamI32(args, argc, 0)) ? 1.0 : 0.0); }
// The script passes the slot first and the surface id second, while surface_set_target has the id
// as its argument 0.
BUILTIN(F_SurfaceSetTargetExt) {
    const int32_t id = ParamI32(args, argc, 1), slot = ParamI32(args, argc, 0);
    SetReal(result, GR_Surface_SetTarget(slot, id) ? 1.0 : 0.0);
}
BUILTIN(F_SurfaceGetTarget) { SetReal(result, double(GR_Surface_GetTarget())); }
BUILTIN(F_SurfaceGetTargetExt) { SetReal(result, double(GR_Surface_GetTargetExt(ParamI32(args, argc, 0)))); }
BUILTIN(F_SurfaceResetTarget) { SetReal(result, GR_Surface_ResetTarget() ? 1.0 : 0.0); }

// The script's flag means "disable" but the global holds "enabled", so it is inverted here and
// again in the getter: passing true stores false, and the getter then returns 1. No result is
// written.
BUILTIN(F_SurfaceDepthDisable) { g_SurfaceDepthEnabled = !ParamFlag(args, argc, 0); }
BUILTIN(F_SurfaceGetDepthDisable) { SetReal(result, g_SurfaceDepthEnabled ? 0.0 : 1.0); }

// The pixel's 32-bit value, alpha in the top byte; 0 outside the surface.
uint32_t Pixel(int32_t id, int32_t x, int32_t y) {
    const Surface* s = GR_Surface_Get(id);
    D3DTexture* t = s ? GR_Texture_GetHandle(s->textureId) : nullptr;
    // A non-null t also proves s non-null, which is why s can be read in the same test. Valid
    // coordinates run from 0 to width - 1 and height - 1, so x equal to the width already gives 0.
    if (!t || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0;
    // Reads back a 1 x 1 rectangle into a block that this function owns and must release with
    // MemFree on every path after the null check.
    uint8_t* p = GR_D3D_ReadTexture(t, x, y, 1, 1);
    if (!p) return 0;
    // The first byte becomes the lowest: bytes 10 20 30 FF (hex) give 0xFF302010. Each byte is
    // widened to unsigned before shifting, as a top byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    MemFree(p);
    return v;
}

BUILTIN(F_SurfaceGetPixelExt) {
    const int32_t y = ParamI32(args, argc, 2), x = ParamI32(args, argc, 1), id = ParamI32(args, argc, 0);
    if (!Exists(id)) return;
    // All 32 bits are kept, and a double holds each such value exactly.
    SetReal(result, double(Pixel(id, x, y)));
}
BUILTIN(F_SurfaceGetPixel) {
    const int32_t y = ParamI32(args, argc, 2), x = ParamI32(args, argc, 1), id = ParamI32(args, argc, 0);
    if (!Exists(id)) return;
    // The mask drops the top byte: 0xFF302010 becomes 0x302010, returned as 3153936.
    SetReal(result, double(Pixel(id, x, y) & 0xFFFFFFu));
}

BUILTIN(F_SurfaceGetTexture) {
    const Surface* s = GR_Surface_Get(ParamI32(args, argc, 0));
    // Releases what the result held before its fields are overwritten by hand.
    RValue_Free(&result);
    // The pointer-kind value carries the texture id, not an address. An unknown surface gives -1
    // and raises nothing.
    result.v64 = s ? s->textureId : -1;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

// Draws src's rectangle 1:1 into dest at (x, y), replacing dest's pixels there: blending and the
// depth test are off for the copy (a copy that blended would mix the two surfaces).
void Copy(int32_t dest, int32_t x, int32_t y, int32_t src, int32_t xs, int32_t ys, int32_t ws, int32_t hs) {
    // Both ids are checked before any state changes, so an error leaves the target and render
    // states alone. With both missing, only dest is reported.
    if (!Exists(dest) || !Exists(src)) return;
    // A successful set must be matched by the reset at the end. Returning here is fine because
    // nothing has been pushed yet.
    if (!GR_Surface_SetTarget(0, dest)) return;
    // The caller's render states are saved so that PopState can bring back its blending and depth
    // settings; a return added between the two would leak these settings into later drawing.
    RenderStateManager::PushState();
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 0);
    RenderStateManager::SetRenderState(RS_ZTESTENABLE, 0);
    // Applies the two changed states before the copy, which goes straight to the texture layer.
    RenderStateManager::Flush();
    D3DTexture* to = GR_Texture_GetHandle(GR_Surface_Get(dest)->textureId);
    D3DTexture* from = GR_Texture_GetHandle(GR_Surface_Get(src)->textureId);
    GR_D3D_CopyTextureRect(to, x, y, from, xs, ys, ws, hs);
    RenderStateManager::PopState();
    GR_Surface_ResetTarget();
}

BUILTIN(F_SurfaceCopy) {
    const int32_t src = ParamI32(args, argc, 3), y = ParamI32(args, argc, 2), x = ParamI32(args, argc, 1), dest = ParamI32(args, argc, 0);
    // A missing source is not handled here: it gives a 0 x 0 size, and Copy raises the error
    // before using it.
    const Surface* s = GR_Surface_Get(src);
    Copy(dest, x, y, src, 0, 0, s ? s->width : 0, s ? s->height : 0);
}
BUILTIN(F_SurfaceCopyPart) {
    const int32_t hs = ParamI32(args, argc, 7), ws = ParamI32(args, argc, 6), ys = ParamI32(args, argc, 5), xs = ParamI32(args, argc, 4);
    const int32_t src = ParamI32(args, argc, 3), y = ParamI32(args, argc, 2), x = ParamI32(args, argc, 1), dest = ParamI32(args, argc, 0);
    // The rectangle is passed on as given, with no clipping to either surface here.
    Copy(dest, x, y, src, xs, ys, ws, hs);
}

// Writes the w x h rectangle at (x, y) of the surface as a PNG; the parts outside the texture are
// zero. Nothing is written when the read fails.
void SaveRect(int32_t id, const char* file, int32_t x, int32_t y, int32_t w, int32_t h) {
    TBitmap* pixels = GR_Surface_GetPixels(id, x, y, w, h);
    if (!pixels) return;
    // Row 0's pointer is handed over as the start of the whole image, so the rows must lie one
    // after another in memory.
    if (const uint8_t* rows = pixels->GetScanline(0, nullptr, nullptr)) write_png_file(file, rows, w, h);
    // The bitmap belongs to this function and is deleted even when no row pointer was returned.
    delete pixels;
}

BUILTIN(F_SurfaceSave) {
    const char* file = ParamText(args, argc, 1);
    const int32_t id = ParamI32(args, argc, 0);
    // Must come before the lookup below, whose result is read without a null check.
    if (!Exists(id)) return;
    const Surface* s = GR_Surface_Get(id);
    SaveRect(id, file, 0, 0, s->width, s->height);
}
BUILTIN(F_SurfaceSavePart) {
    const int32_t h = ParamI32(args, argc, 5), w = ParamI32(args, argc, 4), y = ParamI32(args, argc, 3), x = ParamI32(args, argc, 2);
    const char* file = ParamText(args, argc, 1);
    const int32_t id = ParamI32(args, argc, 0);
    if (!Exists(id)) return;
    SaveRect(id, file, x, y, w, h);
}

// ---- drawing ----

BUILTIN(F_DrawSurface) {
    const float y = ParamF32(args, argc, 2), x = ParamF32(args, argc, 1);
    const int32_t id = ParamI32(args, argc, 0);
    if (Exists(id)) GR_Surface_Draw(id, x, y);
}
BUILTIN(F_DrawSurfaceExt) {
    const float alpha = ParamF32(args, argc, 7);
    const uint32_t colour = ParamColour(args, argc, 6);
    const float angle = ParamF32(args, argc, 5), ys = ParamF32(args, argc, 4), xs = ParamF32(args, argc, 3);
    const float y = ParamF32(args, argc, 2), x = ParamF32(args, argc, 1);
    const int32_t id = ParamI32(args, argc, 0);
    if (Exists(id)) GR_Surface_DrawExt(id, x, y, xs, ys, angle, colour, alpha);
}
BUILTIN(F_DrawSurfaceStretched) {
    const float h = ParamF32(args, argc, 4), w = ParamF32(args, argc, 3), y = ParamF32(args, argc, 2), x = ParamF32(args, argc, 1);
    const int32_t id = ParamI32(args, argc, 0);
    // w and h are the drawn size, not scale factors. The plain form supplies colour 0xFFFFFF and
    // the current drawing alpha, which the extended form takes from the script.
    if (Exists(id)) GR_Surface_DrawStretched(id, x, y, w, h, 0xFFFFFF, GR_GetAlpha());
}
BUILTIN(F_DrawSurfaceStretchedExt) {
    const float alpha = ParamF32(args, argc, 6);
    const uint32_t colour = ParamColour(args, argc, 5);
    const float h = ParamF32(args, argc, 4), w = ParamF32(args, argc, 3), y = ParamF32(args, argc, 2), x = ParamF32(args, argc, 1);
    const int32_t id = ParamI32(args, argc, 0);
    if (Exists(id)) GR_Surface_DrawStretched(id, x, y, w, h, colour, alpha);
}
// Unlike the draw builtins above, neither part form calls Exists; the id goes straight to
// GR_Surface_DrawPart. This one fixes both scales at 1.
BUILTIN(F_DrawSurfacePart) {
    const float y = ParamF32(args, argc, 6), x = ParamF32(args, argc, 5), h = ParamF32(args, argc, 4), w = ParamF32(args, argc, 3);
    const float top = ParamF32(args, argc, 2), left = ParamF32(args, argc, 1);
    GR_Surface_DrawPart(ParamI32(args, argc, 0), left, top, w, h, x, y, 1.0f, 1.0f, 0xFFFFFF, GR_GetAlpha());
}
BUILTIN(F_DrawSurfacePartExt) {
    const float alpha = ParamF32(args, argc, 10);
    const uint32_t colour = ParamColour(args, argc, 9);
    const float ys = ParamF32(args, argc, 8), xs = ParamF32(args, argc, 7), y = ParamF32(args, argc, 6), x = ParamF32(args, argc, 5);
    const float h = ParamF32(args, argc, 4), w = ParamF32(args, argc, 3), top = ParamF32(args, argc, 2), left = ParamF32(args, argc, 1);
    GR_Surface_DrawPart(ParamI32(args, argc, 0), left, top, w, h, x, y, xs, ys, colour, alpha);
}
BUILTIN(F_DrawSurfaceGeneral) {
    const float alpha = ParamF32(args, argc, 14);
    // The four colours are read from c4 down to c1 but passed on in script order, c1 first.
    const uint32_t c4 = ParamColour(args, argc, 13), c3 = ParamColour(args, argc, 12), c2 = ParamColour(args, argc, 11), c1 = ParamColour(args, argc, 10);
    const float angle = ParamF32(args, argc, 9), ys = ParamF32(args, argc, 8), xs = ParamF32(args, argc, 7);
    const float y = ParamF32(args, argc, 6), x = ParamF32(args, argc, 5), h = ParamF32(args, argc, 4), w = ParamF32(args, argc, 3);
    const float top = ParamF32(args, argc, 2), left = ParamF32(args, argc, 1);
    const int32_t id = ParamI32(args, argc, 0);
    if (Exists(id)) GR_Surface_DrawGeneral(id, left, top, w, h, x, y, xs, ys, angle, c1, c2, c3, c4, alpha);
}
void Tiled(int32_t id, float x, float y, float xs, float ys, uint32_t colour, float alpha) {
    const CRoom* room = g_CurrentRoom;
    // With no current room the call does nothing, and since that is tested first, even a bad id
    // raises no error then. The room's size is needed below as the extent to tile.
    if (!room || !Exists(id)) return;
    GR_Surface_DrawTiled(id, x, y, xs, ys, true, true, 0.0f, 0.0f, float(room->width), float(room->height), colour,
                         alpha);
}
BUILTIN(F_DrawSurfaceTiled) {
    const float y = ParamF32(args, argc, 2), x = ParamF32(args, argc, 1);
    Tiled(ParamI32(args, argc, 0), x, y, 1.0f, 1.0f, 0xFFFFFF, GR_GetAlpha());
}
BUILTIN(F_DrawSurfaceTiledExt) {
    const float alpha = ParamF32(args, argc, 6);
    const uint32_t colour = ParamColour(args, argc, 5);
    const float ys = ParamF32(args, argc, 4), xs = ParamF32(args, argc, 3), y = ParamF32(args, argc, 2), x = ParamF32(args, argc, 1);
    Tiled(ParamI32(args, argc, 0), x, y, xs, ys, colour, alpha);
}

}  // namespace

// The number is the argument count and should stay one above the highest index the handler reads:
// draw_surface_general reads 0 to 14 and has 15. A const at file scope is private to its file, so
// other families can also use the name kRows.
const BuiltinRow kRows[] = {
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_get_target", F_SurfaceGetTarget, 0},
    {"surface_get_target_ext", F_SurfaceGetTargetExt, 1},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"surface_depth_disable", F_SurfaceDepthDisable, 1},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0},
    {"surface_getpixel", F_SurfaceGetPixel, 3},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
};

// Only the plain rows are registered; unlike the string family, no surface builtin is given an
// inline kernel here.
void Builtins_RegisterSurface() { RegisterRows(kRows); }
