// The String constructor, String objects and the String prototype's methods that do not take a
// regular expression.
#include "JSArraySupport.h"
#include "runtime/JS_String.h"

using namespace jsrt;

namespace {

// Checks how String objects are built, indexed and called through the runtime, mostly by comparing
// results in Dump's notation, which puts texts in quotes. The fixture constructs an object, looks
// a method up by name and calls it with that object as receiver, or reads one raw own property.
// Expected texts are written as UTF-8 while lengths and positions count UTF-16 units; splitting by
// an empty text is the exception and cuts between bytes. The test of throwing arguments depends on
// a running count, so its calls must stay in order.
struct StringMethods : RuntimeFixture {
    static KQObjectBase* NewString(const char* text) {
        RValue arg = Str(text);
        RValue out = Undef();
        JS_String_Construct(&out, nullptr, nullptr, 1, &arg);
        RValue_Free(&arg);
        return out.pObj;
    }
    // s[method](args...) with copies of the table's arguments.
    static RValue CallMethod(KQObjectBase* s, const char* method, const std::vector<RValue>& args) {
        // The callee gets a writable argument array, so it is handed copies; the rows keep their
        // own references and stay usable until their test frees them.
        std::vector<RValue> copies;
        for (const RValue& a : args) {
            RValue copy = Undef();
            RValue_Copy(&copy, &a);
            copies.push_back(copy);
        }
        RValue fn = Unset();
        JS_GetValue(s, &fn, method);
        // Stays undefined when the name does not lead to an object, so a missing method shows up
        // as a wrong result and nothing is called.
        RValue r = Undef();
        if ((fn.kind & kKindMask) == VALUE_OBJECT)
            JS_Call(s, s, &r, fn.pObj, int(copies.size()), copies.empty() ? nullptr : copies.data());
        for (RValue& a : copies) RValue_Free(&a);
        return r;
    }
    // The raw own property the get-own hook gives (kind and text).
    static std::string Own(KQObjectBase* s, const char* name) {
        RValue v = Unset();
        JS_GetOwnProperty(s, &v, name);
        // An unset value means that there is no such property, which is a different answer from a
        // property whose value is undefined.
        std::string d = (v.kind & kKindMask) == VALUE_UNSET ? "absent" : Dump(v);
        RValue_Free(&v);
        return d;
    }
};

TEST_F(StringMethods, StringObjectsCountUtf16Units) {
    // The accented letter takes two bytes in UTF-8 but one UTF-16 unit, so these six bytes have
    // length 5 and index 1 gives both bytes back.
    KQObjectBase* hello = NewString("h\xC3\xA9llo");
    EXPECT_EQ(PropText(hello, "length"), "5");
    EXPECT_EQ(Own(hello, "1"), "'\xC3\xA9'");
    // A plain decimal index past the end reads as undefined. The three names after it are not the
    // canonical spelling of an index, so they count as ordinary names that the object lacks.
    EXPECT_EQ(Own(hello, "10"), "undefined");
    EXPECT_EQ(Own(hello, "01"), "absent");
    EXPECT_EQ(Own(hello, "1.0"), "absent");
    EXPECT_EQ(Own(hello, "-1"), "absent");

    // One emoji is two units: each index gives its surrogate half alone.
    KQObjectBase* emoji = NewString("\xF0\x9F\x98\x80");
    EXPECT_EQ(PropText(emoji, "length"), "2");
    // The character U+1F600 is the pair D83D DE00. Encoded alone, each half takes three bytes:
    // D83D becomes ED A0 BD and DE00 becomes ED B8 80.
    EXPECT_EQ(Own(emoji, "0"), "'\xED\xA0\xBD'");
    EXPECT_EQ(Own(emoji, "1"), "'\xED\xB8\x80'");
    // The indexes enumerate.
    EXPECT_EQ(SortedNames(Call(GlobalObject("Object"), "keys", {Obj(emoji)})), "0 1");

    EXPECT_EQ(Dump(Call(hello, "toString")), "'h\xC3\xA9llo'");
    EXPECT_EQ(Dump(Call(hello, "valueOf")), "'h\xC3\xA9llo'");
}

// The UTF-16 form's member is a pointer value a script can read, copy and overwrite: the
// object keeps the form whatever is done to the member, and no copy of it owns the form.
TEST_F(StringMethods, TheUtf16MembersCopiesOwnNothing) {
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "member overwritten" : "copies dropped");
        KQObjectBase* s = NewString("a\xC3\xA9z");
        RValue view = Unset();
        JS_GetValue(s, &view, "[[PrimitiveValue_UTF16]]");
        ASSERT_EQ(view.kind & kKindMask, uint32_t(VALUE_PTR));
        EXPECT_EQ(view.flags & RVFLAG_OWNED, 0u);
        RValue copy = Undef();
        RValue_Copy(&copy, &view);
        RValue_Free(&copy);
        RValue_Free(&view);
        // A script's store into the member (the struct builtins ignore the attributes).
        if (overwrite) RValue_SetReal(s->GetPropertyRefByName("[[PrimitiveValue_UTF16]]"), 7);
        // These reads come after the frees or the overwrite, so they fail if the lookup depends on
        // the member's value. Index 2 is the z although it is the fourth byte, because the letter
        // before it takes two.
        EXPECT_EQ(Own(s, "1"), "'\xC3\xA9'");
        EXPECT_EQ(Own(s, "2"), "'z'");
        EXPECT_EQ(Dump(Call(s, "charAt", {Real(1)})), "'\xC3\xA9'");
    }
}

