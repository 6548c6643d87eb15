// Breakpoints and stepping in-process, on scripts assembled by gamepack with line tables: the
// debugger's requests go through the server's dispatch, the machine runs its debug loop, and the
// pause is a hook that records where the game stopped and answers as a debugger would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "debug/server/DebugServer.h"
#include "ds/Buffer.h"
#include "game/RunState.h"
#include "runtime/Instance.h"
#include "support/DebuggerClient.h"
#include "support/ReceivedCodeBytes.h"
#include "vm/ProgramFile.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Frames.h"
#include "world/GameHeader.h"

namespace {

// Checks where the game stops, what had run by then and whether the code bytes are whole again
// afterwards. A test sends a breakpoint list with SetBreakpoints, which patches break words into
// the loaded image, then runs a script with Run. Marks record which instructions ran; at a stop,
// PausedHere stores the place and a copy of the marks, then sends the next scripted step mode. The
// fixture keeps an unpatched copy of the image to compare against. The recording vectors are
// shared by all tests, so SetUp clears them before each one.
std::vector<int> s_marks;
// Called from a breakpoint's condition to see what an error raised there does to the stop.
void F_Raise(RValue&, CInstance*, CInstance*, int, RValue*) { RaiseRuntimeError("raised in a condition"); }
void F_Mark(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    s_marks.push_back(int(RValueToReal(&args[0])));
    RValue_SetReal(&result, 0);
}

// Each line is one mark (20 bytes) or one script call (12 bytes).
std::string Mark(int n) { return "pushi.e " + std::to_string(n) + "\nconv.i.v\ncall.i mark 1\npopz.v\n"; }
// The call takes 8 bytes, an instruction word and its operand, and the popz.v 4. A call at 20
// therefore returns to 28, the position several steps below stop at.
std::string Call(const char* script) { return std::string("call.i ") + script + " 0\npopz.v\n"; }

// main: mark 1 @0, inner @20, mark 3 @32. inner: mark 10 @0, leaf @20, mark 12 @32.
// leaf: mark 20 @0, mark 21 @20.
const std::vector<std::pair<std::string, std::string>> kScripts = {
    {"main", Mark(1) + Call("inner") + Mark(3)},
    {"inner", Mark(10) + Call("leaf") + Mark(12)},
    {"leaf", Mark(20) + Mark(21)},
    {"bare", Mark(40)},  // no line information
    {"many", [] {
         // 300 instructions of 4 bytes give more addresses than the breakpoint table can hold.
         // Only the addresses are used; the script is not run.
         std::string s;
         for (int i = 0; i < 300; ++i) s += "popz.v\n";
         return s;
     }()},
};
// A full run of main, with leaf's 20 and 21 between inner's 10 and 12. A break that skipped or
// repeated the instruction under it would change this list.
const std::vector<int> kAllMarks = {1, 10, 20, 21, 12, 3};

// Position is a byte offset into the code, the same unit the breakpoints are set in.
struct Stop {
    std::string code;
    int32_t position;
    bool operator==(const Stop& o) const { return code == o.code && position == o.position; }
};
// Lets a failed comparison print stops as "inner@20" and not as raw bytes.
std::ostream& operator<<(std::ostream& out, const Stop& s) { return out << s.code << "@" << s.position; }

// The debugger's side of a pause: where the game stopped, what it had done by then, and the
// answer it gives (a step mode, or -1 to resume).
std::vector<Stop> s_stops;
// Runs parallel to s_stops: entry i holds the marks made before stop i.
std::vector<std::vector<int>> s_marksAtStop;
// Indexed by stop number. Stops beyond its end resume, so an empty list means that no stop starts
// a step.
std::vector<int32_t> s_answers;

// Feeds one request to the server's dispatch without a connection. The reply goes into a local
// buffer and is dropped; the tests look at the effects instead.
void Send(uint32_t command, const dbgtest::Bytes& parameters) {
    const dbgtest::Bytes request = dbgtest::Request(command, parameters);
    Buffer_Standard out(64, kBufferKindGrow, 1);
    ProcessDebugPacket(nullptr, &out, request.data(), int32_t(request.size()));
}

void PausedHere() {
    const VMContext* c = VMCurrentContext;
    // Without a current context or a code name the stop is still recorded, as "?" or -1, so a
    // comparison fails visibly and the hook does not crash.
    s_stops.push_back({c && c->code && c->code->m_name ? c->code->m_name : "?", c ? c->currentPosition : -1});
    s_marksAtStop.push_back(s_marks);
    // The stop has just been added, so its index is the size less one: the first stop takes answer
    // 0.
    const size_t n = s_stops.size() - 1;
    const int32_t answer = n < s_answers.size() ? s_answers[n] : -1;
    if (answer >= 0) {
        dbgtest::Bytes p;
        dbgtest::PutU32(p, uint32_t(answer));
        // Command 6 carries the step mode as one 32-bit word. For -1 nothing is sent, and
        // returning from the hook lets the game go on.
        Send(6, p);
    }
}

bool AlwaysTrue() { return true; }
bool AlwaysFalse() { return false; }

}  // namespace

