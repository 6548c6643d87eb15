// The vector sprite reader: little-endian words of a SPRT record's vector payload or of a ".kqs"
// file become the item table and the timeline of Sprite_Vector.h. Every count is checked against
// the bytes left before anything is allocated for it, and every index the drawing follows
// (triangle and edge indices, style, item and page indices) against what it names, so damaged
// data is refused with a reason and never read past; the model is then trusted by drawing. The
// whole model is allocated zeroed through the memory manager, so a refusal part-way frees what
// was built with the same code that frees a whole one.
#include "sprites/Sprite_Vector.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <zlib.h>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "sprites/JPEG_Main.h"
#include "sprites/PNG_Main.h"
#include "sprites/Sprite_Class.h"

namespace {

// Turns a block of vector data into the items and timeline a CSprite owns. LoadVectorData drives
// it: head word and JPEG tables, then the items, where shapes lead through subshapes to fills and
// meshes and bitmaps become textures, then the timeline head, the frames and the masks. One
// VectorReader carries the position through all of it, so the calls must follow the data's order.
// Arrays are attached to the model before they are filled, so that FreeVectorData can release one
// refused half-way. The sprite's size, box and origin are written after the whole block is
// accepted.
constexpr float kTwips = 0.05f;
constexpr int32_t kMaskSideLimit = 65535;  // as a frame of the SPRT record

// Checked reads of the vector data; the first failure keeps its reason.
class VectorReader {
public:
    // The data and the reason string are borrowed and must outlive the reader. A null `error`
    // loses the messages, not the failures.
    VectorReader(const uint8_t* data, size_t size, std::string* error) : m_data(data), m_size(size), m_error(error) {}

    // Cannot wrap below zero: m_at moves only after a check against this value.
    uint64_t Left() const { return m_size - m_at; }

    // Copied with memcpy because the position need not be aligned to 4 bytes in memory. On failure
    // neither `out` nor the position changes.
    bool U32(uint32_t* out, const char* what) {
        if (Left() < 4) return Fail("%s at byte %llu lies past the end of the data", what, (unsigned long long)m_at);
        std::memcpy(out, m_data + m_at, 4);
        m_at += 4;
        return true;
    }
    bool I32(int32_t* out, const char* what) {
        uint32_t v = 0;
        if (!U32(&v, what)) return false;
        *out = int32_t(v);
        return true;
    }
    bool F32(float* out, const char* what) {
        uint32_t v = 0;
        if (!U32(&v, what)) return false;
        std::memcpy(out, &v, 4);
        return true;
    }
    // A count of elements that take at least `bytes` bytes each, which must fit in what is left.
    bool Count(int32_t* out, uint64_t bytes, const char* what) {
        if (!I32(out, what)) return false;
        // This bounds the allocations made from a count: with 80 bytes left and 8 for each
        // element, 10 passes and 11 is refused.
        return Fits(*out, bytes, what);
    }
    // Tests without moving the position. The product is taken in 64 bits, so a large count cannot
    // wrap to a small size.
    bool Fits(int32_t count, uint64_t bytes, const char* what) {
        if (count < 0) return Fail("%s %d is negative", what, count);
        if (uint64_t(count) * bytes > Left())
            return Fail("%s %d needs %llu bytes, %llu are left", what, count,
                        (unsigned long long)(uint64_t(count) * bytes), (unsigned long long)Left());
        return true;
    }
    // `bytes` bytes at the position, which moves past them and their padding to 4 bytes (the
    // padding must be there too).
    const uint8_t* Take(uint64_t bytes, const char* what) {
        // Rounds up to a multiple of 4, so 5 bytes move the position by 8. Zero bytes succeed and
        // return the current position, which leaves null to mean failure.
        const uint64_t padded = (bytes + 3) & ~uint64_t(3);
        if (bytes > Left() || padded > Left()) {
            Fail("%s (%llu bytes and their padding) runs past the end of the data", what, (unsigned long long)bytes);
            return nullptr;
        }
        const uint8_t* at = m_data + m_at;
        m_at += padded;
        return at;
    }
    // Returns false so that a caller can refuse with one return statement. The format attribute
    // counts the hidden `this` as argument 1, hence 2 and 3. The text is cut at 255 characters.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (m_error && m_error->empty()) {
            char text[256];
            va_list args;
            va_start(args, format);
            std::vsnprintf(text, sizeof text, format, args);
            va_end(args);
            *m_error = text;
        }
        return false;
    }

private:
    const uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_at = 0;
    std::string* m_error;
};

template <typename T>
T* Zeroed(size_t count) {
    // An empty array is a null pointer; FreeVectorData tests for it, and loops over a count of 0
    // never touch it.
    return count ? MemAllocTyped<T>(count) : nullptr;
}

// The six used numbers of a 3 x 3 matrix by rows as a 4 x 4: m0, m3 in the first row, m1, m4 in
// the second, m2, m5 in the translation row.
bool ReadMatrix(VectorReader& r, Matrix* out) {
    // All nine numbers are read to bring the position past the matrix; the last three are then
    // dropped.
    float m[9];
    for (float& v : m)
        if (!r.F32(&v, "a fill matrix")) return false;
    Matrix_SetIdentity(*out);
    out->m[0] = m[0];
    out->m[1] = m[3];
    out->m[4] = m[1];
    out->m[5] = m[4];
    out->m[12] = m[2];
    out->m[13] = m[5];
    return true;
}

