// The camera and view builtins. Camera handlers preset the result to -1 and do nothing more for
// an id without a camera; counts are checked where the texts say. Matrices travel as arrays of
// 16 reals, row by row; a projection read by a script is the form Apply sends to the back end
// (second column negated). The view handlers read and write the view_* builtin variables at the
// view's index (0 for an index outside 0..7), so their rules (rounding, bounds invalidation,
// values without a room) are the variables'. Main thread only.
#include <cmath>

#include "gfx/CameraManager.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_BuiltIn.h"

namespace {

using Handler = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

const RValue* ArgOr(const RValue* args, int argc, int i) {
    static const RValue kUndefinedArg = {{0}, 0, VALUE_UNDEFINED};
    return args && i < argc ? &args[i] : &kUndefinedArg;
}

void SetReal(RValue& result, double v) {
    RValue_Free(&result);
    RValue_SetReal(&result, v);
}

// The common opening: -1 preset, the count check, the camera (null: do nothing more).
CCamera* Open(RValue& result, int argc, const RValue* args, int wanted, const char* name) {
    SetReal(result, -1.0);
    if (argc != wanted) {
        RaiseRuntimeError("%s() - wrong number of arguments", name);
        return nullptr;
    }
    return g_CameraManager.Get(ArgAsInt32(ArgOr(args, argc, 0), 0));
}

void ReturnMatrix(RValue& result, const Matrix& m) {
    double values[16];
    for (int i = 0; i < 16; ++i) values[i] = double(m.m[i]);
    CreateRealArray(&result, 16, values);
}

// Argument 1 as a matrix; false (with the error raised) when it is not an array of 16.
bool ReadMatrix(const RValue* value, const char* name, Matrix* out) {
    if (value->kind != VALUE_ARRAY || !value->pRefArray) {
        RaiseRuntimeError("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    if (value->pRefArray->m_length != 16) {
        RaiseRuntimeError("%s() - must be 16 entries in array", name);
        return false;
    }
    for (int i = 0; i < 16; ++i) out->m[i] = ArgAsFloat(value->pRefArray->m_items, i);
    return true;
}

void F_CameraCreate(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    SetReal(result, -1.0);
    if (argc != 0) {
        RaiseRuntimeError("camera_create() - doesn't take any arguments");
        return;
    }
    if (CCamera* camera = g_CameraManager.Create()) SetReal(result, double(camera->m_id));
}

void F_CameraCreateView(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1.0);
    if (argc < 4) {
        RaiseRuntimeError("camera_create_view() - must have at least 4 arguments");
        return;
    }
    CCamera* camera = g_CameraManager.Create();
    if (!camera) return;
    camera->m_x = ArgAsFloat(args, 0);
    camera->m_y = ArgAsFloat(args, 1);
    camera->m_width = ArgAsFloat(args, 2);
    camera->m_height = ArgAsFloat(args, 3);
    camera->m_angle = argc > 4 ? ArgAsFloat(args, 4) : 0.0f;
    camera->m_target = argc > 5 ? ArgAsInt32(args, 5) : -1;
    camera->m_speedX = argc > 6 ? ArgAsFloat(args, 6) : -1.0f;
    camera->m_speedY = argc > 7 ? ArgAsFloat(args, 7) : -1.0f;
    camera->m_borderX = argc > 8 ? ArgAsFloat(args, 8) : 0.0f;
    camera->m_borderY = argc > 9 ? ArgAsFloat(args, 9) : 0.0f;
    camera->BuildOrthoMatrices(camera->m_x + camera->m_width * 0.5f, camera->m_y + camera->m_height * 0.5f);
    SetReal(result, double(camera->m_id));
}

void F_CameraDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(result, argc, args, 1, "camera_destroy")) {
        if (camera == g_CameraManager.GetActive()) g_CameraManager.SetActive(-1);
        g_CameraManager.Destroy(camera->m_id);
    }
}

void F_CameraApply(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(result, argc, args, 1, "camera_apply")) camera->Apply();
}

void F_CameraGetActive(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const CCamera* camera = g_CameraManager.GetActive();
    SetReal(result, camera ? double(camera->m_id) : -1.0);
}

void F_CameraGetDefault(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, g_CameraManager.Get(g_DefaultCameraId) ? double(g_DefaultCameraId) : -1.0);
}

void F_CameraSetDefault(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t id = ArgAsInt32(ArgOr(args, argc, 0), 0);
    if (g_CameraManager.Get(id)) g_DefaultCameraId = id;
}

template <bool View>
void SetMat(RValue& result, int argc, RValue* args, const char* name) {
    CCamera* camera = Open(result, argc, args, 2, name);
    if (!camera) return;
    Matrix m;
    if (!ReadMatrix(&args[1], name, &m)) return;
    if (camera->IsDirty()) camera->RebuildMatrices();
    if (View) camera->SetViewMatrix(m);
    else camera->SetProjMatrix(m);
}
void F_CameraSetViewMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetMat<true>(r, argc, args, "camera_set_view_mat");
}
void F_CameraSetProjMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetMat<false>(r, argc, args, "camera_set_proj_mat");
}

