#include "sprites/PNG_Main.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/Console.h"

// libpng reports errors by long-jumping back to the setjmp of the running stage. The functions
// that hold a setjmp keep no object with a destructor alive across library calls, and every
// allocation of a context hangs off the context, so a jump loses nothing.
struct PNGDecoder {
    bool error = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    int32_t width = 0;
    int32_t height = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    uint8_t* pixels = nullptr;  // C heap, as libpng's row pointers are
    uint8_t** rows = nullptr;
    PNGDecoder* older = nullptr;  // a context of an earlier call, still held
};

PNGDecoder* g_PNGDecoder = nullptr;

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Image sizes of the system are 32-bit byte counts.
constexpr uint64_t kMaxPixelBytes = 0x7FFFFFFF;

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Never copies beyond the data: a short file is an error of its format.
void PngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* d = static_cast<PNGDecoder*>(png_get_io_ptr(png));
    if (length > d->size - d->position) png_error(png, "unexpected end of data");
    std::memcpy(out, d->data + d->position, length);
    d->position += length;
}

PNGDecoder* NewContext(const void* data, size_t size) {
    auto* d = new PNGDecoder();
    d->data = static_cast<const uint8_t*>(data);
    d->size = data ? size : 0;
    return d;
}

void DestroyContext(PNGDecoder* d) {
    if (d->png) png_destroy_read_struct(&d->png, d->info ? &d->info : nullptr, d->endInfo ? &d->endInfo : nullptr);
    std::free(d->rows);
    std::free(d->pixels);
    delete d;
}

bool HasSignature(const PNGDecoder* d) {
    if (d->size < sizeof kSignature || std::memcmp(d->data, kSignature, sizeof kSignature) != 0) {
        g_DebugConsole->Output("Not a PNG\n");
        return false;
    }
    return true;
}

bool CreateStructures(PNGDecoder* d) {
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, d, PngError, PngWarning);
    if (!d->png) return false;
    d->info = png_create_info_struct(d->png);
    d->endInfo = png_create_info_struct(d->png);
    return d->info && d->endInfo;
}

// Reads the header and asks for the transformations that give 8-bit red, green, blue, alpha
// whatever the file holds. Called under the caller's setjmp.
void ReadHeaderAndTransforms(PNGDecoder* d) {
    png_structp png = d->png;
    png_infop info = d->info;
    d->position = sizeof kSignature;
    png_set_read_fn(png, d, PngRead);
    png_set_sig_bytes(png, sizeof kSignature);
    png_read_info(png, info);

    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    // Only a palette's transparency becomes alpha; grey and RGB images with a transparency
    // chunk decode opaque.
    const bool paletteAlpha = colourType == PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS) &&
                              [&] {
                                  png_bytep alphas = nullptr;
                                  int count = 0;
                                  png_get_tRNS(png, info, &alphas, &count, nullptr);
                                  return count > 0;
                              }();
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if ((colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_PALETTE) &&
        !paletteAlpha) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    d->width = int32_t(png_get_image_width(png, info));
    d->height = int32_t(png_get_image_height(png, info));
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Callers read 4 bytes per pixel: deeper and shallower samples become 8 bits.
    if (bitDepth == 16) png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const uint64_t bytes = uint64_t(png_get_image_width(png, info)) * png_get_image_height(png, info) * 4;
    if (png_get_rowbytes(png, info) != size_t(png_get_image_width(png, info)) * 4 || bytes > kMaxPixelBytes) {
        png_error(png, "unsupported layout");
    }
}

void Failed(PNGDecoder* d) {
    if (d->png) png_destroy_read_struct(&d->png, d->info ? &d->info : nullptr, d->endInfo ? &d->endInfo : nullptr);
    d->png = nullptr;
    d->info = d->endInfo = nullptr;
    d->error = true;
    g_DebugConsole->Output("ReadPNG :: a PNG error occured\n");
}

}  // namespace

bool ReadPNG(PNGDecoder* d) {
    if (!HasSignature(d)) return false;
    if (!CreateStructures(d)) {
        Failed(d);
        return false;
    }
    if (setjmp(png_jmpbuf(d->png))) {
        Failed(d);
        return false;
    }
    ReadHeaderAndTransforms(d);
    const size_t stride = size_t(d->width) * 4;
    d->pixels = static_cast<uint8_t*>(std::malloc(stride * size_t(d->height)));
    d->rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * size_t(d->height)));
    if (!d->pixels || !d->rows) png_error(d->png, "out of memory");
    for (int32_t y = 0; y < d->height; ++y) d->rows[y] = d->pixels + size_t(y) * stride;
    png_read_image(d->png, d->rows);
    png_read_end(d->png, d->endInfo);
    return true;
}

int32_t g_TextureGlobalScale = 1;

uint8_t* PNG_LoadFromMemory(const void* data, size_t size, int32_t* width, int32_t* height, bool applyScale) {
    const int32_t scale = g_TextureGlobalScale;
    PNGDecoder* d = NewContext(data, size);
    if (!ReadPNG(d)) {
        DestroyContext(d);
        *width = *height = -1;
        return nullptr;
    }
    for (uint32_t count = applyScale ? uint32_t(scale) : 1u; count >= 2 && d->width >= 2 && d->height >= 2; count /= 2) {
        PNG_HalveImage(d->pixels, &d->width, &d->height);
    }
    d->older = g_PNGDecoder;
    g_PNGDecoder = d;
    *width = d->width;
    *height = d->height;
    return d->pixels;
}

bool PNG_GetDimensions(const void* data, size_t size, int32_t* width, int32_t* height) {
    PNGDecoder* d = NewContext(data, size);
    bool ok = HasSignature(d);
    if (ok && !CreateStructures(d)) {
        Failed(d);
        ok = false;
    }
    if (ok) {
        if (setjmp(png_jmpbuf(d->png))) {
            Failed(d);
            DestroyContext(d);
            *width = *height = -1;
            return false;
        }
        ReadHeaderAndTransforms(d);
    }
    *width = ok ? d->width : -1;
    *height = ok ? d->height : -1;
    DestroyContext(d);
    return ok;
}

void PNG_FreeDecoder() {
    while (PNGDecoder* d = g_PNGDecoder) {
        g_PNGDecoder = d->older;
        DestroyContext(d);
    }
}

void PNG_HalveImage(uint8_t* pixels, int32_t* width, int32_t* height) {
    const int32_t w = *width, h = *height;
    const int32_t nw = w / 2, nh = h / 2;
    if (nw < 1 || nh < 1) return;
    // 16.16 steps; 64-bit so that wide images cannot overflow into wrong rows.
    const int64_t stepX = int64_t(w) * 65536 / nw, stepY = int64_t(h) * 65536 / nh;
    const size_t stride = size_t(w) * 4;
    uint8_t* out = pixels;
    for (int32_t y = 0; y < nh; ++y) {
        const size_t sy = size_t((y * stepY) >> 16);
        const uint8_t* row0 = pixels + sy * stride;
        const uint8_t* row1 = row0 + stride;
        for (int32_t x = 0; x < nw; ++x) {
            const size_t sx = size_t((x * stepX) >> 16) * 4;
            for (int c = 0; c < 4; ++c) {
                *out++ = uint8_t((unsigned(row0[sx + c]) + row0[sx + 4 + c] + row1[sx + c] + row1[sx + 4 + c]) / 4);
            }
        }
    }
    *width = nw;
    *height = nh;
}
