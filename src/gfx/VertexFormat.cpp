// The format registry: 128 buckets of doubly linked chains keyed by id (id & 127), a one-entry
// lookup cache, the format being built and the bit its next element gets. The id counter never
// goes back, not even when every format is freed, so a stale id never names a newer format.
#include "gfx/VertexFormat.h"

#include <cstring>

#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Shader.h"
#include "platform/MemoryManager.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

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
    if (s_reg.cache && s_reg.cache->id == id) return s_reg.cache;
    Node* n = FindNode(id);
    s_reg.cache = n ? n->format : nullptr;
    return s_reg.cache;
}

void VertexFormat_AddElement(VertexFormat* f, int32_t type, int32_t usage, uint32_t bit) {
    if (!f) return;
    const int32_t offset = f->stride;
    auto* grown = static_cast<VertexElement*>(
        MemRealloc(f->elements, size_t(f->elementCount + 1) * sizeof(VertexElement), __FILE__, __LINE__));
    if (!grown) return;
    f->elements = grown;
    f->elements[f->elementCount++] = VertexElement{offset, type, usage, bit};
    f->elementMask |= bit;
    f->stride = offset + VertexFormat_TypeSize(type);
    f->usageMask |= 1u << (uint32_t(usage) & 31);
}

void VertexFormat_FreeAll() {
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
    std::memset(s_reg.building, 0, sizeof(VertexFormat));
    s_reg.nextBit = 1;
    return true;
}

int VertexFormat_Add(int32_t type, int32_t usage) {
    if (!s_reg.building) return 1;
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
    if (s_reg.cache == f) s_reg.cache = nullptr;
    Unlink(n);
    FreeFormat(f);
}

VertexFormat* VertexFormat_Building() { return s_reg.building; }
int32_t VertexFormat_Count() { return s_reg.count; }

// ---- builtins ----

namespace {

void SetReal(RValue& result, double v) {
    RValue_Free(&result);
    RValue_SetReal(&result, v);
}

void F_Begin(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    if (argc != 0) {
        RaiseRuntimeError("vertex_format_begin(): Illegal argument count");
        return;
    }
    if (!VertexFormat_Begin()) {
        RaiseRuntimeError("vertex_format_begin(): Can't start a new format, still creating another one.");
        return;
    }
    SetReal(result, -1.0);
}

void F_End(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const int32_t id = VertexFormat_End();
    if (id == -1) {
        RaiseRuntimeError("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    SetReal(result, double(id));
}

void F_Delete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    VertexFormat_Delete(ArgAsUInt32(args, 0));
}

template <int32_t Type, int32_t Usage, const char* const* Name>
void F_AddTyped(RValue&, CInstance*, CInstance*, int, RValue*) {
    switch (VertexFormat_Add(Type, Usage)) {
        case 1: RaiseRuntimeError("%s(): haven't started a new format.", *Name); break;
        case 2: RaiseRuntimeError("%s(): Too many elements", *Name); break;
        default: break;
    }
}

void F_AddCustom(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue undefined = {{0}, 0, VALUE_UNDEFINED};
    const int32_t type = ArgAsInt32(argc > 0 ? &args[0] : &undefined, 0);
    int32_t usage = ArgAsInt32(argc > 1 ? &args[1] : &undefined, 0);
    if (type < 1 || type > 6) {
        RaiseRuntimeError("vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < 1 || usage > 14) {
        RaiseRuntimeError("vertex_format_add_custom(): illegal usage");
        return;
    }
    // Blend weights and indices reach shaders as texture coordinates.
    if (usage == kUsageBlendWeight || usage == kUsageBlendIndices) usage = kUsageTexcoord;
    // Outside a format, or past 32 elements, nothing is added: the typed adds' texts apply.
    switch (VertexFormat_Add(type, usage)) {
        case 1: RaiseRuntimeError("vertex_format_add_custom(): haven't started a new format."); break;
        case 2: RaiseRuntimeError("vertex_format_add_custom(): Too many elements"); break;
        default: break;
    }
}

constexpr const char* kPosition = "vertex_format_add_position";
constexpr const char* kPosition3d = "vertex_format_add_position_3d";
constexpr const char* kColour = "vertex_format_add_colour";
constexpr const char* kNormal = "vertex_format_add_normal";
constexpr const char* kTextcoord = "vertex_format_add_textcoord";

}  // namespace

void InitVertexFormatFunctions() {
    RegisterBuiltin("vertex_format_begin", F_Begin, 0, 0);
    RegisterBuiltin("vertex_format_delete", F_Delete, 1, 0);
    RegisterBuiltin("vertex_format_end", F_End, 0, 0);
    RegisterBuiltin("vertex_format_add_position", F_AddTyped<kVertexTypeFloat2, kUsagePosition, &kPosition>, 0, 0);
    RegisterBuiltin("vertex_format_add_position_3d", F_AddTyped<kVertexTypeFloat3, kUsagePosition, &kPosition3d>, 0, 0);
    RegisterBuiltin("vertex_format_add_colour", F_AddTyped<kVertexTypeColour, kUsageColour, &kColour>, 0, 0);
    RegisterBuiltin("vertex_format_add_color", F_AddTyped<kVertexTypeColour, kUsageColour, &kColour>, 0, 0);
    RegisterBuiltin("vertex_format_add_normal", F_AddTyped<kVertexTypeFloat3, kUsageNormal, &kNormal>, 0, 0);
    RegisterBuiltin("vertex_format_add_textcoord", F_AddTyped<kVertexTypeFloat2, kUsageTexcoord, &kTextcoord>, 0, 0);
    RegisterBuiltin("vertex_format_add_texcoord", F_AddTyped<kVertexTypeFloat2, kUsageTexcoord, &kTextcoord>, 0, 0);
    RegisterBuiltin("vertex_format_add_custom", F_AddCustom, 2, 0);
}
