// TrueType fonts over FreeType: every glyph's metrics and kerning are read when the font is made;
// a glyph's image is rasterised only when it is first looked up, into a cell of the font's cache
// texture, and only that cell is uploaded. Cells are reused oldest first; a cell whose glyph was
// already drawn in this frame is reused only after the pending batch is flushed. Copies into the
// cache are clipped to the cell and the texture, and the texture never shrinks below one cell.
#include <ft2build.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include FT_FREETYPE_H

#include "gfx/Font.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/LazyLibrary.h"
#include "platform/MemoryManager.h"

// The FT_Library as a plain pointer. It is null until Font_OpenFreeType succeeds and null again
// after Font_ReleaseFreeType.
void* g_FreeTypeLibrary = nullptr;

namespace {

// FreeType is opened by the first TrueType font (see LazyLibrary), not linked: a game without one
// (most) neither maps nor relocates it or the compression libraries under it. Its functions by
// their names without the "FT_" prefix.
struct FreeTypeFunctions {
    // decltype takes each signature from the FreeType header without using the function itself, so
    // the pointers match the header and create no link dependency.
    decltype(&::FT_Init_FreeType) Init_FreeType;
    decltype(&::FT_Done_FreeType) Done_FreeType;
    decltype(&::FT_New_Memory_Face) New_Memory_Face;
    decltype(&::FT_Done_Face) Done_Face;
    decltype(&::FT_Set_Char_Size) Set_Char_Size;
    decltype(&::FT_Select_Charmap) Select_Charmap;
    decltype(&::FT_Get_First_Char) Get_First_Char;
    decltype(&::FT_Get_Next_Char) Get_Next_Char;
    decltype(&::FT_Get_Char_Index) Get_Char_Index;
    decltype(&::FT_Get_Kerning) Get_Kerning;
    decltype(&::FT_Load_Glyph) Load_Glyph;
    decltype(&::FT_Render_Glyph) Render_Glyph;
};
// The pointers are null until the library is loaded. Calls through them must come after a
// successful Font_OpenFreeType or work on a face that one of them made.
FreeTypeFunctions s_ft{};

const char* const kFreeTypeNames[] = {"libfreetype.so.6", nullptr};

// Ties a field to the symbol of the same name with its prefix. A field added to the struct needs a
// line in the table below as well, or its pointer stays null.
#define TARVEX_FT_SYMBOL(field) TARVEX_LAZY_SYMBOL("FT_", s_ft, field)
const LazyLibrary::Symbol kFreeTypeSymbols[] = {
    TARVEX_FT_SYMBOL(Init_FreeType),  TARVEX_FT_SYMBOL(Done_FreeType), TARVEX_FT_SYMBOL(New_Memory_Face),
    TARVEX_FT_SYMBOL(Done_Face),      TARVEX_FT_SYMBOL(Set_Char_Size), TARVEX_FT_SYMBOL(Select_Charmap),
    TARVEX_FT_SYMBOL(Get_First_Char), TARVEX_FT_SYMBOL(Get_Next_Char), TARVEX_FT_SYMBOL(Get_Char_Index),
    TARVEX_FT_SYMBOL(Get_Kerning),    TARVEX_FT_SYMBOL(Load_Glyph),    TARVEX_FT_SYMBOL(Render_Glyph),
};
#undef TARVEX_FT_SYMBOL

LazyLibrary s_freeTypeLibrary(kFreeTypeNames, kFreeTypeSymbols,
                              sizeof kFreeTypeSymbols / sizeof kFreeTypeSymbols[0]);

// White with zero alpha. Glyph texels are the same white with a different alpha, so filtering
// between a glyph and its surroundings does not bring in a dark edge.
constexpr uint32_t kEmptyTexel = 0x00FFFFFFu;

// 26.6 fixed point to pixels, rounding up.
int32_t Px(FT_Pos v) { return int32_t((v + 63) >> 6); }

// The cache keeps the face as an untyped pointer; this casts it back.
FT_Face Face(const GlyphCache& cache) { return static_cast<FT_Face>(cache.face); }

}  // namespace

