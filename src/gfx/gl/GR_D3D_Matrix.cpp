// Matrices, lights, clears, read-back, writes and copies over GL. Rows stay top first here as
// everywhere in the back end (README.md): row 0 of a target or texture is the top of the
// picture, so read-back and writes need no flip. GL clears honour the scissor rectangle and the
// write masks, the device's clears ignore them: a whole-target clear opens both for itself.
#include "gfx/gl/GR_D3D_Matrix.h"

#include <cstring>

#include "gfx/GR_Frame.h"
#include "gfx/GR_Quad.h"
#include "gfx/RenderStateManager.h"
#include "gfx/Shader.h"
#include "gfx/gl/GL_Internal.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_States.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Matrix.h"
#include "platform/MemoryManager.h"

namespace {

Matrix s_block[5];
bool s_blockReady = false;

Matrix* Block() {
    if (!s_blockReady) {
        for (Matrix& m : s_block) Matrix_SetIdentity(m);
        s_blockReady = true;
    }
    return s_block;
}

void Derive(bool worldView) {
    Matrix* b = Block();
    if (worldView) Matrix_Multiply(b[kMatrixWorldView], b[kMatrixWorld], b[kMatrixView]);
    Matrix_Multiply(b[kMatrixWorldViewProjection], b[kMatrixWorldView], b[kMatrixProjection]);
    // A game shader takes the five matrices in block order; the built-in programs read them
    // from the matrix buffer.
    Shader_UploadMatrices();
    GR_D3D_MarkDirty(kDirtyMatrices);
}

void ColourToFloats(uint32_t colour, float out[4]) {
    out[0] = float(colour & 0xFF) / 255.0f;
    out[1] = float(colour >> 8 & 0xFF) / 255.0f;
    out[2] = float(colour >> 16 & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

void PlaceLight(GRLight* light, int32_t type, float x, float y, float z, uint32_t colour) {
    light->type = type;
    ColourToFloats(colour, light->colour);
    light->x = x;
    light->y = y;
    light->z = z;
}

struct ClearTargets {
    D3DTexture* colour[4];
    int count;
    bool depth;
    bool stencil;  // a stencil without depth
    int32_t width, height;
};

// The colour targets of the current level (made current on the GPU), whether a depth buffer is
// attached, and the size of the first; without a colour target the window's back buffer.
ClearTargets CollectTargets() {
    ClearTargets c = {};
    for (int slot = 0; slot < 4; ++slot) {
        D3DTexture* t = GR_D3D_GetRenderTarget(slot);
        if (!t) continue;
        GR_D3D_EnsureTexture(t, false, -1);
        if (!t->gpu) continue;
        if (c.count == 0) {
            c.width = t->gpu->width;
            c.height = t->gpu->height;
        }
        c.colour[c.count++] = t;
    }
    if (c.count == 0) {
        c.width = GR_D3D_GetWindowWidth();
        c.height = GR_D3D_GetWindowHeight();
        return c;
    }
    D3DTexture* depth = GR_D3D_GetRenderTarget(4);
    c.depth = depth && depth->gpu && depth->gpu->depth;
    c.stencil = depth && depth->gpu && !depth->gpu->depth && depth->gpu->stencil;
    return c;
}

void ClearDirect(uint32_t colour, uint32_t flags, const ClearTargets& targets) {
    GR_D3D_ApplyRenderTargets();
    GLbitfield mask = 0;
    glDisable(GL_SCISSOR_TEST);
    if (flags & kClearColour) {
        float c[4];
        ColourToFloats(colour, c);
        glClearColor(c[0], c[1], c[2], float(colour >> 24) / 255.0f);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & kClearDepthStencil) && targets.depth) {
        glClearDepthf(1.0f);
        glDepthMask(GL_TRUE);
        glClearStencil(0);
        glStencilMask(0xFF);
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    } else if ((flags & kClearDepthStencil) && targets.stencil) {
        glClearStencil(0);
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask) glClear(mask);
    glEnable(GL_SCISSOR_TEST);
    // The masks opened for the clear are the blend and depth-stencil groups' to set again.
    GR_D3D_MarkDirty(kDirtyBlend | kDirtyDepthStencil);
}

struct ClearVertex {
    float x, y, z;
    uint32_t colour;
};

void ClearByDrawing(uint32_t colour, float depth, uint32_t flags, const ClearTargets& targets) {
    Matrix kept[3] = {GR_D3D_GetMatrix(kMatrixWorld), GR_D3D_GetMatrix(kMatrixView), GR_D3D_GetMatrix(kMatrixProjection)};
    Matrix identity;
    Matrix_SetIdentity(identity);
    GR_D3D_SetMatrixAndInvalidate(kMatrixWorld, identity);
    GR_D3D_SetMatrixAndInvalidate(kMatrixView, identity);
    GR_D3D_SetMatrixAndInvalidate(kMatrixProjection, identity);
    // The flush above sent every requested state: none is pending to override these.
    GR_D3D_SaveStates();
    GR_D3D_SetRenderState(RS_CULLMODE, 0);
    GR_D3D_SetRenderState(RS_ALPHATESTENABLE, 0);
    GR_D3D_SetRenderState(RS_BLENDENABLE, 0);
    GR_D3D_SetRenderState(RS_COLORWRITEENABLE, (flags & kClearColour) ? 15 : 0);
    if (flags & kClearDepthStencil) {
        GR_D3D_SetRenderState(RS_ZTESTENABLE, 1);
        GR_D3D_SetRenderState(RS_ZFUNC, 8);
        GR_D3D_SetRenderState(RS_ZWRITEENABLE, 1);
    } else {
        GR_D3D_SetRenderState(RS_ZTESTENABLE, 0);
    }
    const bool several = targets.count > 1;
    if (several) GR_D3D_PushRenderTargets();
    // The quad is drawn by the built-in programs, whatever game shader is current.
    Shader* const keptShader = g_CurrentShader;
    Shader_SetPending(nullptr);
    Shader_Commit();
    const int passes = targets.count > 0 ? targets.count : 1;
    for (int i = 0; i < passes; ++i) {
        if (several) GR_D3D_SetRenderTarget(0, targets.colour[i]);
        auto* v = static_cast<ClearVertex*>(GR_D3D_AllocVertices(kPrimTriangleStrip, nullptr, 16, 4));
        if (v) {
            v[0] = ClearVertex{-1.0f, -1.0f, depth, colour};
            v[1] = ClearVertex{-1.0f, 1.0f, depth, colour};
            v[2] = ClearVertex{1.0f, -1.0f, depth, colour};
            v[3] = ClearVertex{1.0f, 1.0f, depth, colour};
        }
        GR_D3D_FlushBatch();
    }
    if (several) GR_D3D_PopRenderTargets();
    GR_D3D_SetMatrixAndInvalidate(kMatrixWorld, kept[0]);
    GR_D3D_SetMatrixAndInvalidate(kMatrixView, kept[1]);
    GR_D3D_SetMatrixAndInvalidate(kMatrixProjection, kept[2]);
    GR_D3D_RestoreStates();
    Shader_SetPending(keptShader);
    Shader_Commit();
}

// The visible part of a w x h rectangle at (x, y) on a texture of tw x th: its start on the
// texture and its size (0 or less when nothing is visible).
struct Clip {
    int32_t x0, y0, w, h;
};
Clip ClipTo(int32_t x, int32_t y, int32_t w, int32_t h, int32_t tw, int32_t th) {
    Clip c;
    c.x0 = x > 0 ? x : 0;
    c.y0 = y > 0 ? y : 0;
    c.w = w + (x < 0 ? x : 0);
    if (c.x0 + c.w > tw) c.w = tw - c.x0;
    c.h = h + (y < 0 ? y : 0);
    if (c.y0 + c.h > th) c.h = th - c.y0;
    return c;
}

// The texture's GPU size; the record's when there is no GPU copy.
void GpuSize(const D3DTexture* t, int32_t* w, int32_t* h) {
    *w = t->gpu ? t->gpu->width : t->width;
    *h = t->gpu ? t->gpu->height : t->height;
}

// The visible rectangle of a w-wide result cut from the whole base level of a texture.
bool ReadWholeLevel(GLuint texture, int32_t tw, int32_t th, const Clip& c, int32_t x, int32_t y, int32_t w,
                    uint8_t* out) {
    auto* level = static_cast<uint8_t*>(MemAlloc(uint64_t(tw) * uint64_t(th) * 4, __FILE__, __LINE__, false));
    if (!level) return false;
    GLint bound = 0;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    for (int32_t r = 0; r < c.h; ++r)
        std::memcpy(out + (size_t(c.y0 - y + r) * size_t(w) + size_t(c.x0 - x)) * 4,
                    level + (size_t(c.y0 + r) * size_t(tw) + size_t(c.x0)) * 4, size_t(c.w) * 4);
    MemFree(level);
    return true;
}

}  // namespace

// ---- matrices ----

const Matrix& GR_D3D_GetMatrix(int index) { return Block()[unsigned(index) < 5 ? index : 0]; }

void GR_D3D_GetMatrix(int index, Matrix* out) {
    if (out) *out = GR_D3D_GetMatrix(index);
}

void GR_D3D_SetMatrix(int index, const Matrix& matrix) {
    if (!GR_D3D_HasDevice() || unsigned(index) > 2) return;
    GR_D3D_FlushBatch();
    Block()[index] = matrix;
    Derive(true);
}

void GR_D3D_SetMatrixAndInvalidate(int index, const Matrix& matrix) {
    GR_D3D_SetMatrix(index, matrix);
    GR_InvalidateViewBounds();
}

void GR_D3D_SetMatrices(const Matrix* world, const Matrix* view, const Matrix* projection) {
    if (!GR_D3D_HasDevice()) return;
    GR_D3D_FlushBatch();
    Matrix* b = Block();
    if (world) b[kMatrixWorld] = *world;
    if (view) b[kMatrixView] = *view;
    if (projection) b[kMatrixProjection] = *projection;
    Derive(world || view);
}

// ---- lights ----

void GR_D3D_SetLightDirectional(uint32_t index, float dx, float dy, float dz, uint32_t colour) {
    if (index > 7) return;
    GRLight light = GR_D3D_Lighting().lights[index];
    PlaceLight(&light, 0, dx, dy, dz, colour);
    GR_D3D_SetLight(int(index), light);
}

void GR_D3D_SetLightPoint(uint32_t index, float x, float y, float z, float range, uint32_t colour) {
    if (index > 7) return;
    GRLight light = GR_D3D_Lighting().lights[index];
    PlaceLight(&light, 1, x, y, z, colour);
    light.range = range;
    GR_D3D_SetLight(int(index), light);
}

void GR_D3D_EnableLight(uint32_t index, bool on) {
    // The builtins have checked the index; the store below still cannot leave the table.
    if (index > 7) return;
    GRLight light = GR_D3D_Lighting().lights[index];
    light.enabled = on ? 1 : 0;
    GR_D3D_SetLight(int(index), light);
}

void GR_D3D_SetAmbient(uint32_t colour) {
    float c[4];
    ColourToFloats(colour, c);
    GR_D3D_SetAmbient(c);
}

// ---- clear ----

void GR_D3D_Clear(uint32_t colour, float depth, uint32_t, uint32_t flags) {
    if (!GR_D3D_HasDevice() || !(flags & (kClearColour | kClearDepthStencil))) return;
    GR_D3D_FlushBatch();
    const ClearTargets targets = CollectTargets();
    int32_t viewport[4];
    GR_D3D_GetViewport(viewport);
    if (viewport[0] == 0 && viewport[1] == 0 && viewport[2] == targets.width && viewport[3] == targets.height)
        ClearDirect(colour, flags, targets);
    else
        ClearByDrawing(colour, depth, flags, targets);
}

// ---- read, write, copy ----

uint8_t* GR_D3D_ReadTexture(D3DTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h) {
    GR_D3D_FlushBatch();
    if (!texture || !GR_D3D_HasDevice() || w <= 0 || h <= 0) return nullptr;
    // Drawing may have gone on since the target was last resolved.
    if (texture->gpu && (texture->gpu->state & kGpuMultisampled)) texture->gpu->state |= kGpuNeedsResolve;
    GR_D3D_EnsureTexture(texture, true, -1);
    if (!texture->gpu) return nullptr;
    int32_t tw, th;
    GpuSize(texture, &tw, &th);
    const Clip c = ClipTo(x, y, w, h, tw, th);
    if (c.w <= 0 || c.h <= 0) return nullptr;
    auto* pixels = static_cast<uint8_t*>(MemAlloc(uint64_t(w) * uint64_t(h) * 4, __FILE__, __LINE__, true));
    if (!pixels) return nullptr;
    const D3DTextureGPU* g = texture->gpu;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint temporary = 0;
    GLuint source = g->resolveFramebuffer ? g->resolveFramebuffer : g->framebuffer;
    if (!source) {
        // An ordinary texture: read it through a framebuffer of its own for the read.
        glGenFramebuffers(1, &temporary);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, temporary);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g->texture, 0);
        source = temporary;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // A format the context cannot render to (16-bit texels on some drivers): the whole
        // level comes back instead, and the rectangle is cut from it.
        if (!temporary || !ReadWholeLevel(g->texture, tw, th, c, x, y, w, pixels)) {
            CheckHResult(kE_FAIL, "GR_D3D_Context->Map", __FILE__, __LINE__);
            MemFree(pixels);
            pixels = nullptr;
        }
    } else {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, w);
        uint8_t* at = pixels + (size_t(c.y0 - y) * size_t(w) + size_t(c.x0 - x)) * 4;
        glReadPixels(c.x0, c.y0, c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE, at);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    if (temporary) glDeleteFramebuffers(1, &temporary);
    return pixels;
}

