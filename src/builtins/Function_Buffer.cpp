// The buffer_* builtins and their registration (the "Buffers.." start-up step). Each sets its
// result to its fixed value first and keeps it on every failure; an invalid handle raises "Illegal
// Buffer Index %d" (or the builtin's own text) except in the four that never raise. Operation
// failures (no room, no file, bad data) show in the results, not as errors, except a read past
// the end. Main thread only, under the frame lock.
#include <cstring>

#include "builtins/Builtins.h"
#include "builtins/BuiltinFamily.h"
#include "ds/Buffer_Graphics.h"
#include "ds/Buffer_Internal.h"
#include "ds/Buffer_Table.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "vm/Code_Convert.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_Errors.h"

namespace {

// The buffer of argument i, or null after raising "Illegal Buffer Index %d".
IBuffer* BufferArg(const RValue* args, int argc, int i) {
    const int32_t handle = ParamI32(args, argc, i);
    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) RaiseRuntimeError("Illegal Buffer Index %d", handle);
    return buffer;
}

// The buffer a value names for the three queries that never raise: numbers, strings, int32,
// int64 and bools only.
IBuffer* QuietBuffer(const RValue* v) {
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            return v->val > -2147483649.0 && v->val < 2147483648.0 ? GetBuffer(int32_t(v->val)) : nullptr;
        case VALUE_INT32:
            return GetBuffer(v->v32);
        case VALUE_INT64:
            return v->v64 >= 0 && v->v64 <= 0x7FFFFFFF ? GetBuffer(int32_t(v->v64)) : nullptr;
        case VALUE_STRING: {
            double d = 0;
            const char* text = v->pRefString ? v->pRefString->Text() : nullptr;
            if (!StringToRealChecked(text, &d) || !(d > -2147483649.0 && d < 2147483648.0)) return nullptr;
            return GetBuffer(int32_t(d));
        }
        default:
            return nullptr;
    }
}

// Whether a seek lands on a position a buffer can keep (at most INT32_MAX): a wrap buffer folds
// any relative offset into its size and the end base holds its offset to the size, but an
// absolute or relative target beyond that would have to be cut.
bool SeekLands(const IBuffer* b, int32_t base, int64_t offset) {
    switch (base) {
        case 0:
            return offset <= INT32_MAX;
        case 1:
            return (b->Kind() == kBufferKindWrap && b->Size() > 0) ||
                   offset <= int64_t(INT32_MAX) - b->Position();
        default:
            return true;
    }
}

