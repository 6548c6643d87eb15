// Vertex formats of script vertex buffers: ordered elements (type, usage) at running offsets, a
// stride, and the back end's input-element list. Scripts build them with begin / add / end; an
// ended format is registered under an id with bit 24 set and a sequence number that only ever
// grows within the process. The built-in formats (ids 16, 24, 36: their strides) are not here.
// Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kVertexFormatCustomBit = 0x1000000;
inline constexpr int32_t kVertexFormatMaxElements = 32;

// Element types and usages (codes as the builtins give them).
enum VertexElementType : int32_t {
    kVertexTypeFloat1 = 1,
    kVertexTypeFloat2 = 2,
    kVertexTypeFloat3 = 3,
    kVertexTypeFloat4 = 4,
    kVertexTypeColour = 5,
    kVertexTypeUByte4 = 6,
};
enum VertexUsage : int32_t {
    kUsagePosition = 1,
    kUsageColour = 2,
    kUsageNormal = 3,
    kUsageTexcoord = 4,
    kUsageBlendWeight = 5,
    kUsageBlendIndices = 6,
    kUsageSample = 14,
};

struct VertexElement {
    int32_t offset;
    int32_t type;
    int32_t usage;
    uint32_t bit;
};

struct GRInputElement;  // the back end's per-element description (GR_D3D_Shader.h)

struct VertexFormat {
    int32_t id;
    int32_t elementCount;
    VertexElement* elements;  // MemAlloc'd, grown by one entry per add
    GRInputElement* layout;   // made by GR_D3D_CreateVertexFormat
    uint32_t elementMask;
    int32_t stride;
    uint32_t usageMask;
};

// Bytes of an element type; 0 for a code outside 1..6.
int32_t VertexFormat_TypeSize(int32_t type);

VertexFormat* VertexFormat_Find(int32_t id);
void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit);
void VertexFormat_FreeAll();

// The builder behind the builtins. Begin: false while another format is being built. Add: the
// typed adds' checks (0 added, 1 no format being built, 2 too many elements). End: the new id,
// or -1 when no format is being built. Delete: flushes the batch; an unknown id does nothing.
bool VertexFormat_Begin();
int VertexFormat_Add(int32_t type, int32_t usage);
int32_t VertexFormat_End();
void VertexFormat_Delete(uint32_t id);
// The format being built, or null.
VertexFormat* VertexFormat_Building();
// Registered formats (for tests and the overlay).
int32_t VertexFormat_Count();
