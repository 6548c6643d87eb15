// The breakpoint table: the list the debugger sends (command 9), each entry's address, condition
// and the instruction word it covers, and the patching of break words into the game's bytecode.
//
// Addresses come from the peer. An entry is only ever made for an address that names the start of
// an instruction inside the bytecode of a code entry of the loaded game (its wire address plus a
// 4-byte-aligned offset); anything else is ignored and nothing is written anywhere.
//
// A word must hold the break word only while its entry is used, or the game would stop there for
// good. So the table is only ever changed on clean bytecode: every change (set, remove, reset)
// first puts all saved words back and, when the words were in, writes the break words again after
// it. A set then always saves the instruction itself, even for an address already patched (by the
// same address, or by another wire address over the same bytes).
//
// Every buffer over a word is prepared before its first break word goes in: the offset map and
// the handler records are built from the bytes, and must be built from the instructions, not from
// a break word standing over an instruction with an operand.
#include <cstring>
#include <vector>

#include "debug/Debug.h"
#include "debug/server/DebugServer.h"
#include "debug/server/ReceivedCode.h"
#include "vm/Code_Main.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Frames.h"
#include "world/GameHeader.h"

BreakpointState g_Breakpoints;

namespace {

constexpr uint64_t kFreeAddress = 0xFFFFFFFFu;

struct BreakpointEntry {
    uint64_t address = kFreeAddress;
    uint32_t savedWord = 0;
    uint8_t* word = nullptr;  // where the address lies in the bytecode
    std::vector<uint8_t> condition;
    bool Used() const { return address != kFreeAddress; }
    void Free() {
        address = kFreeAddress;
        savedWord = 0;
        word = nullptr;
        condition.clear();
    }
};
BreakpointEntry s_table[kBreakpointCount];
// The break words are in the bytecode (from an apply until the next restore).
bool s_patched = false;

inline uint32_t ReadWord(const uint8_t* at) {
    uint32_t w;
    std::memcpy(&w, at, 4);
    return w;
}
inline void WriteWord(uint8_t* at, uint32_t w) {
    // The game's data may have been let go (the end of the run) while entries remain: only
    // words still inside the loaded image are written.
    if (Code_InImage(at)) std::memcpy(at, &w, 4);
}

bool Covers(const VMBuffer* buffer, const uint8_t* word) {
    return buffer && buffer->m_code && word >= buffer->m_code && word + 4 <= buffer->m_code + buffer->m_size;
}

// The instruction word an address names, or null: the code entry with the address's code index,
// its bytecode inside the game's image, and an instruction starting at the offset.
uint8_t* ResolveAddress(uint64_t address) {
    const uint64_t index = (address >> 32) - 1;
    const uint64_t offset = address & 0xFFFFFFFFu;
    if ((address >> 32) == 0 || index > 0x7FFFFFFFu || (offset & 3) != 0) return nullptr;
    const CCode* code = Code_ListHead();
    while (code && !(code->m_codeIndex == int32_t(index) && code->m_buffer && code->m_buffer->m_code)) code = code->m_next;
    if (!code) return nullptr;
    VMBuffer* buffer = code->m_buffer;
    if (offset + 4 > uint64_t(uint32_t(buffer->m_size))) return nullptr;
    uint8_t* word = buffer->m_code + offset;
    if (!Code_InImage(word) || !Code_InImage(word + 3)) return nullptr;
    buffer->Prepare();
    if (!buffer->m_offsetMap || buffer->m_offsetMap[offset >> 2] < 0) return nullptr;
    // Other entries over the same bytes get their prepared forms now, while the bytes are clean.
    for (const CCode* c = Code_ListHead(); c; c = c->m_next)
        if (Covers(c->m_buffer, word)) c->m_buffer->Prepare();
    return word;
}

BreakpointEntry* FindAddress(uint64_t address) {
    for (BreakpointEntry& e : s_table)
        if (e.address == address) return &e;
    return nullptr;
}

// Runs a change of the table on clean bytecode, and puts the break words back in after it when
// they were in before.
template <typename F>
void OnCleanCode(F change) {
    const bool wasPatched = s_patched;
    if (wasPatched) Breakpoints_RestoreCode();
    change();
    if (wasPatched) Breakpoints_Apply();
}

}  // namespace

