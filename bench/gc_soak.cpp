// Collector pauses per frame: the game-like frame of gc_soak/soak.gpa (5,000 temporary structs
// each holding a nested one, 1,000 strings, 200 long-lived items replaced) run by the player's
// interpreter, with the per-frame collector step after it as the game loop does, over live sets
// of 20k, 200k and 1M objects; the same work in Lua 5.4 (gc_soak/soak.lua) in its incremental and
// generational modes, in the same run. Ours: p50/p99/max of the collector step (its main-thread
// time, waits for the collector thread included) and of the whole frame, in wall time, and the
// step's and the script's thread CPU time (what they cost whatever else the machine runs); frames are
// paced to the frame rate (60 by default) as a game's are, so the collector thread works between
// them. Lua: the same figures of the whole frame (its collector works inside the frame), in its
// CPU time. Each run is a process of its own; its peak resident memory is printed. The figure to
// compare is each process's CPU time per frame (ours: every thread's, the collector thread's
// included); the sides take turns over several rounds, and each run's checksum of the live set
// after the frames must be the expected one.
// Usage: bench_gc_soak [--frames N] [--sizes A,B,...] [--rounds R] [--fps F] [--lua PATH] [--dir DIR]
// [--trace PATH] [--collections N]
// (--trace: each step of the last size run, the warm-up's (negative frames) included, its CPU time
// and what the collection did in it, written to PATH, after the object table's highest count before
// a step).
// bench_gc_soak --check: our side only at tiny sizes, no timing (the test that keeps it running).
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "BenchGame.h"
#include "BenchSetup.h"
#include "builtins/Builtins.h"
#include "runtime/GC.h"
#include "runtime/GCState.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

namespace {

// The scripts of soak.gpa by index.
constexpr int32_t kSetup = 0;
constexpr int32_t kFrame = 1;
constexpr int32_t kChecksum = 6;
constexpr int32_t kWarmUpFrames = 30;

double s_fps = 60;
// --trace PATH: every timed step's record written there (the child's output goes nowhere).
std::string s_tracePath;
// --collections N: after the set-up, N complete collections of generations 0..3 (the soak's
// oldest automatic target, whose marking is the whole live set's) timed one by one before the
// frames, their least and median CPU and wall times printed on the bench's standard error (kept
// open for the child as s_collectionsFd): a marking's cost without the frames' scheduling around
// it, steady to a few percent where the frames' CPU moves by a third. The frames after them start
// from a heap those collections promoted. gc_soak/soak_full_collections.lua times Lua's full
// cycles on the same set.
int s_collections = 0;
int s_collectionsFd = -1;

// What a step did, for --trace: the collection's state before and after it.
struct StepTrace {
    int frame;
    double cpuUs, wallUs, scriptCpuUs;
    int generation;
    bool collectingBefore, sweepingBefore, collectingAfter, sweepingAfter;
    int32_t markedBefore, markedAfter, freedBefore, freedAfter, live, gray;
    // The main thread's context switches during the step: voluntary (waits for the collector
    // thread) and involuntary (taken off its CPU), and the process's resident size after it.
    long waits, preempted, residentKb;
    // Minor page faults: the main thread's in the script and in the step, and the process's in
    // the wait before the frame (the collector thread's work there).
    long scriptFaults, stepFaults, waitFaults;
    // The generation whose collection the step finished (-1: none) and that collection's time F,
    // which the next-target rule compares with the younger generation's last.
    int finished;
    int64_t finishedTime;
    // The table's count before the step (the frame's objects in it).
    int32_t tableBefore;
    // The generation whose collection the wait before the frame ended (-1: none) and its time F.
    int waitFinished;
    int64_t waitFinishedTime;
};

// Minor page faults so far: of the calling thread, or of the whole process.
long MinorFaults(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_minflt;
}

// The calling thread's voluntary and involuntary context switches so far.
void ContextSwitches(long* voluntary, long* involuntary) {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    *voluntary = u.ru_nvcsw;
    *involuntary = u.ru_nivcsw;
}

// The process's resident size in KB (/proc/self/statm), for --trace.
long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

int64_t ClockNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
int64_t NowNs() { return ClockNs(CLOCK_MONOTONIC); }
// The main thread's CPU time: what the step itself cost, whatever else the machine runs.
int64_t ThreadCpuNs() { return ClockNs(CLOCK_THREAD_CPUTIME_ID); }

struct Percentiles {
    double p50 = 0, p99 = 0, max = 0;
};

Percentiles Summarise(std::vector<double> v) {
    Percentiles p;
    if (v.empty()) return p;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        size_t i = size_t(std::ceil(q * double(v.size())));
        return v[std::min(v.size(), std::max<size_t>(1, i)) - 1];
    };
    p.p50 = at(0.5);
    p.p99 = at(0.99);
    p.max = v.back();
    return p;
}

