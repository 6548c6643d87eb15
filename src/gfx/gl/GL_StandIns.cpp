// Least code for the graphics modules not built yet (see gfx/GR_StandIns.h); each goes when its
// module lands.
#include <cstring>
#include <vector>

#include "gfx/GR_StandIns.h"
#include "gfx/gl/GL_Internal.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_States.h"
#include "platform/Matrix.h"
#include "platform/MemoryManager.h"

int32_t g_BaseTextureStage = 0;

namespace {

Matrix s_matrices[5];
bool s_matricesReady = false;

GLScreenTarget s_screen;
GLuint s_white = 0;

// Texture ids made here: the white texture and whatever else asks before the table lands.
std::vector<GLuint> s_textures;

void EnsureMatrices() {
    if (s_matricesReady) return;
    for (Matrix& m : s_matrices) Matrix_SetIdentity(m);
    s_matricesReady = true;
}

void DeriveMatrices() {
    Matrix_Multiply(s_matrices[3], s_matrices[2], s_matrices[0]);
    Matrix_Multiply(s_matrices[4], s_matrices[3], s_matrices[1]);
}

}  // namespace

// ---- matrices, clears and read-back ----
void GR_D3D_SetMatrix(int which, const Matrix& matrix) {
    EnsureMatrices();
    if (unsigned(which) > 2) return;
    GR_D3D_FlushBatch();
    GR_D3D_MarkDirty(kDirtyMatrices);
    s_matrices[which] = matrix;
    DeriveMatrices();
}
const Matrix& GR_D3D_GetMatrix(int which) {
    EnsureMatrices();
    return s_matrices[unsigned(which) < 5 ? which : 0];
}
void GR_D3D_SetMatrices(const Matrix* world, const Matrix* view, const Matrix* projection) {
    EnsureMatrices();
    GR_D3D_FlushBatch();
    GR_D3D_MarkDirty(kDirtyMatrices);
    if (world) s_matrices[2] = *world;
    if (view) s_matrices[0] = *view;
    if (projection) s_matrices[1] = *projection;
    DeriveMatrices();
}

