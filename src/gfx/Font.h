// Fonts: one class for the four kinds (fonts of the data file's "FONT" chunk on a shared texture
// page, the built-in default fonts, sprite fonts whose glyphs are sprite frames, and TrueType
// fonts whose glyphs FreeType rasterises on demand into a glyph-cache texture), the font table a
// font index addresses, and the glyph drawing and measuring the text front end calls per line.
// Glyph tables are sorted by character; a missing character falls back to U+25AF once. Records
// of the data file are checked against the file before anything is read from them, and glyph
// records are copied out of it (they lie at any alignment). FreeType stays inside
// Font_TrueType.cpp. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "sprites/Sprite_Class.h"

struct D3DTexture;

struct FontKerningPair {
    int16_t other;
    int16_t amount;
};

// 16 bytes, followed by its kerning pairs (sorted by other character as signed values).
struct FontGlyph {
    uint16_t ch;
    int16_t x, y;   // on the page (from the page entry's source position) or in the glyph cache
    int16_t width;  // a sprite font's frame index
    int16_t height;
    int16_t shift;   // advance
    int16_t offset;  // pen to the glyph's left edge
    int16_t kerningCount;
    const FontKerningPair* Pairs() const { return reinterpret_cast<const FontKerningPair*>(this + 1); }
    FontKerningPair* Pairs() { return reinterpret_cast<FontKerningPair*>(this + 1); }
};
static_assert(sizeof(FontGlyph) == 16, "a glyph record is 16 bytes");

inline constexpr uint32_t kFallbackGlyph = 0x25AF;  // the white vertical rectangle

struct GlyphCacheSlot {
    GlyphCacheSlot* next = nullptr;
    GlyphCacheSlot* previous = nullptr;
    FontGlyph* glyph = nullptr;
    int32_t x = 0, y = 0;
    uint32_t frame = 0;  // render frame of the last lookup
};

// The cells of a TrueType font's cache texture: a list whose last slot is the one taken longest
// ago (or never), reused first.
struct GlyphCache {
    GlyphCacheSlot* first = nullptr;
    GlyphCacheSlot* last = nullptr;
    D3DTexture* texture = nullptr;
    int32_t textureId = -1;
    int32_t slotCount = 0;
    void* face = nullptr;  // FT_Face
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t gapX = 2, gapY = 2;
    int32_t ascender = 0;  // px of the size ascender

    void Init(int32_t width, int32_t height, void* face, int32_t mostSlots);
    // The edge of a square cache texture: the page size halved while the texture would hold more
    // than four cells per code (`codes` of the face), never below one cell and its borders.
    static int32_t TextureEdge(int32_t pageSize, int32_t cellWidth, int32_t cellHeight, int32_t codes);
    // Cells of cellWidth x cellHeight with gaps of 2 inside a texture, at most `mostSlots`, at least 1.
    static int32_t SlotCount(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight,
                             int32_t mostSlots);
    GlyphCacheSlot* CacheGlyph(FontGlyph* glyph, uint32_t frame, bool antialias);
    void FreeSlots();
};

// The newer-format default font as compiled into the system.
struct BuiltinFontGlyph {
    int16_t ch, x, y, width, height, shift, offset, kerningCount;
    const FontKerningPair* pairs;
};
struct BuiltinFontRecord {
    const char* name;
    const char* faceName;
    int32_t size;
    int32_t bold, italic;
    uint32_t packed;
    int32_t last;
    float xScale, yScale;
    int32_t glyphCount;
    const BuiltinFontGlyph* glyphs;
    int32_t kerningTotal;
    uint32_t imageSize;
    const uint8_t* image;  // a texture blob of the page
};
// {x, y, width, height} per character of a legacy strip.
struct BuiltinStripGlyph {
    uint8_t x, y, width, height;
};

class CFontQV {
public:
    CFontQV();
    virtual ~CFontQV();
    CFontQV(const CFontQV&) = delete;
    CFontQV& operator=(const CFontQV&) = delete;

    void Clear();
    // The record at `record` of the data image; false, with the reason, when any part of it
    // (strings, page entry, glyphs and their pairs) lies outside the image.
    bool LoadFromChunk(const uint8_t* image, uint64_t imageSize, uint32_t record, uint32_t version,
                       std::string* error);
    void InitFromRecord(const BuiltinFontRecord& record);
    void InitFromBitmapStrip(const BuiltinStripGlyph* strip, int32_t first, int32_t last, int32_t textureId);
    void InitFromSprite(int32_t spriteIndex, const char* mapping, bool proportional, int32_t separation);
    void InitFromTrueType(const char* fileName, float size, bool bold, bool italic, int32_t first,
                          int32_t last);
    void LoadTrueType();

