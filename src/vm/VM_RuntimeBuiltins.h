// The script runtime's internal builtins ("@@...@@" names, the test functions and
// exception_unhandled_handler) as entries of the builtin function table. The runtime supplies the
// handlers that need only the object model; the ones that touch frames, scripts or instances are
// the machine's and live here. Registration appends them in the runtime's fixed order, so their
// ids follow whatever was registered before. Main thread only.
#pragma once

#include "runtime/RValue.h"

class CInstance;

// Appends the runtime's builtins to the builtin function table, in the runtime's order. Called
// once per start-up with the platform family ("Ondrel..").
void VM_RegisterRuntimeBuiltins();

// The machine's handlers (also reachable through the table).
void F_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ScriptRef(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GlobalScope(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_NewTXLObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CopyStatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
