// Textures and render targets over GL. A record reaches the GPU lazily (first bind, prefetch or
// target use); its GL objects carry the context generation they were made in, so a lost context
// makes every copy stale at once and the next use makes it again. Render targets draw through a
// framebuffer of their own (a multisampled renderbuffer when anti-aliasing is on, resolved into
// the texture by a blit); rows stay top first as everywhere in this back end (README.md).
#include "gfx/Effects.h"
#include "gfx/gl/GR_D3D_Texture.h"

#include "platform/Bytes.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "gfx/RenderStateManager.h"
#include "gfx/gl/GL_Internal.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_States.h"
#include "platform/Console.h"
#include "platform/EmbeddedImages.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "sprites/PNG_Main.h"
#include "vm/VM_Errors.h"

// Optional hook. When set, it tells GR_D3D_FreeTexture that a blob lies inside the data file and
// must not be freed on its own.
bool (*g_TextureBlobInDataFile)(const void* pointer) = nullptr;

namespace {

constexpr int kStages = 8;
constexpr int kLevels = 9;
constexpr int kColourSlots = 4;

// Head of the list linking all records through their next field; new ones go in front.
D3DTexture* s_all = nullptr;
D3DTexture* s_white = nullptr;
D3DTexture* s_screen = nullptr;
// What each stage was last given. Null means that no record is bound there, including when the
// white texture stands in for a failed one.
D3DTexture* s_stages[kStages] = {};
// Per level: colour targets 0..3, then the depth target.
D3DTexture* s_targets[kLevels][kColourSlots + 1] = {};
// Index of the target set in use. Rows above it may still hold pointers left by earlier pops.
int s_level = 0;
// A GPU copy is usable only while its own generation equals this one. GL_ForgetObjects raises it.
uint32_t s_generation = 1;
int32_t s_maxSize = 2048;
// Shared by target sets that do not fit a single texture's own framebuffer. Made on first use and
// given fresh attachments each time.
uint32_t s_mrtFramebuffer = 0;
// Filled again on each call of GL_ScreenTarget, which returns a reference to it, so callers should
// copy what they want to keep.
GLScreenTarget s_screenView;

// The smallest power of two that holds n, stopping at the cap: 100 gives 128, and 3000 with a cap
// of 2048 gives 2048. Zero and negative sizes give 1.
int32_t PowerOfTwo(int32_t n, int32_t cap) {
    int32_t p = 1;
    while (p < n && p < cap) p <<= 1;
    return p;
}

void Link(D3DTexture* t) {
    t->next = s_all;
    s_all = t;
}

void Unlink(D3DTexture* t) {
    // Walks the links rather than the records, so removing the head needs no special case. A
    // record that is not in the list changes nothing.
    for (D3DTexture** p = &s_all; *p; p = &(*p)->next) {
        if (*p == t) {
            *p = t->next;
            return;
        }
    }
}

// Clears the record from all levels, colour and depth slots alike, so no later pop can bring back
// a pointer to it. The GL framebuffer binding is not changed here.
void RemoveFromTargets(D3DTexture* t) {
    for (auto& level : s_targets)
        for (D3DTexture*& slot : level)
            if (slot == t) slot = nullptr;
}

void UnbindFromStages(D3DTexture* t) {
    // Goes through all stages without stopping at the first match, since one texture can be bound
    // to several.
    for (int s = 0; s < kStages; ++s) {
        if (s_stages[s] != t) continue;
        s_stages[s] = nullptr;
        if (GR_D3D_HasDevice()) {
            glActiveTexture(GL_TEXTURE0 + GLenum(s));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    // Unit 0 is the resting unit: the upload functions bind without choosing a unit and rely on
    // it.
    if (GR_D3D_HasDevice()) glActiveTexture(GL_TEXTURE0);
}

// Frees the GPU record and, if its context is still alive, its GL objects. Stages and targets are
// not touched, so callers must clear those that name the texture.
void ReleaseGPU(D3DTexture* t) {
    D3DTextureGPU* g = t->gpu;
    if (!g) return;
    // Names of an earlier context died with it.
    if (g->generation == s_generation && GR_D3D_HasDevice()) {
        // Names that were never made are 0, and the GL delete calls skip those, so plain textures
        // and targets share this path.
        GLuint fbs[2] = {g->framebuffer, g->resolveFramebuffer};
        glDeleteFramebuffers(2, fbs);
        GLuint rbs[3] = {g->multisampled, g->depth, g->stencil};
        glDeleteRenderbuffers(3, rbs);
        GLuint tex = g->texture;
        glDeleteTextures(1, &tex);
    }
    delete g;
    t->gpu = nullptr;
}

void DropGPU(D3DTexture* t) {
    if (!t->gpu) return;
    // Logged before the release, while the copy still exists.
    if (g_TextureLogLevel != 0) LogTextureFlushed(t);
    RemoveFromTargets(t);
    ReleaseGPU(t);
    t->flags &= ~kTexAnnounced;
}

// One mip level from the level above: each texel the per-channel mean of its 2 x 2 source
// texels, or of its two when the source is one texel wide or high.
void HalveLevel(const uint32_t* src, int32_t sw, int32_t sh, uint32_t* dst, int32_t dw, int32_t dh) {
    for (int32_t y = 0; y < dh; ++y) {
        for (int32_t x = 0; x < dw; ++x) {
            uint32_t out = 0;
            // Takes the four bytes of a texel one at a time, by shifts of 0, 8, 16 and 24, so
            // channels do not carry into each other.
            for (int c = 0; c < 32; c += 8) {
                uint32_t sum;
                if (sw > 1 && sh > 1) {
                    // An odd last column or row is left out: a source 5 wide gives 2 texels, read
                    // from columns 0-1 and 2-3.
                    const uint32_t* a = src + size_t(2 * y) * size_t(sw) + size_t(2 * x);
                    sum = ((a[0] >> c) & 0xFF) + ((a[1] >> c) & 0xFF) + ((a[sw] >> c) & 0xFF) +
                          ((a[sw + 1] >> c) & 0xFF);
                    // The mean is rounded down: 10, 11, 12 and 14 add up to 47 and give 11.
                    sum >>= 2;
                } else if (sw > 1) {
                    const uint32_t* a = src + size_t(2 * x);
                    sum = (((a[0] >> c) & 0xFF) + ((a[1] >> c) & 0xFF)) >> 1;
                } else {
                    // Reached with a source one texel wide, which must be at least two high. The
                    // loop in SetupTexture stops at 1 x 1, for which this would read past the end.
                    const uint32_t* a = src + size_t(2 * y) * size_t(sw);
                    sum = (((a[0] >> c) & 0xFF) + ((a[sw] >> c) & 0xFF)) >> 1;
                }
                out |= sum << c;
            }
            dst[size_t(y) * size_t(dw) + size_t(x)] = out;
        }
    }
}

GLuint MakeRenderbuffer(GLenum format, int32_t samples, int32_t w, int32_t h) {
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    if (samples > 1)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
    return rb;
}

// Checks whichever framebuffer is bound at the moment, so it has to be called right after the
// attachments are set.
void CheckFramebuffer(const char* call, int line) {
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        CheckHResult(kE_FAIL, call, "TexturesM", line);
}

// Makes the GPU copy for the mip mode; the record keeps no copy when the source is too large.
void SetupTexture(D3DTexture* t, int mipMode) {
    // Pixels come from the first source that fits: a RAW blob, then a PNG blob, then the CPU copy.
    // With none of them the texture is created with undefined contents, as for a render target.
    if (!GR_D3D_HasDevice()) return;
    const bool target = (t->flags & kTexRenderTarget) != 0;
    const uint8_t* source = nullptr;
    int32_t w = t->width, h = t->height;
    bool decoded = false;
    const auto* blob = static_cast<const uint8_t*>(t->blob);
    if (blob && t->blobSize >= 16 && std::memcmp(blob, "RAW ", 4) == 0) {
        // Counted in 64 bits so large dimensions cannot wrap. A 64 x 64 texture in 565 needs 16 +
        // 8192 = 8208 bytes, header included.
        uint64_t bytes = uint64_t(w) * uint64_t(h) * (t->format == kTexFormat565 ? 2 : 4);
        if (16 + bytes <= t->blobSize)
            source = blob + 16;
        else
            g_DebugConsole->Output("RAW texture of %d x %d is shorter than its rows\n", w, h);
    } else if (blob) {
        int32_t pw = 0, ph = 0;
        source = PNG_LoadFromMemory(blob, t->blobSize, &pw, &ph, (t->flags & kTexFullSize) == 0);
        if (source) {
            // The decoder may scale the image, so the size it reports replaces the record's for
            // everything below.
            w = pw;
            h = ph;
            decoded = true;
        }
    } else if (t->cpu) {
        source = reinterpret_cast<const uint8_t*>(t->cpu);
    }
    // The device's own limit; the report comes once per record, later binds draw white quietly.
    if (w > s_maxSize || h > s_maxSize || w <= 0 || h <= 0) {
        if (!t->tooLargeReported && w > 0 && h > 0) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger "
                          "than the maximum "
                          "allowable dimension (%d)\n",
                          t->width, t->height, s_maxSize);
            ShowMessageBox(text);
            t->tooLargeReported = true;
        }
        // The decoded pixels stay with the decoder until this call, so both ways out of the
        // function have to make it after a successful decode.
        if (decoded) PNG_FreeDecoder();
        return;
    }
    const bool sixteen = t->format == kTexFormat565;
    auto* g = new D3DTextureGPU;
    g->width = w;
    g->height = h;
    g->format = t->format;
    g->generation = s_generation;
    if (!sixteen && !target) g->state |= kGpuCanMip;
    int levels = 1;
    // Mode 1 builds mips for any texture that can have them, mode 2 for records that asked for
    // them, and other modes, -1 included, build a single level.
    if ((g->state & kGpuCanMip) && (mipMode == 1 || (mipMode == 2 && (t->flags & kTexWantsMips)))) {
        // Counts halvings of the longer side: 256 x 64 gives 9 levels, down to 1 x 1. A mip limit
        // of 3 allows 4 levels, as the base is not counted.
        for (int32_t side = w > h ? w : h; side > 1; side /= 2) ++levels;
        if (t->mipLimit > 0 && levels > t->mipLimit + 1) levels = t->mipLimit + 1;
    }
    g->mipLevels = levels;

    GLuint tex = 0;
    glGenTextures(1, &tex);
    g->texture = tex;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Rows of 565 texels are tightly packed at two bytes each. A width of 5 gives rows of 10
    // bytes, which the usual alignment of 4 would misread.
    glPixelStorei(GL_UNPACK_ALIGNMENT, sixteen ? 2 : 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // A render target made without data is given as BGRA with an unsized format, which lets the
    // driver store it as a window's back buffer is stored: a software rasteriser (llvmpipe) draws
    // plain textured quads into that layout on its fast path only. Reads and writes still pass
    // RGBA bytes; the driver converts.
    const bool bgra = !sixteen && target && !source;
    const GLenum internal = sixteen ? GL_RGB565 : bgra ? GL_RGBA : GL_RGBA8;
    const GLenum format = sixteen ? GL_RGB : bgra ? GL_BGRA : GL_RGBA;
    const GLenum type = sixteen ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE;
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, format, type, source);
    // Always bounded: a sampler asking for mips then reads the levels that exist, never black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (levels > 1 && source) {
        std::vector<uint32_t> above(size_t(w) * size_t(h));
        std::memcpy(above.data(), source, above.size() * 4);
        int32_t lw = w, lh = h;
        std::vector<uint32_t> level;
        // Each level is made from the one before and then swapped in as the next source. A side
        // that reaches 1 stays there while the other shrinks: 8 x 2 gives 4 x 1, 2 x 1 and 1 x 1.
        for (int l = 1; l < levels && (lw > 1 || lh > 1); ++l) {
            int32_t nw = lw > 1 ? lw / 2 : 1, nh = lh > 1 ? lh / 2 : 1;
            level.assign(size_t(nw) * size_t(nh), 0);
            HalveLevel(above.data(), lw, lh, level.data(), nw, nh);
            glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
            above.swap(level);
            lw = nw;
            lh = nh;
        }
        g->state |= kGpuHasMips;
    } else if (levels > 1) {
        g->state |= kGpuHasMips;
    }
    if (target) {
        const int32_t samples = GR_D3D_GetAntialias();
        // The support value is a bit mask in which each sample count is its own bit, so 4 samples
        // are tested with bit value 4. An unsupported count falls back to a plain target.
        if (samples > 1 && (GR_D3D_GetMultisampleSupport() & uint32_t(samples))) {
            g->samples = samples;
            g->state |= kGpuMultisampled;
            g->multisampled = MakeRenderbuffer(GL_RGBA8, samples, w, h);
        }
        // Every target has a stencil buffer (vector sprites clip with it); one made without depth
        // gets a stencil of its own, so depth testing still finds no depth there.
        if (t->flags & kTexDepthBuffer)
            g->depth = MakeRenderbuffer(GL_DEPTH24_STENCIL8, g->samples, w, h);
        else
            g->stencil = MakeRenderbuffer(GL_STENCIL_INDEX8, g->samples, w, h);
        // Setup can run in the middle of drawing, so the current framebuffer is remembered and
        // bound again once the new ones are complete.
        GLint previous = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        g->framebuffer = fb;
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        if (g->multisampled)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g->multisampled);
        else
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        if (g->depth)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, g->depth);
        else if (g->stencil)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, g->stencil);
        CheckFramebuffer("GR_D3D_Device->CreateRenderTargetView", __LINE__);
        if (g->multisampled) {
            // Multisampled pixels cannot be sampled as an ordinary texture, so a second
            // framebuffer wraps the texture itself and serves as the destination of the resolve
            // blit.
            glGenFramebuffers(1, &fb);
            g->resolveFramebuffer = fb;
            glBindFramebuffer(GL_FRAMEBUFFER, fb);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
            CheckFramebuffer("GR_D3D_Device->CreateShaderResourceView", __LINE__);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    }
    // What the stage had bound must stay bound: setup ran on unit 0.
    glBindTexture(GL_TEXTURE_2D, s_stages[0] && s_stages[0]->gpu ? s_stages[0]->gpu->texture : 0);
    // Attached to the record as the last step, so the early return above leaves t->gpu null and
    // the caller sees that no copy was made.
    t->gpu = g;
    if (decoded) PNG_FreeDecoder();
    t->flags |= kTexAnnounced;
    if (g_TextureLogLevel != 0) LogTextureUnpacked(t);
}

