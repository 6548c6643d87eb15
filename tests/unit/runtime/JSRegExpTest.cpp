// RegExp objects over PCRE2 and the String methods that take a regular expression: construction
// and its errors, exec / test / toString, match, replace, search and split, the compatibility
// options, the match limit and the searches that must retry from every start.
#include "JSArraySupport.h"
#include "runtime/JS_String.h"

using namespace jsrt;

namespace {

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct RegExps : RuntimeFixture {
    LineConsole console{&g_DebugConsole};
    // new RegExp(pattern[, flags]); null after a throw.
    static KQObjectBase* Re(const char* pattern, const char* flags = nullptr) {
        RValue args[2] = {Str(pattern), flags ? Str(flags) : Undef()};
        RValue out = Undef();
        JS_RegExp_Construct(&out, nullptr, nullptr, flags ? 2 : 1, args);
        RValue_Free(&args[0]);
        RValue_Free(&args[1]);
        return (out.kind & kKindMask) == VALUE_OBJECT ? out.pObj : nullptr;
    }
    static KQObjectBase* S(const char* text) {
        RValue arg = Str(text), out = Undef();
        JS_String_Construct(&out, nullptr, nullptr, 1, &arg);
        RValue_Free(&arg);
        return out.pObj;
    }
    static void ClearThrown() {
        RValue_SetUndefined(&g_VMUnwindState.exception);
        g_VMUnwindState.pending = false;
        Raised().clear();
    }
};

TEST_F(RegExps, ConstructionErrors) {
    struct Case {
        const char* pattern;
        const char* flags;
        const char* thrown;
    } cases[] = {
        {"a", "gg", "SyntaxError: malformed flags in RegExp"},
        {"a", "x", "SyntaxError: malformed flags in RegExp"},
        {"a", "mim", "SyntaxError: malformed flags in RegExp"},
        {"a", "y", "SyntaxError: malformed flags in RegExp"},  // no sticky searches
        {"(", nullptr, "SyntaxError: missing closing parenthesis"},
        {"a{2,1}", nullptr, "SyntaxError: numbers out of order in {} quantifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        ClearThrown();
        EXPECT_EQ(Re(c.pattern, c.flags), nullptr);
        EXPECT_EQ(Thrown(), c.thrown);
    }

    // From a RegExp object: its source and flags, and no flags argument allowed.
    KQObjectBase* re = Re("a+", "mg");
    ClearThrown();
    RValue args[2] = {Obj(re), Str("g")};
    RValue out = Undef();
    JS_RegExp_Construct(&out, nullptr, nullptr, 2, args);
    EXPECT_EQ(Thrown(), "TypeError: flags is not undefined at RegExp construction");
    JS_RegExp_Construct(&out, nullptr, nullptr, 1, args);
    RValue_Free(&args[1]);
    ASSERT_EQ(out.kind & kKindMask, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(Dump(Call(out.pObj, "toString")), "'/a+/gm'");
    EXPECT_NE(out.pObj->PatternCode(), re->PatternCode());

    // RegExp(...) called, not constructed, makes one too.
    RValue p = Str("x"), made = Undef();
    JS_RegExp_Call(made, nullptr, nullptr, 1, &p);
    RValue_Free(&p);
    EXPECT_EQ(Dump(Call(made.pObj, "toString")), "'/x/'");
    EXPECT_EQ(Dump(Call(Re("a", "gim"), "toString")), "'/a/gim'");
    EXPECT_EQ(PropText(Re("a", "i"), "ignoreCase"), "true");
}

TEST_F(RegExps, ExecAndTest) {
    KQObjectBase* b = Re("b");
    RValue r = Call(b, "exec", {Str("abc")});
    EXPECT_EQ(Dump(r), "['b']");
    EXPECT_EQ(PropText(r.pObj, "index"), "1");
    EXPECT_EQ(PropText(r.pObj, "input"), "abc");
    EXPECT_EQ(PropText(r.pObj, "length"), "1");
    EXPECT_EQ(PropText(b, "lastIndex"), "2");  // although not global

    KQObjectBase* g = Re("a", "g");
    EXPECT_EQ(PropText(Call(g, "exec", {Str("aXa")}).pObj, "index"), "0");
    EXPECT_EQ(PropText(Call(g, "exec", {Str("aXa")}).pObj, "index"), "2");
    EXPECT_EQ(Dump(Call(g, "exec", {Str("aXa")})), "null");
    EXPECT_EQ(PropText(g, "lastIndex"), "0");

    EXPECT_EQ(Dump(Call(Re("(a)|(b)"), "exec", {Str("b")})), "['b',undefined,'b']");

    // test reads lastIndex of a global expression but never moves it.
    KQObjectBase* t = Re("a", "g");
    EXPECT_EQ(Dump(Call(t, "test", {Str("xa")})), "true");
    EXPECT_EQ(PropText(t, "lastIndex"), "0");
    RValue three = Real(3);
    JS_PutValue(t, &three, "lastIndex", true);
    EXPECT_EQ(Dump(Call(t, "test", {Str("xa")})), "false");
    EXPECT_EQ(PropText(t, "lastIndex"), "3");

    // Methods insist on a RegExp object.
    KQObjectBase* plain = JS_NewPlainObjectRaw();
    RValue none = Undef();
    JS_RegExp_Exec(none, JS_AsInstance(plain), nullptr, 0, nullptr);
    EXPECT_EQ(Thrown(), "TypeError: NoMessage");
    // The prototype passes the class test but holds no pattern: the library's null error.
    console.text.clear();
    EXPECT_EQ(Dump(Call(g_JSRegExpPrototype, "exec", {Str("a")})), "null");
    EXPECT_EQ(console.text, "PCRE_ERROR_NULL error\n");
}

TEST_F(RegExps, EveryGroupIsReported) {
    // 40 groups: more than the 32 a fixed vector of 100 integers holds.
    std::string pattern, text;
    for (int i = 0; i < 40; ++i) {
        pattern += "(.)";
        text += char('A' + i % 26);
    }
    RValue r = Call(Re(pattern.c_str()), "exec", {Str(text.c_str())});
    EXPECT_EQ(PropText(r.pObj, "length"), "41");
    EXPECT_EQ(PropText(r.pObj, "40"), "N");
    // "$35" reads two digits when the match has 10 entries or more.
    EXPECT_EQ(Dump(Call(S(text.c_str()), "replace", {Obj(Re(pattern.c_str())), Str("$35$1")})), "'IA'");
}

TEST_F(RegExps, CompatibilityOptions) {
    struct Case {
        const char* pattern;
        const char* flags;
        const char* text;
        const char* found;
    } cases[] = {
        {"[]", nullptr, "a", "null"},
        {"[^]", nullptr, "\n", "['\n']"},
        {"\\u0041", nullptr, "xA", "['A']"},
        {"(a)?\\1b", nullptr, "b", "['b',undefined]"},
        {"^b", "m", "a\nb", "['b']"},
        {"^b", nullptr, "a\nb", "null"},
        {"B", "i", "abc", "['b']"},
        {"\xC3\xA9", nullptr, "caf\xC3\xA9", "['\xC3\xA9']"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Dump(Call(Re(c.pattern, c.flags), "exec", {Str(c.text)})), c.found);
    }
}

TEST_F(RegExps, MatchLimitIsAnErrorAndNoMatch) {
    std::string text(40, 'a');
    text += "!";
    KQObjectBase* re = Re("^(\\w+\\s?)*$", "g");
    RValue four = Real(0);
    JS_PutValue(re, &four, "lastIndex", true);
    console.text.clear();
    EXPECT_EQ(Dump(Call(re, "test", {Str(text.c_str())})), "false");
    EXPECT_EQ(console.text, "unkown error\n");
    console.text.clear();
    EXPECT_EQ(Dump(Call(re, "exec", {Str(text.c_str())})), "null");
    EXPECT_EQ(PropText(re, "lastIndex"), "0");
    EXPECT_EQ(console.text, "unkown error\n");
    console.text.clear();
    EXPECT_EQ(Dump(Call(S(text.c_str()), "search", {Obj(re)})), "-1");
    EXPECT_EQ(console.text, "unknown error\n");
}

TEST_F(RegExps, LongSubjectsOutgrowingTheJitStackStillMatch) {
    const std::string text(20000, 'a');
    console.text.clear();
    EXPECT_EQ(Dump(Call(Re("^(?:a|b)*$"), "test", {Str(text.c_str())})), "true");
    RValue r = Call(Re("(a|b)*$"), "exec", {Str(text.c_str())});
    EXPECT_EQ(PropText(r.pObj, "index"), "0");
    EXPECT_EQ(console.text, "");
}

TEST_F(RegExps, StartAssertionsRetryFromEveryOffset) {
    // A failed run from one start proves nothing about later starts for \G and the verbs.
    struct Case {
        const char* pattern;
        const char* text;
        const char* index;
    } cases[] = {
        {"\\Gb", "ab", "1"},
        {"a(*COMMIT)b", "acab", "2"},
        {"b", "aab", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        RValue r = Call(Re(c.pattern), "exec", {Str(c.text)});
        ASSERT_EQ(r.kind & kKindMask, uint32_t(VALUE_OBJECT));
        EXPECT_EQ(PropText(r.pObj, "index"), c.index);
    }
}

TEST_F(RegExps, Replace) {
    struct Case {
        const char* text;
        const char* pattern;  // null: the text pattern `plain`
        const char* flags;
        const char* plain;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"aaa", "a", "g", nullptr, "$&$&", "'aaaaaa'"},
        {"abc", "b", nullptr, nullptr, "[$`|$']", "'a[a|c]c'"},
        {"abc", "(b)", nullptr, nullptr, "$1$2", "'abc'"},
        {"abc", "(b)", nullptr, nullptr, "$$|$x|$0|$", "'a$|$x|b|$c'"},
        {"aXa", "a", nullptr, nullptr, "-", "'-Xa'"},
        {"abc", "x", "g", nullptr, "-", "'abc'"},
        {"ab", "x*", "g", nullptr, "-", "'-a-b-'"},
        // Empty matches: after one, the next search starts a byte further on.
        {"aab", "a*", "g", nullptr, "-", "'--b-'"},
        {"a-b", "\\b", "g", nullptr, "|", "'|a|-|b|'"},
        // An empty match after the search start is replaced once.
        {"ab", "(?=b)", "g", nullptr, "-", "'a-b'"},
        {"abab", "(?=b)|b", "g", nullptr, "-", "'a-ba-b'"},
        // The codes: "$$", "$&", a group, a missing group, "$<" (no names), one digit where the
        // match has fewer than 10 entries, and a "$" at the end.
        {"abc", "(b)", "g", nullptr, "[$<n>|$$|$1$10|$&]$", "'a[$<n>|$|bb0|b]$c'"},
        {"abab", "(a)(b)", "g", nullptr, "$2$1$3", "'baba'"},
        {"abc", "(b)", "g", nullptr, "$12", "'ab2c'"},
        {"abcdefghijkl", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", "g", nullptr, "$12$11$99$1", "'lka'"},
        {"abab", "b", "g", nullptr, "[$`|$']", "'a[a|ab]a[aba|]'"},
        // Texts of several bytes a character: offsets are bytes, the characters stay whole.
        {"a\xC3\xA9\xF0\x9F\x98\x80" "b", "b", "g", nullptr, "[$`]", "'a\xC3\xA9\xF0\x9F\x98\x80[a\xC3\xA9\xF0\x9F\x98\x80]'"},
        {"x\xF0\x9F\x98\x80x\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "g", nullptr, "$&$&",
         "'x\xF0\x9F\x98\x80\xF0\x9F\x98\x80x\xF0\x9F\x98\x80\xF0\x9F\x98\x80'"},
        {"abc", nullptr, nullptr, "b", "$&$&", "'abbc'"},
        {"abc", nullptr, nullptr, "b", "$1", "'a$1c'"},
        {"abcb", nullptr, nullptr, "b", "[$`|$'|$$]", "'a[a|cb|$]cb'"},
        {"abc", nullptr, nullptr, "x", "-", "'abc'"},
        {"abc", nullptr, nullptr, "", "-", "'-abc'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.replacement);
        RValue pattern = c.pattern ? Obj(Re(c.pattern, c.flags)) : Str(c.plain);
        EXPECT_EQ(Dump(Call(S(c.text), "replace", {pattern, Str(c.replacement)})), c.result);
    }

    // Every match of a global replace is replaced, not only the first 100.
    std::string many;
    for (int i = 0; i < 150; ++i) many += "ab";
    RValue r = Call(S(many.c_str()), "replace", {Obj(Re("a", "g")), Str("")});
    EXPECT_EQ(Text(r), std::string(150, 'b'));
    RValue_Free(&r);

    // Long texts: a result of the subject's size, one that outgrows it, one much shorter.
    struct Long {
        const char* replacement;
        std::string result;
    } longCases[] = {
        {"A", Repeat("Ab", 20000)},
        {"<$&$&>", Repeat("<aa>b", 20000)},
        {"", std::string(20000, 'b')},
    };
    const std::string longText = Repeat("ab", 20000);
    for (const Long& c : longCases) {
        SCOPED_TRACE(c.replacement);
        RValue out = Call(S(longText.c_str()), "replace", {Obj(Re("a", "g")), Str(c.replacement)});
        EXPECT_EQ(Text(out), c.result);
        RValue_Free(&out);
    }
}

TEST_F(RegExps, ReplaceLeavesLastIndex) {
    // A global replace starts at 0 whatever lastIndex holds and leaves it at 0; a replace of the
    // first match leaves it at that match's end, or 0 without one.
    KQObjectBase* g = Re("a", "g");
    RValue five = Real(5);
    JS_PutValue(g, &five, "lastIndex", true);
    EXPECT_EQ(Dump(Call(S("aXaXa"), "replace", {Obj(g), Str("b")})), "'bXbXb'");
    EXPECT_EQ(PropText(g, "lastIndex"), "0");
    EXPECT_EQ(Dump(Call(S("XX"), "replace", {Obj(g), Str("b")})), "'XX'");
    EXPECT_EQ(PropText(g, "lastIndex"), "0");
    KQObjectBase* first = Re("a");
    EXPECT_EQ(Dump(Call(S("XaXa"), "replace", {Obj(first), Str("bb")})), "'XbbXa'");
    EXPECT_EQ(PropText(first, "lastIndex"), "2");
    EXPECT_EQ(Dump(Call(S("XX"), "replace", {Obj(first), Str("bb")})), "'XX'");
    EXPECT_EQ(PropText(first, "lastIndex"), "0");
}


// A native replacer that writes down its arguments (and the lastIndex of g_replacerRe when set)
// and answers "<n>".
std::string g_replacerSeen;
KQObjectBase* g_replacerRe = nullptr;
void Replacer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    for (int i = 0; i < argc; ++i) {
        RValue s = Unset();
        JS_ToString(&s, &args[i]);
        g_replacerSeen += (i ? "," : "") + Text(s);
        RValue_Free(&s);
    }
    if (g_replacerRe) g_replacerSeen += "@" + PropText(g_replacerRe, "lastIndex");
    g_replacerSeen += ";";
    RValue_SetString(&result, "<n>");
}

TEST_F(RegExps, FunctionReplacers) {
    CScriptRef* fn = JS_CreateFunctionObject(Replacer, 1, false);
    g_replacerSeen.clear();
    // Every match is found before the first call: the calls see lastIndex at 0. An empty match
    // gets the empty text; groups that took no part, the empty text too.
    g_replacerRe = Re("(x)?(?=b)|(\xF0\x9F\x98\x80)", "g");
    EXPECT_EQ(Dump(Call(S("ab\xF0\x9F\x98\x80"), "replace", {Obj(g_replacerRe), Obj(fn)})),
              "'a<n>b<n>'");
    EXPECT_EQ(g_replacerSeen,
              ",1,ab\xF0\x9F\x98\x80@0;\xF0\x9F\x98\x80,,\xF0\x9F\x98\x80,2,ab\xF0\x9F\x98\x80@0;");
    g_replacerRe = nullptr;
    g_replacerSeen.clear();
    // No match: the text as it was, no call.
    EXPECT_EQ(Dump(Call(S("abc"), "replace", {Obj(Re("x", "g")), Obj(fn)})), "'abc'");
    EXPECT_EQ(g_replacerSeen, "");
    // Byte offsets: the b after the two-byte é is at 3.
    EXPECT_EQ(Dump(Call(S("a\xC3\xA9" "b-b"), "replace", {Obj(Re("(b)", "g")), Obj(fn)})), "'a\xC3\xA9<n>-<n>'");
    EXPECT_EQ(g_replacerSeen, "b,b,3,a\xC3\xA9" "b-b;b,b,5,a\xC3\xA9" "b-b;");
    g_replacerSeen.clear();
    EXPECT_EQ(Dump(Call(S("abcb"), "replace", {Str("b"), Obj(fn)})), "'a<n>cb'");
    EXPECT_EQ(g_replacerSeen, "b,1,abcb;");
}

TEST_F(RegExps, ReplaceKeepsTheWholeText) {
    // A 0 inside the subject is text like any other: nothing after it is lost.
    RValue arg = Undef();
    arg.pRefString = RefString_CreateLen("a\0ba\0", 5);
    arg.kind = VALUE_STRING;
    RValue self = Undef();
    JS_String_Construct(&self, nullptr, nullptr, 1, &arg);
    RValue_Free(&arg);
    RValue r = Call(self.pObj, "replace", {Obj(Re("a", "g")), Str("[$']")});
    ASSERT_EQ(r.kind & kKindMask, uint32_t(VALUE_STRING));
    EXPECT_EQ(std::string(r.pRefString->Text(), size_t(r.pRefString->Length())),
              std::string("[\0ba\0]\0b[\0]\0", 12));
    RValue_Free(&r);
    r = Call(self.pObj, "replace", {Obj(Re("a", "g")), Obj(JS_CreateFunctionObject(Replacer, 1, false))});
    ASSERT_EQ(r.kind & kKindMask, uint32_t(VALUE_STRING));
    EXPECT_EQ(std::string(r.pRefString->Text(), size_t(r.pRefString->Length())), std::string("<n>\0b<n>\0", 9));
    RValue_Free(&r);

    // A search that fails with an error ends the replace: what was found before it is replaced.
    const std::string text = std::string(40, 'a') + "!";
    console.text.clear();
    EXPECT_EQ(Text(Call(S(text.c_str()), "replace", {Obj(Re("^(\\w+\\s?)*$", "g")), Str("x")})), text);
    EXPECT_EQ(console.text, "unkown error\n");
}

TEST_F(RegExps, MatchAndSearch) {
    EXPECT_EQ(Dump(Call(S("a1b22"), "match", {Obj(Re("\\d+", "g"))})), "['1','22']");
    EXPECT_EQ(Dump(Call(S("ab"), "match", {Obj(Re("x*", "g"))})), "['','','']");
    EXPECT_EQ(Dump(Call(S("abab"), "match", {Obj(Re("(?=b)|b", "g"))})), "['','']");
    EXPECT_EQ(Dump(Call(S("ab"), "match", {Obj(Re("x", "g"))})), "null");
    RValue first = Call(S("a1b22"), "match", {Obj(Re("(\\d)+"))});
    EXPECT_EQ(Dump(first), "['1','1']");
    EXPECT_EQ(PropText(first.pObj, "index"), "1");
    // A text argument becomes a RegExp.
    EXPECT_EQ(Dump(Call(S("a.b"), "match", {Str("\\.")})), "['.']");
    EXPECT_EQ(Dump(Call(S("a\xC3\xA9" "b"), "search", {Obj(Re("b"))})), "3");
    EXPECT_EQ(Dump(Call(S("xyz"), "search", {Str("y|z")})), "1");
    EXPECT_EQ(Dump(Call(S("xyz"), "search", {Str("q")})), "-1");
    KQObjectBase* g = Re("z", "g");
    RValue five = Real(5);
    JS_PutValue(g, &five, "lastIndex", true);
    EXPECT_EQ(Dump(Call(S("xyz"), "search", {Obj(g)})), "2");  // lastIndex and global ignored
    EXPECT_EQ(PropText(g, "lastIndex"), "5");
    // A pattern text that does not compile throws from match.
    ClearThrown();
    EXPECT_EQ(Dump(Call(S("a"), "match", {Str("(")})), "undefined");
    EXPECT_EQ(Thrown(), "SyntaxError: missing closing parenthesis");
}

TEST_F(RegExps, SplitByRegExp) {
    struct Case {
        const char* text;
        const char* pattern;
        double limit;  // < 0: none
        const char* result;
    } cases[] = {
        {"a1b2c", "(\\d)", -1, "['a','1','b','2','c']"},
        {"a1b2c", "\\d", -1, "['a','b','c']"},
        {"a1b2c", "(\\d)", 2, "['a','1']"},
        {"", "x", -1, "['']"},
        {"", "x*", -1, "[]"},
        {"ab", "x*", -1, "['a','b']"},
        // Groups up to the match count: a trailing group that did not take part adds nothing.
        {"a,b", "(;)?,", -1, "['a','b']"},
        {"a,b", "(;)?(,)", -1, "['a',undefined,',','b']"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        RValue r = c.limit < 0 ? Call(S(c.text), "split", {Obj(Re(c.pattern))})
                               : Call(S(c.text), "split", {Obj(Re(c.pattern)), Real(c.limit)});
        EXPECT_EQ(Dump(std::move(r)), c.result);
    }
}

// A pattern and weak references share the object's side record: each outlives the other's
// release, and the record goes once the object holds neither.
TEST_F(RegExps, PatternAndWeakReferencesShareTheSideRecord) {
    enum First { kPattern, kWeak };
    for (First released : {kPattern, kWeak}) {
        SCOPED_TRACE(released == kPattern ? "pattern released first" : "weak references released first");
        KQObjectBase* re = Re("b+");
        ASSERT_TRUE(re->HasPattern());
        void* code = re->PatternCode();
        auto* weak = new CWeakRef;
        weak->SetTarget(re);
        ASSERT_EQ(re->WeakRefCount(), 1);
        if (released == kPattern) {
            re->SetPattern(nullptr, nullptr);
            EXPECT_FALSE(re->HasPattern());
            ASSERT_EQ(re->WeakRefCount(), 1);
            EXPECT_EQ(re->WeakRefs()[0], weak);
            weak->SetTarget(nullptr);
            EXPECT_EQ(re->WeakRefCount(), 0);
            re->FreeNow(false);  // the list itself goes with the object
            EXPECT_EQ(re->m_extras, nullptr);
            delete weak;
        } else {
            weak->SetTarget(nullptr);
            delete weak;
            EXPECT_EQ(re->WeakRefCount(), 0);
            EXPECT_EQ(re->PatternCode(), code);
            re->FreeNow(false);
            EXPECT_EQ(re->m_extras, nullptr);
        }
    }
    // A struct that never had either holds no record; a weak reference's list is cleared, and the
    // record freed, when its target is released.
    KQObjectBase* plain = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    EXPECT_EQ(plain->m_extras, nullptr);
    auto* weak = new CWeakRef;
    weak->SetTarget(plain);
    ASSERT_NE(plain->m_extras, nullptr);
    plain->FreeNow(true);
    EXPECT_EQ(weak->m_target, nullptr);
    EXPECT_EQ(plain->m_extras, nullptr);
    delete weak;
}

TEST_F(RegExps, PatternsGoWithTheirObject) {
    // Released at once on the main thread, or with the contents the collector thread frees.
    for (bool onCollectorThread : {false, true}) {
        KQObjectBase* re = Re("a+");
        ASSERT_TRUE(re->HasPattern());
        if (onCollectorThread) re->ThreadFree(false, nullptr);
        else re->FreeNow(true);
        EXPECT_FALSE(re->HasPattern());
        EXPECT_EQ(re->m_extras, nullptr);
    }
}

}  // namespace
