// Script bytecode from outside: bytes run as one script's code, in the fast loop and in the debug
// loop, end with a script error or the process-exit hook, never with a crash or a read or write
// past the running frame, and the two loops leave the same: the same ending (an error's message)
// and the same members of self, other and the global object, each run from the same start. Inputs
// whose slot kinds disagree are skipped (see SlotsAgree: the machine trusts the kinds the
// instructions name, and checks the depth); short stacks are not. Runs that never finish end
// through the message pump the branches call every 4096 branches (a branch budget, so backward
// jumps stay in); recursion ends at a small stack limit. The corpus is the seed programs below as
// raw code bytes, written into DIR by a run with TARVEX_WRITE_BYTECODE_CORPUS=DIR. A run that
// ends with an error releases what its value stack holds, so libFuzzer runs it with leak
// detection on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "builtins/Function_Misc.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Handles.h"
#include "gamepack/Assembler.h"
#include "gamepack/CodeChunk.h"
#include "gamepack/FormWriter.h"
#include "platform/Console.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"
#include "platform/Thread.h"
#include "platform/Timing.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_Runtime.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Script_Main.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Context.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Opcodes.h"
#include "vm/VM_RegisterRun.h"
#include "vm/VM_RuntimeBuiltins.h"
#include "vm/VM_Slots.h"
#include "vm/VM_StackLayout.h"
#include "vm/VM_Variables.h"

namespace {

struct ProcessEnded {};
struct BudgetSpent {};

DummyConsole s_quiet;
int s_pumps = 0;
constexpr int kPumpBudget = 32;  // 32 * 4096 branches per run

void ThrowInsteadOfExit(int) { throw ProcessEnded{}; }
void CountPump() {
    if (++s_pumps > kPumpBudget) throw BudgetSpent{};
}
// Catches count too: a catch offset at an instruction that raises again resumes there without a
// branch. 256 resumes per run (each makes an error value, slow under the sanitizers).
int s_unwinds = 0;
bool (*s_selectHandler)(VMUnwindState*) = nullptr;
bool CountedSelectHandler(VMUnwindState* state) {
    if (++s_unwinds > 256) throw BudgetSpent{};
    return s_selectHandler(state);
}
bool AlwaysTrue() { return true; }
bool AlwaysFalse() { return false; }

CInstance* s_self = nullptr;
CInstance* s_other = nullptr;

// The input's own code as a script function, which fuzz_callback calls back from native code.
CScript s_script("fuzz");
CScriptRef* s_function = nullptr;
int s_callbackDepth = 0;

// fuzz_callback(x, y): the input's own code called back from native code with copies of x and y
// twice through one JSRepeatedCalls, as a sort calls its comparator (assignments to the arguments
// come back in the copies); the first call's result. Three callbacks deep at most (each one is a
// native frame).
void F_FuzzCallback(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (s_callbackDepth >= 3 || !s_script.m_code || argc < 2) return;
    ++s_callbackDepth;
    struct Leave {
        ~Leave() { --s_callbackDepth; }
    } leave;
    JSRepeatedCalls calls;
    for (int i = 0; i < 2; ++i) {
        RValue pair[2]{};
        pair[0].kind = pair[1].kind = VALUE_UNSET;
        RValue_Copy(&pair[0], &args[0]);
        RValue_Copy(&pair[1], &args[1]);
        RValue r{};
        r.kind = VALUE_UNDEFINED;
        struct Release {
            RValue* values[3];
            ~Release() {
                for (RValue* v : values) RValue_Free(v);
            }
        } release{{&pair[0], &pair[1], &r}};
        calls.Call(JS_AsObject(self), JS_AsObject(other), &r, s_function, 2, pair);
        if (i == 0) RValue_Copy(&result, &r);
    }
}

// fuzz_ctor(): the input's own code as a constructor function (a struct value) for the first four
// calls of a run, then undefined; fuzz_new is the builtin behind `new` under a name the assembler
// can spell. Constructions of the input run the input again, with the new struct as self.
CScriptRef* s_constructor = nullptr;
int s_constructions = 0;

void F_FuzzConstructor(RValue& result, CInstance*, CInstance*, int, RValue*) {
    if (s_constructions >= 4) return;
    ++s_constructions;
    RValue_SetObject(&result, s_constructor);
}

// fuzz_depth(): the running context's script-call depth (the bound of the input's calls of itself
// as the script fuzz_self).
void F_FuzzDepth(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, VMCurrentContext ? VMCurrentContext->callDepth : 0);
}

// fuzz_method(): a new struct o whose member m is the script fuzz_self as a method value bound
// to o (the value the fast loop's method calls enter).
int32_t s_methodMember = -1;
void F_FuzzMethod(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue method;
    if (!MakeMethodForFunctionId(&method, kScriptFunctionIdBase)) return;
    RValue_Free(&result);
    JS_NewPlainObject(&result);
    if (RValue_Kind(&result) != VALUE_OBJECT || !result.pObj) return;
    auto* fn = static_cast<CScriptRef*>(method.pObj);
    fn->m_boundSelf.pObj = result.pObj;
    fn->m_boundSelf.flags = 0;
    fn->m_boundSelf.kind = VALUE_OBJECT;
    GCOwnerScope owner(result.pObj);
    if (RValue* cell = result.pObj->GetPropertyRef(s_methodMember)) {
        RValue_SetObject(cell, method.pObj);
        GCWriteBarrier(result.pObj, method.pObj);
    }
}

constexpr uint32_t kFuzzSeed = 12345;
KQObjectBase* s_global = nullptr;

void F_FuzzRandomize(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SeedRandom(kFuzzSeed);
    RValue_SetReal(&result, kFuzzSeed);
}

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    g_TraceConsole = &s_quiet;
    g_DebugConsole = &s_quiet;
    g_ReleaseConsole = &s_quiet;
    Thread_MarkMainThread();
    Timing_SetMessagePump(CountPump);
    s_selectHandler = g_JSVMHooks.selectHandler;
    g_JSVMHooks.selectHandler = CountedSelectHandler;
    MessageBox_SetHeadless(true);
    RuntimeServices_SetDefaults();
    Code_InstallRuntimeServices();
    VM_SetExitHook(ThrowInsteadOfExit);
    VMLocalsSlotCount = 8;
    VMLoopEnabled = true;
    VMStackLimit = 1 << 20;
    // Names the corpus programs use, made first so their ids are the same in every process.
    for (const char* name : {"a", "b", "c", "x", "arr", "st"}) VariableIdMake(name);
    // The maths family (ids from 0): the calls the fast loop runs inline.
    Builtins_RegisterMath();
    // Both loops of a run see the same random sequence: its seed is not taken from the clock.
    ReplaceBuiltin("randomize", F_FuzzRandomize);
    ReplaceBuiltin("randomise", F_FuzzRandomize);
    s_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    GCSetGlobalObject(s_global);
    JS_InitGlobals();
    g_RuntimeJSMode = false;
    ObjectRegistry_SetName(3, "obj_player");
    s_self = new CInstance(0, 0, 100005, 3, false);
    s_other = new CInstance(0, 0, 100006, 3, false);
    InstanceRegistry_Add(s_self);
    InstanceRegistry_Add(s_other);
    RegisterBuiltin("fuzz_callback", F_FuzzCallback, 2, 0);
    s_function = new CScriptRef(0, VALUE_UNSET);
    s_function->m_script = &s_script;
    GCContainer_Add(s_function);
    s_constructor = new CScriptRef(0, VALUE_UNSET);
    s_constructor->m_script = &s_script;
    s_constructor->m_flags |= OBJFLAG_CONSTRUCTOR;
    GCContainer_Add(s_constructor);
    RegisterBuiltin("fuzz_ctor", F_FuzzConstructor, 0, 0);
    RegisterBuiltin("fuzz_new", F_NewTXLObject, -1, 0);
    RegisterBuiltin("fuzz_depth", F_FuzzDepth, 0, 0);
    // The string and array families after every earlier id (the corpus holds ids as numbers).
    Builtins_RegisterString();
    Builtins_RegisterArray();
    // Try blocks (after every earlier id): opened, closed, thrown out of and caught.
    RegisterBuiltin("fuzz_try_hook", F_TryHook, 2, 0);
    RegisterBuiltin("fuzz_try_unhook", F_TryUnhook, 0, 0);
    RegisterBuiltin("fuzz_throw", JS_Builtin_Throw, 1, 0);
    RegisterBuiltin("fuzz_finish_catch", JS_Builtin_FinishCatch, 0, 0);
    // Method values of the script fuzz_self (after every earlier id and name).
    RegisterBuiltin("fuzz_method", F_FuzzMethod, 0, 0);
    s_methodMember = VariableIdMake("m");
    // The variable family (after every earlier id): the member reads the fast loop runs inline.
    Builtins_RegisterVariable();
    // The type family (after every earlier id): int64(x) makes the int64 values no input's slots
    // can (a typed int64 slot is outside the inputs the target runs).
    Builtins_RegisterType();
    // self as a value (after every earlier id): function values called with it below them.
    RegisterBuiltin("fuzz_this", VM_FindThisHandler(), 0, 0);
    // The buffer family (after every earlier id): the accesses the fast loop runs inline.
    Builtins_RegisterBuffer();
    // The data-structure family (after every earlier id): the accesses the fast loop runs inline.
    Builtins_RegisterDs();
    // The names an error's struct takes are made now: a run's error must not give a name to an
    // id that an input names before the other loop's run reads it.
    try {
        RaiseRuntimeError("names made");
    } catch (const KQTXLException&) {
    }
}

// The script table of `image`: its "SCPT" chunk loaded and bound to code entries.
void LoadScripts(const std::vector<uint8_t>& image) {
    for (size_t at = 8; at + 8 <= image.size();) {
        uint32_t size;
        std::memcpy(&size, image.data() + at + 4, 4);
        if (std::memcmp(image.data() + at, "SCPT", 4) == 0) {
            Script_Load(image.data() + at + 8, size, image.data(), image.size());
            Script_PrepareTables();
            return;
        }
        at += 8 + size;
    }
}

// ---- the inputs the target runs ----
// The interpreter trusts the slot types the instructions name (a value slot holds a value, a
// string slot a string pointer), as the compiler guarantees; it checks only the stack's depth.
// So the target runs the inputs whose slots agree along every path (vmlayout::SlotsAgree, the
// check code from outside passes before it runs). An input that consumes more than its stack
// holds still runs: that is the fault class this target is about.
bool SlotsAgree(const std::vector<uint8_t>& code) { return vmlayout::SlotsAgree(code.data(), code.size()); }

