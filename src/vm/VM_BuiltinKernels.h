// The string, array and kind builtins the fast loop runs inline: string_char_at, string_copy, ord,
// real, string_length, chr, array_length, array_push of one value, array_pop, is_string,
// is_array, is_real, is_undefined, is_struct, string_lower and string_upper of ASCII texts, and the
// struct-as-dictionary builtins variable_struct_get, variable_struct_get_names,
// variable_struct_exists and variable_struct_set of a struct, the buffer and data-structure
// accesses (below), string_pos and string_delete of texts and string of a real (the string
// family's own runners, its handlers' work without the call's frame). Each kernel does
// what its builtin's handler does for the argument kinds it takes (strings, numbers, a plain
// array) and gives up, changing nothing, for anything else or for whatever would raise an error
// or need memory the handler asks for (an array push that grows the items); the call then goes to
// the handler. The builtins family registers the handler each kernel stands for
// (VM_RegisterInlineBuiltin); a call site runs a kernel only while its builtin id still holds that
// handler and no profiler counts builtin calls.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/RValue.h"
#include "vm/Code_Function.h"

namespace vmbuiltin {

// X(name, arity)
#define TARVEX_VM_INLINE_BUILTINS(X)   \
    X(StringCharAt, 2)                 \
    X(StringCopy, 3)                   \
    X(Ord, 1)                          \
    X(Real, 1)                         \
    X(StringLength, 1)                 \
    X(Chr, 1)                          \
    X(ArrayLength, 1)                  \
    X(ArrayPush, 2)                    \
    X(ArrayPop, 1)                     \
    X(IsString, 1)                     \
    X(IsArray, 1)                      \
    X(IsReal, 1)                       \
    X(IsUndefined, 1)                  \
    X(IsStruct, 1)                     \
    X(StringLower, 1)                  \
    X(StringUpper, 1)                  \
    X(StructGet, 2)                    \
    X(StructGetNames, 1)               \
    X(StructExists, 2)                 \
    X(StructSet, 3)                    \
    TARVEX_VM_INLINE_PLAIN_BUILTINS(X) \
    X(StringPos, 2)                    \
    X(StringDelete, 3)                 \
    X(String, 1)                       \
    X(DsMapFindFirst, 1)               \
    X(DsMapFindNext, 2)

// The buffer accesses: buffer_read, buffer_write, buffer_peek and buffer_poke of a number type
// within the block, buffer_tell and buffer_seek, of a live buffer named by a number (plain forms of
// the buffer family); and the commonest data-structure accesses with real arguments: ds_grid_get
// of a cell inside the grid and ds_grid_set of a number into a cell holding a plain value (by
// either accessor the mode binds), ds_list_add of one number into room the list has, ds_list_size
// of a live list and ds_list_clear of a list holding only plain values (a number, bool or
// undefined) (plain forms of the ds family); and ds_list_find_value of an element that is such a
// value or a text, ds_list_find_index of a number or a text, ds_map_find_value, ds_map_exists, ds_map_set,
// ds_map_replace and ds_map_add of a live map by a text or number key, of values that are numbers or texts
// (the ds family's own runners, which release the arguments), and a map's walk by ds_map_find_first and
// ds_map_find_next (listed last, the ds family's runners too). See VM_RunPlainForm.
#define TARVEX_VM_INLINE_PLAIN_BUILTINS(X) \
    X(BufferRead, 2)                       \
    X(BufferWrite, 3)                      \
    X(BufferPeek, 3)                       \
    X(BufferPoke, 4)                       \
    X(BufferTell, 1)                       \
    X(BufferSeek, 3)                       \
    X(DsGridGet, 3)                        \
    X(DsGridGetUnchecked, 3)               \
    X(DsListFindValue, 2)                  \
    X(DsListAdd, 2)                        \
    X(DsListSize, 1)                       \
    X(DsListClear, 1)                      \
    X(DsMapFindValue, 2)                   \
    X(DsMapExists, 2)                      \
    X(DsMapSet, 3)                         \
    X(DsMapReplace, 3)                     \
    X(DsMapAdd, 3)                         \
    X(DsGridSet, 4)                        \
    X(DsGridSetUnchecked, 4)               \
    X(DsListFindIndex, 2)

enum Kernel : uint32_t {
    kNone = 0,
#define TARVEX_X(name, arity) k##name,
    TARVEX_VM_INLINE_BUILTINS(TARVEX_X)
#undef TARVEX_X
        kCount
};

inline constexpr uint8_t kArity[kCount] = {
    0,
#define TARVEX_X(name, arity) arity,
    TARVEX_VM_INLINE_BUILTINS(TARVEX_X)
#undef TARVEX_X
};

// The struct-as-dictionary kernels of a member named by a text (variable_struct_get / _exists /
// _set), whose struct a call site may hand over without pushing it (VM_RunInlineMember).
inline constexpr bool IsMemberAccess(Kernel k) { return k == kStructGet || k == kStructExists || k == kStructSet; }

// The one-argument kernels that only read their argument for a real result (VM_InlineKernelReal).
inline constexpr bool IsRealReader(Kernel k) {
    return k == kOrd || k == kStringLength || k == kArrayLength || k == kIsString || k == kIsArray || k == kIsReal ||
           k == kIsUndefined || k == kIsStruct || k == kBufferTell || k == kDsListSize;
}

}  // namespace vmbuiltin

