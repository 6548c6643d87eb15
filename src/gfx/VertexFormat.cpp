// The format registry: 128 buckets of doubly linked chains keyed by id (id & 127), a one-entry
// lookup cache, the format being built and the bit its next element gets. The id counter never
// goes back, not even when every format is freed, so a stale id never names a newer format.
#include "gfx/VertexFormat.h"

#include <cstring>

#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Shader.h"
#include "platform/MemoryManager.h"

namespace {

// The chains own both the node and its format. `key` repeats the format's id so that a chain can
// be walked without touching the formats.
struct Node {
    Node* previous;
    Node* next;
    int32_t key;
    VertexFormat* format;
};

constexpr int kBuckets = 128;

struct Registry {
    Node* heads[kBuckets] = {};
    Node* tails[kBuckets] = {};
    int32_t count = 0;
    VertexFormat* cache = nullptr;
    VertexFormat* building = nullptr;
    uint32_t nextBit = 0;
    int32_t counter = 0;
};
Registry s_reg;

void FreeFormat(VertexFormat* f) {
    if (!f) return;
    GR_D3D_FreeVertexFormat(f);
    MemFree(f->elements);
    MemFree(f);
}

// Appends at the tail of the id's chain. Bit 24 of a custom id does not reach the bucket mask, so
// sequence number 130 lands in bucket 130 & 127 = 2.
void Insert(VertexFormat* f) {
    const int b = f->id & (kBuckets - 1);
    auto* node = static_cast<Node*>(MemAlloc(sizeof(Node), __FILE__, __LINE__, true));
    node->key = f->id;
    node->format = f;
    node->previous = s_reg.tails[b];
    if (s_reg.tails[b]) s_reg.tails[b]->next = node;
    else s_reg.heads[b] = node;
    s_reg.tails[b] = node;
    ++s_reg.count;
}

Node* FindNode(int32_t id) {
    for (Node* n = s_reg.heads[id & (kBuckets - 1)]; n; n = n->next)
        if (n->key == id) return n;
    return nullptr;
}

// Frees the node but not its format, so the caller must take `n->format` first and free it
// afterwards.
void Unlink(Node* n) {
    const int b = n->key & (kBuckets - 1);
    if (n->previous) n->previous->next = n->next;
    else s_reg.heads[b] = n->next;
    if (n->next) n->next->previous = n->previous;
    else s_reg.tails[b] = n->previous;
    MemFree(n);
    --s_reg.count;
}

}  // namespace

int32_t VertexFormat_TypeSize(int32_t type) {
    switch (type) {
        case kVertexTypeFloat1: return 4;
        case kVertexTypeFloat2: return 8;
        case kVertexTypeFloat3: return 12;
        case kVertexTypeFloat4: return 16;
        case kVertexTypeColour: return 4;
        case kVertexTypeUByte4: return 4;
        default: return 0;
    }
}

VertexFormat* VertexFormat_Find(int32_t id) {
    // A format still being built is not found here, since only VertexFormat_End inserts it. A
    // failed lookup empties the cache.
    if (s_reg.cache && s_reg.cache->id == id) return s_reg.cache;
    Node* n = FindNode(id);
    s_reg.cache = n ? n->format : nullptr;
    return s_reg.cache;
}

// The old stride becomes the new element's offset: Float3, Colour, Float2 get offsets 0, 12 and
// 16, and the stride ends at 24.
void VertexFormat_AddElement(VertexFormat* f, int32_t type, int32_t usage, uint32_t bit) {
    if (!f) return;
    const int32_t offset = f->stride;
    auto* grown = static_cast<VertexElement*>(
        MemRealloc(f->elements, size_t(f->elementCount + 1) * sizeof(VertexElement), __FILE__, __LINE__));
    // The old array is still valid after a failed grow, so the format keeps its earlier elements
    // and stride.
    if (!grown) return;
    f->elements = grown;
    f->elements[f->elementCount++] = VertexElement{offset, type, usage, bit};
    f->elementMask |= bit;
    f->stride = offset + VertexFormat_TypeSize(type);
    // The mask keeps the shift below 32, as a wider one would be undefined; usage 14 sets 0x4000.
    f->usageMask |= 1u << (uint32_t(usage) & 31);
}

void VertexFormat_FreeAll() {
    // Flushed while the formats still exist, because waiting vertices may need one of them.
    GR_D3D_FlushBatch();
    for (int b = 0; b < kBuckets; ++b) {
        for (Node* n = s_reg.heads[b]; n;) {
            Node* next = n->next;
            FreeFormat(n->format);
            MemFree(n);
            n = next;
        }
        s_reg.heads[b] = s_reg.tails[b] = nullptr;
    }
    s_reg.count = 0;
    s_reg.cache = nullptr;
}

bool VertexFormat_Begin() {
    if (s_reg.building) return false;
    s_reg.building = static_cast<VertexFormat*>(MemAlloc(sizeof(VertexFormat), __FILE__, __LINE__, true));
    if (!s_reg.building) return false;
    // Zeroing gives a null element array, which the first add grows from nothing, and a stride of
    // 0.
    std::memset(s_reg.building, 0, sizeof(VertexFormat));
    s_reg.nextBit = 1;
    return true;
}

int VertexFormat_Add(int32_t type, int32_t usage) {
    if (!s_reg.building) return 1;
    // The 32nd element takes bit 31; the shift after it leaves 0, which refuses a 33rd.
    if (s_reg.nextBit == 0) return 2;
    VertexFormat_AddElement(s_reg.building, type, usage, s_reg.nextBit);
    s_reg.nextBit <<= 1;
    return 0;
}

int32_t VertexFormat_End() {
    VertexFormat* f = s_reg.building;
    if (!f) return -1;
    f->id = kVertexFormatCustomBit | s_reg.counter++;
    Insert(f);
    // The back end gets the format only now, when its element list is final.
    GR_D3D_CreateVertexFormat(f);
    s_reg.building = nullptr;
    s_reg.nextBit = 0;
    return f->id;
}

void VertexFormat_Delete(uint32_t id) {
    GR_D3D_FlushBatch();
    Node* n = FindNode(int32_t(id));
    if (!n) return;
    VertexFormat* f = n->format;
    // A cache left pointing here would let VertexFormat_Find hand out freed memory.
    if (s_reg.cache == f) s_reg.cache = nullptr;
    Unlink(n);
    FreeFormat(f);
}

VertexFormat* VertexFormat_Building() { return s_reg.building; }
int32_t VertexFormat_Count() { return s_reg.count; }
