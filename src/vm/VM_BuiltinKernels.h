// The string, array and kind builtins the fast loop runs inline: string_char_at, string_copy, ord,
// real, string_length, chr, array_length, array_push of one value, array_pop, is_string,
// is_array, is_real, is_undefined, is_struct, string_lower and string_upper of ASCII texts, and the
// member reads variable_struct_get and variable_struct_get_names of a struct, and the buffer
// accesses (below). Each kernel does
// what its builtin's handler does for the argument kinds it takes (strings, numbers, a plain
// array) and gives up, changing nothing, for anything else or for whatever would raise an error
// or need memory the handler asks for (an array push that grows the items); the call then goes to
// the handler. The builtins family registers the handler each kernel stands for
// (VM_RegisterInlineBuiltin); a call site runs a kernel only while its builtin id still holds that
// handler and no profiler counts builtin calls.
#pragma once

#include <cstdint>

#include "vm/Code_Function.h"

namespace vmbuiltin {

// X(name, arity)
#define TARVEX_VM_INLINE_BUILTINS(X) \
    X(StringCharAt, 2)               \
    X(StringCopy, 3)                 \
    X(Ord, 1)                        \
    X(Real, 1)                       \
    X(StringLength, 1)               \
    X(Chr, 1)                        \
    X(ArrayLength, 1)                \
    X(ArrayPush, 2)                  \
    X(ArrayPop, 1)                   \
    X(IsString, 1)                   \
    X(IsArray, 1)                    \
    X(IsReal, 1)                     \
    X(IsUndefined, 1)                \
    X(IsStruct, 1)                   \
    X(StringLower, 1)                \
    X(StringUpper, 1)                \
    X(StructGet, 2)                  \
    X(StructGetNames, 1)             \
    TARVEX_VM_INLINE_BUFFER_BUILTINS(X)

// The buffer accesses: buffer_read, buffer_write, buffer_peek and buffer_poke of a number type
// within the block, buffer_tell and buffer_seek, of a live buffer named by a number (forms of the
// buffer family; see InlineBuiltinForm); and the commonest data-structure accesses with real
// arguments: ds_grid_get of a cell inside the grid and ds_list_find_value holding a plain value
// (a number, bool or undefined), ds_list_add of one number into room the list has and
// ds_list_size of a live list (forms of the ds family).
#define TARVEX_VM_INLINE_BUFFER_BUILTINS(X) \
    X(BufferRead, 2)                        \
    X(BufferWrite, 3)                       \
    X(BufferPeek, 3)                        \
    X(BufferPoke, 4)                        \
    X(BufferTell, 1)                        \
    X(BufferSeek, 3)                        \
    X(DsGridGet, 3)                         \
    X(DsListFindValue, 2)                   \
    X(DsListAdd, 2)                         \
    X(DsListSize, 1)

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

// The one-argument kernels that only read their argument for a real result (VM_InlineKernelReal).
inline constexpr bool IsRealReader(Kernel k) {
    return k == kOrd || k == kStringLength || k == kArrayLength || k == kIsString || k == kIsArray || k == kIsReal ||
           k == kIsUndefined || k == kIsStruct || k == kBufferTell || k == kDsListSize;
}
// The kernels whose forms neither make nor store values the collector traces and complete only
// for arguments that are all numbers (reals, bools, int32s, int64s: nothing to release): the
// buffer and data-structure accesses. They run without the null owner the handler runs under.
inline constexpr bool IsPlainForm(Kernel k) { return k >= kBufferRead && k <= kDsListSize; }

}  // namespace vmbuiltin

// The handler each kernel stands for, as the builtins family registered it (null: none).
extern BuiltinHandler g_VMInlineBuiltins[vmbuiltin::kCount];
void VM_RegisterInlineBuiltin(vmbuiltin::Kernel kernel, BuiltinHandler handler);
// The member reads (variable_struct_get / variable_instance_get of a struct's member named by a
// text, variable_struct_get_names of a struct) are computed by the builtins family itself: its form
// of the handler's common case, given the arguments (argument0 first) and the undefined result
// to fill (under a null owner, as the handler runs, except for the plain forms: IsPlainForm), does
// what the handler does and returns true, or returns false with nothing changed when the handler
// must run. The buffer family's forms stand for the buffer accesses likewise.
using InlineBuiltinForm = bool (*)(const RValue* args, RValue& result);
extern InlineBuiltinForm g_VMInlineForms[vmbuiltin::kCount];
void VM_RegisterInlineBuiltin(vmbuiltin::Kernel kernel, BuiltinHandler handler, InlineBuiltinForm form);
// The kernel of builtin handler `handler` called with `argc` arguments, or kNone.
vmbuiltin::Kernel VM_InlineBuiltinOf(BuiltinHandler handler, int32_t argc);

// The real result of a one-argument kernel that only reads its argument (ord, string_length,
// array_length, is_string, is_array, is_real, is_undefined, is_struct, buffer_tell, ds_list_size)
// for the value `v`, as the call would give it; false, with nothing written, for any other kernel
// or a value the kernel gives no real for (array_length of a non-array, ord or string_length of a
// non-string, buffer_tell or ds_list_size of anything but a number naming a live one).
bool VM_InlineKernelReal(vmbuiltin::Kernel kernel, const RValue* v, double& out);
// Runs the kernel on the call's arguments at sp (argument0 on top; the stack holds them all):
// the arguments released and the result in the last one's slot, as the call leaves them; returns
// the new top. Null, with nothing changed, when the handler must run.
uint8_t* VM_RunInlineBuiltin(vmbuiltin::Kernel kernel, uint8_t* sp);