uint8_t* GR_D3D_ReadTextureRect(D3DTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h) {
    return GR_D3D_ReadTexture(texture, x, y, w, h);
}

uint8_t* GR_D3D_ReadScreen(int32_t, int32_t, int32_t x, int32_t y, int32_t w, int32_t h) {
    return GR_D3D_ReadTexture(GR_D3D_ScreenTarget(), x, y, w, h);
}

void GR_D3D_WriteTexture(const uint8_t* pixels, D3DTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h) {
    GR_D3D_FlushBatch();
    if (!pixels || !texture || w <= 0 || h <= 0) return;
    const Clip c = ClipTo(x, y, w, h, texture->width, texture->height);
    if (c.w <= 0 || c.h <= 0) return;
    const size_t skipRows = size_t(c.y0 - y), skipColumns = size_t(c.x0 - x);
    // The CPU copy takes the pixels too, so a GPU copy made again later (a flush, a lost
    // context) still holds them.
    if (texture->cpu && texture->format == kTexFormatRGBA) {
        for (int32_t r = 0; r < c.h; ++r)
            std::memcpy(texture->cpu + size_t(c.y0 + r) * size_t(texture->width) + size_t(c.x0),
                        pixels + ((skipRows + size_t(r)) * size_t(w) + skipColumns) * 4, size_t(c.w) * 4);
    }
    if (!GR_D3D_HasDevice()) return;
    GR_D3D_EnsureTexture(texture, false, -1);
    if (!texture->gpu) return;
    GLint bound = 0;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture->gpu->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
    glTexSubImage2D(GL_TEXTURE_2D, 0, c.x0, c.y0, c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels + (skipRows * size_t(w) + skipColumns) * 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

void GR_D3D_CopyTextureRect(D3DTexture* destination, int32_t x, int32_t y, D3DTexture* source, int32_t sourceX,
                            int32_t sourceY, int32_t width, int32_t height) {
    if (!destination || !source || !GR_D3D_HasDevice()) return;
    GR_D3D_FlushBatch();
    Matrix kept[5];
    for (int i = 0; i < 5; ++i) kept[i] = GR_D3D_GetMatrix(i);
    GR_SetProjection2D(0, 0, float(destination->width), float(destination->height), 0);
    const float sw = float(source->width), sh = float(source->height);
    const float x0 = float(x), y0 = float(y), x1 = float(x + width), y1 = float(y + height);
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    GR_EmitTexturedQuad(source, x0, y0, x1, y0, x1, y1, x0, y1, float(sourceX) / sw, float(sourceY) / sh,
                        float(sourceX + width) / sw, float(sourceY + height) / sh, white);
    GR_D3D_FlushBatch();
    GR_D3D_SetMatrix(kMatrixView, kept[kMatrixView]);
    GR_D3D_SetMatrix(kMatrixProjection, kept[kMatrixProjection]);
    GR_D3D_SetMatrix(kMatrixWorld, kept[kMatrixWorld]);
    int32_t viewport[4];
    GR_D3D_GetViewport(viewport);
    GR_D3D_SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