// Pairs of floats.
bool ReadFloats(VectorReader& r, int32_t pairs, float** out, const char* what) {
    // Once this passes, the reads in the loop cannot run out of data, so their results are
    // ignored.
    if (!r.Fits(pairs, 8, what)) return false;
    *out = Zeroed<float>(size_t(pairs) * 2);
    for (int32_t k = 0; k < pairs * 2; ++k) r.F32(&(*out)[k], what);
    return true;
}

// `count` groups of `per` index words, kept as 16-bit values, each below `limit`.
bool ReadIndices(VectorReader& r, int32_t count, int per, int32_t limit, uint16_t** out, const char* what,
                 const char* limitName) {
    if (!r.Fits(count, uint64_t(per) * 4, what)) return false;
    const size_t n = size_t(count) * size_t(per);
    *out = Zeroed<uint16_t>(n);
    for (size_t k = 0; k < n; ++k) {
        uint32_t word = 0;
        r.U32(&word, what);
        // The low 16 bits are stored, so they are what is checked: 65537 is kept as 1 and passes a
        // limit of 2. A negative limit turns the check off, and a limit of 0 refuses any index.
        const uint16_t kept = uint16_t(word);
        if (limit >= 0 && int32_t(kept) >= limit)
            return r.Fail("%s names %u of %d %s", what, unsigned(kept), limit, limitName);
        (*out)[k] = kept;
    }
    return true;
}

// Bakes the gradient into a picture, so the records must already be read. Kind 0 becomes a strip
// with one pixel for each position, kind 1 a square with rings around its centre; another kind
// keeps texture -1.
void CreateGradientTexture(SwfFillStyle* style) {
    style->texture = -1;
    int32_t w = 0, h = 0;
    if (style->kind == 0) {
        w = 256;
        h = 1;
    } else if (style->kind == 1) {
        w = h = 64;
    } else {
        return;
    }
    uint32_t* pixels = MemAllocTyped<uint32_t>(size_t(w) * size_t(h));
    if (style->kind == 0) {
        for (int32_t i = 0; i < 256; ++i) pixels[i] = SwfGradient_ColourAt(style, i);
    } else {
        for (int32_t row = 0; row < 64; ++row) {
            for (int32_t c = 0; c < 64; ++c) {
                // The centre is pixel (31, 31). At column 62 of that row the distance is 31 and
                // the position 255. The corner (63, 63) is about 45.3 away and gives 372, which
                // SwfGradient_ColourAt clamps to 255.
                const float dx = float(c - 31), dy = float(row - 31);
                const float d = std::sqrt(dx * dx + dy * dy);
                pixels[row * 64 + c] = SwfGradient_ColourAt(style, int32_t(d / 31.0f * 255.0f));
            }
        }
    }
    // Colours are red in the low byte: on a little-endian machine the words are the RGBA bytes.
    style->texture = g_SpriteTextureHost.createRGBA(w, h, reinterpret_cast<const uint8_t*>(pixels));
    MemFree(pixels);
}

// What the nested readers need from LoadVectorData. `tables` points into the caller's data and is
// not freed here; pageCount is the limit for the page indices that data of version 8 and later
// carries.
struct ReadContext {
    CSprite* sprite;
    int32_t version;
    const uint8_t* tables;
    uint32_t tablesLength;
    int32_t pageCount;
};

bool ReadFillStyle(VectorReader& r, const ReadContext& c, SwfItem* const* items, int32_t itemsRead,
                   SwfFillStyle* style) {
    int32_t type = 0;
    if (!r.I32(&type, "a fill style type")) return false;
    // Zeroed memory would name texture 0, item 0 and page 0, so -1 stands for none. It is set
    // before the type is stored, because FreeVectorData frees a gradient's texture unless it is
    // -1.
    style->texture = -1;
    style->bitmapItem = -1;
    style->pageIndex = -1;
    switch (type) {
        case SWF_FILL_SOLID:
            style->type = type;
            return r.U32(&style->colour, "a solid fill's colour");
        case SWF_FILL_GRADIENT: {
            style->type = type;
            if (!r.I32(&style->kind, "a gradient's kind")) return false;
            if (c.version >= 8) {
                if (!r.I32(&style->pageIndex, "a gradient's texture page")) return false;
                if (style->pageIndex >= c.pageCount)
                    return r.Fail("a gradient names texture page %d of %d", style->pageIndex, c.pageCount);
                if (style->pageIndex < 0) style->pageIndex = -1;
            }
            if (!ReadMatrix(r, &style->matrix)) return false;
            // A record takes 8 bytes, a ratio and a colour, so after this check the reads in the
            // loop cannot run out.
            if (!r.Count(&style->recordCount, 8, "the gradient record count")) return false;
            style->records = Zeroed<SwfGradientRecord>(size_t(style->recordCount));
            for (int32_t k = 0; k < style->recordCount; ++k) {
                r.I32(&style->records[k].ratio, "a gradient ratio");
                r.U32(&style->records[k].colour, "a gradient colour");
            }
            CreateGradientTexture(style);
            return true;
        }
        case SWF_FILL_BITMAP:
            style->type = type;
            if (!r.I32(&style->kind, "a bitmap fill's kind") || !r.I32(&style->bitmapId, "a bitmap fill's bitmap") ||
                !ReadMatrix(r, &style->matrix))
                return false;
            for (int32_t k = 0; k < itemsRead; ++k) {
                // Just the items before the shape being read are searched, so a bitmap has to come
                // earlier in the data than the shape that uses it. Items of unknown type are
                // zeroed and would otherwise answer for id 0.
                if (items[k] && items[k]->type != SWF_ITEM_NONE && items[k]->id == style->bitmapId) {
                    style->bitmapItem = k;
                    break;
                }
            }
            // Only a bitmap draws: an id that names a shape is no bitmap.
            if (style->bitmapItem >= 0 && items[style->bitmapItem]->type != SWF_ITEM_BITMAP) style->bitmapItem = -1;
            return true;
        default:
            return true;  // the null entry: its type stays 0
    }
}

