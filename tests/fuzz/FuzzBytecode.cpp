// Script bytecode from outside: bytes run as one script's code, in the fast loop and in the debug
// loop, end with a script error or the process-exit hook, never with a crash or a read or write
// past the running frame. Inputs whose slot kinds disagree are skipped (see SlotsAgree: the
// machine trusts the kinds the instructions name, and checks the depth); short stacks are not.
// Runs that never finish end through the message pump the branches call every 4096 branches (a
// branch budget, so backward jumps stay in); recursion ends at a small stack limit. The corpus
// is the seed programs below as raw code bytes, written into DIR by a run with
// TARVEX_WRITE_BYTECODE_CORPUS=DIR.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "gamepack/Assembler.h"
#include "gamepack/CodeChunk.h"
#include "gamepack/FormWriter.h"
#include "platform/Console.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "platform/Timing.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Errors.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Context.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Opcodes.h"
#include "vm/VM_RuntimeBuiltins.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"
#include "vm/Script_Main.h"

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

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    g_TraceConsole = &s_quiet;
    g_DebugConsole = &s_quiet;
    g_ReleaseConsole = &s_quiet;
    Thread_MarkMainThread();
    Timing_SetMessagePump(CountPump);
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
    KQObjectBase* global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    GCSetGlobalObject(global);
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
// So the target runs the inputs whose slots agree along every path: a linear walk keeps the
// slot kinds, each branch target must see the same stack from every side, and instructions
// whose consumption the walk cannot know (an instance taken from the stack, typed arithmetic
// with a result of pair-dependent size, swap forms) are left out. An input that consumes more
// than its stack holds still runs: that is the fault class this target is about.
enum Slot : char { kV = 'v', kI = 'i', kB = 'b', kD = 'd', kS = 's', kW = 'w' };

struct Walk {
    std::vector<char> stack;
    bool ok = true;
    // Underflow is allowed (the machine must raise it); a mismatched kind is not.
    void Pop(char want) {
        if (stack.empty()) return;
        if (stack.back() != want) ok = false;
        stack.pop_back();
    }
    void Push(char kind) { stack.push_back(kind); }
};

char SlotOf(uint32_t type) {
    switch (type) {
        case 0:
            return kD;
        case 2:
        case 15:
            return kI;
        case 4:
            return kB;
        case 5:
            return kV;
        case 6:
        case 7:
            return kS;
        default:
            return 0;
    }
}

// The reference parts of a variable access (no stack-taken instance); false when unknown.
bool ReferenceParts(Walk& w, uint32_t word, const uint8_t* operand, bool isPush) {
    int32_t instance = vm::WordSignedImmediate(word);
    if (word & 0x40000000u) {
        uint32_t raw;
        std::memcpy(&raw, operand, 4);
        const vm::VariableRef ref = vm::DecodeVariableRef(word, raw);
        if (ref.PopsIndex(isPush)) w.Pop(kI);
        if (ref.PopsInstance()) return false;
        instance = ref.instance;
    }
    if (instance == -9) w.Pop(kV);
    if (instance == -10) {
        w.Pop(kV);
        w.Pop(kV);
    }
    return true;
}

