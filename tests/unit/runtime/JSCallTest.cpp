/*
 * Checks how functions are called and how replacement text is built. The calling tests point
 * g_JSVMHooks at local functions that run no script but record the argument count, self and
 * argument kinds in g_run and g_held, so those records are cleared before the calls under test.
 * They cover argument padding, bound self, the faster held run for repeated calls, the arguments
 * object and construction. The later tests drive JSTextBuilder and the dollar-code expansion with
 * match offsets written by hand, so no pattern matching takes part.
 */
#include "JSRuntimeSupport.h"
#include "runtime/PropertyMap.h"

using namespace jsrt;

namespace {
// A stand-in for the machine: records how the script was run.
struct ScriptRun {
    int calls = 0;
    // -1 means that the script has not run, which differs from a run with no arguments.
    int argc = -1;
    uint32_t argKinds[8] = {};
    KQObjectBase* self = nullptr;
    std::string argumentsLength;
} g_run;
uint32_t g_codeFlags = 0;

uint32_t CodeFlags(CScript*) { return g_codeFlags; }
void Execute(CScript*, KQObjectBase* self, KQObjectBase*, RValue* result, KQObjectBase*, int argc, RValue* args,
             const RValue* argumentsObject) {
    ++g_run.calls;
    g_run.argc = argc;
    g_run.self = self;
    for (int i = 0; i < argc && i < 8; ++i) g_run.argKinds[i] = args[i].kind;
    // The mask strips extra bits from the kind before the comparison. Without an arguments object,
    // argumentsLength stays empty.
    if ((argumentsObject->kind & kKindMask) == VALUE_OBJECT)
        g_run.argumentsLength = PropText(argumentsObject->pObj, "length");
    // 1 marks a full run; RunHeld answers 2, so the result alone shows which path was taken.
    RValue_SetReal(result, 1);
}

CScriptRef* ScriptFunction(int length) {
    CScriptRef* f = JS_CreateFunctionObject(nullptr, length, false);
    f->m_script = reinterpret_cast<CScript*>(f);  // any non-null script: the hooks never read it
    return f;
}

KQObjectBase* g_seenSelf = nullptr;
void SeeSelf(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    g_seenSelf = JS_AsObject(self);
    RValue_SetReal(&result, 2);
}
int g_pointerArgc = -1;
// Takes an array of pointers to cells where SeeSelf takes an array of cells. It reads the last
// argument, so argc must be at least 1.
void PointerForm(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
    g_pointerArgc = argc;
    RValue_SetReal(result, args[argc - 1]->val);
}
}  // namespace