void GR_D3D_Clear(uint32_t colour, float depth, uint32_t, uint32_t flags) {
    if (!GR_D3D_HasDevice() || !flags) return;
    // The scissor equals the viewport, so a clear covers the viewport's area only; a clear of the
    // whole target resets depth to 1.0 whatever depth is passed, as the device's full clear does.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    const GLScreenTarget& screen = GL_ScreenTarget();
    bool whole = GLuint(target) == screen.framebuffer && viewport[0] == 0 && viewport[1] == 0 && viewport[2] == screen.width &&
                 viewport[3] == screen.height;
    GLbitfield mask = 0;
    if (flags & 1) {
        glClearColor(float(colour & 0xFF) / 255.0f, float(colour >> 8 & 0xFF) / 255.0f, float(colour >> 16 & 0xFF) / 255.0f,
                     float(colour >> 24) / 255.0f);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & 2) {
        glClearDepthf(whole ? 1.0f : depth);
        glDepthMask(GL_TRUE);
        glClearStencil(0);
        glStencilMask(0xFF);
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    // The masks set for the clear are the blend and depth-stencil groups' to restore.
    GR_D3D_MarkDirty(kDirtyBlend | kDirtyDepthStencil);
}

uint8_t* GR_D3D_ReadScreen(int x, int y, int w, int h) {
    if (!GR_D3D_HasDevice() || !s_screen.framebuffer || w <= 0 || h <= 0) return nullptr;
    if (x < 0 || y < 0 || x + w > s_screen.width || y + h > s_screen.height) return nullptr;
    auto* pixels = static_cast<uint8_t*>(MemAlloc(size_t(w) * size_t(h) * 4, __FILE__, __LINE__, false));
    if (!pixels) return nullptr;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_screen.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows are stored top first, so memory row y is the screen's row y: no flip.
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    return pixels;
}

// ---- texture table ----
void GR_Texture_ClearEntries() {}
int32_t GR_Texture_CreateFromRGBA(int w, int h, const uint8_t* pixels) {
    if (!GR_D3D_HasDevice() || w <= 0 || h <= 0 || !pixels) return -1;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    s_textures.push_back(texture);
    return int32_t(s_textures.size()) - 1;
}
void GR_Texture_Free(int32_t id) {
    if (id < 0 || id >= int32_t(s_textures.size()) || !s_textures[size_t(id)]) return;
    if (GR_D3D_HasDevice()) glDeleteTextures(1, &s_textures[size_t(id)]);
    s_textures[size_t(id)] = 0;
}
bool GR_Texture_Exists(int32_t id) { return id >= 0 && id < int32_t(s_textures.size()) && s_textures[size_t(id)] != 0; }

// ---- surfaces, textures, render targets ----
void GR_Surface_FreeAll() {}
void GR_D3D_SetTexture(int stage, int32_t textureId) {
    if (!GR_D3D_HasDevice() || unsigned(stage) >= 8) return;
    glActiveTexture(GL_TEXTURE0 + GLenum(stage));
    glBindTexture(GL_TEXTURE_2D, GR_Texture_Exists(textureId) ? s_textures[size_t(textureId)] : 0);  // -1 unbinds
    glActiveTexture(GL_TEXTURE0);
    GR_D3D_NoteStageTexture(stage, GR_Texture_Exists(textureId));
}
void GR_D3D_BindTextures() {
    if (!GR_D3D_HasDevice()) return;
    for (GLenum stage = 0; stage < 8; ++stage) {
        glActiveTexture(GL_TEXTURE0 + stage);
        glBindTexture(GL_TEXTURE_2D, s_white);
        GR_D3D_NoteStageTexture(int(stage), true);
    }
    glActiveTexture(GL_TEXTURE0);
}
void GR_D3D_SetScreenRenderTarget() {
    if (!GR_D3D_HasDevice()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, s_screen.framebuffer);
}

void GR_D3D_CreateScreenTarget(int w, int h) {
    GR_D3D_FreeScreenTarget();
    if (!GR_D3D_HasDevice() || w <= 0 || h <= 0) return;
    glGenTextures(1, &s_screen.colour);
    glBindTexture(GL_TEXTURE_2D, s_screen.colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenRenderbuffers(1, &s_screen.depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, s_screen.depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &s_screen.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, s_screen.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_screen.colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s_screen.depthStencil);
    s_screen.width = w;
    s_screen.height = h;
    // A new target starts as the swap chain does: opaque black.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
}

void GR_D3D_FreeScreenTarget() {
    if (GR_D3D_HasDevice()) {
        if (s_screen.framebuffer) glDeleteFramebuffers(1, &s_screen.framebuffer);
        if (s_screen.colour) glDeleteTextures(1, &s_screen.colour);
        if (s_screen.depthStencil) glDeleteRenderbuffers(1, &s_screen.depthStencil);
    }
    s_screen = GLScreenTarget{};
}

const GLScreenTarget& GL_ScreenTarget() { return s_screen; }

void GR_D3D_CreateWhiteTexture() {
    GR_D3D_FreeWhiteTexture();
    if (!GR_D3D_HasDevice()) return;
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &s_white);
    glBindTexture(GL_TEXTURE_2D, s_white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

void GR_D3D_FreeWhiteTexture() {
    if (s_white && GR_D3D_HasDevice()) glDeleteTextures(1, &s_white);
    s_white = 0;
}

void GL_ForgetObjects() {
    s_screen = GLScreenTarget{};
    s_white = 0;
    for (GLuint& t : s_textures) t = 0;
}

void GR_D3D_SetBatchTexture(int stage, D3DTexture*) {
    if (!GR_D3D_HasDevice() || unsigned(stage) >= 8) return;
    glActiveTexture(GL_TEXTURE0 + GLenum(stage));
    glBindTexture(GL_TEXTURE_2D, s_white);
    glActiveTexture(GL_TEXTURE0);
    GR_D3D_NoteStageTexture(stage, true);
}

// ---- script vertex buffers ----
void VertexBuffer_ReleaseAllGPU() {}