double RealOf(const RValue& r) {
    const uint32_t k = RValue_Kind(&r);
    return (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64) ? RValueToReal(&r) : NAN;
}

// Our side in this (child) process: "ok LIVE GC50 GC99 GCMAX CPU50 CPU99 CPUMAX FR50 FR99 FRMAX CURSOR
// SCPU50 SCPU99 CPUFRAME CHECKSUM BASEKB" in microseconds (CPU: the main thread's CPU time in the
// collector step; SCPU: in the frame's script, the interpreter's part of the frame, whatever else
// the machine runs; CPUFRAME: every thread's CPU time over the timed frames per frame; CHECKSUM:
// checksum() of soak.gpa after the frames; BASEKB: resident before the set-up).
int RunOurs(const std::string& dir, int64_t items, int frames, int fd) {
    try {
        const bench::BenchDataFile file =
            bench::BuildBenchDataFile(bench::ParseBenchSource(bench::ReadTextFile(dir + "/soak.gpa")));
        const std::string failed = bench::LoadBenchGame(file, "gc_soak");
        const long loadedKb = ResidentKb();
        if (!failed.empty()) {
            bench::Report(fd, failed);
            return 1;
        }
        GCSetFrameRateSource([] { return s_fps > 0 ? s_fps : 60.0; });
        g_RuntimeGameRunning = true;  // as from the game's start: releases look for dispose methods
        auto* self = new CInstance(0, 0, 100001, 0, false);
        GCContainer_Add(self);  // no room holds it
        auto run = [&](int32_t script, double argument, bool withArgument) {
            RValue r{};
            r.kind = VALUE_UNDEFINED;
            RValue arg{};
            RValue_SetReal(&arg, argument);
            ScriptArguments args{withArgument ? 1 : 0, &arg};
            Script_Perform(script, self, self, withArgument ? 1 : 0, &r, &args);
            const double value = RealOf(r);
            RValue_Free(&r);
            return value;
        };
        if (run(kSetup, double(items), true) != double(items)) {
            bench::Report(fd, "error setup did not fill the live set");
            return 1;
        }
        // The live set goes old the way a game's level data does: collected until promoted.
        for (int i = 0; i < 4; ++i) GCStep(4);
        if (s_collections > 0) {
            std::vector<double> cpu, wall;
            for (int i = 0; i < s_collections; ++i) {
                const int64_t cpuStart = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
                const int64_t start = NowNs();
                GCStep(3);
                wall.push_back(double(NowNs() - start) / 1e3);
                cpu.push_back(double(ClockNs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / 1e3);
            }
            std::sort(cpu.begin(), cpu.end());
            std::sort(wall.begin(), wall.end());
            dprintf(s_collectionsFd,
                    "collections %d of %d objects: process CPU us min %.0f median %.0f, wall us min %.0f "
                    "median %.0f\n",
                    s_collections, int(g_ObjectTable.liveCount), cpu.front(), cpu[cpu.size() / 2],
                    wall.front(), wall[wall.size() / 2]);
        }
        const int32_t live = g_ObjectTable.liveCount;
        const long setUpKb = s_tracePath.empty() ? 0 : ResidentKb();

        std::vector<double> collector, collectorCpu, whole, scriptCpu;
        std::vector<StepTrace> trace;
        scriptCpu.reserve(size_t(frames));
        collector.reserve(size_t(frames));
        collectorCpu.reserve(size_t(frames));
        whole.reserve(size_t(frames));
        const int64_t period = s_fps > 0 ? int64_t(1e9 / s_fps) : 0;
        int64_t next = NowNs();
        double cursor = 0;
        long waitFaults = 0;
        int waitFinished = -1;
        int64_t waitFinishedTime = 0;
        int32_t tableMost = 0;
        int tableMostFrame = 0;
        int64_t processCpuStart = 0;
        for (int f = -kWarmUpFrames; f < frames; ++f) {
            if (f == 0) processCpuStart = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
            const int64_t start = NowNs();
            const long scriptFaultsStart = s_tracePath.empty() ? 0 : MinorFaults(RUSAGE_THREAD);
            const int64_t scriptCpuStart = ThreadCpuNs();
            cursor = run(kFrame, 0, false);
            StepTrace t{};
            if (!s_tracePath.empty()) {
                t.frame = f;
                t.waitFaults = waitFaults;
                t.waitFinished = waitFinished;
                t.waitFinishedTime = waitFinishedTime;
                t.stepFaults = MinorFaults(RUSAGE_THREAD);
                t.scriptFaults = t.stepFaults - scriptFaultsStart;
                t.collectingBefore = g_GC.collecting;
                t.sweepingBefore = g_GC.sweeping;
                t.generation = g_GC.collecting ? g_GC.collectionGeneration : g_GC.target;
                t.markedBefore = g_GC.markedCount;
                t.tableBefore = g_ObjectTable.liveCount;
                t.freedBefore = g_GC.generations[t.generation].lastFreed;
            }
            // The table's count before the step: the frame's garbage is in it, and its highest
            // is what the collection lags by at most (warm-up frames included).
            if (g_ObjectTable.liveCount > tableMost) {
                tableMost = g_ObjectTable.liveCount;
                tableMostFrame = f;
            }
            long voluntary = 0, involuntary = 0;
            if (!s_tracePath.empty()) ContextSwitches(&voluntary, &involuntary);
            const int64_t stepStart = NowNs();
            const int64_t cpuStart = ThreadCpuNs();
            GCStep(-1);
            const int64_t cpuEnd = ThreadCpuNs();
            const int64_t end = NowNs();
            if (!s_tracePath.empty()) {
                long voluntaryAfter = 0, involuntaryAfter = 0;
                ContextSwitches(&voluntaryAfter, &involuntaryAfter);
                t.waits = voluntaryAfter - voluntary;
                t.preempted = involuntaryAfter - involuntary;
                t.residentKb = ResidentKb();
                t.stepFaults = MinorFaults(RUSAGE_THREAD) - t.stepFaults;
                t.cpuUs = double(cpuEnd - cpuStart) / 1e3;
                t.wallUs = double(end - stepStart) / 1e3;
                t.scriptCpuUs = double(cpuStart - scriptCpuStart) / 1e3;
                t.collectingAfter = g_GC.collecting;
                t.sweepingAfter = g_GC.sweeping;
                t.markedAfter = g_GC.markedCount;
                t.freedAfter = g_GC.generations[t.generation].lastFreed;
                t.live = g_ObjectTable.liveCount;
                t.gray = g_GC.grayCount - g_GC.grayPosition;
                t.finished = g_GC.collectedThisFrame ? g_GC.lastTarget : -1;
                t.finishedTime = g_GC.collectedThisFrame ? g_GC.generations[g_GC.lastTarget].time : 0;
                trace.push_back(t);
            }
            if (f >= 0) {
                collector.push_back(double(end - stepStart) / 1e3);
                collectorCpu.push_back(double(cpuEnd - cpuStart) / 1e3);
                whole.push_back(double(end - start) / 1e3);
                scriptCpu.push_back(double(cpuStart - scriptCpuStart) / 1e3);
            }
            if (period > 0) {
                next += period;
                if (next > end) {
                    // The wait for the next frame, as the player's: the collector thread marks.
                    const long faultsBefore = s_tracePath.empty() ? 0 : MinorFaults(RUSAGE_SELF);
                    const int32_t counter = g_GC.stepCounter;
                    GCMarkWhileIdle((next - NowNs()) / 1000);
                    if (!s_tracePath.empty()) waitFaults = MinorFaults(RUSAGE_SELF) - faultsBefore;
                    const bool ended = g_GC.stepCounter != counter;
                    waitFinished = ended ? g_GC.lastTarget : -1;
                    waitFinishedTime = ended ? g_GC.generations[g_GC.lastTarget].time : 0;
                    const timespec until{time_t(next / 1000000000), long(next % 1000000000)};
                    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
                } else {
                    next = end;  // a late frame does not make the next ones hurry
                    waitFaults = 0;
                    waitFinished = -1;
                }
            }
        }
        // Every thread's CPU time over the timed frames, the collector thread's marking while the
        // frame waits included: the figure to set beside Lua's, whose collector works in its frames.
        const double processCpuPerFrame =
            frames > 0 ? double(ClockNs(CLOCK_PROCESS_CPUTIME_ID) - processCpuStart) / 1e3 / frames : 0;
        // Outside the timing: the live set after every collection of the run, checked.
        const double checksum = run(kChecksum, 0, false);
        if (FILE* out = s_tracePath.empty() ? nullptr : std::fopen(s_tracePath.c_str(), "w")) {
            std::fprintf(out, "# resident KB: %ld loaded, %ld after the setup\n", loadedKb, setUpKb);
            std::fprintf(out, "# the table's most before a step: %d objects (frame %d)\n", int(tableMost),
                         tableMostFrame);
            std::fprintf(out,
                         "frame cpu wall scpu gen before after marked freed live gray waits preempted rsskb "
                         "sfaults gfaults wfaults done F table wdone wF\n");
            auto state = [](bool collecting, bool sweeping) { return !collecting ? "idle" : sweeping ? "sweep" : "mark"; };
            for (const StepTrace& t : trace)
                std::fprintf(
                    out,
                    "%d %.0f %.0f %.0f %d %s %s %d %d %d %d %ld %ld %ld %ld %ld %ld %d %lld %d %d %lld\n",
                    t.frame, t.cpuUs, t.wallUs, t.scriptCpuUs, t.generation,
                    state(t.collectingBefore, t.sweepingBefore), state(t.collectingAfter, t.sweepingAfter),
                    t.markedAfter - t.markedBefore, t.freedAfter - t.freedBefore, t.live, t.gray, t.waits,
                    t.preempted, t.residentKb, t.scriptFaults, t.stepFaults, t.waitFaults, t.finished,
                    (long long)t.finishedTime, int(t.tableBefore), t.waitFinished,
                    (long long)t.waitFinishedTime);
            std::fclose(out);
        }
        const Percentiles c = Summarise(collector), u = Summarise(collectorCpu), w = Summarise(whole),
                          s = Summarise(scriptCpu);
        char line[400];
        std::snprintf(line, sizeof line, "ok %d %.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f %.1f %.0f %ld", live,
                      c.p50, c.p99, c.max, u.p50, u.p99, u.max, w.p50, w.p99, w.max, cursor, s.p50, s.p99,
                      processCpuPerFrame, checksum, loadedKb);
        bench::Report(fd, line);
        return 0;
    } catch (const KQTXLException& e) {
        bench::Report(fd, bench::ScriptErrorReport(e));
    } catch (const std::exception& e) {
        bench::Report(fd, std::string("error ") + e.what());
    }
    return 1;
}

std::vector<double> Numbers(const std::string& line) {
    std::istringstream in(line);
    std::string state;
    in >> state;
    std::vector<double> v;
    double d;
    while (in >> d) v.push_back(d);
    return v;
}

double Mb(long kb) { return double(kb) / 1024.0; }

// What checksum() gives on both sides when the live set came through whole: item i has id i and
// its method adds i mod 3, the sum over the n items.
double ExpectedChecksum(int64_t items) {
    const int64_t n = items;
    return double(n * (n - 1) / 2 + 3 * (n / 3) + (n % 3 == 2 ? 1 : 0));
}

}  // namespace