bool ReadMesh(VectorReader& r, const ReadContext& c, const SwfSubshape& sub, SwfMesh* mesh) {
    int32_t head[12] = {};
    // The words a version lacks stay 0, so their arrays are read as empty: version 5 has fill
    // edges and fill fringe vectors but none for lines, and version 4 has neither.
    const int words = c.version >= 6 ? 12 : c.version >= 5 ? 10 : 8;
    if (!r.Fits(1, uint64_t(words) * 4, "a mesh head")) return false;
    for (int k = 0; k < words; ++k) r.I32(&head[k], "a mesh head");
    mesh->unused = head[0];
    mesh->fillStyle = head[1] < 0 ? -1 : head[1];
    mesh->lineStyle = head[2] < 0 ? -1 : head[2];
    if (mesh->fillStyle >= sub.fillCount)
        return r.Fail("a mesh names fill style %d of %d", mesh->fillStyle, sub.fillCount);
    if (mesh->lineStyle >= sub.lineCount)
        return r.Fail("a mesh names line style %d of %d", mesh->lineStyle, sub.lineCount);
    const int32_t A = head[3], B = head[4], C = head[5], D = head[6], E = head[7];
    const int32_t F = head[8], G = head[9], H = head[10], I = head[11];
    // Negative counts pass this test and are refused by Fits when their array is reached. With 10
    // vertices and 6 fringe vectors, the smaller count limits the fill edges below to indices 0 to
    // 5.
    if (G > A && G >= 0 && A >= 0) return r.Fail("a mesh has %d fill fringe vectors for %d vertices", G, A);
    if (I > D && I >= 0 && D >= 0) return r.Fail("a mesh has %d line fringe vectors for %d line vertices", I, D);
    // The arrays lie in the data in the order of these calls. A count is stored once its array is
    // complete, so after a refusal a pointer can be set while its count is still 0; FreeVectorData
    // therefore goes by the pointers.
    if (!ReadFloats(r, A, &mesh->vertices, "the vertex count")) return false;
    mesh->vertexCount = A;
    if (!ReadIndices(r, B, 2, -1, &mesh->extra, "the second vertex count", "")) return false;
    mesh->extraCount = B;
    if (!ReadIndices(r, C, 3, A, &mesh->triangles, "a triangle", "vertices")) return false;
    mesh->triangleCount = C;
    if (!ReadFloats(r, D, &mesh->lineVertices, "the line vertex count")) return false;
    mesh->lineVertexCount = D;
    if (!ReadIndices(r, E, 3, D, &mesh->lineTriangles, "a line triangle", "line vertices")) return false;
    mesh->lineTriangleCount = E;
    // An edge's ends take their fringe vectors by the same index.
    if (!ReadIndices(r, F, 2, std::min(A, G), &mesh->fillEdges, "a fill edge", "vertices with fringe vectors"))
        return false;
    mesh->fillEdgeCount = F;
    if (!ReadFloats(r, G, &mesh->fillFringe, "the fill fringe vector count")) return false;
    mesh->fillFringeCount = G;
    if (!ReadIndices(r, H, 2, std::min(D, I), &mesh->lineEdges, "a line edge", "line vertices with fringe vectors"))
        return false;
    mesh->lineEdgeCount = H;
    if (!ReadFloats(r, I, &mesh->lineFringe, "the line fringe vector count")) return false;
    mesh->lineFringeCount = I;
    return true;
}

