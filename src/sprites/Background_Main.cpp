/*
 * Turns the list of backgrounds in a loaded data image into a table of objects that the other
 * functions query by index or name. Loading first drops the earlier table, then checks each offset
 * against the image before reading through it; a failed check empties everything again, so callers
 * see a whole list or none. Names are copied, but texture page entries and frame tables stay as
 * pointers into the image, which must therefore outlive the table. The lookups share the same
 * file-level arrays, and a slot may be empty.
 */
#include "sprites/Background.h"

#include <cstring>

#include "platform/MemoryManager.h"
#include "sprites/Sprite_Class.h"

namespace {

// The two arrays run in parallel: a background and its name share an index, and both are owned
// here.
CBackground** s_backgrounds = nullptr;
char** s_names = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;

constexpr uint32_t kRecordSize = 64;
constexpr uint32_t kOldRecordSize = 24;

uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Subtracting from imageSize after the first test keeps the sum of offset and bytes from wrapping
// around.
bool Fits(size_t imageSize, uint64_t offset, uint64_t bytes) { return offset <= imageSize && bytes <= imageSize - offset; }

char* CopyName(const uint8_t* image, size_t imageSize, uint32_t offset) {
    // Gives null for offset 0, an offset past the image, a string with no terminator before the
    // image ends, or a failed allocation.
    if (offset == 0 || offset >= imageSize) return nullptr;
    const void* end = std::memchr(image + offset, 0, imageSize - offset);
    if (!end) return nullptr;
    const size_t length = size_t(static_cast<const uint8_t*>(end) - (image + offset));
    auto* copy = static_cast<char*>(MemAlloc(length + 1, __FILE__, __LINE__, false));
    if (copy) std::memcpy(copy, image + offset, length + 1);
    return copy;
}

void FreeAll() {
    for (int32_t i = 0; i < s_count; ++i) {
        delete s_backgrounds[i];
        MemFree(s_names[i]);
    }
    MemFree(s_backgrounds);
    MemFree(s_names);
    s_backgrounds = nullptr;
    s_names = nullptr;
    s_count = s_capacity = 0;
}

// Builds texts such as "the record of background 3". It frees nothing, so callers that have begun
// a table call FreeAll first.
bool Fail(std::string* error, const char* why, uint32_t index) {
    if (error) *error = std::string(why) + " of background " + std::to_string(index);
    return false;
}

}  // namespace

uint32_t CBackground::FrameCell(uint32_t tile, uint32_t frame) const {
    if (!m_frameTable || m_framesPerTile <= 0 || tile >= uint32_t(m_tileCount) || frame >= uint32_t(m_framesPerTile))
        return 0;
    // Frames of one tile lie together: with 3 frames per tile, tile 2 frame 1 is word 7, at byte
    // 28.
    return U32(m_frameTable + 4 * (uint64_t(tile) * uint32_t(m_framesPerTile) + frame));
}

void Background_Init() { FreeAll(); }