// Returns to unit 0 after binding, as the upload functions expect.
void BindStage(int stage, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + GLenum(stage));
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE0);
}

GLuint WhiteName() {
    if (!s_white) return 0;
    // Mode -1 accepts the white texture in whatever shape it has. It is made here if it does not
    // exist yet or its context was lost.
    GR_D3D_EnsureTexture(s_white, true, -1);
    return s_white->gpu ? s_white->gpu->texture : 0;
}

// Looks at the current level and those saved below it. Higher rows are leftovers of popped levels
// and do not count as in use.
bool IsColourTargetUpTo(const D3DTexture* t, int level) {
    for (int l = 0; l <= level; ++l)
        for (int s = 0; s < kColourSlots; ++s)
            if (s_targets[l][s] == t) return true;
    return false;
}

}  // namespace

// ---- records ----

D3DTexture* GR_D3D_CreateTexture(int32_t width, int32_t height, int32_t mipLimit, uint32_t flags,
                                 int32_t format) {
    auto* t = new D3DTexture;
    // Any format code other than 565 is treated as 32-bit RGBA.
    t->format = format == kTexFormat565 ? kTexFormat565 : kTexFormatRGBA;
    t->mipLimit = mipLimit;
    if (flags & kTexCreateMipmaps) t->flags |= kTexWantsMips;
    if (flags & kTexCreateKeep) t->flags |= kTexKeep;
    if (flags & kTexCreateRenderTarget) {
        t->flags |= kTexRenderTarget;
        // A render target keeps its exact size and gets no CPU copy; its pixels exist on the GPU
        // alone.
        t->width = width;
        t->height = height;
        t->mipLimit = 0;
        if (flags & kTexCreateDepth) t->flags |= kTexDepthBuffer;
    } else if (width > 0 && height > 0) {
        // Ordinary textures are rounded up to powers of two within the device limit, so 100 x 60
        // becomes 128 x 64. Callers must read the final size from the record or from TextureInfo.
        t->width = PowerOfTwo(width, s_maxSize);
        t->height = PowerOfTwo(height, s_maxSize);
        // Zeroed, so padding never carries old memory into mips or read-back.
        t->cpu = static_cast<uint32_t*>(
            MemAlloc(uint64_t(t->width) * uint64_t(t->height) * 4 + 16, __FILE__, __LINE__, true));
        if (!t->cpu) {
            // The record is not in the list yet, so deleting it is all the cleanup needed.
            delete t;
            return nullptr;
        }
    } else {
        t->width = width;
        t->height = height;
    }
    Link(t);
    return t;
}