bool ReadShape(VectorReader& r, const ReadContext& c, SwfItem* const* items, int32_t itemsRead, SwfShape* shape) {
    for (float& b : shape->bounds)
        if (!r.F32(&b, "a shape's bounds")) return false;
    int32_t count = 0;
    // 12 bytes are the three counts that open a subshape, the least it can take.
    if (!r.Count(&count, 12, "the subshape count")) return false;
    shape->subshapes = Zeroed<SwfSubshape>(size_t(count));
    // Stored before the subshapes are read, so that after a refusal FreeVectorData reaches the
    // finished ones; the rest are zeroed and hold nothing to free.
    shape->subshapeCount = count;
    for (int32_t s = 0; s < count; ++s) {
        SwfSubshape& sub = shape->subshapes[s];
        int32_t f = 0, l = 0, m = 0;
        // The least sizes are 4 bytes for a fill's type, 4 for a line colour and 32 for the 8 head
        // words of an old mesh. The three counts are measured here against the same remaining
        // bytes, not against their sum.
        if (!r.I32(&f, "the fill style count") || !r.I32(&l, "the line style count") ||
            !r.I32(&m, "the mesh count") || !r.Fits(f, 4, "the fill style count") ||
            !r.Fits(l, 4, "the line style count") || !r.Fits(m, 32, "the mesh count"))
            return false;
        sub.fills = Zeroed<SwfFillStyle>(size_t(f));
        sub.fillCount = f;
        for (int32_t k = 0; k < f; ++k)
            if (!ReadFillStyle(r, c, items, itemsRead, &sub.fills[k])) return false;
        // Tested again because the fills have used up bytes since the first test. The colour reads
        // below ignore their results and rely on this one.
        if (!r.Fits(l, 4, "the line style count")) return false;
        sub.lines = Zeroed<uint32_t>(size_t(l));
        sub.lineCount = l;
        for (int32_t k = 0; k < l; ++k) r.U32(&sub.lines[k], "a line colour");
        if (!r.Fits(m, 32, "the mesh count")) return false;
        sub.meshes = Zeroed<SwfMesh>(size_t(m));
        sub.meshCount = m;
        for (int32_t k = 0; k < m; ++k)
            if (!ReadMesh(r, c, sub, &sub.meshes[k])) return false;
    }
    return true;
}

// False means that the entry itself is damaged or cut short. A picture that cannot be decoded is
// still accepted and leaves texture at -1.
bool ReadBitmap(VectorReader& r, const ReadContext& c, SwfBitmap* bitmap) {
    bitmap->texture = -1;
    bitmap->pageIndex = -1;
    int32_t format = 0, w = 0, h = 0;
    if (!r.I32(&format, "a bitmap's format") || !r.I32(&w, "a bitmap's width") || !r.I32(&h, "a bitmap's height"))
        return false;
    // From version 8 the entry ends with a page index and carries no picture of its own.
    if (c.version >= 8) {
        if (!r.I32(&bitmap->pageIndex, "a bitmap's texture page")) return false;
        if (bitmap->pageIndex >= c.pageCount)
            return r.Fail("a bitmap names texture page %d of %d", bitmap->pageIndex, c.pageCount);
        if (bitmap->pageIndex < 0) bitmap->pageIndex = -1;
        return true;
    }
    uint32_t lengths[3] = {};
    for (uint32_t& n : lengths)
        if (!r.U32(&n, "a bitmap block length")) return false;
    // Summed in 64 bits, since three 32-bit lengths can overflow 32. The blocks lie back to back,
    // with padding after the last one alone: lengths 10, 3 and 4 put the alpha at 10 and the
    // palette at 13, and move the position by 20.
    const uint64_t total = uint64_t(lengths[0]) + lengths[1] + lengths[2];
    const uint8_t* image = r.Take(total, "a bitmap's data");
    if (!image) return false;
    SwfBitmap_CreateTexture(c.sprite, bitmap, format, w, h, lengths[0], lengths[1], lengths[2], image,
                            image + lengths[0], image + lengths[0] + lengths[1], c.tables, c.tablesLength);
    return true;
}

bool ReadTimeline(VectorReader& r, SwfTimeline* t) {
    int32_t frames = 0;
    // 20 bytes are the least a frame takes: its object count and four bounds, which ReadFrames
    // reads.
    if (!r.I32(&t->kept, "the timeline head") || !r.Count(&frames, 20, "the frame count")) return false;
    for (float& b : t->bounds) {
        if (!r.F32(&b, "the timeline bounds")) return false;
        // Stored in twentieths: 2000 becomes 100.
        b *= kTwips;
    }
    t->frames = Zeroed<SwfFrame>(size_t(frames));
    t->frameCount = frames;
    return true;
}

