// The matrix builtins: the renderer's view, projection and world matrices, matrices built from
// parameters, products, point transforms and a script-side stack of matrices. Scripts see a
// matrix as an array of 16 reals, row by row, for row vectors (translation in 12..14); the
// arithmetic is single precision. The stack is a store for scripts only: drawing never reads it,
// and it lives for the process, across rooms and restarts. Main thread only.
#include <cmath>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins_State.h"
#include "builtins/Function_Graphics.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "platform/Matrix.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "world/GameHeader.h"

namespace {

// Turns script arrays into single-precision matrices, computes with them and gives the results
// back as new arrays of 16 reals. ReadMatrix and ReturnMatrix are the two crossings; IsMatrix, or
// a length test of the caller's own, has to pass before ReadMatrix, which reads 16 items without
// looking at the length. The stack builtins share s_stack, whose entry 0 is a base that pop never
// removes. Builtins_RegisterMatrix makes that base before the stack's names are registered, and
// MatrixStack_ResetState makes the next registration build it again.
constexpr float kDegToRad = 0.017453292f;
// The highest index, not a count: the base at 0 plus 50 pushed entries makes 51.
constexpr int32_t kStackTopMax = 50;

// top is the index of the current entry and stays within 0..50. Entries above it hold leftovers
// and must not be read.
struct MatrixStack {
    Matrix entries[kStackTopMax + 1];
    int32_t top = 0;
};
MatrixStack s_stack;
bool s_stackReady = false;  // the base entry made (the first newer-format game)

// Only entry 0 is rewritten. Stale entries above it do no harm, since a push fills its slot before
// top reaches it.
void ResetBase() {
    s_stack.top = 0;
    Matrix_SetIdentity(s_stack.entries[0]);
}

bool IsArray(const RValue* v) { return v->kind == VALUE_ARRAY && v->pRefArray; }
// Exactly 16: arrays of 15 and of 17 elements both fail.
bool IsMatrix(const RValue* v) { return IsArray(v) && v->pRefArray->m_length == 16; }

// Elements of an array already checked to hold 16: reals directly, anything else converted.
Matrix ReadMatrix(const RValue* v) {
    Matrix out;
    const RValue* items = v->pRefArray->m_items;
    for (int i = 0; i < 16; ++i) {
        const RValue& item = items[i];
        out.m[i] = float(item.kind == VALUE_REAL ? item.val : RValueToReal(&item));
    }
    return out;
}

// Widening a float to a double is exact, so a matrix that is read and set again unchanged keeps
// its values. A script's 0.1, however, comes back as roughly 0.100000001, having been narrowed by
// ReadMatrix.
void ReturnMatrix(RValue& result, const Matrix& m) {
    double values[16];
    for (int i = 0; i < 16; ++i) values[i] = double(m.m[i]);
    CreateRealArray(&result, 16, values);
}

// A matrix type 0 view, 1 projection, 2 world; anything else raises.
int32_t MatrixType(const RValue* args, int argc) {
    const int32_t type = ParamI32(args, argc, 0);
    // The unsigned cast lets one comparison refuse both ends: -1 becomes 4294967295, which is
    // above 2.
    if (uint32_t(type) > 2u) RaiseRuntimeError("Illegal matrix type");
    return type;
}

BUILTIN(F_MatrixGet) {
    const int32_t type = MatrixType(args, argc);
    Matrix m;
    GR_D3D_GetMatrix(type, &m);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixSet) {
    const int32_t type = MatrixType(args, argc);
    const RValue* value = Arg(args, argc, 1);
    if (!IsMatrix(value)) RaiseRuntimeError("Illegal matrix");
    const Matrix m = ReadMatrix(value);
    // The world matrix moves what is visible, so culling must recompute its bounds.
    if (type == 2) GR_D3D_SetMatrixAndInvalidate(type, m);
    else GR_D3D_SetMatrix(type, m);
}

BUILTIN(F_MatrixBuildIdentity) {
    Matrix m;
    Matrix_SetIdentity(m);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuild) {
    if (argc != 9) RaiseRuntimeError("Illegal argument count or type");
    const float x = ParamF32(args, argc, 0), y = ParamF32(args, argc, 1), z = ParamF32(args, argc, 2);
    // The angles come in degrees and are negated: a z angle of 90 turns the point (1, 0, 0) to (0,
    // -1, 0), within rounding.
    const float a = -ParamF32(args, argc, 3) * kDegToRad;
    const float b = -ParamF32(args, argc, 4) * kDegToRad;
    const float c = -ParamF32(args, argc, 5) * kDegToRad;
    const float xs = ParamF32(args, argc, 6), ys = ParamF32(args, argc, 7), zs = ParamF32(args, argc, 8);
    const float sx = std::sin(a), cx = std::cos(a);
    const float sy = std::sin(b), cy = std::cos(b);
    const float sz = std::sin(c), cz = std::cos(c);
    // For a row vector this turns about y, then x, then z, then scales, then translates. Each
    // scale multiplies a column, so it acts on the axis the point has been turned to: with a z
    // angle of 90 and scales 2, 3, 1, the point (1, 0, 0) lands on (0, -3, 0) before translation.
    // x, y and z are not scaled.
    const Matrix m = {{
        (cz * cy - sx * sz * sy) * xs, (sz * cy + sx * cz * sy) * ys, -sy * cx * zs, 0.0f,  //
        -sz * cx * xs, cz * cx * ys, sx * zs, 0.0f,                                         //
        (sx * sz * cy + cz * sy) * xs, (sz * sy - sx * cz * cy) * ys, cy * cx * zs, 0.0f,   //
        x, y, z, 1.0f,
    }};
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuildLookAt) {
    const float from[3] = {ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2)};
    const float to[3] = {ParamF32(args, argc, 3), ParamF32(args, argc, 4), ParamF32(args, argc, 5)};
    const float up[3] = {ParamF32(args, argc, 6), ParamF32(args, argc, 7), ParamF32(args, argc, 8)};
    Matrix m;
    Matrix_SetLookAt(m, from, to, up);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuildOrtho) {
    const float w = ParamF32(args, argc, 0), h = ParamF32(args, argc, 1), n = ParamF32(args, argc, 2), f = ParamF32(args, argc, 3);
    Matrix m;
    // A zero in one of the four arguments, the near distance included, gives the identity rather
    // than an error: 640, 360, 0, 1000 returns the identity. The perspective builders raise on a
    // zero size instead.
    if (w == 0.0f || h == 0.0f || n == 0.0f || f == 0.0f) Matrix_SetIdentity(m);
    else Matrix_SetOrtho(m, w, h, n, f);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuildPerspective) {
    const float w = ParamF32(args, argc, 0), h = ParamF32(args, argc, 1), n = ParamF32(args, argc, 2), f = ParamF32(args, argc, 3);
    if (w == 0.0f || h == 0.0f)
        RaiseRuntimeError("matrix_build_projection_perspective() - can't have width or height of zero");
    Matrix m;
    Matrix_SetPerspective(m, w, h, n, f);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuildPerspectiveFov) {
    const float fov = ParamF32(args, argc, 0), aspect = ParamF32(args, argc, 1);
    const float n = ParamF32(args, argc, 2), f = ParamF32(args, argc, 3);
    if (fov == 0.0f || aspect == 0.0f)
        RaiseRuntimeError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    Matrix m;
    // The angle is converted to radians but not negated as in F_MatrixBuild: 60 degrees goes in as
    // about 1.0472.
    Matrix_SetPerspectiveFov(m, fov * kDegToRad, aspect, n, f);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixMultiply) {
    // The count is tested first because the next checks read args[0] and args[1] directly. A
    // non-array and an array of the wrong length then get separate messages.
    if (argc != 2) RaiseRuntimeError("Illegal argument count expected 2 got %d", argc);
    if (!IsArray(&args[0]) || !IsArray(&args[1])) RaiseRuntimeError("Illegal argument type expected array");
    if (!IsMatrix(&args[0]) || !IsMatrix(&args[1]))
        RaiseRuntimeError("Illegal matrix expected array with 16 elements");
    Matrix out;
    // Same operand order as in the stack's push: the first argument's transform applies before the
    // second's.
    Matrix_Multiply(out, ReadMatrix(&args[0]), ReadMatrix(&args[1]));
    ReturnMatrix(result, out);
}

