// Little programs as whole data files: code assembled by gamepack, the "VARI", "FUNC", "SCPT" and
// "GLOB" chunks written from the operand positions the assembler recorded, and a chunk walk that
// hands each chunk to its load pass in the order the player's loader does (header, code and
// variables first; scripts before the function references that may name them).
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gamepack/CodeChunk.h"
#include "runtime/Instance.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Script_Main.h"
#include "vm/VM_Exec.h"
#include "vm/VM_RegisterRun.h"
#include "vm/VM_Variables.h"
#include "vm/VmTestSupport.h"

// Sets the VM's stack limit for a test's scope and puts the previous limit back when it ends.
struct StackLimitScope {
    int64_t saved = VMStackLimit;
    explicit StackLimitScope(int64_t limit) { VMStackLimit = limit; }
    ~StackLimitScope() { VMStackLimit = saved; }
};

struct ProgramSpec {
    uint32_t version = 15;
    uint32_t infoFlags = 0;
    std::map<std::string, std::string> asmBlocks{};
    std::vector<gamepack::CodeEntry> entries{};
    bool writeVari = true;
    gamepack::VariableHeaderValues header{4, 6, 8};
    // Records added after those of the code (no occurrences), e.g. names only the runtime meets.
    std::vector<gamepack::VariableRecord> extraVariables{};
    gamepack::ChainOrder order = gamepack::ChainOrder::CodeOrder;
    bool writeFunc = true;
    std::vector<std::string> extraFunctions{};  // FUNC records without occurrences
    std::vector<gamepack::ScriptRecord> scripts{};
    std::vector<uint32_t> glob{};
    bool writeGlob = false;
};

struct BuiltProgram {
    std::vector<uint8_t> bytes;
    std::map<std::string, gamepack::Assembly> code;
    std::map<std::string, std::vector<uint32_t>> placements;
    std::vector<gamepack::VariableRecord> variables;
    std::vector<gamepack::FunctionRecord> functions;
};

// The builtin-variable lookup little programs need: "argument" and "argument0".."argument15" by
// their ids after the builtin instance variables; nothing else is builtin.
inline int32_t ProgramArgumentVariable(const char* name) {
    const std::string n = name;
    if (n == "argument") return BuiltinInstanceVariableCount + 1;
    if (n.rfind("argument", 0) == 0 && n.size() > 8 && n[8] >= '0' && n[8] <= '9')
        return BuiltinInstanceVariableCount + 2 + std::stoi(n.substr(8));
    return -1;
}
inline const char* ProgramArgumentVariableName(int32_t) { return "<unknown built-in variable>"; }

inline BuiltProgram BuildProgram(const ProgramSpec& program) {
    BuiltProgram built;
    gamepack::FormWriter form;
    std::map<std::string, std::vector<uint8_t>> blocks;
    for (const auto& [name, text] : program.asmBlocks) {
        gamepack::Assembly a = gamepack::Assemble(text, form.Strings());
        EXPECT_TRUE(a.Ok()) << name << ": " << (a.errors.empty() ? "" : a.errors[0]);
        blocks[name] = a.code;
        built.code.emplace(name, std::move(a));
    }
    std::vector<uint8_t> gen8(72, 0);
    gen8[1] = uint8_t(program.version);
    std::memcpy(gen8.data() + 68, &program.infoFlags, 4);
    form.AddChunk("GEN8", gen8);
    built.placements = gamepack::WriteCodeChunk(form, program.entries, blocks, program.version);
    built.variables = gamepack::CollectVariables(built.code, built.placements);
    for (const auto& extra : program.extraVariables) built.variables.push_back(extra);
    built.functions = gamepack::CollectFunctions(built.code, built.placements);
    for (const auto& name : program.extraFunctions) built.functions.push_back({name, {}});
    // The original words, before the writers link them, to compare the flag bits with.
    if (program.writeVari) gamepack::WriteVariChunk(form, built.variables, program.version, program.header, program.order);
    if (program.writeFunc) gamepack::WriteFuncChunk(form, built.functions, program.version, program.order);
    if (!program.scripts.empty()) gamepack::WriteScriptChunk(form, program.scripts);
    if (program.writeGlob || !program.glob.empty()) gamepack::WriteGlobChunk(form, program.glob);
    form.AddStringChunk();
    built.bytes = form.Finish();
    return built;
}

struct ChunkSpan {
    uint32_t at = 0;  // body offset
    uint32_t size = 0;
    bool present = false;
};

inline ChunkSpan FindProgramChunk(const std::vector<uint8_t>& bytes, const char* tag) {
    uint32_t at = 8;
    while (at + 8 <= bytes.size()) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, tag, 4) == 0) return {at + 8, size, true};
        at += 8 + size;
    }
    return {};
}

inline uint32_t WordOf(const std::vector<uint8_t>& bytes, uint32_t at) {
    uint32_t w;
    std::memcpy(&w, bytes.data() + at, 4);
    return w;
}

// Operand words of a block's placement, for reading back what the passes wrote.
inline uint32_t OperandWord(const std::vector<uint8_t>& image, const BuiltProgram& built, const std::string& block,
                            uint32_t operand, size_t placement = 0) {
    return WordOf(image, built.placements.at(block).at(placement) + operand);
}

