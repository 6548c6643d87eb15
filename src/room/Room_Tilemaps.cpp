// Tile-map cells: their allocation and resizing. Scripts choose the sizes, so the cell count is
// checked before anything is allocated and a refused allocation leaves the map as it was.
#include <algorithm>
#include <cstring>

#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "vm/DataReader.h"

uint32_t* Tilemap_NewCells(int32_t width, int32_t height) {
    const int64_t cells = int64_t(std::max(width, 1)) * std::max(height, 1);
    if (cells > INT32_MAX) return nullptr;
    return static_cast<uint32_t*>(MemTryAlloc(uint64_t(cells) * sizeof(uint32_t), MEM_SITE, true));
}

bool CLayerTilemapElement::Resize(int32_t width, int32_t height) {
    if (width == m_mapWidth && height == m_mapHeight) return true;
    width = std::max(width, 1);
    height = std::max(height, 1);
    uint32_t* cells = Tilemap_NewCells(width, height);
    if (!cells) return false;
    if (m_pTiles) {
        const int32_t columns = std::min(width, m_mapWidth), rows = std::min(height, m_mapHeight);
        for (int32_t row = 0; row < rows && columns > 0; ++row)
            std::memcpy(cells + int64_t(row) * width, m_pTiles + int64_t(row) * m_mapWidth,
                        size_t(columns) * sizeof(uint32_t));
        if (!DataFile_Contains(m_pTiles)) MemFree(m_pTiles);
    }
    m_pTiles = cells;
    m_mapWidth = width;
    m_mapHeight = height;
    return true;
}