TEST_F(StringMethods, ConstructorCallAndObjectConversion) {
    // The constructors and their prototypes point at each other.
    for (auto [name, proto] : {std::pair{"String", g_JSStringPrototype}, std::pair{"RegExp", g_JSRegExpPrototype}}) {
        KQObjectBase* ctor = GlobalObject(name);
        ASSERT_NE(ctor, nullptr);
        RValue back = Unset();
        JS_GetValue(proto, &back, "constructor");
        EXPECT_EQ(back.pObj, ctor);
        EXPECT_EQ(JS_FindInternal(ctor, 0)->pObj, proto);
    }
    RValue r = Undef();
    // Called as a plain function, String gives a text and no object: the empty one without
    // arguments, otherwise the first argument converted.
    JS_String_Call(r, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(Dump(r), "''");
    RValue n = Real(1.5);
    JS_String_Call(r, nullptr, nullptr, 1, &n);
    EXPECT_EQ(Dump(r), "'1.5'");
    RValue_Free(&r);

    // A text becomes a String object wherever the runtime needs an object.
    RValue text = Str("ab"), obj = Undef();
    ASSERT_EQ(F_JS_ToObject(&obj, &text), JS_DONE);
    EXPECT_STREQ(obj.pObj->ClassName(), "String");
    EXPECT_EQ(Dump(Call(obj.pObj, "charAt", {Real(1)})), "'b'");
    RValue_Free(&text);

    // new String() holds the empty text.
    RValue empty = Undef();
    JS_String_Construct(&empty, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(PropText(empty.pObj, "length"), "0");

    // The prototype is no String object.
    EXPECT_EQ(Dump(Call(g_JSStringPrototype, "toString")), "undefined");
    // The error arrives as a thrown value, so it is read from the exception slot and not from the
    // list of raised messages.
    EXPECT_EQ(Thrown(), "TypeError: NoMessage");
}

TEST_F(StringMethods, FromCharCode) {
    KQObjectBase* ctor = GlobalObject("String");
    // Codes are truncated, cut to 16 bits and then encoded: 0x10041 keeps 0x0041, which is A, and
    // 65.9 becomes 65. A high half directly followed by a low half joins into one four-byte
    // character, as D83D DE00 does in the first row.
    struct Case {
        std::vector<double> codes;
        const char* text;
    } cases[] = {
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0x41, 0, 0x42}, "A"},
        {{0}, ""},
        {{0x10041}, "A"},          // 16 bits kept
        {{65.9, -0.5}, "A"},       // truncated; -0.5 gives 0, which ends the text
        {{0xD83D}, "\xED\xA0\xBD"},  // a high half at the end is encoded alone
        {{0xDE00, 0x41}, "\xED\xB8\x80" "A"},
        {{0xD83D, 0x41}, "A"},     // a high half before anything else is dropped
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double d : c.codes) args.push_back(Real(d));
        RValue r = Undef();
        // The table goes straight to the native function; the check after the loop reaches it by
        // name through the constructor, which also covers its registration.
        JS_String_FromCharCode(r, nullptr, nullptr, int(args.size()), args.data());
        EXPECT_EQ(Text(r), c.text);
        RValue_Free(&r);
    }
    EXPECT_EQ(Dump(Call(ctor, "fromCharCode", {Real(104), Real(105)})), "'hi'");
}