// Separate from ReadTimeline because the mask count and size stand between the timeline head and
// the frames. The frame array must already exist.
bool ReadFrames(VectorReader& r, SwfTimeline* t, int32_t itemCount) {
    for (int32_t f = 0; f < t->frameCount; ++f) {
        SwfFrame& frame = t->frames[f];
        int32_t count = 0;
        if (!r.Count(&count, 100, "the display object count")) return false;
        for (float& b : frame.bounds) {
            if (!r.F32(&b, "a frame's bounds")) return false;
            b *= kTwips;
        }
        // The bounds have taken 16 bytes since the count was tested. 100 bytes are the 25 words of
        // one object, so after this test the word reads below cannot run out.
        if (!r.Fits(count, 100, "the display object count")) return false;
        frame.objects = Zeroed<SwfDisplayObject>(size_t(count));
        frame.objectCount = count;
        for (int32_t k = 0; k < count; ++k) {
            SwfDisplayObject& o = frame.objects[k];
            int32_t w[25];
            for (int32_t& v : w) r.I32(&v, "a display object");
            o.showsItem = w[0];
            o.item = w[1];
            o.depth = w[2];
            o.clipDepth = w[3];
            // An object that shows nothing may hold any item number, so `item` is a valid index
            // only while showsItem is not 0.
            if (o.showsItem != 0 && (o.item < 0 || o.item >= itemCount))
                return r.Fail("a display object of frame %d names item %d of %d", f, o.item, itemCount);
            // The first and third channels change places and the second and fourth stay, for the
            // multipliers in words 4 to 7 as for the additions in words 8 to 11.
            const int32_t mult[4] = {w[6], w[5], w[4], w[7]}, add[4] = {w[10], w[9], w[8], w[11]};
            for (int k2 = 0; k2 < 4; ++k2) {
                o.multipliers[k2] = mult[k2];
                o.additions[k2] = add[k2];
                o.fringeAdditions[k2] = k2 == 0 ? 0 : add[k2];
            }
            for (int b = 0; b < 4; ++b) {
                float v = 0.0f;
                // Words 12 to 15 are floats held in integers. memcpy keeps their bits, where a
                // cast would convert the number.
                std::memcpy(&v, &w[12 + b], 4);
                o.bounds[b] = v * kTwips;
            }
            float m[6];
            // Arranged as in ReadMatrix. Words 22 to 24 are read with the object but not used.
            std::memcpy(m, &w[16], sizeof m);
            Matrix_SetIdentity(o.matrix);
            o.matrix.m[0] = m[0];
            o.matrix.m[1] = m[3];
            o.matrix.m[4] = m[1];
            o.matrix.m[5] = m[4];
            o.matrix.m[12] = m[2];
            o.matrix.m[13] = m[5];
        }
    }
    return true;
}

// Run-length bytes into `out` (width x height bytes, or null to only check them): each byte is a
// run of (b & 0x7F) + 1 bytes of b >> 7. The runs must fill the mask exactly.
bool DecodeMask(VectorReader& r, const uint8_t* runs, uint32_t length, uint64_t size, uint8_t* out, int32_t index) {
    // A byte of 0x83 stands for 4 bytes of 1, and 0x03 for 4 bytes of 0. One byte covers 128 at
    // most, so a larger mask needs several.
    uint64_t at = 0;
    for (uint32_t k = 0; k < length; ++k) {
        const uint8_t b = runs[k];
        const uint64_t n = uint64_t(b & 0x7F) + 1;
        // `at` never passes `size`, so the subtraction cannot wrap.
        if (n > size - at) return r.Fail("mask %d runs past its %llu bytes", index, (unsigned long long)size);
        if (out) std::memset(out + at, b >> 7, n);
        at += n;
    }
    if (at != size)
        return r.Fail("mask %d covers %llu of its %llu bytes", index, (unsigned long long)at, (unsigned long long)size);
    return true;
}

}  // namespace

// Converting a float outside the range of int32_t is undefined in C++, so such values are held at
// the ends and NaN gives 0. 2147483520 is the largest float below 2^31. Other values are cut
// toward zero: -3.7 gives -3.
int32_t SwfTruncate(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return int32_t(v);
}

// Blends the two records around a position. A position before the first record or past the last
// takes that record's colour, and a style without records gives 0.
uint32_t SwfGradient_ColourAt(const SwfFillStyle* g, int32_t position) {
    if (!g || g->recordCount <= 0 || !g->records) return 0;
    const int32_t p = std::clamp(position, 0, 255);
    const SwfGradientRecord* rec = g->records;
    if (p < rec[0].ratio) return rec[0].colour;
    int32_t i = 1;
    while (i < g->recordCount && rec[i].ratio < p) ++i;
    if (i >= g->recordCount) return rec[g->recordCount - 1].colour;
    // The search leaves rec[i - 1].ratio <= p <= rec[i].ratio, so t lies between 0 and 256, and a
    // span of 0 means that both ratios equal p. 64 bits hold the difference of any two 32-bit
    // ratios.
    const int64_t span = int64_t(rec[i].ratio) - rec[i - 1].ratio;
    const int64_t t = span == 0 ? 0 : ((int64_t(p) - rec[i - 1].ratio) * 256) / span;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int64_t nw = (rec[i].colour >> shift) & 0xFF, old = (rec[i - 1].colour >> shift) & 0xFF;
        // With ratios 0 and 255, p = 128 gives t = 32768 / 255 = 128, and a channel going from 0
        // to 255 becomes 255 * 128 / 256 = 127. At t = 256 the later colour comes out exactly.
        const int64_t v = nw * t / 256 + old * (256 - t) / 256;
        out |= uint32_t(v & 0xFF) << shift;
    }
    return out;
}

