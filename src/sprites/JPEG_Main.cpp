#include "sprites/JPEG_Main.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csetjmp>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "vm/VM_Errors.h"

namespace {

// Image sizes of the system are 32-bit byte counts.
constexpr uint64_t kMaxPixelBytes = 0x7FFFFFFF;

// ---- GIF ----

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Copies at most what is left; giflib treats a short read as the end of the file.
int GifRead(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    if (length <= 0) return 0;
    const size_t n = std::min(size_t(length), source->size - source->position);
    if (n == 0) return 0;
    std::memcpy(out, source->data + source->position, n);
    source->position += n;
    return int(n);
}

uint8_t* GifFailed(GifFileType* gif, const char* reason) {
    g_DebugConsole->Output("GIF_LoadFromMemory :: %s\n", reason ? reason : "unknown error");
    if (gif) DGifCloseFile(gif, nullptr);
    return nullptr;
}

// ---- JPEG ----

struct JpegJob {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    uint8_t* row;  // one row of samples (C heap)
};

JpegJob* JobOf(j_common_ptr cinfo) {
    // cinfo is the job's first member.
    return reinterpret_cast<JpegJob*>(cinfo);
}

// Fatal errors never return into the library: the message is kept and the decode unwinds to
// the stage that was running.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    JpegJob* job = JobOf(cinfo);
    (*cinfo->err->format_message)(cinfo, job->message);
    std::longjmp(job->jump, 1);
}

void JpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    g_DebugConsole->Output("%s\n", text);
}

void JpegSourceNothing(j_decompress_ptr) {}

// The whole file is in the buffer from the start: asking for more means the data ended early.
boolean JpegFill(j_decompress_ptr cinfo) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return FALSE;
}

void JpegSkip(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* src = cinfo->src;
    if (count <= 0) return;
    const size_t n = std::min(size_t(count), src->bytes_in_buffer);
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
}

// Stage 1: the header and the start of decompression. False on a fatal error (message set) or
// a header that cannot be read (message empty).
bool JpegStart(JpegJob* job, const void* data, size_t size) {
    jpeg_decompress_struct* cinfo = &job->cinfo;
    if (setjmp(job->jump)) return false;
    jpeg_create_decompress(cinfo);
    job->source.next_input_byte = static_cast<const JOCTET*>(data);
    job->source.bytes_in_buffer = size;
    job->source.init_source = JpegSourceNothing;
    job->source.fill_input_buffer = JpegFill;
    job->source.skip_input_data = JpegSkip;
    job->source.resync_to_restart = jpeg_resync_to_restart;
    job->source.term_source = JpegSourceNothing;
    cinfo->src = &job->source;
    int header = jpeg_read_header(cinfo, FALSE);
    while (header == JPEG_HEADER_TABLES_ONLY) header = jpeg_read_header(cinfo, FALSE);
    if (header != JPEG_HEADER_OK) return false;
    jpeg_start_decompress(cinfo);
    if (uint64_t(cinfo->output_width) * cinfo->output_height * 4 > kMaxPixelBytes) {
        std::snprintf(job->message, sizeof job->message, "JPEG image too large (%u x %u)", cinfo->output_width,
                      cinfo->output_height);
        return false;
    }
    job->row = static_cast<uint8_t*>(std::malloc(size_t(cinfo->output_width) * size_t(cinfo->output_components) + 1));
    if (!job->row) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    return true;
}