// Does nothing once a library is open. After a failure the pointer stays null, so the next
// TrueType font tries again, and callers have to test g_FreeTypeLibrary afterwards.
void Font_OpenFreeType() {
    if (g_FreeTypeLibrary) return;
    FT_Library library = nullptr;
    // A library that cannot be opened fails as its start-up would.
    const FT_Error e = s_freeTypeLibrary.Load() ? s_ft.Init_FreeType(&library) : FT_Err_Cannot_Open_Resource;
    if (e) {
        g_DebugConsole->Output("Error while initialising FreeType %d\n", int(e));
        return;
    }
    g_FreeTypeLibrary = library;
}

// Reports whether the shared library is loaded, which can be true even when initialising FreeType
// failed or it has been released since.
bool Font_FreeTypeOpened() { return s_freeTypeLibrary.Loaded(); }

// FT_Done_FreeType also destroys the faces still open under the library. Faces must therefore go
// through GlyphCache_CloseFace first, or a later close would use a face that no longer exists.
void Font_ReleaseFreeType() {
    if (!g_FreeTypeLibrary) return;
    s_ft.Done_FreeType(static_cast<FT_Library>(g_FreeTypeLibrary));
    g_FreeTypeLibrary = nullptr;
}

// The pointer is cleared after closing, so a second call does nothing.
void GlyphCache_CloseFace(GlyphCache* cache) {
    if (cache->face) s_ft.Done_Face(Face(*cache));
    cache->face = nullptr;
}

// Clears the font first, then stores the request in the fields that LoadTrueType reads.
void CFontQV::InitFromTrueType(const char* fileName, float pointSize, bool isBold, bool isItalic,
                               int32_t firstChar, int32_t lastChar) {
    Clear();
    name = fileName;
    size = pointSize;
    bold = isBold;
    italic = isItalic;
    // A negative first character becomes 0 here; cast straight to unsigned it would turn into a
    // huge code and shut out every kerning pair.
    first = uint32_t(std::max(firstChar, 0));
    last = std::min(lastChar, 255);
    charset = 0;
    antialias = g_FontAddAntiAlias ? 3 : 0;
    LoadTrueType();
}

