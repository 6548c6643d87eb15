/*
 * Builds font objects and keeps them in a table that callers address by index. A font is filled
 * from a data-file record, from compiled-in glyph data or from the frames of a sprite; these three
 * paths share one allocator for the glyph table, and lookups binary-search that table, so it must
 * ascend by character. Two parallel vectors form the font table, one owning the fonts and one
 * holding their names, and a null font marks an empty index. FONT_Load replaces the whole table,
 * the add functions append to it, and teardown deletes the fonts before it releases FreeType.
 */
#include "gfx/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gfx/GR_Texture.h"
#include "platform/Bytes.h"
#include "platform/Console.h"
#include "platform/EmbeddedImages.h"
#include "platform/MemoryManager.h"
#include "platform/Utf8.h"
#include "sprites/Sprite_Main.h"

bool g_FontAddAntiAlias = true;
int32_t g_FontTexturePageSize = 1024;
uint32_t g_FontFrame = 0;

namespace {

int32_t ReadI32(const uint8_t* p) { return int32_t(ReadU32(p)); }
// Copies the bytes because a record may lie at any alignment, where reading through a float
// pointer would be undefined.
float ReadF32(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// A string of the data image at `offset` (its first character), or null when it does not lie
// inside or runs past the end.
const char* ImageString(const uint8_t* image, uint64_t imageSize, uint32_t offset) {
    // Offset 0 stands for "no string", so it is refused although it lies inside the image.
    if (offset == 0 || offset >= imageSize) return nullptr;
    return std::memchr(image + offset, 0, size_t(imageSize - offset))
               ? reinterpret_cast<const char*>(image + offset)
               : nullptr;
}

// Subtracting after the first test keeps the sum from wrapping: with an image of 100 bytes, offset
// 90 takes 10 bytes but not 11, and an offset of 101 fails before the subtraction can underflow.
bool Fits(uint64_t imageSize, uint64_t offset, uint64_t bytes) {
    return offset <= imageSize && bytes <= imageSize - offset;
}

bool CompareGlyphs(const FontGlyph* a, const FontGlyph* b) { return a->ch < b->ch; }

}  // namespace

// Counts code points up to the zero terminator; a null text has length 0.
int32_t UTF32StrLen(const uint32_t* text) {
    int32_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

// ---- life cycle ----

CFontQV::CFontQV() { Clear(); }

CFontQV::~CFontQV() {
    Clear();
    // Clear frees the slots when a face is open; this call covers a cache that has slots but no
    // face.
    cache.FreeSlots();
}

// Returns the font to an empty state and releases what it owns. The page pointer, charset and
// antialias keep their values, so a loader that leaves one of them unset inherits what was there
// before.
void CFontQV::Clear() {
    name.clear();
    xScale = yScale = 1.0f;
    texelMargin = 0.0f;
    size = 12.0f;
    ascenderOffset = 0;
    bold = italic = false;
    first = 32;
    last = 128;
    valid = true;
    spriteIndex = -1;
    MemFree(trueTypeData);
    trueTypeData = nullptr;
    trueTypeSize = 0;
    if (cache.face) {
        GlyphCache_CloseFace(&cache);
        cache.FreeSlots();
    }
    // The count goes with the table it counts, so a cleared font never searches a freed table.
    MemFree(glyphs);
    glyphs = nullptr;
    glyphCount = 0;
    MemFree(glyphBlock);
    glyphBlock = nullptr;
    MemFree(slots);
    slots = nullptr;
    FreeTexture();
    lineHeight = 0;
}

// Can be called repeatedly: the id becomes -1 after the first release, so the later call from
// Clear or the destructor frees nothing twice. The cache's id and pointer are dropped along with
// the font's own.
void CFontQV::FreeTexture() {
    if (textureId >= 0) GR_Texture_Free(textureId);
    textureId = -1;
    cache.textureId = -1;
    cache.texture = nullptr;
}

// Overwrites the table pointers without freeing them, so the font must be new or cleared. Null
// pairCounts means no glyph has kerning pairs.
void CFontQV::AllocateGlyphs(int32_t n, const int32_t* pairCounts) {
    uint64_t bytes = 0;
    // Records vary in length, 4 bytes per pair after the 16 fixed ones. Counts of 0 and 3 give 16
    // + 28 = 44 bytes, with the second record at byte 16. Negative counts are taken as 0 here and
    // in the loop below; the two must agree or the records would run past the block.
    for (int32_t i = 0; i < n; ++i) bytes += 16 + 4 * uint64_t(std::max(pairCounts ? pairCounts[i] : 0, 0));
    glyphCount = n;
    glyphs = static_cast<FontGlyph**>(
        MemAlloc(uint64_t(std::max(n, 1)) * sizeof(FontGlyph*), __FILE__, __LINE__, true));
    glyphBlock = static_cast<uint8_t*>(MemAlloc(std::max<uint64_t>(bytes, 16), __FILE__, __LINE__, true));
    uint8_t* at = glyphBlock;
    for (int32_t i = 0; i < n; ++i) {
        glyphs[i] = reinterpret_cast<FontGlyph*>(at);
        at += 16 + 4 * size_t(std::max(pairCounts ? pairCounts[i] : 0, 0));
    }
}

// FindGlyph needs ascending characters. The stable sort leaves duplicates in mapping order, though
// the binary search may land on any one of them.
void CFontQV::SortGlyphs() { std::stable_sort(glyphs, glyphs + glyphCount, CompareGlyphs); }

void CFontQV::SetLineHeightFromGlyphs() {
    lineHeight = 0;
    for (int32_t i = 0; i < glyphCount; ++i) lineHeight = std::max<int32_t>(lineHeight, glyphs[i]->height);
}

// ---- the "FONT" record ----

bool CFontQV::LoadFromChunk(const uint8_t* image, uint64_t imageSize, uint32_t record, uint32_t version,
                            std::string* error) {
    // All bounds checks come before the first field is filled in, so a refused record leaves the
    // font merely cleared. The image has to outlive the font, because the page pointer refers into
    // it.
    Clear();
    const bool newer = version >= 17;
    // From version 17 on, the record has an extra word at offset 40, the ascender offset, which
    // moves the glyph count from 40 to 44. The size at offset 8 also changes from an integer to a
    // float.
    const uint32_t countAt = newer ? 44 : 40;
    if (!Fits(imageSize, record, countAt + 4)) {
        *error = "font record outside the file";
        return false;
    }
    const uint8_t* r = image + record;
    const uint32_t count = ReadU32(r + countAt);
    // The count is checked against the file before the vector below is sized by it, so a damaged
    // count cannot request a huge allocation.
    if (!Fits(imageSize, uint64_t(record) + countAt + 4, uint64_t(count) * 4)) {
        *error = "font glyph list outside the file";
        return false;
    }
    const char* face = ImageString(image, imageSize, ReadU32(r + 4));
    if (!face) {
        *error = "font face name outside the file";
        return false;
    }
    const uint32_t pageAt = ReadU32(r + 28);
    if (pageAt != 0 && !Fits(imageSize, pageAt, kTexturePageEntrySize)) {
        *error = "font texture page item outside the file";
        return false;
    }
    std::vector<int32_t> pairs(count);
    const uint8_t* offsets = r + countAt + 4;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(offsets + 4 * i);
        if (at == 0 || !Fits(imageSize, at, 16)) {
            *error = "font glyph outside the file";
            return false;
        }
        // The pair count is a signed 16-bit value at the end of the 16-byte glyph; a negative one
        // is treated as no pairs.
        pairs[i] = std::max<int32_t>(int16_t(ReadU16(image + at + 14)), 0);
        if (!Fits(imageSize, uint64_t(at) + 16, uint64_t(pairs[i]) * 4)) {
            *error = "font kerning pairs outside the file";
            return false;
        }
    }

    page = pageAt ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(image + pageAt)) : nullptr;
    // The float form may carry a sign, which is dropped: -12.0 gives a size of 12.
    size = newer ? std::fabs(ReadF32(r + 8)) : float(ReadI32(r + 8));
    ascenderOffset = newer ? ReadI32(r + 40) : 0;
    bold = ReadU32(r + 12) != 0;
    italic = ReadU32(r + 16) != 0;
    const uint32_t packed = ReadU32(r + 20);
    first = packed;
    // Zero in the charset or antialias bits means "not given" and leaves the field as it was. The
    // antialias byte is stored one higher than its value, so that a level of 0 can be told from a
    // missing one.
    if ((packed >> 16) & 0xFF) charset = int32_t((packed >> 16) & 0xFF);
    if (packed >> 24) antialias = int32_t(packed >> 24) - 1;
    first &= 0xFFFF;
    last = ReadI32(r + 24);
    xScale = ReadF32(r + 32);
    yScale = ReadF32(r + 36);
    lineHeight = 0;
    AllocateGlyphs(int32_t(count), pairs.data());
    name = face;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(offsets + 4 * i);
        // Glyphs keep the order of the file and are not sorted here, so lookups depend on the file
        // listing them by ascending character.
        std::memcpy(glyphs[i], image + at, 16 + 4 * size_t(pairs[i]));
        // The copied record holds the raw count, so it is replaced by the clamped one for which
        // space was allocated.
        glyphs[i]->kerningCount = int16_t(pairs[i]);
        lineHeight = std::max<int32_t>(lineHeight, glyphs[i]->height);
    }
    return true;
}