class ProgramTest : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        ResetTables();
    }
    void TearDown() override {
        ResetTables();
        VmTest::TearDown();
    }
    void ResetTables() {
        Script_Init();
        GLOB_Load(nullptr, 0);
        CodeFunction_FreeTable();
        CodeVariable_ResetBuiltinLookup();
        InitVariableTables(0);
        CodeVariable_InstallRuntimeServices();
        g_ExtensionFunctions = {nullptr, nullptr};
        g_ScriptPrepareHost = {nullptr, nullptr, nullptr, nullptr};
        g_RuntimeJSMode = false;
    }

    // The chunk walk: header and code, variables, scripts, global code list, function references.
    void LoadProgram(const BuiltProgram& built) {
        LoadImage(built.bytes);
        uint8_t* image = m_image.data();
        const size_t size = m_image.size();
        ChunkSpan vari = FindProgramChunk(m_image, "VARI");
        if (vari.present) {
            VARI_Load(image + vari.at, vari.size, image, size);
            NamesRenumbered();
        }
        Script_Init();
        ChunkSpan scpt = FindProgramChunk(m_image, "SCPT");
        if (scpt.present) Script_Load(image + scpt.at, scpt.size, image, size);
        ChunkSpan glob = FindProgramChunk(m_image, "GLOB");
        if (glob.present) GLOB_Load(image + glob.at, glob.size);
        ChunkSpan func = FindProgramChunk(m_image, "FUNC");
        if (func.present) FUNC_Load(image + func.at, func.size, image, size);
    }
    // The instances a fixture made before its program was loaded (they live across loads).
    virtual std::vector<CInstance*> InstancesMadeBeforeLoad() { return {}; }
    // The shared prototypes hold members under the ids of the names they were made with, which
    // a loaded variable table gives to other names: made again (as the player's reset does
    // before a game loads), and the fixture's instances take the new one, as instances made
    // after the load would have.
    void NamesRenumbered() {
        Runtime_ForgetSharedPrototypes();
        Instance_ForgetSharedPrototype();
        for (CInstance* instance : InstancesMadeBeforeLoad())
            if (instance) instance->SetPrototype(Instance_SharedPrototype());
    }
    // One script, "main" (`arguments` declared), assembled from `code` and loaded in place of any
    // program before; false when its tables do not prepare.
    bool LoadMain(const std::string& code, uint16_t arguments) {
        ProgramSpec program;
        program.asmBlocks["main"] = code;
        program.entries.push_back({"main", "main", 0, 4, arguments, 0});
        program.scripts.push_back({"main", 0});
        Script_Free();
        Code_FreeTable();
        LoadProgram(BuildProgram(program));
        return Script_PrepareTables();
    }
};

// Programs run in both loops: the fast loop, and the debug loop (a debugger that exists, its game
// not running), which runs a handler per instruction. Arguments read as "argumentN"; the scripts
// run with `m_self` as self and other.
class BothLoopsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        CodeVariable_SetBuiltinLookup({ProgramArgumentVariable, ProgramArgumentVariableName});
        VMLocalsSlotCount = 8;
        VMLoopEnabled = true;
        MakeScriptGlobals();
        m_self = new CInstance(0, 0, 100005, 3, false);
        m_savedDebugger = g_VMDebuggerHooks;
    }
    void TearDown() override {
        VM_SetDebuggerHooks(m_savedDebugger);
        Script_Free();
        FreeScriptGlobals();
        ProgramTest::TearDown();
    }
    std::vector<CInstance*> InstancesMadeBeforeLoad() override { return {m_self}; }
    void UseLoop(bool debug) {
        VM_SetDebuggerHooks(m_savedDebugger);
        if (!debug) return;
        VM_SetDebuggerHooks(VMDebuggerHooks{});
        g_VMDebuggerHooks.exists = [] { return true; };
        g_VMDebuggerHooks.gameRunning = [] { return false; };
        VM_DebuggerHooksChanged();
    }

    // `run`'s outcome in the fast loop (on the register form where the code translates, and again
    // on its stack code) and in the debug loop, which must all agree (`what` names the program
    // when they do not); the fast loop is in use again afterwards. The program is prepared by the
    // first run (on the register form, which a code entry's first record enters from then on).
    template <class Run>
    std::string Agreed(Run run, const std::string& what) {
        std::string outcomes[3];
        const bool registerForm = VMRegisterFormEnabled;
        for (int way : {0, 1, 2}) {
            VMRegisterFormEnabled = way == 0;
            UseLoop(way == 2);
            outcomes[way] = run();
        }
        VMRegisterFormEnabled = registerForm;
        UseLoop(false);
        EXPECT_EQ(outcomes[0], outcomes[2]) << what << " (on the register form)";
        EXPECT_EQ(outcomes[1], outcomes[2]) << what;
        return outcomes[0];
    }
    // "main" run with `x` as argument0: `describe(result)`, or "error:" and the raised message.
    template <class Describe>
    std::string MainOutcome(const RValue& x, Describe describe) {
        RValue arg = x;
        RValue_TakeReference(arg.kind, arg.ptr);
        RValue result = Value(VALUE_UNDEFINED);
        std::string text;
        try {
            ScriptArguments block{1, &arg};
            Script_Perform(Script_Find("main"), m_self, m_self, 1, &result, &block);
            text = describe(result);
        } catch (const KQTXLException& e) {
            text = "error:" + MemberText(e.m_value, "message");
        }
        RValue_Free(&result);
        RValue_Free(&arg);
        return text;
    }
    static RValue Text(const char* s) {
        RValue v = Value(VALUE_UNDEFINED);
        RValue_SetString(&v, s);
        return v;
    }

    CInstance* m_self = nullptr;
    VMDebuggerHooks m_savedDebugger{};
};
