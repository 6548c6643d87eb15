// Motion planning around instances: the linear and potential-field planners that step an instance
// toward a goal around obstacles (or record those steps into a path and put the instance back),
// with the potential field's settings. The grids are src/motion's (MotionGrid.h). Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

struct PotentialSettings {
    float maxRotation = 30.0f;
    float rotateStep = 10.0f;
    float ahead = 3.0f;
    bool onSpot = true;
};
const PotentialSettings& Motion_GetPotentialSettings();
void Motion_PotentialSettings(float maxRotation, float rotateStep, float ahead, bool onSpot);

float Motion_PointDirection(float x1, float y1, float x2, float y2);
// object -3 with checkAll: no instance at all there; -3 without: no solid instance; an object or
// instance id: none of it there.
bool Motion_LinearStep(CInstance* instance, float xg, float yg, float step, int32_t object, bool checkAll);
bool Motion_LinearPath(CInstance* instance, CPath* path, float xg, float yg, float step, int32_t object,
                       bool checkAll);
bool Motion_PotentialStep(CInstance* instance, float xg, float yg, float step, int32_t object, bool checkAll);
bool Motion_PotentialPath(CInstance* instance, CPath* path, float xg, float yg, float step, float factor,
                          int32_t object, bool checkAll);

// Adds an instance of the running world to a grid: its bounding box brought up to date, and
// the collision code deciding which cells a precise mask touches.
void MPGrid_AddWorldInstance(int32_t id, CInstance* instance, bool precise);

// The mp_ builtins, of the game family.
void Builtins_RegisterMotionPlanning();
