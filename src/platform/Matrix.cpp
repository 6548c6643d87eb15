/*
 * Builds and multiplies 4x4 float matrices held row by row and meant for row vectors: a
 * translation sits in m[12] to m[14], and Matrix_Multiply(out, a, b) applies a first, then b. The
 * builders clear the matrix and then set the elements that are not zero, so the old contents of
 * out do not matter. View space looks along +z, and the projections map nearZ to depth 0 and farZ
 * to depth 1. Projections with a zero extent or an empty depth range become the identity instead
 * of dividing by zero.
 */
#include "platform/Matrix.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kDegToRad = 0.017453292f;

inline void Clear(Matrix& out) { std::memset(out.m, 0, sizeof out.m); }

// Normalises in place; a zero-length vector stays as it is rather than turning into NaNs.
inline void Normalise(float v[3]) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

inline void Cross(float out[3], const float a[3], const float b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

inline float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Row i of out from row i of a; reading the whole row first lets out be a.
inline void MultiplyRow(float* out, const float* aRow, const float* b) {
    const float a0 = aRow[0], a1 = aRow[1], a2 = aRow[2], a3 = aRow[3];
    for (int j = 0; j < 4; ++j) out[j] = a0 * b[j] + a1 * b[4 + j] + a2 * b[8 + j] + a3 * b[12 + j];
}

}  // namespace

void Matrix_SetIdentity(Matrix& out) {
    Clear(out);
    out.m[0] = out.m[5] = out.m[10] = out.m[15] = 1.0f;
}

void Matrix_Multiply(Matrix& out, const Matrix& a, const Matrix& b) {
    if (&out == &a || &out == &b) {
        Matrix_MultiplySafe(out, a, b);
        return;
    }
    for (int i = 0; i < 4; ++i) MultiplyRow(out.m + 4 * i, a.m + 4 * i, b.m);
}

void Matrix_MultiplySafe(Matrix& out, const Matrix& a, const Matrix& b) {
    // Each row of out needs all of b, so b is copied when out would overwrite it. When out is a,
    // no copy is needed: MultiplyRow loads row i before writing it, and later rows do not read it
    // again.
    if (&out == &b) {
        const Matrix right = b;
        for (int i = 0; i < 4; ++i) MultiplyRow(out.m + 4 * i, a.m + 4 * i, right.m);
        return;
    }
    for (int i = 0; i < 4; ++i) MultiplyRow(out.m + 4 * i, a.m + 4 * i, b.m);
}

// Row vectors at 90 degrees: (0, 1, 0) goes to (0, 0, -1).
void Matrix_SetRotationX(Matrix& out, float degrees) {
    const float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
    Clear(out);
    out.m[0] = out.m[15] = 1.0f;
    out.m[5] = out.m[10] = c;
    out.m[6] = -s;
    out.m[9] = s;
}

// Row vectors at 90 degrees: (1, 0, 0) goes to (0, 0, 1).
void Matrix_SetRotationY(Matrix& out, float degrees) {
    const float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
    Clear(out);
    out.m[5] = out.m[15] = 1.0f;
    out.m[0] = out.m[10] = c;
    out.m[2] = s;
    out.m[8] = -s;
}

// Row vectors at 90 degrees: (1, 0, 0) goes to (0, -1, 0).
void Matrix_SetRotationZ(Matrix& out, float degrees) {
    const float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
    Clear(out);
    out.m[10] = out.m[15] = 1.0f;
    out.m[0] = out.m[5] = c;
    out.m[1] = -s;
    out.m[4] = s;
}

void Matrix_SetRotationAxis(Matrix& out, float axis[3], float degrees) {
    // Normalises the caller's own array, because the terms below hold for a unit axis. A zero axis
    // stays zero, and the upper 3x3 is then the identity scaled by c.
    Normalise(axis);
    const float x = axis[0], y = axis[1], z = axis[2];
    const float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r), t = 1.0f - c;
    Clear(out);
    out.m[0] = t * x * x + c;
    out.m[1] = t * x * y + s * z;
    out.m[2] = t * x * z - s * y;
    out.m[4] = t * x * y - s * z;
    out.m[5] = t * y * y + c;
    out.m[6] = t * y * z + s * x;
    out.m[8] = t * x * z + s * y;
    out.m[9] = t * y * z - s * x;
    out.m[10] = t * z * z + c;
    out.m[15] = 1.0f;
}