// An array shorter than 16 would be read past its end: it is refused like a non-array.
BUILTIN(F_MatrixTransformVertex) {
    const RValue* value = Arg(args, argc, 0);
    if (!IsArray(value)) RaiseRuntimeError("Illegal argument type");
    // Longer arrays pass here, unlike with IsMatrix; elements past the sixteenth are ignored.
    if (value->pRefArray->m_length < 16) RaiseRuntimeError("Illegal matrix expected array with 16 elements");
    const float x = ParamF32(args, argc, 1), y = ParamF32(args, argc, 2), z = ParamF32(args, argc, 3);
    const Matrix m = ReadMatrix(value);
    // The point counts as (x, y, z, 1), and the fourth column is left out, so there is no divide
    // by w after a projection matrix. An identity with translation (10, 20, 30) takes (1, 2, 3) to
    // (11, 22, 33).
    const double out[3] = {
        double(x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12]),
        double(x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13]),
        double(x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]),
    };
    CreateRealArray(&result, 3, out);
}

// ---- the stack ----

BUILTIN(F_MatrixStackPush) {
    // Must come before the writes to top + 1: from top 49 the push fills entry 50, the last one,
    // and from 50 it would write past the array.
    if (s_stack.top >= kStackTopMax) RaiseRuntimeError("matrix_stack_push() - stack is full");
    if (argc < 1) {
        // With no argument the current entry is duplicated, so a later set changes the copy and a
        // pop brings the old one back.
        s_stack.entries[s_stack.top + 1] = s_stack.entries[s_stack.top];
        ++s_stack.top;
        return;
    }
    if (!IsArray(&args[0])) RaiseRuntimeError("matrix_stack_push() - argument must be matrix");
    if (!IsMatrix(&args[0])) RaiseRuntimeError("matrix_stack_push() - matrix not valid");
    // The argument's transform applies first, then the one already on top.
    Matrix_Multiply(s_stack.entries[s_stack.top + 1], ReadMatrix(&args[0]), s_stack.entries[s_stack.top]);
    // top moves last, so a push refused by the checks above leaves the stack as it was.
    ++s_stack.top;
}