BUILTIN(F_BufferCreate) {
    SetReal(result, -1);
    const int64_t size = ParamWide(args, argc, 0);
    const int32_t kind = ParamI32(args, argc, 1);
    const int32_t alignment = ParamI32(args, argc, 2);
    if (size < 0 || size > kBufferMaxSize) {
        RaiseRuntimeError("buffer_create: Illegal size %lld", (long long)size);
        return;
    }
    if (alignment < 1 || alignment > kBufferMaxAlignment) {
        RaiseRuntimeError("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    SetReal(result, CreateBuffer(int32_t(size), kind, alignment));
}

BUILTIN(F_BufferDelete) {
    const int32_t handle = ParamI32(args, argc, 0);
    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) return;
    if (buffer->RefCount() > 0) {
        RaiseRuntimeError("Cannot delete buffer, it's in use by %d others", buffer->RefCount());
        return;
    }
    DeleteBuffer(handle);
}

BUILTIN(F_BufferWrite) {
    SetReal(result, -1);
    if (IBuffer* b = BufferArg(args, argc, 0)) SetReal(result, b->Write(ParamI32(args, argc, 1), Arg(args, argc, 2)));
}

BUILTIN(F_BufferRead) {
    SetReal(result, 0);
    IBuffer* b = BufferArg(args, argc, 0);
    if (!b) return;
    const int32_t code = b->Read(ParamI32(args, argc, 1), &result);
    if (code < 0 && RValue_Kind(&result) == VALUE_REAL && result.val == -3.0) {
        SetReal(result, 0);
        RaiseRuntimeError("Attempting to read from outside the buffer, returning 0");
    }
}

BUILTIN(F_BufferPoke) {
    if (IBuffer* b = BufferArg(args, argc, 0)) b->Poke(ParamI32(args, argc, 1), ParamI32(args, argc, 2), Arg(args, argc, 3));
}

BUILTIN(F_BufferPeek) {
    RValue_SetUndefined(&result);
    if (IBuffer* b = BufferArg(args, argc, 0)) b->Peek(ParamI32(args, argc, 1), ParamI32(args, argc, 2), &result);
}

BUILTIN(F_BufferSeek) {
    SetReal(result, -1);
    IBuffer* b = BufferArg(args, argc, 0);
    if (!b) return;
    const int32_t base = ParamI32(args, argc, 1);
    const int64_t offset = ParamWide(args, argc, 2);
    if (!SeekLands(b, base, offset)) {
        RaiseRuntimeError("buffer_seek: Illegal offset %lld", (long long)offset);
        return;
    }
    SetReal(result, b->Seek(base, offset));
}

BUILTIN(F_BufferSave) {
    SetReal(result, 0);
    if (IBuffer* b = BufferArg(args, argc, 0)) b->Save(ParamText(args, argc, 1), 0, -1);
}

BUILTIN(F_BufferSaveExt) {
    if (IBuffer* b = BufferArg(args, argc, 0))
        b->Save(ParamText(args, argc, 1), ParamI32(args, argc, 2), ParamI32(args, argc, 3));
}

BUILTIN(F_BufferLoad) {
    SetReal(result, -1);
    const char* name = ParamText(args, argc, 0);
    const int32_t handle = AllocBufferSlot();
    if (handle < 0) return;
    IBuffer* buffer = NewBuffer(0, kBufferKindGrow, 1);
    if (!buffer->Load(name, 0, -1, 0)) {
        delete buffer;
        DeleteBuffer(handle);
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        return;
    }
    SetReal(result, StoreBuffer(handle, buffer));
}

BUILTIN(F_BufferLoadExt) {
    if (IBuffer* b = BufferArg(args, argc, 0)) b->Load(ParamText(args, argc, 1), 0, -1, ParamI32(args, argc, 2));
}

BUILTIN(F_BufferLoadPartial) {
    if (IBuffer* b = BufferArg(args, argc, 0))
        b->Load(ParamText(args, argc, 1), ParamI32(args, argc, 2), ParamI32(args, argc, 3), ParamI32(args, argc, 4));
}

BUILTIN(F_BufferCopy) {
    SetReal(result, 0);
    const int32_t from = ParamI32(args, argc, 0);
    const int32_t to = ParamI32(args, argc, 3);
    IBuffer* source = GetBuffer(from);
    if (!source) {
        RaiseRuntimeError("Illegal Source Buffer Index %d", from);
        return;
    }
    IBuffer* destination = GetBuffer(to);
    if (!destination) {
        RaiseRuntimeError("Illegal Destination Buffer Index %d", to);
        return;
    }
    if (from == to) {
        RaiseRuntimeError("Source and Destination buffers can't be the same");
        return;
    }
    source->Copy(ParamI32(args, argc, 1), ParamI32(args, argc, 2), destination, ParamI32(args, argc, 4));
}

BUILTIN(F_BufferExists) {
    SetBool(result, QuietBuffer(Arg(args, argc, 0)) != nullptr);
}

BUILTIN(F_BufferGetType) {
    const IBuffer* b = QuietBuffer(Arg(args, argc, 0));
    SetReal(result, b ? b->Kind() : -1);
}

BUILTIN(F_BufferGetAlignment) {
    const IBuffer* b = QuietBuffer(Arg(args, argc, 0));
    SetReal(result, b ? b->Alignment() : -1);
}

BUILTIN(F_BufferFill) {
    if (IBuffer* b = BufferArg(args, argc, 0))
        b->Fill(ParamI32(args, argc, 1), ParamI32(args, argc, 4), ParamI32(args, argc, 2), Arg(args, argc, 3), 0, true);
}

BUILTIN(F_BufferGetSize) {
    SetReal(result, -1);
    if (IBuffer* b = BufferArg(args, argc, 0)) SetReal(result, b->Size());
}

BUILTIN(F_BufferTell) {
    SetReal(result, -1);
    if (IBuffer* b = BufferArg(args, argc, 0)) SetReal(result, b->Position());
}

BUILTIN(F_BufferResize) {
    IBuffer* b = BufferArg(args, argc, 0);
    if (!b) return;
    const int64_t size = ParamWide(args, argc, 1);
    // A negative size would otherwise empty the buffer without a word.
    if (size < 0 || size > kBufferMaxSize) {
        RaiseRuntimeError("buffer_resize: Illegal size %lld", (long long)size);
        return;
    }
    // Sounds made from the buffer (and loads into it) read or write its bytes where they lie; a
    // resize would move them away underneath.
    if (b->RefCount() > 0) {
        RaiseRuntimeError("Cannot resize buffer, it's in use by %d others", b->RefCount());
        return;
    }
    b->Resize(int32_t(size));
}

BUILTIN(F_BufferMD5) {
    if (IBuffer* b = BufferArg(args, argc, 0)) b->MD5(&result, ParamI32(args, argc, 1), ParamI32(args, argc, 2));
}

BUILTIN(F_BufferSHA1) {
    if (IBuffer* b = BufferArg(args, argc, 0)) b->SHA1(&result, ParamI32(args, argc, 1), ParamI32(args, argc, 2));
}

BUILTIN(F_BufferCRC32) {
    if (IBuffer* b = BufferArg(args, argc, 0)) b->CRC32(&result, ParamI32(args, argc, 1), ParamI32(args, argc, 2));
}

BUILTIN(F_BufferBase64Encode) {
    if (IBuffer* b = BufferArg(args, argc, 0)) b->Base64Encode(&result, ParamI32(args, argc, 1), ParamI32(args, argc, 2));
}

BUILTIN(F_BufferBase64Decode) {
    SetReal(result, -1);
    const char* text = ParamText(args, argc, 0);
    IBuffer* buffer = NewBuffer(0, kBufferKindGrow, 1);
    if (!buffer->Base64Decode(text, 0, -1)) {
        delete buffer;
        return;
    }
    const int32_t handle = AllocBufferSlot();
    if (handle < 0) {
        delete buffer;
        return;
    }
    SetReal(result, StoreBuffer(handle, buffer));
}

BUILTIN(F_BufferBase64DecodeExt) {
    if (IBuffer* b = BufferArg(args, argc, 0)) b->Base64Decode(ParamText(args, argc, 1), ParamI32(args, argc, 2), -1);
}

BUILTIN(F_BufferSizeof) {
    SetReal(result, BufferTypeSize(ParamI32(args, argc, 0)));
}

BUILTIN(F_BufferGetAddress) {
    IBuffer* b = BufferArg(args, argc, 0);
    if (!b) return;
    RValue_Free(&result);
    result.ptr = b->Data();
    result.flags = 0;
    result.kind = VALUE_PTR;
}

// The buffer (argument 0) and the existing surface (argument 1) of the two surface builtins;
// false after raising when either is missing.
bool SurfaceArgs(const RValue* args, int argc, IBuffer** buffer, int32_t* surface) {
    *buffer = BufferArg(args, argc, 0);
    if (!*buffer) return false;
    *surface = ParamI32(args, argc, 1);
    if (g_BufferGraphicsHost.surfaceExists(*surface)) return true;
    RaiseRuntimeError("surface does not exist %d", *surface);
    return false;
}

BUILTIN(F_BufferGetSurface) {
    IBuffer* b = nullptr;
    int32_t surface = -1;
    if (!SurfaceArgs(args, argc, &b, &surface)) return;
    b->Seek(0, ParamI32(args, argc, 2));
    b->GetSurface(surface);
}

BUILTIN(F_BufferSetSurface) {
    IBuffer* b = nullptr;
    int32_t surface = -1;
    if (SurfaceArgs(args, argc, &b, &surface)) b->SetSurface(surface, ParamI32(args, argc, 2));
}

BUILTIN(F_BufferSetUsedSize) {
    IBuffer* b = BufferArg(args, argc, 0);
    if (!b) return;
    const int32_t size = ParamI32(args, argc, 1);
    if (size < 0) {
        RaiseRuntimeError("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    b->NoteUsedTo(size);
}

// The texts of the vertex-buffer checks, formats that take the builtin's name.
struct VertexTexts {
    const char* missing;
    const char* frozen;
    const char* empty;
};
const VertexTexts kCreateTexts = {"%s: Specified vertex buffer doesn't exist.",
                                  "%s: Can't create buffer from frozen vertex buffer.",
                                  "%s: Can't create buffer from empty vertex buffer."};
const VertexTexts kCopyTexts = {"%s: Illegal Vertex Buffer Index",
                                "%s: Can't copy from frozen vertex buffer.",
                                "%s: Can't copy from empty vertex buffer."};

// The checks every vertex-buffer builtin starts with, in their order: the vertex buffer and its
// bytes per vertex (-1 when its format is gone) when all pass, else false after raising.
bool VertexSource(int32_t id, const VertexTexts& texts, const char* name, BufferVertexSource* source,
                  int32_t* vertexSize) {
    if (!g_BufferGraphicsHost.vertexBuffer(id, source)) {
        RaiseRuntimeError(texts.missing, name);
        return false;
    }
    if (source->frozen) {
        RaiseRuntimeError(texts.frozen, name);
        return false;
    }
    // A format id whose format is gone is never read: its size is -1.
    *vertexSize = source->formatId >= 0 ? g_BufferGraphicsHost.vertexFormatSize(source->formatId) : -1;
    if (source->vertexCount <= 0 || source->formatId < 0 || !source->data) {
        RaiseRuntimeError(texts.empty, name);
        return false;
    }
    return true;
}

// The first vertex, count and format checks of the two ranged forms; the count cut to the
// vertices left.
bool VertexRange(const BufferVertexSource& source, int32_t vertexSize, int32_t first, int32_t* count,
                 const char* name) {
    if (*count <= 0) {
        RaiseRuntimeError("%s: Specified number of verts invalid.", name);
        return false;
    }
    if (first < 0 || first >= source.vertexCount) {
        RaiseRuntimeError("%s: Specified start vertex out of range.", name);
        return false;
    }
    if (*count > source.vertexCount - first) *count = source.vertexCount - first;
    if (vertexSize < 0) {
        RaiseRuntimeError("%s: vertex format is invalid.", name);
        return false;
    }
    return true;
}

// buffer_create_from_vertex_buffer and its _ext form (`ranged`: first vertex and count given).
void CreateFromVertexBuffer(RValue& result, const RValue* args, int argc, const char* name, bool ranged) {
    SetReal(result, -1);
    BufferVertexSource source{};
    int32_t vertexSize = -1;
    if (!VertexSource(ParamI32(args, argc, 0), kCreateTexts, name, &source, &vertexSize)) return;
    const int32_t kind = ParamI32(args, argc, 1);
    const int32_t alignment = ParamI32(args, argc, 2);
    if (alignment < 1 || alignment > kBufferMaxAlignment) {
        RaiseRuntimeError("%s: Illegal alignment size", name);
        return;
    }
    int32_t first = 0;
    int32_t count = source.vertexCount;
    if (ranged) {
        first = ParamI32(args, argc, 3);
        count = ParamI32(args, argc, 4);
        if (!VertexRange(source, vertexSize, first, &count, name)) return;
    } else if (vertexSize < 0) {
        RaiseRuntimeError(kCreateTexts.empty, name);
        return;
    }
    const int64_t bytes = int64_t(count) * vertexSize;
    const int32_t handle = bytes <= 0x7FFFFFFF ? CreateBuffer(int32_t(bytes), kind, alignment) : -1;
    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) {
        RaiseRuntimeError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    CopyToBuffer(buffer, source.data + int64_t(first) * vertexSize, int32_t(bytes), 0, int32_t(bytes), 0,
                 false, false, false);
    SetReal(result, handle);
}

BUILTIN(F_BufferCreateFromVertexBuffer) {
    CreateFromVertexBuffer(result, args, argc, "buffer_create_from_vertex_buffer", false);
}

BUILTIN(F_BufferCreateFromVertexBufferExt) {
    CreateFromVertexBuffer(result, args, argc, "buffer_create_from_vertex_buffer_ext", true);
}

BUILTIN(F_BufferCopyFromVertexBuffer) {
    const char* const name = "buffer_copy_from_vertex_buffer";
    BufferVertexSource source{};
    int32_t vertexSize = -1;
    if (!VertexSource(ParamI32(args, argc, 0), kCopyTexts, name, &source, &vertexSize)) return;
    const int32_t first = ParamI32(args, argc, 1);
    int32_t count = ParamI32(args, argc, 2);
    if (!VertexRange(source, vertexSize, first, &count, name)) return;
    IBuffer* destination = GetBuffer(ParamI32(args, argc, 3));
    if (!destination) {
        RaiseRuntimeError("%s: Illegal Destination Buffer Index", name);
        return;
    }
    const int64_t bytes = int64_t(count) * vertexSize;
    if (bytes > 0x7FFFFFFF) return;
    const bool grow = destination->Kind() == kBufferKindGrow || destination->Size() == 0;
    CopyToBuffer(destination, source.data + int64_t(first) * vertexSize, int32_t(bytes), 0, int32_t(bytes),
                 ParamI32(args, argc, 4), grow, destination->Kind() == kBufferKindWrap, false);
}

// A new buffer over a block Compress or Decompress made, of the source's kind and alignment.
int32_t BufferFromBlock(const IBuffer* source, uint8_t* block, int32_t length) {
    if (!block) return -1;
    const int32_t handle = CreateBufferFromData(block, length, true, source->Kind(), source->Alignment());
    if (source->Kind() == kBufferKindFast || handle < 0) MemFree(block);  // a fast buffer copied it
    return handle;
}

BUILTIN(F_BufferCompress) {
    SetReal(result, -1);
    IBuffer* b = GetBuffer(ParamI32(args, argc, 0));
    if (!b) {
        RaiseRuntimeError("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    int32_t length = 0;
    uint8_t* block = b->Compress(ParamI32(args, argc, 1), ParamI32(args, argc, 2), &length);
    SetReal(result, BufferFromBlock(b, block, length));
}

BUILTIN(F_BufferDecompress) {
    SetReal(result, -1);
    IBuffer* b = GetBuffer(ParamI32(args, argc, 0));
    if (!b) {
        RaiseRuntimeError("Error in buffer_decompress(): Illegal Buffer Index");
        return;
    }
    int32_t length = 0;
    uint8_t* block = b->Decompress(&length);
    SetReal(result, BufferFromBlock(b, block, length));
}

// ---- the in-line forms of the buffer accesses (VM_BuiltinKernels.h: plain forms) ----
// Each takes arguments the int32 reader reads without a word (reals, bools, int32s, int64s) and a
// live buffer, and does what its handler does when the access completes in place; anything else
// (a missing buffer, a text, a growth, a read past the end) is the handler's.

// A number argument read as ArgAsInt32 reads it.
inline bool NumberArg(const RValue* v, int32_t& out) {
    const uint32_t kind = RValue_Kind(v);
    if (kind == VALUE_REAL) [[likely]] {
        out = int32_t(TruncateToInt64(v->val));
        return true;
    }
    switch (kind) {
        case VALUE_BOOL: out = int32_t(TruncateToInt64(v->val)); return true;
        case VALUE_INT32: out = v->v32; return true;
        case VALUE_INT64: out = int32_t(v->v64); return true;
        default: return false;
    }
}

// The live buffer a number names, or null.
inline IBuffer* LiveBuffer(const RValue* v) {
    int32_t handle;
    return NumberArg(v, handle) ? GetBuffer(handle) : nullptr;
}

// The real a form answers into the undefined result it is given (nothing to release).
inline void AnswerReal(RValue& result, double d) {
    result.val = d;
    result.kind = VALUE_REAL;
}

bool ReadForm(const RValue* args, RValue& result) {
    IBuffer* b = LiveBuffer(&args[0]);
    int32_t type;
    return b && NumberArg(&args[1], type) && b->ReadInPlace(type, &result);
}

bool WriteForm(const RValue* args, RValue& result) {
    IBuffer* b = LiveBuffer(&args[0]);
    int32_t type;
    if (!b || !NumberArg(&args[1], type) || !b->WriteInPlace(type, &args[2])) return false;
    AnswerReal(result, kBufferDone);
    return true;
}

bool PeekForm(const RValue* args, RValue& result) {
    IBuffer* b = LiveBuffer(&args[0]);
    int32_t offset, type;
    return b && NumberArg(&args[1], offset) && NumberArg(&args[2], type) && b->PeekInPlace(offset, type, &result);
}

bool PokeForm(const RValue* args, RValue&) {
    IBuffer* b = LiveBuffer(&args[0]);
    int32_t offset, type;
    return b && NumberArg(&args[1], offset) && NumberArg(&args[2], type) && b->PokeInPlace(offset, type, &args[3]);
}

bool TellReal(const RValue* v, double& out) {
    const IBuffer* b = LiveBuffer(v);
    if (!b) return false;
    out = b->Position();
    return true;
}
bool TellForm(const RValue* args, RValue& result) {
    double position;
    if (!TellReal(&args[0], position)) return false;
    AnswerReal(result, position);
    return true;
}

bool SeekForm(const RValue* args, RValue& result) {
    IBuffer* b = LiveBuffer(&args[0]);
    int32_t base;
    if (!b || !NumberArg(&args[1], base)) return false;
    const uint32_t kind = RValue_Kind(&args[2]);
    if (kind != VALUE_REAL && kind != VALUE_BOOL && kind != VALUE_INT32 && kind != VALUE_INT64) return false;
    const int64_t offset = ParamWide(args, 3, 2);
    if (!SeekLands(b, base, offset)) return false;  // the handler refuses it
    AnswerReal(result, b->Seek(base, offset));
    return true;
}

// The runs the fast loop calls: the commonest calls, a handle, type and offsets that are reals and
// a value that is a real or an int32, on a buffer other than a fast one, done without a call by the
// buffer's quick forms; anything else is the plain form's above (which leaves to the handler what
// it does not complete).

// A real argument read as the int32 reader reads it.
inline int32_t RealInt32(const RValue& v) { return int32_t(TruncateToInt64(v.val)); }

// The live buffer a real handle names when the first n arguments are reals, or null.
template <int n>
inline IBuffer* QuickBuffer(const RValue* args) {
    uint32_t kinds = 0;
    for (int i = 0; i < n; ++i) kinds |= args[i].kind;
    static_assert(VALUE_REAL == 0);
    return (kinds & kKindMask) == VALUE_REAL ? GetBuffer(RealInt32(args[0])) : nullptr;
}

// The real a written value reads as, for a real or an int32 (see IBuffer::WriteQuick).
inline bool QuickValue(const RValue& v, double& d) {
    const uint32_t kind = RValue_Kind(&v);
    d = kind == VALUE_INT32 ? double(v.v32) : v.val;
    return kind == VALUE_REAL || kind == VALUE_INT32;
}

// The plain form's run, kept out of the quick runs (whose common case then needs no frame).
template <bool (*form)(const RValue* args, RValue& result), int n>
[[gnu::noinline]] uint8_t* PlainRun(uint8_t* sp) {
    return VM_RunPlainForm<form, n>(sp);
}

// `result` in the slot of the deepest argument, which the call leaves.
inline uint8_t* Place(uint8_t* slot, const RValue& result) {
    VM_MoveValueBits(slot, &result);
    return slot;
}

uint8_t* RunRead(uint8_t* sp) {
    const RValue* args = reinterpret_cast<const RValue*>(sp);
    if (IBuffer* b = QuickBuffer<2>(args);
        b && b->ReadQuick(RealInt32(args[1]), reinterpret_cast<RValue*>(sp + 16)))
        return sp + 16;
    return PlainRun<ReadForm, 2>(sp);
}

uint8_t* RunWrite(uint8_t* sp) {
    const RValue* args = reinterpret_cast<const RValue*>(sp);
    double value;
    if (IBuffer* b = QuickBuffer<2>(args);
        b && QuickValue(args[2], value) && b->WriteQuick(RealInt32(args[1]), value)) {
        RValue done = VM_UndefinedResult();
        AnswerReal(done, kBufferDone);
        return Place(sp + 32, done);
    }
    return PlainRun<WriteForm, 3>(sp);
}

uint8_t* RunPeek(uint8_t* sp) {
    const RValue* args = reinterpret_cast<const RValue*>(sp);
    if (IBuffer* b = QuickBuffer<3>(args);
        b && b->PeekQuick(RealInt32(args[1]), RealInt32(args[2]), reinterpret_cast<RValue*>(sp + 32)))
        return sp + 32;
    return PlainRun<PeekForm, 3>(sp);
}

uint8_t* RunPoke(uint8_t* sp) {
    const RValue* args = reinterpret_cast<const RValue*>(sp);
    double value;
    if (IBuffer* b = QuickBuffer<3>(args);
        b && QuickValue(args[3], value) && b->PokeQuick(RealInt32(args[1]), RealInt32(args[2]), value))
        return Place(sp + 48, VM_UndefinedResult());
    return PlainRun<PokeForm, 4>(sp);
}

// The fast loop's accesses of a handle it read as a real and a type it knows as an int32
// (VM_RegisterInlineBufferAccesses): the quick runs' common case, anything else left to them.
[[gnu::always_inline]] inline bool ReadAt(double handle, int32_t type, RValue& value) {
    IBuffer* b = GetBuffer(int32_t(TruncateToInt64(handle)));
    return b && b->ReadQuick(type, &value);
}

[[gnu::always_inline]] inline bool WriteAt(double handle, int32_t type, RValue& value) {
    double d;
    IBuffer* b;
    if (!QuickValue(value, d) || !(b = GetBuffer(int32_t(TruncateToInt64(handle)))) || !b->WriteQuick(type, d))
        return false;
    value = VM_UndefinedResult();
    AnswerReal(value, kBufferDone);
    return true;
}

bool QuickReadAt(double handle, int32_t type, RValue& value) { return ReadAt(handle, type, value); }
bool QuickWriteAt(double handle, int32_t type, RValue& value) { return WriteAt(handle, type, value); }

// The same two for one number type, made per type (VM_RegisterInlineBufferTypedAccesses): the
// type's size, bounds and encoding known where they are compiled, no switch on it at run time.
template <int32_t type>
bool QuickReadOf(double handle, int32_t, RValue& value) {
    return ReadAt(handle, type, value);
}

template <int32_t type>
bool QuickWriteOf(double handle, int32_t, RValue& value) {
    return WriteAt(handle, type, value);
}

template <int32_t type>
void RegisterTypedAccesses() {
    VM_RegisterInlineBufferTypedAccesses(type, QuickReadOf<type>, QuickWriteOf<type>);
}

const BuiltinRow kRows[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    // The asynchronous save and load builtins register after these (Function_BufferAsync.cpp).
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_exists", F_BufferExists, 1},
    {"buffer_get_type", F_BufferGetType, 1},
    {"buffer_get_alignment", F_BufferGetAlignment, 1},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_md5", F_BufferMD5, 3},
    {"buffer_sha1", F_BufferSHA1, 3},
    {"buffer_crc32", F_BufferCRC32, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", F_BufferSizeof, 1},
    {"buffer_get_address", F_BufferGetAddress, 1},
    {"buffer_get_surface", F_BufferGetSurface, 3},
    {"buffer_set_surface", F_BufferSetSurface, 3},
    {"buffer_set_used_size", F_BufferSetUsedSize, 2},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
    {"buffer_compress", F_BufferCompress, 3},
    {"buffer_decompress", F_BufferDecompress, 1},
};

}  // namespace

void Builtins_RegisterBuffer() {
    BufferTable_InitLocks();
    RegisterRows(kRows);
    VM_RegisterInlineBuiltin(vmbuiltin::kBufferRead, F_BufferRead, RunRead);
    VM_RegisterInlineBuiltin(vmbuiltin::kBufferWrite, F_BufferWrite, RunWrite);
    VM_RegisterInlineBuiltin(vmbuiltin::kBufferPeek, F_BufferPeek, RunPeek);
    VM_RegisterInlineBuiltin(vmbuiltin::kBufferPoke, F_BufferPoke, RunPoke);
    VM_RegisterInlineBuiltin(vmbuiltin::kBufferTell, F_BufferTell, VM_RunPlainForm<TellForm, 1>);
    VM_RegisterInlineRealReader(vmbuiltin::kBufferTell, TellReal);
    VM_RegisterInlineBufferAccesses(QuickReadAt, QuickWriteAt);
    // Every number type the quick forms take (f16 and the text types keep the general pair).
    RegisterTypedAccesses<BUFFER_U8>();
    RegisterTypedAccesses<BUFFER_S8>();
    RegisterTypedAccesses<BUFFER_U16>();
    RegisterTypedAccesses<BUFFER_S16>();
    RegisterTypedAccesses<BUFFER_U32>();
    RegisterTypedAccesses<BUFFER_S32>();
    RegisterTypedAccesses<BUFFER_F32>();
    RegisterTypedAccesses<BUFFER_F64>();
    RegisterTypedAccesses<BUFFER_BOOL>();
    RegisterTypedAccesses<BUFFER_U64>();
    VM_RegisterInlineBuiltin(vmbuiltin::kBufferSeek, F_BufferSeek, VM_RunPlainForm<SeekForm, 3>);
}
