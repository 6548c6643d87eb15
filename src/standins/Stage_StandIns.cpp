// Bodies behind Stage_StandIns.h.
#include "gfx/CameraManager.h"

#include <cstring>
#include <memory>
#include <vector>

struct CCamera {
    float invViewProj[16];
    bool dirty = true;
    bool freeAtRoomEnd = false;
    bool is2D = true;
};

namespace {
// Holds pointers, so a CCamera* handed out stays valid when adding a camera moves the vector's
// storage.
std::vector<std::unique_ptr<CCamera>> s_cameras;
int32_t s_cameraUpdates = 0;
int32_t s_activeCamera = -1;
}  // namespace

// The id is the index in s_cameras. Negative or too large ids give null, so s_activeCamera at -1
// means no active camera.
CCamera* CCameraManager_Get(int32_t id) {
    return id >= 0 && size_t(id) < s_cameras.size() ? s_cameras[size_t(id)].get() : nullptr;
}
bool CCamera_IsDirty(const CCamera* camera) { return camera->dirty; }
void CCamera_Update(CCamera* camera) {
    camera->dirty = false;
    ++s_cameraUpdates;
}
void CCamera_GetInvViewProjMatrix(const CCamera* camera, float out[16]) {
    std::memcpy(out, camera->invViewProj, sizeof camera->invViewProj);
}
void CCamera_SetFreeAtRoomEnd(CCamera* camera, bool free) { camera->freeAtRoomEnd = free; }
int32_t Camera_StandInAdd(const float invViewProj[16]) {
    auto camera = std::make_unique<CCamera>();
    std::memcpy(camera->invViewProj, invViewProj, sizeof camera->invViewProj);
    s_cameras.push_back(std::move(camera));
    return int32_t(s_cameras.size() - 1);
}
int32_t Camera_StandInUpdateCount() { return s_cameraUpdates; }
CCamera* CCameraManager_GetActive() { return CCameraManager_Get(s_activeCamera); }
bool CCamera_Is2D(const CCamera* camera) { return camera->is2D; }
// An id without a camera is still stored; CCameraManager_GetActive then answers null.
void Camera_StandInSetActive(int32_t id, bool is2D) {
    s_activeCamera = id;
    if (CCamera* camera = CCameraManager_Get(id)) camera->is2D = is2D;
}
// Destroys the cameras, so pointers got from CCameraManager_Get must not be used afterwards, and
// ids start again at 0.
void Camera_StandInClear() {
    s_activeCamera = -1;
    s_cameras.clear();
    s_cameraUpdates = 0;
}