// ---- built-in fonts ----

void CFontQV::InitFromRecord(const BuiltinFontRecord& record) {
    Clear();
    textureId = -1;
    if (record.image && record.imageSize) {
        // The texture owns what it is given, so it gets a copy of the compiled-in page.
        auto* copy = static_cast<uint8_t*>(MemAlloc(record.imageSize, __FILE__, __LINE__, false));
        std::memcpy(copy, record.image, record.imageSize);
        textureId = GR_Texture_CreateFromData(copy, record.imageSize);
        // Without a texture the copy still belongs to this function.
        if (textureId < 0) MemFree(copy);
    }
    const TextureEntry* t = GR_Texture_Get(textureId);
    const uint16_t w = t ? uint16_t(t->width) : 0, h = t ? uint16_t(t->height) : 0;
    // The entry starts at 0, 0 and spans the whole texture, so glyph positions are plain texture
    // positions; without a texture the extents are 0. The page pointer refers into this object,
    // which holds good because fonts cannot be copied.
    ownPage = TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(textureId)};
    page = &ownPage;  // the texture id stays the font's, so FreeTexture releases the page
    size = float(record.size);
    bold = record.bold != 0;
    italic = record.italic != 0;
    first = record.packed;
    // Uses the same packing as the data file. The built-in value 32 | 1 << 16 | 3 << 24 unpacks to
    // first character 32, charset 1 and antialias 3 - 1 = 2.
    if ((record.packed >> 16) & 0xFF) charset = int32_t((record.packed >> 16) & 0xFF);
    if (record.packed >> 24) antialias = int32_t(record.packed >> 24) - 1;
    first &= 0xFFFF;
    last = record.last;
    xScale = record.xScale;
    yScale = record.yScale;
    std::vector<int32_t> pairs(size_t(std::max(record.glyphCount, 0)));
    for (int32_t i = 0; i < record.glyphCount; ++i)
        pairs[size_t(i)] = std::max<int32_t>(record.glyphs[i].kerningCount, 0);
    AllocateGlyphs(record.glyphCount, pairs.data());
    for (int32_t i = 0; i < record.glyphCount; ++i) {
        const BuiltinFontGlyph& g = record.glyphs[i];
        *glyphs[i] = FontGlyph{uint16_t(g.ch), g.x,     g.y,      g.width,
                               g.height,       g.shift, g.offset, int16_t(pairs[size_t(i)])};
        for (int32_t k = 0; k < pairs[size_t(i)]; ++k) glyphs[i]->Pairs()[k] = g.pairs[k];
    }
    name = record.faceName;
    SetLineHeightFromGlyphs();
}