void SwfBitmap_CreateTexture(CSprite*, SwfBitmap* item, int32_t format, int32_t width, int32_t height,
                             uint32_t imageLength, uint32_t alphaLength, uint32_t paletteLength,
                             const uint8_t* image, const uint8_t* alpha, const uint8_t* palette,
                             const uint8_t* tables, uint32_t tablesLength) {
    // Set first, so that an unknown format or a picture that does not decode leaves an item with
    // no texture and no size. No reason is given and the load goes on.
    item->texture = -1;
    item->width = item->height = 0;
    uint8_t* pixels = nullptr;  // MemAlloc'd, except PNG's (the decoder's)
    bool fromPng = false;
    int32_t w = 0, h = 0;
    switch (format) {
        case 0:
            if (tables && tablesLength > 0) {
                // The shared tables are put in front of the picture's own bytes so that the
                // decoder reads them as one stream.
                uint8_t* joined = MemAllocTyped<uint8_t>(size_t(tablesLength) + imageLength);
                std::memcpy(joined, tables, tablesLength);
                if (imageLength) std::memcpy(joined + tablesLength, image, imageLength);
                pixels = JPEG_LoadFromMemoryQuiet(joined, size_t(tablesLength) + imageLength, &w, &h);
                MemFree(joined);
            } else {
                pixels = JPEG_LoadFromMemoryQuiet(image, imageLength, &w, &h);
            }
            break;
        case 1:
        case 2:
            pixels = JPEG_LoadFromMemoryQuiet(image, imageLength, &w, &h);
            if (pixels && format == 2 && alphaLength > 0) {
                // The alpha bytes of the first pixels; a short stream leaves the rest as decoded.
                const uint64_t count = uint64_t(w) * uint64_t(h);
                uint8_t* plane = MemAllocTyped<uint8_t>(size_t(count));
                z_stream z{};
                if (inflateInit(&z) == Z_OK) {
                    z.next_in = const_cast<Bytef*>(alpha);
                    z.avail_in = alphaLength;
                    z.next_out = plane;
                    // The plane has one byte for each pixel and inflate stops at its end, so
                    // longer alpha data is cut. The result of inflate is not looked at; what
                    // counts is how many bytes came out.
                    z.avail_out = uInt(count);
                    inflate(&z, Z_FINISH);
                    // If 60 of 100 bytes came out, avail_out is 40, and pixels 0 to 59 get their
                    // alpha.
                    const uint64_t got = count - z.avail_out;
                    inflateEnd(&z);
                    for (uint64_t k = 0; k < got; ++k) pixels[k * 4 + 3] = plane[k];
                }
                MemFree(plane);
            }
            break;
        case 3:
            pixels = PNG_LoadFromMemory(image, imageLength, &w, &h, false);
            // Set even when decoding gave nothing, so that the decoder is still told to release
            // its buffer at the end. That buffer must not go to MemFree.
            fromPng = true;
            break;
        case 4:
            pixels = GIF_LoadFromMemory(image, imageLength, &w, &h);
            break;
        case 5:
        case 8: {
            // Rows of one-byte indices padded to 4 bytes; an index past the palette is transparent.
            const uint64_t row = (uint64_t(width > 0 ? width : 0) + 3) & ~uint64_t(3);
            // A width of 5 gives rows of 8 bytes. This test bounds the reads of `image` and the
            // allocation too, as the pixels come to at most 4 times imageLength.
            if (width <= 0 || height <= 0 || row * uint64_t(height) > imageLength) break;
            w = width;
            h = height;
            pixels = MemAllocTyped<uint8_t>(size_t(w) * size_t(h) * 4);
            const uint32_t entries = paletteLength / 4;
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t k = image[uint64_t(y) * row + uint64_t(x)];
                    if (k >= entries) continue;
                    const uint8_t* p = palette + size_t(k) * 4;
                    uint8_t* out = pixels + (size_t(y) * size_t(w) + size_t(x)) * 4;
                    // Palette entries hold blue before red, so bytes 0 and 2 change places for the
                    // RGBA texture.
                    out[0] = p[2];
                    out[1] = p[1];
                    out[2] = p[0];
                    out[3] = p[3];
                }
            }
            break;
        }
        case 6:
        case 7:
        case 9: {
            // Four bytes a pixel without row padding: 10 x 10 needs 400 bytes. A shorter block
            // breaks off with `pixels` still null, and no texture is made.
            if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > imageLength / 4) break;
            w = width;
            h = height;
            const size_t count = size_t(w) * size_t(h);
            pixels = MemAllocTyped<uint8_t>(count * 4);
            for (size_t k = 0; k < count; ++k) {
                const uint8_t* d = image + k * 4;
                pixels[k * 4 + 0] = d[2];
                pixels[k * 4 + 1] = d[1];
                pixels[k * 4 + 2] = d[0];
                pixels[k * 4 + 3] = d[3];
            }
            break;
        }
        default:
            break;
    }
    if (pixels && w > 0 && h > 0) {
        // The pixels are released right after this, so the host has to be done with them when it
        // returns.
        item->texture = g_SpriteTextureHost.createRGBA(w, h, pixels);
        item->width = w;
        item->height = h;
    }
    if (fromPng)
        PNG_FreeDecoder();
    else if (pixels)
        MemFree(pixels);
}

