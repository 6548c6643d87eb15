// The camera manager: one table of cameras addressed by camera id (the slot index), nine view
// slots (the default camera and the current room's eight view cameras) that answer the usual
// lookups without a walk, the active camera, and the instance camera scripts run as. Cameras of
// the rooms' views are made when the rooms are read; the search start then lies past them, so
// later creations and the room-end sweep of temporary cameras never touch them. Also the default
// camera and its cache of built 2D states (the set-up of views and surfaces), and the saved-game
// section of all cameras. What it needs of the world (the followed instance, the room size, the
// view cameras, the script instance) comes through g_CameraHost. Main thread only.
#pragma once

#include <cstdint>

#include "gfx/Camera.h"

class CInstance;
class IBuffer;

struct CameraHost {
    // The live instance a camera follows (object index below 100000, else instance id) with its
    // bounding box up to date; null when none.
    CInstance* (*followed)(int32_t target);
    // The current room's size; false without a room.
    bool (*roomSize)(int32_t* width, int32_t* height);
    // The camera ids of the current room's eight views; false without a room.
    bool (*viewCameras)(int32_t out[8]);
    // A new instance of the internal object at (0, 0) with id 0, for camera scripts.
    CInstance* (*newScriptInstance)();
};
extern CameraHost g_CameraHost;  // null members: none of these exist

inline constexpr int32_t kCameraViewSlots = 9;

class CCameraManager {
public:
    CCamera* Create();
    // A camera from a "ROOM" view record (x, y, width, height at 4..16, borders at 36, 40,
    // speeds at 44, 48, target at 52), built orthographically; none for a null record.
    CCamera* CreateFromRoomView(const uint8_t* record);
    CCamera* Duplicate(int32_t id);
    void InsertAt(CCamera* camera, int32_t index);
    void Destroy(int32_t id);
    CCamera* Get(int32_t id);
    int32_t IndexOf(int32_t id);
    CCamera* GetActive() const { return m_active; }
    CCamera* SetActive(int32_t id);
    void SetupRoomViews();
    void RoomStart();
    void EndRoom();
    void FreeAll();
    bool Serialise(IBuffer* buffer);
    // Replaces every camera by the saved ones. The whole section is read and checked first: a
    // damaged or cut one changes nothing and answers false.
    bool Deserialise(IBuffer* buffer);
    // The search start becomes the lookup cache (after the rooms' view cameras are made).
    void SetSearchStartToCache() { m_searchStart = m_lookupCache < 0 ? 0 : m_lookupCache; }
    int32_t Capacity() const { return m_capacity; }
    int32_t SearchStart() const { return m_searchStart; }
    // Process exit: every camera goes and the table is freed.
    void Shutdown();

    CCamera* m_active = nullptr;
    CInstance* m_scriptInstance = nullptr;
    CCamera** m_table = nullptr;
    CCamera* m_viewSlots[kCameraViewSlots] = {};
    int32_t m_capacity = 0;
    int32_t m_searchStart = 0;
    int32_t m_lookupCache = -1;

private:
    bool EnsureTable();
    bool Grow(int32_t capacity);
    int32_t FindIndex(int32_t id);
};

extern CCameraManager g_CameraManager;
extern int32_t g_DefaultCameraId;

// Newer-format load, after the cameras were freed: the default camera.
void Room_CreateDefaultCamera();
void CCameraManager_FreeAll();
// The camera gets the view of the rectangle (from the cache of built 2D states when it can) and
// is applied; nothing without a camera.
void Camera_SetupFromRect(float x, float y, float width, float height, float angle, CCamera* camera);
// Camera_SetupFromRect on the default camera, which then becomes the active one.
void Camera_SetDefaultView(float x, float y, float width, float height, float angle);
// Empties the cache of built 2D states (tests; a new game).
void Camera_ClearCache();

