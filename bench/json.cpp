// JSON text to values and back on a 1 MB document (records of numbers, texts with escapes, nested
// arrays and objects): JSON.parse and JSON.stringify of the object runtime, json_parse and
// json_stringify of the builtin table, against python3's json module (loads, dumps) on the same
// text. The process is set up as the player sets itself up (the memory manager's size-class pools,
// the virtual machine's variable names). CPU time (CLOCK_PROCESS_CPUTIME_ID; python's
// time.process_time) on both sides, each the best of 5 runs after a warm-up, the two sides run in
// turn `--rounds` times (3), each keeping its best. A parse run starts by letting go of the previous
// run's values and collecting them (GCCollectAll), as python's run ends by freeing its result: the
// memory of one document is reused, not fresh pages touched every run. The outputs are compared: python reads
// each of our texts back and checks that it holds the values of the document. Prints milliseconds, MB/s, the
// ratios (ours / python's time) and both sides' peak resident memory; then the peak of one parse alone on
// each side (JSON.parse, json.loads), each in a fresh process.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchSetup.h"
#include "BestOf.h"
#include "builtins/Function_File.h"
#include "builtins/Function_JsonGlobal.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "runtime/GC.h"
#include "runtime/JS_Errors.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"

namespace {

std::string Document() {
    std::string s = "[";
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; s.size() < 1000000; ++i) {
        char record[512];
        std::snprintf(record, sizeof record,
                      "%s{\"id\":%d,\"name\":\"player %u \\\"quoted\\\" / tab\\t\",\"score\":%.3f,"
                      "\"alive\":%s,\"pos\":[%u,%u,%.2f],\"tags\":{\"team\":\"t%u\",\"rank\":%u,\"none\":null}}",
                      i ? "," : "", i, next() % 100000, (next() % 1000000) / 7.0, next() % 2 ? "true" : "false",
                      next() % 4096, next() % 4096, (next() % 1000) / 3.0, next() % 8, next() % 100);
        s += record;
    }
    return s + "]";
}

std::string WriteTemp(const std::string& text) {
    char path[] = "/tmp/tarvex_bench_json_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    FILE* f = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// Python's best CPU times for loads and dumps of the document, its peak resident memory in KB, and
// whether each of our texts reads back to the document's values; false without python3.
struct PythonRun {
    double loads = 0, dumps = 0;
    long peakKb = 0;
    int objectsAgree = 0, structsAgree = 0;
};
bool RunPython(const std::string& doc, const std::string& objects, const std::string& structs, PythonRun* r) {
    const std::string cmd =
        "python3 -c 'import json,sys,time,resource\n"
        "t=open(sys.argv[1]).read()\n"
        "def best(f):\n"
        "  f(); b=1e30\n"
        "  for _ in range(5):\n"
        "    s=time.process_time(); f(); b=min(b,time.process_time()-s)\n"
        "  return b\n"
        "v=json.loads(t)\n"
        "a=json.loads(open(sys.argv[2]).read())==v\n"
        "c=json.loads(open(sys.argv[3]).read())==v\n"
        "l=best(lambda: json.loads(t)); d=best(lambda: json.dumps(v))\n"
        "print(l, d, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, int(a), int(c))' " +
        doc + " " + objects + " " + structs + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    const bool ok =
        std::fscanf(p, "%lf %lf %ld %d %d", &r->loads, &r->dumps, &r->peakKb, &r->objectsAgree, &r->structsAgree) == 5;
    pclose(p);
    return ok;
}

// The resident size in KB (/proc/self/statm).
long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One parse of the document alone, each side in a process of its own: the resident size before
// the parse (the text read in) and the process's peak, in KB. Ours runs this program with
// `--peak`; false when either side could not run.
struct PeakAlone {
    long oursBaseKb = 0, oursPeakKb = 0, pythonBaseKb = 0, pythonPeakKb = 0;
};
bool MeasurePeakAlone(const std::string& doc, PeakAlone* r) {
    bool ok = false;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = 0;
    if (FILE* p = popen(("'" + std::string(self) + "' --peak 1 2>/dev/null").c_str(), "r")) {
        ok = std::fscanf(p, "%ld %ld", &r->oursBaseKb, &r->oursPeakKb) == 2;
        pclose(p);
    }
    const std::string cmd =
        "python3 -c 'import json,sys,resource\n"
        "t=open(sys.argv[1]).read()\n"
        "b=int(open(\"/proc/self/statm\").read().split()[1])*resource.getpagesize()//1024\n"
        "v=json.loads(t)\n"
        "print(b, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)' " +
        doc + " 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r")) {
        ok = std::fscanf(p, "%ld %ld", &r->pythonBaseKb, &r->pythonPeakKb) == 2 && ok;
        pclose(p);
    }
    return ok;
}

