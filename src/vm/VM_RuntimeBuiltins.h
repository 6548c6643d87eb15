// The script runtime's internal builtins ("@@...@@" names, the test functions and
// exception_unhandled_handler) as entries of the builtin function table. The runtime supplies the
// handlers that need only the object model; the ones that touch frames, scripts or instances are
// the machine's and live here. Registration appends them in the runtime's fixed order, so their
// ids follow whatever was registered before. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/Object.h"
#include "runtime/RValue.h"

class CCode;
class CInstance;
struct CallSiteCache;
struct VMContext;
struct VMFastInsn;
struct VMFrame;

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

// The fast loop's `new`: the call `in` of "@@NewTXLObject@@" with its values at `sp` (the
// constructor on top, its arguments below). Where the builtin would construct through a script
// constructor's code in a run of its own and the run could not be told from a frame, the struct
// is made as the builtin makes it and the code entered as a construction's frame on the running
// context instead (VMFrame::construction: the caller gets the struct, its builtin name and array
// owner back on the return, the stack texts show the caller as the run it would have been).
// The constructor's leading stores of arguments and constants into self are made with the
// struct (the frame then starts after them at record `start`); where they are its whole code no
// frame is pushed: the stack with the struct in place of the call's values is returned, `site`
// null. Otherwise returns the frame, the callee in `site`; null: nothing done, the builtin makes
// the call, unless `start` is positive: the bytes the frame lacks below the values (the block
// grows by them as for a call's frame, and the construction is made again).
uint8_t* VM_EnterConstruction(VMContext* context, const VMFastInsn* in, uint8_t* sp, const CallSiteCache** site,
                              int32_t* start);
// VM_EnterConstruction in parts, for a loop that enters the constructor's code its own way (the
// register form): the constructor of call `in` with its values at `sp` as the builtin's call lays
// them (the constructor on top), found as VM_EnterConstruction finds it, where a frame could run it
// (false: the builtin makes the call); the struct made as the builtin makes it (null: out of
// memory); a constructor whose whole code is its leading stores made without a frame (the stack
// with the struct in place of the call's values, else null; `prefixFits`: the stores could be made
// at once); and a pushed frame marked as a construction's with the caller's array owner and builtin
// name, the builtin's own name current.
struct VMConstruction {
    CScriptRef* fn = nullptr;
    const CallSiteCache* site = nullptr;
    uint64_t unplain = 0;  // the arguments below 64 the leading stores cannot store as they are
    int32_t passed = 0;    // the constructor's arguments the call passes
    int32_t missing = 0;   // those it declares beyond them
};
// What a construction site keeps of the constructor its constant id names, so that it finds that
// constructor's global member without taking the script and its name's id each time: the member's
// id (valid while the code epoch and the names' generation are the ones it was found in) and the
// slot of the global object's map it was found in last (a hint, checked against the member's id).
struct VMConstructorLookup {
    int32_t function = -1;  // the constant id (a script id plus the script base)
    int32_t member = -1;
    uint32_t names = 0;
    uint16_t slot = 0xFFFF;
    uint64_t epoch = 0;
};
bool VM_FindConstruction(VMContext* context, const VMFastInsn* in, const uint8_t* sp, VMConstruction& out,
                         VMConstructorLookup* lookup = nullptr);
KQObjectBase* VM_NewConstructed(const VMConstruction& c);
uint8_t* VM_ConstructWhole(const VMConstruction& c, KQObjectBase* made, uint8_t* sp, bool* prefixFits);
// VM_NewConstructed and VM_ConstructWhole in one call, the struct stored in the constructor's place
// at `sp` before its members are made (`made` the struct, null when out of memory: nothing stored).
uint8_t* VM_NewConstructedWhole(const VMConstruction& c, uint8_t* sp, KQObjectBase** made);
// The record after the leading stores (the pairs) of construction `c`'s constructor, where its code
// goes on past them; -1 where it has none or they are its whole code.
int32_t VM_PairsEnd(const VMConstruction& c);
// The pairs of construction `c`'s constructor made in `made` ahead of its frame, as the stack loop
// makes them (each member with a reference of its own: the frame's `count` arguments at `args` stay
// its own): 1 made, the frame starts after them; 0 where they do not fit (nothing made, the frame
// runs them); -1 where the pairs no longer end at record `end` (nothing made).
int32_t VM_MakePairsAhead(const VMConstruction& c, KQObjectBase* made, uint8_t* args, int32_t count,
                          int32_t end);
// Frees what VM_EnterConstruction keeps of a constructor's code (CCode::m_constructorPrefix).
void VM_FreeConstructorPrefix(CCode* code);

// The runtime's handler of "@@This@@" (self as a struct value), which the fast loop runs inline
// at a call site whose builtin still holds it: found in the runtime's table by VM_FindThisHandler
// (the preparation of such a site asks it first), read inline from then on (null before).
BuiltinHandler VM_FindThisHandler();
extern BuiltinHandler g_VMThisHandler;
[[gnu::always_inline]] inline BuiltinHandler VM_ThisHandler() { return g_VMThisHandler; }
// The handler of "script_execute" as its family registered it (null before): the fast loop enters
// a script named by its index as a call of that script at a call site whose builtin still holds it.
extern BuiltinHandler g_VMScriptExecuteHandler;
void VM_SetScriptExecuteHandler(BuiltinHandler handler);
[[gnu::always_inline]] inline BuiltinHandler VM_ScriptExecuteHandler() { return g_VMScriptExecuteHandler; }
