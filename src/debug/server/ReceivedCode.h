// Code that a connected debugger sends to run inside the game: the expressions of its watches
// (command 10) and the conditions of its breakpoints (command 9). The tool compiles them against
// names only; the player resolves the names, checks the code and runs it on the running game.
//
// The format: a name (u32 n, n bytes; unused), u32 L and L bytes of bytecode, u32 V variable
// names {name, u32 r, r x {u32 scope kind, u32 offset}}, u32 F function names {name, u32 r,
// r x u32 offset}, u32 S strings, u32 R string references (u32 offset each); every name and
// string is {u32 n, n bytes}.
//
// Before anything runs, the code is checked on a private copy: every fix-up lies inside the
// bytecode, every name resolves, every string index lies inside the sent table, each instruction
// and its operand end inside the code, branches land on an instruction of it (or its end), and
// no debugger-break word is in it; once resolved, the slot kinds its instructions name must
// agree along every path (vmlayout::SlotsAgree: the machine trusts them), and each way out must
// leave a whole value on top for the result, or nothing. Code that fails is "Unable to evaluate"
// and nothing is run or written. The peer's bytes are never patched in place.
//
// A run leaves the machine as it found it: current context, argument registers, value-stack
// pool, try and unwind state, error flags, error display and step request are the same after as
// before. Runtime errors inside never leave it. It may run on the main thread or on the debugger's
// keep-alive thread while the main thread waits in a modal dialog.
//
// Evaluating a breakpoint condition (the break handler's hook): hand over the condition bytes
// exactly as the breakpoint request carried them (no watch id before them):
//     const bool stop = Debug_ConditionStops(bytes, size);
// or, with the break handler's own flag discipline:
//     PendingErrorFlag = false;
//     const double v = Debug_EvaluateReceivedCode(bytes, size);
//     const bool stop = PendingErrorFlag || v > 0.5;
//     PendingErrorFlag = false;
// A condition that raises, or that fails the checks, stops; 0.5 does not, 0.6 does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RValue;
class DebugRequest;
class DebugReply;

// Where a function reference's id goes: at its offset in a watch, 4 bytes further in a condition.
enum class ReceivedCodeUse { kWatch, kCondition };

struct ReceivedCode {
    struct VariableUse {
        uint32_t scopeKind;
        uint32_t offset;
    };
    struct Variable {
        std::string name;
        std::vector<VariableUse> uses;
    };
    struct Function {
        std::string name;
        std::vector<uint32_t> offsets;
    };
    std::vector<uint8_t> bytecode;
    std::vector<Variable> variables;
    std::vector<Function> functions;
    std::vector<std::string> strings;
    std::vector<uint32_t> stringRefs;
};

// Reads one received code from the request; false when the request ends inside it (or a count
// promises more than it holds), and the request is then read to its end.
bool ReceivedCode_Read(DebugRequest& request, ReceivedCode* out);

// Runs the code on the running game and leaves its result in `result` (a fresh value the caller
// releases): the string "Unable to evaluate" when it fails the checks or raised an error. Returns
// false exactly then.
bool Debug_EvaluateWatch(const ReceivedCode& code, ReceivedCodeUse use, RValue* result);

// A breakpoint condition: the result's payload as a number (numbers, bools and integers by value,
// other kinds their 64-bit payload read as a double). When the condition raised or failed the
// checks, PendingErrorFlag is left set and 0 is returned.
double Debug_EvaluateReceivedCode(const uint8_t* bytes, int32_t size);
// Whether a break with this condition stops: it raised, failed the checks, or gave more than 0.5.
// PendingErrorFlag is as it was before the call.
bool Debug_ConditionStops(const uint8_t* bytes, int32_t size);

// Command 10: u32 n, n x {u32 watch id, received code}; reply u32 n, n x {u32 id, value}.
void Debug_WriteWatches(DebugReply& reply, DebugRequest& request);

// Forgets the instance received code runs as while no script runs (the collector's reset frees
// it with every other object); the next run makes one.
void ReceivedCode_ResetState();