TEST_F(RuntimeFixture, ScriptCallPadsArgumentsToTheDeclaredLength) {
    g_run = {};
    g_JSVMHooks.executeScript = Execute;
    g_JSVMHooks.scriptCodeFlags = CodeFlags;
    g_codeFlags = 1;  // the code uses an arguments object
    CScriptRef* f = ScriptFunction(3);
    RValue arg = Real(5), result = Undef();
    EXPECT_EQ(JS_Call(nullptr, nullptr, &result, f, 1, &arg), JS_DONE);
    EXPECT_EQ(g_run.calls, 1);
    EXPECT_EQ(g_run.argc, 3);
    EXPECT_EQ(g_run.argKinds[0], uint32_t(VALUE_REAL));
    EXPECT_EQ(g_run.argKinds[1], uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(g_run.argKinds[2], uint32_t(VALUE_UNDEFINED));
    // The arguments object is made from the padded list, so its length is 3 although the caller
    // passed one argument.
    EXPECT_EQ(g_run.argumentsLength, "3");
    EXPECT_EQ(result.val, 1.0);
}

// A stand-in for the machine's held run: takes every call unless told to refuse.
struct HeldRuns {
    int calls = 0;
    int argc = -1;
    KQObjectBase* self = nullptr;
    bool refuse = false;
} g_held;
bool RunHeld(JSHeldRun*, CScript*, KQObjectBase* self, KQObjectBase*, RValue* result, int argc, RValue*) {
    // False tells the caller that nothing ran and the full call is still due. Returning before the
    // counter moves keeps refusals out of the H results.
    if (g_held.refuse) return false;
    ++g_held.calls;
    g_held.argc = argc;
    g_held.self = self;
    RValue_SetReal(result, 2);
    return true;
}

TEST_F(RuntimeFixture, RepeatedCallsTakeTheHeldRunWhereNoPaddingIsDue) {
    g_JSVMHooks.executeScript = Execute;
    g_JSVMHooks.runHeld = RunHeld;
    KQObjectBase* bound = JS_NewPlainObjectRaw();
    KQObjectBase* caller = JS_NewPlainObjectRaw();
    struct Case {
        int length;       // the function's "length"; -1: a function with no members
        bool boundSelf;
        int argc;
        int lengthLater;  // the "length" before the third call (-1: as it was)
        bool refuse;
        const char* expected;  // per call: H held, F full (with the argument count the script got)
        bool boundLater = false;  // a bound self given before the third call
    };
    // In the fourth case a function of length 2 gets two arguments: the first call runs in full
    // (F2) and the second is held (H2). Then its length becomes 4, so the third call must pad two
    // arguments to four and runs in full (F4).
    const Case cases[] = {
        {2, false, 2, -1, false, "F2 H2 H2"},     // the first call sets the held run up
        {1, false, 2, -1, false, "F2 H2 H2"},
        {3, false, 1, -1, false, "F3 F3 F3"},     // padded: never held
        {2, false, 2, 4, false, "F2 H2 F4"},      // a longer length seen at once
        {2, true, 2, -1, false, "F2b F2b F2b"},   // a bound self with members
        {-1, false, 2, -1, false, "H2 H2 H2"},    // no members: no length, no bound arguments
        {-1, true, 1, -1, false, "H1b H1b H1b"},  // ... and its bound self wins
        {-1, false, 2, 4, false, "H2 H2 F4"},     // ... until it gains a length
        {-1, false, 2, -1, false, "H2 H2 H2b", true},  // ... or a bound self
        {2, false, 2, -1, true, "F2 F2 F2"},      // a held run refusing leaves the full call
        {-1, false, 2, -1, true, "F2 F2 F2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("case ") + c.expected);
        CScriptRef* f;
        if (c.length < 0) {
            // A bare CScriptRef has no members, so no "length" exists to be read, unlike the
            // functions ScriptFunction makes.
            f = new CScriptRef(0, VALUE_UNSET);
            f->m_script = reinterpret_cast<CScript*>(f);
        } else {
            f = ScriptFunction(c.length);
        }
        ASSERT_TRUE(JS_IsFunctionObject(f));
        if (c.boundSelf) RValue_SetObject(&f->m_boundSelf, bound);
        g_held = {};
        // This must follow the reset above, which would set refuse back to false.
        g_held.refuse = c.refuse;
        std::string seen;
        // One object spans the three calls because it carries the held run from one call to the
        // next; a new case starts with a fresh one.
        JSRepeatedCalls calls;
        for (int i = 0; i < 3; ++i) {
            if (i == 2 && c.lengthLater >= 0) RValue_SetReal(f->GetPropertyRefByName("length"), c.lengthLater);
            if (i == 2 && c.boundLater) RValue_SetObject(&f->m_boundSelf, bound);
            g_run = {};
            // If the held counter moves during the call, the held run took it; otherwise g_run,
            // cleared just above, describes the full run.
            const int before = g_held.calls;
            RValue args[4] = {Real(1), Real(2), Real(3), Real(4)}, result = Undef();
            EXPECT_EQ(calls.Call(caller, caller, &result, f, c.argc, args), JS_DONE);
            if (!seen.empty()) seen += " ";
            if (g_held.calls > before)
                seen += "H" + std::to_string(g_held.argc) + (g_held.self == bound ? "b" : "");
            else
                seen += "F" + std::to_string(g_run.argc) + (g_run.self == bound ? "b" : "");
            EXPECT_EQ(result.val, g_held.calls > before ? 2.0 : 1.0);
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(RuntimeFixture, BoundSelfWinsOverTheCallersSelf) {
    CScriptRef* f = JS_CreateFunctionObject(SeeSelf, 0, false);
    KQObjectBase* bound = JS_NewPlainObjectRaw();
    KQObjectBase* caller = JS_NewPlainObjectRaw();
    RValue_SetObject(&f->m_boundSelf, bound);
    RValue result = Undef();
    JS_Call(caller, caller, &result, f, 0, nullptr);
    EXPECT_EQ(g_seenSelf, bound);
    EXPECT_EQ(result.val, 2.0);
    // Method values: not a function object answers 1 without calling.
    RValue notFn = Real(1);
    EXPECT_EQ(JS_CallMethodValue(caller, &result, &notFn, 0, nullptr), JS_FAILED);
    CScriptRef* p = JS_CreateFunctionObject(nullptr, 0, false);
    // With no ordinary native function set, the call must go through this pointer form and turn
    // the cell array into an array of pointers.
    p->m_nativePointerFunction = reinterpret_cast<void*>(&PointerForm);
    RValue pv = Obj(p), args[2] = {Real(3), Real(4)};
    EXPECT_EQ(JS_CallMethodValue(caller, &result, &pv, 2, args), JS_DONE);
    EXPECT_EQ(g_pointerArgc, 2);
    EXPECT_EQ(result.val, 4.0);
}

TEST_F(RuntimeFixture, ArgumentsObjectHoldsArgumentsAndCallee) {
    CScriptRef* f = ScriptFunction(1);
    RValue args[2] = {Str("a"), Real(2)}, out = Undef();
    JS_CreateArgumentsObject(&out, f, 2, args, false);
    KQObjectBase* a = out.pObj;
    EXPECT_STREQ(a->ClassName(), "Arguments");
    EXPECT_EQ(PropText(a, "length"), "2");
    EXPECT_EQ(PropText(a, "callee") != "", true);
    // The arguments are not members of the object itself but sit in a backing store under internal
    // slot 1, indexed from 0.
    RValue* backing = JS_FindInternal(a, 1);
    ASSERT_NE(backing, nullptr);
    EXPECT_EQ(backing->pObj->m_slotCount, 2);
    RValue* first = backing->pObj->FindProperty(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Text(*first), "a");
    EXPECT_EQ(first->flags, 7u);
    RValue strictOut = Undef();
    JS_CreateArgumentsObject(&strictOut, f, 0, nullptr, true);
    // A strict arguments object must not show callee: either no cell is found or HasProperty
    // denies it.
    EXPECT_EQ(strictOut.pObj->GetPropertyRefByName("callee") ? strictOut.pObj->HasProperty("callee") : false, false);
    RValue_Free(&args[0]);
}

TEST_F(RuntimeFixture, ScriptConstructGivesTheFunctionsPrototype) {
    g_run = {};
    g_JSVMHooks.executeScript = Execute;
    CScriptRef* f = ScriptFunction(0);
    KQObjectBase* proto = JS_NewPlainObjectRaw();
    JS_SetInternalObject(f, 0, proto, 6);
    RValue out = Undef();
    // The new object takes its prototype from internal slot 0 and is passed to the script as self.
    // Execute answers the number 1, which must not replace the new object as the result.
    JS_ScriptConstruct(&out, f, nullptr, 0, nullptr);
    ASSERT_EQ(out.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(out.pObj->m_prototype, proto);
    EXPECT_EQ(g_run.self, out.pObj);
}

TEST_F(RuntimeFixture, AppendingUndefinedIsAnError) {
    JSTextBuilder text;
    RValue u = Undef(), n = Real(1.5);
    JS_AppendValueText(&text, &n);
    // The failed append must leave the text already built as it was.
    EXPECT_EQ(JS_AppendValueText(&text, &u), JS_FAILED);
    EXPECT_STREQ(text.CStr(), "1.5");
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0], "unable to add undefined to a string");
    text.Free();
}

TEST(JSTextBuilderTest, ReserveGrowsByHalfAgain) {
    JSTextBuilder t;
    ASSERT_NE(t.Reserve(10), nullptr);
    EXPECT_EQ(t.capacity, 15);  // n x 3 / 2
    EXPECT_EQ(t.length, 0);
    // Fourteen letters plus the terminator fill the 15 cells exactly, so nothing grows yet.
    t.Append("abcdefghijklmn");
    EXPECT_EQ(t.capacity, 15);
    t.Append("xy");
    EXPECT_EQ(t.capacity, 24);  // (2 + 14) x 3 / 2 beats 15 x 3 / 2
    EXPECT_STREQ(t.CStr(), "abcdefghijklmnxy");
    t.Free();
    EXPECT_EQ(t.capacity, 0);
}

namespace {
std::string Expand(const char* replacement, const char* subject, int32_t ms, int32_t me, int captures = 1,
                   int32_t searchStart = 0) {
    int32_t starts[12], ends[12];
    starts[0] = ms;
    ends[0] = me;
    // Makes up one-character captures that cycle through the match, so me must be greater than ms
    // or the remainder divides by zero. For a match from 2 to 4 in "abcdef", capture 1 is "c",
    // capture 2 is "d" and capture 11 is "c" again. The captures count includes the whole match as
    // entry 0.
    for (int i = 1; i < 12; ++i) {
        starts[i] = ms + (i - 1) % (me - ms);
        ends[i] = starts[i] + 1;
    }
    JSMatch m{captures, starts, ends};
    JSTextBuilder t;
    JS_ExpandReplacement(&t, replacement, subject, int32_t(std::strlen(subject)), searchStart, &m);
    std::string s = t.CStr();
    t.Free();
    return s;
}
std::string g_replacerArgs;
void Replacer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Cleared on entry, so after several matches the text describes the last call.
    g_replacerArgs.clear();
    for (int i = 0; i < argc; ++i) {
        RValue s = Unset();
        JS_ToString(&s, &args[i]);
        g_replacerArgs += Text(s) + "|";
        RValue_Free(&s);
    }
    RValue_SetString(&result, "<>");
}
}  // namespace

TEST(JSReplacement, DollarCodes) {
    // The match is "cd" and captures is 2, so just $1 exists. Unknown codes and a final dollar
    // sign stay as written, a missing capture gives nothing, and $12 reads as $1 followed by the
    // letter 2.
    const struct {
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"$$", "$"}, {"$x", "$x"}, {"$0", "cd"}, {"$&", "cd"}, {"$`", "ab"}, {"$'", "ef"},
        {"[$1]", "[c]"}, {"$5", ""}, {"end$", "end$"}, {"$12", "c2"},
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(c.replacement, "abcdef", 2, 4, 2), c.expected) << c.replacement;
    // With ten or more captures two digits form the number.
    EXPECT_EQ(Expand("$11", "abcdef", 2, 4, 12), "c");
    // The second character is no digit, so one digit is used even with twelve entries. In the case
    // above, $11 read as $1 would have given "c1".
    EXPECT_EQ(Expand("$1x", "abcdef", 2, 4, 12), "cx");
}

TEST_F(RuntimeFixture, ReplacementLoopKeepsTheTextBetweenMatches) {
    RValue subject = Str("a1b22c");
    // Offsets are half-open: 1 to 2 covers "1" and 3 to 5 covers "22". Text before, between and
    // after the matches must be copied.
    int32_t s1[] = {1}, e1[] = {2}, s2[] = {3}, e2[] = {5};
    JSMatch matches[2] = {{1, s1, e1}, {1, s2, e2}};
    RValue replacement = Str("[$&]");
    JSTextBuilder t;
    EXPECT_EQ(JS_ReplaceMatches(&t, false, &replacement, &subject, 0, matches, 2), JS_DONE);
    EXPECT_STREQ(t.CStr(), "a[1]b[22]c");
    t.Free();
    RValue fn = Obj(JS_CreateFunctionObject(Replacer, 0, false));
    EXPECT_EQ(JS_ReplaceMatches(&t, true, &fn, &subject, 0, matches, 2), JS_DONE);
    EXPECT_STREQ(t.CStr(), "a<>b<>c");
    // The function receives the matched text, its offset and the whole subject; these are the
    // values of the second match.
    EXPECT_EQ(g_replacerArgs, "22|3|a1b22c|");
    t.Free();
    RValue_Free(&subject);
    RValue_Free(&replacement);
}