// Expects a newly constructed font, since it does not call Clear before allocating. The strip must
// hold an entry for each character of the range.
void CFontQV::InitFromBitmapStrip(const BuiltinStripGlyph* strip, int32_t firstChar, int32_t lastChar,
                                  int32_t texture) {
    // The legacy font keeps the half-texel reach of a font that was never cleared.
    texelMargin = 0.5f;
    name = "debug";
    size = 10.0f;
    ascenderOffset = 0;
    xScale = yScale = 1.0f;
    first = uint32_t(firstChar);
    last = lastChar;
    charset = 0;
    antialias = 3;
    // Both ends are included: 32 to 136 gives 105 glyphs, the size of the built-in strip. A
    // reversed range gives none.
    const int32_t n = std::max(lastChar - firstChar + 1, 0);
    AllocateGlyphs(n, nullptr);
    for (int32_t i = 0; i < n; ++i) {
        const BuiltinStripGlyph& s = strip[i];
        *glyphs[i] = FontGlyph{uint16_t(firstChar + i), s.x, s.y, s.width, s.height, s.width, 0, 0};
    }
    SetLineHeightFromGlyphs();
    // The texture goes into the page entry alone and textureId is left untouched, so on a new font
    // FreeTexture does not release it and the texture stays with the caller.
    ownPage = TexturePageEntry{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, int16_t(texture)};
    page = &ownPage;
}

