// Regular expressions of the script runtime against python3's re on the same 1 MB text, in the
// same run: a test that fails (no start offset matches) and a global replace of every "e".
// Best of 5 after a warm-up; prints both times and our time / Python's. Without python3 only our
// figures are printed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/JS_Call.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_String.h"
#include "runtime/RuntimeServices.h"

namespace {

constexpr int kRuns = 5;
const char* const kFailing = "xyz[0-9]";
const char* const kReplace = "e";

RValue Text(const char* s) {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    RValue_SetString(&v, s);
    return v;
}

KQObjectBase* NewRegExp(const char* pattern, const char* flags) {
    RValue args[2] = {Text(pattern), Text(flags)};
    RValue out{};
    out.kind = VALUE_UNDEFINED;
    JS_RegExp_Construct(&out, nullptr, nullptr, 2, args);
    RValue_Free(&args[0]);
    RValue_Free(&args[1]);
    return out.pObj;
}

template <class F>
double BestSeconds(F&& f) {
    f();
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

// Lower-case words and spaces from a fixed generator: no "xyz" followed by a digit anywhere.
std::string MakeText(size_t size) {
    std::string t;
    t.reserve(size);
    uint32_t x = 12345;
    while (t.size() < size) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = (x >> 16) % 27;
        t += r == 26 ? ' ' : char('a' + r);
    }
    return t;
}

const RValue* g_subject = nullptr;
void SubjectText(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_Copy(&result, g_subject); }

}  // namespace

int main() {
    RuntimeServices_SetDefaults();
    JS_InitGlobals();
    const std::string text = MakeText(1 << 20);
    RValue subject = Text(text.c_str());

    KQObjectBase* failing = NewRegExp(kFailing, "");
    KQObjectBase* global = NewRegExp(kReplace, "g");
    // Self of the String methods: an object whose text is the subject (a String object would add
    // an index property per character, which is not what is measured here).
    g_subject = &subject;
    KQObjectBase* self = JS_NewPlainObjectRaw();
    JS_AddMethod(self, "toString", SubjectText, 0, 0);

    bool found = true;
    const double ourTest = BestSeconds([&] {
        RValue r{};
        r.kind = VALUE_UNDEFINED;
        JS_RegExp_Test(r, JS_AsInstance(failing), nullptr, 1, &subject);
        found = r.val != 0;
    });
    int32_t replacedLength = 0;
    const double ourReplace = BestSeconds([&] {
        RValue args[2] = {{}, Text("E")};
        args[0].kind = VALUE_UNDEFINED;
        RValue_SetObject(&args[0], global);
        RValue r{};
        r.kind = VALUE_UNDEFINED;
        JS_String_Replace(r, JS_AsInstance(self), nullptr, 2, args);
        replacedLength = r.pRefString ? r.pRefString->Length() : -1;
        RValue_Free(&r);
        RValue_Free(&args[1]);
    });
    std::printf("ours: failing test %.3f ms (found %d), global replace %.3f ms (length %d)\n", ourTest * 1e3,
                int(found), ourReplace * 1e3, replacedLength);

    // The same work in python3's re, timed inside Python (best of 5 after a warm-up).
    char path[] = "/tmp/tarvex_bench_regexp_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    FILE* f = fdopen(fd, "w");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::string cmd =
        "python3 -c \"import re,sys,time\n"
        "t=open(sys.argv[1]).read()\n"
        "def best(fn):\n"
        "  fn(); b=1e30\n"
        "  for i in range(5):\n"
        "    s=time.perf_counter(); fn(); b=min(b,time.perf_counter()-s)\n"
        "  return b\n"
        "p=re.compile('" + std::string(kFailing) + "'); q=re.compile('" + kReplace + "')\n"
        "print(best(lambda: p.search(t)), best(lambda: q.sub('E', t)))\" " + path + " 2>/dev/null";
    FILE* py = popen(cmd.c_str(), "r");
    double pyTest = 0, pyReplace = 0;
    const bool ok = py && std::fscanf(py, "%lf %lf", &pyTest, &pyReplace) == 2;
    if (py) pclose(py);
    std::remove(path);
    if (!ok || pyTest <= 0 || pyReplace <= 0) {
        std::printf("python3: not available\n");
        return 0;
    }
    std::printf("python3 re: failing search %.3f ms, global sub %.3f ms\n", pyTest * 1e3, pyReplace * 1e3);
    std::printf("ratio (ours / python3): failing test %.2f, global replace %.2f\n", ourTest / pyTest,
                ourReplace / pyReplace);
    return 0;
}
