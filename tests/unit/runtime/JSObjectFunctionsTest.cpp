/*
 * Checks the functions on the script engine's Object constructor and on its prototype by calling
 * them from C++ and comparing results, exceptions and printed text. The fixture looks up the
 * constructor once per test; its helpers build plain and descriptor objects, and the tests hand
 * these to the functions by name. Results come back as values, while thrown errors are read from
 * the shared unwind state, which is why cases that follow one another reset its exception slot
 * first. Property attributes are numeric flags: 1 is enumerable, 2 configurable, 4 writable.
 */
#include "JSArraySupport.h"
#include "platform/Console.h"

using namespace jsrt;

namespace {

struct ObjectFunctions : RuntimeFixture {
    KQObjectBase* object = nullptr;
    // The base class sets up the runtime first, since the lookup of Object needs it. A failed
    // ASSERT here makes the test framework skip the test body, so tests use object without
    // checking it.
    void SetUp() override {
        RuntimeFixture::SetUp();
        object = GlobalObject("Object");
        ASSERT_NE(object, nullptr);
    }
    // A plain object with the data properties given as name, value, flags.
    KQObjectBase* Plain(std::initializer_list<std::tuple<const char*, double, uint32_t>> props) {
        KQObjectBase* o = JS_NewPlainObjectRaw();
        for (const auto& [name, value, flags] : props) {
            RValue v = Real(value);
            // Flags are set on the value itself and travel with it into the define call: 7 gives
            // an ordinary property, 6 one that keys leaves out, 5 one that cannot be configured.
            v.flags = flags;
            JS_FindDefineHook(o)(o, name, &v, false);
        }
        return o;
    }
    // A descriptor object from name/value pairs.
    KQObjectBase* Descriptor(std::initializer_list<std::pair<const char*, RValue>> fields) {
        KQObjectBase* d = JS_NewPlainObjectRaw();
        for (const auto& [name, value] : fields) {
            RValue v = value;
            v.flags = 7;
            JS_FindDefineHook(d)(d, name, &v, false);
        }
        return d;
    }
    // Runs one of the name-listing functions on o and returns the names sorted and joined by
    // spaces, so that expectations don't depend on map order. The text is taken before the result
    // array is released.
    std::string Names(const char* fn, KQObjectBase* o) {
        RValue r = Call(object, fn, {Obj(o)});
        std::string s = SortedNames(r);
        RValue_Free(&r);
        return s;
    }
};

void Getter(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 99); }

// A toString of an object's own that throws; the handler the machine would find stays chosen, so
// the exception is pending afterwards as in a running game.
void ThrowsBoom(RValue&, CInstance*, CInstance*, int, RValue*) { JS_ThrowReferenceError("boom"); }
// Claims that a handler exists and marks the unwind state pending, which lets a test see whether
// an exception is still on its way after the call returns.
bool SelectsHandler(VMUnwindState* state) {
    state->pending = true;
    return true;
}

}  // namespace