// Builds a fresh program for each test, with the debugger present and the pause replaced by
// PausedHere, so no test inherits patched words or a pending table entry.
class BreakpointsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        CodeVariable_SetBuiltinLookup({ProgramArgumentVariable, ProgramArgumentVariableName});
        VMLocalsSlotCount = 8;
        VMLoopEnabled = true;
        InstanceRegistry_Clear();
        ObjectRegistry_Clear();
        MakeScriptGlobals();
        m_self = new CInstance(0, 0, 100005, 3, false);
        InstanceRegistry_Add(m_self);
        RegisterBuiltin("mark", F_Mark, 1, 0);
        RegisterBuiltin("test_raise", F_Raise, 0, 0);
        s_marks.clear();
        s_stops.clear();
        s_marksAtStop.clear();
        s_answers.clear();
        m_savedHeader = g_GameHeader;
        // The newer format gives each breakpoint a condition length, which SetBreakpoints writes.
        // The old header is saved first because it is global.
        g_GameHeader.newerFormat = true;
        Breakpoints_InitTable();
        // Must point at a server of the fixture's own while requests are handled; TearDown clears
        // it before that server goes.
        g_DebuggerState.current = &m_server;

        ProgramSpec program;
        std::vector<gamepack::CodeDebugInfo> lines;
        // Entry, script and line table of a script share the index i, so the three lists have to
        // grow together.
        for (size_t i = 0; i < kScripts.size(); ++i) {
            const auto& [name, code] = kScripts[i];
            program.asmBlocks[name] = code;
            program.entries.push_back({name, name, 0, 4, 0, 0});
            program.scripts.push_back({name, uint32_t(i)});
            gamepack::CodeDebugInfo info;
            // Pairs of a code offset and a place in the source below: 0, 2 and 4 are where a, b
            // and c begin. The offsets are where each Mark or Call starts.
            info.lines = {{0, 0}, {20, 2}, {32, 4}};
            // leaf is only 40 bytes long, and offset 32 would fall on the operand of its second
            // call.
            if (name == "leaf") info.lines = {{0, 0}, {20, 2}};
            info.source = "a\nb\nc\n";
            if (name == "bare") info = {{}, std::nullopt, false};
            lines.push_back(info);
        }
        // Another entry over inner's bytes: a second wire address for the same words.
        program.entries.push_back({"inner_alias", "inner", 0, 4, 0, 0});
        // An empty table for the alias keeps the line tables in step with the entries.
        lines.push_back({});
        LoadDebugFile(gamepack::BuildDebugInfoFile(lines));
        Code_FreeTable();
        LoadProgram(BuildProgram(program));
        ASSERT_TRUE(Script_PrepareTables());
        JS_ResetGlobals();
        JS_InitGlobals();
        g_RuntimeJSMode = false;
        // The alias is a code entry without a script. The five scripts take indices 0 to 4, so it
        // is added by hand at 5.
        Code_Add(int32_t(kScripts.size()), 0);
        // Taken after loading and before any breakpoint, so it holds the real instructions to
        // compare with.
        m_clean = m_image;

        VMDebuggerHooks& vm = g_VMDebuggerHooks;
        vm.exists = AlwaysTrue;
        vm.gameRunning = AlwaysFalse;
        // Has to follow a change to the hooks; the test that takes the debugger away mid-run calls
        // it again for the same reason.
        VM_DebuggerHooksChanged();
        Breakpoints_InstallHooks();
        // Set after the installation, so that installing the hooks cannot replace it.
        g_VMBreakpointHooks.waitWhilePaused = PausedHere;
    }
    void TearDown() override {
        // The table forgets its words before the code they lie in goes.
        Breakpoints_InitTable();
        g_DebuggerState.current = nullptr;
        g_DebuggerPaused = 0;
        g_GameHeader = m_savedHeader;
        Script_Free();
        Code_FreeTable();
        InstanceRegistry_Clear();
        ObjectRegistry_Clear();
        FreeScriptGlobals();
        ProgramTest::TearDown();
    }

    // Gives null for a name that is not in the code list, and the helpers below use the result
    // unchecked, so pass only names the program defines.
    static const CCode* CodeNamed(const char* name) {
        for (const CCode* c = Code_ListHead(); c; c = c->m_next)
            if (c->m_name && std::strcmp(c->m_name, name) == 0) return c;
        return nullptr;
    }
    // A breakpoint address is a 64-bit value with the code in its upper half and the byte offset
    // in the lower, so adding the offset moves within the code.
    static uint64_t At(const char* name, uint32_t offset) { return Debug_CodeAddress(CodeNamed(name)) + offset; }
    // Where a code's bytes lie in the image.
    size_t ImageOffset(const char* name, uint32_t offset) const {
        // Works because the loaded code points into m_image and is not a copy. That is also why
        // break words show up in the image.
        return size_t(CodeNamed(name)->m_buffer->m_code - m_image.data()) + offset;
    }
    uint32_t WordAt(const char* name, uint32_t offset) const {
        uint32_t w;
        std::memcpy(&w, m_image.data() + ImageOffset(name, offset), 4);
        return w;
    }
    // The instruction that belongs at this place, whatever is patched there now.
    uint32_t CleanWordAt(const char* name, uint32_t offset) const {
        uint32_t w;
        std::memcpy(&w, m_clean.data() + ImageOffset(name, offset), 4);
        return w;
    }

    // A breakpoint list (command 9) of {address, enabled, condition}, then the break words in, as
    // the service does after its poll.
    struct Entry {
        uint64_t address;
        uint32_t enabled = 1;
        std::string condition = "";
    };
    // The list is merged into the table, not put in place of it: addresses left out stay set, and
    // one sent with enabled 0 is removed. Use Breakpoints_Reset to start empty.
    static void SetBreakpoints(const std::vector<Entry>& entries) {
        dbgtest::Bytes p;
        dbgtest::PutU32(p, uint32_t(entries.size()));
        for (const Entry& e : entries) {
            dbgtest::PutU64(p, e.address);
            dbgtest::PutU32(p, e.enabled);
            // The length is written even when it is 0; the bytes follow without a terminator.
            dbgtest::PutU32(p, uint32_t(e.condition.size()));
            p.insert(p.end(), e.condition.begin(), e.condition.end());
        }
        Send(9, p);
        Breakpoints_Apply();
    }

    // Clears the marks but not the stops, so stops add up over several runs in one test.
    // Exceptions become test failures here, which lets the result be freed and the marks be
    // returned anyway.
    std::vector<int> Run(const char* script = "main") {
        RValue result = Value(VALUE_UNDEFINED);
        ScriptArguments none{0, nullptr};
        s_marks.clear();
        try {
            Script_Perform(Script_Find(script), m_self, m_self, 0, &result, &none);
        } catch (const ExitCalled& e) {
            ADD_FAILURE() << "exit " << e.code;
        } catch (const KQTXLException& e) {
            ADD_FAILURE() << MemberText(e.m_value, "message");
        }
        RValue_Free(&result);
        return s_marks;
    }

    CInstance* m_self = nullptr;
    DebuggerServer m_server;
    GameHeaderFacts m_savedHeader;
    std::vector<uint8_t> m_clean;
};

