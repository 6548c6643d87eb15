// A shader compiled for a test's own draw; a compile failure fails the test.
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>

inline GLuint Compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_TRUE(ok);
    return shader;
}
