// Shared by the back end's own files only: the GL objects behind the device's records. Never
// include it outside src/gfx/gl (it brings in the GL headers).
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

// The screen target: the off-screen colour texture with depth and stencil that every frame
// draws into; rows top first (see README.md).
struct GLScreenTarget {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depthStencil = 0;
    int32_t width = 0;
    int32_t height = 0;
};
const GLScreenTarget& GL_ScreenTarget();
// The screen target's single-sampled framebuffer for reading (a multisampled one resolved first).
GLuint GL_ScreenReadFramebuffer();
// Forgets every GL name without deleting it: the context that owned them is gone.
void GL_ForgetObjects();