BUILTIN(F_MatrixStackPop) {
    // Popping at the base is not an error, but it does put the identity back, discarding a matrix
    // that matrix_stack_set stored there. A pop from 1 to 0 leaves the base as it is.
    if (s_stack.top <= 0) ResetBase();
    else --s_stack.top;
}

BUILTIN(F_MatrixStackSet) {
    if (argc != 1 || !IsArray(&args[0])) RaiseRuntimeError("matrix_stack_set() - expects matrix");
    if (!IsMatrix(&args[0])) RaiseRuntimeError("matrix_stack_set() - Illegal matrix");
    // Replaces the current entry without multiplying or changing the depth. At depth 0 this
    // overwrites the base, and matrix_stack_is_empty still answers 1.
    s_stack.entries[s_stack.top] = ReadMatrix(&args[0]);
}

BUILTIN(F_MatrixStackClear) { ResetBase(); }

// With nothing pushed this returns the base, as top never falls below 0.
BUILTIN(F_MatrixStackTop) { ReturnMatrix(result, s_stack.entries[s_stack.top]); }

BUILTIN(F_MatrixStackIsEmpty) { SetReal(result, s_stack.top == 0 ? 1.0 : 0.0); }

}  // namespace

const BuiltinRow kRows[] = {
    {"matrix_get", F_MatrixGet, 1},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_build_identity", F_MatrixBuildIdentity, 0},
    {"matrix_build", F_MatrixBuild, 9},
    {"matrix_build_lookat", F_MatrixBuildLookAt, 9},
    {"matrix_build_projection_ortho", F_MatrixBuildOrtho, 4},
    {"matrix_build_projection_perspective", F_MatrixBuildPerspective, 4},
    {"matrix_build_projection_perspective_fov", F_MatrixBuildPerspectiveFov, 4},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"matrix_transform_vertex", F_MatrixTransformVertex, 4},
};

// The matrix stack, newer-format games only.
const BuiltinRow kStackRows[] = {
    {"matrix_stack_push", F_MatrixStackPush, 0}, {"matrix_stack_pop", F_MatrixStackPop, 0},
    {"matrix_stack_set", F_MatrixStackSet, 1},   {"matrix_stack_clear", F_MatrixStackClear, 0},
    {"matrix_stack_top", F_MatrixStackTop, 0},   {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0},
};

void Builtins_RegisterMatrix() {
    RegisterRows(kRows);
    if (!g_GameHeader.newerFormat) return;
    // Without this guard, registering again would wipe the matrices scripts have left on the
    // stack.
    if (!s_stackReady) {
        ResetBase();
        s_stackReady = true;
    }
    RegisterRows(kStackRows);
}

void MatrixStack_ResetState() {
    s_stack = MatrixStack{};
    // Clearing the flag is what makes the next registration for a newer-format game set entry 0 to
    // the identity again.
    s_stackReady = false;
}
