// Received code from a debugger (watches and breakpoint conditions) with random lengths, counts,
// names, strings and fix-up offsets: nothing may crash, write outside the code's own bytes or read
// outside the request. The input is a recipe: it picks one of a few well-formed programs (the
// machine trusts the slot kinds its instructions name, and the bytecode fuzz target covers code
// content), where to cut it, and then writes every other field of the wire form from its bytes,
// honest or lying. The request and each condition lie alone in memory, so the sanitizers see any
// read outside them; the player's copy of the code is the only thing fix-ups write, and any write
// past its end is seen as well.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(TARVEX_SANITIZE)
#include <sanitizer/lsan_interface.h>
#endif

#include "debug/server/DebugServer.h"
#include "debug/server/ReceivedCode.h"
#include "ds/Buffer.h"
#include "gamepack/Assembler.h"
#include "platform/Console.h"
#include "platform/MessageBox.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Opcodes.h"

namespace {

struct ProcessEnded {};

DummyConsole s_quiet;

void Length(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, argc > 0 ? double(std::strlen(ArgAsString(args, 0))) : 0.0);
}
void Raise(RValue&, CInstance*, CInstance*, int, RValue*) { RaiseRuntimeError("fuzz"); }
bool AlwaysTrue() { return true; }
bool AlwaysFalse() { return false; }

// Forward branches only: every run ends.
const char* const kPrograms[] = {
    "push.d 1\npush.d 2\nadd.d.d\nconv.d.v\nret.v\n",
    "push.v self.hp\npush.s \"abcd\"\nconv.s.v\ncall.i fuzz_len 1\nadd.v.v\nret.v\n",
    "push.d 7\nconv.d.v\npop.v.v self.hp\npush.v self.hp\npush.v self.score\nadd.v.v\nret.v\n",
    "push.s \"x\"\nconv.s.v\npush.d 2\nconv.d.v\ndiv.v.v\nret.v\n",
    "call.i fuzz_raise 0\npush.s \"after\"\nconv.s.v\ncall.i fuzz_len 1\nret.v\n",
    "push.d 1\nconv.d.v\npush.d 0\nconv.d.v\nset.v.v vgt\nbf no\npush.s \"yes\"\nconv.s.v\nret.v\n"
    "no:\npush.s \"no\"\nconv.s.v\nret.v\n",
    "push.d 7\nconv.d.v\npop.i.v self.hp\npush.ds 1\nconv.s.v\nret.v\n",
};
const char* const kNames[] = {"hp", "score", "fuzz_len", "fuzz_raise", "", "nowhere", "x"};

struct Program {
    std::vector<uint8_t> code;
    std::vector<uint32_t> places;  // offsets a fix-up may rightly name
};
std::vector<Program> s_programs;

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    g_DebugConsole = &s_quiet;
    g_ReleaseConsole = &s_quiet;
    g_TraceConsole = &s_quiet;
    MessageBox_SetHeadless(true);
    VM_SetExitHook([](int) { throw ProcessEnded{}; });
    RuntimeServices_SetDefaults();
    Code_InstallRuntimeServices();
    VMLocalsSlotCount = 8;
    RegisterBuiltin("fuzz_len", Length, 1, 0);
    RegisterBuiltin("fuzz_raise", Raise, 0, 0);
    FindOrAddVariableSlot(nullptr, "hp");
    FindOrAddVariableSlot(nullptr, "score");
    Breakpoints_InitTable();
    DebugServer_SetReplySink([](const uint8_t* bytes, int32_t size) {
        uint32_t counted = 0;
        if (size < 12) std::abort();
        std::memcpy(&counted, bytes + 4, 4);
        if (counted != uint32_t(size)) std::abort();
    });
    for (const char* text : kPrograms) {
        gamepack::StringTable strings;
        gamepack::Assembly a = gamepack::Assemble(text, strings);
        if (!a.Ok()) std::abort();
        Program p{a.code, {}};
        for (const auto& v : a.variables)
            for (uint32_t at : v.operands) p.places.push_back(at - 4);
        for (const auto& f : a.functions)
            for (uint32_t at : f.operands) {
                p.places.push_back(at);
                p.places.push_back(at - 4);
            }
        for (uint32_t pc = 0; pc + 4 <= a.code.size();) {
            uint32_t word;
            std::memcpy(&word, &a.code[pc], 4);
            if (vm::WordOpcode(word) == 0xC0 && vm::WordType1(word) == 6) p.places.push_back(pc + 4);
            pc += 4 + ((word & 0x40000000u) ? vm::InterpreterOperandSize(vm::WordType1(word)) : 0);
        }
        s_programs.push_back(p);
    }
}

// The input read as a stream of choices; past its end every choice is 0.
struct Recipe {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
};

