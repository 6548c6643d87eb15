// Scripts: the "SCPT" and "GLOB" chunks, the lookups, preparation and Script_Perform.
#include <string>
#include <vector>

#include "runtime/GC.h"
#include "runtime/JS_Runtime.h"
#include "runtime/PropertyMap.h"
#include "vm/ProgramFile.h"
#include "vm/VM_Exec.h"

namespace {

// Every run of a code entry, by code index, as the profiler hook sees it.
std::vector<int32_t> s_runs;
// What RoomChange answers to preparation: -1 lets the global code go on, and the -100 set by
// RecordRun stops it.
int32_t s_roomChange = -1;
// Number of recorded runs after which RecordRun requests the stop; a negative value switches that
// off.
int32_t s_endAfterRuns = -1;

// Installed as the push hook, so it acts when an entry begins. Only kind 1 reaches s_runs. The
// count is compared after the push: with s_endAfterRuns at 1, the first recorded run already
// changes s_roomChange.
void RecordRun(int32_t kind, int32_t id) {
    if (kind == 1) s_runs.push_back(id);
    if (s_endAfterRuns >= 0 && int32_t(s_runs.size()) >= s_endAfterRuns) s_roomChange = -100;
}
void NoPop() {}
int32_t RoomChange() { return s_roomChange; }

}  // namespace

// Fixture that watches which code entries run. The hooks are plain functions, so what they share
// with the tests sits in the file-level variables above.
class ScriptTableTest : public ProgramTest {
protected:
    // The recording variables outlive a test, so they are reset before the hooks that use them go
    // in.
    void SetUp() override {
        ProgramTest::SetUp();
        s_runs.clear();
        s_roomChange = -1;
        s_endAfterRuns = -1;
        // The whole hook set is kept, because TearDown puts it back in one call.
        m_savedHooks = g_VMDebuggerHooks;
        g_VMDebuggerHooks.profilerPush = RecordRun;
        g_VMDebuggerHooks.profilerPop = NoPop;
        // The two hooks were written straight into the global structure, so the machine is told of
        // the change separately.
        VM_DebuggerHooksChanged();
        g_ScriptPrepareHost.roomChangeRequest = RoomChange;
    }
    // Scripts go first and the base fixture last, so the tables are freed while what ProgramTest
    // set up still stands.
    void TearDown() override {
        Script_Free();
        VM_SetDebuggerHooks(m_savedHooks);
        ProgramTest::TearDown();
    }

    VMDebuggerHooks m_savedHooks{};
};

namespace {

// Five code entries over four blocks; entry 4 starts inside block "two" (a nested function).
ProgramSpec Scripts() {
    ProgramSpec program;
    program.asmBlocks = {{"one", "exit.i\n"}, {"two", "exit.i\ninner:\nexit.i\n"}, {"g1", "exit.i\n"}, {"g2", "exit.i\n"}};
    // The third field is a byte offset into the block: "inner" lies behind the first exit.i of
    // "two", at 4, which preparation must carry into m_startOffset.
    program.entries = {{"txl_Script_abc", "one"}, {"two", "two"}, {"glob1", "g1"}, {"glob2", "g2"}, {"inner", "two", 4}};
    // Scripts 0 and 4 share entry 0 and differ only by the name prefix; script 1 is an empty entry
    // that still takes up an index.
    program.scripts = {{"txl_Script_abc", 0}, {"", 0, true}, {"two", 1}, {"inner", 4}, {"abc", 0}};
    // These are code indices, not script indices: entries "glob1" and "glob2".
    program.glob = {2, 3};
    return program;
}

}  // namespace

TEST_F(ScriptTableTest, LoadAndLookups) {
    LoadProgram(BuildProgram(Scripts()));
    EXPECT_EQ(Script_Count(), 5);
    EXPECT_NE(Script_Get(0), nullptr);
    // An empty entry counts in Script_Count but reads as null, just like an index outside 0..4.
    EXPECT_EQ(Script_Get(1), nullptr);
    EXPECT_EQ(Script_Get(5), nullptr);
    EXPECT_EQ(Script_Get(-1), nullptr);
    EXPECT_FALSE(Script_Exists(1));
    // Ids from 100000 up address the same table: 100002 is index 2, and 100005 is one past the
    // last.
    EXPECT_FALSE(Script_Exists(100001));
    EXPECT_TRUE(Script_Exists(100002));
    EXPECT_TRUE(Script_Exists(2));
    EXPECT_FALSE(Script_Exists(100005));
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    EXPECT_STREQ(Script_GetName(0), "txl_Script_abc");
    // The display name drops the "txl_Script_" prefix; script 4 has none and keeps its name whole.
    EXPECT_STREQ(Script_GetDisplayName(100000), "abc");
    EXPECT_STREQ(Script_GetDisplayName(100004), "abc");
    EXPECT_STREQ(Script_GetDisplayName(100001), "<undefined>");
    // Script_Find compares the full name and returns a bare index, while Script_FindWithPrefix
    // below returns an id with 100000 added.
    EXPECT_EQ(Script_Find("abc"), 4);
    EXPECT_EQ(Script_Find("txl_Script_abc"), 0);
    EXPECT_EQ(Script_Find("nosuch"), -1);
    // Either name form: the later entry wins.
    EXPECT_EQ(Script_FindWithPrefix("abc"), 100004);
    EXPECT_EQ(Script_FindWithPrefix("two"), 100002);
    EXPECT_EQ(Script_FindWithPrefix("nosuch"), -1);
    // The code index is known from loading alone; the link to the code entry itself comes with
    // Script_Prepare.
    EXPECT_EQ(Script_Get(3)->m_codeIndex, 4u);
    EXPECT_EQ(Script_FindByCodeIndex(1), nullptr);  // not bound yet
}