TEST_F(BreakpointsTest, AFirstInstructionStopsBeforeItRunsAndRunsOnceAfter) {
    SetBreakpoints({{At("main", 0)}});
    EXPECT_EQ(WordAt("main", 0), kBreakWord);
    EXPECT_EQ(Run(), kAllMarks);
    ASSERT_EQ(s_stops, std::vector<Stop>({{"main", 0}}));
    // No marks yet at the stop, and each mark once in the full run: the replaced instruction ran
    // after the pause and only once.
    EXPECT_TRUE(s_marksAtStop[0].empty());
    // The break word is back in for the next run, which stops again.
    EXPECT_EQ(WordAt("main", 0), kBreakWord);
    EXPECT_EQ(Run(), kAllMarks);
    EXPECT_EQ(s_stops.size(), 2u);
}

TEST_F(BreakpointsTest, BreakpointsInCalledScriptsStopInCallOrder) {
    // Listed out of order on purpose of the check: stops follow execution, not the order of the
    // request.
    SetBreakpoints({{At("leaf", 20)}, {At("main", 32)}, {At("inner", 20)}});
    EXPECT_EQ(Run(), kAllMarks);
    EXPECT_EQ(s_stops, std::vector<Stop>({{"inner", 20}, {"leaf", 20}, {"main", 32}}));
    EXPECT_EQ(s_marksAtStop[1], std::vector<int>({1, 10, 20}));
}