D3DTexture* GR_D3D_CreateTextureFromPixels(const uint32_t* pixels, int32_t width, int32_t height,
                                           TextureInfo* info) {
    D3DTexture* t = GR_D3D_CreateTexture(width, height, 0, 0, kTexFormatRGBA);
    if (!t) return nullptr;
    if (pixels) GR_D3D_UpdateTexture(t, width, height, pixels);
    // Reports the rounded size, not the requested one, so that texture coordinates can be worked
    // out against the real width and height.
    if (info) *info = TextureInfo{t->width, t->height, 32, kTexFormatRGBA};
    return t;
}

D3DTexture* GR_D3D_CreateTextureFromData(const void* blob, uint32_t size, TextureInfo* info, int,
                                         int scaled) {
    // Reads the header and nothing more; pixels are decoded on first use. The record keeps the
    // caller's pointer without copying, so the blob must stay valid while the record lives.
    if (!blob || size < 4) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    int32_t w = 1, h = 1, format = kTexFormatRGBA;
    uint32_t flags = 0;
    if (std::memcmp(bytes, "RAW ", 4) == 0) {
        // The RAW header is 16 bytes: the tag, the width, the height and a format word in which 1
        // means 565.
        if (size < 16) return nullptr;
        w = int32_t(ReadU32(bytes + 4));
        h = int32_t(ReadU32(bytes + 8));
        if (ReadU32(bytes + 12) == 1) format = kTexFormat565;
    } else if (std::memcmp(bytes, "\x89PNG", 4) == 0) {
        if (!PNG_GetDimensions(blob, size, &w, &h)) {
            g_DebugConsole->Output("an error occured");
            // A PNG whose size cannot be read still yields a record, of 1 x 1, rather than a null
            // result.
            w = h = 1;
        }
        if (!scaled) flags |= kTexFullSize;
    } else {
        return nullptr;
    }
    auto* t = new D3DTexture;
    t->format = format;
    t->width = w;
    t->height = h;
    t->flags = flags;
    t->blob = blob;
    t->blobSize = size;
    Link(t);
    if (info) *info = TextureInfo{w, h, format == kTexFormat565 ? 16 : 32, format};
    return t;
}

