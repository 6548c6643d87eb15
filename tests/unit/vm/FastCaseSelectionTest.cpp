// Which inline case each instruction gets when its code is prepared: a table row per case, in the
// shape compilers emit, names the case expected at one instruction. A fused pattern that an
// earlier one shadows (or that no longer matches its shape) fails its row, and a case of the
// tables without a row fails the coverage checks. What the cases compute is FastLoopTest's.
#include <set>
#include <string>
#include <vector>

#include "vm/Code_Main.h"
#include "vm/ProgramFile.h"
#include "vm/VM_RuntimeBuiltins.h"
#include "vm/Script_Main.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_MathKernels.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Prepare.h"
#include "vm/Variable_BuiltIn.h"

namespace {

struct Row {
    const char* code;
    int32_t at;            // the instruction (counted from 0)
    const char* expected;  // the case name there
};

void F_Len(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 1); }
void F_MemberGet(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 2); }
// clamp's and min's stand-ins: only their kernels matter here.
void F_Clamp3(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 0); }
void F_Min3(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 0); }
// Stand-ins for buffer_read and buffer_write: only their kernels matter here.
void F_Read(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 0); }
void F_Write(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 0); }

void F_Root(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    double r = 0;
    vmmath::Sqrt(args[0].val, r);
    RValue_SetReal(&result, r);
}

// The little programs' builtins, and "direction" as an instance builtin (any id below the
// instance builtins' count).
int32_t SelectionVariable(const char* name) {
    return std::string(name) == "direction" ? 8 : ProgramArgumentVariable(name);
}

// script_execute's stand-in: only its identity matters here.
void F_RunScript(RValue&, CInstance*, CInstance*, int, RValue*) {}

std::string CaseName(int32_t op) {
    const char* name = op < 0 ? nullptr : VMFastCase_Name(uint32_t(op));
    return name ? name : "<none>";
}

}  // namespace

class FastCaseSelectionTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // The cases of the stack code's records as prepared: no first record handed to the
        // register form.
        m_savedRegisterForm = VMRegisterFormEnabled;
        VMRegisterFormEnabled = false;
        CodeVariable_SetBuiltinLookup({SelectionVariable, ProgramArgumentVariableName});
        MakeScriptGlobals();
        m_savedRoot = g_VMMathBuiltins[vmmath::kSqrt];
        RegisterBuiltin("root", F_Root, 1, 0);
        RegisterBuiltin("new_struct", F_NewTXLObject, -1, 0);
        RegisterBuiltin("this_value", VM_FindThisHandler(), 0, 0);
        RegisterBuiltin("try_hook", F_TryHook, 2, 0);
        RegisterBuiltin("try_unhook", F_TryUnhook, 0, 0);
        m_savedExecute = VM_ScriptExecuteHandler();
        RegisterBuiltin("run_script", F_RunScript, -1, 0);
        VM_SetScriptExecuteHandler(F_RunScript);
        VM_RegisterMathBuiltin(vmmath::kSqrt, F_Root);
        m_savedLength = g_VMInlineBuiltins[vmbuiltin::kStringLength];
        RegisterBuiltin("len", F_Len, 1, 0);
        VM_RegisterInlineBuiltin(vmbuiltin::kStringLength, F_Len);
        m_savedMemberGet = g_VMInlineBuiltins[vmbuiltin::kStructGet];
        RegisterBuiltin("member_get", F_MemberGet, 2, 0);
        VM_RegisterInlineBuiltin(vmbuiltin::kStructGet, F_MemberGet);
        m_savedClamp = g_VMMathBuiltins[vmmath::kClamp];
        m_savedMin3 = g_VMMathBuiltins[vmmath::kMin3];
        RegisterBuiltin("clamp", F_Clamp3, 3, 0);
        RegisterBuiltin("least", F_Min3, 3, 0);
        VM_RegisterMathBuiltin(vmmath::kClamp, F_Clamp3);
        VM_RegisterMathBuiltin(vmmath::kMin3, F_Min3);
        m_savedRead = g_VMInlineBuiltins[vmbuiltin::kBufferRead];
        m_savedWrite = g_VMInlineBuiltins[vmbuiltin::kBufferWrite];
        RegisterBuiltin("read", F_Read, 2, 0);
        RegisterBuiltin("write", F_Write, 3, 0);
        VM_RegisterInlineBuiltin(vmbuiltin::kBufferRead, F_Read);
        VM_RegisterInlineBuiltin(vmbuiltin::kBufferWrite, F_Write);
    }
    void TearDown() override {
        VMRegisterFormEnabled = m_savedRegisterForm;
        g_VMMathBuiltins[vmmath::kSqrt] = m_savedRoot;
        g_VMMathBuiltins[vmmath::kClamp] = m_savedClamp;
        g_VMMathBuiltins[vmmath::kMin3] = m_savedMin3;
        VM_SetScriptExecuteHandler(m_savedExecute);
        VM_RegisterInlineBuiltin(vmbuiltin::kStringLength, m_savedLength);
        VM_RegisterInlineBuiltin(vmbuiltin::kStructGet, m_savedMemberGet);
        VM_RegisterInlineBuiltin(vmbuiltin::kBufferRead, m_savedRead);
        VM_RegisterInlineBuiltin(vmbuiltin::kBufferWrite, m_savedWrite);
        Script_Free();
        FreeScriptGlobals();
        ProgramTest::TearDown();
    }

    // "main" (one argument) assembled from `code` and prepared; its buffer.
    VMBuffer* Prepared(const std::string& code) {
        EXPECT_TRUE(LoadMain(code, 1));
        CScript* main = Script_Get(Script_Find("main"));
        if (!main || !main->m_code || !main->m_code->m_buffer) return nullptr;
        main->m_code->m_buffer->Prepare();
        return main->m_code->m_buffer;
    }

    // Each row's case (`base`: the instruction's own case); returns the names the rows expected.
    std::set<std::string> Check(const std::vector<Row>& rows, bool base) {
        std::set<std::string> named;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.code);
            VMBuffer* buffer = Prepared(row.code);
            EXPECT_NE(buffer, nullptr);
            const int32_t op = base ? VMPrepared_BaseCaseAt(buffer, row.at) : VMPrepared_CaseAt(buffer, row.at);
            EXPECT_EQ(CaseName(op), row.expected) << "instruction " << row.at;
            named.insert(row.expected);
        }
        return named;
    }

    // Every case of the tables with `fused` as given is among `named`.
    static void ExpectEveryCaseNamed(const std::set<std::string>& named, bool fused) {
        int32_t cases = 0;
        for (uint32_t op = 0; VMFastCase_Name(op); ++op) {
            if (VMFastCase_IsFused(op) != fused) continue;
            ++cases;
            EXPECT_TRUE(named.count(VMFastCase_Name(op))) << VMFastCase_Name(op) << " (" << VMFastCase_Pattern(op)
                                                          << ") has no selection row";
        }
        EXPECT_GT(cases, 0);
    }

    BuiltinHandler m_savedRoot = nullptr;
    bool m_savedRegisterForm = false;
    BuiltinHandler m_savedExecute = nullptr;
    BuiltinHandler m_savedLength = nullptr;
    BuiltinHandler m_savedMemberGet = nullptr;
    BuiltinHandler m_savedClamp = nullptr;
    BuiltinHandler m_savedMin3 = nullptr;
    BuiltinHandler m_savedRead = nullptr;
    BuiltinHandler m_savedWrite = nullptr;
};