// ---- CSprite ----

bool CSprite::LoadVectorData(const uint8_t* data, size_t size, int32_t xOrigin_, int32_t yOrigin_,
                             std::string* error) {
    std::string local;
    std::string* reason = error ? error : &local;
    // VectorReader::Fail writes only into an empty string, so a message left from before would
    // hide the new one.
    reason->clear();
    if (!data) {
        *reason = "there is no vector data";
        return false;
    }
    // The old model goes first, so a refused load leaves the sprite without vector data, while its
    // size, box and masks are still the old ones.
    FreeVectorData();
    VectorReader r(data, size, reason);
    // Version 4 holds unless the head word announces another. The page limit comes from
    // pageEntries, which must therefore be filled before data that names pages is read.
    ReadContext c{this, 4, nullptr, 0, int32_t(pageEntries.size())};

    uint32_t head = 0;
    bool ok = r.U32(&head, "the head word");
    uint32_t tablesLength = head;
    // The top bit says that a version word follows. 0x80000010 means a version word and then 16
    // bytes of tables; 0x00000010 means 16 bytes of tables at once and version 4.
    if (ok && (head & 0x80000000u)) {
        tablesLength = head & 0x7FFFFFFFu;
        ok = r.I32(&c.version, "the data version");
    }
    if (ok && tablesLength > 0) {
        c.tables = r.Take(tablesLength, "the JPEG tables");
        c.tablesLength = tablesLength;
        ok = c.tables != nullptr;
    }
    int32_t itemCount = 0;
    ok = ok && r.Count(&itemCount, 8, "the item count");
    if (ok) {
        swfItems = Zeroed<SwfItem*>(size_t(itemCount));
        swfItemCount = itemCount;
    }
    for (int32_t k = 0; ok && k < itemCount; ++k) {
        int32_t type = 0, id = 0;
        ok = r.I32(&type, "an item's type") && r.I32(&id, "an item's id");
        if (!ok) break;
        if (type == SWF_ITEM_SHAPE) {
            SwfShape* shape = Zeroed<SwfShape>(1);
            shape->type = type;
            shape->id = id;
            // Attached, with its type set, before its contents are read: FreeVectorData goes by
            // the type, and a refusal inside ReadShape has to find the shape here.
            swfItems[k] = reinterpret_cast<SwfItem*>(shape);
            ok = ReadShape(r, c, swfItems, k, shape);
        } else if (type == SWF_ITEM_BITMAP) {
            SwfBitmap* bitmap = Zeroed<SwfBitmap>(1);
            bitmap->type = type;
            bitmap->id = id;
            bitmap->texture = -1;
            swfItems[k] = reinterpret_cast<SwfItem*>(bitmap);
            ok = ReadBitmap(r, c, bitmap);
        } else {
            // An unknown type keeps its place as a zeroed item, so later item indices stay right.
            // Nothing after its type and id is skipped, so the next item must follow at once.
            swfItems[k] = Zeroed<SwfItem>(1);
        }
    }

    int32_t masksInData = 0, maskWidth = 0, maskHeight = 0;
    if (ok) {
        swfTimeline = Zeroed<SwfTimeline>(1);
        ok = ReadTimeline(r, swfTimeline) && r.Count(&masksInData, 4, "the mask count") &&
             r.I32(&maskWidth, "the mask width") && r.I32(&maskHeight, "the mask height");
    }
    // Without masks the two size words are ignored, whatever they hold.
    if (ok && masksInData > 0 &&
        (maskWidth < 0 || maskHeight < 0 || maskWidth > kMaskSideLimit || maskHeight > kMaskSideLimit))
        ok = r.Fail("the mask size %dx%d is impossible", maskWidth, maskHeight);
    ok = ok && ReadFrames(r, swfTimeline, itemCount);

    // The masks are read (and checked) whether or not the sprite keeps them.
    const bool fromFile = !vectorFlag;
    // A sprite loaded from a file keeps the masks it finds and becomes precise through them;
    // otherwise the precise flag it already has decides.
    const bool keepMasks = fromFile ? masksInData > 0 : precise;
    std::vector<std::vector<uint8_t>> built;
    const uint64_t maskBytes = uint64_t(maskWidth > 0 ? maskWidth : 0) * uint64_t(maskHeight > 0 ? maskHeight : 0);
    for (int32_t k = 0; ok && k < masksInData; ++k) {
        uint32_t length = 0;
        ok = r.U32(&length, "a mask's length");
        const uint8_t* runs = ok ? r.Take(length, "a mask's data") : nullptr;
        ok = ok && runs != nullptr;
        if (!ok) break;
        // The runs are checked to fill the mask exactly before its bytes are taken: a few bytes of
        // runs may not claim a mask of gigabytes.
        ok = DecodeMask(r, runs, length, maskBytes, nullptr, k);
        if (!ok || !keepMasks) continue;
        built.emplace_back(size_t(maskBytes), uint8_t(0));
        DecodeMask(r, runs, length, maskBytes, built.back().data(), k);
    }
    // So far nothing but the vector data has changed, and nothing below can refuse the data, so
    // the sprite's other fields are updated together or not at all.
    if (!ok) {
        FreeVectorData();
        return false;
    }

    const SwfTimeline& t = *swfTimeline;
    if (masksInData > 0) {
        width = maskWidth;
        height = maskHeight;
    } else {
        // bounds[0] to bounds[3] are left, right, top and bottom. The right and bottom edges serve
        // as the size: edges of 10 and 100 give a width of 100.
        width = SwfTruncate(t.bounds[1]);
        height = SwfTruncate(t.bounds[3]);
    }
    if (fromFile) precise = masksInData > 0;
    if (masksInData > 0) {
        // The old masks go even when the sprite is not precise; it then has none.
        FreeMasks();
        if (precise) {
            masks = std::move(built);
            maskCount = masksInData;
            masksPresent = true;
        }
    }
    const SpriteBox box{SwfTruncate(t.bounds[0]), SwfTruncate(t.bounds[2]), SwfTruncate(t.bounds[1]), SwfTruncate(t.bounds[3])};
    // A sprite that came with vectorFlag set and is not precise keeps its box and origin, and the
    // origin arguments go unused.
    if (fromFile || precise) {
        if (fromFile) {
            preload = true;
            bboxMode = SPRITE_BBOX_AUTOMATIC;
        }
        bboxLeft = box.left;
        bboxTop = box.top;
        bboxRight = box.right;
        bboxBottom = box.bottom;
        xOrigin = xOrigin_;
        yOrigin = yOrigin_;
    }
    frameCount = t.frameCount;
    transparent = true;
    kind = SPRITE_VECTOR;
    // The distance from the origin to the farthest corner of the box now in force: a box from (0,
    // 0) to (30, 40) with its origin at (0, 0) gives 50.
    float radius = 0.0f;
    for (int32_t cx : {bboxLeft, bboxRight}) {
        for (int32_t cy : {bboxTop, bboxBottom}) {
            const float dx = float(cx) - float(xOrigin), dy = float(cy) - float(yOrigin);
            radius = std::max(radius, std::sqrt(dx * dx + dy * dy));
        }
    }
    boundingRadius = SwfTruncate(radius);
    return true;
}

