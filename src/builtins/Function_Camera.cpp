// The camera family (camera_*, view_get_*, view_set_*). Camera handlers preset the result to -1
// and do nothing more for an id without a camera; counts are checked where the texts say.
// Matrices travel as arrays of 16 reals, row by row; a projection read by a script is the form
// Apply sends to the back end (second column negated). The view handlers read and write the
// view_* builtin variables at the view's index (0 for an index outside 0..7), so their rules
// (rounding, bounds invalidation, values without a room) are the variables'. Main thread only.
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "gfx/CameraManager.h"
#include "runtime/Instance.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_BuiltIn.h"

namespace {

// The common opening: -1 preset, the count check, the camera (null: do nothing more).
CCamera* Open(RValue& result, int argc, const RValue* args, int wanted, const char* name) {
    // The preset comes before both checks, so a wrong count and an unknown id leave the same -1.
    // Handlers that have something to return overwrite it once they hold a camera.
    SetReal(result, -1.0);
    if (!CountIs(argc, wanted, name)) return nullptr;
    // The id is read only after the count has been accepted, so argument 0 is known to be there.
    return g_CameraManager.Get(ParamI32(args, argc, 0));
}

// Widens the floats to doubles in their stored order, so the entry at row 2, column 1 becomes
// array element 4 * 2 + 1 = 9.
void ReturnMatrix(RValue& result, const Matrix& m) {
    double values[16];
    for (int i = 0; i < 16; ++i) values[i] = double(m.m[i]);
    CreateRealArray(&result, 16, values);
}

// Argument 1 as a matrix; false (with the error raised) when it is not an array of 16.
bool ReadMatrix(const RValue* value, const char* name, Matrix* out) {
    // The kind is tested before pRefArray, which has a meaning only for an array value. The value
    // pointer itself is not tested: SetMat calls this only after Open has accepted a count of two.
    if (value->kind != VALUE_ARRAY || !value->pRefArray) {
        RaiseRuntimeError("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    // The length must match exactly; 15 or 17 entries are refused, not padded or cut.
    if (value->pRefArray->m_length != 16) {
        RaiseRuntimeError("%s() - must be 16 entries in array", name);
        return false;
    }
    // The matrix is written only after both checks, so when this function returns false the
    // caller's matrix is still uninitialised and must not be used.
    for (int i = 0; i < 16; ++i) out->m[i] = ArgAsFloat(value->pRefArray->m_items, i);
    return true;
}

BUILTIN(F_CameraCreate) {
    SetReal(result, -1.0);
    if (argc != 0) {
        RaiseRuntimeError("camera_create() - doesn't take any arguments");
        return;
    }
    // When no camera could be created, the -1 from above stays as the result.
    if (CCamera* camera = g_CameraManager.Create()) SetReal(result, double(camera->m_id));
}

BUILTIN(F_CameraCreateView) {
    SetReal(result, -1.0);
    // Four is the minimum, not the exact count, so this handler does its own check and does not
    // use Open, which also expects an existing camera.
    if (argc < 4) {
        RaiseRuntimeError("camera_create_view() - must have at least 4 arguments");
        return;
    }
    CCamera* camera = g_CameraManager.Create();
    if (!camera) return;
    camera->m_x = ParamF32(args, argc, 0);
    camera->m_y = ParamF32(args, argc, 1);
    camera->m_width = ParamF32(args, argc, 2);
    camera->m_height = ParamF32(args, argc, 3);
    // The optional arguments go by position. A call with six sets the angle and the target,
    // leaving both speeds at -1 and both borders at 0; to give a speed, a script must also give
    // the angle and target before it.
    camera->m_angle = argc > 4 ? ParamF32(args, argc, 4) : 0.0f;
    camera->m_target = argc > 5 ? ParamI32(args, argc, 5) : -1;
    camera->m_speedX = argc > 6 ? ParamF32(args, argc, 6) : -1.0f;
    camera->m_speedY = argc > 7 ? ParamF32(args, argc, 7) : -1.0f;
    camera->m_borderX = argc > 8 ? ParamF32(args, argc, 8) : 0.0f;
    camera->m_borderY = argc > 9 ? ParamF32(args, argc, 9) : 0.0f;
    // m_x and m_y are the view's corner, while the matrices are built around its centre. A view at
    // 100, 50 of size 640 by 360 has its centre at 420, 230. This has to follow the assignments
    // above, whose values it uses.
    camera->BuildOrthoMatrices(camera->m_x + camera->m_width * 0.5f, camera->m_y + camera->m_height * 0.5f);
    SetReal(result, double(camera->m_id));
}

BUILTIN(F_CameraDestroy) {
    if (CCamera* camera = Open(result, argc, args, 1, "camera_destroy")) {
        // The active camera is cleared first, so that the manager is not left with an active
        // camera that has been destroyed. The result stays -1 even when the camera was found and
        // destroyed.
        if (camera == g_CameraManager.GetActive()) g_CameraManager.SetActive(-1);
        g_CameraManager.Destroy(camera->m_id);
    }
}

BUILTIN(F_CameraApply) {
    if (CCamera* camera = Open(result, argc, args, 1, "camera_apply")) camera->Apply();
}

BUILTIN(F_CameraGetActive) {
    // No camera being active is a normal state here, reported as -1 without an error.
    const CCamera* camera = g_CameraManager.GetActive();
    SetReal(result, camera ? double(camera->m_id) : -1.0);
}

BUILTIN(F_CameraGetDefault) {
    // The stored id is looked up at each call, because F_CameraDestroy does not reset it. Once the
    // default camera has been destroyed, this returns -1 and not an id that leads nowhere.
    SetReal(result, g_CameraManager.Get(g_DefaultCameraId) ? double(g_DefaultCameraId) : -1.0);
}

BUILTIN(F_CameraSetDefault) {
    const int32_t id = ParamI32(args, argc, 0);
    // An id without a camera leaves the earlier default in place.
    if (g_CameraManager.Get(id)) g_DefaultCameraId = id;
}

template <bool View>
void SetMat(RValue& result, int argc, RValue* args, const char* name) {
    // Both matrix setters share this path; the View parameter picks the matrix at compile time,
    // and name serves the error texts.
    CCamera* camera = Open(result, argc, args, 2, name);
    if (!camera) return;
    Matrix m;
    if (!ReadMatrix(Arg(args, argc, 1), name, &m)) return;
    // Pending changes are settled first. After camera_set_view_pos the camera is dirty, and a
    // rebuild at the next read would replace the matrix given here. It also brings the other
    // matrix, which this call leaves alone, up to date.
    if (camera->IsDirty()) camera->RebuildMatrices();
    if (View)
        camera->SetViewMatrix(m);
    else
        camera->SetProjMatrix(m);
}
BUILTIN(F_CameraSetViewMat) { SetMat<true>(result, argc, args, "camera_set_view_mat"); }
BUILTIN(F_CameraSetProjMat) { SetMat<false>(result, argc, args, "camera_set_proj_mat"); }

BUILTIN(F_CameraSetUpdateScript) {
    // The script argument is handed over as the RValue it arrived in, without conversion; the
    // begin and end setters do the same.
    if (CCamera* camera = Open(result, argc, args, 2, "camera_set_update_script"))
        camera->SetUpdateScript(Arg(args, argc, 1));
}
BUILTIN(F_CameraSetBeginScript) {
    if (CCamera* camera = Open(result, argc, args, 2, "camera_set_begin_script"))
        camera->SetBeginScript(Arg(args, argc, 1));
}
BUILTIN(F_CameraSetEndScript) {
    if (CCamera* camera = Open(result, argc, args, 2, "camera_set_end_script"))
        camera->SetEndScript(Arg(args, argc, 1));
}

BUILTIN(F_CameraSetViewPos) {
    if (CCamera* camera = Open(result, argc, args, 3, "camera_set_view_pos")) {
        camera->m_x = ParamF32(args, argc, 1);
        camera->m_y = ParamF32(args, argc, 2);
        // Marking replaces an immediate rebuild, so setting position, size and angle one after
        // another costs a single rebuild, done when a matrix is next needed. A new setter for a
        // value the matrices depend on must do this too, or readers get the old matrices.
        camera->MarkDirty();
    }
}
BUILTIN(F_CameraSetViewSize) {
    if (CCamera* camera = Open(result, argc, args, 3, "camera_set_view_size")) {
        camera->m_width = ParamF32(args, argc, 1);
        camera->m_height = ParamF32(args, argc, 2);
        camera->MarkDirty();
    }
}
BUILTIN(F_CameraSetViewSpeed) {
    if (CCamera* camera = Open(result, argc, args, 3, "camera_set_view_speed")) {
        // Speeds are stored without marking the matrices dirty, as are the borders and the target;
        // position, size and angle are the values that do mark them.
        camera->m_speedX = ParamF32(args, argc, 1);
        camera->m_speedY = ParamF32(args, argc, 2);
    }
}
BUILTIN(F_CameraSetViewBorder) {
    if (CCamera* camera = Open(result, argc, args, 3, "camera_set_view_border")) {
        camera->m_borderX = ParamF32(args, argc, 1);
        camera->m_borderY = ParamF32(args, argc, 2);
    }
}
BUILTIN(F_CameraSetViewAngle) {
    if (CCamera* camera = Open(result, argc, args, 2, "camera_set_view_angle")) {
        camera->m_angle = ParamF32(args, argc, 1);
        camera->MarkDirty();
    }
}
BUILTIN(F_CameraSetViewTarget) {
    // The target is stored as a plain number, with no check here that it names anything.
    // camera_create_view uses -1 when none is given.
    if (CCamera* camera = Open(result, argc, args, 2, "camera_set_view_target"))
        camera->m_target = ParamI32(args, argc, 1);
}

BUILTIN(F_CameraGetViewMat) {
    if (CCamera* camera = Open(result, argc, args, 1, "camera_get_view_mat")) {
        // The setters only mark the camera, so the stored matrix may be behind its fields until
        // this rebuild.
        if (camera->IsDirty()) camera->RebuildMatrices();
        ReturnMatrix(result, camera->m_view);
    }
}
BUILTIN(F_CameraGetProjMat) {
    if (CCamera* camera = Open(result, argc, args, 1, "camera_get_proj_mat")) {
        if (camera->IsDirty()) camera->RebuildMatrices();
        // A copy is changed, not the camera's matrix; negating in place would flip the sign again
        // at each read.
        Matrix m = camera->m_projection;
        // The second column lies at indices 1, 5, 9 and 13.
        for (int row = 0; row < 4; ++row) m.m[4 * row + 1] = -m.m[4 * row + 1];
        ReturnMatrix(result, m);
    }
}

// Releases what the result holds before the copy overwrites it. The script is copied so that the
// camera keeps its own value; when Open finds no camera this is not reached and -1 remains.
void CopyScript(RValue& r, const RValue* script) {
    RValue_Free(&r);
    RValue_Copy(&r, script);
}
BUILTIN(F_CameraGetUpdateScript) {
    if (CCamera* camera = Open(result, argc, args, 1, "camera_get_update_script"))
        CopyScript(result, &camera->m_updateScript);
}
BUILTIN(F_CameraGetBeginScript) {
    if (CCamera* camera = Open(result, argc, args, 1, "camera_get_begin_script"))
        CopyScript(result, &camera->m_beginScript);
}
BUILTIN(F_CameraGetEndScript) {
    if (CCamera* camera = Open(result, argc, args, 1, "camera_get_end_script"))
        CopyScript(result, &camera->m_endScript);
}

// The plain getters: -1 preset, the count, then the field of the camera.
template <typename Read>
void PlainGetter(RValue& result, int argc, RValue* args, const char* name, Read read) {
    // The read function returns a float or an integer field, and the cast takes both. No rebuild
    // is needed: these fields are what the setters write, so they are current even while the
    // matrices are dirty.
    if (const CCamera* camera = Open(result, argc, args, 1, name)) SetReal(result, double(read(camera)));
}
BUILTIN(F_CameraGetViewX) {
    PlainGetter(result, argc, args, "camera_get_view_x", [](const CCamera* c) { return c->m_x; });
}
BUILTIN(F_CameraGetViewY) {
    PlainGetter(result, argc, args, "camera_get_view_y", [](const CCamera* c) { return c->m_y; });
}
BUILTIN(F_CameraGetViewWidth) {
    PlainGetter(result, argc, args, "camera_get_view_width", [](const CCamera* c) { return c->m_width; });
}
BUILTIN(F_CameraGetViewHeight) {
    PlainGetter(result, argc, args, "camera_get_view_height", [](const CCamera* c) { return c->m_height; });
}
BUILTIN(F_CameraGetViewSpeedX) {
    PlainGetter(result, argc, args, "camera_get_view_speed_x", [](const CCamera* c) { return c->m_speedX; });
}
BUILTIN(F_CameraGetViewSpeedY) {
    PlainGetter(result, argc, args, "camera_get_view_speed_y", [](const CCamera* c) { return c->m_speedY; });
}
BUILTIN(F_CameraGetViewBorderX) {
    PlainGetter(result, argc, args, "camera_get_view_border_x",
                [](const CCamera* c) { return c->m_borderX; });
}
BUILTIN(F_CameraGetViewBorderY) {
    PlainGetter(result, argc, args, "camera_get_view_border_y",
                [](const CCamera* c) { return c->m_borderY; });
}
BUILTIN(F_CameraGetViewAngle) {
    PlainGetter(result, argc, args, "camera_get_view_angle", [](const CCamera* c) { return c->m_angle; });
}
BUILTIN(F_CameraGetViewTarget) {
    PlainGetter(result, argc, args, "camera_get_view_target", [](const CCamera* c) { return c->m_target; });
}

// ---- views: the view_* variables at an index ----

const BuiltinVariableRecord* ViewVariable(const char* name) {
    // The lookup goes by name on each call and may give null, or a record without the accessor
    // wanted, so callers test both before calling through it.
    return BuiltinVariable_Get(FindBuiltinVariable(name));
}

int32_t ViewIndex(const RValue* args, int argc) {
    const int32_t i = ParamI32(args, argc, 0);
    // Index 7 is kept, while -1 and 8 both become 0. A setter called with a bad index therefore
    // writes to view 0 and raises nothing here.
    return i >= 0 && i < 8 ? i : 0;
}

template <const char* Name>
BUILTIN(ViewGet) {
    // The variable's name is a template argument because a handler's signature is fixed by BUILTIN
    // and has no room for it. Each name thus yields its own function for the table.
    const int32_t index = ViewIndex(args, argc);
    if (const BuiltinVariableRecord* v = ViewVariable(Name); v && v->getter) {
        // The result is released before the getter writes into it. Without a getter it is left as
        // the caller passed it, since no -1 is preset here.
        RValue_Free(&result);
        v->getter(Instance_Of(self), index, &result);
    }
}

template <const char* Name>
BUILTIN(ViewSet) {
    const int32_t index = ViewIndex(args, argc);
    RValue value;
    // The local value starts with indeterminate contents, so it is made a proper undefined value
    // before RValue_SetReal receives it; any look at its old kind then finds nothing to release.
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNDEFINED;
    // Each variable is given a real, even view_visible; turning it into the stored type is left to
    // the variable's setter.
    RValue_SetReal(&value, ParamReal(args, argc, 1));
    if (const BuiltinVariableRecord* v = ViewVariable(Name); v && v->setter)
        v->setter(Instance_Of(self), index, &value);
}

// These are named arrays because a string literal cannot be a template argument, while the address
// of an array with static storage can.
constexpr char kViewCamera[] = "view_camera";
constexpr char kViewVisible[] = "view_visible";
constexpr char kViewXport[] = "view_xport";
constexpr char kViewYport[] = "view_yport";
constexpr char kViewWport[] = "view_wport";
constexpr char kViewHport[] = "view_hport";
constexpr char kViewSurface[] = "view_surface_id";

// The order fixes the builtin ids.
const BuiltinRow kRows[] = {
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

// The table and the handlers are local to this file, so this function is the way the camera and
// view builtins reach the registry.
void Builtins_RegisterCamera() { RegisterRows(kRows); }
