// Backgrounds: the images of the "BGND" chunk, drawn behind and in front of older-format rooms
// and cut into legacy tiles, and in newer-format games the tile sets of tile maps (tile size,
// borders, columns, count, and the animation frame table: entry tile x frames per tile + frame
// is the cell to draw). Each lies on a texture page entry inside the data file; its page entry
// and frame table are used in place. The table is filled once per load and never changed at run
// time. The draw operations are the graphics library's (gfx/Background_Draw.cpp). Main thread
// only.
#pragma once

#include <cstdint>
#include <string>

struct TexturePageEntry;

class CBackground {
public:
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // The page entry when there is one (never null then), else null and the texture id.
    TexturePageEntry* GetTexturePage() const { return m_texturePage; }
    int32_t GetTextureId() const { return m_textureId; }

    // The cell drawn for a tile at an animation frame (the frame table's entry), 0 without a
    // table or outside it.
    uint32_t FrameCell(uint32_t tile, uint32_t frame) const;

    void DrawPart(float left, float top, float width, float height, float x, float y, float xScale, float yScale,
                  uint32_t colour, float alpha) const;
    void DrawGeneral(float left, float top, float width, float height, float x, float y, float xScale,
                     float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                     uint32_t colour4, float alpha) const;
    void DrawTiled(float x, float y, float xScale, float yScale, bool horizontal, bool vertical, float areaLeft,
                   float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

    int32_t m_width = 0, m_height = 0;
    bool m_transparent = false, m_smooth = false, m_preload = false;
    int32_t m_textureId = -1;
    TexturePageEntry* m_texturePage = nullptr;
    int32_t m_tileWidth = 0, m_tileHeight = 0;
    int32_t m_tileBorderX = 0, m_tileBorderY = 0;
    int32_t m_tileColumns = 0;
    int32_t m_framesPerTile = 0;
    int32_t m_tileCount = 0;
    int64_t m_frameTime = 0;  // microseconds per animation frame
    const uint8_t* m_frameTable = nullptr;  // tile count x frames per tile little-endian u32, in the data file
};

void Background_Init();
// Fills the table from the chunk body ({count, record offsets}, offsets from the image start; 0
// an empty slot). False, with the reason, when the list, a record, its page entry or its frame
// table does not lie inside the image; the table is then left empty.
bool BGND_Load(const uint8_t* body, uint32_t size, const uint8_t* image, size_t imageSize, bool newerFormat,
               std::string* error);
void Background_InitTextures();
void Background_Free();
CBackground* Background_Get(int32_t index);
bool Background_Exists(int32_t index);
int32_t Background_Find(const char* name);
const char* Background_GetName(int32_t index);
int32_t Background_Count();
// Whether the pointer is the page entry of a background (texture values name them).
bool Background_IsPageEntry(const void* pointer);

// Fonts, until their module lands (src/stand_ins.txt): by name the index of the first whose
// name equals the text exactly, or -1; by index whether it exists, its name ("<undefined>").
void Font_Free();
void Font_Init();
int32_t Font_Find(const char* name);
bool Font_Exists(int32_t index);
const char* Font_GetName(int32_t index);