bool Caught(VMUnwindState*) { return true; }

std::string TextOf(const RValue& v) {
    const RefString* s = RValue_Kind(&v) == VALUE_STRING ? v.pRefString : nullptr;
    return s && s->Text() ? std::string(s->Text(), size_t(s->Length())) : std::string();
}

void Reset(RValue* v) {
    RValue_Free(v);
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}

}  // namespace

int main(int argc, char** argv) {
    bench::SetUpPlayerMemory();
    int rounds = 3;
    // `--profile WORK RUNS`: only that one of the four (0 JSON.parse, 1 JSON.stringify, 2 json_parse,
    // 3 json_stringify), RUNS times, no timing and no python: for perf or callgrind.
    int profileWork = -1, profileRuns = 0;
    // `--peak 1`: one JSON.parse of the document, untimed; prints the resident KB before it and
    // the process's peak (the parent's like-for-like figure against python's json.loads alone).
    bool peakOnly = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--peak")) peakOnly = true;
        if (!std::strcmp(argv[i], "--profile") && i + 2 < argc) {
            profileWork = std::atoi(argv[i + 1]);
            profileRuns = std::max(1, std::atoi(argv[i + 2]));
            ++i;
        }
    }

    // As the player starts: the runtime with the machine's services.
    RuntimeServices_SetDefaults();
    Code_InstallRuntimeServices();
    // The global object holds the container of engine-held objects, as the loader makes them.
    KQObjectBase* global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    GCSetGlobalObject(global);
    global->AddObject("ObjectContainer", GCContainer_Create(), 0);
    JsonGlobal_Install();
    JS_InitGlobals();
    g_JSVMHooks.selectHandler = Caught;
    Builtins_RegisterJson();
    int32_t parseId = -1, stringifyId = -1;
    FindFunctionByName("json_parse", &parseId);
    FindFunctionByName("json_stringify", &stringifyId);
    const BuiltinHandler jsonParse = BuiltinHandlerAt(parseId), jsonStringify = BuiltinHandlerAt(stringifyId);
    if (!jsonParse || !jsonStringify) {
        std::fprintf(stderr, "json_parse or json_stringify is not in the builtin table\n");
        return 1;
    }

    const std::string doc = Document();
    const double mb = double(doc.size()) / 1e6;
    RValue text{{0}, 0, VALUE_STRING};
    text.pRefString = RefString_CreateLen(doc.data(), int32_t(doc.size()));
    RValue objects{{0}, 0, VALUE_UNDEFINED}, structs{{0}, 0, VALUE_UNDEFINED};
    RValue objectsText{{0}, 0, VALUE_UNDEFINED}, structsText{{0}, 0, VALUE_UNDEFINED};

    if (peakOnly) {
        const long baseKb = ResidentKb();
        JS_JSON_Parse(objects, nullptr, nullptr, 1, &text);
        if (JS_ExceptionPending || RValue_Kind(&objects) != VALUE_OBJECT) return 1;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%ld %ld\n", baseKb, long(usage.ru_maxrss));
        Reset(&text);
        Reset(&objects);
        return 0;
    }

    if (profileWork >= 0) {
        // The stringify works need values to write: one parse first.
        if (profileWork == 1) JS_JSON_Parse(objects, nullptr, nullptr, 1, &text);
        if (profileWork == 3) jsonParse(structs, nullptr, nullptr, 1, &text);
        RValue* out[4] = {&objects, &objectsText, &structs, &structsText};
        for (int r = 0; r < profileRuns; ++r) {
            Reset(out[profileWork & 3]);
            if (profileWork % 2 == 0) GCCollectAll();
            switch (profileWork & 3) {
                case 0: JS_JSON_Parse(objects, nullptr, nullptr, 1, &text); break;
                case 1: JS_JSON_Stringify(objectsText, nullptr, nullptr, 1, &objects); break;
                case 2: jsonParse(structs, nullptr, nullptr, 1, &text); break;
                default: jsonStringify(structsText, nullptr, nullptr, 1, &structs); break;
            }
        }
        Reset(&text);
        Reset(&objects);
        Reset(&structs);
        Reset(&objectsText);
        Reset(&structsText);
        return 0;
    }

    const std::string docPath = WriteTemp(doc);
    double best[4] = {1e30, 1e30, 1e30, 1e30};
    PythonRun py;
    py.loads = py.dumps = 1e30;
    bool havePython = true, agree = true;
    for (int round = 0; round < rounds; ++round) {
        best[0] = std::min(best[0], BestCpuSeconds([&] {
                               Reset(&objects);
                               GCCollectAll();
                               JS_JSON_Parse(objects, nullptr, nullptr, 1, &text);
                           }));
        best[1] = std::min(best[1], BestCpuSeconds([&] {
                               Reset(&objectsText);
                               JS_JSON_Stringify(objectsText, nullptr, nullptr, 1, &objects);
                           }));
        best[2] = std::min(best[2], BestCpuSeconds([&] {
                               Reset(&structs);
                               GCCollectAll();
                               jsonParse(structs, nullptr, nullptr, 1, &text);
                           }));
        best[3] = std::min(best[3], BestCpuSeconds([&] {
                               Reset(&structsText);
                               jsonStringify(structsText, nullptr, nullptr, 1, &structs);
                           }));
        GCCollectAll();
        if (JS_ExceptionPending || RValue_Kind(&objects) != VALUE_OBJECT || RValue_Kind(&structs) != VALUE_ARRAY) {
            std::fprintf(stderr, "the document did not parse\n");
            return 1;
        }
        if (!havePython) continue;
        const std::string a = WriteTemp(TextOf(objectsText)), b = WriteTemp(TextOf(structsText));
        PythonRun r;
        havePython = RunPython(docPath, a, b, &r);
        unlink(a.c_str());
        unlink(b.c_str());
        if (!havePython) continue;
        py.loads = std::min(py.loads, r.loads);
        py.dumps = std::min(py.dumps, r.dumps);
        py.peakKb = std::max(py.peakKb, r.peakKb);
        agree = agree && r.objectsAgree && r.structsAgree;
    }
    PeakAlone alone;
    const bool haveAlone = havePython && MeasurePeakAlone(docPath, &alone);
    unlink(docPath.c_str());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    std::printf("document: %.2f MB; CPU time, best of %d rounds of 5 runs\n", mb, rounds);
    const char* names[4] = {"JSON.parse", "JSON.stringify", "json_parse", "json_stringify"};
    for (int i = 0; i < 4; ++i) {
        const double ref = i % 2 == 0 ? py.loads : py.dumps;
        if (havePython) {
            std::printf("%-15s %8.2f ms %7.1f MB/s   python json.%s %7.2f ms   ours/python %.2f\n", names[i],
                        best[i] * 1e3, mb / best[i], i % 2 == 0 ? "loads" : "dumps", ref * 1e3, best[i] / ref);
        } else {
            std::printf("%-15s %8.2f ms %7.1f MB/s\n", names[i], best[i] * 1e3, mb / best[i]);
        }
    }
    std::printf("peak resident memory: ours %.1f MB", double(usage.ru_maxrss) / 1024.0);
    if (havePython) {
        std::printf(", python %.1f MB\n", double(py.peakKb) / 1024.0);
        std::printf("outputs: JSON.stringify and json_stringify texts read back by python %s the document's values\n",
                    agree ? "equal" : "DIFFER FROM");
        if (haveAlone)
            std::printf(
                "one parse alone, peak resident memory: JSON.parse %.1f MB (%.1f MB before it), "
                "python json.loads %.1f MB (%.1f MB before it); ours/python %.2f\n",
                alone.oursPeakKb / 1024.0, alone.oursBaseKb / 1024.0, alone.pythonPeakKb / 1024.0,
                alone.pythonBaseKb / 1024.0, double(alone.oursPeakKb) / double(alone.pythonPeakKb));
    } else {
        std::printf("\npython3 not found: no reference figures, outputs not compared\n");
    }
    Reset(&text);
    Reset(&objects);
    Reset(&structs);
    Reset(&objectsText);
    Reset(&structsText);
    return agree ? 0 : 1;
}