TEST_F(FastCaseSelectionTest, EveryFusedCaseIsChosenForItsPattern) {
    const std::vector<Row> rows = {
        // two locals compared and branched on; not a compare made a value, nor an operation
        {"pushl.v x\npushl.v y\nset.v.v lt\nbf no\nno:\npushl.v x\nret.v\n", 0, "LocalsCompareBranch"},
        {"pushl.v x\npushl.v y\nset.v.v lt\nconv.b.v\nret.v\n", 0, "PushLocal"},
        {"pushl.v x\npushl.v y\nadd.v.v\nret.v\n", 0, "PushLocal"},
        {"pushl.v x\npushl.v y\npushi.e 1\nadd.i.v\npop.v.v local.y\n", 1, "LocalConstOpStore"},
        // a value compared with a text constant; the constant joined instead
        {"pushl.v x\npush.s \",\"\nset.s.v eq\nbf no\nno:\npushl.v x\nret.v\n", 1, "StringConstCompare"},
        {"pushl.v x\npush.s \"a\"\nadd.s.v\nret.v\n", 1, "PushString"},
        // an argument and a constant: an operation, a shift, a compare
        {"push.v argument.argument0\npushi.e 10\nadd.i.v\nret.v\n", 0, "ArgConstOp"},
        {"push.v argument.argument0\npushi.e 3\nshr.i.v\nret.v\n", 0, "ArgConstOp"},
        {"push.v argument.argument0\npushi.e 3\nset.i.v lt\nret.v\n", 0, "ArgConstOp"},
        {"push.v argument.argument0\npushl.v x\nadd.v.v\nret.v\n", 0, "PushArg"},  // a local, no constant
        // a local's step stored into a local (itself too), and one stored elsewhere
        {"pushl.v x\npushi.e 1\nadd.i.v\npop.v.v local.y\n", 0, "LocalConstOpStore"},
        {"pushl.v x\npushi.e 16\nrem.i.v\npop.v.v local.x\n", 0, "LocalConstOpStore"},
        {"pushl.v x\npushi.e 1\nadd.i.v\npop.v.v self.y\n", 0, "PushLocal"},
        {"pushl.v x\npushi.e 1\nset.i.v lt\nbf no\nno:\npushl.v x\nret.v\n", 0, "PushLocal"},  // a compare
        // a constant's operation or compare with the value below it
        {"push.v self.k\npush.i 100000\nmul.i.v\nret.v\n", 1, "ConstOp"},
        {"pushl.v x\npushi.e 1\nadd.i.v\npop.v.v self.y\n", 1, "ConstOp"},
        {"push.v self.k\npushi.e 3\nset.i.v lt\nbt no\nno:\npushl.v x\nret.v\n", 1, "ConstOp"},
        {"pushl.v x\npushi.e 1\nadd.v.v\nret.v\n", 1, "PushImm"},  // a value operation after the constant
        {"pushl.v x\npush.l 5\nmul.l.v\nret.v\n", 1, "Push8"},     // an int64 constant: its own cases
        {"pushl.v x\npush.d 0.5\nmul.d.v\nret.v\n", 1, "Push8"},   // a double constant
        // a constant made a value (a real, a bool)
        {"pushi.e 1\nconv.i.v\nret.v\n", 0, "ConstValue"},
        {"push.i 100000\nconv.b.v\nret.v\n", 0, "ConstValue"},
        {"pushi.e 7\nconv.i.v\npushi.e 3\npop.v.v local.a[]\n", 0, "ConstValue"},
        {"push.d 2.5\nconv.d.v\nret.v\n", 0, "Push8"},
        // any operation stored into a local; not into a member, nor by a typed store
        {"push.v self.k\npush.v self.j\nadd.v.v\npop.v.v local.y\n", 2, "OpStore"},
        {"push.v self.k\npush.v self.j\nxor.v.v\npop.v.v local.y\n", 2, "OpStore"},
        {"pushl.v x\npushl.v y\nadd.v.v\npush.i 65535\nand.i.v\npop.v.v local.h\n", 4, "OpStore"},
        {"push.v self.k\npush.v self.j\nor.v.v\npop.v.v self.k\n", 2, "IntegerOp"},
        {"push.v self.k\npush.v self.j\nadd.v.v\npop.v.i local.y\n", 2, "Add"},
    };
    ExpectEveryCaseNamed(Check(rows, false), true);
}