// Works in a fixed order: file bytes, face, size, charmap, codes, records, glyph block, cache
// texture. Each failure that is checked clears valid and returns, leaving the bytes and any open
// face in the fields that own them.
void CFontQV::LoadTrueType() {
    const char* file = name.c_str();
    char* bytes = nullptr;
    uint32_t count = 0;
    // A file in the save area takes precedence over one of the same name in the bundle.
    if (SaveFileExists(file))
        bytes = ReadSaveFile(file, &count);
    else if (BundleFileExists(file))
        bytes = ReadBundleFile(file, &count);
    if (!bytes) {
        g_DebugConsole->Output("FreeType :: unable to find font file %s\n", file);
        valid = false;
        return;
    }
    // FreeType does not copy a memory font, so this buffer has to stay in place for as long as the
    // face is open.
    trueTypeData = reinterpret_cast<uint8_t*>(bytes);
    trueTypeSize = count;
    if (!g_FreeTypeLibrary) Font_OpenFreeType();
    FT_Face face = nullptr;
    FT_Error e = g_FreeTypeLibrary ? s_ft.New_Memory_Face(static_cast<FT_Library>(g_FreeTypeLibrary),
                                                          trueTypeData, FT_Long(trueTypeSize), 0, &face)
                                   : FT_Err_Invalid_Library_Handle;
    if (e) {
        g_DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", unsigned(e),
                               int(e), file);
        valid = false;
        return;
    }
    // Stored at once, so that the face can still be closed through the cache if a later step
    // fails.
    cache.face = face;
    // The size is in 64ths of a point at 96 dots per inch: 12 points become 768 units, or 16
    // pixels to the em.
    e = s_ft.Set_Char_Size(face, 0, FT_F26Dot6(size * 64.0f), 96, 96);
    if (e) {
        g_DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", unsigned(e),
                               int(e));
        valid = false;
        return;
    }
    // Must come before the codes are listed, because FreeType walks the charmap that is selected
    // at that moment.
    e = s_ft.Select_Charmap(face, FT_ENCODING_UNICODE);
    if (e) {
        g_DebugConsole->Output(
            "FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", unsigned(e),
            int(e));
        valid = false;
        return;
    }

    struct Code {
        FT_ULong code;
        FT_UInt index;
    };
    std::vector<Code> codes;
    FT_UInt index = 0;
    // FreeType reports the end of the charmap with a glyph index of 0, not through the code.
    for (FT_ULong c = s_ft.Get_First_Char(face, &index); index != 0; c = s_ft.Get_Next_Char(face, c, &index))
        codes.push_back(Code{c, index});
    // all counts the whole charmap and later sizes the cache. below leaves out codes from 0x10000
    // up and gives the number of records. Each has one more for the space record made by hand.
    const int32_t all = int32_t(codes.size()) + 1;
    const int32_t below = 1 + int32_t(std::count_if(codes.begin(), codes.end(),
                                                    [](const Code& c) { return c.code < 0x10000; }));

    // Records are built first (with their pairs), then laid into the font's one glyph block.
    struct Record {
        FontGlyph glyph;
        std::vector<FontKerningPair> pairs;
    };
    std::vector<Record> records;
    records.reserve(size_t(below));
    const FT_Size_Metrics& metrics = face->size->metrics;
    // The space record is built from the advance alone. It has no width or height, and its
    // position is 0, 0 instead of the -1, -1 that stands for a glyph with no cell.
    s_ft.Load_Glyph(face, s_ft.Get_Char_Index(face, 32), FT_LOAD_DEFAULT);
    records.push_back(
        Record{FontGlyph{32, 0, 0, 0, 0, int16_t(Px(face->glyph->metrics.horiAdvance)), 0, 0}, {}});
    const bool kerning = FT_HAS_KERNING(face);
    for (const Code& c : codes) {
        // A glyph record holds its character in 16 bits, so higher codes cannot be stored.
        if (c.code >= 0x10000) continue;
        Record r{};
        // This compares every code in the range with every other. Since last is at most 255, that
        // stays within 256 by 256 queries; glyphs outside the range still get a record, without
        // pairs.
        if (kerning && c.code >= first && int64_t(c.code) <= last) {
            for (const Code& d : codes) {
                if (d.code < first || int64_t(d.code) > last) continue;
                FT_Vector v{};
                // d is the left character and c the right one, so the pair is stored with the
                // right glyph, where KernAfter looks for it. Px rounds towards the positive side:
                // a kerning of -96 units, 1.5 pixels, becomes -1.
                if (s_ft.Get_Kerning(face, d.index, c.index, FT_KERNING_DEFAULT, &v) == 0 && v.x != 0)
                    r.pairs.push_back(FontKerningPair{int16_t(d.code), int16_t(Px(v.x))});
            }
        }
        // The face has a single glyph slot that each load overwrites, so the metrics are copied
        // out before the next load.
        s_ft.Load_Glyph(face, c.index, FT_LOAD_DEFAULT);
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        // The stored height runs from the top of the line to the bottom of the glyph, since
        // CacheGlyph places the image that far down in its cell. With an ascender of 14 pixels, a
        // glyph 12 high that rises 9 above the baseline gets 14 + 12 - 9 = 17.
        r.glyph = FontGlyph{uint16_t(c.code),
                            -1,
                            -1,
                            int16_t(Px(m.width)),
                            int16_t(Px(metrics.ascender + m.height - m.horiBearingY)),
                            int16_t(Px(m.horiAdvance)),
                            int16_t(Px(m.horiBearingX)),
                            int16_t(r.pairs.size())};
        records.push_back(std::move(r));
    }
    // The pair counts are collected first because the allocation needs to know the room each
    // glyph's pairs take.
    std::vector<int32_t> pairCounts;
    for (const Record& r : records) pairCounts.push_back(int32_t(r.pairs.size()));
    AllocateGlyphs(int32_t(records.size()), pairCounts.data());
    // Glyphs and records match by index here, so the copy has to finish before SortGlyphs may
    // reorder them.
    for (size_t i = 0; i < records.size(); ++i) {
        *glyphs[i] = records[i].glyph;
        std::copy(records[i].pairs.begin(), records[i].pairs.end(), glyphs[i]->Pairs());
    }
    SortGlyphs();
    lineHeight = Px(metrics.height);

    // The cell size has the same lower limit of 1 that GlyphCache::Init applies, so the edge is
    // worked out for the cells Init will lay out.
    const int32_t edge = GlyphCache::TextureEdge(g_FontTexturePageSize, std::max(Px(metrics.max_advance), 1),
                                                 std::max(Px(metrics.height), 1), all);
    cache.Init(edge, edge, face, all);
    slots = static_cast<GlyphCacheSlot**>(
        MemAlloc(uint64_t(glyphCount) * sizeof(GlyphCacheSlot*) + 8, __FILE__, __LINE__, true));
    textureId = cache.textureId;
    // Without a cache texture the font is not valid, even though its metrics were read.
    if (textureId < 0) valid = false;
}