bool SlotsAgree(const std::vector<uint8_t>& code) {
    const size_t words = code.size() / 4;
    std::vector<std::vector<char>> at(words + 1);
    std::vector<bool> seen(words + 1, false);
    seen[0] = true;
    Walk w;
    auto meet = [&](int64_t target, const std::vector<char>& stack) {
        if (target < 0 || target % 4 || size_t(target / 4) > words) return;  // the machine refuses it
        const size_t i = size_t(target / 4);
        if (!seen[i]) {
            seen[i] = true;
            at[i] = stack;
        } else if (at[i] != stack) {
            w.ok = false;
        }
    };
    int32_t lastImmediate = 0;
    bool lastWasPushi = false;
    for (size_t pos = 0; pos + 4 <= code.size() && w.ok;) {
        uint32_t word;
        std::memcpy(&word, &code[pos], 4);
        // The interpreter's stepping (a type-7 operand is 4 bytes there).
        const uint32_t size =
            4 + ((word & 0x40000000u) ? vm::InterpreterOperandSize(vm::WordType1(word)) : 0);
        if (pos + size > code.size()) break;
        const uint8_t* operand = &code[pos + 4];
        const uint32_t op = word >> 24, t1 = vm::WordType1(word), t2 = vm::WordType2(word);
        const uint32_t selector = (word >> 8) & 0xF;
        const bool wasPushi = lastWasPushi;
        lastWasPushi = false;
        switch (op) {
            case 0x07:  // conv: value to int or bool, or back
                if (selector || !SlotOf(t1) || !SlotOf(t2) || (t1 != 5 && t2 != 5)) return false;
                w.Pop(SlotOf(t1));
                w.Push(SlotOf(t2));
                break;
            case 0x08:
            case 0x09:
            case 0x0A:
            case 0x0B:
            case 0x0C:
            case 0x0D:
            case 0x0E:
            case 0x0F:
            case 0x10:
            case 0x13:
            case 0x14:
                if (t1 != 5 || t2 != 5) return false;
                w.Pop(kV);
                w.Pop(kV);
                w.Push(kV);
                break;
            case 0x11:  // neg
                if (t1 != 5 || selector) return false;
                w.Pop(kV);
                w.Push(kV);
                break;
            case 0x15:  // set
                if (t1 != 5 || t2 != 5) return false;
                w.Pop(kV);
                w.Pop(kV);
                w.Push(kB);
                break;
            case 0x05:
            case 0x45: {  // pop: value then reference, variable first only
                if (t1 != 5 || (t2 != 5 && t2 != 2 && t2 != 4 && t2 != 0)) return false;
                if (!ReferenceParts(w, word, operand, false)) return false;
                w.Pop(SlotOf(t2));
                break;
            }
            case 0x80:
            case 0xC0:
                if (t1 == 5) {
                    if (!ReferenceParts(w, word, operand, true)) return false;
                    w.Push(kV);
                } else {
                    if (!SlotOf(t1) || op == 0x80) return false;
                    w.Push(SlotOf(t1));
                }
                break;
            case 0xC1:
            case 0xC2:
            case 0xC3:
                w.Push(kV);
                break;
            case 0x84:
                w.Push(kI);
                lastWasPushi = true;
                lastImmediate = vm::WordSignedImmediate(word);
                break;
            case 0x86: {                               // dup, copy form only
                if (((word >> 16) & 0xFF) > 6) break;  // the machine leaves the stack as it is
                if ((word & 0x8000) || !SlotOf(t1)) return false;
                const size_t n = (word & 0x7FFF) + 1;
                if (w.stack.size() < n) {
                    w.stack.clear();  // an underflow: the machine raises it
                    break;
                }
                for (size_t i = w.stack.size() - n; i < w.stack.size(); ++i)
                    if (w.stack[i] != SlotOf(t1)) return false;
                const std::vector<char> top(w.stack.end() - long(n), w.stack.end());
                w.stack.insert(w.stack.end(), top.begin(), top.end());
                break;
            }
            case 0x99:  // callv: args, self, function
                w.Pop(kV);
                w.Pop(kV);
                [[fallthrough]];
            case 0xD9:
                if (t1 != 2 && op == 0xD9) return false;
                for (uint32_t i = 0; i < (word & 0xFFFF); ++i) w.Pop(kV);
                w.Push(kV);
                break;
            case 0x9C:
                if (t1 != 5) return false;
                w.Pop(kV);
                break;
            case 0x9D:
                break;
            case 0x9E:
                if (!SlotOf(t1)) return false;
                w.Pop(SlotOf(t1));
                break;
            case 0xB6:
                meet(int64_t(pos) + 4 * vm::WordBranchOffset(word), w.stack);
                break;
            case 0xB7:
            case 0xB8:
                w.Pop(kB);
                meet(int64_t(pos) + 4 * vm::WordBranchOffset(word), w.stack);
                break;
            case 0xBA:  // pushenv: a struct value, or an instance number known here
                if (word & 0x800000)
                    w.Pop(kV);
                else if (!wasPushi || lastImmediate == -9)
                    return false;
                else
                    w.Pop(kI);
                w.Push(kW);
                meet(int64_t(pos) + 4 * vm::WordBranchOffset(word), w.stack);
                break;
            case 0xBB:
                if (((word >> 16) & 0xFF) == 0xF0) return false;  // the break form unwinds by content
                meet(int64_t(pos) + 4 * vm::WordBranchOffset(word), w.stack);
                w.Pop(kW);
                break;
            default:
                return false;
        }
        pos += size;
        // After a jump or a return the next instruction is reached only by branches.
        const bool ends = op == 0xB6 || op == 0x9C || op == 0x9D;
        if (!seen[pos / 4]) {
            seen[pos / 4] = true;
            at[pos / 4] = w.stack;
        } else if (ends) {
            w.stack = at[pos / 4];
        } else if (at[pos / 4] != w.stack) {
            return false;
        }
    }
    return w.ok;
}