namespace {

// Our own glyph data: both default fonts read the built-in font image, where code c has its
// cell at ((c % 32) x 8, (c / 32) x 16) and a 6 x 12 glyph at the cell's corner.
struct BuiltinData {
    BuiltinFontGlyph glyphs[96];
    BuiltinStripGlyph strip[105];
    std::vector<uint8_t> page;
    BuiltinFontRecord record;
};

// Builds the tables on the first call and hands out the same object from then on.
BuiltinData& Builtins() {
    static BuiltinData d = [] {
        BuiltinData b{};
        // With 8 x 16 cells in 32 columns, code 65 is in column 1, row 2, so its glyph starts at
        // (8, 32). The advance is one pixel more than the glyph width, to leave a gap between
        // letters.
        for (int c = 32; c < 128; ++c)
            b.glyphs[c - 32] = BuiltinFontGlyph{int16_t(c),
                                                int16_t((c % kBuiltinFontColumns) * kBuiltinFontCellWidth),
                                                int16_t((c / kBuiltinFontColumns) * kBuiltinFontCellHeight),
                                                kBuiltinFontGlyphWidth,
                                                kBuiltinFontGlyphHeight,
                                                kBuiltinFontGlyphWidth + 1,
                                                0,
                                                0,
                                                nullptr};
        // Strip coordinates are bytes, which suffice: the last column starts at 31 x 8 = 248 and
        // code 136 is in row 4, at y = 64.
        for (int c = 32; c <= 136; ++c)
            b.strip[c - 32] =
                BuiltinStripGlyph{uint8_t((c % kBuiltinFontColumns) * kBuiltinFontCellWidth),
                                  uint8_t((c / kBuiltinFontColumns) * kBuiltinFontCellHeight),
                                  uint8_t(kBuiltinFontGlyphWidth), uint8_t(kBuiltinFontGlyphHeight)};
        // The page is the built-in font image's blob, read from the program's own table.
        const uint8_t* table = g_EmbeddedImageTable;
        // The table starts with its entry count, followed by 8 bytes per entry: size, then offset
        // from the start of the table. If the index is beyond the count the page stays empty, and
        // InitFromRecord then creates no texture.
        if (ReadU32(table) > uint32_t(kBuiltinFontImage)) {
            const uint32_t bytes = ReadU32(table + 4 + 8 * kBuiltinFontImage);
            const uint32_t at = ReadU32(table + 8 + 8 * kBuiltinFontImage);
            b.page.assign(table + at, table + at + bytes);
        }
        b.record = BuiltinFontRecord{
            "builtin", "Roboto Mono", 11, 1,        0, 32u | 1u << 16 | 3u << 24, 127,
            1.0f,      1.0f,          96, b.glyphs, 0, uint32_t(b.page.size()),   b.page.data()};
        return b;
    }();
    return d;
}

}  // namespace

