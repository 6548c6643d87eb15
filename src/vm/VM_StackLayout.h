// What the value stack holds, worked out from the instructions: the machine never tags its slots
// (a slot is what the instruction using it names), so the kinds of the slots at an instruction are
// found by walking the code from its start with each instruction's stack effect, every branch
// target seeing the same stack from every side. Used on the error path only: an error that ends a
// run releases what its stack holds (VMStack_ReleaseAfterError). Instructions whose effect the walk
// does not know end it without an answer; the release then leaves that stretch alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VMBuffer;
struct VMContext;
struct VMFrame;

namespace vmlayout {

// Slot kinds, oldest first in a layout: whole values (16 bytes), element references (16: a value
// the element accesses take), string pointers holding a reference (8), doubles and int64s (8),
// int32s, bools and floats (4), and with-blocks' frames (24, 32 or 40 bytes: the frame itself
// says which).
enum Slot : char {
    kValue = 'v',
    kReference = 'r',
    kString = 's',
    kDouble = 'd',
    kInt64 = 'l',
    kInt32 = 'i',
    kBool = 'b',
    kFloat = 'f',
    kWith = 'w',
};

// The slot of a data type as a typed instruction pushes it; 0 for types with no slot here.
char SlotOfType(uint32_t type);

// One instruction applied to `stack`. False when its effect is not known here (or the slots it
// takes are not of the kinds it names); `*dead` when it cannot go on (it raises, or takes more
// than the stack holds: the machine raises there). `*consumed`: the slots it takes from the top;
// `*branch`: its branch target (a byte offset from the code's origin), or -1; `*falls`: whether the
// next instruction follows it. The bytecode fuzz target checks its inputs with this walk too.
struct Step {
    int32_t consumed = 0;
    int64_t branch = -1;
    bool falls = true;
    bool dead = false;
    // The branch target sees the with-block frame the instruction takes still there (popenv's
    // jump back to the block's start).
    bool branchKeepsWith = false;
};
bool ApplyInstruction(uint32_t word, const uint8_t* operand, int32_t position, std::vector<char>& stack, Step* step);

// Code whose instructions can run on the machine as they name their slots: the machine never checks
// a slot's kind (a value slot holds a value, a string slot a string pointer, as the compiler
// guarantees), only the stack's depth, so code from outside (a debugger's, or any not made by the
// tool) runs only when this holds. Each instruction's stack effect is the walk above, in a linear
// pass so that code reached only through a try block's catch offset is checked too; every branch
// target must see the same slots from every side. False too for an instruction the walk does not
// know, a with-block over an instance number the pass cannot see (pushed other than by pushi, or
// -9, which takes a value besides) and popenv's break form (which unwinds by content). Code that
// takes more than its stack holds passes: the machine raises there.
bool SlotsAgree(const uint8_t* code, size_t size);
// SlotsAgree, and every way out of the code leaves a whole value on top of what it holds, or
// nothing: the machine takes the top 16 bytes for the run's result. Code from outside whose
// result is read (a debugger's watch) runs only when this holds.
bool SlotsAgreeWithValueResults(const uint8_t* code, size_t size);

// The slots of each way out of the code run from `start` (falling off its end, ret, exit).
bool EndLayouts(const uint8_t* code, int32_t size, int32_t start, std::vector<std::vector<char>>* ends);

// The slots before the instruction at `target` (or, with `afterCall`, before the instruction that
// ends at `target`) of `buffer`'s code run from `start`; the instruction's word in `*word` and the
// slots it takes in `*consumed`. False when the walk cannot tell. The walks are kept with the
// buffer (its bytes never change): the first question about a start walks the code, later ones
// look the answer up. `*layout` is the kept walk's: valid until the next question about the
// buffer.
bool LayoutAtIn(VMBuffer* buffer, int32_t start, int32_t target, bool afterCall, const std::vector<char>** layout,
                uint32_t* word, int32_t* consumed);
// Frees what LayoutAtIn kept with a buffer (its m_layoutWalks).
void FreeWalks(void* walks);

}  // namespace vmlayout

// An error is ending the run of `context` (the exception passes its scope): releases the values
// its stack holds, level by level from the innermost frame (each level's slots as the walk finds
// them, checked against the memory they must fill exactly; a level that does not check out is
// left alone) and the argument slots of every frame above the base one.
void VMStack_ReleaseAfterError(VMContext* context);

// An exception is to resume in `context` at the handler of `handlerFrame` with the stack at
// `resumeAt` (null: it passes the run, which is left at its base frame): releases what the levels
// from the innermost frame down to there hold, as above. `callHolds`: the instruction being run,
// if a call, still holds its operands (an error left its handler at once); false when the call
// lets go of them itself once it sees the unwind pending (a throw from inside it).
void VMStack_ReleaseUnwound(VMContext* context, const VMFrame* handlerFrame, const uint8_t* resumeAt, bool callHolds);

// A run that finished with more on its stack (from `sp` up to its base frame) than the result
// taken from its top (`taken` bytes: 16 or 0): releases the rest, when exactly one of the code's
// ways out fits the stack. Compiled code leaves nothing behind; other code may.
void VMStack_ReleaseLeftovers(VMContext* context, uint8_t* sp, int32_t taken);

// The run's own code reached an exit (its own level, no frame to pop) with with-blocks' frames on
// top of its stack, as code that leaves a block without popenv's break form does: each is left as
// that break leaves it (a list freed, self and other back), innermost first, so that the run ends
// with what lay below them and never takes a frame's words for its result. Returns the stack past
// them (`sp` itself when none lies there or the walk cannot tell the exit's slots).
uint8_t* VMStack_LeaveWithFramesAtExit(VMContext* context, uint8_t* sp);

// A called script's code leaves its frame by a return or an exit (the instruction at `position`,
// its operands from `sp` up) with with-blocks' frames still on its stack: each list they hold is
// freed, as popenv's break form would free it (self and other come back with the frame's pop).
// Nothing is done when the walk cannot tell the level's slots. The frame's withState says whether
// a block was ever entered in it; only then is this worth asking.
void VMStack_LeaveWithFramesAtReturn(VMContext* context, uint8_t* sp, int32_t position);