int main(int argc, char** argv) {
    bench::SetUpPlayerMemory();
    Builtins_Install();
    int frames = 1000;  // per run; three rounds make about the 3,000 frames per size of a single run
    bool check = false;
    std::vector<int64_t> sizes = {20000, 200000, 1000000};
    int rounds = 3;
    std::string luaPath = "lua5.4";
    std::string dir = TARVEX_BENCH_SOAK_DIR;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--frames" && more) frames = std::max(1, std::atoi(argv[++i]));
        else if (a == "--fps" && more) s_fps = std::atof(argv[++i]);
        else if (a == "--lua" && more) luaPath = argv[++i];
        else if (a == "--rounds" && more) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dir" && more) dir = argv[++i];
        else if (a == "--check") check = true;
        else if (a == "--trace" && more) s_tracePath = argv[++i];
        else if (a == "--collections" && more)
            s_collections = std::max(0, std::atoi(argv[++i]));
        else if (a == "--sizes" && more) {
            sizes.clear();
            std::istringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ',')) sizes.push_back(std::max<int64_t>(2, std::atoll(item.c_str())));
        } else {
            std::fprintf(stderr,
                         "usage: bench_gc_soak [--frames N] [--sizes A,B,...] [--rounds R] [--fps F] [--lua "
                         "PATH] [--dir DIR] [--trace PATH] [--collections N] | --check\n");
            return 2;
        }
    }
    if (check) {
        // Tiny sizes, unpaced: the program loads, every frame runs, the cursor goes round.
        s_fps = 0;
        int failures = 0;
        for (int64_t objects : {46, 1000}) {
            const int64_t items = objects / 2;
            const int n = 7;
            const auto ours = bench::RunInChild([&](int fd) { return RunOurs(dir, items, n, fd); });
            const std::vector<double> v = Numbers(ours.output);
            const double expected = double((kWarmUpFrames + n) * 200 % items);
            const bool ok = ours.output.rfind("ok ", 0) == 0 && v.size() == 16 && v[10] == expected &&
                            v[14] == ExpectedChecksum(items) && v[0] >= objects;
            std::printf("%-8lld %s\n", static_cast<long long>(objects), ok ? "ok" : ours.output.c_str());
            if (!ok) ++failures;
        }
        return failures == 0 ? 0 : 1;
    }

    if (s_collections > 0) s_collectionsFd = dup(2);
    std::printf("Collector soak: %d frames%s after %d warm-up frames, %d rounds (ours, Lua incremental, Lua\n"
                "generational in turns); times in microseconds\n",
                frames, s_fps > 0 ? (" paced at " + std::to_string(int(s_fps)) + " fps").c_str() : " unpaced", kWarmUpFrames,
                rounds);
    std::printf("frame50/99/max: wall time of our frame (script and collector step), CPU time of Lua's;\n"
                "cpu/frame: the process's CPU time over the timed frames divided by the frames (ours: every thread's,\n"
                "the collector thread's marking in the waits included; Lua's: os.clock, its collector inside the\n"
                "frames), the like-for-like figure; base MB: resident before the set-up; peak MB: ours the child's\n"
                "ru_maxrss, Lua's its own VmHWM\n");
    std::printf("%-9s %-17s %8s %8s %8s | %8s %8s %8s | %8s %8s %8s | %8s %7s | %8s %8s | %9s | %s\n", "objects", "run",
                "gc p50", "gc p99", "gc max", "cpu p50", "cpu p99", "cpu max", "frame50", "frame99", "framemax",
                "peak MB", "base MB", "scpu50", "scpu99", "cpu/frame", "checksum");
    // One side's runs at one size: CPU per frame and peak resident MB.
    struct Side {
        const char* name;
        std::vector<double> cpu, peak, base;
    };
    auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    auto range = [](const std::vector<double>& v, const char* format) {
        if (v.empty()) return std::string("-");
        char text[64];
        std::snprintf(text, sizeof text, format, *std::min_element(v.begin(), v.end()),
                      *std::max_element(v.begin(), v.end()));
        return std::string(text);
    };
    int failures = 0;
    std::vector<std::string> summary;
    for (int64_t objects : sizes) {
        const int64_t items = objects / 2;  // an item is a struct and its method value
        const double expected = ExpectedChecksum(items);
        Side ours{"tarvex", {}, {}, {}}, inc{"lua incremental", {}, {}, {}}, gen{"lua generational", {}, {}, {}};
        for (int round = 1; round <= rounds; ++round) {
            const auto mine = bench::RunInChild([&](int fd) { return RunOurs(dir, items, frames, fd); });
            const std::vector<double> v = Numbers(mine.output);
            if (mine.output.rfind("ok ", 0) == 0 && v.size() == 16) {
                const bool agrees = v[14] == expected;
                std::printf("%-9lld %-17s %8.0f %8.0f %8.0f | %8.0f %8.0f %8.0f | %8.0f %8.0f %8.0f | %8.1f %7.1f | %8.0f %8.0f | %9.1f | %.0f%s\n",
                            static_cast<long long>(v[0]), ("tarvex #" + std::to_string(round)).c_str(), v[1], v[2], v[3], v[4],
                            v[5], v[6], v[7], v[8], v[9], Mb(mine.peakResidentKb), Mb(long(v[15])), v[11], v[12], v[13],
                            v[14], agrees ? "" : " MISMATCH");
                if (agrees) {
                    ours.cpu.push_back(v[13]);
                    ours.peak.push_back(Mb(mine.peakResidentKb));
                    ours.base.push_back(Mb(long(v[15])));
                } else {
                    ++failures;
                }
            } else {
                std::printf("%-9lld %-17s %s\n", static_cast<long long>(objects), "tarvex", mine.output.c_str());
                ++failures;
            }
            for (Side* lua : {&inc, &gen}) {
                const char* mode = lua == &inc ? "incremental" : "generational";
                const auto theirs = bench::SpawnProgram({luaPath, dir + "/soak.lua", mode, std::to_string(items), std::to_string(frames)});
                const std::vector<double> t = Numbers(theirs.output);
                if (theirs.output.rfind("ok ", 0) == 0 && t.size() == 7) {
                    const bool agrees = t[4] == expected;
                    // Lua's own peak (VmHWM): a spawned child's ru_maxrss counts this process's
                    // peak before the exec.
                    const double peakMb = Mb(long(t[6]));
                    std::printf("%-9s %-17s %8s %8s %8s | %8s %8s %8s | %8.0f %8.0f %8.0f | %8.1f %7.1f | %8s %8s | %9.1f | %.0f%s\n", "",
                                (std::string("lua ") + mode).c_str(), "-", "-", "-", "-", "-", "-", t[0], t[1], t[2],
                                peakMb, Mb(long(t[5])), "-", "-", t[3], t[4], agrees ? "" : " MISMATCH");
                    if (agrees) {
                        lua->cpu.push_back(t[3]);
                        lua->peak.push_back(peakMb);
                        lua->base.push_back(Mb(long(t[5])));
                    } else {
                        ++failures;
                    }
                } else {
                    std::printf("%-9s %-17s %s\n", "", (std::string("lua ") + mode).c_str(), theirs.output.c_str());
                }
            }
        }
        // The medians of the rounds, ours over each of Lua's modes.
        for (const Side* side : {&ours, &inc, &gen}) {
            char line[320];
            char ratios[96] = "";
            if (side != &ours && !side->cpu.empty() && !ours.cpu.empty())
                std::snprintf(ratios, sizeof ratios, "  ours/this: cpu %.2f, peak %.2f", median(ours.cpu) / median(side->cpu),
                              median(ours.peak) / median(side->peak));
            std::snprintf(line, sizeof line, "%-9lld %-17s cpu/frame %9.1f (%s)  peak MB %7.1f (%s)  base MB %5.1f%s",
                          static_cast<long long>(objects), side->name, median(side->cpu), range(side->cpu, "%.1f-%.1f").c_str(),
                          median(side->peak), range(side->peak, "%.1f-%.1f").c_str(), median(side->base), ratios);
            summary.push_back(line);
        }
    }
    std::printf("\nMedians of %d rounds (min-max), every run's checksum checked against %s:\n", rounds,
                "the live set's expected sum");
    for (const std::string& line : summary) std::printf("%s\n", line.c_str());
    return failures == 0 ? 0 : 1;
}