bool GR_D3D_UpdateTexture(D3DTexture* t, int32_t w, int32_t h, const uint32_t* pixels) {
    if (!t || !pixels) return false;
    if (t->cpu && t->format != kTexFormat565) {
        const int32_t tw = t->width, th = t->height;
        // Copies just the part that fits both. The source rows are w texels apart and the
        // destination rows tw apart.
        const int32_t cw = w < tw ? w : tw, ch = h < th ? h : th;
        for (int32_t y = 0; y < ch; ++y) {
            uint32_t* row = t->cpu + size_t(y) * size_t(tw);
            std::memcpy(row, pixels + size_t(y) * size_t(w), size_t(cw) * 4);
            // Repeats the last column once into the padding, so linear filtering at the image's
            // edge does not blend with the zeroed texels. For a 100-wide image in a 128-wide
            // texture, column 100 copies column 99.
            if (w < tw && cw > 0) row[w] = row[w - 1];
        }
        // The same for the row below the image. The texel diagonally beyond the corner gets the
        // corner's value, because filtering there reads all four neighbours.
        if (h < th && ch > 0) {
            const uint32_t* last = t->cpu + size_t(h - 1) * size_t(tw);
            uint32_t* below = t->cpu + size_t(h) * size_t(tw);
            std::memcpy(below, last, size_t(cw) * 4);
            if (w < tw && cw > 0) below[w] = last[w - 1];
        }
    }
    if (t->gpu && t->cpu && GR_D3D_HasDevice() && t->gpu->generation == s_generation) {
        // Draws already queued were meant to use the old pixels, so they must go out before the
        // upload.
        GR_D3D_FlushBatch();
        glBindTexture(GL_TEXTURE_2D, t->gpu->texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width, t->height, GL_RGBA, GL_UNSIGNED_BYTE, t->cpu);
        glBindTexture(GL_TEXTURE_2D, s_stages[0] && s_stages[0]->gpu ? s_stages[0]->gpu->texture : 0);
    }
    return true;
}