// Stage 2: every row into `out`, packed by the number of components.
bool JpegReadRows(JpegJob* job, uint8_t* out) {
    jpeg_decompress_struct* cinfo = &job->cinfo;
    if (setjmp(job->jump)) return false;
    const size_t width = cinfo->output_width;
    const int components = cinfo->output_components;
    while (cinfo->output_scanline < cinfo->output_height) {
        uint8_t* dst = out + size_t(cinfo->output_scanline) * width * 4;
        JSAMPROW row = job->row;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) ERREXIT(cinfo, JERR_INPUT_EOF);
        const uint8_t* src = job->row;
        switch (components) {
            case 1:
                for (size_t x = 0; x < width; ++x, dst += 4) {
                    dst[0] = dst[1] = dst[2] = src[x];
                    dst[3] = 255;
                }
                break;
            case 3:
                for (size_t x = 0; x < width; ++x, dst += 4, src += 3) {
                    dst[0] = src[0];
                    dst[1] = src[1];
                    dst[2] = src[2];
                    dst[3] = 255;
                }
                break;
            case 4: std::memcpy(dst, src, width * 4); break;
            default: break;  // other layouts stay zero
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// Frees what a decode holds; with a message, reports it (standard error, then the script error).
uint8_t* JpegEnd(JpegJob* job, uint8_t* pixels, bool failed, bool raise = true) {
    jpeg_destroy_decompress(&job->cinfo);
    std::free(job->row);
    job->row = nullptr;
    if (!failed) return pixels;
    MemFree(pixels);
    if (job->message[0] && !raise) {
        g_DebugConsole->Output("%s\n", job->message);
    } else if (job->message[0]) {
        std::fprintf(stderr, "%s\n", job->message);
        RaiseRuntimeErrorText(job->message);
    }
    return nullptr;
}

}  // namespace

namespace {

// The graphic control of an image: its transparent colour index (-1 none) and disposal method.
void GifControl(const SavedImage& image, int* transparent, int* disposal) {
    *transparent = -1;
    *disposal = 0;
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount == 4) {
            if (block.Bytes[0] & 1) *transparent = block.Bytes[3];
            *disposal = (block.Bytes[0] >> 2) & 7;
        }
    }
}

// Draws one image at its place on a canvas of the logical screen (rows of `stride` pixels);
// what lies outside the screen and indices beyond the colour table leave the canvas as it was. A
// transparent pixel shows what lies below it; over a clear canvas it keeps its colour with alpha 0.
void GifDrawImage(const GifFileType* gif, const SavedImage& image, int transparent, uint8_t* canvas,
                  size_t stride) {
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    if (!map || !image.RasterBits) return;
    const GifImageDesc& desc = image.ImageDesc;
    for (int r = 0; r < desc.Height && desc.Top + r < gif->SHeight; ++r) {
        const int y = desc.Top + r;
        if (y < 0) continue;
        const GifByteType* raster = image.RasterBits + size_t(r) * size_t(desc.Width);
        for (int c = 0; c < desc.Width && desc.Left + c < gif->SWidth; ++c) {
            const int x = desc.Left + c;
            const int index = raster[c];
            if (x < 0 || index >= map->ColorCount) continue;
            uint8_t* out = canvas + (size_t(y) * stride + size_t(x)) * 4;
            if (index == transparent && out[3] != 0) continue;
            out[0] = map->Colors[index].Red;
            out[1] = map->Colors[index].Green;
            out[2] = map->Colors[index].Blue;
            out[3] = index == transparent ? 0 : 255;
        }
    }
}

// Clears an image's rectangle on the canvas to transparent black (disposal 2).
void GifClearRect(const GifFileType* gif, const GifImageDesc& desc, uint8_t* canvas, size_t stride) {
    for (int y = std::max(desc.Top, 0); y < desc.Top + desc.Height && y < gif->SHeight; ++y)
        for (int x = std::max(desc.Left, 0); x < desc.Left + desc.Width && x < gif->SWidth; ++x)
            std::memset(canvas + (size_t(y) * stride + size_t(x)) * 4, 0, 4);
}