// The first argument whose valueOf throws ends the method: later arguments are not converted (so
// their own valueOf never runs), and a global RegExp whose lastIndex throws searches nothing.
TEST_F(StringMethods, TheFirstThrowingArgumentEndsTheMethod) {
    g_JSVMHooks.selectHandler = KeepPending;
    // The expected messages carry this count, so it must start at 0. The throws come in the order
    // substring 1, slice 2, fromCharCode 3, split 4, exec 5 and test 6; another throwing call in
    // between would shift the numbers after it.
    ValueOfThrows() = 0;
    KQObjectBase* s = NewString("hello");
    for (const char* method : {"substring", "slice"}) {
        SCOPED_TRACE(method);
        const int before = ValueOfThrows();
        RValue r = CallMethod(s, method, {ThrowingNumber(), ThrowingNumber()});
        EXPECT_EQ(ValueOfThrows(), before + 1);
        RValue_Free(&r);
    }
    RValue r = Undef();
    RValue codes[2] = {ThrowingNumber(), ThrowingNumber()};
    JS_String_FromCharCode(r, nullptr, nullptr, 2, codes);
    EXPECT_EQ(Thrown(), "ReferenceError: valueOf 3");
    RValue separator = Str("l");
    // The separator is an ordinary text here, so the throw can only come from converting the
    // limit.
    r = CallMethod(s, "split", {separator, ThrowingNumber()});
    EXPECT_EQ(Thrown(), "ReferenceError: valueOf 4");
    RValue_Free(&r);
    RValue_Free(&separator);

    RValue args[2] = {Str("l"), Str("g")};
    RValue re = Undef();
    JS_RegExp_Construct(&re, nullptr, nullptr, 2, args);
    ASSERT_EQ(re.kind & kKindMask, uint32_t(VALUE_OBJECT));
    RValue lastIndex = ThrowingNumber();
    // Storing the object must not convert it. With the g flag, exec and test take their start
    // position from lastIndex, and the conversion throws at that point.
    ASSERT_NE(JS_PutValue(re.pObj, &lastIndex, "lastIndex", true), JS_EXCEPTION);
    RValue subject = Str("hello");
    for (const char* method : {"exec", "test"}) {
        SCOPED_TRACE(method);
        r = CallMethod(re.pObj, method, {subject});
        RValue after = Unset();
        JS_GetValue(re.pObj, &after, "lastIndex");
        EXPECT_EQ(after.kind & kKindMask, uint32_t(VALUE_OBJECT));  // not written back
        RValue_Free(&after);
        RValue_Free(&r);
    }
    EXPECT_EQ(Thrown(), "ReferenceError: valueOf 6");
    RValue_Free(&subject);
    RValue_Free(&args[0]);
    RValue_Free(&args[1]);
    // This test leaves its exceptions pending, so both flags are cleared by hand to keep later
    // calls from starting with one set.
    g_VMUnwindState.pending = false;
    JS_ExceptionPending = false;
}

