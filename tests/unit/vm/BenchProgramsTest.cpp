// The virtual-machine benchmark programs (bench/vm/*.gpa) still compute what they claim, at small
// sizes: each is built into a data file by the same code the benchmark uses, loaded by the load
// passes and run in the fast loop. Nothing here is timed, and nothing is skipped: a program that
// calls a function nobody registered fails. struct and method need builtins of the builtin
// families, which this binary does not link: the bench_vm_results test (bench_vm --check) runs all
// six through the player's loader with the builtins a game gets, and fails on a missing one too.
#include <filesystem>
#include <string>

#include "../../../bench/vm/BenchProgram.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "vm/ProgramFile.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"

namespace {

// From the build, not from __FILE__: ccache's base_dir makes that relative to the build directory.
const std::filesystem::path kBenchDir = TARVEX_BENCH_VM_DIR;

}  // namespace

class BenchProgramsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        CodeVariable_SetBuiltinLookup({ProgramArgumentVariable, ProgramArgumentVariableName});
        VMLoopEnabled = true;
        MakeScriptGlobals();
        // The runtime's builtins, as a game's table holds them.
        int count = 0;
        const JSRuntimeBuiltin* table = JS_RuntimeBuiltinTable(&count);
        for (int i = 0; i < count; ++i)
            if (table[i].handler) RegisterBuiltin(table[i].name, table[i].handler, table[i].argumentCount, 0);
        m_self = new CInstance(0, 0, 100005, 0, false);
    }
    void TearDown() override {
        Script_Free();
        FreeScriptGlobals();
        ProgramTest::TearDown();
    }

    // The program's result as text; "missing NAME" when it calls a function nobody registered.
    std::string Run(const char* name, double size) {
        const bench::BenchDataFile file =
            bench::BuildBenchDataFile(bench::ParseBenchSource(bench::ReadTextFile((kBenchDir / (std::string(name) + ".gpa")).string())));
        const auto missing = file.Unresolved([](const std::string& f) {
            int32_t id;
            return FindFunctionByName(f.c_str(), &id);
        });
        if (!missing.empty()) return "missing " + missing.front();
        BuiltProgram built;
        built.bytes = file.bytes;
        Code_FreeTable();
        LoadProgram(built);
        EXPECT_TRUE(Script_PrepareTables());
        RValue argument = Real(size);
        RValue result = Value(VALUE_UNDEFINED);
        ScriptArguments args{1, &argument};
        try {
            Script_Perform(0, m_self, m_self, 1, &result, &args);
        } catch (const KQTXLException& e) {
            ADD_FAILURE() << "script error: " << MemberText(e.m_value, "message");
        } catch (const ExitCalled& e) {
            ADD_FAILURE() << "the run ended the process with " << e.code;
        }
        std::string text;
        if (RValue_Kind(&result) == VALUE_STRING) {
            text = std::string("string:") + result.pRefString->Text();
        } else {
            char number[64];
            std::snprintf(number, sizeof number, "%s:%.17g", KindName(&result), RValueToReal(&result));
            text = number;
        }
        RValue_Free(&result);
        EXPECT_EQ(VMCurrentContext, nullptr);
        EXPECT_EQ(VMStackPool_UsedCount(), 0u);
        return text;
    }

    CInstance* m_self = nullptr;
};

TEST_F(BenchProgramsTest, EachProgramGivesItsResultAtASmallSize) {
    struct Case {
        const char* name;
        double size;
        const char* expected;
    };
    const Case cases[] = {
        {"fib", 15, "number:610"},
        {"fib", 1, "number:1"},
        {"loop", 1000, "number:498640"},
        {"loop", 400000, "number:737149"},
        {"string", 5, "string:xxxxx"},
        {"string", 0, "string:"},
        {"array", 1000, "number:499500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
        EXPECT_EQ(Run(c.name, c.size), c.expected);
        Script_Free();
    }
}

TEST_F(BenchProgramsTest, BadProgramTextIsRefusedWithItsLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"push.d 1\n", "line 1: code before the first script"},
        {"script main args x\n", "line 1: unknown script field 'args'"},
        {"# nothing\n", "no scripts"},
        {"alias only\nscript m\n", "line 1: expected 'alias NAME REAL'"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            bench::ParseBenchSource(text);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_THROW(bench::BuildBenchDataFile(bench::ParseBenchSource("script m\n  frob.v 1\n")), std::runtime_error);
}
