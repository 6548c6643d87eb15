// The registry behind the inline builtin kernels (maths, strings, arrays, kinds): a table from
// kernel to the handler it stands for, filled by the builtins families as they register, and the
// reverse lookup the preparation pass makes once per call site.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/Object.h"

namespace vmkernels {

// Notes that `handler` computes exactly what `kernel` computes (kernel 0 is "none").
template <typename Kernel, size_t N>
inline void Register(BuiltinHandler (&table)[N], Kernel kernel, BuiltinHandler handler) {
    if (size_t(kernel) > 0 && size_t(kernel) < N) table[kernel] = handler;
}

// The kernel standing for `handler` called with `argc` arguments, or 0 (none).
template <typename Kernel, size_t N>
inline Kernel Find(const BuiltinHandler (&table)[N], const uint8_t (&arity)[N], BuiltinHandler handler, int32_t argc) {
    if (!handler) return Kernel(0);
    for (size_t k = 1; k < N; ++k)
        if (table[k] == handler && arity[k] == argc) return Kernel(k);
    return Kernel(0);
}

}  // namespace vmkernels
