// Least working form of what the other-event stage reads from the cameras of newer-format games,
// a module not built yet: a table of inverse view-projection matrices. It keeps the interface
// the camera manager will give; the "StandIn" functions fill the table for tests. Main thread
// only.
#pragma once

#include <cstdint>

struct CCamera;
// The camera of that id, or none.
CCamera* CCameraManager_Get(int32_t id);
bool CCamera_IsDirty(const CCamera* camera);
void CCamera_Update(CCamera* camera);
// 16 float32 as the camera stores them (0, 1, 4, 5, 12 and 13 map clip x, y to room x, y).
void CCamera_GetInvViewProjMatrix(const CCamera* camera, float out[16]);
// Cameras made for a duplicated room are freed when the room ends unless the mark is cleared.
void CCamera_SetFreeAtRoomEnd(CCamera* camera, bool free);
// The camera views are drawn through now, or none; whether its matrices hold no perspective and
// no tilt (drawing skips off-view culling under a camera that is not 2D).
CCamera* CCameraManager_GetActive();
bool CCamera_Is2D(const CCamera* camera);
// Adds a camera whose matrices are out of date until the first update; returns its id.
int32_t Camera_StandInAdd(const float invViewProj[16]);
int32_t Camera_StandInUpdateCount();
// Makes the camera of that id (-1: none) the active one and sets its 2D flag.
void Camera_StandInSetActive(int32_t id, bool is2D);
void Camera_StandInClear();