bool GR_D3D_UploadTextureRect(D3DTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!t || !t->cpu) return false;
    // With no live GPU copy there is nothing to upload and this counts as success: the next setup
    // takes its pixels from the CPU copy.
    if (!t->gpu || !GR_D3D_HasDevice() || t->gpu->generation != s_generation) return true;
    // The far edges are worked out before the near ones are clipped, so the size shrinks
    // correctly: x = -5 with w = 20 ends at 15 and uploads 15 columns from 0.
    int32_t x1 = x + w, y1 = y + h;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x1 > t->width) x1 = t->width;
    if (y1 > t->height) y1 = t->height;
    if (x1 <= x || y1 <= y) return true;
    GR_D3D_FlushBatch();
    glBindTexture(GL_TEXTURE_2D, t->gpu->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, t->width);  // the rows come straight from the CPU copy
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, x1 - x, y1 - y, GL_RGBA, GL_UNSIGNED_BYTE,
                    t->cpu + size_t(y) * size_t(t->width) + size_t(x));
    // Set back to 0 because GR_D3D_UpdateTexture uploads without setting it and expects tightly
    // packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, s_stages[0] && s_stages[0]->gpu ? s_stages[0]->gpu->texture : 0);
    return true;
}

bool GR_D3D_FreeTexture(D3DTexture* t) {
    if (!t) return true;
    // Refuses to free a colour target in use now or waiting on a lower level, and leaves the
    // record intact. The screen target is exempt, since its own teardown comes through here.
    if (t != s_screen && IsColourTargetUpTo(t, s_level)) {
        RaiseRuntimeError(
            "Cannot free this surface - call surface_reset_target before calling surface_free\n");
        return false;
    }
    // Queued draws may still use the texture, so they go out before anything is taken apart. After
    // that the references go first, then the GPU copy, then the memory.
    GR_D3D_FlushBatch();
    RemoveFromTargets(t);
    UnbindFromStages(t);
    DropGPU(t);
    // The blob is freed only if the record owns it: one that is lent, embedded in the program or
    // part of the data file belongs to someone else.
    if (t->blob && !(t->flags & kTexBlobLent) && !EmbeddedImages_Contains(t->blob) &&
        !(g_TextureBlobInDataFile && g_TextureBlobInDataFile(t->blob)))
        MemFree(const_cast<void*>(t->blob));
    MemFree(t->cpu);
    Unlink(t);
    // The default textures are held in globals too, which would dangle after the delete.
    if (t == s_white) s_white = nullptr;
    if (t == s_screen) s_screen = nullptr;
    delete t;
    return true;
}

// Gives up the GPU copy and keeps the record. The next use rebuilds it from the blob or the CPU
// copy; a render target has neither, so its picture is lost.
void GR_D3D_FlushTexture(D3DTexture* t) {
    if (!t) return;
    GR_D3D_FlushBatch();
    // A stage still naming the record would take it as bound and draw with the deleted copy;
    // forgotten there, the next bind makes the copy again.
    if (t->gpu) UnbindFromStages(t);
    DropGPU(t);
}

void GR_D3D_PrefetchTexture(D3DTexture* t) {
    // Uses stage 0's mip setting, so the copy has the shape that a bind to that stage would ask
    // for and is not rebuilt at once.
    GR_D3D_EnsureTexture(t, true, RenderStateManager::GetSamplerState(0, SS_MIPENABLE));
}

