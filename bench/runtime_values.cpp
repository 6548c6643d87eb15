// Measures the hottest runtime paths: value copy+release (numbers, strings, structs) and property
// get/set on a struct's map, each against a plain 16-byte copy of the same records measured in the
// same run. Best of 5 runs after a warm-up; prints operations per second and the ratio.
#include <cstdio>
#include <cstring>

#include "BenchSetup.h"
#include "BestOf.h"
#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_GlobalFunctions.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "runtime/RuntimeServices.h"

namespace {

constexpr int kValues = 1024;
// Together with kValues this gives 20000 * 1024 = 20,480,000 operations per run, the count every
// rate except the instance ones is divided from.
constexpr int kRounds = 20000;

RValue g_src[kValues];
RValue g_dst[kValues];
// Storing a loop's sum in a volatile keeps the compiler from discarding the property reads that
// fed it.
volatile double g_sink;

// Every source slot gets the same pointer and no reference is taken here, so the caller must keep
// p alive while g_src is copied from. Destination slots are overwritten without a release, so they
// must own nothing on entry; CopyRelease leaves them that way.
void Fill(uint32_t kind, void* p) {
    for (int i = 0; i < kValues; ++i) {
        g_src[i].ptr = p;
        g_src[i].flags = 0;
        g_src[i].kind = kind;
        if (kind == VALUE_REAL) g_src[i].val = i;
        g_dst[i].v64 = 0;
        g_dst[i].flags = 0;
        g_dst[i].kind = VALUE_UNDEFINED;
    }
}

// The ratio compares times directly, so both must cover the same number of operations. With
// 20,480,000 ops in 0.02 s against a 0.01 s reference it prints 1024.0 M ops/s and ratio 2.00.
void Report(const char* name, double ops, double seconds, double refSeconds) {
    std::printf("%-28s %8.1f M ops/s   ratio to plain copy %.2f\n", name, ops / seconds / 1e6, seconds / refSeconds);
}

// Each round releases the whole batch before the next begins, so copies always land in undefined
// slots and nothing is left held at the end.
double CopyRelease() {
    return BestSeconds([] {
        for (int r = 0; r < kRounds; ++r) {
            for (int i = 0; i < kValues; ++i) RValue_Copy(&g_dst[i], &g_src[i]);
            for (int i = 0; i < kValues; ++i) RValue_FreeAndUndefine(&g_dst[i]);
        }
    });
}

// Instance creation, each freed at once; with the script-object runtime's flag every instance also
// gets an accessor object per per-instance builtin variable (89 of them, as in a running game).
// The collector runs after every batch so both figures include reclaiming what was made.
constexpr int kInstanceVariables = 89;
char g_variableNames[kInstanceVariables][16];
bool NoGet(CInstance*, int32_t, RValue*) { return true; }
bool NoSet(CInstance*, int32_t, const RValue*) { return true; }
bool VariableAt(int32_t i, const char** name, JSCppBuiltinGetter* getter, JSCppBuiltinSetter* setter) {
    if (i >= kInstanceVariables) return false;
    *name = g_variableNames[i];
    *getter = NoGet;
    *setter = NoSet;
    return true;
}
void NoRelease(CInstance*) {}

// The mode flag is global, so it is put back to false once timing ends. The builtin variable table
// and release hook must be installed before the call.
double InstancesPerSecond(bool runtimeFlag) {
    constexpr int kInstances = 2000;
    g_RuntimeJSMode = runtimeFlag;
    const double seconds = BestSeconds([] {
        // Ids run from 100001 to 102000 and repeat in every run; each instance is freed before the
        // next is made.
        for (int i = 0; i < kInstances; ++i) (new CInstance(0, 0, 100001 + i, 0, false))->FreeNow(false);
        GCCollectAll();
    });
    g_RuntimeJSMode = false;
    return kInstances / seconds;
}

}  // namespace