void RunOnce(CCode* code, bool debugLoop) {
    g_VMDebuggerHooks = VMDebuggerHooks{};
    if (debugLoop) {
        g_VMDebuggerHooks.exists = AlwaysTrue;
        g_VMDebuggerHooks.gameRunning = AlwaysFalse;
    }
    s_pumps = 0;
    s_constructions = 0;
    g_BranchCounter = 0;
    VMArgCount = 0;
    VMArgs = nullptr;
    ErrorSuppression = false;
    PendingErrorFlag = false;
    ErrorOccurredFlag = false;
    GameEndedByError = false;
    try {
        // No result: the run's result is its top 16 bytes, which a run ending on a typed slot
        // (an int32 left over) does not make a value.
        Code_Execute(s_self, s_other, code, nullptr, 0);
    } catch (const ProcessEnded&) {
    } catch (const BudgetSpent&) {
    } catch (const KQTXLException&) {
    }
    VMCurrentContext = nullptr;
    g_VMDebuggerHooks = VMDebuggerHooks{};
}

// Valid programs over the names made in SetUpOnce: arithmetic, locals, calls, arrays, structs,
// branches and loops (b's onto b's, onto a drop and onto a test), and the fast loop's sequences on
// values (two locals operated on, pushed or stored, a loop closed by such a store, a struct stored
// into a local and a member), and members made by their first write, of each type a pop stores.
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
    // `new` of the code itself, four constructions deep (the fast loop makes each a frame), each
    // storing what the one inside it made.
    {"construct",
     "call.i fuzz_ctor 0\npop.v.v local.c\npushl.v c\nconv.v.b\nbf skip\npushi.e 5\nconv.i.v\npushl.v c\n"
     "call.i fuzz_new 2\npop.v.v self.st\nskip:\npushi.e 1\npop.v.i self.a\n"},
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
    // A static written and added to in a loop, an argument read by index (the int32 forms of a
    // repeat's count and the static test are outside what the target runs).
    {"statics",
     "pushi.e 0\npop.v.i local.c\ntop:\npushl.v c\npushi.e 4\nconv.i.v\nset.v.v lt\nbf end\n"
     "pushl.v c\npop.v.v static.k\npush.v static.k\n"
     "pushi.e 2\nconv.i.v\nadd.v.v\npop.v.v static.k\npushi.e 0\npush.v argument.argument[]\npopz.v\n"
     "pushl.v c\npushi.e 1\nconv.i.v\nadd.v.v\npop.v.v local.c\nb top\nend:\npush.v static.k\npop.v.v self.x\n"},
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
    // A loop over a switch-like chain on a kept value: a case's test, b's onto b's and onto the
    // drop ending it (popz.v), an && whose first part's end jumps (b) to the test of the value.
    {"branches",
     "pushi.e 0\npop.v.i local.c\ntop:\npushl.v c\npushi.e 6\nconv.i.v\nset.v.v lt\nbf out\npushl.v c\n"
     "dup.v 0\npushi.e 2\nconv.i.v\nset.v.v eq\nbt two\nb other\ntwo:\npushl.v c\npushi.e 1\nconv.i.v\n"
     "set.v.v gt\nbf skip\npushl.v c\npushi.e 4\nconv.i.v\nset.v.v lt\nb test\nskip:\npushi.e 0\nconv.i.v\n"
     "pushi.e 1\nconv.i.v\nset.v.v gt\ntest:\nbf hop\npushl.v c\npop.v.v self.x\nhop:\nb end\nother:\nb end\n"
     "end:\npopz.v\npushl.v c\npushi.e 1\nconv.i.v\nadd.v.v\npop.v.v local.c\nb top\nout:\npushl.v c\nret.v\n"},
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
    Code_FreeTable();
    if (Code_SetImage(image.data(), image.size())) {
        LoadScripts(image);
        if (CCode* code = Code_Get(Code_Add(0, 0))) {
            s_script.m_code = code;
            code->m_flags |= kCodeFlagConstructor;  // for fuzz_ctor's constructions
            RunOnce(code, false);
            RunOnce(code, true);
            s_script.m_code = nullptr;
        }
        Script_Init();  // the script's code and the locals structs it keeps go with it
    }
    Code_FreeTable();
    Code_ClearImage();
    return 0;
}