// Brings the GPU copy up to date for the mip mode and, if asked, resolves multisampled drawing
// into the texture. It can still leave t->gpu null, so callers have to check.
void GR_D3D_EnsureTexture(D3DTexture* t, bool resolve, int mode) {
    if (!t || !GR_D3D_HasDevice()) return;
    D3DTextureGPU* g = t->gpu;
    bool stale = !g || g->generation != s_generation;
    bool wrongShape = false;
    if (g && !stale) {
        const bool has = (g->state & kGpuHasMips) != 0;
        // Mode 0 rejects a copy that has mips, and mode 1 rejects one without them if it could
        // have them. Mode -1 matches no case and accepts any shape, so using a target does not
        // rebuild it.
        if (mode == 1)
            wrongShape = (g->state & kGpuCanMip) && !has;
        else if (mode == 0)
            wrongShape = has;
        else if (mode == 2)
            wrongShape = has != ((t->flags & kTexWantsMips) != 0);
    }
    if (stale || wrongShape) {
        if (g) {
            RemoveFromTargets(t);
            ReleaseGPU(t);
        }
        SetupTexture(t, mode);
        g = t->gpu;
    }
    if (resolve && g && (g->state & kGpuMultisampled) && (g->state & kGpuNeedsResolve)) {
        GLint draw = 0, read = 0;
        // Draw and read framebuffers are separate bindings and may differ, so each is saved and
        // restored on its own.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g->framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g->resolveFramebuffer);
        // Blits obey the scissor rectangle, which would otherwise limit the resolve to part of the
        // target.
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, g->width, g->height, 0, 0, g->width, g->height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glEnable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
        g->state &= ~kGpuNeedsResolve;
    }
}

int32_t GR_D3D_GetMaxTextureSize() { return s_maxSize; }

void GR_D3D_UpdateMaxTextureSize() {
    GLint size = 2048;
    if (GR_D3D_HasDevice()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // Without a device, or if the query gives nothing useful, the limit is 2048. It caps the
    // rounding in GR_D3D_CreateTexture and the size check in SetupTexture.
    s_maxSize = size > 0 ? size : 2048;
}

// ---- sampler stages ----

int32_t g_GR_TextureBinds = 0;

namespace {
void SetStage(int stage, D3DTexture* t, bool flush);
}  // namespace

void GR_D3D_SetTexture(int stage, D3DTexture* t) { SetStage(stage, t, true); }

// The batch binds its own texture while it draws: no flush from inside the flush.
void GR_D3D_SetBatchTexture(int stage, D3DTexture* t) { SetStage(stage, t, false); }

namespace {
void SetStage(int stage, D3DTexture* t, bool flush) {
    if (stage < 0 || stage >= kStages) return;
    // Binding the same texture again costs nothing. Null is not skipped, so the white texture is
    // bound again each time.
    if (s_stages[stage] == t && t) return;
    // A texture cannot be read while it is being drawn into, so it is refused if it is a target of
    // the current pushed level. The stage then keeps what it had.
    if (t && s_level > 0) {
        if (s_targets[s_level][kColourSlots] == t) {
            g_DebugConsole->Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
            return;
        }
        for (int s = 0; s < kColourSlots; ++s) {
            if (s_targets[s_level][s] == t) {
                g_DebugConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
                return;
            }
        }
    }
    if (!GR_D3D_HasDevice()) {
        // Just remembered while there is no device.
        s_stages[stage] = t;
        return;
    }
    // The flush has to precede GR_D3D_EnsureTexture, which may delete and remake a copy that
    // queued draws still use.
    if (flush) GR_D3D_FlushBatch();
    if (t) GR_D3D_EnsureTexture(t, true, RenderStateManager::GetAppliedSamplerState(stage, SS_MIPENABLE));
    if (!t || !t->gpu) {
        // Null, or a texture that could not be made: the white texture.
        s_stages[stage] = nullptr;
        GLuint white = WhiteName();
        BindStage(stage, white);
        GR_D3D_NoteStageTexture(stage, white != 0, true);
        return;
    }
    s_stages[stage] = t;
    BindStage(stage, t->gpu->texture);
    // Counts real texture changes: repeats and the white fallback are not included.
    ++g_GR_TextureBinds;
    GR_D3D_NoteStageTexture(stage, true, t->gpu->mipLevels <= 1);
}
}  // namespace

void GR_D3D_SetTextureStage(int) {}
D3DTexture* GR_D3D_GetStageTexture(int stage) {
    return stage >= 0 && stage < kStages ? s_stages[stage] : nullptr;
}

void GR_D3D_BindTextures() {
    // The records are dropped first, so the next GR_D3D_SetTexture on any stage binds afresh even
    // for the same texture.
    for (D3DTexture*& s : s_stages) s = nullptr;
    if (!GR_D3D_HasDevice()) return;
    GLuint white = WhiteName();
    for (int s = 0; s < kStages; ++s) {
        glActiveTexture(GL_TEXTURE0 + GLenum(s));
        glBindTexture(GL_TEXTURE_2D, white);
        GR_D3D_NoteStageTexture(s, white != 0, true);
    }
    glActiveTexture(GL_TEXTURE0);
}

// ---- render targets ----

bool GR_D3D_PushRenderTargets() {
    // Level 0 leaves room for eight pushes; a ninth fails and changes nothing.
    if (s_level >= kLevels - 1) return false;
    // The new level starts as a copy of the current one, so drawing goes to the same targets until
    // one is replaced.
    std::memcpy(s_targets[s_level + 1], s_targets[s_level], sizeof s_targets[0]);
    ++s_level;
    GR_D3D_ApplyRenderTargets();
    return true;
}

bool GR_D3D_PopRenderTargets() {
    // What is queued belongs to the level being left, so it is drawn before the targets change. At
    // level 0 a pop leaves the level alone and applies the targets again.
    GR_D3D_FlushBatch();
    if (s_level > 0) --s_level;
    GR_D3D_ApplyRenderTargets();
    return true;
}

bool GR_D3D_SetRenderTarget(int slot, D3DTexture* t) {
    if (slot < 0 || slot >= kColourSlots) return false;
    GR_D3D_FlushBatch();
    s_targets[s_level][slot] = t;
    // Slot 0 brings its own depth with it, and setting it to null clears the depth too. Slots 1 to
    // 3 leave the depth target as it is.
    if (slot == 0) s_targets[s_level][kColourSlots] = t;
    GR_D3D_ApplyRenderTargets();
    return true;
}

int32_t GR_D3D_GetRenderTargetLevel() { return s_level; }
D3DTexture* GR_D3D_GetRenderTarget(int slot) {
    // Slot 4 is accepted as well and returns the depth target.
    return slot >= 0 && slot <= kColourSlots ? s_targets[s_level][slot] : nullptr;
}

void GR_D3D_ApplyRenderTargets() {
    if (!GR_D3D_HasDevice()) return;
    D3DTexture** level = s_targets[s_level];
    int used = 0, last = -1;
    for (int s = 0; s < kColourSlots; ++s) {
        D3DTexture* t = level[s];
        if (!t) continue;
        GR_D3D_EnsureTexture(t, false, -1);
        if (!t->gpu) continue;
        // Drawing is about to change the multisampled copy, so the texture will be out of date
        // until the next GR_D3D_EnsureTexture call that asks for a resolve.
        if (t->gpu->state & kGpuMultisampled) t->gpu->state |= kGpuNeedsResolve;
        // Sampling a texture while drawing into it is undefined in GL, so the stages let go of it.
        UnbindFromStages(t);
        ++used;
        last = s;
    }
    D3DTexture* depth = level[kColourSlots];
    if (depth) GR_D3D_EnsureTexture(depth, false, -1);
    // With no colour target and no depth to draw into, output goes to the window's own
    // framebuffer.
    if (used == 0 && !(depth && depth->gpu && depth->gpu->depth)) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    // One target drawing into its own depth (the common case) uses its own framebuffer.
    if (used == 1 && last == 0 && (depth == level[0] || !depth)) {
        glBindFramebuffer(GL_FRAMEBUFFER, level[0]->gpu->framebuffer);
        return;
    }
    if (!s_mrtFramebuffer) {
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        s_mrtFramebuffer = fb;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, s_mrtFramebuffer);
    GLenum buffers[kColourSlots];
    for (int s = 0; s < kColourSlots; ++s) {
        D3DTexture* t = level[s];
        GLenum attachment = GL_COLOR_ATTACHMENT0 + GLenum(s);
        buffers[s] = GL_NONE;
        if (t && t->gpu) {
            buffers[s] = attachment;
            if (t->gpu->multisampled)
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, t->gpu->multisampled);
            else
                glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, t->gpu->texture, 0);
        } else {
            // The shared framebuffer remembers its last use, so unused slots are detached
            // explicitly. With targets in slots 0 and 2, slots 1 and 3 get nothing attached and
            // GL_NONE as their draw buffer.
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
        }
    }
    glDrawBuffers(kColourSlots, buffers);
    // Must precede the stencil attachment below: attaching to the combined point, even with 0,
    // replaces both depth and stencil and would remove a stencil set earlier.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depth && depth->gpu ? depth->gpu->depth : 0);
    if (depth && depth->gpu && !depth->gpu->depth && depth->gpu->stencil)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->gpu->stencil);
}