struct Wire {
    std::vector<uint8_t> b;
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    }
    void Text(const std::string& s) {
        U32(uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
};

uint32_t Offset(Recipe& r, const Program& p) {
    switch (r.Byte() % 4) {
        case 0: {
            if (p.places.empty()) return 0;
            const int32_t shift = 4 * (int32_t(r.Byte() % 3) - 1);
            return p.places[r.Byte() % p.places.size()] + uint32_t(shift);
        }
        case 1: return uint32_t(r.Byte()) * 4;
        case 2: return r.Byte();
        default: return r.U32();
    }
}

std::string Name(Recipe& r) {
    const uint8_t pick = r.Byte();
    if (pick < 224) return kNames[pick % (sizeof kNames / sizeof kNames[0])];
    std::string s(pick % 8, '\0');
    for (char& c : s) c = char(r.Byte());
    return s;
}

// A count as written: the real one, or now and then one that promises more than follows.
uint32_t Count(Recipe& r, uint32_t real) {
    const uint8_t lie = r.Byte();
    return lie < 240 ? real : real + (lie == 255 ? 0x7FFFFFFFu : lie);
}

// The wire bytes, and whether the code in them stops short of the program's end.
std::vector<uint8_t> BuildCode(Recipe& r, bool* cutShort) {
    const Program& p = s_programs[r.Byte() % s_programs.size()];
    Wire w;
    w.Text(Name(r));
    const uint32_t words = uint32_t(p.code.size() / 4);
    const uint32_t cut = 4 * (words - r.Byte() % (words + 1));
    *cutShort = cut < p.code.size();
    switch (r.Byte() % 4) {
        case 2:  // shorter than the bytes
            w.U32(cut - 4 * std::min<uint32_t>(cut / 4, r.Byte() % 4));
            *cutShort = true;
            break;
        case 3: w.U32(0xFFFFFF00u | r.Byte()); break;                                // longer than the request
        default: w.U32(cut); break;
    }
    w.b.insert(w.b.end(), p.code.begin(), p.code.begin() + cut);
    const uint32_t variables = r.Byte() % 4;
    w.U32(Count(r, variables));
    for (uint32_t i = 0; i < variables; ++i) {
        w.Text(Name(r));
        const uint32_t uses = r.Byte() % 3;
        w.U32(Count(r, uses));
        for (uint32_t u = 0; u < uses; ++u) {
            w.U32(r.Byte() % 6);
            w.U32(Offset(r, p));
        }
    }
    const uint32_t functions = r.Byte() % 3;
    w.U32(Count(r, functions));
    for (uint32_t i = 0; i < functions; ++i) {
        w.Text(Name(r));
        const uint32_t uses = r.Byte() % 3;
        w.U32(Count(r, uses));
        for (uint32_t u = 0; u < uses; ++u) w.U32(Offset(r, p));
    }
    const uint32_t strings = r.Byte() % 4;
    w.U32(Count(r, strings));
    for (uint32_t i = 0; i < strings; ++i) w.Text(Name(r));
    const uint32_t refs = r.Byte() % 3;
    w.U32(Count(r, refs));
    for (uint32_t i = 0; i < refs; ++i) w.U32(Offset(r, p));
    // Now and then the request ends early.
    const uint8_t cutEnd = r.Byte();
    if (cutEnd >= 240) w.b.resize(w.b.size() - std::min<size_t>(w.b.size(), cutEnd - 239));
    return w.b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    if (size > 4096) return 0;
    Recipe r{data, size};
    const uint8_t how = r.Byte();
    VM_SetDebuggerHooks(VMDebuggerHooks{});
    if (how & 2) {  // the debug loop, as while a debugger is attached
        g_VMDebuggerHooks.exists = AlwaysTrue;
        g_VMDebuggerHooks.gameRunning = AlwaysFalse;
        VM_DebuggerHooksChanged();
    }
    bool cutShort = false;
    const std::vector<uint8_t> code = BuildCode(r, &cutShort);
#if defined(TARVEX_SANITIZE)
    // Code cut between two instructions may leave values on the machine's stack, which it never
    // releases: it trusts the code to balance its stack, as the tool's compiler does. The leak
    // check is off for those runs only; whole programs run with it.
    if (cutShort) __lsan_disable();
#endif
    try {
        if (how & 1) {
            // A condition lies alone in memory as the breakpoint table keeps it.
            auto* copy = static_cast<uint8_t*>(std::malloc(code.size() ? code.size() : 1));
            if (!code.empty()) std::memcpy(copy, code.data(), code.size());
            Debug_ConditionStops(copy, int32_t(code.size()));
            std::free(copy);
        } else {
            Wire request;
            request.U32(kDebugTag);
            request.U32(kDebugRequestWord);
            request.U32(uint32_t(kDebugRequestHeaderSize + 8 + code.size()));
            request.U32(kDebugWatches);
            request.U32(how & 4 ? 2 : 1);  // sometimes a second watch that is not there
            request.U32(7);
            request.b.insert(request.b.end(), code.begin(), code.end());
            auto* bytes = static_cast<uint8_t*>(std::malloc(request.b.size()));
            std::memcpy(bytes, request.b.data(), request.b.size());
            Buffer_Standard out(64, kBufferKindGrow, 1);
            Debug_ReplyToQuery(kDebugWatches, nullptr, &out, bytes, int32_t(request.b.size()));
            std::free(bytes);
        }
    } catch (const ProcessEnded&) {
    }
#if defined(TARVEX_SANITIZE)
    if (cutShort) __lsan_enable();
#endif
    VM_SetDebuggerHooks(VMDebuggerHooks{});
    return 0;
}
