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
        {"pushl.v c\npushl.v c\npush.v stacktop.a\ncallv.v 1\nret.v\n", 0, "LocalMethodCall"},
        {"pushl.v c\ndup.v 0\npush.v stacktop.a\ncallv.v 1\nret.v\n", 1, "DupMethodCall"},
        {"pushl.v x\nconv.v.b\nbf a\na:\npushl.v x\nret.v\n", 0, "LocalTruthBranch"},
        {"pushl.v x\nconv.v.b\nnot.b.b\nbt a\na:\npushl.v x\nret.v\n", 0, "LocalTruthBranch"},
        {"call.i this_value 0\npushl.v k\nconv.v.i\npush.v local.a[]\ncallv.v 0\nret.v\n", 0,
         "ThisElementCall"},
        {"call.i this_value 0\npush.v self.k\ncallv.v 0\nret.v\n", 0, "ThisMemberCall"},
        // not with an element at a constant index, nor another's member (the single cases run)
        {"call.i this_value 0\npushi.e 0\npush.v local.a[]\ncallv.v 0\nret.v\n", 0, "CallThis"},
        {"call.i this_value 0\npushl.v o\npush.v stacktop.k\ncallv.v 0\nret.v\n", 0, "CallThis"},
        {"pushl.v x\ndup.v 0\npushi.e 1\nset.i.v eq\nbt a\ndup.v 0\npush.d 2.5\nset.d.v eq\nbt "
         "a\na:\npopz.v\n",
         1, "SwitchCase"},
        {"pushl.v x\ndup.v 0\npushi.e 1\nset.i.v eq\nbt a\ndup.v 0\npush.d 2.5\nset.d.v eq\nbt "
         "a\na:\npopz.v\n",
         5, "SwitchCase"},
        {"pushl.v x\ndup.v 0\npush.l 1\nset.l.v eq\nbt a\na:\npopz.v\n", 1, "DupValue"},  // an int64 constant
        {"pushl.v v\ndup.v 0\npush.s \"go\"\nset.s.v eq\nbt a\ndup.v 0\npush.s \"n\"\nset.s.v eq\nbf "
         "a\na:\npopz.v\n",
         5, "StringSwitchCase"},
        {"pushl.v s\npushl.v i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\n", 0,
         "LocalElementOpStore"},
        // a bitwise operation too ("mask | (one << a[i])", a 64-bit mask)
        {"pushl.v b\npushl.v i\nconv.v.i\npush.v local.a[]\nshl.v.v\npop.v.v local.m\n", 0,
         "LocalElementOpStore"},
        {"pushl.v v\npushl.v i\nconv.v.i\npop.v.v local.a[]\n", 0, "LocalLocalIndexStoreElement"},
        {"pushl.v i\npushl.v n\npushi.e 1\nsub.i.v\nset.v.v lt\nbf a\na:\nexit.i\n", 0,
         "LocalLocalConstOpCompareBranch"},
        // not with the compare's result kept
        {"pushl.v i\npushl.v n\npushi.e 1\nsub.i.v\nset.v.v lt\nret.v\n", 0, "PushLocal"},
        {"pushl.v i\nconv.v.i\npush.v local.a[]\nret.v\n", 0, "LocalIndexPushElement"},
        {"pushi.e 7\nconv.i.v\npushl.v i\nconv.v.i\npop.v.v local.a[]\n", 2, "LocalIndexStoreElement"},
        {"pushi.e 7\nconv.i.v\npushl.v i\nconv.v.i\npop.v.v local.a[]\n", 0, "ConstLocalIndexStoreElement"},
        {"pushi.e 0\nconv.b.v\npushl.v i\nconv.v.i\npop.v.v local.a[]\n", 0, "ConstLocalIndexStoreElement"},
        // not at a constant index (the constant's own case runs)
        {"pushi.e 7\nconv.i.v\npushi.e 3\npop.v.v local.a[]\n", 0, "ConstValue"},
        {"pushl.v i\nconv.v.i\npush.v global.g[]\nret.v\n", 0, "LocalIndexPushGlobalElement"},
        {"pushi.e 7\nconv.i.v\npushl.v i\nconv.v.i\npop.v.v global.g[]\n", 2, "LocalIndexStoreGlobalElement"},
        {"pushl.v j\npushl.v k\nsub.v.v\nconv.v.i\npush.v global.g[]\nret.v\n", 3, "IndexPushElement"},
        {"push.v argument.argument1\npush.v stacktop.n\nret.v\n", 0, "ArgPushMember"},
        {"pushl.v i\nconv.v.i\npush.v local.a[]*\npushi.e 0\nbreak.e pushaf\nret.v\n", 0, "LocalIndexAccess"},
        {"pushi.e 0\npush.v local.a[]*\npushl.v j\nconv.v.i\nbreak.e pushaf\nret.v\n", 2, "LocalIndexAccess"},
        {"pushl.v v\npushi.e 0\npush.v local.a*\npushl.v j\nconv.v.i\nbreak.e popaf\n", 3,
         "LocalIndexAccess"},
        {"pushl.v i\nconv.v.i\npush.v global.a[]*\npushi.e 0\nbreak.e pushaf\nret.v\n", 0,
         "LocalIndexAccess"},
        {"pushl.v i\npushi.e 1\nsub.i.v\nconv.v.i\npush.v local.a[]*\npushi.e 0\nbreak.e pushaf\nret.v\n", 0,
         "LocalConstOpIndexAccess"},
        {"pushl.v i\npushi.e 1\nadd.i.v\nconv.v.i\npush.v local.a[]\nret.v\n", 0, "LocalConstOpIndexAccess"},
        {"pushl.v i\npushi.e 1\nadd.i.v\nconv.v.i\npush.v global.a[]\nret.v\n", 0,
         "LocalConstOp"},  // a global's
        {"pushl.v s\npushl.v i\nconv.v.i\npush.v local.a[]*\npushi.e 0\nbreak.e pushaf\nadd.v.v\nret.v\n", 0,
         "PushLocal"},  // the second's run saves more
        {"pushl.v j\npushl.v k\nsub.v.v\nconv.v.i\npush.v local.a[]\nret.v\n", 3, "IndexPushElement"},
        {"pushl.v j\npushl.v k\nsub.v.v\nconv.v.i\npush.v local.a[]\npushl.v t\nset.v.v gt\nret.v\n", 3,
         "IndexElementLocalCompare"},
        {"pushl.v j\npushl.v k\nsub.v.v\nconv.v.i\npush.v global.g[]\npushl.v t\nset.v.v gt\nret.v\n", 3,
         "IndexElementLocalCompare"},
        // not with the local on the left (the element's own runs)
        {"pushl.v t\npushl.v i\nconv.v.i\npush.v local.a[]\nset.v.v gt\nret.v\n", 1, "LocalIndexPushElement"},
        {"pushl.v x\npushl.v y\npushi.e 3\nmul.i.v\nadd.v.v\nret.v\n", 0, "LocalLocalConstOpOp"},
        {"pushl.v x\npushi.e 7\nmod.i.v\npushi.e 0\nset.i.v eq\nbf no\nno:\npushl.v x\nret.v\n", 0,
         "LocalConstOpConstCompareBranch"},
        {"pushl.v y\npushi.e 2\nadd.i.v\npushl.v x\npop.v.v stacktop.n\n", 1, "ConstOpLocalPopMember"},
        {"push.v argument.argument0\nret.v\n", 0, "ArgRet"},
        {"push.v self.k\npush.v argument.argument0\nadd.v.v\npop.v.v self.k\n", 0,
         "SelfMemberArgOpPopSelfMember"},
        {"push.v self.k\npushi.e 1\nsub.i.v\npop.v.v self.k\n", 0, "SelfMemberConstOpPopSelfMember"},
        {"push.v self.k\npushi.e 0\nset.i.v le\nbf no\nno:\npushl.v x\nret.v\n", 0,
         "SelfMemberConstCompareBranch"},
        {"pushl.v x\npush.v argument.argument0\nmul.v.v\nret.v\n", 1, "ArgOp"},
        {"push.v self.k\npush.v self.j\nadd.v.v\npop.v.v self.k\n", 2, "OpPopSelfMember"},
        {"pushl.v x\npushl.v y\npush.v stacktop.n\nsub.v.v\nret.v\n", 1, "LocalMemberOp"},
        {"pushl.v x\npush.v stacktop.n\nret.v\n", 0, "LocalPushMember"},
        {"pushi.e 1\nconv.i.v\npushl.v x\npop.v.v stacktop.n\n", 2, "LocalPopMember"},
        {"push.v argument.argument0\npushi.e 3\nset.i.v lt\nbf no\nno:\npushl.v x\nret.v\n", 0,
         "ArgConstCompareBranch"},
        {"push.v argument.argument1\npush.v argument.argument0\nset.v.v lt\nbf no\nno:\npushl.v x\nret.v\n",
         0, "ArgsCompareBranch"},
        {"push.v argument.argument0\npushi.e 10\nadd.i.v\nret.v\n", 0, "ArgConstOp"},
        {"push.v argument.argument0\npushi.e 3\nset.i.v lt\nret.v\n", 0, "ArgConstOp"},  // a compare too
        // more arithmetic or a maths builtin after it
        {"push.v argument.argument0\npushi.e 11\nadd.i.v\npushi.e 16\ndiv.i.v\nret.v\n", 0, "ArgConstOpMath"},
        {"push.v argument.argument0\npushi.e 16\ndiv.i.v\ncall.i root 1\nret.v\n", 0, "ArgConstOpMath"},
        {"push.v argument.argument0\npushi.e 3\nset.i.v lt\ncall.i root 1\nret.v\n", 0, "ArgConstOp"},
        {"pushl.v x\npushi.e 5\nset.i.v lt\nbf no\nno:\npushl.v x\nret.v\n", 0, "LocalConstCompareBranch"},
        {"pushl.v x\npushi.e 1\nadd.i.v\npop.v.v local.y\n", 0, "LocalConstOpStore"},
        {"pushl.v x\npushi.e 1\nadd.i.v\npop.v.v local.x\n", 0, "LocalConstOpStore"},  // into itself
        // the statements a step runs after it: another step, a test of a local against a constant
        {"pushl.v t\npushi.e 1\nadd.i.v\npop.v.v local.t\npushl.v x\npushi.e 2\nadd.i.v\npop.v.v local.x\n",
         4, "LocalConstOpStore"},
        {"pushl.v t\npushi.e 1\nadd.i.v\npop.v.v local.t\npushl.v t\npushi.e 5\nset.i.v ge\nbf "
         "a\na:\nexit.i\n",
         4, "LocalConstCompareBranch"},
        {"pushl.v x\npushi.e 3\nadd.i.v\nret.v\n", 0, "LocalConstOp"},
        {"pushl.v x\npushl.v y\nadd.v.v\npop.v.v local.x\n", 0, "LocalLocalOpStore"},
        {"push.v self.k\npushl.v y\nmul.v.v\nret.v\n", 1, "LocalOp"},
        {"push.v self.k\npushl.v y\nset.v.v gt\nbf no\nno:\npushl.v x\nret.v\n", 1, "LocalCompareBranch"},
        {"pushl.v x\npushl.v y\npush.v stacktop.m\nmul.v.v\nret.v\n", 0,
         "PushLocal"},  // the second's run saves more
        {"pushl.v x\npushl.v y\nset.v.v lt\nbf no\nno:\npushl.v x\nret.v\n", 0, "LocalsCompareBranch"},
        {"pushl.v x\npushl.v x\nadd.v.v\nret.v\n", 0, "LocalLocalOp"},
        {"push.v argument.argument1\npush.v argument.argument0\npush.v argument.argument2\ncall.i main "
         "3\nret.v\n",
         0, "PushArg2"},
        {"push.v self.k\npushi.e 1\nadd.i.v\npop.v.v local.y\n", 1, "ConstOpStore"},
        {"pushi.e 3\npop.v.i local.y\n", 0, "ConstStoreLocal"},
        {"push.d 3\npop.v.d local.y\n", 0, "DoubleStoreLocal"},
        {"push.d 3\npop.v.v local.y\n", 0, "Push8"},  // the double made a value first: its own cases
        {"pushl.v x\ndup.v 0\npushi.e 1\nset.i.v eq\nbt a\na:\npopz.v\n", 0, "LocalSwitchCase"},
        {"pushl.v x\ndup.v 0\npush.d 0.5\nset.d.v eq\nbf a\na:\npopz.v\n", 0, "LocalSwitchCase"},
        {"pushl.v x\ndup.v 0\npush.l 1\nset.l.v eq\nbt a\na:\npopz.v\n", 0, "PushLocal"},  // an int64 test
        {"pushl.v x\nb a\nb a\na:\npopz.v\nb z\nz:\npushl.v x\nret.v\n", 4, "Branch"},  // the b after alone
        {"b b\nb:\nb a\na:\npushl.v x\nret.v\n", 1, "Branch"},                          // one b alone
        {"b a\na:\n", 0, "Branch"},                                                     // onto the end
        {"pushi.e 3\ndup.i 0\npushi.e 0\nset.i.i le\nbt z\na:\npush.i 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt a\n"
         "z:\npopz.i\n",
         1, "RepeatStart"},
        {"pushi.e 3\ndup.i 0\npushi.e 0\nset.i.i le\nbt z\na:\npush.i 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt a\n"
         "z:\npopz.i\n",
         5, "RepeatNext"},
        {"pushi.e 3\na:\npush.i 1\nadd.i.i\ndup.i 0\nconv.i.b\nbt a\npopz.i\n", 1, "Push4"},  // an add
        {"pushl.v x\npush.d 0.75\nadd.d.v\npop.v.v local.x\n", 0, "LocalDoubleOpStore"},
        {"pushl.v x\npush.d 2.5\nset.d.v lt\nconv.b.v\nret.v\n", 0, "PushLocal"},  // not branched on
        {"pushl.v x\nconv.v.b\nnot.b.b\nbf a\na:\nexit.i\n", 1, "TruthNotBranch"},
        {"push.v self.k\npushi.e 3\nset.i.v lt\nbt no\nno:\npushl.v x\nret.v\n", 1, "ConstCompareBranch"},
        {"push.v self.k\npush.i 100000\nmul.i.v\nret.v\n", 1, "ConstOp"},
        {"pushl.v x\npush.d 0.5\nmul.d.v\nret.v\n", 1, "DoubleConstOp"},
        {"pushl.v x\npush.l 5\nmul.l.v\nret.v\n", 1, "Push8"},  // an int64 constant: its own cases
        {"pushi.e 1\nconv.i.v\nret.v\n", 0, "ConstValue"},
        {"pushi.e 4\nconv.i.v\npushl.v b\ncall.i read 2\npop.v.v local.v\n", 0, "ConstLocalBufferAccess"},
        {"push.i 320\nconv.i.v\npushi.e 0\nconv.i.v\npushl.v x\ncall.i clamp 3\npop.v.v local.x\n", 0,
         "ConstConstLocalMathCall"},
        {"push.i 320\nconv.i.v\npushi.e 0\nconv.i.v\npushl.v x\ncall.i clamp 3\npop.v.v local.x\n", 2,
         "ConstValue"},  // inside the run
        // not for min or max of three (the chosen argument kept as it is), nor a bool constant
        {"push.i 320\nconv.i.v\npushi.e 0\nconv.i.v\npushl.v x\ncall.i least 3\nret.v\n", 0, "ConstValue"},
        {"push.i 320\nconv.i.v\npushi.e 0\nconv.b.v\npushl.v x\ncall.i clamp 3\nret.v\n", 0, "ConstValue"},
        {"pushl.v v\npush.i 1\nconv.i.v\npushl.v b\ncall.i write 3\npopz.v\n", 1, "ConstLocalBufferAccess"},
        {"pushi.e 4\nconv.i.v\npushl.v b\ncall.i read 2\npop.v.v local.v\n", 2,
         "PushLocal"},  // inside the run
        // not with a real, bool or computed type, nor another builtin (the constant made a value alone)
        {"push.d 4\nconv.d.v\npushl.v b\ncall.i read 2\nret.v\n", 0, "Push8"},
        {"pushi.e 1\nconv.b.v\npushl.v b\ncall.i read 2\nret.v\n", 0, "ConstValue"},
        {"pushi.e 1\nconv.i.v\npushl.v b\ncall.i len 1\nret.v\n", 0, "ConstValue"},
        {"pushi.e 1\nconv.i.v\npushl.v b\ncall.i write 3\nret.v\n", 0, "ConstLocalBufferAccess"},
        {"push.i 100000\nconv.b.v\nret.v\n", 0, "ConstValue"},
        {"push.v self.k\npush.v self.j\nset.v.v lt\nbt no\nno:\npushl.v x\nret.v\n", 2, "CompareBranch"},
        {"pushl.v x\npush.s \",\"\nset.s.v eq\nbf no\nno:\npushl.v x\nret.v\n", 1, "StringConstCompare"},
        {"push.v self.k\nconv.v.b\nbf no\nno:\npushl.v x\nret.v\n", 1, "TruthBranch"},
        {"push.v self.k\npush.v self.j\nadd.v.v\npop.v.v local.y\n", 2, "OpStore"},
        {"push.v self.k\npush.v self.j\nshl.v.v\npop.v.v local.y\n", 2,
         "OpStore"},  // a bitwise operation too
        {"push.v self.k\npush.v self.j\nor.v.v\npop.v.v self.k\n", 2, "OpPopSelfMember"},
        {"pushl.v x\npushl.v x\npush.d 2.5\nmul.d.v\nxor.v.v\npop.v.v local.y\n", 2, "DoubleConstOp"},
        {"pushl.v x\npushl.v x\npush.d 2.5\nmul.d.v\nxor.v.v\npop.v.v local.y\n", 4, "OpStore"},
        {"pushl.v x\ncall.i len 1\nconv.v.b\nbf no\nno:\npushl.v x\nret.v\n", 0, "LocalRealReader"},
        {"pushl.v y\npushl.v x\ncall.i len 1\nadd.v.v\nret.v\n", 1, "LocalRealReader"},
        // a loop's test against a length: the two locals, the reader, the compare and the branch
        {"pushl.v i\npushl.v x\ncall.i len 1\nset.v.v lt\nbf no\nno:\nexit.i\n", 0,
         "LocalLocalRealReaderCompareBranch"},
        // not with the truth kept, a constant compared or a typed compare (the reader's run alone)
        {"pushl.v i\npushl.v x\ncall.i len 1\nset.v.v lt\nret.v\n", 1, "LocalRealReader"},
        {"pushl.v i\npushl.v x\ncall.i len 1\nset.v.v lt\nret.v\n", 0, "PushLocal"},
        {"pushi.e 2\npushl.v x\ncall.i len 1\nset.v.v lt\nbf no\nno:\nexit.i\n", 1, "LocalRealReader"},
        // x = s.m: nothing pushed, whatever the member holds; not into a member, nor s.m kept
        {"pushl.v s\npush.v stacktop.m\npop.v.v local.x\n", 0, "LocalMemberStoreLocal"},
        {"pushl.v s\npush.v stacktop.m\npop.v.v local.s\n", 0, "LocalMemberStoreLocal"},
        {"pushl.v s\npush.v stacktop.m\npop.v.v self.x\n", 0, "LocalPushMember"},
        {"pushl.v s\npush.v stacktop.m\npop.v.i local.x\n", 0, "LocalPushMember"},
        {"pushl.v s\npush.v self.m\npop.v.v local.x\n", 0, "PushLocal"},
        // variable_struct_get(x, a[k]): the name an element's at a constant index, read where it lies
        {"pushi.e 0\npush.v local.a[]\npushl.v x\ncall.i member_get 2\nret.v\n", 0, "ElementMemberAccess"},
        {"pushl.v x\ncall.i member_get 1\nret.v\n", 0, "PushLocal"},  // not the kernel's count
        // Near misses: the form one instruction away from a pattern gets the shorter case, or none.
        {"pushl.v y\npushl.v x\ncall.i len 1\nadd.v.v\nret.v\n", 0,
         "PushLocal"},                                         // the second's run saves more
        {"pushl.v x\ncall.i len 2\nret.v\n", 0, "PushLocal"},  // not the kernel's count
        {"pushl.v c\npushl.v d\npush.v stacktop.a\ncallv.v 1\nret.v\n", 0, "PushLocal2"},  // two locals
        {"pushl.v x\npushl.v y\npushi.e 1\nadd.i.v\nret.v\n", 0, "PushLocal"},  // the second's run saves more
        {"pushl.v x\npushl.v y\npushi.e 1\nadd.i.v\nret.v\n", 1, "LocalConstOp"},
        {"pushl.v x\npushi.e 1\nadd.i.v\npop.v.v local.a[]\n", 0, "LocalConstOp"},  // an element store
        {"push.v argument.argument0\npushi.e 1\nsub.i.v\ncall.i main 0\nret.v\n", 0,
         "ArgConstOp"},  // no argument
        {"push.v argument.argument1\npush.v argument.argument0\npushi.e 1\nsub.i.v\nret.v\n", 0,
         "PushArg"},  // the second's run saves more
        {"push.v argument.argument1\npush.v argument.argument0\nsub.v.v\nret.v\n", 0, "PushArg"},  // likewise
        {"push.v argument.argument1\npush.v argument.argument0\nret.v\n", 0, "PushArg"},           // likewise
        {"push.v argument.argument1\npush.v argument.argument0\nset.v.v lt\nret.v\n", 0,
         "PushArg2"},  // a compare not branched on
        {"pushl.v x\npush.v argument.argument0\nsub.v.v\npop.v.v stacktop.k\n", 1, "ArgOp"},  // not self's
        {"pushl.v x\npushi.e 1\nadd.v.v\nret.v\n", 0, "PushLocal"},  // a value operation after the constant
        {"pushi.e 100\npushl.v x\npushi.e 13\nmod.i.v\nsub.v.i\nret.v\n", 0, "ConstLocalConstOpOp"},
        {"pushi.e 5\npushl.v x\npushi.e 11\nmod.i.v\nset.v.i lt\nbf no\nno:\npushl.v x\nret.v\n", 0,
         "ConstLocalConstOpOp"},
        {"pushi.e 100\npushl.v x\npushi.e 13\nmod.i.v\nsub.v.v\nret.v\n", 0, "PushImm"},  // no constant below
        {"pushi.e 31\npushl.v x\nmul.v.i\nret.v\n", 0, "ConstLocalOp"},
        {"pushi.e 31\npushl.v x\nmul.v.i\nret.v\n", 2, "Mul"},  // its own case inside the run
        // and, or, xor, shifts and rem take the places of the arithmetic in the runs
        {"pushl.v x\npushi.e 16\nrem.i.v\npop.v.v local.t\n", 0, "LocalConstOpStore"},
        {"pushl.v x\npushi.e 7\nand.i.v\nret.v\n", 0, "LocalConstOp"},
        {"pushl.v x\npush.i 1103\nmul.i.v\npush.i 12345\nadd.i.v\npush.i 65536\nmod.i.v\npop.v.v local.x\n",
         0, "LocalConstOpConstOp"},
        {"pushl.v x\npush.i 1103\nmul.i.v\npush.i 12345\nadd.i.v\npush.i 65536\nmod.i.v\npop.v.v local.x\n",
         3, "ConstOp"},  // a run of its own inside
        {"pushl.v x\npush.i 1103\nmul.i.v\npush.i 12345\nadd.i.v\npush.i 65536\nmod.i.v\npop.v.v local.x\n",
         5, "ConstOpStore"},
        {"pushl.v x\npushi.e 3\nshr.i.v\npushi.e 1\nand.i.v\nret.v\n", 0, "LocalConstOpConstOp"},
        {"pushl.v x\npushi.e 3\nshr.i.v\npushi.e 1\nand.v.v\nret.v\n", 0,
         "LocalConstOp"},  // a value operation
        {"pushl.v x\npushi.e 4\nand.i.v\nconv.v.b\nbf a\na:\npushl.v x\nret.v\n", 0,
         "LocalConstAndTruthBranch"},
        {"pushl.v x\npush.i 65536\nand.i.v\nconv.v.b\nbt a\na:\npushl.v x\nret.v\n", 0,
         "LocalConstAndTruthBranch"},
        {"pushl.v x\npushi.e 4\nand.i.v\nconv.v.b\nbf a\na:\npushl.v x\nret.v\n", 4,
         "BranchFalse"},  // inside
        // an and of two values, or made an int32 rather than a truth: not the and's test
        {"pushl.v x\npushl.v y\nand.v.v\nconv.v.b\nbf a\na:\npushl.v x\nret.v\n", 0, "LocalLocalOp"},
        {"pushl.v x\npushi.e 4\nand.i.v\nconv.v.i\nbf a\na:\npushl.v x\nret.v\n", 0, "LocalConstOp"},
        // a local and a one-argument maths builtin of another local, then an operation of the two
        {"pushl.v t\npushl.v x\ncall.i root 1\nadd.v.v\npop.v.v local.t\n", 0, "LocalLocalMathOp"},
        {"pushl.v t\npushl.v x\ncall.i root 1\nmul.v.v\nret.v\n", 0, "LocalLocalMathOp"},
        {"pushl.v t\npushl.v x\ncall.i root 1\nadd.v.v\npop.v.v local.t\n", 3, "OpStore"},  // inside
        // near misses: no operation after, an int32 operation, a builtin of three or none of maths
        {"pushl.v t\npushl.v x\ncall.i root 1\nret.v\n", 0, "PushLocal2"},
        {"pushl.v t\npushl.v x\ncall.i root 1\npushi.e 2\nadd.i.v\nret.v\n", 0, "PushLocal2"},
        {"pushl.v t\npushi.e 0\nconv.i.v\npushl.v x\ncall.i clamp 3\nadd.v.v\nret.v\n", 0, "PushLocal"},
        {"pushl.v t\npushl.v x\ncall.i len 1\nadd.v.v\nret.v\n", 0, "PushLocal"},
        {"pushl.v x\npushi.e 4\nand.i.v\nconv.v.i\nret.v\n", 0, "LocalConstOp"},  // no truth made
        {"pushl.v x\npushi.e 7\nand.i.v\npopz.v\n", 2, "IntegerOp"},  // its own case inside the run
        {"pushl.v x\npushl.v y\nadd.v.v\npush.i 65535\nand.i.v\npop.v.v local.h\n", 3, "ConstOpStore"},
        {"pushl.v x\npushl.v y\nadd.v.v\npushi.e 3\nshl.i.v\nret.v\n", 3, "ConstOp"},
        {"pushl.v h\npushl.v i\npushi.e 3\nshr.i.v\nxor.v.v\nret.v\n", 0, "LocalLocalConstOpOp"},
        {"pushl.v h\npushl.v i\nxor.v.v\npop.v.v local.h\n", 0, "LocalLocalOpStore"},
        {"pushl.v s\npush.s \"ab\"\nadd.s.v\npop.v.v local.s\n", 0, "LocalStringAppend"},
        {"pushl.v x\npop.v.v local.y\n", 0, "LocalCopy"},
        {"pushi.e 6\npush.v argument.argument0\nsub.v.i\nret.v\n", 0, "ConstArgOp"},
        {"push.v argument.argument0\npush.v argument.argument0\npushi.e 7\nshr.i.v\nand.v.v\nret.v\n", 0,
         "ArgArgConstOpOp"},
        {"pushi.e 6\npush.v argument[]\nsub.v.i\nret.v\n", 0, "PushImm"},  // an indexed argument
        {"pushl.v i\nconv.v.i\npush.v local.a[]\npop.v.v local.y\n", 0, "LocalIndexElementStore"},
        {"pushl.v i\nconv.v.i\npush.v local.a[]\npop.v.v self.y\n", 0,
         "LocalIndexPushElement"},  // a member stored
        {"push.v self.direction\npushi.e 90\nadd.i.v\npop.v.v self.direction\n", 0,
         "SelfBuiltinConstOpStore"},
        {"push.v self.direction\npush.v self.k\nsub.v.v\npop.v.v self.direction\n", 0,
         "SelfBuiltinMemberOpStore"},
        {"push.v self.direction\npushi.e 90\nadd.i.v\npop.v.v self.k\n", 0,
         "PushSelfBuiltin"},  // another stored
        {"push.v self.direction\npushi.e 90\nset.i.v gt\nbf a\na:\nexit.i\n", 0,
         "SelfBuiltinConstCompareBranch"},
        {"push.v self.k\npush.d 0.25\nadd.d.v\npop.v.v self.k\n", 0, "SelfMemberDoubleOpPopSelfMember"},
        {"pushl.v x\npop.v.v local.x\n", 0, "LocalCopy"},
        {"pushl.v x\npop.v.v self.y\n", 0, "PushLocal"},                           // a member stored
        {"pushl.v s\npush.s \"ab\"\nadd.s.v\npop.v.v local.t\n", 0, "PushLocal"},  // another local stored
        {"pushl.v h\npushl.v i\nor.v.v\nret.v\n", 0, "LocalLocalOp"},
        {"pushl.v x\npushi.e 1\nand.i.v\npushi.e 0\nset.i.v eq\nbf no\nno:\npushl.v x\nret.v\n", 0,
         "LocalConstOpConstCompareBranch"},
        {"pushi.e 100\npushl.v x\npushi.e 7\nand.i.v\nsub.v.i\nret.v\n", 0, "ConstLocalConstOpOp"},
        {"push.v argument.argument0\npushi.e 3\nshr.i.v\nret.v\n", 0, "ArgConstOp"},
        {"pushl.v x\npush.v argument.argument0\nxor.v.v\nret.v\n", 1, "ArgOp"},
        {"pushi.e 3\npushl.v x\nshl.v.i\nret.v\n", 0, "ConstLocalOp"},  // an int32 on the left
        {"push.i 65535\npushl.v x\npushi.e 4\nshr.i.v\nand.v.i\nret.v\n", 0, "ConstLocalConstOpOp"},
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
    const char* runs[] = {"LocalConstOpStore", "ConstOpStore", "OpStore", "PopLocal", "PushLocal", "Ret"};
    const char* own[] = {"PushLocal", "PushImm", "Add", "PopLocal", "PushLocal", "Ret"};
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CaseName(VMPrepared_CaseAt(buffer, i)), runs[i]);
        EXPECT_EQ(CaseName(VMPrepared_BaseCaseAt(buffer, i)), own[i]);
    }
    EXPECT_EQ(VMPrepared_CaseAt(buffer, 7), -1);
    EXPECT_EQ(VMPrepared_CaseAt(nullptr, 0), -1);
}
