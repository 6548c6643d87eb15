// The services the machine gives the object runtime, as the runtime reaches them: calls of
// function values from native code (a handler kept as a function id too) and the member lookup
// that finds an engine dispose ("@@Dispose@@"), which the collector calls on a struct it finds
// unreachable in a game outside the script-object runtime.
#include "runtime/GCTestSupport.h"
#include "runtime/JS_Object.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Frames.h"
#include "vm/VmTestSupport.h"

namespace {

std::vector<KQObjectBase*> s_selves;

void Record(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    s_selves.push_back(JS_AsObject(self));
    RValue_SetReal(&result, argc > 0 ? args[0].val * 2 : -1);
}

struct ServicesTest : gctest::LoadedGame {
    void SetUp() override {
        gctest::LoadedGame::SetUp();
        Code_InstallRuntimeServices();  // in place of the recorder the collector tests use
        s_selves.clear();
    }
};

}  // namespace

TEST_F(ServicesTest, CallsFunctionValuesWithSelfAndReportsWhatIsNotCallable) {
    KQObjectBase* self = gctest::NewPlain();
    RValue fn = Value(VALUE_OBJECT);
    fn.pObj = NewNativeFunctionObject(Record);
    RValue arg = Real(21);
    RValue result = Value(VALUE_UNDEFINED);
    EXPECT_EQ(g_RuntimeServices.callFunction(&result, self, &fn, 1, &arg), 0);
    EXPECT_EQ(result.val, 42.0);
    ASSERT_EQ(s_selves.size(), 1u);
    EXPECT_EQ(s_selves[0], self);
    RValue number = Real(99999);  // no builtin or script has that id
    RValue text = Str("f");
    for (const RValue* value : {&number, &text})
        EXPECT_EQ(g_RuntimeServices.callFunction(&result, self, value, 0, nullptr), 1);
    RValue_Free(&text);
}

TEST_F(ServicesTest, AnEngineDisposeMemberIsFoundAndCalled) {
    g_RuntimeJSMode = false;
    g_RuntimeGameRunning = true;
    KQObjectBase* obj = gctest::NewPlain();
    obj->AddObject("@@Dispose@@", NewNativeFunctionObject(Record), 0);
    bool found = false;
    EXPECT_NE(GetMemberIfPresent(obj, "@@Dispose@@", &found), nullptr);
    EXPECT_TRUE(found);
    EXPECT_EQ(GetMemberIfPresent(obj, "missing", &found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(GetMemberIfPresent(nullptr, "@@Dispose@@", &found), nullptr);
    EXPECT_FALSE(found);

    // What the collector's dispose pass does with an unreachable struct (its own tests run it
    // with a recorder; the collection itself would sweep what other tests of this binary left).
    RValue dispose = obj->GetDisposeFunction();
    RValue result = Value(VALUE_UNDEFINED);
    EXPECT_EQ(g_RuntimeServices.callFunction(&result, obj, &dispose, 0, nullptr), 0);
    ASSERT_EQ(s_selves.size(), 1u);
    EXPECT_EQ(s_selves[0], obj);
    g_RuntimeGameRunning = false;
    dispose = obj->GetDisposeFunction();
    EXPECT_EQ(RValue_Kind(&dispose), uint32_t(VALUE_UNSET));  // looked up only while the game runs
}