void F_CameraSetUpdateScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 2, "camera_set_update_script")) camera->SetUpdateScript(&args[1]);
}
void F_CameraSetBeginScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 2, "camera_set_begin_script")) camera->SetBeginScript(&args[1]);
}
void F_CameraSetEndScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 2, "camera_set_end_script")) camera->SetEndScript(&args[1]);
}

void F_CameraSetViewPos(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 3, "camera_set_view_pos")) {
        camera->m_x = ArgAsFloat(args, 1);
        camera->m_y = ArgAsFloat(args, 2);
        camera->MarkDirty();
    }
}
void F_CameraSetViewSize(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 3, "camera_set_view_size")) {
        camera->m_width = ArgAsFloat(args, 1);
        camera->m_height = ArgAsFloat(args, 2);
        camera->MarkDirty();
    }
}
void F_CameraSetViewSpeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 3, "camera_set_view_speed")) {
        camera->m_speedX = ArgAsFloat(args, 1);
        camera->m_speedY = ArgAsFloat(args, 2);
    }
}
void F_CameraSetViewBorder(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 3, "camera_set_view_border")) {
        camera->m_borderX = ArgAsFloat(args, 1);
        camera->m_borderY = ArgAsFloat(args, 2);
    }
}
void F_CameraSetViewAngle(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 2, "camera_set_view_angle")) {
        camera->m_angle = ArgAsFloat(args, 1);
        camera->MarkDirty();
    }
}
void F_CameraSetViewTarget(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 2, "camera_set_view_target")) camera->m_target = ArgAsInt32(args, 1);
}

void F_CameraGetViewMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 1, "camera_get_view_mat")) {
        if (camera->IsDirty()) camera->RebuildMatrices();
        ReturnMatrix(r, camera->m_view);
    }
}
void F_CameraGetProjMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 1, "camera_get_proj_mat")) {
        if (camera->IsDirty()) camera->RebuildMatrices();
        Matrix m = camera->m_projection;
        for (int row = 0; row < 4; ++row) m.m[4 * row + 1] = -m.m[4 * row + 1];
        ReturnMatrix(r, m);
    }
}

void CopyScript(RValue& r, const RValue* script) {
    RValue_Free(&r);
    RValue_Copy(&r, script);
}
void F_CameraGetUpdateScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 1, "camera_get_update_script")) CopyScript(r, &camera->m_updateScript);
}
void F_CameraGetBeginScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 1, "camera_get_begin_script")) CopyScript(r, &camera->m_beginScript);
}
void F_CameraGetEndScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* camera = Open(r, argc, args, 1, "camera_get_end_script")) CopyScript(r, &camera->m_endScript);
}

// The plain getters, one table row each.
struct Getter {
    const char* name;
    double (*read)(const CCamera*);
};
#define CAMERA_GETTER(fn, expr) \
    void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* args); \
    double fn##_Read(const CCamera* c) { return double(expr); }
CAMERA_GETTER(F_CameraGetViewX, c->m_x)
CAMERA_GETTER(F_CameraGetViewY, c->m_y)
CAMERA_GETTER(F_CameraGetViewWidth, c->m_width)
CAMERA_GETTER(F_CameraGetViewHeight, c->m_height)
CAMERA_GETTER(F_CameraGetViewSpeedX, c->m_speedX)
CAMERA_GETTER(F_CameraGetViewSpeedY, c->m_speedY)
CAMERA_GETTER(F_CameraGetViewBorderX, c->m_borderX)
CAMERA_GETTER(F_CameraGetViewBorderY, c->m_borderY)
CAMERA_GETTER(F_CameraGetViewAngle, c->m_angle)
CAMERA_GETTER(F_CameraGetViewTarget, c->m_target)
#undef CAMERA_GETTER