// Halves the page size while the texture would hold over four times the cells needed, so a halving
// still leaves room for all codes. With page size 2048, cells of 20 by 28 (768 texels with
// borders) and 200 codes, the counts are 5461, 1365 and 341 against a limit of 800, and the edge
// ends at 512.
int32_t GlyphCache::TextureEdge(int32_t pageSize, int32_t cellWidth, int32_t cellHeight, int32_t codes) {
    const int64_t area = int64_t(cellWidth + 4) * int64_t(cellHeight + 4);
    // At least one cell with its borders, whatever the page size setting says.
    const int64_t least = std::max(cellWidth, cellHeight) + 4;
    int64_t edge = std::max<int64_t>(pageSize, least);
    while (edge * edge / area > 4 * int64_t(codes) && (edge >> 1) >= least) edge >>= 1;
    return int32_t(std::min<int64_t>(edge, 1 << 16));
}

// Counts the whole cells, each with a gap of two, that fit in the grid. For 512 by 512 and cells
// of 20 by 28 that is 16 rows of 23, or 368, then cut to mostSlots. At least one slot is returned,
// so CacheGlyph has a cell to hand out.
int32_t GlyphCache::SlotCount(int32_t width, int32_t height, int32_t cellWidth, int32_t cellHeight,
                              int32_t mostSlots) {
    const int32_t fit = ((height - 4) / (cellHeight + 2)) * ((width - 4) / (cellWidth + 2));
    return std::max(std::min(fit, mostSlots), 1);
}

void GlyphCache::Init(int32_t width, int32_t height, void* ftFace, int32_t mostSlots) {
    FreeSlots();
    face = ftFace;
    FT_Face f = static_cast<FT_Face>(ftFace);
    gapX = gapY = 2;
    cellWidth = std::max(Px(f->size->metrics.max_advance), 1);
    cellHeight = std::max(Px(f->size->metrics.height), 1);
    // Kept in 64ths of a pixel, unlike the cell sizes, so CacheGlyph can subtract a glyph's
    // bearing before rounding.
    ascender = int32_t(f->size->metrics.ascender);
    textureWidth = width;
    textureHeight = height;
    slotCount = SlotCount(width, height, cellWidth, cellHeight, mostSlots);
    textureId = GR_Texture_CreateRenderTarget(width, height, false, false, 4);
    texture = GR_Texture_GetHandle(textureId);
    // Fills the texture at its own size, which may differ from the size asked for.
    if (texture && texture->cpu)
        std::fill(texture->cpu, texture->cpu + size_t(texture->width) * size_t(texture->height), kEmptyTexel);
    const int32_t padded = texture ? texture->width : width;
    // Starting at 2 leaves free texels around the outer cells for the border that the glyph quads
    // sample.
    int32_t x = 2, y = 2;
    for (int32_t i = 0; i < slotCount; ++i) {
        auto* slot = new GlyphCacheSlot;
        slot->x = x;
        slot->y = y;
        slot->previous = last;
        if (last)
            last->next = slot;
        else
            first = slot;
        last = slot;
        x += cellWidth + gapX;
        // Wraps when another cell would pass the right edge. At width 512 and cell width 20, x
        // runs 2, 24 and so on to 486, which is the 23 cells a row that SlotCount counted.
        if (x > padded - cellWidth) {
            x = 2;
            y += cellHeight + gapY;
        }
    }
}

