// Regular expressions of the script runtime against PCRE2 called directly on the same 1 MB text of
// words, in the same run: a test that fails (no start offset matches), a global replace of every
// "e" by a text, the same with "$" codes, and the same with a replacer function. PCRE2's side
// compiles each pattern with the options and JIT the runtime uses and replaces with
// pcre2_substitute (PCRE2_SUBSTITUTE_GLOBAL) into a buffer it allocates per run, as our side
// allocates its result string. CPU time of the process; the two sides take turns `--rounds` times
// (3), each turn a warm-up and the best of `--reps` runs (5), each side keeping its best. Every
// output is compared byte for byte with PCRE2's: a mismatch prints "MISMATCH" and exits 1.
//
// With a replacer function our figure includes the function's own calls, which PCRE2 has no part
// in: those calls alone (the same function called as often, with the same arguments) are timed
// apart and taken off. python3's re (search, sub) is a second column when python3 is there.
//
// `bench_regexp --profile CASE SIDE RUNS` runs one case (test, text, codes, function, calls) on one
// side (ours, pcre2) RUNS times untimed, the runs inside OursWork or PeerWork, so that
// `valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*Work*'` counts them alone.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchSetup.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_Runtime.h"
#include "runtime/JS_String.h"
#include "runtime/RuntimeServices.h"

