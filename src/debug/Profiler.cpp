/*
 * Measures nested scopes into a call tree and reports it as a binary block for the debugger or as
 * a text file of averages. Profiler_BeginFrame sets g_ProfilerEnabled for the frame; a push then
 * moves `current` down to a child node, and a pop adds the elapsed time and moves back up.
 * Profiler_EndFrame totals the frame and, by the mode chosen in Profiler_Init, stores a per-frame
 * record or writes the file when its period is over. The time pushes take themselves is summed in
 * `overhead` and left out of the scopes' times. Profiler_Init has to run first, as it creates the
 * root node.
 */
#include "debug/Profiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "debug/Debug.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/OsInfo.h"
#include "platform/Timing.h"

uint8_t g_ProfilerEnabled = 0;

namespace {

const char* const kStageNames[] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

const char* const kPlatformNames[] = {"Win32",   "MacOSX", "PSP",    "iOS",          "Android",        "Symbian",
                                      "Linux",   "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS",
                                      "PSVita",  "BB10",   "PS4",    "XboxOne",      "PS3",            "Xbox360",
                                      "Windows UWP"};

// A node's key holds the kind in its top 4 bits and the id in the lower 28.
constexpr uint32_t kIdMask = 0x0FFFFFFF;
constexpr size_t kFrameRecordReserve = 32768;

struct ScopeEntry {
    uint32_t kind;
    uint32_t id;
    int32_t node;
    int64_t start;
};

// Children form a list linked by index into `nodes`, with -1 as its end; indices stay good when
// the vector grows and moves. Times are microseconds and include the children's.
struct ProfilerNode {
    uint32_t key;
    uint64_t count;
    uint64_t total;
    int32_t firstChild;
    int32_t nextSibling;
    int32_t frameTime;
};

struct Profiler {
    int64_t overhead = 0;
    int64_t handedOverhead = 0;  // the previous frame's, for the main loop's idle wait
    std::vector<ScopeEntry> stack;
    std::vector<ProfilerNode> nodes;
    bool initialised = false;
    bool wanted = false;
    bool suspended = false;
    bool inFrame = false;
    bool recording = false;
    bool dumping = false;
    std::string dumpFile;
    int64_t lastDumpTime = 0;
    bool codeNamesBuilt = false;
    std::map<int32_t, std::string> codeNames;
    int32_t dumpPeriod = 0;
    int32_t frameCount = 0;
    int32_t builtinCount = 0;
    int32_t codeCount = 0;
    // 0 when the last frame was not profiled, so that no interval is counted across the gap.
    int64_t frameBegin = 0;
    int64_t frameTimeTotal = 0;
    int64_t intervalTotal = 0;
    int64_t stepBegin = 0;
    int64_t stepTimeTotal = 0;
    int64_t lastStepTime = 0;
    int32_t current = 0;
    std::vector<int32_t> frameRecords;
};

Profiler s_profiler;
ProfilerHost s_host{};
int64_t (*s_clock)() = nullptr;

int64_t Now() { return s_clock ? s_clock() : TimeMicroseconds(); }

// Node 0 is the root that stands for no scope; a tree of size 1 is therefore empty.
void AddRoot() {
    s_profiler.nodes.clear();
    s_profiler.nodes.reserve(128);
    s_profiler.nodes.push_back(ProfilerNode{0, 0, 0, -1, -1, 0});
    s_profiler.current = 0;
}

template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
    const size_t at = out.size();
    out.resize(at + sizeof value);
    std::memcpy(out.data() + at, &value, sizeof value);
}

// Kind 2 with id 345 becomes 200345.
int32_t WireKey(uint32_t key) { return int32_t((key >> 28) * 100000 + (key & kIdMask)); }

const char* CodeName(int32_t index) {
    auto found = s_profiler.codeNames.find(index);
    return found == s_profiler.codeNames.end() || found->second.empty() ? "<?>" : found->second.c_str();
}

void BuildCodeNames() {
    if (s_profiler.codeNamesBuilt) return;
    s_profiler.codeNamesBuilt = true;
    const int32_t count = s_host.codeCount ? s_host.codeCount() : 0;
    for (int32_t i = 0; i < count && s_host.codeAt; ++i) {
        int32_t index = -1;
        const char* name = nullptr;
        if (s_host.codeAt(i, &index, &name) && index >= 0 && name) s_profiler.codeNames[index] = name;
    }
}