// The camera's axes become the columns, and the last row moves the eye to the origin. With eye (0,
// 0, -10), target at the origin and up (0, 1, 0), the axes are the world's own and m[14] is 10, so
// the target lies at depth 10. If up is parallel to the view direction, x and y come out as zero
// vectors, not NaNs.
void Matrix_SetLookAt(Matrix& out, const float eye[3], const float target[3], const float up[3]) {
    float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Normalise(z);
    float u[3] = {up[0], up[1], up[2]};
    Normalise(u);
    float x[3], y[3];
    Cross(x, u, z);
    Normalise(x);
    Cross(y, z, x);
    Normalise(y);
    Clear(out);
    for (int i = 0; i < 3; ++i) {
        out.m[4 * i + 0] = x[i];
        out.m[4 * i + 1] = y[i];
        out.m[4 * i + 2] = z[i];
    }
    out.m[12] = -Dot(x, eye);
    out.m[13] = -Dot(y, eye);
    out.m[14] = -Dot(z, eye);
    out.m[15] = 1.0f;
}

void Matrix_SetOrtho(Matrix& out, float width, float height, float nearZ, float farZ) {
    if (width == 0.0f || height == 0.0f || nearZ == farZ) {
        Matrix_SetIdentity(out);
        return;
    }
    Clear(out);
    out.m[0] = 2.0f / width;
    out.m[5] = 2.0f / height;
    out.m[10] = 1.0f / (farZ - nearZ);
    out.m[14] = nearZ / (nearZ - farZ);
    out.m[15] = 1.0f;
}

void Matrix_SetWindowSpace(Matrix& projection, Matrix& view, float width, float height) {
    // The negative height turns y downwards. At 640 by 480, (0, 0, 0) ends near (-1, 1, 0.5) and
    // (640, 480, 0) near (1, -1, 0.5): the view moves the window's centre to the origin and z to
    // 16000, about the middle of the depth range.
    Matrix_SetOrtho(projection, width, -height, 1.0f, 32000.0f);
    Matrix_SetIdentity(view);
    view.m[12] = -width / 2.0f - 1.0f / width;
    view.m[13] = -height / 2.0f + 1.0f / height;
    view.m[14] = 16000.0f;
}

void Matrix_SetPerspective(Matrix& out, float width, float height, float nearZ, float farZ) {
    if (width == 0.0f || height == 0.0f || nearZ == farZ) {
        Matrix_SetIdentity(out);
        return;
    }
    Clear(out);
    out.m[0] = 2.0f * nearZ / width;
    out.m[5] = 2.0f * nearZ / height;
    out.m[10] = farZ / (farZ - nearZ);
    // Copies view z into w, so the later divide by w shrinks things with distance; m[15] has to
    // stay 0 for that. width and height are the view's extent at nearZ.
    out.m[11] = 1.0f;
    out.m[14] = -nearZ * farZ / (farZ - nearZ);
}

void Matrix_SetPerspectiveFov(Matrix& out, float fov, float aspect, float nearZ, float farZ) {
    if (fov == 0.0f || aspect == 0.0f || nearZ == farZ) {
        Matrix_SetIdentity(out);
        return;
    }
    // fov is the vertical angle in radians, unlike the degrees of the rotations. A fov of pi/2
    // gives yScale 1, and with aspect 2 m[0] is 0.5.
    const float yScale = 1.0f / std::tan(fov / 2.0f);
    Clear(out);
    out.m[0] = yScale / aspect;
    out.m[5] = yScale;
    out.m[10] = farZ / (farZ - nearZ);
    out.m[11] = 1.0f;
    out.m[14] = -nearZ * farZ / (farZ - nearZ);
}
