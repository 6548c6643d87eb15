// The breakpoint table as far as the server keeps it: the list the debugger sends (command 9)
// with each entry's address and condition, the "received" mark that ends the start-up wait, and
// the restart's suspension. Writing break words into the bytecode, the break handler and its
// conditions are the stepping work's; until it lands no word is patched.
#include <cstring>
#include <vector>

#include "debug/server/DebugServer.h"
#include "world/GameHeader.h"

BreakpointState g_Breakpoints;

namespace {

constexpr int32_t kBreakpointCount = 256;
constexpr uint64_t kFreeAddress = 0xFFFFFFFFu;

struct BreakpointEntry {
    uint64_t address = kFreeAddress;
    std::vector<uint8_t> condition;
};
BreakpointEntry s_table[kBreakpointCount];

void Set(uint64_t address, const uint8_t* condition, uint32_t length) {
    BreakpointEntry* free = nullptr;
    for (BreakpointEntry& e : s_table) {
        if (e.address == address) return;  // the first entry keeps its condition
        if (!free && e.address == kFreeAddress) free = &e;
    }
    if (!free) return;  // a full table drops the request
    free->address = address;
    free->condition.assign(condition, condition + length);
}

void Remove(uint64_t address) {
    for (BreakpointEntry& e : s_table) {
        if (e.address != address) continue;
        e.address = kFreeAddress;
        e.condition.clear();
    }
}

}  // namespace

void Breakpoints_InitTable() {
    for (BreakpointEntry& e : s_table) {
        e.address = kFreeAddress;
        e.condition.clear();
    }
    g_Breakpoints = BreakpointState{};
}

void Breakpoints_Reset() {
    for (BreakpointEntry& e : s_table) {
        e.address = kFreeAddress;
        e.condition.clear();
    }
}

void Breakpoints_ReapplyAfterRestart() {
    if (g_DebuggerState.current && g_Breakpoints.suspended) g_Breakpoints.suspended = false;
}

void Debug_SetBreakpoints(DebugRequest& request) {
    g_Breakpoints.received = true;
    const bool newer = g_GameHeader.newerFormat;
    const uint32_t n = request.U32();
    for (uint32_t i = 0; i < n && request.Remaining() > 0; ++i) {
        const uint64_t address = request.U64();
        const uint32_t enabled = request.U32();
        uint32_t length = newer ? request.U32() : 0;
        if (length > uint32_t(request.Remaining())) length = uint32_t(request.Remaining());
        const uint8_t* condition = request.Bytes() + request.Position();
        request.Skip(length);
        if (enabled) Set(address, condition, length);
        else Remove(address);
    }
}

int32_t Breakpoints_UsedCount() {
    int32_t n = 0;
    for (const BreakpointEntry& e : s_table) n += e.address != kFreeAddress;
    return n;
}

bool Breakpoints_Has(uint64_t address) {
    for (const BreakpointEntry& e : s_table)
        if (e.address == address) return true;
    return false;
}