std::string NodeName(uint32_t key) {
    const uint32_t kind = key >> 28;
    const int32_t id = int32_t(key & kIdMask);
    if (kind == uint32_t(kProfileKindStage)) {
        const char* stage = id >= 0 && size_t(id) < std::size(kStageNames) ? kStageNames[id] : "?";
        return std::string("[") + stage + "]";
    }
    if (kind == uint32_t(kProfileKindCode)) return CodeName(id);
    if (kind == uint32_t(kProfileKindBuiltin) && id < s_profiler.builtinCount && s_host.builtinName) {
        const char* name = s_host.builtinName(id);
        return name ? name : "<?>";
    }
    return "<?>";
}

}  // namespace

ProfilerHost& Profiler_Host() { return s_host; }
void Profiler_SetClock(int64_t (*now)()) { s_clock = now; }

const char* Profiler_PlatformName(int32_t osType) {
    return osType >= 0 && size_t(osType) < std::size(kPlatformNames) ? kPlatformNames[osType] : "?";
}

void Profiler_Init(const char* dumpFile, int32_t periodSeconds) {
    Profiler& p = s_profiler;
    p = Profiler{};
    p.initialised = true;
    p.dumping = dumpFile && dumpFile[0];
    // Dumping wins over recording, so the two modes never run together.
    p.recording = !p.dumping && s_host.newerFormat && s_host.newerFormat();
    p.dumpPeriod = periodSeconds;
    p.stack.reserve(10);
    p.builtinCount = s_host.builtinCount ? s_host.builtinCount() : 0;
    p.codeCount = s_host.codeCount ? s_host.codeCount() : 0;
    g_ProfilerEnabled = 0;
    AddRoot();
    if (p.recording) p.frameRecords.reserve(kFrameRecordReserve);
    if (p.dumping) {
        p.wanted = true;
        // A bare file name goes to the save area; a name with a directory is used as it is.
        if (!std::strchr(dumpFile, '/') && !std::strchr(dumpFile, '\\')) {
            char path[1024];
            if (ResolveSavePath(path, sizeof path, dumpFile) == 0 && path[0]) {
                p.dumpFile = path;
                return;
            }
        }
        p.dumpFile = dumpFile;
    }
}

// Switching off acts at once, switching on only at the next Profiler_BeginFrame, so measuring
// starts at a frame's beginning with an empty stack.
void Profiler_Enable(bool wanted) {
    s_profiler.wanted = wanted;
    if (!wanted) g_ProfilerEnabled = 0;
}

void Profiler_Suspend(bool suspended) {
    s_profiler.suspended = suspended;
    if (suspended) g_ProfilerEnabled = 0;
}

void Profiler_BeginFrame() {
    Profiler& p = s_profiler;
    if (!p.initialised || !p.wanted || p.suspended) {
        g_ProfilerEnabled = 0;
        p.frameBegin = 0;
        return;
    }
    g_ProfilerEnabled = 1;
    p.inFrame = true;
    p.handedOverhead = p.overhead;
    p.overhead = 0;
    p.stack.clear();
    p.current = 0;
    const int64_t now = Now();
    // Measured from begin to begin, so unlike frameTimeTotal it holds the profiler's own time and
    // the time between frames.
    if (p.frameBegin != 0) p.intervalTotal += now - p.frameBegin;
    p.frameBegin = now;
}

// Looks only among the children of `current`, so one scope reached from two parents gets two
// nodes. New nodes go at the end of the list, in the order first seen.
int32_t Profiler_FindOrAddNode(int32_t kind, int32_t id) {
    Profiler& p = s_profiler;
    const uint32_t key = uint32_t(kind) << 28 | (uint32_t(id) & kIdMask);
    int32_t last = -1;
    for (int32_t child = p.nodes[size_t(p.current)].firstChild; child >= 0; child = p.nodes[size_t(child)].nextSibling) {
        if (p.nodes[size_t(child)].key == key) return child;
        last = child;
    }
    const int32_t index = int32_t(p.nodes.size());
    p.nodes.push_back(ProfilerNode{key, 0, 0, -1, -1, 0});
    if (last < 0)
        p.nodes[size_t(p.current)].firstChild = index;
    else
        p.nodes[size_t(last)].nextSibling = index;
    return index;
}

