// 4x4 float matrices for world, view and projection transforms, in Direct3D's conventions: row
// vectors multiplied on the left (p' = p x M), translation in m[12..14], a left-handed system
// and clip-space depth 0 to 1. Storage is row by row, m[4 * row + column]. Angles are degrees,
// converted with 0.017453292 in single precision. The single-axis rotations have their sine
// terms on the other side of the diagonal from Matrix_SetRotationAxis: RotationX(a) equals
// RotationAxis((1,0,0), -a), and likewise for y and z; callers rely on both forms.
#pragma once

struct Matrix {
    float m[16];
};

void Matrix_SetIdentity(Matrix& out);
// out = a x b. out is expected to be distinct from a and b; when it is not, the product is still
// formed correctly (through a copy).
void Matrix_Multiply(Matrix& out, const Matrix& a, const Matrix& b);
// out = a x b where out may be a or b.
void Matrix_MultiplySafe(Matrix& out, const Matrix& a, const Matrix& b);

void Matrix_SetRotationX(Matrix& out, float degrees);
void Matrix_SetRotationY(Matrix& out, float degrees);
void Matrix_SetRotationZ(Matrix& out, float degrees);
// Rotation about an axis, which is normalised in place (a zero axis stays zero).
void Matrix_SetRotationAxis(Matrix& out, float axis[3], float degrees);
// Left-handed view matrix looking from eye at target.
void Matrix_SetLookAt(Matrix& out, const float eye[3], const float target[3], const float up[3]);

// Projections; each gives the identity when its first or second argument is 0 or near == far.
void Matrix_SetOrtho(Matrix& out, float width, float height, float nearZ, float farZ);
void Matrix_SetPerspective(Matrix& out, float width, float height, float nearZ, float farZ);
// Field of view in radians (vertical), aspect = width / height.
void Matrix_SetPerspectiveFov(Matrix& out, float fov, float aspect, float nearZ, float farZ);
// Drawing in a width x height window's own pixels: y down, the origin at the top-left corner, depth
// 0 in the middle of the range; the view's nudge of a pixel's fraction lines pixel centres up with
// texels.
void Matrix_SetWindowSpace(Matrix& projection, Matrix& view, float width, float height);