const BuiltinFontRecord& Font_BuiltinRecord() { return Builtins().record; }
const BuiltinStripGlyph* Font_BuiltinStrip() { return Builtins().strip; }

// ---- lookup ----

FontGlyph* CFontQV::FindGlyph(uint32_t ch) {
    int32_t low = 0, high = glyphCount - 1, found = -1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const uint32_t c = glyphs[middle]->ch;
        if (c == ch) {
            found = middle;
            break;
        }
        if (ch < c)
            high = middle - 1;
        else
            low = middle + 1;
    }
    // The recursion is one level deep: if the fallback character is missing too, the result is
    // null, which callers must handle.
    if (found < 0) return ch == kFallbackGlyph ? nullptr : FindGlyph(kFallbackGlyph);
    FontGlyph* glyph = glyphs[found];
    if (slots) {
        // A position of (-1, -1) marks a glyph that is not in the cache texture at the moment.
        // Caching may yield no slot, hence the test before the frame stamp.
        if (glyph->x == -1 && glyph->y == -1)
            slots[found] = cache.CacheGlyph(glyph, g_FontFrame, antialias != 0);
        if (slots[found]) slots[found]->frame = g_FontFrame;
    }
    return glyph;
}

const FontKerningPair* CFontQV::FindKerning(uint32_t previous, const FontGlyph* glyph) const {
    if (!glyph || glyph->kerningCount <= 0) return nullptr;
    const FontKerningPair* pairs = glyph->Pairs();
    // The table stores characters as signed 16-bit values and is sorted that way, so the search
    // key has to be converted too: 0xFFFD is looked up as -3. An unsigned comparison would steer
    // the search to the wrong half.
    const int32_t p = int16_t(uint16_t(previous));
    int32_t low = 0, high = glyph->kerningCount - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        if (pairs[middle].other == p) return &pairs[middle];
        if (p < pairs[middle].other)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return nullptr;
}

// Goes through FindGlyph, so measuring a character can also rasterise it; a missing one yields the
// fallback's advance, or 0 if there is no fallback.
int32_t CFontQV::GetGlyphShift(uint32_t ch) {
    const FontGlyph* g = FindGlyph(ch);
    return g ? g->shift : 0;
}

// ---- sprite fonts ----