void GR_D3D_SetScreenRenderTarget() { GR_D3D_SetRenderTarget(0, s_screen); }

// ---- default textures ----

void GR_D3D_CreateWhiteTexture() {
    GR_D3D_FreeWhiteTexture();
    // The limit is refreshed before any texture is created, since GR_D3D_CreateTexture caps its
    // sizes with it.
    GR_D3D_UpdateMaxTextureSize();
    std::vector<uint32_t> white(16 * 16, 0xFFFFFFFFu);
    s_white = GR_D3D_CreateTexture(16, 16, 1, 0, kTexFormatRGBA);
    if (s_white) GR_D3D_UpdateTexture(s_white, 16, 16, white.data());
}

void GR_D3D_FreeWhiteTexture() {
    if (s_white) GR_D3D_FreeTexture(s_white);
    s_white = nullptr;
}

void GR_D3D_CreateScreenTarget(int32_t w, int32_t h) {
    GR_D3D_FreeScreenTarget();
    if (!GR_D3D_HasDevice()) return;
    // Depth and stencil too: clears and depth-tested drawing into the screen work as on the
    // device's own depth buffer.
    s_screen =
        GR_D3D_CreateTexture(w > 0 ? w : 1, h > 0 ? h : 1, 0,
                             kTexCreateRenderTarget | kTexCreateDepth | kTexCreateKeep, kTexFormatRGBA);
    // Made at once instead of on first use, because the clear below needs its framebuffer.
    GR_D3D_EnsureTexture(s_screen, false, -1);
    if (!s_screen->gpu) return;
    glBindFramebuffer(GL_FRAMEBUFFER, s_screen->gpu->framebuffer);
    // A new target starts as the swap chain does: opaque black.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // The frame's target from here on, as at the start of every frame.
    s_targets[0][0] = s_targets[0][kColourSlots] = s_screen;
    GR_D3D_ApplyRenderTargets();
}

