// How a builtin family is written: its handlers in the one form below, listed in a constant
// table of rows {name, handler, argument count} that its Builtins_Register* function hands to
// RegisterRows. The rows register in table order, and builtin ids are registration positions, so
// a row never moves; a row that only some games have sits in its own table registered under that
// condition. An argument count of -1 takes any number (the handler checks its own).
#pragma once

#include <cstddef>
#include <cstdint>

#include "builtins/BuiltinArgs.h"
#include "runtime/Object.h"
#include "vm/Code_Function.h"

class CInstance;

// The one handler form: result, the calling instance (self), the other instance, and the
// arguments the code pushed.
#define BUILTIN(name)                                                                                    \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self,                         \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

struct BuiltinRow {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

inline void RegisterRows(const BuiltinRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) RegisterBuiltin(rows[i].name, rows[i].handler, rows[i].argumentCount, 0);
}
template <size_t N>
void RegisterRows(const BuiltinRow (&rows)[N]) {
    RegisterRows(rows, N);
}
