// Motion planning: grids of free and blocked cells with a breadth-first route search written into
// a path, and the linear and potential-field planners that step an instance toward a goal around
// obstacles (or record those steps into a path and put the instance back). Grid ids index one
// process-wide table whose lowest empty slot is reused; grids do not belong to rooms. The search
// queue is shared, so searches never nest. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

class CGrid {
public:
    // Cells must have been allocated by MPGrid_Create's checks: h, v, cell sizes all >= 1.
    CGrid(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight,
          int32_t* cells);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    // Column-major: cell (i, j) is element i * V + j.
    int32_t Index(int32_t i, int32_t j) const { return i * m_v + j; }
    bool Inside(int32_t i, int32_t j) const { return i >= 0 && i < m_h && j >= 0 && j < m_v; }
    void ClearAll();
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    void AddInstance(CInstance* instance, bool precise);
    bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);

    int32_t m_left, m_top, m_cellWidth, m_cellHeight, m_h, m_v;
    int32_t* m_cells;
};

// -1 (no grid) when a count or cell size is below 1, H x V overflows int32 or cannot be allocated.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight);
void MPGrid_Destroy(int32_t id);
// At shutdown: every grid and the table itself.
void MPGrid_DestroyAll();
CGrid* MPGrid_Get(int32_t id);
// Live grids; the table length through `maxIndex`.
int32_t MPGrid_Count(int32_t* maxIndex);
void MPGrid_ClearAll(int32_t id);
void MPGrid_AddCell(int32_t id, int32_t i, int32_t j);
void MPGrid_ClearCell(int32_t id, int32_t i, int32_t j);
// The cell's value; -1 for no grid or a cell outside it.
int32_t MPGrid_GetCell(int32_t id, int32_t i, int32_t j);
void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_AddInstances(int32_t id, CInstance* instance, bool precise);
bool MPGrid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);
void MPGrid_Draw(int32_t id);
// Raises "Invalid source or destination grid" or the size mismatch error.
void MPGrid_ToDsGrid(int32_t id, int32_t dsGrid);
// The search queue's capacity (0 before the first search).
int32_t MPGrid_QueueCapacity();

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

// The mp_ builtins, of the game family.
void Builtins_RegisterMotionPlanning();
