// show_debug_overlay and debug_event: the debugging aids a game's authors call. The overlay's
// switch is bit 2 of its flags word; debug_event answers a fresh struct and acts on the first
// command its text starts with (each compared over its own length, so "VMTraceOnce" still turns
// the trace on): the memory report, the machine's and the collector's switches, the console's
// copy to standard error, the break into a native debugger, and the count of every resource kind.
// Whatever the text, a debug build of a newer-format game also hands it to the debugger, as data.
// The "Misc.." family registers both (Function_Misc.cpp). Main thread only.
#include <cstdio>
#include <cstring>

#include "audio/Audio_Emitter.h"
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "debug/Debug.h"
#include "debug/DebugOverlay.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Handles.h"
#include "gfx/Font.h"
#include "gfx/GR_Surface.h"
#include "motion/MotionGrid.h"
#include "motion/Particle_Main.h"
#include "motion/Path_Registry.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_Registry.h"
#include "runtime/GC.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "sprites/Sprite_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Frames.h"
#include "world/GameHeader.h"
#include "world/TimeLine.h"

namespace {

constexpr uint32_t kMemberFlags = RVFLAG_ENUMERABLE | RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE;

void KeepTotal(void* user, const char*, int64_t bytes) { *static_cast<int64_t*>(user) = bytes; }

void DumpMemory(KQObjectBase* report) {
    // The report runs under the allocator's lock: the member is added after it is let go.
    int64_t used = 0;
    MemReportTotal(KeepTotal, &used);
    if (report) report->AddInt64("totalUsed", used, kMemberFlags);
}

void SurfaceSeen(const Surface&, void* user) { ++*static_cast<int32_t*>(user); }

// One "<label>: %d" line of the resource report, and its members (the slot count as "...MaxIndex").
void CountLine(KQObjectBase* report, const char* label, int32_t count, const char* member = nullptr,
               int32_t slots = 0) {
    g_DebugConsole->Output("%s: %d\n", label, count);
    if (!report || !member) return;
    char name[64];
    std::snprintf(name, sizeof name, "%sCount", member);
    report->AddReal(name, count, kMemberFlags);
    std::snprintf(name, sizeof name, "%sMaxIndex", member);
    report->AddReal(name, slots, kMemberFlags);
}

void ResourceCounts(KQObjectBase* report) {
    g_DebugConsole->Output("Resource Counts\n");
    int32_t slots = 0, count = 0;
    count = DsList_CountLive(&slots);
    CountLine(report, "DS Lists", count, "list", slots);
    count = DsMap_CountLive(&slots);
    CountLine(report, "DS Maps", count, "map", slots);
    count = DsQueue_CountLive(&slots);
    CountLine(report, "DS Queues", count, "queue", slots);
    count = DsGrid_CountLive(&slots);
    CountLine(report, "DS Grids", count, "grid", slots);
    count = DsPriority_CountLive(&slots);
    CountLine(report, "DS Priority", count, "priority", slots);
    count = DsStack_CountLive(&slots);
    CountLine(report, "DS Stacks", count, "stack", slots);
    count = MPGrid_Count(&slots);
    CountLine(report, "MP Grids", count, "mpGrid", slots);
    if (g_CurrentRoom) CountLine(report, "Instances", g_CurrentRoom->active.count);
    CountLine(report, "Sprites", Sprite_CountExisting());
    int32_t surfaces = 0;
    GR_Surface_ForEach(SurfaceSeen, &surfaces);
    CountLine(report, "Surfaces", surfaces);
    CountLine(report, "Paths", PathTable_Count());
    count = CountBuffers(&slots);
    CountLine(report, "Buffers", count, "buffer", slots);
    CountLine(report, "Fonts", Font_CountExisting());
    CountLine(report, "Rooms", Room_CountExisting());
    CountLine(report, "Timelines", TimeLine_CountExisting());
    CountLine(report, "Audio Emitters", Audio_CountEmitters());
    CountLine(report, "Particle Systems", ParticleSystem_CountLive());
    CountLine(report, "Particle Types", ParticleType_CountLive());
    CountLine(report, "Particle Emitters", ParticleEmitter_CountLive());
}

struct Command {
    const char* text;
    size_t compared;
    void (*act)(KQObjectBase* report);
};

// In the order they are tried; the first whose characters match acts.
const Command kCommands[] = {
    {"DumpMemory", 6, DumpMemory},
    {"VMTraceOn", 9, [](KQObjectBase*) { VMTraceInstructions = true; }},
    {"VMTraceOff", 10, [](KQObjectBase*) { VMTraceInstructions = false; }},
    {"VMBadRefsIgnore", 15, [](KQObjectBase*) { BadReferencesIgnored = true; }},
    {"VMBadRefsCrash", 14, [](KQObjectBase*) { BadReferencesIgnored = false; }},
    {"MultithreadGCOn", 15, [](KQObjectBase*) { GCSetMultithreaded(true); }},
    {"MultithreadGCOff", 15, [](KQObjectBase*) { GCSetMultithreaded(false); }},
    {"OutputDebugOn", 13, [](KQObjectBase*) { Console_Settings().outputDebugString = true; }},
    {"OutputDebugOff", 14, [](KQObjectBase*) { Console_Settings().outputDebugString = false; }},
    {"BreakOnError", 12, [](KQObjectBase*) { g_BreakOnError = true; }},
    {"ResourceCounts", 14, ResourceCounts},
};

}  // namespace

BUILTIN(F_ShowDebugOverlay) {
    if (ParamFlag(args, argc, 0)) g_DebugOverlayFlags |= kDebugOverlayBars;
    else g_DebugOverlayFlags &= ~kDebugOverlayBars;
}

BUILTIN(F_DebugEvent) {
    const char* text = ParamText(args, argc, 0);
    RValue_Free(&result);
    InitStructValue(&result);
    if (!text) text = "";
    for (const Command& command : kCommands) {
        if (std::strncmp(text, command.text, command.compared) != 0) continue;
        command.act(result.pObj);
        break;
    }
    if (g_GameHeader.newerFormat && g_GameHeader.debugDisabled == 0) Debug_AddMessage(1, "%s", text);
}
