// The GIF writer's builtins of the "Misc.." family (newer-format games only): gif_open starts an
// animation, gif_add_surface appends a surface's pixels as a frame, gif_save writes the file into
// the save area and gif_save_buffer hands the file over as a buffer the script then owns. The
// writer and its table are the image library's; these read the surfaces and report in script
// terms. Main thread only. Prefix held here: gif_*.
#include <bit>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Misc.h"
#include "ds/Buffer_Table.h"
#include "gfx/GR_Surface.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "platform/MemoryManager.h"
#include "sprites/GIF_Writer.h"

namespace {

// Quality 0 maps through the fixed palette; every other code learns a palette per frame.
constexpr int32_t kDefaultQuality = 2;

BUILTIN(F_GifOpen) {
    SetReal(result, -1.0);
    if (argc < 2) {
        RaiseRuntimeError("gif_open: must specify dimensions for gif");
        return;
    }
    const int32_t width = ParamI32(args, argc, 0), height = ParamI32(args, argc, 1);
    const int32_t background = argc > 2 ? Gif_FixedPaletteIndex(uint32_t(ParamI32(args, argc, 2))) : 0;
    SetReal(result, double(GifWriter_Open(width, height, background)));
}

BUILTIN(F_GifAddSurface) {
    SetReal(result, -1.0);
    const int32_t id = ParamI32(args, argc, 0), surface = ParamI32(args, argc, 1), delay = ParamI32(args, argc, 2);
    int32_t x = 0, y = 0, quality = kDefaultQuality;
    if (argc >= 5) {
        x = ParamI32(args, argc, 3);
        y = ParamI32(args, argc, 4);
    }
    if (argc >= 6) quality = ParamI32(args, argc, 5);
    if (!GifWriter_IsOpen(id) || !GR_Surface_Exists(surface)) return;
    const Surface* s = GR_Surface_Get(surface);
    D3DTexture* texture = GR_Texture_GetHandle(s->textureId);
    uint8_t* bytes = texture ? GR_D3D_ReadTexture(texture, 0, 0, s->width, s->height) : nullptr;
    if (!bytes) {
        SetReal(result, 0.0);
        return;
    }
    // The read-back is RGBA bytes: as 32-bit pixels, red in the low byte.
    static_assert(std::endian::native == std::endian::little);
    const GifFrameResult added =
        GifWriter_AddFrame(id, reinterpret_cast<const uint32_t*>(bytes), s->width, s->height, x, y, delay, quality != 0);
    MemFree(bytes);
    if (added == GifFrameResult::TooSmall) {
        RaiseRuntimeError("Gif too small");
        return;
    }
    SetReal(result, 0.0);
}

BUILTIN(F_GifSave) {
    SetReal(result, -1.0);
    const int32_t id = ParamI32(args, argc, 0);
    const char* file = ParamText(args, argc, 1);
    if (!GifWriter_IsOpen(id)) return;
    const int32_t buffer = GifWriter_Finish(id);
    if (buffer < 0) return;
    const bool written = GetBuffer(buffer)->Save(file, 0, -1);
    DeleteBuffer(buffer);
    SetReal(result, written ? 0.0 : -1.0);
}

BUILTIN(F_GifSaveBuffer) {
    SetReal(result, -1.0);
    const int32_t id = ParamI32(args, argc, 0);
    if (GifWriter_IsOpen(id)) SetReal(result, double(GifWriter_Finish(id)));
}

}  // namespace

// Registered before the collector builtins, newer-format games only.
const BuiltinRow kRows[] = {
    {"gif_add_surface", F_GifAddSurface, 3},
    {"gif_save", F_GifSave, 2},
    {"gif_save_buffer", F_GifSaveBuffer, 1},
    {"gif_open", F_GifOpen, -1},
};

void Builtins_RegisterGif() { RegisterRows(kRows); }