// A conversion that calls a script function which throws leaves that exception pending, and the
// caller passes it on instead of throwing its TypeError over it; a conversion that merely fails
// still gets the caller's TypeError.
TEST_F(ObjectFunctions, ConversionsPassAThrownExceptionOn) {
    g_JSVMHooks.selectHandler = SelectsHandler;
    KQObjectBase* throwing = JS_NewPlainObjectRaw();
    RValue fn = Fn(ThrowsBoom, 0);
    JS_FindDefineHook(throwing)(throwing, "toString", &fn, false);
    KQObjectBase* bare = JS_NewPlainObjectRaw();  // no toString, no valueOf: no primitive at all
    bare->SetPrototype(nullptr);
    struct Case {
        // Doubles as trace text and selector: the loop looks at its first letter, so a new String
        // case must begin with S and a defineProperty case must not.
        const char* what;
        KQObjectBase* value;
        const char* thrown;
    };
    const Case cases[] = {
        {"String(o)", throwing, "ReferenceError: boom"},
        {"defineProperty(t, o)", throwing, "ReferenceError: boom"},
        {"String(bare)", bare, "TypeError: NoMessage"},
        {"defineProperty(t, bare)", bare, "TypeError: NoMessage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RValue_SetUndefined(&g_VMUnwindState.exception);
        g_VMUnwindState.pending = false;
        RValue r = Undef();
        if (c.what[0] == 'S') {
            RValue arg = Obj(c.value);
            JS_String_Call(r, nullptr, nullptr, 1, &arg);
        } else {
            // The object stands in the place of the property name while target and descriptor are
            // valid, so the name's conversion is the only step left to fail.
            r = Call(object, "defineProperty", {Obj(JS_NewPlainObjectRaw()), Obj(c.value), Obj(Descriptor({{"value", Real(1)}}))});
        }
        EXPECT_EQ(Thrown(), c.thrown);
        EXPECT_TRUE(g_VMUnwindState.pending);
        RValue_Free(&r);
    }
    g_VMUnwindState.pending = false;
    JS_ExceptionPending = false;
}

TEST_F(ObjectFunctions, KeysAndNamesSkipInternalAndNonEnumerable) {
    // The bracketed name carries 7 like a, so its absence from both lists comes from the name and
    // not from its flags; b carries 6 and drops out of keys only.
    KQObjectBase* o = Plain({{"a", 1, 7}, {"b", 2, 6}, {"[[PrimitiveValue]]", 3, 7}});
    RValue keys = Call(object, "keys", {Obj(o)});
    EXPECT_EQ(Dump(keys), "['a']");
    EXPECT_EQ(Names("getOwnPropertyNames", o), "a b");

    // The element store follows the map; elements stored by index later are not enumerable.
    KQObjectBase* array = Literal({Real(10), Real(20)});
    RValue v = Real(30);
    EXPECT_EQ(JS_PutValue(array, &v, "2", true), JS_DONE);
    EXPECT_EQ(Names("keys", array), "0 1");
    EXPECT_EQ(Names("getOwnPropertyNames", array), "0 1 2 length");
    // A map without a property of its own still enumerates on into the element store.
    RValue deleted = Undef();
    // Deletion here goes straight to the default delete, leaving the map with no live property
    // while the three elements stay in the store.
    JS_DefaultDelete(array, &deleted, "length", false);
    EXPECT_EQ(Names("getOwnPropertyNames", array), "0 1 2");
    // An object without properties enumerates nothing, an empty array's store nothing either.
    EXPECT_EQ(Names("keys", JS_NewPlainObjectRaw()), "");
    EXPECT_EQ(Names("getOwnPropertyNames", Literal({})), "length");
}

TEST_F(ObjectFunctions, ForInYieldsShadowedNameOnce) {
    // Equal values too: the name is shadowed whatever the two cells hold.
    KQObjectBase* proto = Plain({{"p", 1, 7}, {"q", 2, 7}, {"hidden", 3, 6}});
    KQObjectBase* o = Plain({{"p", 1, 7}, {"own", 4, 7}});
    o->SetPrototype(proto);
    std::vector<std::string> names;
    // The iterator is opaque and belongs to the caller: begin creates it, next fills name until it
    // returns false, and end must be called once afterwards.
    void* it = g_JSForInHooks.begin(o);
    RValue name = Undef();
    while (g_JSForInHooks.next(it, &name)) names.push_back(Text(name));
    EXPECT_FALSE(g_JSForInHooks.next(it, &name));  // stays at its end
    g_JSForInHooks.end(it);
    RValue_Free(&name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"own", "p", "q"}));
}