// What a run leaves that a script can see: the members of self, other and the global object in
// id order (each value's text), after the run's ending (its error's message).
void DescribeMembers(std::string& out, KQObjectBase* obj) {
    std::vector<std::pair<int32_t, std::string>> members;
    auto add = [&](int32_t id, const RValue* cell) {
        if (RValue_Kind(cell) == VALUE_UNSET) return;
        ValueText text;
        ValueToString(text, cell);
        members.emplace_back(id, std::string(KindName(cell)) + ":" + text.CStr());
    };
    for (int32_t i = 0; obj->m_slots && i < obj->m_slotCapacity; ++i) add(i, &obj->m_slots[i]);
    if (obj->m_propertyMap)
        for (auto& slot : *obj->m_propertyMap) add(slot.key, slot.value);
    std::sort(members.begin(), members.end());
    for (const auto& [id, text] : members) out += " " + std::to_string(id) + "=" + text;
    out += " |";
}

// Runs the code once in the fast loop or the debug loop from the same starting state (self,
// other and the global object without members, the random sequence and the compare tolerance at
// their starts); what the run left.
std::string RunOnce(CCode* code, bool debugLoop) {
    VM_SetDebuggerHooks(VMDebuggerHooks{});
    if (debugLoop) {
        g_VMDebuggerHooks.exists = AlwaysTrue;
        g_VMDebuggerHooks.gameRunning = AlwaysFalse;
        VM_DebuggerHooksChanged();
    }
    for (KQObjectBase* obj : {JS_AsObject(s_self), JS_AsObject(s_other), s_global}) obj->FreeContents(false, nullptr);
    SeedRandom(kFuzzSeed);
    g_MathEpsilon = kDefaultMathEpsilon;
    CurrentArrayReference = nullptr;
    SavedArrayReference = nullptr;
    s_pumps = 0;
    s_unwinds = 0;
    JS_ExceptionPending = false;
    s_constructions = 0;
    FreeAllBuffers();  // the next buffer made is buffer 0
    Ds_FreeAll();      // and the next list or map 0
    g_BranchCounter = 0;
    ErrorSuppression = false;
    PendingErrorFlag = false;
    ErrorOccurredFlag = false;
    GameEndedByError = false;
    std::string outcome = "finished";
    try {
        // No result: the run's result is its top 16 bytes, which a run ending on a typed slot
        // (an int32 left over) does not make a value.
        Code_Execute(s_self, s_other, code, nullptr, 0);
    } catch (const ProcessEnded&) {
        outcome = "process ended";
    } catch (const BudgetSpent&) {
        outcome = "budget spent";
    } catch (const KQTXLException& e) {
        const RValue* message = nullptr;
        if (RValue_Kind(&e.m_value) == VALUE_OBJECT && e.m_value.pObj && e.m_value.pObj->HasProperty("message"))
            message = e.m_value.pObj->GetPropertyRefByName("message");
        ValueText text;
        if (message) ValueToString(text, message);
        outcome = std::string("error: ") + (message ? text.CStr() : "");
    }
    VMCurrentContext = nullptr;
    VM_SetDebuggerHooks(VMDebuggerHooks{});
    outcome += " |";
    for (KQObjectBase* obj : {JS_AsObject(s_self), JS_AsObject(s_other), s_global}) DescribeMembers(outcome, obj);
    return outcome;
}