int main() {
    bench::SetUpPlayerMemory();
    const double ops = double(kRounds) * kValues;
    Fill(VALUE_REAL, nullptr);
    double plain = BestSeconds([] {
        for (int r = 0; r < kRounds; ++r) {
            std::memcpy(static_cast<void*>(g_dst), g_src, sizeof g_src);
            // The empty asm makes the compiler assume memory is read and changed here, so it can't
            // drop the memcpy or merge it with the kind writes below.
            asm volatile("" ::: "memory");
            for (int i = 0; i < kValues; ++i) g_dst[i].kind = VALUE_UNDEFINED;
            asm volatile("" ::: "memory");
        }
    });
    Report("plain 16-byte copy", ops, plain, plain);

    Fill(VALUE_REAL, nullptr);
    Report("copy+release number", ops, CopyRelease(), plain);

    RefString* s = RefString_Create("benchmark");
    Fill(VALUE_STRING, s);
    Report("copy+release string", ops, CopyRelease(), plain);
    // Drops the creating reference only after the timed copies are gone. g_src still holds the
    // pointer until the next Fill overwrites it.
    RefString_Release(s);

    KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    Fill(VALUE_OBJECT, obj);
    Report("copy+release struct", ops, CopyRelease(), plain);

    // Property get/set over 16 members of one struct, by variable id.
    constexpr int kMembers = 16;
    // Members 100000 to 100015 get numbers before timing, so the loops below find existing
    // properties and can read val without checking the kind.
    for (int m = 0; m < kMembers; ++m) RValue_SetReal(obj->GetPropertyRef(100000 + m), m);
    const double propOps = double(kRounds) * kValues;
    double get = BestSeconds([obj] {
        double sum = 0;
        for (int r = 0; r < kRounds; ++r) {
            // The mask works as a modulo because kMembers is a power of two: i = 17 gives 1, so id
            // 100001.
            for (int i = 0; i < kValues; ++i) sum += obj->GetPropertyRefRead(100000 + (i & (kMembers - 1)))->val;
        }
        g_sink = sum;
    });
    Report("property get (own member)", propOps, get, plain);
    RValue v;
    v.val = 1.0;
    v.flags = 0;
    v.kind = VALUE_REAL;
    double set = BestSeconds([obj, &v] {
        for (int r = 0; r < kRounds; ++r) {
            for (int i = 0; i < kValues; ++i) {
                v.val = i;
                // The last pass leaves member m holding 1008 + m, which the prototype reads below
                // then sum.
                RValue_Copy(obj->GetPropertyRefWrite(100000 + (i & (kMembers - 1))), &v);
            }
        }
    });
    Report("property set (own member)", propOps, set, plain);

    KQObjectBase* child = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    // The child has no members of its own, so each lookup has to go on to obj.
    child->SetPrototype(obj);
    double inherited = BestSeconds([child] {
        double sum = 0;
        for (int r = 0; r < kRounds; ++r) {
            for (int i = 0; i < kValues; ++i) sum += child->GetPropertyRefRead(100000 + (i & (kMembers - 1)))->val;
        }
        g_sink = sum;
    });
    Report("property get (prototype)", propOps, inherited, plain);
    // The child goes first because its prototype is obj.
    child->FreeNow(false);
    obj->FreeNow(false);

    for (int i = 0; i < kInstanceVariables; ++i) std::snprintf(g_variableNames[i], sizeof g_variableNames[i], "v%d", i);
    g_JSEngineTables.builtinVariableAt = VariableAt;
    g_RuntimeServices.releaseInstance = NoRelease;
    const double plainInstances = InstancesPerSecond(false);
    const double jsInstances = InstancesPerSecond(true);
    std::printf("%-28s %8.1f k/s\n", "instances created", plainInstances / 1e3);
    // These are rates, not times, so the division is turned round to keep a larger ratio meaning
    // slower: 500 k/s plain against 250 k/s prints 2.00.
    std::printf("%-28s %8.1f k/s   ratio to plain %.2f\n", "instances, flag 0x8000", jsInstances / 1e3,
                plainInstances / jsInstances);
    return 0;
}