// The handler each kernel stands for, as the builtins family registered it (null: none). Set
// through VM_RegisterInlineBuiltin, which notes a change under prepared code.
extern BuiltinHandler g_VMInlineBuiltins[vmbuiltin::kCount];
void VM_RegisterInlineBuiltin(vmbuiltin::Kernel kernel, BuiltinHandler handler);
// Whether a call site prepared for builtin `id` as `kernel` must leave the call to the handler
// because the id no longer holds the kernel's handler (see g_BuiltinBindingsChanged).
[[gnu::always_inline]] inline bool VM_InlineKernelMoved(vmbuiltin::Kernel kernel, int32_t id) {
    return g_BuiltinBindingsChanged && BuiltinHandlerAt(id) != g_VMInlineBuiltins[kernel];
}
// The struct-as-dictionary kernels (variable_struct_get / _exists / _set and their
// variable_instance_ twins of a struct's member named by a text, variable_struct_get_names of a
// struct) are run by the builtins family itself: its run of the handler's common case takes the
// call's arguments at sp as VM_RunInlineBuiltin does and leaves what the call leaves (returning the
// new top), or returns null with nothing changed when the handler must run. The buffer and ds
// families run theirs likewise (VM_RunPlainForm).
using InlineBuiltinRunner = uint8_t* (*)(uint8_t* sp);
void VM_RegisterInlineBuiltin(vmbuiltin::Kernel kernel, BuiltinHandler handler, InlineBuiltinRunner runner);
// The same runs with argument0 (the struct or instance value) read where it lies instead of
// pushed: `at` is argument1's slot (the name, with argument2 below it for a store), `target` the
// value; what the call leaves goes where the pushed form leaves it (the last argument's slot,
// returned), nothing taken for the value itself. `counted`: the name in its slot holds a
// reference to give back (a push's), else it is the bits of a value read where it lies (an
// element, a local), left as they are. Null, with nothing changed, when the handler must run
// (the caller then makes the pushes and the call).
using InlineMemberRunner = uint8_t* (*)(uint8_t* at, const RValue* target, bool counted);
void VM_RegisterInlineMember(vmbuiltin::Kernel kernel, InlineMemberRunner runner);
extern InlineMemberRunner g_VMInlineMemberRunners[vmbuiltin::kCount];
// Runs a member access kernel (vmbuiltin::IsMemberAccess) so; null when none is registered or
// the handler must run.
inline uint8_t* VM_RunInlineMember(vmbuiltin::Kernel kernel, uint8_t* at, const RValue* target, bool counted) {
    const InlineMemberRunner runner = g_VMInlineMemberRunners[uint32_t(kernel) < vmbuiltin::kCount ? uint32_t(kernel) : 0u];
    return runner ? runner(at, target, counted) : nullptr;
}
// A real reader's family form (buffer_tell, ds_list_size): the real of the call with `v` as its
// one argument, true, or false with nothing written when the handler must run.
using InlineRealReader = bool (*)(const RValue* v, double& out);
void VM_RegisterInlineRealReader(vmbuiltin::Kernel kernel, InlineRealReader reader);
// The buffer family's typed accesses of "buffer_read(b, k)" and "buffer_write(b, k, v)" with the
// handle a real or bool (read as the int32 reader reads it) and the type an int32, for the fast
// loop's case that takes both without pushing them: a read's value into `value`, or the written
// value `value` replaced by the call's answer, where the call completes in place as its quick run
// does it; false, with nothing changed, where the call's own run decides (another kind of
// value, a buffer kind or alignment the quick runs leave out, a text type, the block's end).
using InlineBufferAccess = bool (*)(double handle, int32_t type, RValue& value);
struct VMInlineBufferAccesses {
    InlineBufferAccess read;
    InlineBufferAccess write;
};
// Both answer false until the family registers its own.
extern VMInlineBufferAccesses g_VMInlineBufferAccesses;
void VM_RegisterInlineBufferAccesses(InlineBufferAccess read, InlineBufferAccess write);
// The same two made for one type each (the type is a constant where the fast loop calls them: a
// run without the type's switch): the family registers a pair per number type below
// kVMBufferTypeSlots; every other slot, and any type outside them, holds the pair above.
inline constexpr uint32_t kVMBufferTypeSlots = 16;
extern VMInlineBufferAccesses g_VMInlineBufferTypedAccesses[kVMBufferTypeSlots];
void VM_RegisterInlineBufferTypedAccesses(int32_t type, InlineBufferAccess read, InlineBufferAccess write);
[[gnu::always_inline]] inline const VMInlineBufferAccesses& VM_InlineBufferAccessesOf(int32_t type) {
    return g_VMInlineBufferTypedAccesses[uint32_t(type) < kVMBufferTypeSlots ? uint32_t(type) : 0u];
}
// The kernel of builtin handler `handler` called with `argc` arguments, or kNone.
vmbuiltin::Kernel VM_InlineBuiltinOf(BuiltinHandler handler, int32_t argc);