    FontGlyph* FindGlyph(uint32_t ch);
    const FontKerningPair* FindKerning(uint32_t previous, const FontGlyph* glyph) const;
    int32_t GetGlyphShift(uint32_t ch);
    // The kerning amount of `glyph` drawn right after `previous` (null: none), 0 without a pair.
    int32_t KernAfter(const FontGlyph* previous, const FontGlyph* glyph) const;
    // The page entry when the font has one (entry set), else its texture id.
    TexturePageEntry* GetTexturePage() const { return page; }
    int32_t GetTextureId() const { return textureId; }
    void FreeTexture();

    const char* GetFontName() const { return name.c_str(); }
    float GetSize() const { return size; }
    bool GetBold() const { return bold; }
    bool GetItalic() const { return italic; }
    int32_t GetFirst() const { return int32_t(first); }
    int32_t GetLast() const { return last; }

    // ---- drawing and measuring (texts are zero-terminated code points) ----
    void DrawText(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
    void DrawTextColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha);
    void DrawTextTransformed(float x, float y, const uint32_t* text, float xScale, float yScale, float angle,
                             uint32_t colour, float alpha);
    void DrawTextTransformedColour(float x, float y, const uint32_t* text, float xScale, float yScale,
                                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                   float alpha);
    int32_t TextWidth(const uint32_t* text);
    int32_t TextHeight() const { return int32_t(float(lineHeight) * yScale); }

    // ---- fields ----
    std::string name;
    TexturePageEntry* page = nullptr;  // in the data image, or &ownPage
    TexturePageEntry ownPage{};
    FontGlyph** glyphs = nullptr;  // glyphCount entries into glyphBlock
    uint8_t* glyphBlock = nullptr;
    uint8_t* trueTypeData = nullptr;
    uint32_t trueTypeSize = 0;
    GlyphCache cache;
    GlyphCacheSlot** slots = nullptr;  // TrueType fonts: one per glyph-table index
    float size = 12.0f;
    int32_t ascenderOffset = 0;
    int32_t charset = 0;
    int32_t antialias = 0;
    uint32_t first = 32;
    int32_t last = 128;
    int32_t spriteIndex = -1;
    int32_t lineHeight = 0;
    int32_t textureId = -1;
    int32_t glyphCount = 0;
    float xScale = 1.0f, yScale = 1.0f;
    float texelMargin = 0.5f;
    bool bold = false, italic = false;
    bool valid = true;

private:
    // Glyph table and records in one block: n records of 16 + 4 x pairs[i] bytes.
    void AllocateGlyphs(int32_t n, const int32_t* pairCounts);
    void SortGlyphs();
    void SetLineHeightFromGlyphs();
    bool PageTexture(D3DTexture** texture, float* recipWidth, float* recipHeight, float* originX,
                     float* originY) const;
};

int32_t UTF32StrLen(const uint32_t* text);

// ---- the font table ----
void Font_Init();
// The "FONT" chunk body; false, with the reason, when a record does not fit the image.
bool FONT_Load(const uint8_t* body, uint32_t size, const uint8_t* image, uint64_t imageSize, uint32_t version,
               std::string* error);
void Font_Free();
CFontQV* Font_Get(int32_t index);
bool Font_Exists(int32_t index);
int32_t Font_Find(const char* name);
const char* Font_GetName(int32_t index);
int32_t Font_Count();
int32_t Font_CountExisting();
int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t spriteIndex, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t spriteIndex, const char* mapping, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t index, int32_t spriteIndex, int32_t first, bool proportional,
                        int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t spriteIndex, const char* mapping, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);

// ---- settings ----
extern bool g_FontAddAntiAlias;        // font_add_enable_aa; read when a TrueType font is made
extern int32_t g_FontTexturePageSize;  // font_texture_page_size: a glyph cache's starting edge
extern void* g_FreeTypeLibrary;        // FT_Library, made by the first TrueType font; null till then
// Opens the FreeType library (a failure is logged); closes it (restart and shutdown).
void Font_OpenFreeType();
void Font_ReleaseFreeType();
// Whether this process has opened FreeType's shared library (the first Font_OpenFreeType does; it
// stays open once opened).
bool Font_FreeTypeOpened();
// Closes a cache's FreeType face.
void GlyphCache_CloseFace(GlyphCache* cache);
// The render frame number that stamps glyph-cache lookups (advanced once per drawn frame).
extern uint32_t g_FontFrame;

// The built-in default fonts' data: the newer-format record and the legacy strip (characters 32
// to 136 on the built-in font image).
const BuiltinFontRecord& Font_BuiltinRecord();
const BuiltinStripGlyph* Font_BuiltinStrip();