bool BGND_Load(const uint8_t* body, uint32_t size, const uint8_t* image, size_t imageSize, bool newerFormat,
               std::string* error) {
    FreeAll();
    if (size < 4) return Fail(error, "the list", 0);
    const uint32_t count = U32(body);
    // The size is at least 4 here, so the subtraction cannot wrap. A 12-byte body holds two
    // offsets; a count of 3 needs 12 bytes where 8 are left and fails.
    if (uint64_t(count) * 4 > size - 4) return Fail(error, "the list", 0);
    // An empty list still asks for one entry, so a null result means that the allocation failed.
    s_backgrounds = static_cast<CBackground**>(MemAlloc(size_t(count ? count : 1) * sizeof(CBackground*), __FILE__, __LINE__, true));
    s_names = static_cast<char**>(MemAlloc(size_t(count ? count : 1) * sizeof(char*), __FILE__, __LINE__, true));
    if (!s_backgrounds || !s_names) {
        FreeAll();
        return Fail(error, "memory for the table", 0);
    }
    // Set before the loop so that FreeAll also releases the entries made so far when a later
    // record fails.
    s_count = s_capacity = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = U32(body + 4 + 4 * i);
        // The slot stays empty but keeps its index, so later backgrounds do not move down.
        if (offset == 0) continue;
        if (!Fits(imageSize, offset, kOldRecordSize)) {
            FreeAll();
            return Fail(error, "the record", i);
        }
        const uint8_t* r = image + offset;
        auto* b = new CBackground();
        s_backgrounds[i] = b;
        s_names[i] = CopyName(image, imageSize, U32(r));
        b->m_transparent = U32(r + 4) != 0;
        b->m_smooth = U32(r + 8) != 0;
        b->m_preload = U32(r + 12) != 0;
        const uint32_t page = U32(r + 16);
        if (page != 0) {
            if (!Fits(imageSize, page, kTexturePageEntrySize)) {
                FreeAll();
                return Fail(error, "the texture page entry", i);
            }
            // Page entries are patched in place by the drawing code, like the sprites'.
            b->m_texturePage = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(image + page));
            const TexturePageEntry e = TexturePageEntry::Read(image + page);
            b->m_width = int16_t(e.boundingWidth);
            b->m_height = int16_t(e.boundingHeight);
        }
        // The word at 20 lies within the short record just checked; the longer record needs its
        // own check before anything past byte 24 is read.
        if (newerFormat && U32(r + 20) >= 2) {
            if (!Fits(imageSize, offset, kRecordSize)) {
                FreeAll();
                return Fail(error, "the tile data", i);
            }
            const int32_t values[7] = {int32_t(U32(r + 24)), int32_t(U32(r + 28)), int32_t(U32(r + 32)),
                                       int32_t(U32(r + 36)), int32_t(U32(r + 40)), int32_t(U32(r + 44)),
                                       int32_t(U32(r + 48))};
            b->m_tileWidth = values[0];
            b->m_tileHeight = values[1];
            b->m_tileBorderX = values[2];
            b->m_tileBorderY = values[3];
            b->m_tileColumns = values[4];
            b->m_framesPerTile = values[5];
            b->m_tileCount = values[6];
            std::memcpy(&b->m_frameTime, r + 56, 8);
            // Both factors are below 2^31, so four times their product still fits in 64 bits.
            const uint64_t tableBytes = b->m_tileCount > 0 && b->m_framesPerTile > 0
                                            ? uint64_t(uint32_t(b->m_tileCount)) * uint32_t(b->m_framesPerTile) * 4
                                            : 0;
            if (b->m_tileCount < 0 || b->m_framesPerTile < 0 || !Fits(imageSize, uint64_t(offset) + kRecordSize, tableBytes)) {
                FreeAll();
                return Fail(error, "the frame table", i);
            }
            b->m_frameTable = tableBytes ? r + kRecordSize : nullptr;
        }
    }
    return true;
}

void Background_InitTextures() {
    // Backgrounds of the data file have no texture of their own: nothing to free.
    for (int32_t i = 0; i < s_count; ++i)
        if (s_backgrounds[i]) s_backgrounds[i]->m_textureId = -1;
}

void Background_Free() { FreeAll(); }

CBackground* Background_Get(int32_t index) { return index >= 0 && index < s_count ? s_backgrounds[index] : nullptr; }
bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }

// With duplicate names the lowest index wins; a background whose name could not be copied is not
// found.
int32_t Background_Find(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < s_count; ++i)
        if (s_backgrounds[i] && s_names[i] && std::strcmp(s_names[i], name) == 0) return i;
    return -1;
}

const char* Background_GetName(int32_t index) {
    if (!Background_Exists(index)) return "<undefined>";
    return s_names[index] ? s_names[index] : "";
}

// Empty slots are counted too, so an index below this may still give null.
int32_t Background_Count() { return s_count; }

bool Background_IsPageEntry(const void* pointer) {
    if (!pointer) return false;
    for (int32_t i = 0; i < s_count; ++i)
        if (s_backgrounds[i] && s_backgrounds[i]->m_texturePage == pointer) return true;
    return false;
}
