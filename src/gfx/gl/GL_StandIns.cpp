// Least code for the graphics modules not built yet (see gfx/GR_StandIns.h); each goes when its
// module lands.
#include <cstring>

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
    const GLScreenTarget& screen = GL_ScreenTarget();
    if (!GR_D3D_HasDevice() || !screen.framebuffer || w <= 0 || h <= 0) return nullptr;
    if (x < 0 || y < 0 || x + w > screen.width || y + h > screen.height) return nullptr;
    auto* pixels = static_cast<uint8_t*>(MemAlloc(size_t(w) * size_t(h) * 4, __FILE__, __LINE__, false));
    if (!pixels) return nullptr;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GL_ScreenReadFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows are stored top first, so memory row y is the screen's row y: no flip.
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    return pixels;
}

// ---- surfaces ----
void GR_Surface_FreeAll() {}

// ---- script vertex buffers ----
void VertexBuffer_ReleaseAllGPU() {}
