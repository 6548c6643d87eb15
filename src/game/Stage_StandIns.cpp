// Bodies behind Stage_StandIns.h.
#include "game/Stage_StandIns.h"

#include <cstring>
#include <memory>
#include <vector>

// Holds just the inverse matrix and the dirty flag; the forward matrix is worked out on request
// and not stored.
struct CCamera {
    float invViewProj[16];
    // A new camera counts as dirty until its first CCamera_Update.
    bool dirty = true;
};

namespace {
// The position in this list is the camera's id. Each camera is allocated on its own, so a pointer
// from CCameraManager_Get stays good while the list grows.
std::vector<std::unique_ptr<CCamera>> s_cameras;
int32_t s_cameraUpdates = 0;
}  // namespace

// Null for a negative id or one past the end; the sign is tested first because the cast would turn
// -1 into a huge index.
CCamera* CCameraManager_Get(int32_t id) {
    return id >= 0 && size_t(id) < s_cameras.size() ? s_cameras[size_t(id)].get() : nullptr;
}
bool CCamera_IsDirty(const CCamera* camera) { return camera->dirty; }
// Recomputes no matrix: it clears the flag and counts the call, which Camera_StandInUpdateCount
// reports.
void CCamera_Update(CCamera* camera) {
    camera->dirty = false;
    ++s_cameraUpdates;
}
void CCamera_GetInvViewProjMatrix(const CCamera* camera, float out[16]) {
    std::memcpy(out, camera->invViewProj, sizeof camera->invViewProj);
}
// The stand-in keeps only the inverse; the forward matrix is its inverse (cofactor expansion).
void CCamera_GetViewProjMatrix(const CCamera* camera, float out[16]) {
    // The sixteen cofactors go into a local array first, already transposed, and are divided by
    // the determinant at the end. For a diagonal of 2, 2, 2, 1, inv[0] is 2*2*1 = 4, inv[15] is 8
    // and det is 2*4 = 8, so out[0] becomes 0.5 and out[15] becomes 1.
    const float* m = camera->invViewProj;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along m[0] to m[3], reusing the cofactors already at inv[0], inv[4], inv[8] and
    // inv[12].
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // A matrix without an inverse gives a scale of 0, and so zeros, instead of a division by zero.
    const float scale = det != 0.0f ? 1.0f / det : 0.0f;
    for (int i = 0; i < 16; ++i) out[i] = inv[i] * scale;
}
// Copies the sixteen floats, so the caller's array may go afterwards. The id returned is the new
// last index: 0 for the first camera, 1 for the next.
int32_t Camera_StandInAdd(const float invViewProj[16]) {
    auto camera = std::make_unique<CCamera>();
    std::memcpy(camera->invViewProj, invViewProj, sizeof camera->invViewProj);
    s_cameras.push_back(std::move(camera));
    return int32_t(s_cameras.size() - 1);
}
int32_t Camera_StandInUpdateCount() { return s_cameraUpdates; }
// Deletes the cameras, so pointers fetched earlier dangle, and ids start again from 0.
void Camera_StandInClear() {
    s_cameras.clear();
    s_cameraUpdates = 0;
}