TEST_F(ObjectFunctions, Descriptors) {
    // 5 is enumerable plus writable without configurable, which is what the joined text below
    // spells out: 5, true, true, false.
    KQObjectBase* o = Plain({{"a", 5, 5}});
    RValue absent = Call(object, "getOwnPropertyDescriptor", {Obj(o), Str("zz")});
    EXPECT_EQ(Dump(absent), "undefined");
    RValue d = Call(object, "getOwnPropertyDescriptor", {Obj(o), Str("a")});
    ASSERT_EQ(d.kind & kKindMask, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(PropText(d.pObj, "value") + PropText(d.pObj, "writable") + PropText(d.pObj, "enumerable") +
                  PropText(d.pObj, "configurable"),
              "5truetruefalse");
    // A missing name reads as undefined: no property of that name.
    RValue missing = Call(object, "getOwnPropertyDescriptor", {Obj(o)});
    EXPECT_EQ(Dump(missing), "undefined");

    // An accessor through defineProperty: the getter serves [[Get]].
    RValue defined = Call(object, "defineProperty",
                          {Obj(o), Str("g"), Obj(Descriptor({{"get", Fn(Getter, 0)}, {"enumerable", Bool(true)}}))});
    EXPECT_EQ(defined.pObj, o);
    EXPECT_EQ(PropText(o, "g"), "99");
    RValue gd = Call(object, "getOwnPropertyDescriptor", {Obj(o), Str("g")});
    // Reading the descriptor's get field gives the function itself, not the 99 it would return.
    // configurable wasn't in the request and so reads false.
    RValue get = Unset();
    JS_GetValue(gd.pObj, &get, "get");
    EXPECT_TRUE(RValue_IsFunctionObject(&get));
    EXPECT_EQ(PropText(gd.pObj, "enumerable") + PropText(gd.pObj, "configurable"), "truefalse");
}

TEST_F(ObjectFunctions, InvalidDescriptorsThrow) {
    struct Case {
        const char* what;
        // An initializer_list only refers to its elements. The arrays live as long as cases
        // because the braces fill the structs in place; assigning a list to this member later
        // would leave it dangling.
        std::initializer_list<std::pair<const char*, RValue>> fields;
    };
    const Case cases[] = {
        {"value and get", {{"value", Real(1)}, {"get", Fn(Getter, 0)}}},
        {"writable and set", {{"writable", Bool(true)}, {"set", Fn(Getter, 0)}}},
        {"numeric get", {{"get", Real(3)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KQObjectBase* o = JS_NewPlainObjectRaw();
        RValue_SetUndefined(&g_VMUnwindState.exception);
        Call(object, "defineProperty", {Obj(o), Str("x"), Obj(Descriptor(c.fields))});
        EXPECT_EQ(Thrown(), "TypeError: NoMessage");
        EXPECT_FALSE(JS_HasProperty(o, "x"));
    }
}

TEST_F(ObjectFunctions, CreateAndPrototypes) {
    // The null is built by hand as value, flags, kind. Given null, create makes an object with no
    // prototype at all.
    RValue bare = Call(object, "create", {RValue{{0}, 0, VALUE_NULL}});
    ASSERT_EQ(bare.kind & kKindMask, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(bare.pObj->m_prototype, nullptr);
    RValue_SetUndefined(&g_VMUnwindState.exception);
    RValue five = Call(object, "create", {Real(5)});
    EXPECT_EQ(Thrown(), "TypeError: NoMessage");
    EXPECT_EQ(Dump(five), "undefined");

    KQObjectBase* proto = Plain({{"p", 1, 7}});
    RValue child = Call(object, "create", {Obj(proto), Obj(Plain({{"c", 0, 7}}))});
    // The second argument's entries are descriptors: "c" was not one, so nothing was defined.
    EXPECT_EQ(Dump(child), "undefined");
    RValue made = Call(object, "create", {Obj(proto), Obj(Plain({}))});
    EXPECT_EQ(made.pObj->m_prototype, proto);
    RValue got = Call(object, "getPrototypeOf", {made});
    EXPECT_EQ(got.pObj, proto);
    RValue isProto = Call(proto, "isPrototypeOf", {made});
    EXPECT_EQ(Dump(isProto), "true");
    RValue notObject = Call(proto, "isPrototypeOf", {Real(5)});
    EXPECT_EQ(Dump(notObject), "0");  // the number 0, not false
}

TEST_F(ObjectFunctions, FreezeSealAndTheirTests) {
    KQObjectBase* o = Plain({{"a", 1, 7}});
    RValue frozen = Call(object, "isFrozen", {Obj(o)});
    EXPECT_EQ(Dump(frozen), "false");
    Call(object, "freeze", {Obj(o)});
    EXPECT_EQ(Dump(Call(object, "isFrozen", {Obj(o)})), "true");
    EXPECT_EQ(Dump(Call(object, "isSealed", {Obj(o)})), "true");
    EXPECT_EQ(Dump(Call(object, "isExtensible", {Obj(o)})), "false");
    RValue_SetUndefined(&g_VMUnwindState.exception);
    Call(object, "defineProperty", {Obj(o), Str("b"), Obj(Descriptor({{"value", Real(2)}}))});
    EXPECT_EQ(Thrown(), "TypeError: NoMessage");

    // Only enumerable properties count: a hidden writable one leaves the object frozen.
    KQObjectBase* hidden = Plain({{"b", 1, 4}});
    // preventExtensions only bars new properties, so b keeps its writable flag 4 and the frozen
    // verdict rests on b not being enumerable.
    Call(object, "preventExtensions", {Obj(hidden)});
    EXPECT_EQ(Dump(Call(object, "isFrozen", {Obj(hidden)})), "true");

    KQObjectBase* sealed = Plain({{"a", 1, 7}});
    Call(object, "seal", {Obj(sealed)});
    EXPECT_EQ(Dump(Call(object, "isSealed", {Obj(sealed)})), "true");
    EXPECT_EQ(Dump(Call(object, "isFrozen", {Obj(sealed)})), "false");  // still writable

    // A frozen array's elements are frozen too.
    KQObjectBase* array = Literal({Real(1)});
    Call(object, "freeze", {Obj(array)});
    // Only bit 1 is left: freezing removed configurable and writable from the element itself, not
    // just from the array's map.
    EXPECT_EQ(JS_ArrayElementStore(array)->m_slots[0].flags, uint32_t(kJSEnumerable));
}

TEST_F(ObjectFunctions, DefinePropertiesChecksTheSourceKind) {
    LineConsole console;
    // The console is a global pointer to a local object here, so it must be put back before the
    // test ends. The loop uses only EXPECT checks, since a failing ASSERT would return before the
    // restore.
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &console;
    struct Case {
        RValue props;
        const char* printed;
        const char* raised;
    };
    const Case cases[] = {
        {Real(5), "should be converting this to a Boolean or Number but they don't exist yet\n", ""},
        {Str("s"), "should be converting this to a String but they don't exist yet\n", ""},
        {Undef(), "", ""},
        {Bool(true), "", "unhandled type for F_JS_ToObject"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        console.text.clear();
        Raised().clear();
        RValue_SetUndefined(&g_VMUnwindState.exception);
        RValue props = c.props;
        Call(object, "defineProperties", {Obj(JS_NewPlainObjectRaw()), props});
        EXPECT_EQ(console.text, c.printed);
        EXPECT_EQ(Thrown(), "TypeError: NoMessage");
        // Besides the report of the exception nobody catches here.
        std::string raised;
        for (const std::string& r : Raised()) {
            // rfind with position 0 is a prefix test. Reports of the uncaught TypeError are
            // dropped and the rest joined, so an unexpected extra error also makes the comparison
            // fail.
            if (r.rfind("Unable to find a handler", 0) != 0) raised += r;
        }
        EXPECT_EQ(raised, c.raised);
    }
    g_DebugConsole = saved;

    // Valid descriptors are all defined; one bad one defines none of them.
    KQObjectBase* o = JS_NewPlainObjectRaw();
    KQObjectBase* good = JS_NewPlainObjectRaw();
    RValue d1 = Obj(Descriptor({{"value", Real(1)}, {"enumerable", Bool(true)}}));
    d1.flags = 7;
    JS_FindDefineHook(good)(good, "x", &d1, false);
    Call(object, "defineProperties", {Obj(o), Obj(good)});
    EXPECT_EQ(PropText(o, "x"), "1");
    // A number cannot serve as a descriptor. It makes the whole call fail, so x must be missing
    // from o2 even though its own entry is still valid.
    RValue bad = Real(3);
    bad.flags = 7;
    JS_FindDefineHook(good)(good, "y", &bad, false);
    KQObjectBase* o2 = JS_NewPlainObjectRaw();
    RValue_SetUndefined(&g_VMUnwindState.exception);
    Call(object, "defineProperties", {Obj(o2), Obj(good)});
    EXPECT_EQ(Thrown(), "TypeError: NoMessage");
    EXPECT_FALSE(JS_HasProperty(o2, "x"));
}

TEST_F(ObjectFunctions, PrototypeFunctions) {
    RValue arrayText = Call(Literal({Real(1)}), "toString");
    EXPECT_EQ(Text(arrayText), "1");  // through join
    RValue_Free(&arrayText);
    RValue toString = Unset();
    // The function is fetched from the prototype and called with a chosen this, because an array's
    // own toString would give the joined elements instead of the class name.
    JS_GetValue(g_JSObjectPrototype, &toString, "toString");
    RValue r = Undef();
    JS_Call(Literal({}), nullptr, &r, toString.pObj, 0, nullptr);
    EXPECT_EQ(Text(r), "[object Array]");
    RValue_Free(&r);
    JS_Call(g_JSObjectPrototype, nullptr, &r, toString.pObj, 0, nullptr);
    EXPECT_EQ(Text(r), "[object [[Object]]]");
    RValue_Free(&r);
    JS_Call(JS_NewPlainObjectRaw(), nullptr, &r, toString.pObj, 0, nullptr);
    EXPECT_EQ(Text(r), "[object Object]");
    RValue_Free(&r);

    KQObjectBase* o = Plain({{"e", 1, 7}, {"h", 2, 6}});
    EXPECT_EQ(Dump(Call(o, "hasOwnProperty", {Str("h")})), "true");
    EXPECT_EQ(Dump(Call(o, "hasOwnProperty", {Str("toString")})), "false");
    // This function answers with the numbers 1 and 0, where hasOwnProperty gives booleans.
    EXPECT_EQ(Dump(Call(o, "propertyIsEnumerable", {Str("e")})), "1");
    EXPECT_EQ(Dump(Call(o, "propertyIsEnumerable", {Str("h")})), "0");
    EXPECT_EQ(Dump(Call(o, "toLocaleString")), "'[object Object]'");
    RValue self = Call(o, "valueOf");
    EXPECT_EQ(self.pObj, o);
}

TEST_F(ObjectFunctions, MissingObjectArgumentsThrow) {
    for (const char* fn : {"getPrototypeOf", "getOwnPropertyDescriptor", "getOwnPropertyNames", "defineProperty",
                           "defineProperties", "seal", "freeze", "preventExtensions", "isSealed", "isFrozen",
                           "isExtensible", "keys"}) {
        SCOPED_TRACE(fn);
        // Each call is expected to throw the same text, so without this reset a function that
        // didn't throw would pass on the previous one's exception.
        RValue_SetUndefined(&g_VMUnwindState.exception);
        Call(object, fn);
        EXPECT_EQ(Thrown(), "TypeError: NoMessage");
    }
}

TEST_F(ObjectFunctions, ConstructorFunctionLengths) {
    // Each entry, the last included, ends in a comma and a space, because split only takes text
    // that is followed by that separator.
    const char* expected =
        "getPrototypeOf 1, getOwnPropertyDescriptor 2, getOwnPropertyNames 1, create 2, defineProperty 3, "
        "defineProperties 2, seal 1, freeze 1, preventExtensions 1, isSealed 1, isFrozen 1, isExtensible 1, keys 1, ";
    std::string got;
    RValue name = Undef();
    PropertyIterator it(object, 0);
    while (it.Next(&name)) {
        // length holds a number, so there is no function object behind it to read below.
        if (Text(name) == "length") continue;
        got += Text(name) + " ";
        RValue fn = Unset();
        JS_GetValue(object, &fn, Text(name).c_str());
        got += PropText(fn.pObj, "length") + ", ";
    }
    RValue_Free(&name);
    // Map order is the hash's: compare as sets of "name length" entries.
    auto split = [](std::string s) {
        std::vector<std::string> v;
        for (size_t at; (at = s.find(", ")) != std::string::npos; s.erase(0, at + 2)) v.push_back(s.substr(0, at));
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(split(got), split(expected));
    EXPECT_EQ(PropText(object, "length"), "1");
}