void GR_D3D_FreeScreenTarget() {
    if (s_screen) {
        // Cleared from all levels first, as the screen target usually sits in the bottom level and
        // may have been copied upwards by pushes.
        RemoveFromTargets(s_screen);
        GR_D3D_FreeTexture(s_screen);
    }
    s_screen = nullptr;
}

void GR_D3D_FreeDefaultTextures() {
    GR_D3D_FreeWhiteTexture();
    GR_D3D_FreeScreenTarget();
}

void GR_D3D_RecreateDefaultTextures() {
    // The size is read before the old target is freed. If there is no target, the window's size is
    // used.
    int32_t w = s_screen ? s_screen->width : GR_D3D_GetWindowWidth();
    int32_t h = s_screen ? s_screen->height : GR_D3D_GetWindowHeight();
    GR_D3D_FreeDefaultTextures();
    GR_D3D_CreateWhiteTexture();
    GR_D3D_CreateScreenTarget(w, h);
}

void GR_D3D_RecreateScreenTarget() {
    // Follows the window's present size and starts from black; the old picture is not carried
    // over.
    GR_D3D_CreateScreenTarget(GR_D3D_GetWindowWidth(), GR_D3D_GetWindowHeight());
}

D3DTexture* GR_D3D_WhiteTexture() { return s_white; }
D3DTexture* GR_D3D_PlainTexture() { return s_white; }
D3DTexture* GR_D3D_ScreenTarget() { return s_screen; }
D3DTexture* GR_D3D_FirstTexture() { return s_all; }
void GR_D3D_NoOp(const void*, int32_t, int32_t) {}

const GLScreenTarget& GL_ScreenTarget() {
    // Starts from an empty view, so a missing target or one from a lost context reads as empty
    // rather than as dead names.
    s_screenView = GLScreenTarget{};
    if (s_screen && s_screen->gpu && s_screen->gpu->generation == s_generation) {
        s_screenView.framebuffer = s_screen->gpu->framebuffer;
        s_screenView.colour = s_screen->gpu->texture;
        s_screenView.depthStencil = s_screen->gpu->depth;
        s_screenView.width = s_screen->width;
        s_screenView.height = s_screen->height;
    }
    return s_screenView;
}

GLuint GL_ScreenReadFramebuffer() {
    if (!s_screen || !s_screen->gpu) return 0;
    // Drawing may have gone on since the last resolve without the targets being applied again.
    if (s_screen->gpu->state & kGpuMultisampled) s_screen->gpu->state |= kGpuNeedsResolve;
    GR_D3D_EnsureTexture(s_screen, true, -1);
    // For a multisampled target this is the framebuffer around the resolved texture, since
    // multisampled pixels cannot be read back directly. Otherwise it is the one that is drawn
    // into.
    return s_screen->gpu->resolveFramebuffer ? s_screen->gpu->resolveFramebuffer : s_screen->gpu->framebuffer;
}

void GL_ForgetObjects() {
    // Every GL name died with the context: copies of the old generation are stale.
    ++s_generation;
    // Set to 0 so that GR_D3D_ApplyRenderTargets makes a new one in the new context.
    s_mrtFramebuffer = 0;
    // Stages still naming a record would make the next bind return early with nothing bound in the
    // new context.
    for (D3DTexture*& s : s_stages) s = nullptr;
}

D3DTexture* EmbeddedImages_CreateTexture(int index) {
    uint32_t size = 0;
    const uint8_t* data = EmbeddedImages_GetData(index, &size);
    if (!data) return nullptr;
    TextureInfo info{};
    // The record points straight at the embedded bytes. GR_D3D_FreeTexture recognises them and
    // does not free them.
    return GR_D3D_CreateTextureFromData(data, size, &info, 0, 1);
}

// Copies the source one to one with its corner at x, y, without going through a draw. False means
// that nothing was copied.
bool GR_D3D_CopyToScreenTarget(D3DTexture* source, int32_t x, int32_t y) {
    if (!GR_D3D_HasDevice() || !source || !source->gpu || !s_screen || !s_screen->gpu || source == s_screen)
        return false;
    D3DTextureGPU* g = source->gpu;
    // A multisampled target would need its resolve first: the caller draws it instead.
    if (g->multisampled || !g->framebuffer) return false;
    // Draws queued for either picture have to land before the copy, or it would miss them or be
    // drawn over in the wrong order.
    GR_D3D_FlushBatch();
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g->framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_screen->gpu->framebuffer);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlitFramebuffer(0, 0, g->width, g->height, x, y, x + g->width, y + g->height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glEnable(GL_SCISSOR_TEST);
    // Back to the target that was current, with the write mask the states hold.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    // The mask set above no longer matches the description, so the blend group is marked and the
    // next apply sets it again.
    GR_D3D_MarkDirty(kDirtyBlend);
    return true;
}