namespace {

int g_reps = 5;
int g_rounds = 3;

struct Case {
    const char* name;
    const char* pattern;
    const char* flags;  // ours; PCRE2 replaces every match when "g" is there
    const char* replacement;
    bool function;  // ours calls a replacer function answering `replacement`
};

const Case kCases[] = {
    {"test", "xyz[0-9]", "", nullptr, false},
    {"text", "e", "g", "E", false},
    {"codes", "(e)(\\w)", "g", "$2$1", false},
    {"function", "e", "g", "E", true},
};
// The function case: PCRE2 replaces with the text the function answers.
constexpr int kFunctionCase = 3;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A warm-up, then the best CPU time of g_reps runs.
double BestSeconds(const std::function<void()>& f) {
    f();
    double best = 1e30;
    for (int i = 0; i < g_reps; ++i) {
        const double t0 = CpuSeconds();
        f();
        best = std::min(best, CpuSeconds() - t0);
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

RValue Text(const char* s) {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    RValue_SetString(&v, s);
    return v;
}

// ---- our side ----

const RValue* g_subject = nullptr;
void SubjectText(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_Copy(&result, g_subject); }

const char* g_answer = "";
void Replacer(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&result, g_answer); }

struct Ours {
    RValue subject{};
    KQObjectBase* self = nullptr;  // an object whose text is the subject
    KQObjectBase* re = nullptr;
    RValue replacement{};
    RValue result{};
    bool found = false;

    Ours(const RValue& text, const Case& c) {
        subject.kind = VALUE_UNDEFINED;
        RValue_Copy(&subject, &text);
        g_subject = &subject;
        // Self of the String methods: an object whose text is the subject (a String object would
        // add an index property per character, which is not what is measured here).
        self = JS_NewPlainObjectRaw();
        JS_AddMethod(self, "toString", SubjectText, 0, 0);
        RValue args[2] = {Text(c.pattern), Text(c.flags)};
        RValue out{};
        out.kind = VALUE_UNDEFINED;
        JS_RegExp_Construct(&out, nullptr, nullptr, 2, args);
        RValue_Free(&args[0]);
        RValue_Free(&args[1]);
        re = out.pObj;
        replacement.kind = VALUE_UNDEFINED;
        result.kind = VALUE_UNDEFINED;
        if (c.function) {
            g_answer = c.replacement;
            RValue_SetObject(&replacement, JS_CreateFunctionObject(Replacer, 1, false));
        } else if (c.replacement) {
            RValue_SetString(&replacement, c.replacement);
        }
    }
    void Run(const Case& c) {
        RValue_Free(&result);
        result.kind = VALUE_UNDEFINED;
        if (!c.replacement) {
            JS_RegExp_Test(result, JS_AsInstance(re), nullptr, 1, &subject);
            found = result.val != 0;
            return;
        }
        RValue args[2] = {{}, {}};
        args[0].kind = args[1].kind = VALUE_UNDEFINED;
        RValue_SetObject(&args[0], re);
        RValue_Copy(&args[1], &replacement);
        JS_String_Replace(result, JS_AsInstance(self), nullptr, 2, args);
        RValue_Free(&args[1]);
    }
    std::string Output() const {
        if ((result.kind & kKindMask) != VALUE_STRING || !result.pRefString) return "(no text)";
        return std::string(result.pRefString->Text(), size_t(result.pRefString->Length()));
    }
};

// The replacer function's own calls: as many as there are matches, each with the arguments a
// replace gives it (the match, its offset, the subject), its answer released.
struct Calls {
    RValue function{};
    RValue args[3] = {};
    int count = 0;
    Calls(const RValue& subject, int matches) : count(matches) {
        function.kind = VALUE_UNDEFINED;
        RValue_SetObject(&function, JS_CreateFunctionObject(Replacer, 1, false));
        args[0] = Text("e");
        args[1].kind = VALUE_REAL;
        args[1].val = 0;
        args[2].kind = VALUE_UNDEFINED;
        RValue_Copy(&args[2], &subject);
    }
    void Run() {
        for (int i = 0; i < count; ++i) {
            RValue r{};
            r.kind = VALUE_UNDEFINED;
            args[1].val = double(i);
            JS_Call(JS_GlobalObject(), JS_GlobalObject(), &r, function.pObj, 3, args);
            RValue_Free(&r);
        }
    }
};

// ---- PCRE2's side ----

struct Peer {
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    // The last run's output, kept until the next run as our side keeps its result string.
    PCRE2_UCHAR* buffer = nullptr;
    PCRE2_SIZE length = 0;
    bool failed = false;
    bool found = false;
    int matches = 0;

    explicit Peer(const Case& c) {
        // The options of the runtime's patterns: JavaScript's \u escapes, "[]" and "[^]", and
        // back references to unset groups matching the empty text.
        const uint32_t options = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;
        int error = 0;
        PCRE2_SIZE at = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(c.pattern), PCRE2_ZERO_TERMINATED, options, &error, &at,
                             nullptr);
        if (!code) {
            std::fprintf(stderr, "pcre2_compile failed for %s\n", c.pattern);
            std::exit(2);
        }
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        data = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Peer() {
        std::free(buffer);
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
    void Run(const Case& c, const std::string& text) {
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
        if (!c.replacement) {
            found = pcre2_match(code, subject, text.size(), 0, 0, data, nullptr) > 0;
            return;
        }
        // A new buffer each run, as large as the subject; when the output outgrows it, PCRE2 says
        // how large it must be and the run is made again into one of that size.
        const uint32_t options =
            PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | (std::strchr(c.flags, 'g') ? PCRE2_SUBSTITUTE_GLOBAL : 0);
        std::free(buffer);
        buffer = nullptr;
        PCRE2_SIZE size = text.size() + 1;
        for (int attempt = 0; attempt < 2; ++attempt) {
            buffer = static_cast<PCRE2_UCHAR*>(std::malloc(size));
            length = size;
            const int rc = pcre2_substitute(code, subject, text.size(), 0, options, data, nullptr,
                                            reinterpret_cast<PCRE2_SPTR>(c.replacement), PCRE2_ZERO_TERMINATED,
                                            buffer, &length);
            if (rc >= 0) {
                matches = rc;
                failed = false;
                return;
            }
            std::free(buffer);
            buffer = nullptr;
            if (rc != PCRE2_ERROR_NOMEMORY) break;
            size = length;
        }
        failed = true;
    }
    std::string Output() const {
        return failed || !buffer ? "(pcre2_substitute failed)" : std::string(reinterpret_cast<const char*>(buffer), length);
    }
};

__attribute__((noinline)) void OursWork(Ours& ours, const Case& c, int runs) {
    for (int i = 0; i < runs; ++i) ours.Run(c);
}
__attribute__((noinline)) void PeerWork(Peer& peer, const Case& c, const std::string& text, int runs) {
    for (int i = 0; i < runs; ++i) peer.Run(c, text);
}
__attribute__((noinline)) void CallsWork(Calls& calls, int runs) {
    for (int i = 0; i < runs; ++i) calls.Run();
}

// python3's re on the same text: the failing search and the plain global sub, best of 5 inside
// Python (perf_counter; Python has no per-process CPU clock cheaper to read). Zeroes without it.
void Python(const std::string& text, double* search, double* sub) {
    *search = *sub = 0;
    char path[] = "/tmp/tarvex_bench_regexp_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    FILE* f = fdopen(fd, "w");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    const std::string cmd =
        "python3 -c \"import re,sys,time\n"
        "t=open(sys.argv[1]).read()\n"
        "def best(fn):\n"
        "  fn(); b=1e30\n"
        "  for i in range(5):\n"
        "    s=time.process_time(); fn(); b=min(b,time.process_time()-s)\n"
        "  return b\n"
        "p=re.compile('xyz[0-9]'); q=re.compile('e')\n"
        "print(best(lambda: p.search(t)), best(lambda: q.sub('E', t)))\" " +
        std::string(path) + " 2>/dev/null";
    FILE* py = popen(cmd.c_str(), "r");
    if (py) {
        if (std::fscanf(py, "%lf %lf", search, sub) != 2) *search = *sub = 0;
        pclose(py);
    }
    std::remove(path);
}

int Profile(const std::string& text, const RValue& subject, const char* caseName, const char* side, int runs) {
    for (const Case& c : kCases) {
        if (std::strcmp(c.name, caseName) != 0) continue;
        if (std::strcmp(side, "ours") == 0) {
            Ours ours(subject, c);
            OursWork(ours, c, runs);
        } else {
            Peer peer(c);
            PeerWork(peer, c, text, runs);
        }
        return 0;
    }
    if (std::strcmp(caseName, "calls") == 0) {
        Peer peer(kCases[kFunctionCase]);
        peer.Run(kCases[kFunctionCase], text);
        Calls calls(subject, peer.matches);
        CallsWork(calls, runs);
        return 0;
    }
    std::fprintf(stderr, "unknown case %s\n", caseName);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bench::SetUpPlayerMemory();
    RuntimeServices_SetDefaults();
    JS_InitGlobals();
    const std::string text = MakeText(1 << 20);
    RValue subject = Text(text.c_str());
    if (argc == 5 && std::strcmp(argv[1], "--profile") == 0)
        return Profile(text, subject, argv[2], argv[3], std::max(1, std::atoi(argv[4])));
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--reps") == 0) g_reps = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0) g_rounds = std::max(1, std::atoi(argv[i + 1]));
    }

    std::printf("1 MB of words; CPU time, best of %d runs in each of %d rounds, the sides in turn\n", g_reps,
                g_rounds);
    std::printf("%-9s %8s %10s %10s %9s %10s\n", "case", "matches", "ours ms", "PCRE2 ms", "ours/PCRE2",
                "ns/match");
    bool agree = true;
    double oursText = 0;
    for (int k = 0; k < int(sizeof kCases / sizeof kCases[0]); ++k) {
        const Case& c = kCases[k];
        Ours ours(subject, c);
        Peer peer(c);
        double oursBest = 1e30, peerBest = 1e30;
        for (int round = 0; round < g_rounds; ++round) {
            oursBest = std::min(oursBest, BestSeconds([&] { OursWork(ours, c, 1); }));
            peerBest = std::min(peerBest, BestSeconds([&] { PeerWork(peer, c, text, 1); }));
        }
        // Both sides did the same work: the same answer, the same text byte for byte.
        const bool same = c.replacement ? ours.Output() == peer.Output() : ours.found == peer.found;
        if (!same) {
            std::printf("MISMATCH in %s: ours and PCRE2's outputs differ\n", c.name);
            agree = false;
        }
        double oursFigure = oursBest;
        if (c.function) {
            Calls calls(subject, peer.matches);
            double callsBest = 1e30;
            for (int round = 0; round < g_rounds; ++round)
                callsBest = std::min(callsBest, BestSeconds([&] { CallsWork(calls, 1); }));
            std::printf("%-9s %8d %10.3f %10s %9s %10.1f  (the function's %d calls alone)\n", "calls", peer.matches,
                        callsBest * 1e3, "-", "-", callsBest * 1e9 / std::max(1, peer.matches), peer.matches);
            std::printf("%-9s %8d %10.3f %10.3f %9.2f %10.1f  (with the calls: %.3f ms)\n", "function", peer.matches,
                        (oursBest - callsBest) * 1e3, peerBest * 1e3, (oursBest - callsBest) / peerBest,
                        (oursBest - callsBest) * 1e9 / std::max(1, peer.matches), oursBest * 1e3);
            continue;
        }
        if (k == 1) oursText = oursFigure;
        if (!c.replacement) {
            std::printf("%-9s %8s %10.3f %10.3f %9.2f %10s  (%s)\n", c.name, "-", oursFigure * 1e3, peerBest * 1e3,
                        oursFigure / peerBest, "-", ours.found ? "found" : "not found");
            continue;
        }
        std::printf("%-9s %8d %10.3f %10.3f %9.2f %10.1f\n", c.name, peer.matches, oursFigure * 1e3, peerBest * 1e3,
                    oursFigure / peerBest, oursFigure * 1e9 / std::max(1, peer.matches));
    }

    double pySearch = 0, pySub = 0;
    Python(text, &pySearch, &pySub);
    if (pySearch > 0 && pySub > 0) {
        Ours failing(subject, kCases[0]);
        const double oursTest = BestSeconds([&] { OursWork(failing, kCases[0], 1); });
        std::printf("python3 re: failing search %.3f ms (ours / python3 %.2f), global sub %.3f ms (%.2f)\n",
                    pySearch * 1e3, oursTest / pySearch, pySub * 1e3, oursText / pySub);
    } else {
        std::printf("python3: not available\n");
    }
    if (!agree) return 1;
    std::printf("outputs: ours and PCRE2's agree byte for byte\n");
    return 0;
}
