// The instruction handlers and the conventions every handler follows. One handler per opcode
// slot, declared from the opcode X-macro so the dispatch table and this list cannot disagree.
//
// Handler form: (instruction word, stack pointer, operand pointer, context) -> new stack pointer.
// The value stack grows towards lower addresses; "top" is the lowest address. Slots are packed
// (a 4-byte int32 may sit directly below a 16-byte value), so a slot is never read through a cast
// pointer: use VM_Load / VM_Store (memcpy), which compile to plain moves.
//
// Program counter convention (both loops):
//   Before a handler runs, the loop has set
//     context->currentPosition = byte offset of this instruction's word,
//     context->pc              = byte offset just past the word and its operand,
//     context->handlerIndex    = index (in the prepared array) of the next instruction.
//   A handler that does not branch touches none of them. A branching handler calls
//   VM_BranchTo(context, target) with target = currentPosition + 4 * WordBranchOffset(word); it
//   sets pc and handlerIndex together (the fast loop follows handlerIndex, the debug loop pc).
//   A target that is not the start of an instruction (or lies outside the code) ends the run with
//   a runtime error. A target equal to the code size ends the run normally.
//   Ending the run early: VM_EndRun(context) (pc = code size, handler index = the terminal entry).
//   The loop reads context->pc / handlerIndex again after every handler, so a handler may also
//   call code that switches the context to another code entry (script calls). The fast loop's
//   inline cases (VM_FastPaths.h) leave the three fields as the last handler left them: only
//   handlers and what they call read them.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/RValue.h"
#include "vm/VM_Context.h"
#include "vm/VM_Opcodes.h"

using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);

// ---- every handler named by the opcode table ----
#define TARVEX_X(name, op, mnemonic, asmName, shape, handler, effect) \
    uint8_t* handler(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);
TARVEX_VM_OPCODES(TARVEX_X)
#undef TARVEX_X

// ---- specialised handlers chosen when a buffer is prepared ----
uint8_t* DoConvIntToVarFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);
uint8_t* DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);
uint8_t* DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);
uint8_t* DoPopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);

// add of two strings (typed or values, no selector bits), as add joins them: the left text grown
// where it lies when the left holds its only reference, else a new record of both; the result in
// the operands' place. False, with nothing changed, for any other operands.
bool VM_AddStrings(uint32_t word, uint8_t*& sp, VMContext* context);

// Every word of opcode 0xFF reaches this through the pop-null handler (slot 31). `restore` moves
// the program counter back onto the break word before a debugger break.
uint8_t* DoBreak(uint32_t word, int32_t subOperation, uint8_t* sp, const uint8_t* operand, VMContext* context,
                 bool restore);

// The handler of each of the 32 slots, by opcode bits 24-28 (generated from the opcode table).
extern const VMHandler VMHandlerTable[32];

// ---- typed slot access ----
template <typename T>
inline T VM_Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <typename T>
inline void VM_Store(uint8_t* p, const T& v) {
    std::memcpy(p, &v, sizeof(T));
}
inline RValue VM_LoadValue(const uint8_t* p) { return VM_Load<RValue>(p); }
inline void VM_StoreValue(uint8_t* p, const RValue& v) { VM_Store<RValue>(p, v); }

// The 16-byte slot of a variable value: stores an undefined value.
inline void VM_StoreUndefined(uint8_t* p) {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    VM_StoreValue(p, v);
}

// ---- stack depth ----
// A handler that consumes stack values checks first that the running frame holds them: below the
// frame's marker lie the caller's frame and values (or the base frame), never operands.
inline bool VM_StackHolds(const VMContext* context, const uint8_t* sp, int64_t bytes) {
    return reinterpret_cast<const uint8_t*>(context->frame) - sp >= bytes;
}
// The bytes a two-operand instruction consumes (type1's slot on top, type2's below it).
inline int64_t VM_OperandBytes(uint32_t word) {
    return int64_t(vm::StackSlotSize(vm::WordType1(word))) + vm::StackSlotSize(vm::WordType2(word));
}
// Raises "Value stack underflow" and ends the run; returns sp unchanged (errors may be suppressed).
uint8_t* VM_StackUnderflow(VMContext* context, uint8_t* sp);

// ---- program counter ----
// Jumps to a byte offset of the running code (see the convention above).
void VM_BranchTo(VMContext* context, int32_t target);
// Makes the loop leave at its next test.
void VM_EndRun(VMContext* context);

// The register form's run keeps no locals struct: while it hands an access of a local's array to
// the access's handler, the local's slot in its window is that local's cell (`distance`: from the
// value-stack block's end, which stays put when the block grows). The handlers' local lookups take
// it when the context has no locals struct, `frame` is the frame in hand and `id` the local's.
struct VMRegisterLocalCell {
    VMContext* context = nullptr;
    VMFrame* frame = nullptr;
    int64_t distance = 0;
    int32_t id = -1;
};
extern VMRegisterLocalCell g_VMRegisterLocalCell;
// The cell above for local `id` of `context`'s frame in hand, or null.
RValue* VM_RegisterLocalCell(VMContext* context, int32_t id);
