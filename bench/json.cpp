// JSON.parse and JSON.stringify of the script runtime on a 1 MB document (records of numbers,
// texts with escapes, nested arrays and objects), against python3's json module (loads, dumps)
// on the same text in the same run. Best of 5 runs after a warm-up; prints MB/s and the ratios
// (ours / python's time). Without python3 only our figures are printed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "builtins/Function_JsonGlobal.h"
#include "BestOf.h"
#include "runtime/GC.h"
#include "runtime/JS_Errors.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"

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

// Python's best times for loads and dumps of the file, or false without python3.
bool PythonSeconds(const std::string& path, double* loads, double* dumps) {
    const std::string cmd =
        "python3 -c 'import json,sys,time\n"
        "t=open(sys.argv[1]).read()\n"
        "def best(f):\n"
        "  f(); b=1e30\n"
        "  for _ in range(5):\n"
        "    s=time.perf_counter(); f(); b=min(b,time.perf_counter()-s)\n"
        "  return b\n"
        "v=json.loads(t)\n"
        "print(best(lambda: json.loads(t)), best(lambda: json.dumps(v)))' " +
        path + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    const bool ok = std::fscanf(p, "%lf %lf", loads, dumps) == 2;
    pclose(p);
    return ok;
}

bool Caught(VMUnwindState*) { return true; }

}  // namespace

int main() {
    RuntimeServices_SetDefaults();
    GCSetGlobalObject(NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
    JS_InitGlobals();
    g_JSVMHooks.selectHandler = Caught;

    const std::string doc = Document();
    const double mb = double(doc.size()) / 1e6;
    RValue text{{0}, 0, VALUE_STRING};
    text.pRefString = RefString_CreateLen(doc.data(), int32_t(doc.size()));
    RValue parsed{{0}, 0, VALUE_UNDEFINED};
    const double parse = BestSeconds([&] {
        RValue_Free(&parsed);
        parsed.kind = VALUE_UNDEFINED;
        JS_JSON_Parse(parsed, nullptr, nullptr, 1, &text);
    });
    if (JS_ExceptionPending || RValue_Kind(&parsed) != VALUE_OBJECT) {
        std::fprintf(stderr, "the document did not parse\n");
        return 1;
    }
    RValue written{{0}, 0, VALUE_UNDEFINED};
    const double stringify = BestSeconds([&] {
        RValue_Free(&written);
        written.kind = VALUE_UNDEFINED;
        JS_JSON_Stringify(written, nullptr, nullptr, 1, &parsed);
    });

    std::printf("document: %.2f MB\n", mb);
    std::printf("JSON.parse:     %8.2f ms  %7.1f MB/s\n", parse * 1e3, mb / parse);
    std::printf("JSON.stringify: %8.2f ms  %7.1f MB/s\n", stringify * 1e3, mb / stringify);

    char path[] = "/tmp/tarvex_bench_json_XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        FILE* f = fdopen(fd, "wb");
        std::fwrite(doc.data(), 1, doc.size(), f);
        std::fclose(f);
        double loads = 0, dumps = 0;
        if (PythonSeconds(path, &loads, &dumps)) {
            std::printf("python json.loads: %8.2f ms   ours/python %.2f\n", loads * 1e3, parse / loads);
            std::printf("python json.dumps: %8.2f ms   ours/python %.2f\n", dumps * 1e3, stringify / dumps);
        } else {
            std::printf("python3 not found: no reference figures\n");
        }
        unlink(path);
    }
    RValue_Free(&text);
    RValue_Free(&written);
    return 0;
}