// Deletes the slots but leaves the glyphs that held them as they are, positions included.
void GlyphCache::FreeSlots() {
    for (GlyphCacheSlot* s = first; s;) {
        GlyphCacheSlot* next = s->next;
        delete s;
        s = next;
    }
    first = last = nullptr;
    slotCount = 0;
}

// Takes the slot at the tail, moves it to the head, gives it to the glyph and draws the image
// there. The slot's frame is compared here but not set. Returns null when the cache has no slots.
GlyphCacheSlot* GlyphCache::CacheGlyph(FontGlyph* glyph, uint32_t frame, bool antialias) {
    GlyphCacheSlot* slot = last;
    if (!slot) return nullptr;
    // A slot that is not first has a predecessor, so the new tail exists. With a single slot the
    // list is left as it is.
    if (slot != first) {
        last = slot->previous;
        last->next = nullptr;
        slot->previous = nullptr;
        slot->next = first;
        first->previous = slot;
        first = slot;
    }
    if (slot->glyph) {
        // Quads waiting in the batch still refer to this cell, and would show the new glyph if the
        // upload below came before they were drawn.
        if (slot->frame == frame) GR_D3D_FlushBatch();
        // Marks the old glyph as having no cell. This comes before the new position is written, so
        // the order also holds if both are the same glyph.
        slot->glyph->x = slot->glyph->y = -1;
    }
    slot->glyph = glyph;
    glyph->x = int16_t(slot->x);
    glyph->y = int16_t(slot->y);
    // Without a copy in memory there is nothing to draw into, but the glyph still has its
    // position.
    if (!texture || !texture->cpu) return slot;

    // The cell, clipped to the texture.
    const int32_t tw = texture->width, th = texture->height;
    const int32_t x1 = std::min(slot->x + cellWidth, tw), y1 = std::min(slot->y + cellHeight, th);
    // Clears the whole cell, because a smaller glyph would otherwise leave parts of the previous
    // one around it.
    for (int32_t y = slot->y; y < y1; ++y)
        std::fill(texture->cpu + size_t(y) * size_t(tw) + size_t(slot->x),
                  texture->cpu + size_t(y) * size_t(tw) + size_t(x1), kEmptyTexel);
    FT_Face f = static_cast<FT_Face>(face);
    // If loading or rendering fails, the cell stays empty and is still uploaded, so the old image
    // does not remain on screen.
    if (s_ft.Load_Glyph(f, s_ft.Get_Char_Index(f, glyph->ch), FT_LOAD_DEFAULT) == 0 &&
        s_ft.Render_Glyph(f->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
        const FT_Bitmap& b = f->glyph->bitmap;
        // Moves the image down so that all glyphs share a baseline: an ascender of 14 pixels and a
        // bearing of 9 start it at row 5. A glyph taller than the ascender is held at row 0 and
        // does not run into the cell above.
        const int32_t top = slot->y + std::max(0, Px(FT_Pos(ascender) - f->glyph->metrics.horiBearingY));
        const bool mono = b.pixel_mode == FT_PIXEL_MODE_MONO;
        for (int32_t row = 0; row < int32_t(b.rows); ++row) {
            const int32_t ty = top + row;
            if (ty >= y1) break;
            // Rows are pitch bytes apart, which need not equal the width; a monochrome row packs
            // eight pixels into a byte.
            const unsigned char* src = b.buffer + int64_t(row) * b.pitch;
            for (int32_t col = 0; col < int32_t(b.width); ++col) {
                const int32_t tx = slot->x + col;
                if (tx >= x1) break;
                // Monochrome bits run from the highest down: column 10 is in byte 1, shifted right
                // by 7 - 2 = 5.
                const uint32_t a = mono ? ((src[col >> 3] >> (7 - (col & 7))) & 1 ? 255u : 0u) : src[col];
                texture->cpu[size_t(ty) * size_t(tw) + size_t(tx)] = 0x00FFFFFFu | a << 24;
            }
        }
    }
    GR_D3D_UploadTextureRect(texture, slot->x, slot->y, cellWidth, cellHeight);
    return slot;
}
