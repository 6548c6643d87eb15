/*
 * Keeps a camera's matrices in step with its rectangle, moves that rectangle after a followed
 * instance, runs the camera's scripts and hands the result to the graphics layer. Update runs the
 * update script or, without one, follows the target; Apply carries out a pending rebuild, works
 * out the visible rectangle and sets the matrices. The matrix setters go through Recompute, which
 * refreshes the combined matrix, its inverse and the 2D flag. Script values are shown to the
 * garbage collector through a proxy, made when a function object is first stored and detached when
 * the camera dies.
 */
#include "gfx/Camera.h"

#include <cmath>

#include "ds/Buffer_Records.h"
#include "gfx/CameraManager.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Host.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "runtime/GC.h"
#include "runtime/GCState.h"
#include "runtime/Instance.h"
#include "runtime/JS_Call.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;

Matrix Identity() {
    Matrix m;
    Matrix_SetIdentity(m);
    return m;
}

bool IsNumberKind(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

void InitScriptValue(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
    // -1 is the script id that RunScript takes as "no script".
    RValue_SetReal(v, -1.0);
}

// x, y and z of the row vector (u, v, 0, 1) times m, without the division by w.
void Transform(const Matrix& m, float u, float v, float out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = u * m.m[c] + v * m.m[4 + c] + m.m[12 + c];
}

float Length(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    const float sq = dx * dx + dy * dy + dz * dz;
    return sq > 0.0f ? std::sqrt(sq) : 0.0f;
}

// Where a followed position puts one axis of the rectangle (borders, then the room clamp).
float FollowAxis(float pos, float size, float border, float target, float roomSize, bool haveRoom) {
    float n;
    // Borders that meet or overlap leave no free zone, so the target is centred: size 320, border
    // 160, target 400 gives 240. Otherwise the view moves just enough to keep the border: from 100
    // with size 320 and border 50, target 400 gives 130, target 120 gives 70, and target 200
    // leaves it at 100.
    if (2.0f * border >= size) n = target - size * 0.5f;
    else if (pos > target - border) n = target - border;
    else if (target + border > pos + size) n = target + border - size;
    else n = pos;
    if (n < 0.0f) n = 0.0f;
    // The far edge is applied last and wins over the clamp to 0: a view of 320 in a room of 200
    // ends at -120.
    if (haveRoom && n + size > roomSize) n = roomSize - size;
    return n;
}

float LimitSpeed(float from, float to, float speed) {
    // A negative speed means no limit, while 0 holds the camera still. From 100 to 130 at speed 8
    // gives 108.
    if (speed < 0.0f) return to;
    if (from > to && from - to > speed) return from - speed;
    if (to > from && to - from > speed) return from + speed;
    return to;
}

}  // namespace

// ---- the proxy ----

Camera_GCProxy::Camera_GCProxy(CCamera* camera) : KQObjectBase(0, VALUE_UNSET), m_pCamera(camera) {
    m_freeDeletes = true;
    EnterCollector(OBJECT_KIND_CONTAINER);
    GCContainer_Add(this);
}

bool Camera_GCProxy::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    // Null once the camera is destroyed; there are then no scripts left to mark.
    if (const CCamera* camera = m_pCamera) {
        GCMarkValue(&camera->m_beginScript);
        GCMarkValue(&camera->m_endScript);
        GCMarkValue(&camera->m_updateScript);
    }
    return true;
}

void Camera_GCProxy::Free(bool keepSmallMap) {
    KQObjectBase::Free(keepSmallMap);
    delete this;
}

void Camera_GCProxy::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    FreeContents(keepSmallMap, deferred);
    // With a deferred list the proxy is handed to that list instead of being deleted here, so it
    // must not also be deleted on this path.
    if (deferred) deferred->AddArray(this);
    else delete this;
}

// ---- the camera ----

CCamera::CCamera() {
    // The identity is its own inverse, so these four agree from the start; the combined pair only
    // becomes meaningful once a matrix setter runs Recompute.
    m_projection = m_view = m_invProjection = m_invView = Identity();
    m_viewProjection = m_invViewProjection = Matrix{};
    InitScriptValue(&m_beginScript);
    InitScriptValue(&m_endScript);
    InitScriptValue(&m_updateScript);
}

CCamera::~CCamera() {
    if (m_proxy) {
        // Forget the camera first: the collector may free the proxy on its own thread.
        m_proxy->m_pCamera = nullptr;
        GCContainer_Remove(m_proxy);
        m_proxy = nullptr;
    }
    RValue_FreeAndUndefine(&m_beginScript);
    RValue_FreeAndUndefine(&m_endScript);
    RValue_FreeAndUndefine(&m_updateScript);
}