// Valid programs over the names made in SetUpOnce: arithmetic, locals, calls, arrays, structs,
// branches and loops (b's onto b's, onto a drop and onto a test), and the fast loop's sequences on
// values (two locals operated on, pushed or stored, a loop closed by such a store, a struct stored
// into a local and a member), members made by their first write, of each type a pop stores, and
// arrays stored into locals.
const struct {
    const char* file;
    const char* text;
} kSeeds[] = {
    {"arith",
     "pushi.e 7\nconv.i.v\npush.d 2.5\nconv.d.v\nmul.v.v\npush.i 3\nconv.i.v\nadd.v.v\n"
     "pushi.e 4\nconv.i.v\nsub.v.v\npushi.e 2\nconv.i.v\nmod.v.v\npushi.e 3\nconv.i.v\ndiv.v.v\n"
     "pushi.e 6\nconv.i.v\nand.v.v\npushi.e 1\nconv.i.v\nshl.v.v\npop.v.v self.x\n"},
    {"locals",
     "pushi.e 1\npop.v.i local.a\npushl.v a\npushi.e 2\nconv.i.v\nadd.v.v\npop.v.v local.b\n"
     "pushl.v b\npushl.v a\nset.v.v lt\nbf out\npushl.v b\npop.v.v self.x\nout:\n"},
    {"calls",
     "pushi.e 3\nconv.i.v\npushi.e 4\nconv.i.v\ncall.i sum 2\npopz.v\n"
     "push.v self.x\npush.v self.x\ncallv.v 0\npopz.v\n"},
    {"arrays",
     "pushi.e 9\nconv.i.v\npushi.e 3\npop.v.v self.arr[]\npushi.e 3\n"
     "push.v self.arr[]\npop.v.v self.x\npush.v self.x\ndup.v 0\npopz.v\npopz.v\n"},
    {"structs",
     "push.v self.st\npushi.e 5\nconv.i.v\npush.v self.st\npop.v.v stacktop.c\n"
     "popz.v\npush.v self.st\npushenv skip struct\npush.v self.x\npopz.v\nskip:\npopenv skip\n"},
    {"loop",
     "pushi.e 0\npop.v.i local.c\ntop:\npushl.v c\npushi.e 100\nconv.i.v\nset.v.v lt\nbf done\n"
     "pushl.v c\npushi.e 1\nconv.i.v\nadd.v.v\npop.v.v local.c\nb top\ndone:\npushl.v c\nret.v\n"},
    {"sequences",
     "pushi.e 100\nconv.i.v\npop.v.v local.a\npushi.e 7\nconv.i.v\npop.v.v local.b\npushl.v a\npushl.v b\n"
     "div.v.v\npop.v.v local.c\npushl.v a\npushl.v c\nmul.v.v\npushl.v b\nsub.v.v\npop.v.v self.x\n"
     "top:\npushl.v c\npushl.v a\nset.v.v lt\nbf out\npushl.v c\npushl.v b\nadd.v.v\npop.v.v local.c\nb top\n"
     "out:\npush.v self.st\npop.v.v local.a\npushl.v a\npop.v.v self.st\n"},
    // The code called back from native code (fuzz_callback) while it runs: three levels deep, the
    // arguments assigned to, a call stack of callbacks, and the level's own result.
    {"callback",
     "pushi.e 2\nconv.i.v\npushi.e 1\nconv.i.v\ncall.i fuzz_callback 2\npop.v.v self.x\n"
     "push.v argument.argument0\npush.v argument.argument1\nsub.v.v\npop.v.v argument.argument0\n"
     "push.v argument.argument0\nret.v\n"},
    // The code calling itself as the script fuzz_self four levels deep, each level with locals
    // stored before and read after its call (the structs kept between calls).
    {"self_calls",
     "call.i fuzz_depth 0\npop.v.v local.a\npushl.v a\npushi.e 4\nconv.i.v\nset.v.v lt\nbf out\n"
     "push.s \"s\"\nconv.s.v\npop.v.v local.b\npushl.v a\npushi.e 1\nconv.i.v\nadd.v.v\n"
     "pop.v.v local.c\ncall.i fuzz_self 0\npopz.v\ncall.i fuzz_self 0\npopz.v\npushl.v c\npushl.v a\n"
     "add.v.v\npop.v.v self.x\npushl.v b\npop.v.v self.st\nout:\npushl.v a\nret.v\n"},
    // The code calling itself with two arguments (a string the frame's pop releases), the result
    // kept in a local.
    {"self_arguments",
     "call.i fuzz_depth 0\npop.v.v local.a\npushl.v a\npushi.e 3\nconv.i.v\nset.v.v lt\nbf out\n"
     "push.s \"r\"\nconv.s.v\npushl.v a\ncall.i fuzz_self 2\npop.v.v local.b\npushl.v b\npop.v.v self.st\n"
     "out:\npushl.v a\nret.v\n"},
    // The code calling itself with an array argument whose elements it reads (argument0[i]).
    {"array_arguments",
     "call.i fuzz_depth 0\npop.v.v local.a\npushl.v a\npushi.e 2\nconv.i.v\nset.v.v lt\nbf out\n"
     "pushi.e 5\nconv.i.v\npushi.e 1\npop.v.v local.arr[]\npushl.v arr\ncall.i fuzz_self 1\npopz.v\n"
     "out:\npushb.v argument_count\npushi.e 0\nset.i.v gt\nbf done\npushl.v a\npushi.e 1\nsub.i.v\nconv.v.i\n"
     "push.v argument.argument0[]\npushi.e 1\npush.v argument.argument0[]\nadd.v.v\npop.v.v self.x\n"
     "done:\npushl.v a\nret.v\n"},
    // The same with an array of arrays, read two levels deep (argument0[i][j]).
    {"array_argument_levels",
     "call.i fuzz_depth 0\npop.v.v local.a\npushl.v a\npushi.e 2\nconv.i.v\nset.v.v lt\nbf out\n"
     "pushi.e 3\nconv.i.v\npushi.e 1\npush.v local.g[]*\npushi.e 2\nbreak.e popaf\npushl.v g\n"
     "call.i fuzz_self 1\npopz.v\nout:\npushb.v argument_count\npushi.e 0\nset.i.v gt\nbf done\n"
     "pushl.v a\nconv.v.i\npush.v argument.argument0[]*\npushl.v a\npushi.e 1\nadd.i.v\nconv.v.i\n"
     "break.e pushaf\npop.v.v self.x\ndone:\npushl.v a\nret.v\n"},
    // A text built by appending constants to a local, with a copy kept in another local.
    {"localappend",
     "push.s \"a\"\nconv.s.v\npush.s \"b\"\nadd.s.v\npop.v.v local.s\npushi.e 0\npop.v.i local.i\n"
     "top:\npushl.v i\npushi.e 4\nset.i.v lt\nbf out\npushl.v s\npush.s \"cd\"\nadd.s.v\npop.v.v local.s\n"
     "pushl.v s\npop.v.v local.t\npushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\nout:\n"
     "pushl.v t\npop.v.v self.st\npushl.v s\nret.v\n"},
    {"maths",
     "push.d 2.25\nconv.d.v\npop.v.v local.a\npushi.e 0\nconv.i.v\npop.v.v local.c\ntop:\npushl.v c\n"
     "pushi.e 3\nconv.i.v\nset.v.v lt\nbf out\npushl.v a\ncall.i sqrt 1\npushl.v a\ncall.i floor 1\nmul.v.v\n"
     "pop.v.v local.b\npushl.v b\npushl.v a\ncall.i min 2\npushl.v c\ncall.i abs 1\ncall.i max 2\n"
     "call.i sin 1\npopz.v\npushi.e 2\nconv.i.v\npushl.v a\ncall.i power 2\npop.v.v local.a\npushl.v c\n"
     "pushi.e 1\nconv.i.v\nadd.v.v\npop.v.v local.c\nb top\nout:\npush.d -1\nconv.d.v\ncall.i sqrt 1\n"
     "pop.v.v self.x\n"},
    {"members",
     "pushi.e 3\npop.v.i self.a\npush.d 2.5\npop.v.d self.b\npush.b 1\npop.v.b self.c\n"
     "pushi.e 4\npush.v self.st\npop.v.i stacktop.a\npush.d 0.5\npush.v self.st\npop.v.d stacktop.b\n"
     "push.v self.st\npush.v self.st\npop.v.v stacktop.c\npush.v self.st\npush.v stacktop.a\npop.v.v self.a\n"},
    // A struct's members read by name through its names list (variable_struct_get_names,
    // variable_struct_get inline), and an instance's member read by number (the handler's).
    {"memberreads",
     "call.i fuzz_ctor 0\npop.v.v local.c\npushl.v c\nconv.v.b\nbf skip\npushi.e 5\nconv.i.v\npushl.v c\n"
     "call.i fuzz_new 2\npop.v.v local.st\npushi.e 3\nconv.i.v\npush.s \"a\"\nconv.s.v\npushl.v st\n"
     "call.i variable_struct_set 3\npopz.v\npush.s \"t\"\nconv.s.v\npush.s \"b\"\nconv.s.v\npushl.v st\n"
     "call.i variable_struct_set 3\npopz.v\npushl.v st\ncall.i variable_struct_get_names 1\npop.v.v local.a\n"
     "pushi.e 0\npop.v.i local.b\ntop:\npushl.v b\npushl.v a\ncall.i array_length 1\nset.v.v lt\nbf out\n"
     "pushl.v b\nconv.v.i\npush.v local.a[]\npushl.v st\ncall.i variable_struct_get 2\npop.v.v self.x\n"
     "pushl.v b\npushi.e 1\nconv.i.v\nadd.v.v\npop.v.v local.b\nb top\nout:\npush.s \"x\"\nconv.s.v\n"
     "push.i 100005\nconv.i.v\ncall.i variable_instance_get 2\npop.v.v self.a\nskip:\n"},
    // A struct used as a dictionary: a count kept under a name by variable_struct_exists, _get
    // and _set (inline), its first store made by the handler.
    {"dictionary",
     "call.i fuzz_ctor 0\npop.v.v local.c\npushl.v c\nconv.v.b\nbf skip\npushi.e 5\nconv.i.v\npushl.v c\n"
     "call.i fuzz_new 2\npop.v.v local.st\npushi.e 0\npop.v.i local.b\ntop:\npushl.v b\npushi.e 6\nset.i.v lt\n"
     "bf out\npush.s \"k\"\nconv.s.v\npushl.v st\ncall.i variable_struct_exists 2\nconv.v.b\nbf first\n"
     "push.s \"k\"\nconv.s.v\npushl.v st\ncall.i variable_struct_get 2\npushl.v b\nadd.v.v\npush.s \"k\"\n"
     "conv.s.v\npushl.v st\ncall.i variable_struct_set 3\npopz.v\nb next\nfirst:\npushi.e 1\nconv.i.v\n"
     "push.s \"k\"\nconv.s.v\npushl.v st\ncall.i variable_struct_set 3\npopz.v\nnext:\npushl.v b\npushi.e 1\n"
     "conv.i.v\nadd.v.v\npop.v.v local.b\nb top\nout:\npush.s \"k\"\nconv.s.v\npushl.v st\n"
     "call.i variable_struct_get 2\npop.v.v self.x\nskip:\n"},
    // A static member of the code read through a struct the code made (its prototype's member),
    // and through self while the code runs as the constructor.
    {"protomember",
     "break.e isstaticok\nbt ready\npushi.e 7\npop.v.i static.k\nbreak.e setstatic\nready:\n"
     "call.i fuzz_ctor 0\npop.v.v local.c\npushl.v c\nconv.v.b\nbf skip\npushi.e 5\nconv.i.v\npushl.v c\n"
     "call.i fuzz_new 2\npop.v.v local.st\npushl.v st\npush.v stacktop.k\npop.v.v self.x\nskip:\n"
     "push.v self.k\npop.v.v self.y\n"},
    // An array argument read whole: handed back to a call of the code itself, kept in a local and
    // written through it.
    {"array_argument_whole",
     "call.i fuzz_depth 0\npop.v.v local.a\npushl.v a\npushi.e 2\nconv.i.v\nset.v.v lt\nbf out\n"
     "pushi.e 5\nconv.i.v\npushi.e 1\npop.v.v local.arr[]\npushl.v arr\ncall.i fuzz_self 1\npopz.v\n"
     "out:\npushb.v argument_count\npushi.e 0\nset.i.v gt\nbf done\npush.v argument.argument0\n"
     "pop.v.v local.b\npushl.v a\npushi.e 0\npop.v.v local.b[]\npush.v argument.argument0\n"
     "pop.v.v self.x\ndone:\npushl.v a\nret.v\n"},
    // `new` of the code itself, four constructions deep (the fast loop makes each a frame), each
    // storing what the one inside it made.
    {"construct",
     "call.i fuzz_ctor 0\npop.v.v local.c\npushl.v c\nconv.v.b\nbf skip\npushi.e 5\nconv.i.v\npushl.v c\n"
     "call.i fuzz_new 2\npop.v.v self.st\nskip:\npushi.e 1\npop.v.i self.a\n"},
    // `new` of the code itself below an int32 (a repeat's count): the constructor's value and
    // arguments lie off their alignment.
    {"constructbelow",
     "call.i fuzz_ctor 0\npop.v.v local.c\npushl.v c\nconv.v.b\nbf skip\npushi.e 3\npushi.e 5\nconv.i.v\n"
     "pushl.v c\ncall.i fuzz_new 2\npop.v.v self.st\npopz.i\nskip:\npushi.e 1\npop.v.i self.a\n"},
    // A constructor starting with stores of constants into self (made with the struct by the fast
    // loop's `new`, the frame starting after them), the rest reading them back.
    {"literal",
     "pushi.e 2\npop.v.i self.b\npush.i 70000\npop.v.i self.c\npushi.e -1\npop.v.i self.d\ncall.i fuzz_ctor 0\n"
     "pop.v.v local.c\npushl.v c\nconv.v.b\nbf skip\npush.s \"t\"\nconv.s.v\npushl.v c\ncall.i fuzz_new 2\n"
     "pop.v.v self.st\nskip:\npush.v self.b\npush.v self.c\nadd.v.v\npop.v.v self.a\n"},
    {"compare",
     "push.d 1.5\nconv.d.v\npush.d 2.5\nconv.d.v\nset.v.v le\nbt yes\npushi.e 0\npop.v.i self.x\n"
     "b end\nyes:\npush.v self.x\nconv.v.b\nconv.b.v\npopz.v\nend:\n"},
    // Typed local stores, push.e, neg.v, the maths builtins of three and four arguments, the
    // integer operations of reals.
    {"shapes",
     "pushi.e 3\npop.v.i local.a\npush.d -2.5\npop.v.d local.b\npushl.v a\npushl.v b\nset.v.v gt\n"
     "pop.v.b local.c\npushl.v b\nneg.v.v\npop.v.v local.b\npush.e -2\nconv.i.v\npop.v.v local.c\n"
     "push.d 4\nconv.d.v\npushi.e 0\nconv.i.v\npushl.v b\ncall.i clamp 3\npop.v.v local.a\npush.d 0.5\n"
     "conv.d.v\npushl.v a\npushl.v b\ncall.i lerp 3\npop.v.v local.b\npushl.v a\npushl.v b\npushl.v c\n"
     "call.i min 3\npop.v.v self.x\npushi.e 4\nconv.i.v\npushi.e 3\nconv.i.v\npushl.v a\npushl.v b\n"
     "call.i point_distance 4\nneg.v.v\npop.v.v self.x\npushl.v a\npushl.v c\nand.v.v\npushl.v b\nrem.v.v\n"
     "pushl.v a\nshr.v.v\npushl.v b\nxor.v.v\npop.v.v local.c\n"},
    // A static written and added to in a loop, an argument read by index.
    {"statics",
     "pushi.e 0\npop.v.i local.c\ntop:\npushl.v c\npushi.e 4\nconv.i.v\nset.v.v lt\nbf end\n"
     "pushl.v c\npop.v.v static.k\npush.v static.k\n"
     "pushi.e 2\nconv.i.v\nadd.v.v\npop.v.v static.k\npushi.e 0\npush.v argument.argument[]\npopz.v\n"
     "pushl.v c\npushi.e 1\nconv.i.v\nadd.v.v\npop.v.v local.c\nb top\nend:\npush.v static.k\npop.v.v self.x\n"},
    // Optional arguments: called back with two, the code counts them (argument_count), fills
    // in the second with a number and a double when it came undefined (an argument store), reads
    // them back and stores undefined; at the top level (none passed) the stores are skipped.
    {"arguments",
     "pushi.e 2\nconv.i.v\npushi.e 1\nconv.i.v\ncall.i fuzz_callback 2\npop.v.v self.x\n"
     "pushb.v argument_count\npop.v.v local.a\npushl.v a\npushi.e 2\nconv.i.v\nset.v.v lt\nbt out\n"
     "push.v argument.argument1\npushb.v undefined\nset.v.v eq\nbf given\npushi.e 5\npop.v.i argument.argument1\n"
     "given:\npush.d 0.5\npop.v.d argument.argument0\npush.v argument.argument0\npush.v argument.argument1\n"
     "mul.v.v\npop.v.v self.x\npushb.v undefined\npop.v.v argument.argument1\nout:\npushl.v a\nret.v\n"},
    // The string and array builtins the fast loop runs inline: a text read character by character
    // (string_char_at, ord, string_copy, real), chr, and a work list through array_push,
    // array_length and array_pop.
    {"textlist",
     "push.s \"1234567890\"\nconv.s.v\npop.v.v local.a\npushi.e 0\nconv.i.v\ncall.i array_create 1\n"
     "pop.v.v local.b\npushi.e 1\nconv.i.v\npop.v.v local.c\ntop:\npushl.v c\npushl.v a\n"
     "call.i string_length 1\nset.v.v le\nbf out\npushl.v c\npushl.v a\ncall.i string_char_at 2\n"
     "call.i ord 1\npushl.v b\ncall.i array_push 2\npopz.v\npushi.e 2\nconv.i.v\npushl.v c\npushl.v a\n"
     "call.i string_copy 3\ncall.i real 1\npop.v.v self.x\npushl.v c\npushi.e 1\nconv.i.v\nadd.v.v\n"
     "pop.v.v local.c\nb top\nout:\npushl.v b\ncall.i array_length 1\nconv.v.b\nbf done\npushl.v b\n"
     "call.i array_pop 1\ncall.i chr 1\npop.v.v self.x\nb out\ndone:\n"},
    // string_lower and string_upper inline: an ASCII text, a text with a two-byte character (the
    // handler's) and a number (the handler's text of it).
    {"textcase",
     "push.s \"MiXeD [@`{] zZ\"\nconv.s.v\ncall.i string_lower 1\npop.v.v self.x\npush.s \"h\\xC3\\xA9llo\"\n"
     "conv.s.v\ncall.i string_upper 1\npop.v.v self.a\npush.d 2.5\nconv.d.v\ncall.i string_upper 1\n"
     "push.s \"!\"\nadd.s.v\npop.v.v self.b\npush.v self.x\ncall.i string_upper 1\ncall.i string_length 1\n"
     "pop.v.v self.c\n"},
    // string_pos and string_delete inline: a text with a two-byte character split at its spaces,
    // each word cut off the front and counted, then a number searched (the handler's).
    {"textsplit",
     "push.s \"go n\xC3\xA9rth  now \"\nconv.s.v\npop.v.v local.a\npushi.e 0\npop.v.i local.c\n"
     "top:\npushl.v a\npush.s \" \"\nconv.s.v\ncall.i string_pos 2\npop.v.v local.p\npushl.v p\npushi.e 0\n"
     "set.i.v gt\nbf out\npushl.v p\npushi.e 1\nconv.i.v\npushl.v a\ncall.i string_delete 3\npop.v.v local.a\n"
     "pushl.v c\npushi.e 1\nadd.i.v\npop.v.v local.c\nb top\nout:\npushl.v a\npop.v.v self.x\npushl.v c\n"
     "push.d 2.5\nconv.d.v\ncall.i string_pos 2\npop.v.v self.a\n"},
    // A hash and tile maths in a loop: and, or, xor, shifts and rem of two locals (stored, or the
    // right operand of a value) and of a value and a constant.
    {"bitruns",
     "pushi.e 0\npop.v.i local.h\npushi.e 3\npop.v.i local.s\npushi.e 0\npop.v.i local.c\ntop:\n"
     "pushl.v c\npushi.e 40\nconv.i.v\nset.v.v lt\nbf out\npushl.v h\npushl.v c\nxor.v.v\n"
     "pop.v.v local.h\npushl.v c\npushl.v s\nshr.v.v\npop.v.v local.a\npushl.v h\npushi.e 7\nconv.i.v\n"
     "and.v.v\npushl.v c\nor.v.v\npop.v.v local.b\npushl.v b\npushl.v s\nrem.v.v\npushl.v a\nshl.v.v\n"
     "pop.v.v local.h\npushl.v c\npushi.e 1\nconv.i.v\nadd.v.v\npop.v.v local.c\nb top\n"
     "out:\npushl.v h\npop.v.v self.x\n"},
    // An int32 on the left of the bitwise operations: flags |= 1 << c, a mask and a value (the
    // outer operation of k op (x op c)), an unsigned shift and an xor of the counter.
    {"leftints",
     "pushi.e 0\npop.v.i local.f\npushi.e 0\npop.v.i local.c\ntop:\npushl.v c\npushi.e 36\nconv.i.v\n"
     "set.v.v lt\nbf out\npushl.v f\npushi.e 1\npushl.v c\nshl.v.i\nor.v.v\npop.v.v local.f\npush.i 65535\n"
     "pushl.v f\npushi.e 3\nshr.i.v\nand.v.i\npop.v.v local.m\npushi.e -16\npushl.v m\nshr.v.i unsigned\n"
     "pushi.e 5\npushl.v c\nxor.v.i\nadd.v.v\npop.v.v local.a\npushl.v c\npushi.e 1\nconv.i.v\nadd.v.v\n"
     "pop.v.v local.c\nb top\nout:\npushl.v f\npop.v.v self.x\npushl.v a\npop.v.v self.a\n"},
    // Int64 bitboards: one << c (an int64 below a real count), an int64 shifted by an int32 and
    // xor-ed with itself, b & (b >> 7) unsigned, an int32 below an int64 count, counts past 63.
    {"int64bits",
     "pushi.e 1\nconv.i.v\ncall.i int64 1\npop.v.v local.a\npushi.e 0\npop.v.i local.b\npushi.e 0\n"
     "pop.v.i local.c\ntop:\npushl.v c\npushi.e 70\nconv.i.v\nset.v.v lt\nbf out\npushl.v b\npushl.v a\n"
     "pushl.v c\nshl.v.v\nor.v.v\npop.v.v local.b\npushl.v a\npushi.e 3\nshl.i.v\npushl.v a\nxor.v.v\n"
     "pop.v.v local.a\npushl.v a\npushl.v a\npushi.e 7\nshr.i.v unsigned\nand.v.v\npop.v.v local.x\n"
     "pushi.e 5\npushl.v x\nshr.v.i\npop.v.v self.st\npushl.v c\npushi.e 1\nconv.i.v\nadd.v.v\n"
     "pop.v.v local.c\nb top\nout:\npushl.v a\npop.v.v self.x\npushl.v b\npop.v.v self.a\n"},
    // A computed real taken on without the stack: m & (m >> 2) compared with 0 and branched on,
    // and (v | (c << 3)) >> 1 with v a member holding a real or an int64 by turns.
    {"resulttests",
     "pushi.e 0\npop.v.i local.c\npushi.e 1\nconv.i.v\ncall.i int64 1\npop.v.v local.a\npushi.e 0\n"
     "conv.i.v\npop.v.v self.x\ntop:\npushl.v c\npushi.e 40\nconv.i.v\nset.v.v lt\nbf out\npushl.v c\n"
     "pushl.v c\npushi.e 2\nshr.i.v\nand.v.v\npushi.e 0\nset.i.v ne\nbf skip\npushl.v a\npop.v.v self.x\n"
     "skip:\npush.v self.x\npushl.v c\npushi.e 3\nshl.i.v\nor.v.v\npushi.e 1\nshr.i.v\npop.v.v self.x\n"
     "pushl.v c\npushi.e 1\nconv.i.v\nadd.v.v\npop.v.v local.c\nb top\nout:\npushl.v c\nret.v\n"},
    // A loop over a switch-like chain on a kept value: a case's test, b's onto b's and onto the
    // drop ending it (popz.v), an && whose first part's end jumps (b) to the test of the value.
    {"branches",
     "pushi.e 0\npop.v.i local.c\ntop:\npushl.v c\npushi.e 6\nconv.i.v\nset.v.v lt\nbf out\npushl.v c\n"
     "dup.v 0\npushi.e 2\nconv.i.v\nset.v.v eq\nbt two\nb other\ntwo:\npushl.v c\npushi.e 1\nconv.i.v\n"
     "set.v.v gt\nbf skip\npushl.v c\npushi.e 4\nconv.i.v\nset.v.v lt\nb test\nskip:\npushi.e 0\nconv.i.v\n"
     "pushi.e 1\nconv.i.v\nset.v.v gt\ntest:\nbf hop\npushl.v c\npop.v.v self.x\nhop:\nb end\nother:\nb end\n"
     "end:\npopz.v\npushl.v c\npushi.e 1\nconv.i.v\nadd.v.v\npop.v.v local.c\nb top\nout:\npushl.v c\nret.v\n"},
    // The int32 forms: typed arithmetic and compares, dup.i and popz.i, a repeat counted down on
    // the stack, conv to and from truth values, neg and not.
    {"intops",
     "push.i 1000\npushi.e 7\nadd.i.i\ndup.i 0\npushi.e 3\nmul.i.i\nsub.i.i\ndup.i 0\npushi.e 0\nset.i.i gt\n"
     "bf negative\npushi.e 5\nrem.i.i\nconv.i.v\npop.v.v self.x\nb next\nnegative:\npopz.i\nnext:\n"
     "push.d 2.5\npushi.e 2\nmul.i.d\nconv.d.v\npop.v.v self.a\npushi.e 6\npushi.e 3\nand.i.i\npushi.e 1\n"
     "shl.i.i\nneg.i.i\nconv.i.v\npop.v.v self.b\npushi.e 0\npop.v.i local.c\npushi.e 5\ndup.i 0\npushi.e 0\n"
     "set.i.i le\nbt end\ntop:\npushl.v c\npushi.e 2\nadd.i.v\npop.v.v local.c\npush.i 1\nsub.i.i\ndup.i 0\n"
     "conv.i.b\nbt top\nend:\npopz.i\npushl.v c\nconv.v.i\npushi.e 1\nconv.i.b\nnot.b.b\nconv.b.v\npop.v.v self.c\n"
     "conv.i.d\npush.d 0.25\nsub.d.d\nconv.d.v\npop.v.v self.st\n"},
    // A switch as the compiler makes it (the value kept, a copy compared per case, dropped after
    // the chain) over values of a loop: int32, large, real and default cases, bt and bf tests.
    {"switch",
     "pushi.e 0\npop.v.i local.c\ntop:\npushl.v c\npushi.e 8\nset.i.v lt\nbf done\npushl.v c\npush.d 0.5\n"
     "mul.d.v\ndup.v 0\npushi.e 0\nset.i.v eq\nbt c0\ndup.v 0\npush.i 100000\nset.i.v eq\nbt c1\ndup.v 0\n"
     "push.d 2.5\nset.d.v eq\nbt c2\ndup.v 0\npushi.e 3\nset.i.v eq\nbf other\npushi.e 40\npop.v.i local.b\n"
     "b end\nother:\nb dflt\nc0:\npushi.e 10\npop.v.i local.b\nb end\nc1:\npushi.e 20\npop.v.i local.b\nb end\n"
     "c2:\npushi.e 30\npop.v.i local.b\nb end\ndflt:\npushi.e 50\npop.v.i local.b\nend:\npopz.v\npushl.v b\n"
     "pop.v.v self.x\npushl.v c\npushi.e 1\nadd.i.v\npop.v.v local.c\nb top\ndone:\n"},
    // A switch answered by its table: dense int32 and integral double keys, one repeated, a last
    // test taken when unequal; the values halves and wholes of a loop, some on no key.
    {"tabledswitch",
     "pushi.e 0\npop.v.i local.c\ntop:\npushl.v c\npushi.e 12\nset.i.v lt\nbf done\npushl.v c\npush.d 0.5\n"
     "mul.d.v\npushi.e 1\nsub.i.v\ndup.v 0\npushi.e 2\nset.i.v eq\nbt c0\ndup.v 0\npushi.e -1\nset.i.v eq\nbt c1\n"
     "dup.v 0\npushi.e 2\nset.i.v eq\nbt c1\ndup.v 0\npush.d 3\nset.d.v eq\nbt c2\ndup.v 0\npushi.e 4\n"
     "set.i.v eq\nbf dflt\npushi.e 40\npop.v.i local.b\nb end\nc0:\npushi.e 10\npop.v.i local.b\nb end\n"
     "c1:\npushi.e 20\npop.v.i local.b\nb end\nc2:\npushi.e 30\npop.v.i local.b\nb end\ndflt:\npushi.e 50\n"
     "pop.v.i local.b\nend:\npopz.v\npushl.v b\npop.v.v self.x\npushl.v c\npushi.e 1\nadd.i.v\npop.v.v local.c\n"
     "b top\ndone:\n"},
    // Constants stored into elements at a local index (a sieve's flags set and cleared, a
    // distance array cleared to -1), elements copied from one array to the other, the arrays kept.
    {"constelements",
     "pushi.e 0\npop.v.i local.c\nfill:\npushl.v c\npushi.e 30\nset.i.v le\nbf sieve\npushi.e 1\nconv.i.v\n"
     "pushl.v c\nconv.v.i\npop.v.v local.a[]\npushi.e -1\nconv.i.v\npushl.v c\nconv.v.i\npop.v.v local.st[]\n"
     "pushl.v c\npushi.e 1\nadd.i.v\npop.v.v local.c\nb fill\nsieve:\npushi.e 2\npop.v.i local.c\nouter:\n"
     "pushl.v c\npushl.v c\nmul.v.v\npushi.e 30\nset.i.v le\nbf count\npushl.v c\npushl.v c\nmul.v.v\n"
     "pop.v.v local.b\ninner:\npushl.v b\npushi.e 30\nset.i.v le\nbf next\npushi.e 0\nconv.i.v\npushl.v b\n"
     "conv.v.i\npop.v.v local.a[]\npushl.v b\npushl.v c\nadd.v.v\npop.v.v local.b\nb inner\nnext:\npushl.v c\n"
     "pushi.e 1\nadd.i.v\npop.v.v local.c\nb outer\ncount:\npushi.e 0\npop.v.i local.c\ncopy:\npushl.v c\n"
     "pushi.e 20\nset.i.v le\nbf copied\npushl.v c\nconv.v.i\npush.v local.st[]\npushl.v c\nconv.v.i\n"
     "pop.v.v local.a[]\npushl.v c\npushi.e 2\nadd.i.v\npop.v.v local.c\nb copy\ncopied:\npushl.v a\n"
     "pop.v.v self.x\npushl.v st\npop.v.v self.a\n"},
    // An && whose second part compares a computed real with a constant, its end jumping (b) to
    // the test of the value either part left; the loop's test a local against another plus a constant.
    {"andconst",
     "pushi.e 0\npop.v.i local.c\npushi.e 0\npop.v.i local.b\ntop:\npushl.v c\npushl.v b\npushi.e 6\nadd.i.v\n"
     "set.v.v lt\nbf out\n"
     "pushl.v c\npushi.e 2\nmod.i.v\npushi.e 0\nset.i.v eq\nbf skip\npushl.v c\npushl.v b\nsub.v.v\npushi.e 3\n"
     "set.i.v gt\nb test\nskip:\npushi.e 0\nconv.i.v\npushi.e 1\nconv.i.v\nset.v.v gt\ntest:\nbf next\npushl.v b\n"
     "pushi.e 1\nadd.i.v\npop.v.v local.b\nnext:\npushl.v c\npushi.e 1\nadd.i.v\npop.v.v local.c\nb top\nout:\n"
     "pushl.v b\npop.v.v self.x\n"},
    // A switch on texts as the compiler makes it: the character string_char_at takes, compared
    // with string constants per case (equal and ordered), bt and bf tests, a default.
    {"textswitch",
     "pushi.e 0\npop.v.i local.c\ntop:\npushl.v c\npushi.e 8\nset.i.v lt\nbf done\npushl.v c\npushi.e 4\n"
     "mod.i.v\npushi.e 1\nadd.i.v\npush.s \"abcd\"\nconv.s.v\ncall.i string_char_at 2\ndup.v 0\npush.s \"a\"\n"
     "set.s.v eq\nbt ca\ndup.v 0\npush.s \"b\"\nset.s.v eq\nbt cb\ndup.v 0\npush.s \"c\"\nset.s.v lt\nbf dflt\n"
     "pushi.e 3\npop.v.i local.b\nb end\nca:\npushi.e 1\npop.v.i local.b\nb end\ncb:\npushi.e 2\n"
     "pop.v.i local.b\nb end\ndflt:\npushi.e 4\npop.v.i local.b\nend:\npopz.v\npushl.v b\npop.v.v self.x\n"
     "pushl.v c\npushi.e 1\nadd.i.v\npop.v.v local.c\nb top\ndone:\n"},
    // a[i][j]: a local grid filled by element writes (indexes checked), read back with indexes
    // from locals, locals less a constant and the stack; an element of self's a[i][j][k] written
    // through the reference step and read; the array owner stamp.
    {"grid",
     "pushi.e 0\npop.v.i local.a\nrows:\npushl.v a\npushi.e 3\nset.i.v lt\nbf made\npushi.e 0\npop.v.i local.b\n"
     "cols:\npushl.v b\npushi.e 3\nset.i.v lt\nbf nextrow\npushl.v a\npushi.e 10\nmul.i.v\npushl.v b\nadd.v.v\n"
     "pushl.v a\nconv.v.i\nbreak.e chkindex\npush.v local.c*\npushl.v b\nconv.v.i\nbreak.e chkindex\n"
     "break.e popaf\npushl.v b\npushi.e 1\nadd.i.v\npop.v.v local.b\nb cols\nnextrow:\npushl.v a\npushi.e 1\n"
     "add.i.v\npop.v.v local.a\nb rows\nmade:\npushi.e 1\npush.v local.c[]*\npushi.e 2\nbreak.e pushaf\n"
     "pop.v.v self.x\npushl.v a\npushi.e 2\nsub.i.v\nconv.v.i\npush.v local.c[]*\npushl.v b\npushi.e 1\n"
     "sub.i.v\nconv.v.i\nbreak.e pushaf\npop.v.v self.a\npush.i 77\nbreak.e setowner\npushi.e 5\nconv.i.v\n"
     "pushi.e 0\npush.v self.arr*\npushi.e 1\nbreak.e pushac\npushi.e 2\nbreak.e popaf\npushi.e 0\n"
     "push.v self.arr[]*\npushi.e 1\nbreak.e pushaf\npop.v.v self.b\npushl.v c\npop.v.v self.st\n"},
    // Try blocks opened and closed in a loop (the catch at byte 4), every third turn throwing out
    // of the block, the catch closing it; every name a local, read and written through elements
    // and the two levels of a[i][j], an element tested, compared and operated on.
    {"tryblocks",
     "b start\npop.v.v local.a\ncall.i fuzz_try_unhook 0\npopz.v\npushl.v a\npop.v.v self.x\n"
     "call.i fuzz_finish_catch 0\npopz.v\nb next\nstart:\npushi.e 0\npop.v.i local.c\ntop:\npushl.v c\n"
     "pushi.e 6\nset.i.v lt\nbf out\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i fuzz_try_hook 2\n"
     "popz.v\npushl.v c\npushi.e 3\nmod.i.v\npushi.e 0\nset.i.v eq\nbf fine\npushl.v c\n"
     "call.i fuzz_throw 1\npopz.v\nfine:\ncall.i fuzz_try_unhook 0\npopz.v\nnext:\npushl.v c\npushi.e 1\n"
     "add.i.v\npop.v.v local.c\nb top\nout:\npushl.v c\nret.v\n"},
    {"localkeys",
     "pushi.e 0\npop.v.i local.x\nfill:\npushl.v x\npushi.e 4\nset.i.v lt\nbf filled\npushl.v x\n"
     "pushl.v x\nconv.v.i\npop.v.v local.arr[]\npushl.v x\npushi.e 2\nmul.i.v\npushl.v x\nconv.v.i\n"
     "pop.v.v local.st[]\npushl.v x\npushi.e 1\nadd.i.v\npop.v.v local.x\nb fill\nfilled:\n"
     "pushi.e 3\nconv.i.v\npushi.e 1\npush.v local.b*\npushi.e 2\nbreak.e popaf\npushi.e 1\n"
     "push.v local.b[]*\npushi.e 2\nbreak.e pushaf\npop.v.v local.a\npushi.e 2\npush.v local.arr[]\n"
     "pushi.e 3\npush.v local.st[]\nadd.v.v\npushl.v a\nadd.v.v\npop.v.v local.c\npushl.v c\n"
     "pop.v.v self.x\npushl.v arr\npop.v.v self.arr\npushl.v a\nconv.v.i\npush.v local.arr[]\nconv.v.b\n"
     "not.b.b\nbf t1\npushi.e 1\npop.v.i self.a\nt1:\npushl.v a\nconv.v.i\npush.v local.st[]\npushi.e 5\n"
     "set.i.v lt\nbf t2\npushi.e 2\npop.v.i self.b\nt2:\npushl.v a\nconv.v.i\npush.v local.st[]\npushi.e 1\n"
     "add.i.v\npop.v.v local.b\npushl.v b\npop.v.v self.st\n"},
    // Arrays stored into locals without index: over an unset local, a number and an array (the
    // same one and another), then a number over an array; element writes after each, read back.
    {"arraylocals",
     "pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npushl.v a\npop.v.v local.b\npushi.e 1\nconv.i.v\n"
     "pop.v.v local.c\npushl.v a\npop.v.v local.c\npushl.v c\npop.v.v local.c\npushl.v b\npop.v.v local.a\n"
     "pushi.e 7\nconv.i.v\npushi.e 1\npop.v.v local.b[]\npushl.v b\npop.v.v local.c\npushi.e 2\nconv.i.v\n"
     "pop.v.v local.b\npushi.e 1\npush.v local.c[]\npushi.e 0\npush.v local.a[]\nadd.v.v\npop.v.v self.x\n"
     "pushl.v c\npop.v.v self.arr\n"},
    // A local's step after a compare-branch on it ("if (c mod 3 == 0) a += 1"), a loop closed by
    // its counter's step into its test, and local element stores and reads at local indexes
    // (arr[c] = a, arr[c] = the value on top, s = s + arr[c]).
    {"localsteps",
     "pushi.e 0\npop.v.i local.a\npushi.e 6\npop.v.i local.b\npushi.e 0\npop.v.i local.c\npushi.e 0\npop.v.i local.x\n"
     "top:\npushl.v c\n"
     "pushl.v b\nset.v.v lt\nbf done\npushl.v c\npushi.e 3\nmod.i.v\npushi.e 0\nset.i.v eq\nbf skip\npushl.v a\n"
     "pushi.e 1\nadd.i.v\npop.v.v local.a\nskip:\npushl.v a\npushl.v c\nconv.v.i\npop.v.v local.arr[]\n"
     "pushl.v c\npushi.e 2\nmul.i.v\npushl.v c\nconv.v.i\npop.v.v local.arr[]\npushl.v x\npushl.v c\nconv.v.i\n"
     "push.v local.arr[]\nadd.v.v\npop.v.v local.x\npushl.v c\npushi.e 1\nadd.i.v\npop.v.v local.c\nb top\n"
     "done:\npushl.v a\nret.v\n"},
    // global.gg[i][j]: a global grid (a number first) written through the two-level forms, read
    // back with indexes from a local less a constant, a constant and a local past the row's end;
    // a row past the grid's end written.
    {"globalgrid",
     "pushi.e 0\nconv.i.v\npop.v.v global.gg\npushi.e 0\npop.v.i local.a\nrows:\npushl.v a\npushi.e 3\n"
     "set.i.v lt\nbf made\npushl.v a\npushi.e 7\nmul.i.v\npushl.v a\nconv.v.i\npush.v global.gg*\npushi.e 1\n"
     "break.e popaf\npushl.v a\npushi.e 1\nadd.i.v\npop.v.v local.a\nb rows\nmade:\npushl.v a\npushi.e 2\n"
     "sub.i.v\nconv.v.i\npush.v global.gg[]*\npushi.e 1\nbreak.e pushaf\npop.v.v self.x\npushi.e 2\nconv.i.v\n"
     "pushi.e 4\npush.v global.gg*\npushi.e 0\nbreak.e popaf\npushi.e 1\npush.v global.gg[]*\npushl.v a\n"
     "conv.v.i\nbreak.e pushaf\npop.v.v self.a\n"},
    // An error inside a with-block with values of each kind below it (a text value, a double, a
    // string slot), a builtin called 4 bytes off alignment (below an int32), and the unwinding of
    // the code called as a script three levels deep.
    {"unwind",
     "push.s \"kept\"\nconv.s.v\npush.d 1.5\npush.s \"slot\"\npushi.e -1\npushenv end\nbody:\npushi.e 3\n"
     "push.s \"in\"\nconv.s.v\ncall.i string_length 1\npop.v.v self.x\npopz.i\ncall.i fuzz_depth 0\npushi.e 3\n"
     "conv.i.v\nset.v.v lt\nbf raise\npush.s \"arg\"\nconv.s.v\ncall.i fuzz_self 1\npopz.v\nraise:\n"
     "break.e -11\nend:\npopenv body\n"},
    // Locals read by string_length, array_length and ord straight from their cells: added and
    // stored, compared in a loop, tested and branched on; a number's length (the handler's).
    {"readers",
     "push.s \"ab\"\nconv.s.v\npop.v.v local.a\npushi.e 0\npop.v.i local.c\npushi.e 4\nconv.i.v\npushi.e 2\n"
     "pop.v.v local.b[]\ntop:\npushl.v c\npushl.v b\ncall.i array_length 1\nset.v.v lt\nbf out\npushl.v c\n"
     "pushl.v a\ncall.i string_length 1\nadd.v.v\npop.v.v local.c\nb top\nout:\npushl.v a\ncall.i ord 1\n"
     "conv.v.b\nbf none\npushl.v c\ncall.i string_length 1\npop.v.v self.x\nnone:\npushl.v c\n"
     "call.i array_length 1\npop.v.v self.a\n"},
    // The static-initialisation test and mark, the null test and the saved array reference.
    {"breaks",
     "break.e isstaticok\nbt ready\npushi.e 4\npop.v.i static.k\nbreak.e setstatic\nready:\npush.v static.k\n"
     "break.e -10\nbt isnull\npop.v.v self.x\nb out\nisnull:\npopz.v\nout:\nbreak.e savearef\n"
     "break.e restorearef\npush.v self.x\nbreak.e -10\nconv.b.v\npop.v.v self.a\npopz.v\n"},
    // A throw two script calls below its catch, texts and a double left on the stack at every
    // level between them; each call made below an int32 (its values 4 bytes off alignment).
    {"throwdeep",
     "b start\npop.v.v self.x\ncall.i fuzz_try_unhook 0\npopz.v\ncall.i fuzz_finish_catch 0\npopz.v\nb out\n"
     "start:\ncall.i fuzz_depth 0\npushi.e 0\nconv.i.v\nset.v.v eq\nbf calls\npush.i -1\nconv.i.v\npush.i 4\n"
     "conv.i.v\ncall.i fuzz_try_hook 2\npopz.v\ncalls:\ncall.i fuzz_depth 0\npushi.e 2\nconv.i.v\nset.v.v lt\n"
     "bf inner\npush.s \"kept\"\nconv.s.v\npushi.e 5\npush.s \"arg\"\nconv.s.v\ncall.i fuzz_self 1\npopz.v\n"
     "popz.i\npopz.v\ncall.i fuzz_try_unhook 0\npopz.v\nb out\ninner:\npush.s \"held\"\nconv.s.v\npushi.e 3\n"
     "push.d 2.5\npush.s \"thrown\"\nconv.s.v\ncall.i fuzz_throw 1\npopz.v\npopz.d\npopz.i\npopz.v\nout:\n"},
    // A catch in the run's own code, the code called as a script below it (holding a text), which
    // calls itself back from native code: the callback stores into its argument and throws to the
    // catch two runs out.
    {"throwcallback",
     "b start\npop.v.v self.x\ncall.i fuzz_try_unhook 0\npopz.v\ncall.i fuzz_finish_catch 0\npopz.v\nb out\n"
     "start:\npushb.v argument_count\npop.v.v local.n\npushl.v n\npushi.e 0\nset.i.v eq\nbf notmain\n"
     "push.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i fuzz_try_hook 2\npopz.v\npush.s \"kept\"\nconv.s.v\n"
     "push.s \"arg\"\nconv.s.v\ncall.i fuzz_self 1\npopz.v\npopz.v\ncall.i fuzz_try_unhook 0\npopz.v\nb out\n"
     "notmain:\npushl.v n\npushi.e 1\nset.i.v eq\nbf incallback\npush.s \"held\"\nconv.s.v\npushi.e 2\n"
     "conv.i.v\npush.v argument.argument0\ncall.i fuzz_callback 2\npopz.v\npopz.v\nb out\nincallback:\n"
     "push.s \"stored\"\nconv.s.v\npop.v.v argument.argument0\npush.s \"thrown\"\nconv.s.v\n"
     "call.i fuzz_throw 1\npopz.v\nout:\n"},
    // Characters asked for past the end of a short text, from its start and from a position in
    // it (found by the fuzz target: the eight-byte step read past the text).
    {"charspast",
     "pushi.e 12\nconv.i.v\npush.s \"abc\"\nconv.s.v\ncall.i string_char_at 2\npop.v.v self.x\npushi.e 20\n"
     "conv.i.v\npushi.e 2\nconv.i.v\npush.s \"abc\"\nconv.s.v\ncall.i string_copy 3\npop.v.v self.st\n"},
    // A text pushed, then a word of an unnamed opcode whose operand would run past the code's end
    // (found by the fuzz target: the run's error left the text unreleased).
    {"truncated", "push.s \"kept\"\n.word 0x60000000\n"},
    // A try block opened with a finally offset that is no number: the hook raises.
    {"tryoffsets", "push.s \"x\"\nconv.s.v\npush.i 4\nconv.i.v\ncall.i fuzz_try_hook 2\npopz.v\n"},
    // Builtins called with texts (released, and a text placed), one 4 bytes off alignment (below
    // an int32), one reading the run's arguments around it, and one raising (a text where a number
    // is wanted) with values below its arguments.
    {"builtins",
     "push.s \"x\"\nconv.s.v\npush.s \"a\"\nconv.s.v\npush.s \"banana\"\nconv.s.v\ncall.i string_replace_all 3\n"
     "pop.v.v self.st\npushi.e 2\npush.v self.st\npush.s \"x\"\nconv.s.v\ncall.i string_count 2\n"
     "pop.v.v self.x\npopz.i\npush.v argument.argument0\ncall.i string 1\npush.v argument.argument0\n"
     "pop.v.v self.a\npop.v.v self.b\npush.s \"k\"\nconv.s.v\npush.s \"n\"\nconv.s.v\npush.s \"v\"\n"
     "conv.s.v\ncall.i string_repeat 2\npopz.v\npopz.v\n"},
    // A method value of fuzz_self bound to a struct o (o.m), called one level down as o.m(3)
    // from the local, as l[1](2) from an array element (a number below it) and as l[0].m(4) of
    // the element duplicated; the array l read back as g[0] from an array of arrays into r and
    // written through r.
    {"methods",
     "call.i fuzz_depth 0\npushi.e 1\nconv.i.v\nset.v.v lt\nbf out\ncall.i fuzz_method 0\npop.v.v local.o\n"
     "pushi.e 3\nconv.i.v\npushl.v o\npushl.v o\npush.v stacktop.m\ncallv.v 1\npop.v.v self.x\npushl.v o\n"
     "pushi.e 0\npop.v.v local.l[]\npushl.v o\npush.v stacktop.m\npushi.e 1\npop.v.v local.l[]\npushi.e 2\n"
     "conv.i.v\npushi.e -1\nconv.i.v\npushi.e 1\npush.v local.l[]\ncallv.v 1\npop.v.v self.a\npushi.e 4\n"
     "conv.i.v\npushi.e 0\npush.v local.l[]\ndup.v 0\npush.v stacktop.m\ncallv.v 1\npop.v.v self.b\n"
     "pushl.v l\npushi.e 0\npop.v.v local.g[]\npushi.e 0\npush.v local.g[]\npop.v.v local.r\npushi.e 7\n"
     "conv.i.v\npushi.e 2\npop.v.v local.r[]\npushi.e 2\npush.v local.l[]\npop.v.v self.c\nb end\nout:\n"
     "push.v argument.argument0\nret.v\nend:\n"},
    // The method value o.m (fuzz_self bound to o) called one level down with self below it as a
    // value: as f(3) from a local, as l[i](2) from an element at a local index and as self.c(4)
    // from self's member.
    {"thiscalls",
     "call.i fuzz_depth 0\npushi.e 1\nconv.i.v\nset.v.v lt\nbf out\ncall.i fuzz_method 0\npop.v.v local.o\n"
     "pushl.v o\npush.v stacktop.m\npop.v.v local.f\npushi.e 3\nconv.i.v\ncall.i fuzz_this 0\npushl.v f\n"
     "callv.v 1\npop.v.v self.x\npushl.v f\npushi.e 0\npop.v.v local.l[]\npushi.e 0\npop.v.i local.i\n"
     "pushi.e 2\nconv.i.v\ncall.i fuzz_this 0\npushl.v i\nconv.v.i\npush.v local.l[]\ncallv.v 1\n"
     "pop.v.v self.a\npushl.v f\npop.v.v self.c\npushi.e 4\nconv.i.v\ncall.i fuzz_this 0\npush.v self.c\n"
     "callv.v 1\npop.v.v self.b\nb end\nout:\npush.v argument.argument0\nret.v\nend:\n"},
    // Reals compared with the value below them and branched on: an element read at a local index
    // (argument0 against a[0], a loop up to it) and an array's length (a loop up to it).
    {"realcompare",
     "push.d 2.5\nconv.d.v\npushi.e 0\npop.v.v local.a[]\npushi.e 0\npop.v.i local.z\n"
     "push.v argument.argument0\npushl.v z\nconv.v.i\npush.v local.a[]\nset.v.v lt\nbf no\npushi.e 1\n"
     "conv.i.v\npop.v.v self.x\nno:\npushi.e 0\npop.v.i local.k\ntop:\npushl.v k\npushl.v z\nconv.v.i\n"
     "push.v local.a[]\nset.v.v le\nbf out\npushl.v k\npushi.e 1\nadd.i.v\npop.v.v local.k\nb top\nout:\n"
     "pushi.e 0\npop.v.i local.k\nnext:\npushl.v k\npushl.v a\ncall.i array_length 1\nset.v.v gt\nbt done\n"
     "pushl.v k\npushi.e 1\nadd.i.v\npop.v.v local.k\nb next\ndone:\npushl.v k\npop.v.v self.a\n"},
    // A local's truth branched on: argument0's, either sense and negated, then a while loop on a
    // flag a count clears.
    {"localtruth",
     "push.v argument.argument0\npop.v.v local.t\npushl.v t\nconv.v.b\nbf a\npushi.e 1\npop.v.i self.x\na:\n"
     "pushl.v t\nconv.v.b\nnot.b.b\nbt b\npushi.e 2\npop.v.i self.a\nb:\npushi.e 1\npop.v.i local.w\n"
     "pushi.e 0\npop.v.i local.k\nloop:\npushl.v w\nconv.v.b\nbf done\npushl.v k\npushi.e 1\nadd.i.v\n"
     "pop.v.v local.k\npushl.v k\npushi.e 9\nset.i.v lt\npop.v.b local.w\nb loop\ndone:\npushl.v k\n"
     "pop.v.v self.b\n"},
    // Self's members stepped by constants, operated on and tested against one, a real copied from
    // element to element at local indexes, and a struct's member read through the argument it is
    // passed as one level down.
    {"membersteps",
     "pushi.e 5\npop.v.i self.k\npush.v self.k\npushi.e 1\nsub.i.v\npop.v.v self.k\npush.v self.k\npushi.e 3\n"
     "add.i.v\npop.v.v self.a\npush.v self.k\npushi.e 4\nset.i.v le\nbf a\npushi.e 1\npop.v.i self.x\na:\n"
     "push.v self.k\npushi.e 2\nmod.i.v\npop.v.v local.m\npushl.v m\npop.v.v self.y\n"
     "push.d 2.5\nconv.d.v\npushi.e 0\npop.v.v local.l[]\npushi.e 0\npop.v.i local.p\npushi.e 2\npop.v.i local.q\n"
     "pushl.v p\nconv.v.i\npush.v local.l[]\npushl.v q\nconv.v.i\npop.v.v local.l[]\npushi.e 2\npush.v local.l[]\n"
     "pop.v.v self.b\ncall.i fuzz_depth 0\npushi.e 1\nconv.i.v\nset.v.v lt\nbf out\ncall.i fuzz_method 0\n"
     "pop.v.v local.o\npushi.e 7\npushl.v o\npop.v.i stacktop.n\npushl.v o\ncall.i fuzz_self 1\npop.v.v self.c\n"
     "b end\nout:\npush.v argument.argument0\npush.v stacktop.n\nret.v\nend:\n"},
    // Flags in an int64 tested bit by bit: an and's int64 value branched on (conv.v.b, either
    // sense, not.b) and made an int32 (conv.v.i), the flags shifted down a bit a turn.
    {"int64truth",
     "pushi.e 45\nconv.i.v\ncall.i int64 1\npop.v.v local.a\npushi.e 0\npop.v.i local.c\ntop:\npushl.v c\n"
     "pushi.e 8\nconv.i.v\nset.v.v lt\nbf out\npushl.v a\npushi.e 2\nand.i.v\nconv.v.b\nbf no\npushl.v c\n"
     "pop.v.v self.x\nno:\npushl.v a\npushi.e 4\nand.i.v\nconv.v.b\nnot.b.b\nbt skip\npushl.v c\n"
     "pop.v.v self.a\nskip:\npushl.v a\npushi.e 1\nshr.i.v\nconv.v.i\nconv.i.v\npop.v.v self.st\n"
     "pushl.v a\npushi.e 1\nshr.i.v\npop.v.v local.a\npushl.v c\npushi.e 1\nadd.i.v\npop.v.v local.c\n"
     "b top\nout:\npushl.v a\npop.v.v self.b\n"},
    // A buffer's accesses inline and through the handler: a grow buffer with alignment 2 written
    // an s16 and a u8 a turn (growing past its start size), its position read, sought back,
    // read back into self's members, peeked and poked, then read past its end (the error).
    {"buffers",
     "pushi.e 2\nconv.i.v\npushi.e 1\nconv.i.v\npushi.e 4\nconv.i.v\ncall.i buffer_create 3\npop.v.v local.b\n"
     "pushi.e 0\npop.v.i local.c\ntop:\npushl.v c\npushi.e 6\nconv.i.v\nset.v.v lt\nbf out\npushl.v c\n"
     "push.i -300\nmul.i.v\npushi.e 4\nconv.i.v\npushl.v b\ncall.i buffer_write 3\npopz.v\npushl.v c\n"
     "pushi.e 1\nconv.i.v\npushl.v b\ncall.i buffer_write 3\npopz.v\npushl.v c\npushi.e 1\nadd.i.v\n"
     "pop.v.v local.c\nb top\nout:\npushl.v b\ncall.i buffer_tell 1\npop.v.v self.a\npushi.e 0\n"
     "conv.i.v\npushi.e 0\nconv.i.v\npushl.v b\ncall.i buffer_seek 3\npopz.v\npushi.e 4\nconv.i.v\n"
     "pushl.v b\ncall.i buffer_read 2\npushi.e 1\nconv.i.v\npushl.v b\ncall.i buffer_read 2\nadd.v.v\n"
     "pop.v.v self.x\npush.d 2.5\nconv.d.v\npushi.e 8\nconv.i.v\npushi.e 4\nconv.i.v\npushl.v b\n"
     "call.i buffer_poke 4\npopz.v\npushi.e 9\nconv.i.v\npushi.e 4\nconv.i.v\npushl.v b\n"
     "call.i buffer_peek 3\npop.v.v self.b\npushi.e 0\nconv.i.v\npushi.e 2\nconv.i.v\npushl.v b\n"
     "call.i buffer_seek 3\npopz.v\npushi.e 9\nconv.i.v\npushl.v b\ncall.i buffer_read 2\npop.v.v self.st\n"},
    // Lists and maps inline and through the handlers: a list added five numbers, its size read,
    // cleared and read again; a map set a number and a text under texts, read by key, tested for
    // a key it lacks, and read by a number key.
    {"containers",
     "call.i ds_list_create 0\npop.v.v local.b\npushi.e 0\npop.v.i local.c\ntop:\npushl.v c\npushi.e 5\n"
     "conv.i.v\nset.v.v lt\nbf out\npushl.v c\npushl.v b\ncall.i ds_list_add 2\npopz.v\npushl.v c\n"
     "pushi.e 1\nadd.i.v\npop.v.v local.c\nb top\nout:\npushl.v b\ncall.i ds_list_size 1\npop.v.v self.a\n"
     "pushl.v b\ncall.i ds_list_clear 1\npopz.v\npushl.v b\ncall.i ds_list_size 1\npop.v.v self.b\n"
     "call.i ds_map_create 0\npop.v.v local.a\npushl.v c\npush.s \"k\"\nconv.s.v\npushl.v a\n"
     "call.i ds_map_set 3\npopz.v\npush.s \"v\"\nconv.s.v\npush.s \"w\"\nconv.s.v\npushl.v a\n"
     "call.i ds_map_set 3\npopz.v\npush.s \"k\"\nconv.s.v\npushl.v a\ncall.i ds_map_find_value 2\n"
     "pop.v.v self.x\npush.s \"w\"\nconv.s.v\npushl.v a\ncall.i ds_map_find_value 2\npop.v.v self.arr\n"
     "push.s \"q\"\nconv.s.v\npushl.v a\ncall.i ds_map_exists 2\npop.v.v self.st\npushl.v c\npushl.v a\n"
     "call.i ds_map_find_value 2\npop.v.v self.c\n"},
    // A grid's cells stored inline and through the handler: numbers into a 3 x 2 grid (the last
    // past its end), a text stored and a number over it, cells read back.
    {"gridcells",
     "pushi.e 2\nconv.i.v\npushi.e 3\nconv.i.v\ncall.i ds_grid_create 2\npop.v.v local.b\npushi.e 0\n"
     "pop.v.i local.c\ntop:\npushl.v c\npushi.e 7\nconv.i.v\nset.v.v lt\nbf out\npushl.v c\npushl.v c\n"
     "pushi.e 3\nconv.i.v\nrem.v.v\npushl.v c\npushi.e 3\nconv.i.v\nmod.v.v\npushl.v b\n"
     "call.i ds_grid_set 4\npopz.v\npushl.v c\npushi.e 1\nadd.i.v\npop.v.v local.c\nb top\nout:\n"
     "push.s \"t\"\nconv.s.v\npushi.e 1\nconv.i.v\npushi.e 1\nconv.i.v\npushl.v b\ncall.i ds_grid_set 4\n"
     "popz.v\npushl.v c\npushi.e 1\nconv.i.v\npushi.e 2\nconv.i.v\npushl.v b\ncall.i ds_grid_set 4\npopz.v\n"
     "pushi.e 1\nconv.i.v\npushi.e 1\nconv.i.v\npushl.v b\ncall.i ds_grid_get 3\npop.v.v self.x\n"
     "push.d 2.5\nconv.d.v\npushi.e 1\nconv.i.v\npushi.e 1\nconv.i.v\npushl.v b\ncall.i ds_grid_set 4\n"
     "popz.v\npushi.e 1\nconv.i.v\npushi.e 1\nconv.i.v\npushl.v b\ncall.i ds_grid_get 3\npop.v.v self.a\n"
     "pushi.e 0\nconv.i.v\npushi.e 2\nconv.i.v\npushl.v b\ncall.i ds_grid_get 3\npop.v.v self.b\n"},
    // A list searched inline and through the handler: texts and a number added, a text found, a
    // text and a number not found, a number found, and a converted integer.
    {"listfind",
     "call.i ds_list_create 0\npop.v.v local.b\npush.s \"ab\"\nconv.s.v\npushl.v b\ncall.i ds_list_add 2\n"
     "popz.v\npush.s \"ac\"\nconv.s.v\npushl.v b\ncall.i ds_list_add 2\npopz.v\npush.d 2.5\nconv.d.v\n"
     "pushl.v b\ncall.i ds_list_add 2\npopz.v\npush.s \"ac\"\nconv.s.v\npushl.v b\n"
     "call.i ds_list_find_index 2\npop.v.v self.x\npush.s \"ad\"\nconv.s.v\npushl.v b\n"
     "call.i ds_list_find_index 2\npop.v.v self.a\npush.d 2.5\nconv.d.v\npushl.v b\n"
     "call.i ds_list_find_index 2\npop.v.v self.b\npushi.e 3\nconv.i.v\npushl.v b\n"
     "call.i ds_list_find_index 2\npop.v.v self.st\npushi.e 2\nconv.i.v\npushl.v b\n"
     "call.i ds_list_find_index 2\n"
     "pop.v.v self.c\n"},
    // The same of alignment 1, which the inline reads and writes take: a wrap buffer of 7 bytes
    // written past its end (its position folding), a value read (an int32) written back as a u16,
    // an f32 poked and peeked, then a read.
    {"buffers_aligned1",
     "pushi.e 1\nconv.i.v\npushi.e 2\nconv.i.v\npushi.e 7\nconv.i.v\ncall.i buffer_create 3\npop.v.v local.b\n"
     "pushi.e 0\npop.v.i local.c\ntop:\npushl.v c\npushi.e 6\nconv.i.v\nset.v.v lt\nbf out\npushl.v c\n"
     "push.i -300\nmul.i.v\npushi.e 4\nconv.i.v\npushl.v b\ncall.i buffer_write 3\npopz.v\npushl.v c\n"
     "pushi.e 1\nconv.i.v\npushl.v b\ncall.i buffer_write 3\npopz.v\npushl.v c\npushi.e 1\nadd.i.v\n"
     "pop.v.v local.c\nb top\nout:\npushl.v b\ncall.i buffer_tell 1\npop.v.v self.a\npushi.e 0\n"
     "conv.i.v\npushi.e 0\nconv.i.v\npushl.v b\ncall.i buffer_seek 3\npopz.v\npushi.e 4\nconv.i.v\n"
     "pushl.v b\ncall.i buffer_read 2\npushi.e 3\nconv.i.v\npushl.v b\ncall.i buffer_write 3\npop.v.v self.x\n"
     "push.d 2.5\nconv.d.v\npushi.e 8\nconv.i.v\npushi.e 2\nconv.i.v\npushl.v b\ncall.i buffer_poke 4\npopz.v\n"
     "pushi.e 8\nconv.i.v\npushi.e 2\nconv.i.v\npushl.v b\ncall.i buffer_peek 3\npop.v.v self.b\n"
     "pushi.e 1\nconv.i.v\npushl.v b\ncall.i buffer_read 2\npop.v.v self.st\n"},
    // Bitwise operations of two values stored into locals and into members of self,
    // one of them on a result held in a register (x * 2.5), over int32 values and over reals.
    {"bitwise_stores",
     "push.i 6\nconv.i.v\npop.v.v local.x\npushl.v x\npush.i 3\nconv.i.v\nxor.v.v\npop.v.v local.y\n"
     "push.v self.x\npush.i 5\nconv.i.v\nshl.v.v\npop.v.v self.x\npushi.e 9\nconv.i.v\npop.v.v local.x\n"
     "pushl.v x\npushl.v x\npush.d 2.5\nmul.d.v\nor.v.v\npop.v.v local.y\npushl.v y\npop.v.v self.a\n"
     "pushl.v y\npush.i 12\nconv.i.v\nand.v.v\npop.v.v self.b\n"},
    // Elements of a local array read at constant indices: a real taken on by a multiplication
    // and a store, a text, and an index past the end.
    {"constant_indices",
     "pushi.e 5\nconv.i.v\npushi.e 0\npop.v.v local.a[]\npush.s \"t\"\nconv.s.v\npushi.e 1\npop.v.v local.a[]\n"
     "pushi.e 0\npush.v local.a[]\npushi.e 3\nmul.i.v\npop.v.v local.y\npushi.e 1\npush.v local.a[]\n"
     "pop.v.v self.st\npushl.v y\npop.v.v self.x\npushi.e 2\npush.v local.a[]\npop.v.v self.a\n"},
    // The code calling itself with a struct argument whose members it reads (argument0.c, and a
    // member the struct lacks).
    {"struct_arguments",
     "call.i fuzz_depth 0\npop.v.v local.a\npushl.v a\npushi.e 2\nconv.i.v\nset.v.v lt\nbf out\n"
     "pushi.e 5\nconv.i.v\npush.v self.st\npop.v.v stacktop.c\npush.v self.st\ncall.i fuzz_self 1\npopz.v\n"
     "out:\npushb.v argument_count\npushi.e 0\nset.i.v gt\nbf done\npush.v argument.argument0\n"
     "push.v stacktop.c\npop.v.v self.x\npush.v argument.argument0\npush.v stacktop.missing\npop.v.v self.a\n"
     "done:\npushl.v a\nret.v\n"},
};

