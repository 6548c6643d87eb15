// The grid table as the platform's loaders see it. The data-structures subsystem owns the grids
// (their cells are script values) and defines these; a program that uses a loader links it.
// Grids are made and filled on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Handle of a new grid of width x height cells, each the real 0; -1 when the size is negative
// or the cells cannot be allocated.
int32_t DsGrid_Create(int32_t width, int32_t height);
// Stores a copy of length bytes of text as a string in cell (x, y); false for a missing grid,
// a cell outside it or an impossible length.
bool DsGrid_SetString(int32_t handle, int32_t x, int32_t y, const char* text, size_t length);
// Destroys the grid of a handle and frees its slot; a handle without one does nothing.
void DsGrid_Destroy(int32_t handle);