void CFontQV::InitFromSprite(int32_t sprite, const char* mapping, bool proportional, int32_t separation) {
    // A failure is reported through the valid flag, which callers must test before they put the
    // font into the table.
    Clear();
    const CSprite* s = Sprite_Get(sprite);
    if (!s) {
        valid = false;
        return;
    }
    if (s->name) name = s->name;
    if (s->pageEntries.empty() || !s->pageEntries[0]) {
        valid = false;
        return;
    }
    spriteIndex = sprite;
    std::vector<uint16_t> chars;
    // The decoder advances the pointer, which is what ends the loop. Code points are cut to 16
    // bits to fit the glyph record.
    for (const char* p = mapping ? mapping : ""; *p;) chars.push_back(uint16_t(Utf8_DecodeChar(&p)));
    // A glyph needs both a character and a frame, so the shorter of the two lists sets the count.
    int32_t n = std::min<int32_t>(int32_t(chars.size()), s->frameCount);
    // A space anywhere in the mapping, even past the frames, means no space is added.
    const bool hasSpace = std::find(chars.begin(), chars.end(), uint16_t(' ')) != chars.end();
    bool addedSpace = false;
    if (!hasSpace) {
        // Characters without a frame are dropped first, so that the space lands at index n.
        // Mapping "ABC" on two frames becomes "A", "B" and a space, with n = 3.
        chars.resize(size_t(n));
        chars.push_back(' ');
        ++n;
        addedSpace = true;
    }
    AllocateGlyphs(n, nullptr);
    int32_t widest = -999;
    for (int32_t i = 0; i < n; ++i) {
        FontGlyph* g = glyphs[i];
        g->ch = chars[size_t(i)];
        // Sorting will move the glyph away from its original index, so the frame number is stored
        // in the record.
        g->width = int16_t(i);
        g->height = int16_t(s->height);
        int32_t left = 0, right = s->width;
        // The added space can have an index equal to the frame count; this test keeps it from
        // reading a frame that does not exist.
        if (proportional && i < s->frameCount) {
            if (s->kind == SPRITE_BITMAP && size_t(i) < s->pageEntries.size() && s->pageEntries[size_t(i)]) {
                const TexturePageEntry e = TexturePageEntry::Read(s->pageEntries[size_t(i)]);
                left = e.targetX;
                right = e.targetX + e.targetWidth;
            } else {
                const SpriteBox box = s->GetFrameBBox(i);
                left = box.left;
                right = box.right;
            }
        }
        // The negative offset cancels the empty margin at the left. With target x 3, width 10 and
        // separation 2, left is 3 and right 13, giving a shift of 12 and an offset of -3.
        g->shift = int16_t(right - left + separation);
        g->offset = int16_t(-left);
        if (g->ch != ' ') widest = std::max(widest, int32_t(g->shift));
    }
    // Must run before the sort, while the added space is still the last glyph. It becomes as wide
    // as the widest other character.
    if (addedSpace) glyphs[n - 1]->shift = int16_t(widest);
    SetLineHeightFromGlyphs();
    SortGlyphs();
    first = n > 0 ? glyphs[0]->ch : 0;
    last = int32_t(first) + n;
}

// ---- the font table ----

namespace {

// Owns the fonts. Both vectors must keep the same length, since a font and its name share an
// index.
std::vector<CFontQV*> s_fonts;
std::vector<std::string> s_names;

void DeleteAll() {
    for (CFontQV* f : s_fonts) delete f;
    s_fonts.clear();
    s_names.clear();
}

// Appends a constructed font: its index, or -1 (the font deleted) when it is not valid.
int32_t Append(CFontQV* font) {
    // Takes ownership of the font in either case. The new index is the old table size, so after
    // three entries the next font is number 3, named "__newfont3".
    if (!font->valid) {
        delete font;
        return -1;
    }
    const int32_t index = int32_t(s_fonts.size());
    s_fonts.push_back(font);
    char text[32];
    std::snprintf(text, sizeof text, "__newfont%d", index);
    s_names.emplace_back(text);
    return index;
}

// Assigns consecutive codes to the frames: first 65 with three frames gives "ABC". An unknown
// sprite gives an empty mapping.
std::string MappingFrom(int32_t sprite, int32_t first) {
    const CSprite* s = Sprite_Get(sprite);
    std::string mapping;
    for (int32_t i = 0; s && i < s->frameCount; ++i) {
        char bytes[8];
        char* cursor = bytes;
        Utf8_EncodeChar(&cursor, uint32_t(first + i));
        mapping.append(bytes, size_t(cursor - bytes));
    }
    return mapping;
}

}  // namespace

void Font_Init() {
    // Faces close before the library that made them. FreeType starts again with the first
    // TrueType font (LoadTrueType), not here: its start touches about half a megabyte of the
    // library's pages, which a game without TrueType fonts would keep resident for nothing.
    DeleteAll();
    Font_ReleaseFreeType();
}

