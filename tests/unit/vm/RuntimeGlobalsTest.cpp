// The script-object runtime over the engine's real tables: "qv" holds the registered builtins
// and global builtin variables and stands outside the global-scope object, so a global name that
// is no global variable finds the builtin; instances carry accessors for their own variables.
#include "runtime/JS_Errors.h"
#include "runtime/JS_GlobalFunctions.h"
#include "runtime/JS_Object.h"
#include "vm/Code_Function.h"
#include "vm/VM_Frames.h"
#include "vm/VariableTestSupport.h"

namespace {

void Probe(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 1); }

class RuntimeGlobalsTest : public VariableTest {
protected:
    void SetUp() override {
        VariableTest::SetUp();
        VMFrames_InstallHooks();
        RegisterBuiltin("probe_function", Probe, 3, 0);
        JS_ResetGlobals();
        JS_InitGlobals();
    }
    void TearDown() override {
        m_global->SetOuterScope(nullptr);
        JS_ResetGlobals();
        g_RuntimeJSMode = false;
        CodeFunction_FreeTable();
        VariableTest::TearDown();
    }
    static std::string ThroughChain(const char* name) {
        RValue r = Unset();
        const int32_t id = VariableIdMake(name);
        const bool found = ScopeChain_GetVariable(id, kBuiltinNoIndex, &r);
        std::string text = found ? VarText(r) : "not found";
        RValue_Free(&r);
        return text;
    }
};

}  // namespace

TEST_F(RuntimeGlobalsTest, GlobalNamesFallBackToTheBuiltinsObject) {
    RValue* qvCell = m_global->GetPropertyRefByName("qv");
    ASSERT_NE(qvCell, nullptr);
    ASSERT_EQ(RValue_Kind(qvCell), uint32_t(VALUE_OBJECT));
    KQObjectBase* qv = qvCell->pObj;
    EXPECT_EQ(m_global->OuterScope(), qv);

    RValue fn = Unset();
    ASSERT_TRUE(ScopeChain_GetVariable(VariableIdMake("probe_function"), kBuiltinNoIndex, &fn));
    ASSERT_TRUE(RValue_IsFunctionObject(&fn));
    EXPECT_EQ(static_cast<CScriptRef*>(fn.pObj)->m_nativeFunction, Probe);
    RValue length = Unset();
    JS_GetValue(fn.pObj, &length, "length");
    EXPECT_EQ(VarText(length), "number:3");

    // A global builtin variable reads through its getter; a global variable of that name wins.
    EXPECT_NE(ThroughChain("room"), "not found");
    EXPECT_NE(qv->GetPropertyRefByName("score"), nullptr);
    RValue seven = Real(7);
    SetGlobalVariable(VariableIdMake("probe_function"), kBuiltinNoIndex, &seven);
    EXPECT_EQ(ThroughChain("probe_function"), "number:7");
    // Per-instance variables are not on "qv".
    EXPECT_EQ(ThroughChain("image_index"), "not found");
    EXPECT_EQ(ThroughChain("no_such_name"), "not found");
}

TEST_F(RuntimeGlobalsTest, InstancesReadAndMoveThroughTheirAccessors) {
    CInstance* inst = AddInstance(100001, 3);
    inst->m_x = 12;
    RValue x = Unset();
    JS_GetValue(inst, &x, "x");
    EXPECT_EQ(VarText(x), "number:12");
    RValue moved = Real(40);
    EXPECT_EQ(JS_PutValue(inst, &moved, "x", true), JS_DONE);
    EXPECT_EQ(inst->m_x, 40.0f);
    RValue* room = inst->GetPropertyRefByName("room");
    EXPECT_TRUE(!room || RValue_Kind(room) == VALUE_UNSET);
    RValue* score = inst->GetPropertyRefByName("score");
    EXPECT_TRUE(!score || RValue_Kind(score) == VALUE_UNSET);
}