void Profiler_PushScope(int32_t kind, int32_t id) {
    Profiler& p = s_profiler;
    const int64_t t0 = Now();
    const int32_t node = Profiler_FindOrAddNode(kind, id);
    p.current = node;
    p.stack.push_back(ScopeEntry{uint32_t(kind), uint32_t(id), node, 0});
    const int64_t t1 = Now();
    p.overhead += t1 - t0;
    // Both ends have the overhead so far subtracted, which cancels what came before and removes
    // what inner pushes add. An outer push from 100 to 103 sets overhead 3 and start 100; an inner
    // one from 110 to 114 sets 7 and 107. Popping at 120 gives 120 - 7 - 107 = 6, and the outer
    // pop at 130 gives 130 - 7 - 100 = 23, the 27 that passed less the inner push's 4.
    p.stack.back().start = t1 - p.overhead;
}

void Profiler_PopScope() {
    Profiler& p = s_profiler;
    // Can happen when the matching push came before the stack was cleared or while profiling was
    // off.
    if (p.stack.empty()) return;
    const ScopeEntry top = p.stack.back();
    p.stack.pop_back();
    const int32_t elapsed = int32_t(Now() - p.overhead - top.start);
    ProfilerNode& node = p.nodes[size_t(top.node)];
    node.count += 1;
    node.total += uint64_t(int64_t(elapsed));
    node.frameTime += elapsed;
    p.current = p.stack.empty() ? 0 : p.stack.back().node;
}

void Profiler_PushFrame() {
    if (!g_ProfilerEnabled) return;
    Profiler& p = s_profiler;
    // Taken before the push, whose cost then enters `overhead` and drops out again in
    // Profiler_PopFrame.
    p.stepBegin = Now() - p.overhead;
    p.lastStepTime = 0;
    Profiler_PushScope(kProfileKindStage, kProfileStageStep);
}

void Profiler_PopFrame() {
    if (!g_ProfilerEnabled) return;
    Profiler& p = s_profiler;
    Profiler_PopScope();
    const int64_t step = Now() - (p.overhead + p.stepBegin);
    p.stepTimeTotal += step;
    p.lastStepTime = step;
}

void Profiler_EndFrame() {
    Profiler& p = s_profiler;
    // Cleared before the test, or switching off in mid-frame would leave Profiler_WriteStatusBlock
    // answering 0 from then on.
    p.inFrame = false;
    if (!g_ProfilerEnabled) return;
    p.frameCount += 1;
    const int64_t now = Now();
    const int64_t frameTime = now - p.overhead - p.frameBegin;
    p.frameTimeTotal += frameTime;
    // A record is the frame time, the step time and the node count, then three numbers a node if
    // the tree has more than its root.
    if (p.recording) {
        const int32_t n = int32_t(p.nodes.size());
        p.frameRecords.push_back(int32_t(frameTime));
        p.frameRecords.push_back(int32_t(p.lastStepTime));
        p.frameRecords.push_back(n);
        if (n >= 2) {
            for (ProfilerNode& node : p.nodes) {
                p.frameRecords.push_back(WireKey(node.key));
                p.frameRecords.push_back(node.frameTime);
                node.frameTime = 0;
                // The two links share one number, next sibling in the upper half: sibling 5 and no
                // child give 0x0005FFFF.
                p.frameRecords.push_back(int32_t((uint32_t(node.nextSibling) & 0xFFFF) << 16 |
                                                 (uint32_t(node.firstChild) & 0xFFFF)));
            }
        }
    }
    // With a period below 1 no dump is made here; Profiler_DumpAtExit still writes one.
    if (p.dumping && p.dumpPeriod >= 1) {
        if (p.lastDumpTime == 0) {
            p.lastDumpTime = now;
        } else if (now - p.lastDumpTime > int64_t(p.dumpPeriod) * 1000000) {
            Profiler_Dump();
            p.lastDumpTime = now;
        }
    }
}