// The frames of a GIF composed on its logical screen (each image drawn over what the one before
// left after its disposal), side by side in one block `count` screens wide.
uint8_t* GifDecode(const void* data, size_t size, int32_t* width, int32_t* height, int32_t* count, bool all) {
    GifSource source{static_cast<const uint8_t*>(data), data ? size : 0, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GifRead, &error);
    if (!gif) return GifFailed(nullptr, GifErrorString(error));
    if (DGifSlurp(gif) != GIF_OK) return GifFailed(gif, GifErrorString(gif->Error));
    if (gif->ImageCount < 1 || !gif->SavedImages[0].RasterBits) return GifFailed(gif, GifErrorString(D_GIF_ERR_NO_IMAG_DSCR));
    const int screenWidth = gif->SWidth, screenHeight = gif->SHeight;
    const int frames = all ? gif->ImageCount : 1;
    const uint64_t screenBytes =
        uint64_t(screenWidth > 0 ? screenWidth : 0) * uint64_t(screenHeight > 0 ? screenHeight : 0) * 4;
    if (screenBytes == 0 || screenBytes * uint64_t(frames) > kMaxPixelBytes)
        return GifFailed(gif, "logical screen size out of range");
    auto* pixels = static_cast<uint8_t*>(MemAlloc(screenBytes * uint64_t(frames), MEM_SITE, true));
    // The first frame alone is drawn straight onto its clear screen: no canvas to compose on and
    // copy from (a tiny file may declare a screen of a gigabyte and one small image on it).
    if (frames == 1 && pixels) {
        int transparent, disposal;
        GifControl(gif->SavedImages[0], &transparent, &disposal);
        GifDrawImage(gif, gif->SavedImages[0], transparent, pixels, size_t(screenWidth));
        DGifCloseFile(gif, nullptr);
        *width = screenWidth;
        *height = screenHeight;
        *count = 1;
        return pixels;
    }
    auto* canvas = static_cast<uint8_t*>(MemAlloc(screenBytes, MEM_SITE, true));
    auto* previous = static_cast<uint8_t*>(MemAlloc(screenBytes, MEM_SITE, true));
    if (!pixels || !canvas || !previous) {
        MemFree(pixels);
        MemFree(canvas);
        MemFree(previous);
        return GifFailed(gif, GifErrorString(D_GIF_ERR_NOT_ENOUGH_MEM));
    }
    const size_t stride = size_t(screenWidth);
    const size_t rowBytes = stride * 4;
    for (int i = 0; i < frames; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        int transparent, disposal;
        GifControl(image, &transparent, &disposal);
        if (disposal == 3) std::memcpy(previous, canvas, screenBytes);
        GifDrawImage(gif, image, transparent, canvas, stride);
        for (int y = 0; y < screenHeight; ++y)
            std::memcpy(pixels + (size_t(y) * size_t(frames) + size_t(i)) * rowBytes, canvas + size_t(y) * rowBytes,
                        rowBytes);
        if (disposal == 2) GifClearRect(gif, image.ImageDesc, canvas, stride);
        if (disposal == 3) std::memcpy(canvas, previous, screenBytes);
    }
    MemFree(canvas);
    MemFree(previous);
    DGifCloseFile(gif, nullptr);
    *width = screenWidth;
    *height = screenHeight;
    *count = frames;
    return pixels;
}

}  // namespace

uint8_t* GIF_LoadFromMemory(const void* data, size_t size, int32_t* width, int32_t* height) {
    int32_t count = 0;
    return GifDecode(data, size, width, height, &count, false);
}

uint8_t* GIF_LoadFramesFromMemory(const void* data, size_t size, int32_t* width, int32_t* height, int32_t* count) {
    return GifDecode(data, size, width, height, count, true);
}

namespace {
uint8_t* JpegDecode(const void* data, size_t size, int32_t* width, int32_t* height, bool raise) {
    JpegJob job;
    std::memset(&job, 0, sizeof job);
    job.cinfo.err = jpeg_std_error(&job.errors);
    job.errors.error_exit = JpegErrorExit;
    job.errors.output_message = JpegOutputMessage;
    if (!JpegStart(&job, data, data ? size : 0)) return JpegEnd(&job, nullptr, true, raise);
    const uint64_t bytes = uint64_t(job.cinfo.output_width) * job.cinfo.output_height * 4;
    uint8_t* pixels = nullptr;
    try {
        pixels = static_cast<uint8_t*>(MemAlloc(bytes, MEM_SITE, true));
    } catch (...) {
        JpegEnd(&job, nullptr, false);  // the allocator raised its own error: pass it on
        throw;
    }
    if (!pixels || !JpegReadRows(&job, pixels)) {
        if (!pixels) std::snprintf(job.message, sizeof job.message, "JPEG image: out of memory");
        return JpegEnd(&job, pixels, true, raise);
    }
    *width = int32_t(job.cinfo.output_width);
    *height = int32_t(job.cinfo.output_height);
    return JpegEnd(&job, pixels, false);
}
}  // namespace

uint8_t* JPEG_LoadFromMemory(const void* data, size_t size, int32_t* width, int32_t* height) {
    return JpegDecode(data, size, width, height, true);
}

uint8_t* JPEG_LoadFromMemoryQuiet(const void* data, size_t size, int32_t* width, int32_t* height) {
    return JpegDecode(data, size, width, height, false);
}
