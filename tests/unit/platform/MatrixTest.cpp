/*
 * Checks the matrix builders, the products and two scalar helpers against results that can be
 * worked out by hand. Many of the tests build a matrix, send a point through Transform and compare
 * the outcome with ExpectVec, which ties the expected signs to row vectors; others compare whole
 * matrices through ExpectMatrix. Sample supplies contents to be overwritten or multiplied. The
 * tests share no state, so each can run alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/MathUtil.h"
#include "platform/Matrix.h"

namespace {

struct Vec4 {
    float x, y, z, w;
};

// Row vector times matrix, as the drawing layer transforms points.
Vec4 Transform(const Vec4& p, const Matrix& m) {
    // Elements lie row by row, so for a point with w = 1 the translation comes from m[12], m[13]
    // and m[14].
    const float* a = m.m;
    return {p.x * a[0] + p.y * a[4] + p.z * a[8] + p.w * a[12],
            p.x * a[1] + p.y * a[5] + p.z * a[9] + p.w * a[13],
            p.x * a[2] + p.y * a[6] + p.z * a[10] + p.w * a[14],
            p.x * a[3] + p.y * a[7] + p.z * a[11] + p.w * a[15]};
}

void ExpectVec(const Vec4& v, const Vec4& expected) {
    EXPECT_NEAR(v.x, expected.x, 1e-5);
    EXPECT_NEAR(v.y, expected.y, 1e-5);
    EXPECT_NEAR(v.z, expected.z, 1e-5);
    EXPECT_NEAR(v.w, expected.w, 1e-5);
}

void ExpectMatrix(const Matrix& a, const Matrix& b, float tolerance = 1e-6f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "m[" << i << "]";
}

Matrix Identity() {
    Matrix m;
    Matrix_SetIdentity(m);
    return m;
}

// Whole-number seeds give small multiples of one half, which floats multiply and add exactly.
// Sample(1) begins 1, 0.5, 0, 2.5.
Matrix Sample(float seed) {
    Matrix m;
    for (int i = 0; i < 16; ++i) m.m[i] = seed + float(i) * 0.5f - float(i % 3);
    return m;
}

}  // namespace

TEST(Matrix, DegenerateProjectionsGiveTheIdentity) {
    Matrix m;
    struct Case {
        float a, b, n, f;
    } cases[] = {{0, 480, 1, 100}, {640, 0, 1, 100}, {640, 480, 5, 5}};
    // The matrix is refilled before each call, so the identity has to be written by that call and
    // cannot be left over from the one before. In the Fov form, a and b are the angle and the
    // aspect ratio.
    for (const Case& c : cases) {
        m = Sample(3);
        Matrix_SetOrtho(m, c.a, c.b, c.n, c.f);
        ExpectMatrix(m, Identity());
        m = Sample(3);
        Matrix_SetPerspective(m, c.a, c.b, c.n, c.f);
        ExpectMatrix(m, Identity());
        m = Sample(3);
        Matrix_SetPerspectiveFov(m, c.a, c.b, c.n, c.f);
        ExpectMatrix(m, Identity());
    }
}

TEST(Matrix, OrthoMapsDepthZeroToOne) {
    Matrix m;
    Matrix_SetOrtho(m, 640, 480, 0, 32000);
    EXPECT_FLOAT_EQ(m.m[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(m.m[5], 2.0f / 480);
    ExpectVec(Transform({320, 240, 0, 1}, m), {1, 1, 0, 1});
    ExpectVec(Transform({-320, -240, 32000, 1}, m), {-1, -1, 1, 1});
    Matrix_SetOrtho(m, 640, -480, 0, 32000);  // a negative height flips y
    ExpectVec(Transform({0, 240, 16000, 1}, m), {0, -1, 0.5f, 1});
}

TEST(Matrix, PerspectiveMapsNearAndFarPlanesToDepthZeroAndOne) {
    Matrix p, f;
    Matrix_SetPerspective(p, 2, 2, 1, 100);
    Matrix_SetPerspectiveFov(f, 2.0f * std::atan(1.0f), 1.0f, 1, 100);  // 90 degrees: the same frustum
    for (const Matrix* m : {&p, &f}) {
        // Width and height 2 are measured on the near plane at distance 1, so (1, 1, 1) is its
        // corner. The division by w is needed because m[11] = 1 and m[15] = 0 make w follow the
        // depth.
        Vec4 nearCorner = Transform({1, 1, 1, 1}, *m);
        EXPECT_NEAR(nearCorner.x / nearCorner.w, 1, 1e-5);
        EXPECT_NEAR(nearCorner.y / nearCorner.w, 1, 1e-5);
        EXPECT_NEAR(nearCorner.z / nearCorner.w, 0, 1e-5);
        Vec4 farPoint = Transform({0, 0, 100, 1}, *m);
        EXPECT_NEAR(farPoint.z / farPoint.w, 1, 1e-5);
        EXPECT_EQ(m->m[11], 1.0f);
        EXPECT_EQ(m->m[15], 0.0f);
    }
    ExpectMatrix(p, f, 1e-5f);
}

TEST(Matrix, SingleAxisRotationsTurnTheOtherWayFromTheAxisForm) {
    Matrix z;
    Matrix_SetRotationZ(z, 90);
    ExpectVec(Transform({1, 0, 0, 1}, z), {0, -1, 0, 1});
    Matrix axisForm;
    float zAxis[3] = {0, 0, 1};
    Matrix_SetRotationAxis(axisForm, zAxis, 90);
    ExpectVec(Transform({1, 0, 0, 1}, axisForm), {0, 1, 0, 1});

    using Setter = void (*)(Matrix&, float);
    struct Case {
        Setter set;
        float axis[3];
    } cases[] = {
        {Matrix_SetRotationX, {1, 0, 0}}, {Matrix_SetRotationY, {0, 1, 0}}, {Matrix_SetRotationZ, {0, 0, 1}}};
    for (const Case& c : cases) {
        for (float degrees : {-135.0f, 30.0f, 90.0f, 200.0f}) {
            Matrix single, axis;
            c.set(single, degrees);
            // Matrix_SetRotationAxis normalises its argument in place, so it gets a copy of the
            // case's axis.
            float a[3] = {c.axis[0], c.axis[1], c.axis[2]};
            Matrix_SetRotationAxis(axis, a, -degrees);
            ExpectMatrix(single, axis);
        }
    }
}

TEST(Matrix, RotationAxisNormalisesTheAxisInPlace) {
    Matrix m;
    float axis[3] = {0, 0, 5};
    Matrix_SetRotationAxis(m, axis, 90);
    EXPECT_EQ(axis[2], 1.0f);
    ExpectVec(Transform({1, 0, 0, 1}, m), {0, 1, 0, 1});
    float zero[3] = {0, 0, 0};
    Matrix_SetRotationAxis(m, zero, 90);
    for (float v : m.m) EXPECT_FALSE(std::isnan(v));
}

TEST(Matrix, ProductsApplyTheLeftOperandFirst) {
    Matrix rotate, translate, both;
    Matrix_SetRotationZ(rotate, 90);
    translate = Identity();
    translate.m[12] = 10;
    translate.m[13] = 20;
    Matrix_Multiply(both, rotate, translate);
    // The rotation takes (1, 0) to (0, -1) and the translation then gives (10, 19); the other
    // order would give (20, -11).
    ExpectVec(Transform({1, 0, 0, 1}, both), {10, 19, 0, 1});
}

// The expected product goes to a separate matrix. The output then overlaps the left operand, the
// right one and finally both, where storing an element early would spoil values still to be read.
TEST(Matrix, SafeProductMayWriteOverItsOperands) {
    const Matrix a = Sample(1), b = Sample(-2);
    Matrix expected;
    Matrix_Multiply(expected, a, b);
    Matrix left = a;
    Matrix_MultiplySafe(left, left, b);
    ExpectMatrix(left, expected, 0.0f);
    Matrix right = b;
    Matrix_MultiplySafe(right, a, right);
    ExpectMatrix(right, expected, 0.0f);
    Matrix aliased = a;
    Matrix_Multiply(aliased, aliased, b);  // tolerated although not expected of callers
    ExpectMatrix(aliased, expected, 0.0f);
    Matrix square = a, squared;
    Matrix_Multiply(squared, a, a);
    Matrix_MultiplySafe(square, square, square);
    ExpectMatrix(square, squared, 0.0f);
}

TEST(Matrix, LookAtFromInFrontOfTheOrigin) {
    const float eye[3] = {0, 0, -10}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    Matrix m;
    Matrix_SetLookAt(m, eye, target, up);
    Matrix expected = Identity();
    expected.m[14] = 10;
    ExpectMatrix(m, expected);
}

TEST(Matrix, LookAtPutsTheTargetOnThePositiveZAxis) {
    const float eye[3] = {100, 50, -16000}, target[3] = {100, 50, 0};
    const float up[3] = {std::sin(0.5f), std::cos(0.5f), 0};
    Matrix m;
    Matrix_SetLookAt(m, eye, target, up);
    // Floats near 16000 are about 0.001 apart, so the tolerance of 1e-5 in effect demands an exact
    // depth.
    ExpectVec(Transform({100, 50, 0, 1}, m), {0, 0, 16000, 1});
    Vec4 above = Transform({100 + up[0], 50 + up[1], -16000, 1}, m);  // the up direction maps to +y
    EXPECT_NEAR(above.x, 0, 1e-3);
    EXPECT_NEAR(above.y, 1, 1e-3);
}

TEST(MathUtil, PositiveFmod) {
    struct Case {
        float a, b, result;
    } cases[] = {{-1, 360, 359}, {725, 360, 5},    {0, 360, 0}, {-720, 360, 0},
                 {360, 360, 0},  {-0.5f, 1, 0.5f}, {5, 0, 5},   {5, -3, 5}};
    // A zero or negative divisor, like the NaN below, gives the first argument back unchanged.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(PositiveFmod(c.a, c.b), c.result) << c.a << " mod " << c.b;
    EXPECT_EQ(PositiveFmod(7, std::nanf("")), 7.0f);
    // In a float, -1e-10 + 360 rounds to 360, so merely adding the divisor would break the rule
    // that the result stays below it.
    float tiny = PositiveFmod(-1e-10f, 360);
    EXPECT_GE(tiny, 0.0f);
    EXPECT_LT(tiny, 360.0f);
}

TEST(MathUtil, NextPowerOfTwo) {
    struct Case {
        uint32_t n, result;
    } cases[] = {{0, 0},           {1, 1},          {2, 2},    {3, 4},
                 {5, 8},           {64, 64},        {65, 128}, {0x80000000u, 0x80000000u},
                 {0x80000001u, 0}, {0xFFFFFFFFu, 0}};
    // A power of two stays itself. Above 0x80000000 the next one, 2^32, does not fit in 32 bits,
    // and the answer is 0.
    for (const Case& c : cases) EXPECT_EQ(NextPowerOfTwo(c.n), c.result) << c.n;
}