TEST_F(ScriptTableTest, FindOnlyTheLastOfEqualNames) {
    ProgramSpec program = Scripts();
    program.scripts = {{"dup", 0}, {"dup", 1}, {"other", 2}};
    LoadProgram(BuildProgram(program));
    EXPECT_EQ(Script_Find("dup"), 1);
    int32_t id = -5;
    EXPECT_TRUE(FindFunctionByName("dup", &id));
    // The same winner as Script_Find's index 1, given as an id: 100000 + 1.
    EXPECT_EQ(id, 100001);
}

TEST_F(ScriptTableTest, PrepareBindsRunsGlobalCodeInOrderAndSkipsEmptyEntries) {
    LoadProgram(BuildProgram(Scripts()));
    ASSERT_TRUE(Script_Prepare());
    // The order is that of the "GLOB" list. No script entry runs here, unlike in the test that
    // sets g_RuntimeJSMode.
    EXPECT_EQ(s_runs, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(Script_GlobalInitCount(), 2);
    ASSERT_NE(Script_Get(0)->GetCode(), nullptr);
    EXPECT_EQ(Script_Get(0)->GetCode()->m_codeIndex, 0);
    EXPECT_EQ(Script_Get(3)->GetCode()->m_startOffset, 4);
    EXPECT_EQ(Script_FindByCodeIndex(1), Script_Get(2));
    EXPECT_EQ(Script_FindByCodeIndex(0), Script_Get(0));  // the first of two scripts on entry 0
}

TEST_F(ScriptTableTest, PrepareMakesTheFunctionPrototypeWhenMissing) {
    // Cleared before preparation, which creates the prototype only when there is none.
    g_JSFunctionPrototype = nullptr;
    LoadProgram(BuildProgram(Scripts()));
    ASSERT_TRUE(Script_Prepare());
    KQObjectBase* proto = g_JSFunctionPrototype;
    ASSERT_NE(proto, nullptr);
    EXPECT_STREQ(proto->ClassName(), "[[Method]]");
    EXPECT_EQ(proto->m_prototype, nullptr);
    EXPECT_TRUE(proto->IsExtensible());
    RValue* toString = proto->GetPropertyRefByName("toString");
    ASSERT_NE(toString, nullptr);
    ASSERT_TRUE(RValue_IsFunctionObject(toString));
    // Compared for equality, so any further flag on the property would fail the test.
    EXPECT_EQ(toString->flags, uint32_t(RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE));
    auto* fn = static_cast<CScriptRef*>(toString->pObj);
    // On a function object of a script it names the script; on anything else it is just "function".
    CScriptRef* scriptFunction = NewNativeFunctionObject(nullptr);
    // Setting m_script is enough to make this native function object count as a script's function.
    scriptFunction->m_script = Script_Get(2);
    RValue text = Value(VALUE_UNDEFINED);
    // The native function takes its "self" as a CInstance pointer, so the function object has to
    // be cast to pass as one.
    fn->m_nativeFunction(text, reinterpret_cast<CInstance*>(scriptFunction), nullptr, 0, nullptr);
    EXPECT_STREQ(GetStringOrEmpty(&text), "function two");
    fn->m_nativeFunction(text, nullptr, nullptr, 0, nullptr);
    EXPECT_STREQ(GetStringOrEmpty(&text), "function");
    RValue_Free(&text);
    // A prototype that exists is kept.
    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(g_JSFunctionPrototype, proto);
}

// The first global entry triggers the stop as it starts, so entry 3 is not run. Preparation still
// reports success, and the second global slot stays null though "GLOB" lists it.
TEST_F(ScriptTableTest, GameEndStopsTheRemainingGlobalCode) {
    s_endAfterRuns = 1;
    LoadProgram(BuildProgram(Scripts()));
    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(s_runs, (std::vector<int32_t>{2}));
    EXPECT_NE(Script_GlobalInitCode(0), nullptr);
    EXPECT_EQ(Script_GlobalInitCode(1), nullptr);
}

// Entry 0 is recorded twice because scripts 0 and 4 both point at it: runs are counted per script,
// not per code entry.
TEST_F(ScriptTableTest, RuntimeGamesRunEveryTopLevelScriptOnceAfterGlobalCode) {
    g_RuntimeJSMode = true;
    LoadProgram(BuildProgram(Scripts()));
    ASSERT_TRUE(Script_Prepare());
    // Global code 2 and 3, then scripts 0, 2 and 4 (entries 0, 1, 0); script 3 starts inside its block.
    EXPECT_EQ(s_runs, (std::vector<int32_t>{2, 3, 0, 1, 0}));
}

TEST_F(ScriptTableTest, FileWithoutCodeCannotBePrepared) {
    BuiltProgram built;
    {
        gamepack::FormWriter form;
        form.AddChunk("GEN8", {0, 15, 0, 0});
        // Entry 0 is empty and is passed over, so the error names entry 1, the first that needs
        // code. Its source text stays readable through m_text.
        gamepack::WriteScriptChunk(form, {{"", 0, true}, {"needs_code", 0, false, std::string("source text")}});
        form.AddStringChunk();
        built.bytes = form.Finish();
    }
    LoadProgram(built);
    ASSERT_NE(Script_Get(1), nullptr);
    ASSERT_NE(Script_Get(1)->m_text, nullptr);
    EXPECT_STREQ(Script_Get(1)->m_text, "source text");
    std::string message = RaisedMessage([] { EXPECT_FALSE(Script_Prepare()); });
    EXPECT_EQ(message, "COMPILATION ERROR in Script: needs_code\n");
}

TEST_F(ScriptTableTest, PerformByIndexOrIdConsumesArguments) {
    LoadProgram(BuildProgram(Scripts()));
    ASSERT_TRUE(Script_Prepare());
    // Drops the runs of global code recorded during preparation, so that only Script_Perform's
    // remain.
    s_runs.clear();
    RValue args[2] = {Str("first"), Real(2)};
    ScriptArguments block{2, args};
    RValue result = Value(VALUE_UNDEFINED);
    RValue* savedArgs = VM_RunArgs();
    const int32_t savedCount = VM_RunArgCount();
    EXPECT_TRUE(Script_Perform(2, nullptr, nullptr, 2, &result, &block));
    // The call consumes the caller's cells and leaves them undefined, so the string is not freed
    // here.
    EXPECT_EQ(RValue_Kind(&args[0]), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(RValue_Kind(&args[1]), uint32_t(VALUE_UNDEFINED));
    // The run arguments in force before the call are back afterwards, so a script that performs
    // another keeps its own.
    EXPECT_EQ(VM_RunArgs(), savedArgs);
    EXPECT_EQ(VM_RunArgCount(), savedCount);
    // The same script by id; a null argument block is accepted with a count of 0.
    EXPECT_TRUE(Script_Perform(100002, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_EQ(s_runs, (std::vector<int32_t>{1, 1}));

    EXPECT_FALSE(Script_Perform(1, nullptr, nullptr, 0, &result, nullptr));       // empty entry
    EXPECT_FALSE(Script_Perform(100005, nullptr, nullptr, 0, &result, nullptr));  // out of range
    // A refused call starts no code, so the count stays at the two earlier runs.
    EXPECT_EQ(s_runs.size(), 2u);
}

TEST_F(ScriptTableTest, InitAndFreeEmptyEverything) {
    LoadProgram(BuildProgram(Scripts()));
    ASSERT_TRUE(Script_Prepare());
    Script_Init();
    EXPECT_EQ(Script_Count(), 0);
    EXPECT_EQ(Script_Find("two"), -1);
    Script_Free();
    EXPECT_EQ(Script_GlobalInitCount(), 0);
    Script_Free();  // again: nothing left to free
}

// A script keeps the number of its name as a class name for the list's generation: once a game's
// names are forgotten it takes a number again, so what it constructs still reads its name.
TEST(ScriptClassNames, AScriptTakesItsNumberAgainAfterTheGamesNamesGo) {
    static const char kName[] = "Point";
    CScript script(kName);
    for (int round = 0; round < 2; ++round) {
        KQObjectBase* made = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        Script_NameObject(&script, made);
        // Comparing char pointers compares addresses: the object must return this very text, not
        // an equal copy.
        EXPECT_EQ(made->ClassName(), kName) << round;
        made->FreeNow(false);
        // Forgetting the names makes the number from round 0 stale, so round 1 passes only if the
        // script takes a new one.
        ClassNames_ResetGame();
    }
}