// The real result of a one-argument kernel that only reads its argument (ord, string_length,
// array_length, is_string, is_array, is_real, is_undefined, is_struct, buffer_tell, ds_list_size)
// for the value `v`, as the call would give it; false, with nothing written, for any other kernel
// or a value the kernel gives no real for (array_length of a non-array, ord or string_length of a
// non-string, buffer_tell or ds_list_size of anything but a number naming a live one).
bool VM_InlineKernelReal(vmbuiltin::Kernel kernel, const RValue* v, double& out);
// The undefined result.
inline RValue VM_UndefinedResult() { return RValue_Undefined(); }

// A value's 16 bytes moved so that the move waits on no earlier store. Values are written in parts
// all over the machine (the payload, then the flags and the kind), and a read of a value whose
// parts were stored a moment before is served from those stores only where it starts at a store's
// start and is no wider (vmfast::CopyWords says more): otherwise it waits until they reach the
// cache, a stall of about as long as a dozen plain steps. Read by its three fields and written as
// three stores from general registers, the value passes at once, and a later read of any of its
// fields finds one store to take it from. For the hand-offs where a value written a moment ago is
// moved whole: a kernel's arguments and result, a builtin call's arguments, a stack code handler's
// operands.
struct VM_ValueBits {
    uint64_t payload;
    uint32_t flags, kind;
};
[[gnu::always_inline]] inline VM_ValueBits VM_ReadValueBits(const void* v) {
    const auto* p = static_cast<const uint8_t*>(v);
    VM_ValueBits bits;
    std::memcpy(&bits.payload, p, 8);
    std::memcpy(&bits.flags, p + 8, 4);
    std::memcpy(&bits.kind, p + 12, 4);
    asm("" : "+r"(bits.payload), "+r"(bits.flags), "+r"(bits.kind));
    return bits;
}
[[gnu::always_inline]] inline void VM_WriteValueBits(void* v, VM_ValueBits bits) {
    auto* p = static_cast<uint8_t*>(v);
    asm("" : "+r"(bits.payload), "+r"(bits.flags), "+r"(bits.kind));
    std::memcpy(p, &bits.payload, 8);
    std::memcpy(p + 8, &bits.flags, 4);
    std::memcpy(p + 12, &bits.kind, 4);
}
[[gnu::always_inline]] inline void VM_MoveValueBits(void* to, const void* from) {
    VM_WriteValueBits(to, VM_ReadValueBits(from));
}
// RValue_Free of a value read by its fields: a kernel's argument let go of without a copy of it
// read back whole (a 16-byte load of a slot written in parts waits for those stores).
[[gnu::always_inline]] inline void VM_ReleaseValueBits(VM_ValueBits bits) {
    RValue v;
    v.v64 = int64_t(bits.payload);
    v.flags = bits.flags;
    v.kind = bits.kind;
    RValue_Free(&v);
}
// What a kernel's call leaves: the n arguments at sp released in order, `result` in the last one's
// slot; the new top. Inline at each kernel, where n is known (a call per kernel cost more than most
// kernels' work).
template <int n>
[[gnu::always_inline]] inline uint8_t* VM_PlaceInlineResult(uint8_t* sp, const RValue& result) {
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i) VM_ReleaseValueBits(VM_ReadValueBits(sp + 16 * i));
    uint8_t* slot = sp + 16 * (n - 1);
    VM_MoveValueBits(slot, &result);
    return slot;
}
// A plain form's run: `form` gives the call's result from its arguments (argument0 first) into the
// undefined result and returns true only when the call completes in place with every argument a
// number (a real, bool, int32 or int64: nothing to release) and a result and effect the collector
// need not see (nothing made or stored but numbers), so no owner and no release; false with
// nothing changed otherwise.
template <bool (*form)(const RValue* args, RValue& result), int n>
uint8_t* VM_RunPlainForm(uint8_t* sp) {
    RValue result = VM_UndefinedResult();
    if (!form(reinterpret_cast<const RValue*>(sp), result)) return nullptr;
    uint8_t* slot = sp + 16 * (n - 1);
    VM_MoveValueBits(slot, &result);
    return slot;
}

// The runner of each kernel a byte can name (one that answers null for kNone and every byte past
// the list), called straight from the call site.
extern std::array<InlineBuiltinRunner, 256> g_VMInlineRunners;
// Runs the kernel (within a byte) on the call's arguments at sp (argument0 on top; the stack holds
// them all): the arguments released and the result in the last one's slot, as the call leaves
// them; returns the new top. Null, with nothing changed, when the handler must run.
inline uint8_t* VM_RunInlineBuiltin(vmbuiltin::Kernel kernel, uint8_t* sp) {
    return g_VMInlineRunners[uint32_t(kernel) & 0xFF](sp);
}