TEST_F(FastCaseSelectionTest, EverySingleCaseIsChosenForItsInstruction) {
    const std::vector<Row> rows = {
        {"pushl.v x\nret.v\n", 0, "PushLocal"},
        {"pushi.e 1\nconv.i.v\npop.v.v local.x\n", 2, "PopLocal"},
        {"pushi.e 1\nconv.i.v\npop.v.v local.x\n", 1, "ConvIntVar"},
        {"pushi.e 1\nconv.i.v\npop.v.v local.x\n", 0, "PushImm"},
        {"pushi.e 1\npushi.e 2\nconv.i.v\npop.v.v local.a[]\n", 3, "PopLocalElement"},
        {"pushi.e 1\npop.v.i local.x\n", 1, "PopLocalTyped"},
        {"push.d 2.5\npop.v.d local.x\n", 1, "PopLocalTyped"},
        {"push.s \"a\"\npop.v.s local.x\n", 1, "PopLocalTyped"},
        {"push.e 1\nconv.b.v\nret.v\n", 0, "PushImm"},
        {"pushl.v x\nneg.v.v\nret.v\n", 1, "NegValue"},
        {"pushl.v x\npushi.e 7\nand.i.v\npopz.v\n", 2, "IntegerOp"},
        {"pushl.v x\npushl.v y\nrem.v.v\npopz.v\n", 2, "IntegerOp"},
        {"pushl.v x\npushi.e 3\nshr.i.v unsigned\npopz.v\n", 2, "IntegerOp"},
        {"pushi.e 3\npushl.v x\nshl.v.i\nret.v\n", 2, "IntegerOpLeftInt"},  // an int32 on the left
        {"pushi.e 3\npushl.v x\nxor.v.i\nret.v\n", 2, "IntegerOpLeftInt"},
        {"pushi.e 3\npushl.v x\nrem.v.i\nret.v\n", 2, "Generic"},  // rem of an int32: the handler's
        {"pushi.e 1\npush.v local.a[]*\npushi.e 2\nbreak.e pushaf\nret.v\n", 1, "PushLocalElementReference"},
        {"pushi.e 1\npush.v local.a[]*\npushi.e 2\nbreak.e pushaf\nret.v\n", 3, "PushAf"},
        {"pushl.v x\npushi.e 1\npush.v local.a*\npushi.e 2\nbreak.e popaf\n", 2, "PushLocalElementReference"},
        {"pushl.v x\npushi.e 1\npush.v local.a*\npushi.e 2\nbreak.e popaf\n", 4, "PopAf"},
        {"pushi.e 1\npush.v global.a[]*\npushi.e 2\nbreak.e pushaf\nret.v\n", 1, "PushGlobalElementReference"},
        {"pushl.v x\npushi.e 1\npush.v global.a*\npushi.e 2\nbreak.e popaf\n", 2, "PushGlobalElementReference"},
        {"pushi.e 1\npush.v self.a[]*\npushi.e 2\nbreak.e pushaf\nret.v\n", 1, "Generic"},  // neither a local nor a global
        {"push.i 100000\nret.v\n", 0, "Push4"},
        {"pushl.v x\npush.s \"a\"\nadd.s.v\nret.v\n", 2, "AddString"},
        {"push.s \"a\"\npushl.v x\nadd.v.s\nret.v\n", 2, "AddString"},
        {"pushl.v x\npush.s \"a\"\nadd.s.v\npop.v.v local.y\n", 2, "AddString"},  // not appended to its own
        {"pushi.e 3\nconv.i.v\npush.i 100000\nconv.i.v\ncall.i run_script 2\nret.v\n", 4, "CallScriptExecute"},
        {"pushi.e -1\npushenv end\nbody:\npush.v self.k\npopz.v\nend:\npopenv body\n", 4, "PopEnv"},
        {"pushl.v s\npushi.e -9\npushenv end\nbody:\npush.v self.k\npopz.v\nend:\npopenv body\n", 2, "PushEnvStruct"},
        {"push.b 1\nret.v\n", 0, "Push4"},
        {"push.v argument.argument0\nret.v\n", 0, "PushArg"},
        {"pushi.e 1\npush.v local.a[]\nret.v\n", 1, "PushLocalElement"},
        {"push.v self.k\nret.v\n", 0, "PushMember"},
        {"pushi.e 1\npush.v self.k[]\nret.v\n", 1, "PushMemberElement"},
        {"pushl.v s\npushi.e 1\npush.v stacktop.k[]\nret.v\n", 2, "PushMemberElement"},
        {"push.v self.direction\nret.v\n", 0, "PushSelfBuiltin"},
        {"pushl.v x\npush.v stacktop.direction\nret.v\n", 1, "PushMember"},  // not self's
        {"pushi.e 1\npop.v.i self.direction\n", 1, "PopSelfBuiltin"},
        {"pushl.v x\npop.v.v self.direction\n", 1, "PopSelfBuiltin"},
        {"push.l 1\npop.v.l self.direction\n", 1, "PopMemberTyped"},  // an int64: the general write
        {"pushl.v x\npush.v stacktop.k\nret.v\n", 1, "PushMember"},
        {"pushi.e 1\nconv.i.v\npop.v.v self.k\n", 2, "PopMember"},
        {"pushi.e 1\npop.v.i self.k\n", 1, "PopMemberTyped"},
        {"push.s \"a\"\npushl.v x\npop.v.s stacktop.k\n", 2, "PopMemberTyped"},
        {"push.v global.g\nret.v\n", 0, "PushGlobal"},
        {"pushg.v g\nret.v\n", 0, "PushGlobalDirect"},
        {"pushi.e 1\npush.v global.a[]\nret.v\n", 1, "PushGlobalElement"},
        {"pushi.e 1\nconv.i.v\npushi.e 2\npop.v.v global.a[]\n", 3, "PopGlobalElement"},
        {"pushi.e 1\nconv.i.v\npop.v.v global.g\n", 2, "PopGlobal"},
        {"pushl.v x\npopz.v\n", 1, "PopzValue"},
        {"pushl.v x\nconv.v.i\npopz.i\n", 1, "ConvVarTo4"},
        {"pushi.e 2\nconv.b.v\nret.v\n", 1, "ConvBoolVar"},
        {"push.d 2.5\nconv.d.v\nret.v\n", 1, "ConvDoubleVar"},
        {"push.s \"a\"\nconv.s.v\nret.v\n", 1, "ConvStringVar"},
        {"push.d 2.5\nconv.d.i\nconv.i.v\nret.v\n", 1, "Generic"},  // a double made an int32
        {"pushl.v x\nconv.v.b\npopz.b\n", 1, "ConvVarTo4"},
        {"pushl.v x\npushl.v y\nadd.v.v\nret.v\n", 2, "Add"},
        {"pushl.v x\npushi.e 1\nsub.i.v\nret.v\n", 2, "Sub"},
        {"pushl.v x\npushl.v y\nmul.v.v\nret.v\n", 2, "Mul"},
        {"pushl.v x\npushl.v y\nmod.v.v\nret.v\n", 2, "Mod"},
        {"pushl.v x\npushl.v y\nset.v.v le\nconv.b.v\nret.v\n", 2, "Set"},
        {"pushi.e 5\npushl.v x\nset.v.i lt\nconv.b.v\nret.v\n", 2, "Set"},
        {"push.d 1\npushi.e 5\nset.i.d lt\nconv.b.v\nret.v\n", 2, "Generic"},  // two typed operands
        {"b end\nend:\npushl.v x\nret.v\n", 0, "Branch"},
        {"pushl.v x\nconv.v.b\nbt end\nend:\npushl.v x\nret.v\n", 2, "BranchTrue"},
        {"pushl.v x\nconv.v.b\nbf end\nend:\npushl.v x\nret.v\n", 2, "BranchFalse"},
        {"pushl.v x\ncall.i main 1\nret.v\n", 1, "CallScript"},
        {"pushl.v x\ncall.i root 1\nret.v\n", 1, "CallMath"},
        {"pushl.v x\ncall.i len 1\nret.v\n", 1, "CallInline"},
        {"push.s \"a\"\nconv.s.v\nret.v\n", 0, "PushString"},
        {"pushl.v x\npush.i 100000\nconv.i.v\ncall.i new_struct 2\nret.v\n", 3, "CallNew"},
        {"call.i new_struct 0\nret.v\n", 0, "CallBuiltin"},  // no constructor to find
        {"pushl.v x\npushl.v x\ncall.i root 2\nret.v\n", 2, "CallBuiltin"},  // not the kernel's count
        {"pushl.v x\nret.v\n", 1, "Ret"},
        {"pushl.v x\npushl.v f\ncallv.v 0\nret.v\n", 2, "CallValue"},
        {"pushl.v x\nexit.i\n", 1, "Exit"},
        {"pushl.v x\ndup.v 0\nadd.v.v\nret.v\n", 1, "DupValue"},
        {"pushl.v x\npushl.v y\ndiv.v.v\nret.v\n", 2, "Div"},
        {"pushl.v x\npush.d 2.5\nmul.d.v\nret.v\n", 1, "Push8"},
        {"push.l 5\nret.v\n", 0, "Push8"},
        {"pushl.v x\npush.d 2.5\nmul.d.v\nret.v\n", 2, "Mul"},
        {"push.d 2.5\npushl.v x\nsub.v.d\nret.v\n", 2, "Sub"},
        {"pushi.e 7\npushl.v x\nmod.v.i\nret.v\n", 2, "Mod"},
        {"push.d 2.5\npushi.e 2\nadd.i.d\nret.d\n", 2, "Generic"},  // two typed operands: a typed result
        {"push.l 2\npushl.v x\nadd.v.l\nret.v\n", 2, "Generic"},  // int64 operands keep their handler
        {"pushi.e 3\ndup.i 0\npopz.i\npopz.i\n", 1, "DupInt"},
        {"pushi.e 3\ndup.i 0\npopz.i\npopz.i\n", 2, "PopzInt"},
        {"pushi.e 3\nconv.i.b\nconv.b.v\nret.v\n", 1, "ConvIntBool"},
        {"pushl.v x\nconv.v.b\nnot.b.b\nconv.b.v\nret.v\n", 2, "NotBool"},
        {"pushl.v x\nnot.v.v\nret.v\n", 1, "Generic"},  // a value's not: its handler
        {"pushi.e 3\npush.i 1\nsub.i.i\nconv.i.v\nret.v\n", 2, "IntPairOp"},
        {"pushi.e 3\npushi.e 1\nadd.i.i\nconv.i.v\nret.v\n", 2, "IntPairOp"},
        {"pushi.e 3\npushi.e 0\nset.i.i le\nconv.b.v\nret.v\n", 2, "SetInts"},
        {"pushi.e 3\npushi.e 1\nmul.i.i\nconv.i.v\nret.v\n", 2, "Generic"},  // only add and sub
        {"push.v static.k\nret.v\n", 0, "PushStatic"},
        {"pushi.e 1\nconv.i.v\npop.v.v static.k\n", 2, "PopStatic"},
        {"pushi.e 1\npop.v.i static.k\n", 1, "PopStatic"},
        {"pushl.v x\nconv.v.i\npush.v argument.argument[]\nret.v\n", 2, "PushArg"},
        {"pushl.v x\nret.v\n", 2, "End"},
        {"pushi.e 2\npop.v.i argument.argument1\n", 1, "PopArg"},
        {"push.d 2.5\npop.v.d argument.argument0\n", 1, "PopArg"},
        {"push.s \"a\"\npop.v.s argument.argument0\n", 1, "Generic"},  // a typed string
        {"break.e isstaticok\npopz.i\n", 0, "BreakStaticOk"},
        {"call.i this_value 0\nret.v\n", 0, "CallThis"},
        {"push.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i try_hook 2\npopz.v\n", 4, "CallTryBlock"},
        {"call.i try_unhook 0\npopz.v\n", 0, "CallTryBlock"},
        // any other call of a builtin
        {"pushl.v x\ncall.i try_hook 1\npopz.v\n", 1, "CallBuiltin"},  // not the hook's count
        {"pushl.v x\ncall.i try_unhook 1\npopz.v\n", 1, "CallBuiltin"},
        {"call.i root 0\nret.v\n", 0, "CallBuiltin"},
        {"break.e setstatic\nexit.i\n", 0, "Generic"},
    };
    std::set<std::string> named = Check(rows, true);
    // argument_count is known by its record in the builtin variable table.
    const int32_t savedInstanceCount = BuiltinInstanceVariableCount;
    InitBuiltinVariables();
    named.merge(Check({{"pushb.v argument_count\nret.v\n", 0, "PushArgumentCount"},
                       {"pushb.v undefined\nret.v\n", 0, "PushUndefined"},
                       {"pushb.v debug_mode\nret.v\n", 0, "Generic"}},
                      true));
    FreeBuiltinVariables();
    BuiltinInstanceVariableCount = savedInstanceCount;
    CodeVariable_SetBuiltinLookup({SelectionVariable, ProgramArgumentVariableName});
    ExpectEveryCaseNamed(named, false);
}

// The records of a fused run keep their own cases (what runs when the fused case does not take its
// operands), and one inside a run starts the run that begins there (a branch may land on it).
TEST_F(FastCaseSelectionTest, TheRecordsOfAFusedRunKeepTheirOwnCases) {
    VMBuffer* buffer = Prepared("pushl.v x\npushi.e 1\nadd.i.v\npop.v.v local.y\npushl.v y\nret.v\n");
    ASSERT_NE(buffer, nullptr);
    const char* runs[] = {"LocalConstOpStore", "ConstOp", "OpStore", "PopLocal", "PushLocal", "Ret"};
    const char* own[] = {"PushLocal", "PushImm", "Add", "PopLocal", "PushLocal", "Ret"};
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CaseName(VMPrepared_CaseAt(buffer, i)), runs[i]);
        EXPECT_EQ(CaseName(VMPrepared_BaseCaseAt(buffer, i)), own[i]);
    }
    EXPECT_EQ(VMPrepared_CaseAt(buffer, 7), -1);
    EXPECT_EQ(VMPrepared_CaseAt(nullptr, 0), -1);
}