TEST_F(StringMethods, UnitMethods) {
    struct Case {
        const char* text;
        const char* method;
        std::vector<RValue> args;
        const char* expected;
    };
    // Fractions are truncated, so charAt(1.9) reads unit 1. In slice a negative position counts
    // from the end: -2 of five units starts at 3. In substring it becomes 0, and reversed bounds
    // are swapped, so 3 and 1 select units 1 and 2. An indexOf start past the end is clamped,
    // which is why the empty text is found at 3. For lastIndexOf the position limits where a match
    // may begin: ab lies at 0 and 3 in abcab, so a limit of 2 finds 0.
    Case cases[] = {
        {"hello", "charAt", {Real(-1)}, "''"},
        {"hello", "charAt", {Real(1.9)}, "'e'"},
        {"hello", "charCodeAt", {Real(99)}, "0"},
        {"h\xC3\xA9", "charCodeAt", {Real(1)}, "233"},
        {"abc", "indexOf", {Str(""), Real(99)}, "3"},
        {"abcabc", "indexOf", {Str("c"), Real(3)}, "5"},
        {"abcabc", "indexOf", {Str("cab"), Real(-5)}, "2"},
        {"abc", "indexOf", {Str("abcd")}, "-1"},
        {"abcab", "lastIndexOf", {Str("ab")}, "3"},
        {"abcab", "lastIndexOf", {Str("abz")}, "-1"},
        {"abcab", "lastIndexOf", {Str("ab"), Real(2)}, "0"},
        {"abcab", "lastIndexOf", {Str("ab"), Real(-1)}, "-1"},
        {"\xF0\x9F\x98\x80x", "indexOf", {Str("x")}, "2"},
        {"hello", "slice", {Real(-2)}, "'lo'"},
        {"hello", "slice", {Real(1), Real(-1)}, "'ell'"},
        {"hello", "slice", {Real(3), Real(1)}, "''"},
        {"hello", "substring", {Real(3), Real(1)}, "'el'"},
        {"hello", "substring", {Real(-3), Real(99)}, "'hello'"},
        {"a\xF0\x9F\x98\x80", "substring", {Real(1)}, "'\xF0\x9F\x98\x80'"},
        {"ab", "concat", {Str("c"), Real(1)}, "'abc1'"},
        {"b", "localeCompare", {Str("a")}, "1"},
        {"a", "localeCompare", {Str("\xC3\xA9")}, "-1"},
        {"a", "localeCompare", {Str("a")}, "0"},
        {"stra\xC3\x9F" "e", "toUpperCase", {}, "'STRA\xC3\x9F" "E'"},
        {"\xC3\x80" "B\xC3\xA9", "toLowerCase", {}, "'\xC3\xA0" "b\xC3\xA9'"},
        {"a\xF4\x90\x80\x80\xFF", "toUpperCase", {}, "'A\xF4\x90\x80\x80\xFF'"},  // bytes kept
        {"\v a \v", "trim", {}, "'\v a \v'"},
        {"\xE2\x80\xA8 a\tb\xC2\xA0\n", "trim", {}, "'a\tb'"},
        {" \t ", "trim", {}, "''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " of " + c.text);
        EXPECT_EQ(Dump(CallMethod(NewString(c.text), c.method, c.args)), c.expected);
    }
    // The rows own their string arguments and CallMethod released only its copies, so the
    // originals go here, after their last use.
    for (Case& c : cases)
        for (RValue& a : c.args) RValue_Free(&a);
    // The name resolves to a function, but calling it throws and leaves the result undefined.
    EXPECT_EQ(Dump(Call(NewString("a"), "toLocaleUpperCase")), "undefined");
    EXPECT_EQ(Thrown(), "ReferenceError: unimplemented function");
}

TEST_F(StringMethods, SplitByText) {
    struct Case {
        const char* text;
        std::vector<RValue> args;
        const char* expected;
    };
    // A separator at the end yields a last empty part, and two in a row yield an empty part
    // between them. Limit 1 keeps the first part and 0 keeps none, while -1 and undefined cut
    // nothing off. An undefined separator leaves the text whole. The empty text gives no parts
    // when split by an empty separator, but one empty part when split by a comma.
    Case cases[] = {
        {"a,b,", {Str(",")}, "['a','b','']"},
        {"a,b,", {Str(","), Real(1)}, "['a']"},
        {"a,b,", {Str(","), Real(0)}, "[]"},
        {"a,b,", {Str(","), Real(-1)}, "['a','b','']"},
        {"a,b,", {Str(","), Undef()}, "['a','b','']"},
        {"a,b", {Undef()}, "['a,b']"},
        {"", {Str("")}, "[]"},
        {"", {Str(",")}, "['']"},
        {"ab", {Str("")}, "['a','b']"},
        {"a--b----c", {Str("--")}, "['a','b','','c']"},
        {"\xC3\xA9", {Str("")}, "['\xC3','\xA9']"},  // bytes, not characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Dump(CallMethod(NewString(c.text), "split", c.args)), c.expected);
    }
    // Freed only after the loop, since the calls copy from these rows.
    for (Case& c : cases)
        for (RValue& a : c.args) RValue_Free(&a);
}

}  // namespace
