/*
 * Turns the record indices in the texture page items into live texture ids, in place in the loaded
 * image. TPAG_Keep leaves the image base, the offset table and the item count in file-level state;
 * TXTR_Load creates the textures and then walks that state to rewrite the items. The state borrows
 * pointers and copies nothing, so TPAG_Clear has to run before the image goes away.
 */
#include "game/Textures.h"

#include "platform/Bytes.h"

#include <algorithm>
#include <vector>

#include "vm/DataReader.h"
#include "gfx/GR_Texture.h"
#include "platform/Console.h"

namespace {

uint8_t* s_imageBase = nullptr;
const uint8_t* s_pageOffsets = nullptr;  // TPAG body after its count
uint32_t s_pageCount = 0;

}  // namespace

void TPAG_Keep(const DataReader& chunk) {
    const uint32_t count = chunk.Count(0, 4, "texture page item");
    // Entry i of the offset table sits at 4 + 4i, past the count: item 2 is read at byte 12. The
    // statics are set only after this loop, so a throw here leaves the previous list as it was.
    for (uint32_t i = 0; i < count; ++i) chunk.ImageBytes(chunk.U32(4 + 4ull * i), kTexturePageItemSize, "a texture page item");
    s_imageBase = chunk.Image();
    s_pageOffsets = chunk.Body() + 4;
    s_pageCount = count;
}

void TPAG_Clear() {
    s_imageBase = nullptr;
    s_pageOffsets = nullptr;
    s_pageCount = 0;
}

uint32_t TPAG_Count() { return s_pageCount; }
uint32_t TPAG_ItemOffset(uint32_t i) { return i < s_pageCount ? ReadU32(s_pageOffsets + 4 * size_t(i)) : 0; }

bool TXTR_Load(const DataReader& chunk, bool newerFormat) {
    // An older record is flags then blob offset; a newer one has an extra value between them,
    // which moves the blob offset from byte 4 to byte 8.
    const uint32_t recordSize = newerFormat ? 12 : 8;
    const uint32_t blobField = newerFormat ? 8 : 4;
    const uint32_t count = chunk.Count(0, 4, "texture");

    // A record gives where its blob starts, not its length: a blob runs to the next blob or to
    // the end of the chunk, and must lie inside the chunk.
    struct Record {
        uint32_t flags;
        uint32_t value;
        uint32_t blob;
    };
    std::vector<Record> records(count);
    std::vector<uint32_t> starts;
    const uint64_t bodyStart = chunk.BodyOffset();
    const uint64_t bodyEnd = bodyStart + chunk.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = chunk.U32(4 + 4ull * i);
        const uint8_t* r = chunk.ImageBytes(at, recordSize, "a texture record");
        records[i] = {ReadU32(r), newerFormat ? ReadU32(r + 4) : 0, ReadU32(r + blobField)};
        if (records[i].blob != 0) {
            if (records[i].blob < bodyStart || records[i].blob >= bodyEnd)
                chunk.Fail("the blob of texture %u at offset %u lies outside the chunk", i, records[i].blob);
            starts.push_back(records[i].blob);
        }
    }
    // Sorted starts let upper_bound find the next larger one, so records that share a blob get the
    // same full size. With starts 100, 100, 250 and the body ending at 400, each of the three
    // textures gets 150 bytes.
    std::sort(starts.begin(), starts.end());

    std::vector<int32_t> ids(count, -1);
    for (uint32_t i = 0; i < count; ++i) {
        const Record& r = records[i];
        const uint8_t* blob = nullptr;
        uint32_t size = 0;
        if (r.blob != 0) {
            auto next = std::upper_bound(starts.begin(), starts.end(), r.blob);
            const uint64_t end = next == starts.end() ? bodyEnd : *next;
            blob = chunk.Image() + r.blob;
            size = uint32_t(end - r.blob);
        }
        ids[i] = GR_Texture_CreateFromTXTR(blob, size, 0, int32_t(r.flags & 1));
        if (newerFormat && r.value != 0) GR_Texture_SetChunkValue(ids[i], r.value);
    }

    // The page list was checked when it was kept; its items lie inside the same image.
    if (s_imageBase == chunk.Image()) {
        // Reached only if the kept list came from this image; offsets from another file would
        // write into unrelated bytes.
        for (uint32_t p = 0; p < s_pageCount; ++p) {
            uint8_t* field = s_imageBase + TPAG_ItemOffset(p) + kTexturePageTextureField;
            // Little-endian: bytes 05 01 name record 261. The field stops being an index once
            // rewritten, so the pass must run once per loaded image.
            const uint32_t index = uint32_t(field[0]) | uint32_t(field[1]) << 8;
            if (index < count) {
                StoreU16(field, uint16_t(ids[index]));
            } else {
                g_DebugConsole->Output("what!!!!\n");
            }
        }
    }
    TGIN_RemapTextures(ids.data(), int32_t(count));
    return true;
}