template <double (*Read)(const CCamera*)>
void PlainGetter(RValue& r, int argc, RValue* args, const char* name) {
    if (const CCamera* camera = Open(r, argc, args, 1, name)) SetReal(r, Read(camera));
}
#define CAMERA_GETTER_BODY(fn, text) \
    void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { PlainGetter<fn##_Read>(r, argc, args, text); }
CAMERA_GETTER_BODY(F_CameraGetViewX, "camera_get_view_x")
CAMERA_GETTER_BODY(F_CameraGetViewY, "camera_get_view_y")
CAMERA_GETTER_BODY(F_CameraGetViewWidth, "camera_get_view_width")
CAMERA_GETTER_BODY(F_CameraGetViewHeight, "camera_get_view_height")
CAMERA_GETTER_BODY(F_CameraGetViewSpeedX, "camera_get_view_speed_x")
CAMERA_GETTER_BODY(F_CameraGetViewSpeedY, "camera_get_view_speed_y")
CAMERA_GETTER_BODY(F_CameraGetViewBorderX, "camera_get_view_border_x")
CAMERA_GETTER_BODY(F_CameraGetViewBorderY, "camera_get_view_border_y")
CAMERA_GETTER_BODY(F_CameraGetViewAngle, "camera_get_view_angle")
CAMERA_GETTER_BODY(F_CameraGetViewTarget, "camera_get_view_target")
#undef CAMERA_GETTER_BODY

// ---- views: the view_* variables at an index ----

const BuiltinVariableRecord* ViewVariable(const char* name) {
    return BuiltinVariable_Get(FindBuiltinVariable(name));
}

int32_t ViewIndex(const RValue* args, int argc) {
    const int32_t i = ArgAsInt32(ArgOr(args, argc, 0), 0);
    return i >= 0 && i < 8 ? i : 0;
}

template <const char* Name>
void ViewGet(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
    const int32_t index = ViewIndex(args, argc);
    if (const BuiltinVariableRecord* v = ViewVariable(Name); v && v->getter) {
        RValue_Free(&r);
        v->getter(Instance_Of(self), index, &r);
    }
}

template <const char* Name>
void ViewSet(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    const int32_t index = ViewIndex(args, argc);
    RValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNDEFINED;
    RValue_SetReal(&value, ArgAsReal(ArgOr(args, argc, 1), 0));
    if (const BuiltinVariableRecord* v = ViewVariable(Name); v && v->setter) v->setter(Instance_Of(self), index, &value);
}

constexpr char kViewCamera[] = "view_camera";
constexpr char kViewVisible[] = "view_visible";
constexpr char kViewXport[] = "view_xport";
constexpr char kViewYport[] = "view_yport";
constexpr char kViewWport[] = "view_wport";
constexpr char kViewHport[] = "view_hport";
constexpr char kViewSurface[] = "view_surface_id";

struct Registration {
    const char* name;
    Handler handler;
    int32_t count;
};

const Registration kBuiltins[] = {
    {"camera_create", F_CameraCreate, 0},
    {"camera_create_view", F_CameraCreateView, 4},
    {"camera_destroy", F_CameraDestroy, 1},
    {"camera_apply", F_CameraApply, 1},
    {"camera_get_active", F_CameraGetActive, 0},
    {"camera_get_default", F_CameraGetDefault, 0},
    {"camera_set_default", F_CameraSetDefault, 1},
    {"camera_set_view_mat", F_CameraSetViewMat, 2},
    {"camera_set_proj_mat", F_CameraSetProjMat, 2},
    {"camera_set_update_script", F_CameraSetUpdateScript, 2},
    {"camera_set_begin_script", F_CameraSetBeginScript, 2},
    {"camera_set_end_script", F_CameraSetEndScript, 2},
    {"camera_set_view_pos", F_CameraSetViewPos, 3},
    {"camera_set_view_size", F_CameraSetViewSize, 3},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
    {"camera_set_view_border", F_CameraSetViewBorder, 3},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2},
    {"camera_set_view_target", F_CameraSetViewTarget, 2},
    {"camera_get_view_mat", F_CameraGetViewMat, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1},
    {"camera_get_update_script", F_CameraGetUpdateScript, 1},
    {"camera_get_begin_script", F_CameraGetBeginScript, 1},
    {"camera_get_end_script", F_CameraGetEndScript, 1},
    {"camera_get_view_x", F_CameraGetViewX, 1},
    {"camera_get_view_y", F_CameraGetViewY, 1},
    {"camera_get_view_width", F_CameraGetViewWidth, 1},
    {"camera_get_view_height", F_CameraGetViewHeight, 1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1},
    {"view_get_camera", ViewGet<kViewCamera>, 1},
    {"view_get_visible", ViewGet<kViewVisible>, 1},
    {"view_get_xport", ViewGet<kViewXport>, 1},
    {"view_get_yport", ViewGet<kViewYport>, 1},
    {"view_get_wport", ViewGet<kViewWport>, 1},
    {"view_get_hport", ViewGet<kViewHport>, 1},
    {"view_get_surface_id", ViewGet<kViewSurface>, 1},
    {"view_set_camera", ViewSet<kViewCamera>, 2},
    {"view_set_visible", ViewSet<kViewVisible>, 2},
    {"view_set_xport", ViewSet<kViewXport>, 2},
    {"view_set_yport", ViewSet<kViewYport>, 2},
    {"view_set_wport", ViewSet<kViewWport>, 2},
    {"view_set_hport", ViewSet<kViewHport>, 2},
    {"view_set_surface_id", ViewSet<kViewSurface>, 2},
};

}  // namespace

void InitCameraFunctions() {
    for (const Registration& r : kBuiltins) RegisterBuiltin(r.name, r.handler, r.count, 0);
}