void Breakpoints_InitTable() {
    for (BreakpointEntry& e : s_table) e.Free();
    s_patched = false;
    g_Breakpoints = BreakpointState{};
    VMDebugPollCounter = 0;
}

void Breakpoints_Reset() {
    Breakpoints_RestoreCode();
    for (BreakpointEntry& e : s_table) e.Free();
}

void Breakpoint_Set(uint64_t address, const uint8_t* condition, uint32_t length) {
    OnCleanCode([&] {
        if (FindAddress(address)) return;  // the first entry keeps its condition
        BreakpointEntry* free = FindAddress(kFreeAddress);
        if (!free) return;  // a full table drops the request
        uint8_t* word = ResolveAddress(address);
        if (!word) return;
        free->address = address;
        free->word = word;
        free->savedWord = ReadWord(word);
        free->condition.assign(condition, condition + length);
    });
}

void Breakpoint_Remove(uint64_t address) {
    OnCleanCode([&] {
        if (BreakpointEntry* e = FindAddress(address)) e->Free();
    });
}

void Breakpoints_RestoreCode() {
    for (const BreakpointEntry& e : s_table)
        if (e.Used()) WriteWord(e.word, e.savedWord);
    s_patched = false;
}

void Breakpoints_Apply() {
    if (g_Breakpoints.suspended) return;
    for (const BreakpointEntry& e : s_table)
        if (e.Used()) WriteWord(e.word, kBreakWord);
    s_patched = true;
}

void Breakpoints_ReapplyAfterRestart() {
    if (!g_DebuggerState.current || !g_Breakpoints.suspended) return;
    g_Breakpoints.suspended = false;
    Breakpoints_Apply();
}

void Breakpoints_SuspendForRestart() {
    g_Breakpoints.suspended = true;
    Breakpoints_RestoreCode();
}

void Debug_SetBreakpoints(DebugRequest& request) {
    g_Breakpoints.received = true;
    const bool newer = g_GameHeader.newerFormat;
    const uint32_t n = request.U32();
    OnCleanCode([&] {
        for (uint32_t i = 0; i < n && request.Remaining() > 0; ++i) {
            const uint64_t address = request.U64();
            const uint32_t enabled = request.U32();
            uint32_t length = newer ? request.U32() : 0;
            if (length > uint32_t(request.Remaining())) length = uint32_t(request.Remaining());
            const uint8_t* condition = request.Bytes() + request.Position();
            request.Skip(length);
            if (enabled) Breakpoint_Set(address, condition, length);
            else Breakpoint_Remove(address);
        }
    });
}

int32_t Breakpoints_UsedCount() {
    int32_t n = 0;
    for (const BreakpointEntry& e : s_table) n += e.Used();
    return n;
}

bool Breakpoints_Has(uint64_t address) { return address != kFreeAddress && FindAddress(address); }

bool Breakpoints_Patched() { return s_patched; }

const std::vector<uint8_t>* Breakpoints_ConditionAt(const uint8_t* word) {
    for (const BreakpointEntry& e : s_table)
        if (e.Used() && e.word == word) return &e.condition;
    return nullptr;
}

void Breakpoints_InstallHooks() {
    VMBreakpointHooks& hooks = g_VMBreakpointHooks;
    hooks.newerFormat = [] { return g_GameHeader.newerFormat; };
    hooks.find = [](const uint8_t* address, bool* hasCondition) {
        const std::vector<uint8_t>* condition = Breakpoints_ConditionAt(address);
        if (hasCondition) *hasCondition = condition && !condition->empty();
        return condition != nullptr;
    };
    // The condition's bytes are read into a private copy before anything runs, so a request served
    // while it runs may change the table.
    hooks.evaluateCondition = [](const uint8_t* address) {
        const std::vector<uint8_t>* condition = Breakpoints_ConditionAt(address);
        return condition ? Debug_EvaluateReceivedCode(condition->data(), int32_t(condition->size())) : 1.0;
    };
    hooks.suspendProfiling = [] { Profiler_Suspend(true); };
    hooks.restoreWords = Breakpoints_RestoreCode;
    hooks.insertWords = Breakpoints_Apply;
    hooks.suspended = [] { return g_Breakpoints.suspended; };
    hooks.debuggerExists = [] { return g_DebuggerState.current != nullptr; };
    hooks.waitWhilePaused = [] { Debugger_WaitWhilePaused(); };
}