// Frees a whole model or a half-built one. Loops test the array pointer besides the count, and
// zeroed entries hold nothing to free. The sprite's pointers end null, so a second call does
// nothing.
void CSprite::FreeVectorData() {
    for (int32_t k = 0; k < swfItemCount && swfItems; ++k) {
        SwfItem* item = swfItems[k];
        if (!item) continue;
        if (item->type == SWF_ITEM_SHAPE) {
            SwfShape* shape = reinterpret_cast<SwfShape*>(item);
            for (int32_t s = 0; s < shape->subshapeCount && shape->subshapes; ++s) {
                SwfSubshape& sub = shape->subshapes[s];
                for (int32_t m = 0; m < sub.meshCount && sub.meshes; ++m) {
                    SwfMesh& mesh = sub.meshes[m];
                    for (void* p : {static_cast<void*>(mesh.vertices), static_cast<void*>(mesh.extra),
                                    static_cast<void*>(mesh.triangles), static_cast<void*>(mesh.lineVertices),
                                    static_cast<void*>(mesh.lineTriangles), static_cast<void*>(mesh.fillEdges),
                                    static_cast<void*>(mesh.fillFringe), static_cast<void*>(mesh.lineEdges),
                                    static_cast<void*>(mesh.lineFringe)})
                        if (p) MemFree(p);
                }
                for (int32_t f = 0; f < sub.fillCount && sub.fills; ++f) {
                    SwfFillStyle& style = sub.fills[f];
                    if (style.records) MemFree(style.records);
                    // A gradient owns the texture CreateGradientTexture made for it. A fill not
                    // yet read has type 0, so its zeroed texture number is not taken for a real
                    // one.
                    if (style.type == SWF_FILL_GRADIENT && style.texture != -1) g_SpriteTextureHost.free(style.texture);
                }
                if (sub.fills) MemFree(sub.fills);
                if (sub.lines) MemFree(sub.lines);
                if (sub.meshes) MemFree(sub.meshes);
            }
            if (shape->subshapes) MemFree(shape->subshapes);
        } else if (item->type == SWF_ITEM_BITMAP) {
            SwfBitmap* bitmap = reinterpret_cast<SwfBitmap*>(item);
            if (bitmap->texture != -1) g_SpriteTextureHost.free(bitmap->texture);
        }
        // The shape or bitmap is one allocation seen through SwfItem, so this frees it; what it
        // points to had to go first.
        MemFree(item);
    }
    if (swfItems) MemFree(swfItems);
    swfItems = nullptr;
    swfItemCount = 0;
    if (swfTimeline) {
        for (int32_t f = 0; f < swfTimeline->frameCount && swfTimeline->frames; ++f)
            if (swfTimeline->frames[f].objects) MemFree(swfTimeline->frames[f].objects);
        if (swfTimeline->frames) MemFree(swfTimeline->frames);
        MemFree(swfTimeline);
        swfTimeline = nullptr;
    }
}