void CCamera::Recompute() {
    // Points are row vectors, so the view comes first in the product and the projection second.
    Matrix_Multiply(m_viewProjection, m_view, m_projection);
    m_invViewProjection = m_viewProjection;
    Matrix_Invert(m_invViewProjection);
    const float* p = m_projection.m;
    const float* v = m_view.m;
    // 2D means no perspective term, no mixing of x, y and depth in the projection, and a view
    // depth that does not depend on world x or y. A rotation about the z axis passes the test.
    m_is2D = (p[11] == 0.0f && p[4] == 0.0f && p[8] == 0.0f && p[1] == 0.0f && p[9] == 0.0f && p[2] == 0.0f &&
              p[6] == 0.0f && v[2] == 0.0f && v[6] == 0.0f)
                 ? 1
                 : 0;
}

void CCamera::SetViewMatrix(const Matrix& view) {
    m_view = view;
    m_invView = view;
    Matrix_Invert(m_invView);
    Recompute();
}

void CCamera::SetProjMatrix(const Matrix& projection) {
    m_projection = projection;
    m_invProjection = projection;
    Matrix_Invert(m_invProjection);
    Recompute();
}

void CCamera::BuildOrthoMatrices(float cx, float cy) {
    // The angle is in degrees and negated: 0 gives up (0, 1, 0), 90 gives up (-1, 0, 0).
    const float a = -m_angle * kDegToRad;
    const float eye[3] = {cx, cy, -16000.0f}, target[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
    Matrix view, projection;
    Matrix_SetLookAt(view, eye, target, up);
    // The eye is 16000 in front of z = 0, which puts that plane in the middle of the 0 to 32000
    // depth range.
    Matrix_SetOrtho(projection, m_width, m_height, 0.0f, 32000.0f);
    // Each setter recomputes the products, so between these two calls the combined matrix still
    // uses the old projection.
    SetViewMatrix(view);
    SetProjMatrix(projection);
    m_rebuild = 0;
}

void CCamera::BuildPerspectiveMatrices(float cx, float cy) {
    const float a = -m_angle * kDegToRad;
    // The eye stands one view width in front of z = 0. A 640 by 480 view gives a distance of 640
    // and projection extents of 1 by -0.75.
    const float eye[3] = {cx, cy, -m_width}, target[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
    Matrix view, projection;
    Matrix_SetLookAt(view, eye, target, up);
    Matrix_SetPerspective(projection, 1.0f, -m_height / m_width, 1.0f, 32000.0f);
    SetViewMatrix(view);
    SetProjMatrix(projection);
    m_rebuild = 0;
}

void CCamera::RebuildMatrices() {
    const float cx = m_x + m_width * 0.5f, cy = m_y + m_height * 0.5f;
    // Element 11 is the perspective term, so the current projection decides which kind is rebuilt
    // and a rebuild never changes the kind.
    if (m_projection.m[11] == 0.0f) BuildOrthoMatrices(cx, cy);
    else BuildPerspectiveMatrices(cx, cy);
}

void CCamera::Apply() {
    // Must come first: everything below reads the matrices, not the rectangle fields.
    if (m_rebuild) RebuildMatrices();
    float x, y, w, h, angle;
    if (m_projection.m[11] == 0.0f) {
        // The rectangle is taken back out of the matrices, so it is also right when they were set
        // directly. The clip-space points at -1 and 1 on each axis are mapped to the world, and
        // their distances are the width and height.
        float px1[3], px0[3], py1[3], py0[3];
        Transform(m_invViewProjection, 1.0f, 0.0f, px1);
        Transform(m_invViewProjection, -1.0f, 0.0f, px0);
        Transform(m_invViewProjection, 0.0f, 1.0f, py1);
        Transform(m_invViewProjection, 0.0f, -1.0f, py0);
        w = Length(px1, px0);
        h = Length(py1, py0);
        // The translation row of the inverse view is the eye position, which is the centre of the
        // view.
        const float cx = m_invView.m[12], cy = m_invView.m[13];
        const float dx = py1[0] - py0[0], dy = py1[1] - py0[1];
        // The cosine is clamped because rounding could push it just past 1, where acos gives NaN.
        // acos covers only half a turn, so the sign of dx picks the other half: dx / h = -1 with
        // dy = 0 gives 270 degrees.
        float c = dy / h;
        if (c < -1.0f) c = -1.0f;
        if (c > 1.0f) c = 1.0f;
        float theta = std::acos(c);
        if (dx / h < 0.0f) theta = kTwoPi - theta;
        angle = theta / kTwoPi * 360.0f;
        x = cx - w * 0.5f;
        y = cy - h * 0.5f;
    } else {
        int32_t rw = 0, rh = 0;
        // A perspective view has no single flat rectangle, so the whole room is used, or 1 by 1
        // without a room.
        x = y = angle = 0.0f;
        if (g_CameraHost.roomSize && g_CameraHost.roomSize(&rw, &rh)) {
            w = float(rw);
            h = float(rh);
        } else {
            w = h = 1.0f;
        }
    }
    GR_SetCurrentViewRect(x, y, w, h, angle);
    GR_SetClipRect(x, y, w, h, angle);
    // The y column is negated on a copy, so the stored projection and its inverse stay a matching
    // pair.
    Matrix projection = m_projection;
    for (int r = 0; r < 4; ++r) projection.m[4 * r + 1] = -projection.m[4 * r + 1];
    GR_D3D_SetMatrices(nullptr, &m_view, &projection);
}

void CCamera::Update() {
    // An update script that ran replaces following altogether; a negative target means nothing is
    // followed.
    if (!RunScript(&m_updateScript) && m_target >= 0 && g_CameraHost.followed) {
        if (CInstance* inst = g_CameraHost.followed(m_target)) {
            const float tx = std::floor(inst->m_x), ty = std::floor(inst->m_y);
            int32_t rw = 0, rh = 0;
            const bool haveRoom = g_CameraHost.roomSize && g_CameraHost.roomSize(&rw, &rh);
            float nx = FollowAxis(m_x, m_width, m_borderX, tx, float(rw), haveRoom);
            float ny = FollowAxis(m_y, m_height, m_borderY, ty, float(rh), haveRoom);
            // The speed limit comes after the room clamp, so a camera outside the room returns
            // step by step instead of jumping.
            nx = LimitSpeed(m_x, nx, m_speedX);
            ny = LimitSpeed(m_y, ny, m_speedY);
            m_x = nx;
            m_y = ny;
            const float cx = nx + m_width * 0.5f, cy = ny + m_height * 0.5f;
            if (m_projection.m[11] == 0.0f) BuildOrthoMatrices(cx, cy);
            else BuildPerspectiveMatrices(cx, cy);
        }
    }
    // Covers the paths that did not follow; the build functions clear the flag, so a followed
    // camera is not built twice.
    if (m_rebuild) RebuildMatrices();
}

// False means that no script is set, which lets Update fall back to following. True is returned
// even when there was no instance to run a script id on.
bool CCamera::RunScript(const RValue* script) {
    const uint32_t kind = RValue_Kind(script);
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) return false;
    // While the script runs, the error site carries the camera's id as its object index; each way
    // out after the change must put the old one back.
    const int32_t saved = g_ErrorSite.objectIndex;
    CInstance* instance = g_CameraManager.m_scriptInstance;
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    g_ErrorSite.objectIndex = m_id;
    if (kind == VALUE_OBJECT) {
        JS_CallMethodValue(instance, &result, script, 0, nullptr);
    } else {
        const int32_t id = ArgAsInt32(script, 0);
        if (id == -1) {
            g_ErrorSite.objectIndex = saved;
            return false;
        }
        CInstance* self = g_RuntimeJSMode ? reinterpret_cast<CInstance*>(g_pGlobalObject) : instance;
        if (self) Script_Perform(id, self, self, 0, &result, nullptr);
    }
    RValue_Free(&result);
    g_ErrorSite.objectIndex = saved;
    return true;
}

bool CCamera::RunBeginScript() { return RunScript(&m_beginScript); }
bool CCamera::RunEndScript() { return RunScript(&m_endScript); }

void CCamera::StoreScript(RValue* slot, const RValue* value, const char* name) {
    // A refused kind is still stored: a script that catches the error keeps the value.
    const uint32_t kind = RValue_Kind(value);
    const bool accepted = IsNumberKind(kind) || RValue_IsFunctionObject(value);
    // Numbers need no marking, so the proxy waits for the first object. It must exist before the
    // copy, which runs with it as owner.
    if (kind == VALUE_OBJECT && !m_proxy) m_proxy = new Camera_GCProxy(this);
    {
        GCOwnerScope owner(m_proxy);
        RValue_Copy(slot, value);
    }
    if (!accepted) ScriptRef_CheckValid(value, name);
}

void CCamera::SetBeginScript(const RValue* value) { StoreScript(&m_beginScript, value, "camera_set_begin_script"); }
void CCamera::SetEndScript(const RValue* value) { StoreScript(&m_endScript, value, "camera_set_end_script"); }
void CCamera::SetUpdateScript(const RValue* value) {
    StoreScript(&m_updateScript, value, "camera_set_update_script");
}

// Copies where the camera looks, not how it moves: target, speeds, borders and scripts stay this
// camera's own.
void CCamera::CopyView(const CCamera* other) {
    m_projection = other->m_projection;
    m_view = other->m_view;
    m_viewProjection = other->m_viewProjection;
    m_invProjection = other->m_invProjection;
    m_invView = other->m_invView;
    m_invViewProjection = other->m_invViewProjection;
    m_x = other->m_x;
    m_y = other->m_y;
    m_width = other->m_width;
    m_height = other->m_height;
    m_angle = other->m_angle;
}

namespace {
int32_t ScriptForSave(const RValue* v) {
    // A function object cannot be written as a number, so it is saved as -1 and loads as no
    // script.
    if (RValue_Kind(v) == VALUE_OBJECT) return -1;
    return ArgAsInt32(v, 0);
}
}  // namespace

bool CCamera::Serialise(IBuffer* buffer) const {
    BufferRecordWriter w(buffer);
    // The order and widths here must match Deserialise value for value; the six matrices make up
    // 96 of the 112 values.
    w.S32(m_id);
    const Matrix* matrices[6] = {&m_projection, &m_view, &m_viewProjection, &m_invProjection, &m_invView,
                                 &m_invViewProjection};
    for (const Matrix* m : matrices)
        for (float f : m->m) w.F32(f);
    const float values[9] = {m_x, m_y, m_width, m_height, m_speedX, m_speedY, m_borderX, m_borderY, m_angle};
    for (float f : values) w.F32(f);
    w.S32(m_target);
    w.S32(ScriptForSave(&m_beginScript));
    w.S32(ScriptForSave(&m_endScript));
    w.S32(ScriptForSave(&m_updateScript));
    w.S32(m_is2D ? 1 : 0);
    w.S32(m_rebuild ? 1 : 0);
    return w.ok;
}

bool CCamera::Deserialise(IBuffer* buffer) {
    BufferRecordReader r(buffer);
    m_id = r.S32();
    Matrix* matrices[6] = {&m_projection, &m_view, &m_viewProjection, &m_invProjection, &m_invView,
                           &m_invViewProjection};
    for (Matrix* m : matrices)
        for (float& f : m->m) f = r.F32();
    float* values[9] = {&m_x, &m_y, &m_width, &m_height, &m_speedX, &m_speedY, &m_borderX, &m_borderY, &m_angle};
    for (float* f : values) *f = r.F32();
    m_target = r.S32();
    RValue* scripts[3] = {&m_beginScript, &m_endScript, &m_updateScript};
    for (RValue* s : scripts) {
        // The old value is released before the slot is overwritten, as it may hold a function
        // object.
        RValue_Free(s);
        RValue_SetReal(s, double(r.S32()));
    }
    m_is2D = r.S32() ? 1 : 0;
    m_rebuild = r.S32() ? 1 : 0;
    // Success is only reported at the end, so after a false the camera's fields have already been
    // overwritten.
    return r.ok;
}

// ---- shared checks and colours ----

bool ScriptRef_CheckValid(const RValue* value, const char* name) {
    if (IsNumberKind(RValue_Kind(value)) || RValue_IsFunctionObject(value)) return true;
    RaiseRuntimeError("%s :: invalid script reference", name);
    return false;
}

uint32_t GR_ColourWithAlpha(uint32_t colour, uint32_t alphaByte) { return alphaByte << 24 | (colour & 0xFFFFFFu); }

uint32_t GR_AlphaToByte(float alpha) {
    // Written as a negated test so that NaN also becomes 0. The conversion below truncates: 0.5
    // gives 127.
    if (!(alpha > 0.0f)) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    return uint32_t(alpha * 255.0f);
}

uint32_t GR_MergeColour(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        // Each channel is rounded to nearest: 0 and 255 at t = 0.25 give 64. Keep t within 0 to 1,
        // since the mask wraps a channel instead of clamping it. The top byte of the result stays
        // 0.
        out |= (uint32_t(std::lround(ca * (1.0f - t) + cb * t)) & 0xFF) << shift;
    }
    return out;
}