TEST_F(BreakpointsTest, OnlyInstructionStartsOfKnownCodeArePatched) {
    const struct {
        const char* what;
        uint64_t address;
    } cases[] = {
        {"no code index", 16},
        {"unknown code index", uint64_t(999) << 32},
        {"not 4-byte aligned", At("main", 2)},
        {"the operand of a call", At("main", 12)},
        {"the end of the code", At("main", 52)},
        {"past the code", At("main", 0x10000)},
        {"the free mark", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // None of these addresses enters the table, so the cases need no reset between them.
        // Comparing the whole image also catches a word written at the wrong place.
        SetBreakpoints({{c.address}});
        EXPECT_EQ(Breakpoints_UsedCount(), 0);
        EXPECT_EQ(m_image, m_clean);
    }
    EXPECT_EQ(Run(), kAllMarks);
    EXPECT_TRUE(s_stops.empty());
}

TEST_F(BreakpointsTest, TheTableHoldsTwoHundredFiftySixAndTheFirstConditionStays) {
    std::vector<Entry> entries;
    // One more than fits: offsets 0 to 1024 in steps of 4, of which 1020 is the last accepted and
    // 1024 is turned away.
    for (uint32_t i = 0; i < 257; ++i) entries.push_back({At("many", 4 * i)});
    SetBreakpoints(entries);
    EXPECT_EQ(Breakpoints_UsedCount(), 256);
    EXPECT_EQ(WordAt("many", 4 * 255), kBreakWord);
    EXPECT_EQ(WordAt("many", 4 * 256), CleanWordAt("many", 4 * 256));
    EXPECT_FALSE(Breakpoints_Has(At("many", 4 * 256)));

    Breakpoints_Reset();
    SetBreakpoints({{At("main", 20), 1, "first"}});
    // Sending an address that is already set neither adds an entry nor replaces its condition.
    SetBreakpoints({{At("main", 20), 1, "second"}});
    EXPECT_EQ(Breakpoints_UsedCount(), 1);
    const std::vector<uint8_t>* condition = Breakpoints_ConditionAt(m_image.data() + ImageOffset("main", 20));
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(std::string(condition->begin(), condition->end()), "first");
}

TEST_F(BreakpointsTest, NoWordStaysPatchedWhenEntriesChangeWhilePatched) {
    SetBreakpoints({{At("inner", 0)}, {At("main", 20)}});
    // Set again while patched, and the same word through another code's address: both keep the
    // instruction as their saved word.
    SetBreakpoints({{At("inner", 0)}, {At("inner_alias", 0)}});
    // inner, main and the alias: the repeated address does not count twice.
    EXPECT_EQ(Breakpoints_UsedCount(), 3);
    // Removing one while patched leaves the others in.
    SetBreakpoints({{At("main", 20), 0}});
    EXPECT_EQ(WordAt("main", 20), CleanWordAt("main", 20));
    EXPECT_EQ(WordAt("inner", 0), kBreakWord);
    SetBreakpoints({{At("inner", 0), 0}});
    EXPECT_EQ(WordAt("inner", 0), kBreakWord);  // the alias still covers it
    SetBreakpoints({{At("inner_alias", 0), 0}});
    // Only when the last entry covering a word goes is the instruction put back, and it must match
    // the clean copy.
    EXPECT_EQ(m_image, m_clean);
    EXPECT_EQ(Run(), kAllMarks);
    EXPECT_TRUE(s_stops.empty());
}

TEST_F(BreakpointsTest, ResetPutsEverySavedWordBack) {
    // Four entries over three words, since inner and its alias name the same one at 20.
    SetBreakpoints({{At("main", 0)}, {At("inner", 20)}, {At("leaf", 20)}, {At("inner_alias", 20)}});
    EXPECT_NE(m_image, m_clean);
    Breakpoints_Reset();
    EXPECT_EQ(m_image, m_clean);
    EXPECT_EQ(Breakpoints_UsedCount(), 0);
    EXPECT_EQ(Run(), kAllMarks);
    EXPECT_TRUE(s_stops.empty());
}

TEST_F(BreakpointsTest, ARestartRunsCleanUntilTheBreakpointsAreReapplied) {
    SetBreakpoints({{At("inner", 0)}});
    // Command 14 asks for the restart. The words come out, but the entries stay in the table and
    // are patched in again by the reapply below.
    Send(14, {});
    EXPECT_EQ(m_image, m_clean);
    // The service's tick keeps them out while suspended.
    DebugServer_Tick();
    EXPECT_EQ(m_image, m_clean);
    EXPECT_EQ(Run(), kAllMarks);
    EXPECT_TRUE(s_stops.empty());
    Breakpoints_ReapplyAfterRestart();
    EXPECT_EQ(WordAt("inner", 0), kBreakWord);
    EXPECT_EQ(Run(), kAllMarks);
    EXPECT_EQ(s_stops, std::vector<Stop>({{"inner", 0}}));
}

TEST_F(BreakpointsTest, TheTickServesOnCleanCodeAndPutsTheWordsBackIn) {
    // Both checks after the tick matter: the word in the image and the flag that says the table is
    // patched.
    SetBreakpoints({{At("leaf", 0)}});
    DebugServer_Tick();
    EXPECT_EQ(WordAt("leaf", 0), kBreakWord);
    EXPECT_TRUE(Breakpoints_Patched());
}

// Each case stops once at its breakpoint, answers with the mode and compares the second stop. For
// example, stepping over from inner 20 runs leaf and stops at 32, while stepping out from inner 0
// passes the rest of inner and the deeper leaf and stops at main 28, just after the call.
TEST_F(BreakpointsTest, StepModesStopWhereTheirRulesSay) {
    const struct {
        const char* what;
        Entry breakpoint;
        int32_t mode;
        Stop stop;
    } cases[] = {
        {"into: the next new line, inside the callee", {At("inner", 20)}, 0, {"leaf", 0}},
        {"into: the next new line of the same script", {At("main", 0)}, 0, {"main", 20}},
        {"over: not inside the callee", {At("inner", 20)}, 1, {"inner", 32}},
        {"over: from a script's last line into its caller", {At("leaf", 20)}, 1, {"inner", 28}},
        {"out: no deeper, in another code", {At("inner", 0)}, 2, {"main", 28}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Breakpoints_Reset();
        s_stops.clear();
        // One answer only, so the second stop resumes and no third is expected.
        s_answers = {c.mode};
        SetBreakpoints({c.breakpoint});
        EXPECT_EQ(Run(), kAllMarks);
        ASSERT_EQ(s_stops.size(), 2u);
        EXPECT_EQ(s_stops[1], c.stop);
        // A step is used up by the stop it causes.
        EXPECT_EQ(VMDebugStep.kind, -1);
    }
}

TEST_F(BreakpointsTest, StepsChainFromStopToStop) {
    // Into, into, over: from the call into the leaf, its next line, then back in inner after the call.
    s_answers = {0, 0, 1, -1};
    SetBreakpoints({{At("inner", 20)}});
    EXPECT_EQ(Run(), kAllMarks);
    // The last stop is 28 and not 32: returning to another code stops at once, though 28 is no
    // line start in inner.
    EXPECT_EQ(s_stops, std::vector<Stop>({{"inner", 20}, {"leaf", 0}, {"leaf", 20}, {"inner", 28}}));
}

TEST_F(BreakpointsTest, AStepPendingWhenItsCodeEndsStopsInTheNextCodeEvenWithoutLines) {
    s_answers = {2};
    SetBreakpoints({{At("main", 32)}});
    EXPECT_EQ(Run(), kAllMarks);
    EXPECT_EQ(s_stops, std::vector<Stop>({{"main", 32}}));
    // main has no caller to stop in, so the step out stays pending beyond the end of the run.
    EXPECT_EQ(VMDebugStep.kind, 2);
    EXPECT_EQ(Run("bare"), std::vector<int>({40}));
    EXPECT_EQ(s_stops.back(), Stop({"bare", 0}));
    // Run cleared the marks and the stop came before mark 40, so the copy is empty.
    EXPECT_TRUE(s_marksAtStop.back().empty());
    EXPECT_EQ(VMDebugStep.kind, -1);
}

TEST_F(BreakpointsTest, CodeFirstRunUnderBreakpointsIsPreparedFromItsOwnInstructions) {
    // Breakpoints over calls (instructions with an operand) before the code has ever run.
    SetBreakpoints({{At("main", 8)}, {At("leaf", 28)}});
    EXPECT_EQ(Run(), kAllMarks);
    EXPECT_EQ(s_stops, std::vector<Stop>({{"main", 8}, {"leaf", 28}}));
    // Once the debugger has gone, the fast loop runs the prepared code: the calls, no break.
    Breakpoints_Reset();
    g_VMDebuggerHooks.exists = AlwaysFalse;
    // Without this notice the machine would not take up the changed hook.
    VM_DebuggerHooksChanged();
    EXPECT_EQ(Run(), kAllMarks);
    EXPECT_EQ(s_stops.size(), 2u);
}

// A condition stops the game only when its value is greater than 0.5: 0.5 itself does not, 0.6 and
// the integer 1 do. A condition that raises an error counts as a stop.
TEST_F(BreakpointsTest, ConditionsStopAboveOneHalfAndWhenTheyRaise) {
    const struct {
        const char* source;
        bool stops;
    } cases[] = {
        {"push.d 0.5\nconv.d.v\nret.v\n", false},
        {"push.d 0.6\nconv.d.v\nret.v\n", true},
        {"push.l 1\nconv.l.v\nret.v\n", true},  // an integer by its value
        {"call.i test_raise 0\nret.v\n", true},
        {"", true},  // no condition
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Breakpoints_Reset();
        s_stops.clear();
        std::string condition;
        if (*c.source) {
            // Conditions travel as encoded bytecode, not as source, so the text is assembled and
            // encoded first.
            const dbgtest::Bytes wire = dbgtest::Encode(dbgtest::Received(c.source, ReceivedCodeUse::kCondition));
            condition.assign(wire.begin(), wire.end());
        }
        SetBreakpoints({{At("inner", 20), 1, condition}});
        // Cleared before the run, so the check afterwards shows that an error raised in a
        // condition does not stay pending for the game.
        PendingErrorFlag = false;
        EXPECT_EQ(Run(), kAllMarks);
        EXPECT_EQ(s_stops.size(), c.stops ? 1u : 0u);
        EXPECT_FALSE(PendingErrorFlag);
        EXPECT_EQ(WordAt("inner", 20), kBreakWord);
    }
}

TEST_F(BreakpointsTest, OlderGamesStopWhateverTheCondition) {
    g_GameHeader.newerFormat = false;
    // An older game's list has no condition lengths: {address, enabled} pairs.
    dbgtest::Bytes p;
    // Built by hand because SetBreakpoints always writes condition lengths. Two entries of 12
    // bytes after the count make 28 bytes; a stray length word would shift the second address.
    dbgtest::PutU32(p, 2);
    dbgtest::PutU64(p, At("inner", 20));
    dbgtest::PutU32(p, 1);
    dbgtest::PutU64(p, At("leaf", 0));
    dbgtest::PutU32(p, 1);
    Send(9, p);
    Breakpoints_Apply();
    EXPECT_EQ(Run(), kAllMarks);
    EXPECT_EQ(s_stops, std::vector<Stop>({{"inner", 20}, {"leaf", 0}}));
}