// Assembles a seed and writes the ids of its variable and builtin names into the operands, as the
// loader's variable and function passes would.
std::vector<uint8_t> SeedCode(const char* text) {
    gamepack::FormWriter form;
    gamepack::Assembly a = gamepack::Assemble(text, form.Strings());
    if (!a.Ok()) {
        std::fprintf(stderr, "seed does not assemble: %s\n", a.errors[0].c_str());
        return {};
    }
    for (const gamepack::FunctionUse& use : a.functions) {
        int32_t id = -1;
        if (use.name == "fuzz_self") id = kScriptFunctionIdBase;  // script 0 of every input's table
        else if (!FindFunctionByName(use.name.c_str(), &id)) continue;
        for (uint32_t at : use.operands) std::memcpy(&a.code[at], &id, 4);
    }
    for (const gamepack::VariableUse& use : a.variables) {
        const uint32_t id = uint32_t(VariableIdMake(use.name.c_str()));
        for (uint32_t at : use.operands) {
            uint32_t w;
            std::memcpy(&w, &a.code[at], 4);
            w = (w & vm::kVarFlagsMask) | (id & vm::kVarIdMask);
            std::memcpy(&a.code[at], &w, 4);
        }
    }
    return a.code;
}

int WriteBytecodeCorpus(const char* dir) {
    SetUpOnce();
    for (const auto& seed : kSeeds) {
        std::vector<uint8_t> code = SeedCode(seed.text);
        if (code.empty()) return 1;
        if (!SlotsAgree(code))
            std::fprintf(stderr, "seed %s is outside the inputs the target runs\n", seed.file);
        const std::string path = std::string(dir) + "/" + seed.file;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(code.data(), 1, code.size(), f);
        std::fclose(f);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    if (const char* dir = std::getenv("TARVEX_WRITE_BYTECODE_CORPUS")) {
        static bool written = false;
        if (!written) {
            written = true;
            std::exit(WriteBytecodeCorpus(dir));
        }
    }
    if (size == 0 || size > 1 << 16) return 0;
    std::vector<uint8_t> block(data, data + size);
    block.resize((size + 3) & ~size_t(3), 0);
    if (!SlotsAgree(block)) return 0;

    gamepack::FormWriter form;
    form.AddChunk("GEN8", {0, 15, 0, 0});
    // Code 1 is the same bytecode as the script fuzz_self (script 0), which the input may call:
    // script calls into code with locals of its own, kept for the code's next calls.
    gamepack::WriteCodeChunk(form, {{"main", "b", 0, 8, 0, 0}, {"fuzz_self", "b", 0, 8, 0, 0}}, {{"b", block}}, 15);
    gamepack::WriteScriptChunk(form, {{"fuzz_self", 1}});
    form.AddStringChunk();
    std::vector<uint8_t> image = form.Finish();
    // Each loop runs the code freshly loaded (its statics and kept locals new), and all must leave
    // the same: the fast loop on the register form (where the code translates), the fast loop on
    // the stack code, the debug loop.
    static const char* const kWays[3] = {"register form", "fast loop", "debug loop"};
    std::string outcomes[3];
    int runs = 0;
    const bool registerForm = VMRegisterFormEnabled;
    for (int way : {0, 1, 2}) {
        VMRegisterFormEnabled = way == 0;
        Code_FreeTable();
        if (Code_SetImage(image.data(), image.size())) {
            LoadScripts(image);
            if (CCode* code = Code_Get(Code_Add(0, 0))) {
                s_script.m_code = code;
                code->m_flags |= kCodeFlagConstructor;  // for fuzz_ctor's constructions
                outcomes[way] = RunOnce(code, way == 2);
                ++runs;
                s_script.m_code = nullptr;
            }
            Script_Init();  // the script's code and the locals structs it keeps go with it
        }
        Code_FreeTable();
        Code_ClearImage();
    }
    VMRegisterFormEnabled = registerForm;
    for (int way : {0, 1}) {
        if (runs == 3 && outcomes[way] != outcomes[2]) {
            std::fprintf(stderr, "the loops disagree:\n%s:  %s\ndebug loop: %s\n", kWays[way],
                         outcomes[way].c_str(), outcomes[2].c_str());
            std::abort();
        }
    }
    return 0;
}
