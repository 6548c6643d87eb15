// The vertex buffer family (vertex_*), of the "Buffers.." group after the buffer builtins:
// buffers made, begun, filled, ended, frozen, submitted and made from binary buffers (the module
// in gfx/VertexBuffer.h). The element writers come in two sets under the same names: the checked
// set, bound at start, validates each call and places each value at its element; the fast set,
// bound by txl_release_mode, writes values in call order and keeps one cheap test (the id names
// a begun, unfrozen buffer), skipping a call that fails it. Main thread only.
#include <cstring>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "builtins/Function_Graphics.h"
#include "ds/Buffer.h"
#include "ds/Buffer_Table.h"
#include "gfx/GR_Texture.h"
#include "gfx/Shader.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexFormat.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "sprites/Sprite_Class.h"

namespace {

// ---- buffers ----

BUILTIN(F_CreateBuffer) {
    if (argc != 0) {
        RaiseRuntimeError("vertex_create_buffer: Illegal argument count");
        return;
    }
    SetReal(result, VertexBuffer_Create(kVertexBufferDefaultBytes));
}

BUILTIN(F_CreateBufferExt) {
    // Read whole: a size past what a buffer can hold is refused, not cut to its low 32 bits (a
    // negative one, read as unsigned, is past it too).
    const int64_t size = ParamWide(args, argc, 0);
    // The test is done in 64 bits, before the narrowing cast below, so a size such as 4294967297
    // is refused here instead of turning into 1.
    if (size < 0 || size > int64_t(kVertexBufferMaxBytes)) {
        SetReal(result, -1);
        RaiseRuntimeError("vertex_create_buffer_ext: Illegal size %lld", (long long)size);
        return;
    }
    // Sizes from 0 up to the minimum are legal and are rounded up, so a script that asks for 0
    // bytes still gets a buffer of kVertexBufferMinBytes.
    SetReal(result,
            VertexBuffer_Create(size < kVertexBufferMinBytes ? kVertexBufferMinBytes : uint32_t(size)));
}

BUILTIN(F_DeleteBuffer) {
    // Set once and left alone: the result is -1 whether or not the delete succeeds, so only the
    // raised error tells a failure.
    SetReal(result, -1);
    if (argc != 1) {
        RaiseRuntimeError("vertex_delete_buffer: Illegal argument count");
        return;
    }
    const uint32_t id = ParamU32(args, argc, 0);
    // The range test must come before the cast: an id of 0xFFFFFFFF would otherwise reach the
    // module as -1.
    if (id > 0x7FFFFFFFu || !VertexBuffer_Delete(int32_t(id)))
        RaiseRuntimeError("vertex_delete_buffer: Invalid vertex buffer specified");
}

BUILTIN(F_Begin) {
    VertexBuffer* vb = VertexBuffer_Get(ParamI32(args, argc, 0));
    // A frozen buffer can't be begun again, so its contents stay as they were when it was frozen.
    if (!vb || vb->frozen) {
        RaiseRuntimeError("Illegal vertex buffer specified");
        return;
    }
    const int32_t formatId = ParamI32(args, argc, 1);
    // Both lookups finish before the module is called, so a bad format id leaves the buffer
    // untouched.
    VertexFormat* format = VertexFormat_Find(formatId);
    if (!format) {
        RaiseRuntimeError("Illegal vertex format specified");
        return;
    }
    VertexBuffer_Begin(vb, formatId, format);
}

BUILTIN(F_End) {
    VertexBuffer* vb = VertexBuffer_Get(ParamI32(args, argc, 0));
    if (!vb || vb->frozen) {
        RaiseRuntimeError("Illegal vertex buffer specified.");
        return;
    }
    // A nonzero mask means the current vertex has some elements written and others not. The buffer
    // then stays begun, and the script can supply the rest and end it again. FastSlot leaves this
    // mask alone and tracks its place with elementIndex.
    if (vb->writtenMask != 0) {
        RaiseRuntimeError("Must finish writing vertex before end.");
        return;
    }
    VertexBuffer_End(vb);
}

// ---- checked writers ----

void StoreFloats(uint8_t* at, const RValue* args, int argc, int count) {
    // Argument 0 is the buffer id, so the values start at argument 1. They are stored through
    // memcpy because the target is a plain byte address that need not be aligned for a float.
    for (int i = 0; i < count; ++i) {
        const float f = ParamF32(args, argc, 1 + i);
        std::memcpy(at + 4 * i, &f, 4);
    }
}

// Packs a colour argument and a separate alpha into one 32-bit value, alpha in the top byte. Bits
// 24 to 31 of the colour argument are dropped, so the alpha argument alone decides that byte.
uint32_t ColourValue(const RValue* args, int argc) {
    const float alpha = ParamF32(args, argc, 2) * 255.0f;
    // Clamped before the cast, since converting a float outside the target's range is undefined; a
    // NaN fails both comparisons and gives 0. The fraction is cut, not rounded: alpha 0.5 gives
    // 127.5, then 127, and so a top byte of 0x7F.
    const uint32_t a = alpha >= 255.0f ? 255u : alpha > 0.0f ? uint32_t(alpha) : 0u;
    return (ParamU32(args, argc, 1) & 0xFFFFFFu) | a << 24;
}

uint32_t UByte4Value(const RValue* args, int argc) {
    uint32_t v = 0;
    // The first value lands in the lowest byte: 1, 2, 3, 4 gives 0x04030201. Each value is masked,
    // not clamped, so 256 becomes 0 and not 255.
    for (int i = 0; i < 4; ++i) v |= (ParamU32(args, argc, 1 + i) & 0xFFu) << (8 * i);
    return v;
}

// The element a checked writer fills: its argument count first, then the module's checks.
uint8_t* CheckedElement(RValue& result, const RValue* args, int argc, int expected, int32_t usage, int32_t type,
                        const char* name) {
    // The result is written first, so it is 0 on each path out of a checked writer, failed or not.
    SetReal(result, 0);
    // The expected count includes the buffer id. Testing it first means the writers read their
    // values only when all of them were passed.
    if (argc != expected) {
        RaiseRuntimeError("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    // A null from here means there is no element to fill; callers store nothing and add no error
    // of their own.
    return VertexBuffer_CheckWrite(ParamI32(args, argc, 0), usage, type, name);
}

// Writers of floats: by usage and type, or (usage 0) the next element of the type.
template <int32_t Usage, int32_t Floats, const char* const* Name>
BUILTIN(F_CheckedFloats) {
    // Floats does double duty as the element type passed to the check, so the float types must
    // stay numbered by how many floats they hold. Name is a pointer to a named constant because a
    // string literal can't be a template argument.
    if (uint8_t* at = CheckedElement(result, args, argc, 1 + Floats, Usage, Floats, *Name))
        StoreFloats(at, args, argc, Floats);
}

template <const char* const* Name>
BUILTIN(F_CheckedColour) {
    // The three arguments are the buffer id, the colour and the alpha. The value is worked out
    // only once the element has been granted.
    if (uint8_t* at = CheckedElement(result, args, argc, 3, kUsageColour, kVertexTypeColour, *Name)) {
        const uint32_t v = ColourValue(args, argc);
        std::memcpy(at, &v, 4);
    }
}

BUILTIN(F_CheckedArgb) {
    if (uint8_t* at = CheckedElement(result, args, argc, 2, kUsageColour, kVertexTypeColour, "vertex_argb")) {
        // Taken as it stands, top byte included; unlike ColourValue, nothing is masked or clamped.
        const uint32_t v = ParamU32(args, argc, 1);
        std::memcpy(at, &v, 4);
    }
}

BUILTIN(F_CheckedUByte4) {
    // Usage 0 asks for the next element of this type whatever its usage; the five arguments are
    // the id and four byte values.
    if (uint8_t* at = CheckedElement(result, args, argc, 5, 0, kVertexTypeUByte4, "vertex_ubyte4")) {
        const uint32_t v = UByte4Value(args, argc);
        std::memcpy(at, &v, 4);
    }
}

// ---- fast writers ----

// Room for `bytes` at the write offset of a begun, unfrozen buffer, counted as one value; null
// (the call skipped) otherwise. The growth test covers a value wider than the stride.
inline uint8_t* FastSlot(const RValue* args, int argc, uint32_t bytes) {
    VertexBuffer* vb = VertexBuffer_Get(ParamI32(args, argc, 0));
    // writingFormat is -1 while no vertex_begin is in force, so this one test covers a bad id, a
    // frozen buffer and a buffer not begun.
    if (!vb || vb->frozen || vb->writingFormat == -1) [[unlikely]]
        return nullptr;
    // Asks for a whole stride even when the value is smaller: with a stride of 20 and a 4-byte
    // value, 20 bytes must be free.
    const uint32_t need = uint32_t(vb->writingStride) > bytes ? uint32_t(vb->writingStride) : bytes;
    // Summed in 64 bits so that an offset near the 32-bit limit can't wrap and pass the test. A
    // failed growth skips the call before any counter has moved.
    if (uint64_t(vb->writeOffset) + need > vb->capacity && !VertexBuffer_Grow(vb, need)) [[unlikely]]
        return nullptr;
    // Read after the growth step, because growing may replace the block that data points to.
    uint8_t* at = vb->data + vb->writeOffset;
    // Advances by the size of the value written, not by the size of the element in the format, so
    // the calls must follow the format's own order and sizes for the vertices to line up.
    vb->writeOffset += bytes;
    // Counts calls, not bytes: with three elements per vertex, each third call adds a vertex and
    // sets the index back to 0.
    if (++vb->elementIndex >= vb->elementCount) {
        ++vb->vertexCount;
        vb->elementIndex = 0;
    }
    return at;
}

template <int32_t Floats>
BUILTIN(F_FastFloats) {
    // The argument count isn't compared here; the byte count handed to FastSlot must match what
    // StoreFloats writes, four bytes per float.
    if (uint8_t* at = FastSlot(args, argc, 4 * Floats)) StoreFloats(at, args, argc, Floats);
}

BUILTIN(F_FastColour) {
    if (uint8_t* at = FastSlot(args, argc, 4)) {
        const uint32_t v = ColourValue(args, argc);
        std::memcpy(at, &v, 4);
    }
}

BUILTIN(F_FastArgb) {
    if (uint8_t* at = FastSlot(args, argc, 4)) {
        const uint32_t v = ParamU32(args, argc, 1);
        std::memcpy(at, &v, 4);
    }
}

BUILTIN(F_FastUByte4) {
    if (uint8_t* at = FastSlot(args, argc, 4)) {
        const uint32_t v = UByte4Value(args, argc);
        std::memcpy(at, &v, 4);
    }
}

// ---- submit and freeze ----

// The texture argument: a texture id that exists, or a page entry that a sprite, background or
// font owns (given as a pointer value); anything else is no texture.
D3DTexture* SubmitTexture(const RValue* args, int argc) {
    const TextureValue t = ReadTextureArg(args, argc, 2);
    // A page entry takes precedence over an id; the entry supplies the id of the texture it lies
    // on, and that id goes through the same existence test.
    const int32_t id = t.entry ? TexturePageEntry::Read(t.entry).texture : t.id;
    return id != -1 && GR_Texture_Exists(id) ? GR_Texture_GetHandle(id) : nullptr;
}

BUILTIN(F_CheckedSubmit) {
    SetReal(result, -1);
    if (argc != 3) {
        RaiseRuntimeError("vertex_submit: Illegal argument count");
        return;
    }
    VertexBuffer* vb = VertexBuffer_Get(ParamI32(args, argc, 0));
    if (!vb) {
        RaiseRuntimeError("vertex_submit: Illegal vertex buffer specified.");
        return;
    }
    // contentsFormat names the format of the finished vertices, and -1 means there are none to
    // draw yet. A buffer made from a binary buffer has it set without any vertex_end.
    if (vb->contentsFormat == -1) {
        RaiseRuntimeError("vertex_submit: Must finish with vertex_end() before submitting.");
        return;
    }
    const int32_t kind = ParamI32(args, argc, 1);
    // The upper limit depends on the buffer: a triangle fan is accepted while it is unfrozen but
    // refused once it is frozen, where triangle strip is the last kind allowed.
    if (kind < kPrimPointList || kind > (vb->frozen ? kPrimTriangleStrip : kPrimTriangleFan)) {
        RaiseRuntimeError("vertex_submit: Primitive type error.");
        return;
    }
    D3DTexture* const texture = SubmitTexture(args, argc);
    // For an unfrozen buffer the format is looked up again by id, so one deleted since vertex_end
    // is caught here. Frozen buffers skip both tests.
    if (!vb->frozen) {
        const VertexFormat* format = VertexFormat_Find(vb->contentsFormat);
        if (!format) {
            RaiseRuntimeError("vertex_submit: vertex format invalid");
            return;
        }
        // Applies only when no shader is set, since drawing then relies on emulating the fixed
        // pipeline, which can't serve every set of usages.
        if (!g_CurrentShader && !GR_D3D_CanEmulateFormat(format->usageMask)) {
            RaiseRuntimeError(
                "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need "
                "position and colour)");
            return;
        }
    }
    VertexBuffer_Submit(vb, kind, texture);
}

BUILTIN(F_FastSubmit) {
    SetReal(result, -1);
    // Only the id is tested on this path; the primitive kind goes to the module as the script gave
    // it.
    if (VertexBuffer* vb = VertexBuffer_Get(ParamI32(args, argc, 0)))
        VertexBuffer_Submit(vb, ParamI32(args, argc, 1), SubmitTexture(args, argc));
}

BUILTIN(F_CheckedFreeze) {
    SetReal(result, -1);
    if (argc != 1) {
        RaiseRuntimeError("vertex_freeze: Illegal argument count");
        return;
    }
    VertexBuffer* vb = VertexBuffer_Get(ParamI32(args, argc, 0));
    if (!vb || vb->frozen) {
        RaiseRuntimeError("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    // Freezing between vertex_begin and vertex_end is refused, as the vertex data isn't finished
    // until the builder has ended.
    if (vb->writingFormat != -1) {
        RaiseRuntimeError("vertex_freeze: must end the vertex builder first");
        return;
    }
    VertexBuffer_Freeze(vb);
}

BUILTIN(F_FastFreeze) {
    SetReal(result, -1);
    VertexBuffer* vb = VertexBuffer_Get(ParamI32(args, argc, 0));
    // The same three conditions as the checked version, but a call that fails them does nothing
    // and raises no error.
    if (vb && !vb->frozen && vb->writingFormat == -1) VertexBuffer_Freeze(vb);
}

// ---- queries ----

BUILTIN(F_GetNumber) {
    // Failure reads as 0 here, not -1, so a caller can't tell a missing buffer from an empty one
    // by the result alone.
    SetReal(result, 0);
    if (argc != 1) {
        RaiseRuntimeError("vertex_get_number: Illegal argument count");
        return;
    }
    const VertexBuffer* vb = VertexBuffer_Get(ParamI32(args, argc, 0));
    if (!vb) {
        RaiseRuntimeError("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    SetReal(result, vb->vertexCount);
}

BUILTIN(F_GetBufferSize) {
    SetReal(result, -1);
    const VertexBuffer* vb = VertexBuffer_Get(ParamI32(args, argc, 0));
    if (!vb) {
        RaiseRuntimeError("Vertex Buffer index is out of range");
        return;
    }
    // This is the space the buffer has, in bytes, not the part filled so far; it can grow as
    // vertices are written.
    SetReal(result, double(vb->capacity));
}

// ---- from binary buffers ----

// Largest block a vertex buffer made from a binary buffer may have.
constexpr int64_t kMaxFromBufferBytes = 0x7FFFFFFF;

template <bool Ext>
BUILTIN(F_CreateFromBuffer) {
    const char* const name = Ext ? "vertex_create_buffer_from_buffer_ext" : "vertex_create_buffer_from_buffer";
    // Stays -1 on every failure path; the id replaces it only at the very end, when the buffer is
    // fully set up.
    SetReal(result, -1);
    if (argc != (Ext ? 4 : 2)) {
        RaiseRuntimeError("%s: Illegal argument count", name);
        return;
    }
    const IBuffer* source = GetBuffer(ParamI32(args, argc, 0));
    if (!source) {
        RaiseRuntimeError("%s: specified buffer doesn't exists", name);
        return;
    }
    const int32_t formatId = ParamI32(args, argc, 1);
    const VertexFormat* format = VertexFormat_Find(formatId);
    if (!format) {
        RaiseRuntimeError("%s: specified vertex format doesn't exist", name);
        return;
    }
    const int32_t stride = format->stride;
    int32_t id = -1;
    VertexBuffer* vb = nullptr;
    if (!Ext) {
        // The plain version takes everything the source has in use, from its start; a negative
        // size counts as empty.
        const int32_t used = source->UsedSize() > 0 ? source->UsedSize() : 0;
        id = VertexBuffer_Create(uint32_t(used > int32_t(kVertexBufferMinBytes) ? used : kVertexBufferMinBytes));
        if ((vb = VertexBuffer_Get(id)) != nullptr) {
            if (used > 0) std::memcpy(vb->data, source->Data(), size_t(used));
            vb->writeOffset = uint32_t(used);
            // Only whole vertices are counted: 50 bytes with a stride of 20 give 2, though all 50
            // are copied. The test keeps an empty format from dividing by zero.
            vb->vertexCount = stride > 0 ? used / stride : 0;
        }
    } else {
        const int32_t offset = ParamI32(args, argc, 2);
        const int32_t count = ParamI32(args, argc, 3);
        // Multiplied in 64 bits so that a large request is seen at its true size: stride 36 with
        // 100000000 vertices is 3600000000 bytes, which is past the limit instead of wrapping
        // below it.
        const int64_t size = int64_t(stride) * count;
        // A negative count or too large a size leaves id at -1, so both end in the shared creation
        // error below.
        if (count >= 0 && size <= kMaxFromBufferBytes) id = VertexBuffer_Create(uint32_t(size));
        if ((vb = VertexBuffer_Get(id)) != nullptr) {
            // The offset is a byte position in the source. Reading on past its end wraps to the
            // start only when the source is a wrap buffer.
            if (size > 0)
                CopyWrapped(vb->data, int32_t(size), source->Data(), source->Size(), offset, int32_t(size), 0, false,
                            source->Kind() == kBufferKindWrap);
            vb->writeOffset = uint32_t(size);
            vb->vertexCount = stride > 0 ? count : 0;
        }
    }
    if (!vb) {
        RaiseRuntimeError("%s: could not create vertex buffer", name);
        return;
    }
    // Puts the buffer in the state of one already ended: the contents have a format, so it can be
    // submitted or frozen at once, while the writers refuse it until vertex_begin.
    vb->contentsFormat = formatId;
    vb->writingFormat = -1;
    vb->format = nullptr;
    vb->writtenMask = 0;
    vb->elementIndex = 0;
    vb->elementCount = format->elementCount;
    SetReal(result, id);
}

// These are named objects because the writer templates take their addresses; each text is the
// script name that the checked writer reports in errors.
constexpr const char* kPosition = "vertex_position";
constexpr const char* kPosition3d = "vertex_position_3d";
constexpr const char* kColour = "vertex_colour";
// Kept apart from kColour so that an error shows the spelling the script used.
constexpr const char* kColor = "vertex_color";
constexpr const char* kTexcoord = "vertex_texcoord";
constexpr const char* kNormal = "vertex_normal";
constexpr const char* kFloat1 = "vertex_float1";
constexpr const char* kFloat2 = "vertex_float2";
constexpr const char* kFloat3 = "vertex_float3";
constexpr const char* kFloat4 = "vertex_float4";

// The order fixes the builtin ids.
const BuiltinRow kRows[] = {
    {"vertex_create_buffer", F_CreateBuffer, 0},
    {"vertex_create_buffer_ext", F_CreateBufferExt, 1},
    {"vertex_delete_buffer", F_DeleteBuffer, 1},
    {"vertex_begin", F_Begin, 2},
    {"vertex_end", F_End, 1},
    {"vertex_position", F_CheckedFloats<kUsagePosition, 2, &kPosition>, 3},
    {"vertex_position_3d", F_CheckedFloats<kUsagePosition, 3, &kPosition3d>, 4},
    {"vertex_colour", F_CheckedColour<&kColour>, 3},
    {"vertex_color", F_CheckedColour<&kColor>, 3},
    {"vertex_argb", F_CheckedArgb, 2},
    {"vertex_texcoord", F_CheckedFloats<kUsageTexcoord, 2, &kTexcoord>, 3},
    {"vertex_normal", F_CheckedFloats<kUsageNormal, 3, &kNormal>, 4},
    {"vertex_float1", F_CheckedFloats<0, 1, &kFloat1>, 2},
    {"vertex_float2", F_CheckedFloats<0, 2, &kFloat2>, 3},
    {"vertex_float3", F_CheckedFloats<0, 3, &kFloat3>, 4},
    {"vertex_float4", F_CheckedFloats<0, 4, &kFloat4>, 5},
    {"vertex_ubyte4", F_CheckedUByte4, 5},
    {"vertex_submit", F_CheckedSubmit, 3},
    {"vertex_freeze", F_CheckedFreeze, 1},
    {"vertex_get_number", F_GetNumber, 1},
    {"vertex_get_buffer_size", F_GetBufferSize, 1},
    {"vertex_create_buffer_from_buffer", F_CreateFromBuffer<false>, 2},
    {"vertex_create_buffer_from_buffer_ext", F_CreateFromBuffer<true>, 4},
};

// The 14 names the writer sets share: {name, checked handler, fast handler}.
struct WriterPair {
    // Must match a name in kRows, since the handler is swapped by name.
    const char* name;
    BuiltinHandler checked;
    BuiltinHandler fast;
};
// The checked handlers repeat those in kRows, so that binding the checked set again restores the
// state at start. A writer added to one table needs its entry in the other.
const WriterPair kWriters[] = {
    {"vertex_position", F_CheckedFloats<kUsagePosition, 2, &kPosition>, F_FastFloats<2>},
    {"vertex_position_3d", F_CheckedFloats<kUsagePosition, 3, &kPosition3d>, F_FastFloats<3>},
    {"vertex_colour", F_CheckedColour<&kColour>, F_FastColour},
    {"vertex_color", F_CheckedColour<&kColor>, F_FastColour},
    {"vertex_argb", F_CheckedArgb, F_FastArgb},
    {"vertex_texcoord", F_CheckedFloats<kUsageTexcoord, 2, &kTexcoord>, F_FastFloats<2>},
    {"vertex_normal", F_CheckedFloats<kUsageNormal, 3, &kNormal>, F_FastFloats<3>},
    {"vertex_float1", F_CheckedFloats<0, 1, &kFloat1>, F_FastFloats<1>},
    {"vertex_float2", F_CheckedFloats<0, 2, &kFloat2>, F_FastFloats<2>},
    {"vertex_float3", F_CheckedFloats<0, 3, &kFloat3>, F_FastFloats<3>},
    {"vertex_float4", F_CheckedFloats<0, 4, &kFloat4>, F_FastFloats<4>},
    {"vertex_ubyte4", F_CheckedUByte4, F_FastUByte4},
    {"vertex_submit", F_CheckedSubmit, F_FastSubmit},
    {"vertex_freeze", F_CheckedFreeze, F_FastFreeze},
};

void BindWriters(bool checks) {
    // All the pairs are switched in one pass, so the two sets are not mixed once it returns.
    for (const WriterPair& w : kWriters) ReplaceBuiltin(w.name, checks ? w.checked : w.fast);
}

}  // namespace

void Builtins_RegisterVertex() {
    RegisterRows(kRows);
    // The module is handed the function so that it can switch sets without knowing the handlers;
    // the rows are registered first so that the names exist by then.
    VertexBuffer_SetWriterBinder(BindWriters);
}