bool FONT_Load(const uint8_t* body, uint32_t size, const uint8_t* image, uint64_t imageSize, uint32_t version,
               std::string* error) {
    // The size test comes first because size - 4 would otherwise wrap around. A failure here
    // leaves the current fonts in place, while a later one empties the table.
    if (size < 4 || uint64_t(ReadU32(body)) * 4 > size - 4) {
        *error = "font list outside the chunk";
        return false;
    }
    const uint32_t n = ReadU32(body);
    DeleteAll();
    // The table gets its full length up front so that a font's index equals its position in the
    // list; a zero offset leaves a null entry there.
    s_fonts.assign(n, nullptr);
    s_names.assign(n, std::string());
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = ReadU32(body + 4 + 4 * i);
        if (at == 0) continue;
        auto* font = new CFontQV;
        if (!font->LoadFromChunk(image, imageSize, at, version, error)) {
            delete font;
            DeleteAll();
            return false;
        }
        // The first word of the record is the offset of the resource name. Reading it relies on
        // LoadFromChunk having already checked that the record lies in the image.
        const char* resourceName = ImageString(image, imageSize, ReadU32(image + at));
        if (!resourceName) {
            // The font is not in the table yet, so DeleteAll would not reach it.
            delete font;
            DeleteAll();
            *error = "font name outside the file";
            return false;
        }
        s_fonts[i] = font;
        s_names[i] = resourceName;
    }
    return true;
}

// Textures are released first; the deletes that follow find the ids at -1 and skip them. Deleting
// the fonts closes their faces, so FreeType is released last.
void Font_Free() {
    for (CFontQV* f : s_fonts)
        if (f) f->FreeTexture();
    DeleteAll();
    Font_ReleaseFreeType();
}

// Null covers both an index out of range and an empty entry, and the existence checks build on
// that.
CFontQV* Font_Get(int32_t index) {
    return index >= 0 && size_t(index) < s_fonts.size() ? s_fonts[size_t(index)] : nullptr;
}
bool Font_Exists(int32_t index) { return Font_Get(index) != nullptr; }

int32_t Font_Find(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < s_fonts.size(); ++i)
        if (s_fonts[i] && s_names[i] == name) return int32_t(i);
    return -1;
}

// The pointer refers to the table's own string, so it must not be kept across a call that adds,
// deletes or reloads fonts.
const char* Font_GetName(int32_t index) {
    return Font_Exists(index) ? s_names[size_t(index)].c_str() : "<undefined>";
}

// Counts empty entries as well: with five entries of which one is deleted, this gives 5 and
// Font_CountExisting gives 4.
int32_t Font_Count() { return int32_t(s_fonts.size()); }
int32_t Font_CountExisting() {
    return int32_t(
        std::count_if(s_fonts.begin(), s_fonts.end(), [](const CFontQV* f) { return f != nullptr; }));
}

int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last) {
    auto* font = new CFontQV;
    font->InitFromTrueType(fileName ? fileName : "", size, bold, italic, first, last);
    return Append(font);
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    // The temporary mapping string lives until the whole call has returned, so its pointer stays
    // valid throughout.
    return Font_AddSpriteExt(sprite, MappingFrom(sprite, first).c_str(), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* mapping, bool proportional, int32_t separation) {
    auto* font = new CFontQV;
    font->InitFromSprite(sprite, mapping, proportional, separation);
    return Append(font);
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    return Font_ReplaceSpriteExt(index, sprite, MappingFrom(sprite, first).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* mapping, bool proportional,
                           int32_t separation) {
    // Checks the range alone, so an entry emptied by Font_Delete can be filled again. The name at
    // that index is not changed.
    if (index < 0 || size_t(index) >= s_fonts.size()) return false;
    auto* font = new CFontQV;
    font->InitFromSprite(sprite, mapping, proportional, separation);
    // The new font is finished before the old one is deleted, so a failed replacement leaves the
    // existing font usable.
    if (!font->valid) {
        delete font;
        return false;
    }
    delete s_fonts[size_t(index)];
    s_fonts[size_t(index)] = font;
    return true;
}

bool Font_Delete(int32_t index) {
    if (!Font_Exists(index)) return false;
    delete s_fonts[size_t(index)];
    // The entry is emptied rather than erased, so other fonts keep their indices. Append adds at
    // the end and does not reuse the gap.
    s_fonts[size_t(index)] = nullptr;
    s_names[size_t(index)].clear();
    return true;
}