void Profiler_WriteStatusBlock(std::vector<uint8_t>& out) {
    Profiler& p = s_profiler;
    // The tree can't be cleared below while scopes may be open in it, so a call in mid-frame
    // writes a lone 0 and keeps the data for a later one.
    if (p.inFrame || p.frameCount == 0) {
        Put<int32_t>(out, 0);
        return;
    }
    Put<int32_t>(out, p.frameCount);
    Put<float>(out, float(double(p.frameTimeTotal) / 1000.0));
    Put<float>(out, float(double(p.stepTimeTotal) / 1000.0));
    Put<float>(out, float(double(p.intervalTotal) / 1000.0));
    const int32_t n = int32_t(p.nodes.size());
    Put<int32_t>(out, n);
    if (n >= 2) {
        for (const ProfilerNode& node : p.nodes) {
            Put<uint32_t>(out, uint32_t(WireKey(node.key)));
            Put<uint32_t>(out, uint32_t(node.count));
            Put<uint32_t>(out, uint32_t(node.total));
            Put<int32_t>(out, node.firstChild);
            Put<int32_t>(out, node.nextSibling);
        }
    }
    // No length is written: the records can be told apart by the frame count above and each
    // record's own node count.
    if (p.recording) {
        Put<uint32_t>(out, 1);
        for (int32_t entry : p.frameRecords) Put<int32_t>(out, entry);
        p.frameRecords.clear();
    } else {
        Put<uint32_t>(out, 0);
    }
    p.frameCount = 0;
    p.frameTimeTotal = p.stepTimeTotal = p.intervalTotal = 0;
    p.stack.clear();
    // Each block covers only the time since the last one, so the tree starts over from its root.
    AddRoot();
}

void Profiler_Dump() {
    Profiler& p = s_profiler;
    g_DebugConsole->Output("Dumping profile data to %s\n", p.dumpFile.c_str());
    // Each dump replaces the file, and since nothing is cleared here it covers the earlier frames
    // again along with the new ones.
    FILE* file = std::fopen(p.dumpFile.c_str(), "w");
    if (!file) {
        g_DebugConsole->Output("...FAILED to open file\n");
        return;
    }
    BuildCodeNames();
    struct Entry {
        uint32_t key;
        uint64_t count;
        uint64_t total;
    };
    // The tree's nodes are merged by key, so a scope called from several parents gets one line
    // with its sums. The search starts past the root.
    std::vector<Entry> entries;
    for (size_t i = 1; i < p.nodes.size(); ++i) {
        const ProfilerNode& node = p.nodes[i];
        auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == node.key; });
        if (same == entries.end()) {
            entries.push_back(Entry{node.key, node.count, node.total});
        } else {
            same->count += node.count;
            same->total += node.total;
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.total > b.total; });
    auto line = [file](const char* format, auto... values) {
        char text[1023];
        std::snprintf(text, sizeof text, format, values...);
        std::fprintf(file, "%s\n", text);
    };
    // A dump before any counted frame shows no averages rather than a division by zero.
    const double frames = p.frameCount > 0 ? p.frameCount : 1;
    const double totalMs = double(p.frameTimeTotal) / 1000.0;
    const char* game = s_host.gameFileName ? s_host.gameFileName() : "";
    line("%s (%s)", game ? game : "", Profiler_PlatformName(int32_t(OS_GetType())));
    line("%-30s %d", "Frame Count:", p.frameCount);
    line("%-30s %d", "Frame total ms:", int32_t(totalMs));
    line("%-30s %.2f", "Average frame time(ms):", totalMs / frames);
    line("%-30s %.2f", "Average step time(ms):", double(p.stepTimeTotal) / 1000.0 / frames);
    line("%s", "");
    line("%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Entry& e : entries) {
        // 50,000 us in 100 calls over 10 frames prints 5.000 ms a frame, 0.500 ms a call and
        // 10.000 calls a frame.
        line("%-50s %-12.3f %-12.3f %.3f", NodeName(e.key).c_str(), double(e.total) / frames * 0.001,
             double(e.total) / double(e.count) * 0.001, double(e.count) / frames);
    }
    std::fclose(file);
}

// Has to run before Profiler_Shutdown, which forgets the file name.
void Profiler_DumpAtExit() {
    if (s_profiler.initialised && s_profiler.dumping && !s_profiler.dumpFile.empty()) Profiler_Dump();
}

// The host and the clock lie outside this object and stay.
void Profiler_Shutdown() {
    if (!s_profiler.initialised) return;
    s_profiler = Profiler{};
    g_ProfilerEnabled = 0;
}

bool Profiler_IsProfiling() { return g_ProfilerEnabled != 0; }
int64_t Profiler_OwnTimeThisFrame() { return s_profiler.handedOverhead; }
