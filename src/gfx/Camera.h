// A camera: the part of the room a view shows (a rectangle in room coordinates with an angle),
// the view and projection matrices built from it with their products and inverses, what it
// follows (an object index below 100000, else an instance id) within borders and at a limited
// speed, and three optional scripts (before a view is drawn, after it, instead of following).
// The dependent matrices are recomputed only when one is stored, so readers get finished
// products. A method stored as a script is kept alive by the camera's Camera_GCProxy, which the
// camera detaches (never deletes) when it goes. Main thread only; the collector's thread may
// free a detached proxy.
#pragma once

#include <cstdint>

#include "platform/Matrix.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"

class IBuffer;
struct CCamera;

class Camera_GCProxy : public KQObjectBase {
public:
    explicit Camera_GCProxy(CCamera* camera);
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override;

    CCamera* m_pCamera;
};

struct CCamera {
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    void SetViewMatrix(const Matrix& view);
    void SetProjMatrix(const Matrix& projection);
    void BuildOrthoMatrices(float cx, float cy);
    void BuildPerspectiveMatrices(float cx, float cy);
    void RebuildMatrices();
    void Apply();
    void Update();
    bool RunBeginScript();
    bool RunEndScript();
    // Each raises "<builtin> :: invalid script reference" for a refused kind.
    void SetBeginScript(const RValue* value);
    void SetEndScript(const RValue* value);
    void SetUpdateScript(const RValue* value);
    // Matrices, position, size and angle of another camera (not its following or scripts).
    void CopyView(const CCamera* other);

    int32_t GetID() const { return m_id; }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }
    float GetAngle() const { return m_angle; }
    bool Is2D() const { return m_is2D != 0; }
    bool IsDirty() const { return m_rebuild != 0; }
    void GetViewMatrix(Matrix* out) const { *out = m_view; }
    void GetProjMatrix(Matrix* out) const { *out = m_projection; }
    void GetViewProjMatrix(Matrix* out) const { *out = m_viewProjection; }
    void GetInvViewProjMatrix(Matrix* out) const { *out = m_invViewProjection; }
    void SetX(float x) { m_x = x; }
    void SetY(float y) { m_y = y; }
    void SetWidth(float w) { m_width = w; }
    void SetHeight(float h) { m_height = h; }
    void SetAngle(float a) { m_angle = a; }
    void MarkDirty() { m_rebuild = 1; }
    // A copy made for a room copy is swept at room end unless this is cleared (room_duplicate).
    void SetTemporary(bool temporary) { m_temporary = temporary ? 1 : 0; }
    bool IsTemporary() const { return m_temporary != 0; }
    void SetKept(bool kept) { m_kept = kept ? 1 : 0; }
    bool IsKept() const { return m_kept != 0; }

    bool Serialise(IBuffer* buffer) const;
    // Reads a record as Serialise wrote it; matrices and flags as stored, scripts as numbers.
    bool Deserialise(IBuffer* buffer);

    Camera_GCProxy* m_proxy = nullptr;
    Matrix m_projection, m_view, m_viewProjection, m_invProjection, m_invView, m_invViewProjection;
    float m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    float m_speedX = 0, m_speedY = 0, m_borderX = 0, m_borderY = 0, m_angle = 0;
    int32_t m_target = -1;
    int32_t m_id = -1;
    RValue m_beginScript, m_endScript, m_updateScript;
    uint8_t m_is2D = 1, m_rebuild = 0, m_temporary = 0, m_kept = 0;

private:
    void Recompute();
    bool RunScript(const RValue* script);
    void StoreScript(RValue* slot, const RValue* value, const char* name);
};

// A script reference is a number (a script index) or a function object; anything else raises
// "<name> :: invalid script reference" and answers false.
bool ScriptRef_CheckValid(const RValue* value, const char* name);

// Colour helpers shared by the drawing front end.
uint32_t GR_ColourWithAlpha(uint32_t colour, uint32_t alphaByte);
uint32_t GR_AlphaToByte(float alpha);
uint32_t GR_MergeColour(uint32_t a, uint32_t b, float t);
