// The Function prototype, Boolean and the error types' texts, the global functions and values,
// "qv" over fake engine tables, the per-instance accessors and "resource".
#include <cmath>
#include <limits>
#include <map>

#include "JSRuntimeSupport.h"
#include "runtime/Instance.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_GlobalFunctions.h"
#include "runtime/PropertyMap.h"

using namespace jsrt;

namespace {

// Shared setup and helpers for the tests below. The engine tables and resource kinds are emptied
// before the base SetUp runs, so fake rows from an earlier test cannot leak into the globals of
// the next one.
struct GlobalFunctions : RuntimeFixture {
    void SetUp() override {
        g_JSEngineTables = {};
        for (JSResourceKind& kind : g_JSResourceKinds) kind = {};
        RuntimeFixture::SetUp();
    }
    // Undoes what single tests change: the fake table callbacks and the mode flag that the
    // instance test switches on.
    void TearDown() override {
        g_JSEngineTables = {};
        g_RuntimeJSMode = false;
        RuntimeFixture::TearDown();
    }
    // A property of the global object or of another object, as a raw value (no getter call).
    static RValue* Cell(KQObjectBase* o, const char* name) { return o->GetPropertyRefByName(name); }
    // Gives null both for a missing name and for a cell that holds no object, so one ASSERT_NE
    // covers both cases.
    static KQObjectBase* Global(const char* name) {
        RValue* c = Cell(g_JSGlobalObject, name);
        return c && (c->kind & kKindMask) == VALUE_OBJECT ? c->pObj : nullptr;
    }
    // Reads through JS_GetValue and not the raw cell. The value starts unset, so a read that finds
    // nothing gives null.
    static KQObjectBase* Method(KQObjectBase* o, const char* name) {
        RValue v = Unset();
        JS_GetValue(o, &v, name);
        return (v.kind & kKindMask) == VALUE_OBJECT ? v.pObj : nullptr;
    }
    // Calls a function object; the result's text ("<not a string>" when it is none).
    static RValue Call(KQObjectBase* fn, KQObjectBase* self, std::vector<RValue> args) {
        RValue r = Undef();
        JS_Call(self, self, &r, fn, int(args.size()), args.empty() ? nullptr : args.data());
        // The arguments are released here, after the call. The vector holds bitwise copies of the
        // caller's values, so a Str passed in must not be read or freed by the caller afterwards;
        // a callee that keeps an argument needs its own reference.
        for (RValue& a : args) RValue_Free(&a);
        return r;
    }
    // The text of a result the test does not keep: read, then released.
    static std::string Text(RValue&& v) {
        // The qualified name is needed because the member overloads hide the global Text, and an
        // unqualified call would not reach it. Temporaries bind to this overload and are released;
        // named values bind to the const one and stay with the test.
        std::string text = ::Text(static_cast<const RValue&>(v));
        RValue_Free(&v);
        return text;
    }
    static std::string Text(const RValue& v) { return ::Text(v); }
    // Reals and bools keep their number in val, 32-bit integers in v32. Other kinds give a value
    // that no test expects, so a wrong kind fails the comparison.
    static double Number(const RValue& v) {
        switch (v.kind & kKindMask) {
            case VALUE_REAL:
                return v.val;
            case VALUE_INT32:
                return v.v32;
            case VALUE_BOOL:
                return v.val;
            default:
                return -12345;
        }
    }
};

// A native target that records what it was called with.
KQObjectBase* g_seenSelf = nullptr;
std::vector<std::string> g_seenArgs;
// Each argument is converted to text, so Real(5) is recorded as "5". The list is cleared first,
// which lets a test put in a marker such as "not called" and see from its survival that the target
// never ran.
void Record(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    g_seenSelf = JS_AsObject(self);
    g_seenArgs.clear();
    for (int i = 0; i < argc; ++i) {
        RValue s = Unset();
        JS_ToString(&s, &args[i]);
        g_seenArgs.push_back(Text(s));
        RValue_Free(&s);
    }
    RValue_SetReal(&result, argc);
}

// The comma is added only once there is some text, so no arguments and a single empty argument
// both give "".
std::string Joined() {
    std::string out;
    for (const std::string& s : g_seenArgs) out += (out.empty() ? "" : ",") + s;
    return out;
}

}  // namespace

TEST_F(GlobalFunctions, BindLengthBoundArgsAndCall) {
    KQObjectBase* bind = Method(g_JSFunctionPrototype, "bind");
    ASSERT_NE(bind, nullptr);
    CScriptRef* target = JS_CreateFunctionObject(Record, 3, false);
    KQObjectBase* receiver = JS_NewPlainObjectRaw();
    struct Row {
        int bound;
        double length;
    };
    // The length of a bound function is the target's declared length less the number of bound
    // arguments, but not below zero: 3 - 2 = 1, while 3 - 5 gives 0.
    for (Row row : {Row{0, 3}, Row{2, 1}, Row{3, 0}, Row{5, 0}}) {
        // The first argument of bind is the self, so the bound list holds one element fewer than
        // this vector.
        std::vector<RValue> args{Obj(receiver)};
        for (int i = 0; i < row.bound; ++i) args.push_back(Real(i + 1));
        RValue fn = Call(bind, target, args);
        ASSERT_EQ(fn.kind & kKindMask, uint32_t(VALUE_OBJECT)) << row.bound;
        EXPECT_EQ(Number(*Cell(fn.pObj, "length")), row.length) << row.bound;
        KQObjectBase* boundArgs = Cell(fn.pObj, "[[BoundArgs]]")->pObj;
        EXPECT_EQ(JS_ArrayElementStore(boundArgs)->m_slotCount, row.bound);
    }

    // bind(o, 5): one bound argument; a call runs the target with o as self and 5 first.
    RValue fn = Call(bind, target, {Obj(receiver), Real(5)});
    // The elements of the bound list are slots of the array's separate element store, not of the
    // array object itself.
    KQObjectBase* store = JS_ArrayElementStore(Cell(fn.pObj, "[[BoundArgs]]")->pObj);
    ASSERT_EQ(store->m_slotCount, 1);
    EXPECT_EQ(store->m_slots[0].val, 5);
    EXPECT_EQ(store->m_slots[0].flags, kJSConfigurable | kJSWritable);
    // The global object is passed as self here, and the target must still see the receiver: the
    // bound self wins over the one of the call.
    RValue r = Call(fn.pObj, g_JSGlobalObject, {Str("x")});
    EXPECT_EQ(g_seenSelf, receiver);
    EXPECT_EQ(Joined(), "5,x");
    // Binding again keeps the inner self and puts the inner arguments first.
    KQObjectBase* other = JS_NewPlainObjectRaw();
    RValue twice = Call(bind, fn.pObj, {Obj(other), Str("y")});
    // Call released its "y" when bind returned, so "y" can only appear here if the bound function
    // holds its own reference. The order is inner bound, outer bound, then call arguments: 5, y,
    // z.
    Call(twice.pObj, nullptr, {Str("z")});
    EXPECT_EQ(g_seenSelf, receiver);
    EXPECT_EQ(Joined(), "5,y,z");

    // "caller" and "arguments" throw.
    for (const char* guarded : {"caller", "arguments"}) {
        Raised().clear();
        RValue v = Unset();
        // JS_GetValue runs the getter, which is what throws. The flags are then read from the raw
        // cell, which does not trigger it.
        JS_GetValue(fn.pObj, &v, guarded);
        EXPECT_EQ(Thrown(), "TypeError: NoMessage") << guarded;
        EXPECT_EQ(Cell(fn.pObj, guarded)->flags, 0u);
    }
    // A non-function self: nothing bound, nothing called.
    Raised().clear();
    RValue none = Call(bind, JS_NewPlainObjectRaw(), {Undef()});
    EXPECT_EQ(Thrown(), "TypeError: Using Function.prototype.bind on a non-callable object");
    EXPECT_EQ(none.kind & kKindMask, uint32_t(VALUE_UNDEFINED));
    RValue_Free(&r);
}

TEST_F(GlobalFunctions, ApplyArgumentLists) {
    KQObjectBase* apply = Method(g_JSFunctionPrototype, "apply");
    CScriptRef* target = JS_CreateFunctionObject(Record, 0, false);
    KQObjectBase* self = JS_NewPlainObjectRaw();

    // An argument list need not be an array: a plain object with "length" and numbered properties
    // will do.
    KQObjectBase* list = JS_NewPlainObjectRaw();
    list->AddReal("length", 2, 7);
    list->AddString("0", "a", 7);
    list->AddString("1", "b", 7);
    KQObjectBase* textLength = JS_NewPlainObjectRaw();
    // The length is converted to a number, so the text "1" yields one argument.
    textLength->AddString("length", "1", 7);
    textLength->AddString("0", "t", 7);
    KQObjectBase* noLength = JS_NewPlainObjectRaw();
    // Without a "length" the list counts as empty, even though it has an element "0".
    noLength->AddString("0", "ignored", 7);
    struct Row {
        RValue list;
        const char* args;
    };
    // Undefined and null also stand for an empty list, and the target still runs.
    for (Row row : {Row{Obj(list), "a,b"}, Row{Obj(textLength), "t"}, Row{Obj(noLength), ""},
                    Row{Undef(), ""}, Row{RValue{{0}, 0, VALUE_NULL}, ""}}) {
        // The marker separates two outcomes that could look alike: if the target were not called,
        // Joined would give "unset" instead of "".
        g_seenArgs = {"unset"};
        Call(apply, target, {Obj(self), row.list});
        EXPECT_EQ(Joined(), row.args);
        EXPECT_EQ(g_seenSelf, self);
    }
    g_seenArgs = {"unset"};
    Call(apply, target, {Obj(self)});
    EXPECT_EQ(Joined(), "");

    // A script array, a number and a text are not argument lists.
    RValue array{};
    array.kind = VALUE_ARRAY;
    for (RValue bad : {array, Real(3), Str("ab")}) {
        Raised().clear();
        g_seenArgs = {"not called"};
        Call(apply, target, {Obj(self), bad});
        EXPECT_EQ(Thrown(), "TypeError: Second argument to Function.prototype.apply is not an object");
        // The list is checked before the target is called, so the marker is still there after the
        // error.
        EXPECT_EQ(Joined(), "not called");
    }
}

TEST_F(GlobalFunctions, CallToStringAndTheConstructor) {
    KQObjectBase* call = Method(g_JSFunctionPrototype, "call");
    CScriptRef* target = JS_CreateFunctionObject(Record, 0, false);
    // A null self is replaced by the global object, and the remaining arguments move up by one:
    // the target sees 1 and "two".
    Call(call, target, {RValue{{0}, 0, VALUE_NULL}, Real(1), Str("two")});
    EXPECT_EQ(g_seenSelf, g_JSGlobalObject);
    EXPECT_EQ(Joined(), "1,two");
    Call(call, target, {});
    EXPECT_EQ(g_seenSelf, g_JSGlobalObject);
    Raised().clear();
    g_seenArgs = {"not called"};
    Call(call, JS_NewPlainObjectRaw(), {Undef()});
    EXPECT_EQ(Thrown(), "TypeError: Using Function.prototype.call on a non-callable object");

    KQObjectBase* toString = Method(g_JSFunctionPrototype, "toString");
    g_JSEngineTables.scriptName = [](CScript*) { return "foo"; };
    CScriptRef* script = JS_CreateFunctionObject(nullptr, 0, false);
    // The fake scriptName above ignores its argument, so the address of an unrelated object serves
    // as a non-null script pointer and is not read by it.
    script->m_script = reinterpret_cast<CScript*>(&g_seenArgs);
    EXPECT_EQ(Text(Call(toString, script, {})), "function foo() {}");
    // A native function prints its address, which differs between runs, so only the start of the
    // text is compared. rfind with position 0 matches at the beginning only.
    EXPECT_EQ(Text(Call(toString, target, {})).rfind("function 0x", 0), 0u);
    Raised().clear();
    Call(toString, g_JSFunctionPrototype, {});  // class "[[Function]]"
    EXPECT_EQ(Thrown(), "TypeError: NoMessage");

    KQObjectBase* function = Global("Function");
    ASSERT_NE(function, nullptr);
    // The constructor and the prototype are linked both ways: by the "constructor" property in one
    // direction and by internal slot 0 in the other.
    EXPECT_EQ(Cell(g_JSFunctionPrototype, "constructor")->pObj, function);
    EXPECT_EQ(JS_FindInternal(function, 0)->pObj, g_JSFunctionPrototype);
    // Source text given to Function is not compiled: both the call and the construct form leave
    // the result undefined.
    EXPECT_EQ(Call(function, nullptr, {Str("return 1")}).kind & kKindMask, uint32_t(VALUE_UNDEFINED));
    RValue made = Undef();
    RValue arg = Str("x");
    reinterpret_cast<JSConstructHook>(static_cast<CScriptRef*>(function)->m_construct)(&made, function,
                                                                                       nullptr, 1, &arg);
    EXPECT_EQ(made.kind & kKindMask, uint32_t(VALUE_UNDEFINED));
    RValue_Free(&arg);
    EXPECT_EQ(g_JSFunctionPrototype->m_prototype, g_JSObjectPrototype);
    EXPECT_STREQ(g_JSFunctionPrototype->ClassName(), "[[Function]]");
}

TEST_F(GlobalFunctions, BooleanCallConstructAndTexts) {
    KQObjectBase* boolean = Global("Boolean");
    ASSERT_NE(boolean, nullptr);
    struct Row {
        std::vector<RValue> args;
        bool value;
    };
    // Missing arguments, NaN, the empty text and 0 are false. Text is judged by whether it is
    // empty and not by what it says, so "false" is true; so are any object and -1.
    for (Row& row : std::vector<Row>{{{}, false},
                                     {{Real(NAN)}, false},
                                     {{Str("")}, false},
                                     {{Real(0)}, false},
                                     {{Str("false")}, true},
                                     {{Real(-1)}, true},
                                     {{Obj(JS_NewPlainObjectRaw())}, true}}) {
        RValue r = Call(boolean, nullptr, row.args);
        EXPECT_EQ(r.kind & kKindMask, uint32_t(VALUE_BOOL));
        EXPECT_EQ(r.val != 0, row.value);
    }
    RValue f = RValue{{0}, 0, VALUE_BOOL};
    RValue made = Undef();
    // Construction gives a wrapper object, whereas the plain calls above give a bare bool.
    reinterpret_cast<JSConstructHook>(static_cast<CScriptRef*>(boolean)->m_construct)(&made, boolean, nullptr,
                                                                                      1, &f);
    ASSERT_EQ(made.kind & kKindMask, uint32_t(VALUE_OBJECT));
    EXPECT_STREQ(made.pObj->ClassName(), "Boolean");
    EXPECT_EQ(made.pObj->m_prototype, g_JSBooleanPrototype);
    EXPECT_EQ(Text(Call(Method(made.pObj, "toString"), made.pObj, {})), "false");
    RValue back = *JS_FindInternal(made.pObj, 0);
    EXPECT_EQ(Cell(back.pObj, "constructor")->pObj, made.pObj);
    // A bool becomes a Boolean object.
    RValue t = RValue{{0}, 0, VALUE_BOOL};
    t.val = 1;
    RValue wrapped = Undef();
    ASSERT_EQ(F_JS_ToObject(&wrapped, &t), JS_DONE);
    RValue v = Call(Method(wrapped.pObj, "valueOf"), wrapped.pObj, {});
    EXPECT_EQ(v.kind & kKindMask, uint32_t(VALUE_BOOL));
    EXPECT_EQ(v.val, 1.0);

    // The prototype passes the Boolean class check itself and holds false.
    EXPECT_EQ(Text(Call(Method(g_JSBooleanPrototype, "toString"), g_JSBooleanPrototype, {})), "false");
    KQObjectBase* noCell = JS_NewPlainObjectRaw();
    // The class name alone gets past the check. With no stored value behind it, toString falls
    // back to "unknown-bool" instead of throwing.
    noCell->SetClassName("Boolean");
    EXPECT_EQ(Text(Call(Method(g_JSBooleanPrototype, "toString"), noCell, {})), "unknown-bool");
    struct Bad {
        const char* method;
        const char* message;
    };
    for (Bad bad : {Bad{"toString", "TypeError: Boolean.toString : object is not a Boolean"},
                    Bad{"valueOf", "TypeError: Boolean.valueOf : object is not a Boolean"}}) {
        Raised().clear();
        Call(Method(g_JSBooleanPrototype, bad.method), JS_NewPlainObjectRaw(), {});
        EXPECT_EQ(Thrown(), bad.message);
    }
}

TEST_F(GlobalFunctions, ErrorConstructorsAndTheirTexts) {
    KQObjectBase* typeError = Global("TypeError");
    RValue err = Call(typeError, nullptr, {Str("x")});
    ASSERT_EQ(err.kind & kKindMask, uint32_t(VALUE_OBJECT));
    EXPECT_STREQ(err.pObj->ClassName(), "Error");
    EXPECT_EQ(PropText(err.pObj, "name"), "TypeError");
    EXPECT_EQ(PropText(err.pObj, "message"), "x");
    EXPECT_NE(Cell(err.pObj, "callstack"), nullptr);
    KQObjectBase* toString = Method(err.pObj, "toString");
    EXPECT_EQ(Text(Call(toString, err.pObj, {})), "TypeError: x");
    // AddString on an existing name replaces its value, so the same error object can serve for
    // each combination of name and message.
    err.pObj->AddString("message", "", 0);
    EXPECT_EQ(Text(Call(toString, err.pObj, {})), "TypeError");
    err.pObj->AddString("message", "only", 0);
    err.pObj->AddString("name", "", 0);
    EXPECT_EQ(Text(Call(toString, err.pObj, {})), "only");
    Raised().clear();
    Call(toString, g_JSTypeErrorPrototype, {});
    EXPECT_EQ(Thrown(), "TypeError: NoMessage");
}

TEST_F(GlobalFunctions, ParseIntAndParseFloat) {
    KQObjectBase* parseInt = Global("parseInt");
    // parseFloat reads the longest leading number and ignores the rest: "3.5e2abc" gives 350. It
    // also takes hexadecimal, "0x10" being 16, and keeps very small values such as 1e-320.
    // Overflow in "1e400" gives NaN, while the word "Infinity" gives infinity.
    KQObjectBase* parseFloat = Global("parseFloat");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        KQObjectBase* fn;
        std::vector<RValue> args;
        double expected;
    };
    // For parseInt the sign comes before the 0x prefix, so "-0x1A" is -26, and a prefix without
    // digits is NaN. Radix 0 or NaN means the default: "ff" then has no decimal digit and gives
    // NaN. Radix 1 and 37 are out of range. A radix is cut to 32 bits first: 4294967306 is 2^32 +
    // 10, so it acts as 10. With radix 8 there is no prefix, and "0x1f" stops at the x with 0.
    std::vector<Row> rows{
        {parseInt, {Str("  -0x1A")}, -26},
        {parseInt, {Str("0x")}, nan},
        {parseInt, {Str("12px")}, 12},
        {parseInt, {Str("z"), Real(36)}, 35},
        {parseInt, {Str("Z"), Real(36)}, 35},
        {parseInt, {Str("10"), Real(1)}, nan},
        {parseInt, {Str("10"), Real(37)}, nan},
        {parseInt, {Str("10"), Real(0)}, 10},
        {parseInt, {Str("08")}, 8},
        {parseInt, {Str("2147483648")}, -2147483648.0},
        {parseInt, {Str("\v5")}, nan},
        {parseInt, {Str("\t\n\f\r 7")}, 7},
        {parseInt, {Str("0x1f"), Real(16)}, 31},
        {parseInt, {Str("0x1f"), Real(8)}, 0},
        {parseInt, {Str("ff"), Real(NAN)}, nan},
        {parseInt, {Str("+12"), Real(4294967306.0)}, 12},
        {parseInt, {Real(-7.9)}, -7},
        {parseInt, {}, nan},
        {parseFloat, {Str("3.5e2abc")}, 350},
        {parseFloat, {Str("Infinity")}, inf},
        {parseFloat, {Str("-Infinity")}, -inf},
        {parseFloat, {Str("1e400")}, nan},
        {parseFloat, {Str("0x10")}, 16},
        {parseFloat, {Str("abc")}, nan},
        {parseFloat, {Str("  .5")}, 0.5},
        {parseFloat, {Str("\v1")}, nan},
        {parseFloat, {Str("1e-320")}, 1e-320},
        {parseFloat, {}, nan},
    };
    for (Row& row : rows) {
        // The label is taken before the call, because Call releases the argument's text.
        const std::string what = row.args.empty() ? "<none>" : Text(row.args[0]);
        RValue r = Call(row.fn, nullptr, row.args);
        ASSERT_EQ(r.kind & kKindMask, uint32_t(VALUE_REAL)) << what;
        // NaN is unequal to itself, so EXPECT_EQ could not check these rows.
        if (std::isnan(row.expected))
            EXPECT_TRUE(std::isnan(r.val)) << what;
        else
            EXPECT_EQ(r.val, row.expected) << what;
    }
    // The decimal point is the "C" locale's whatever the process locale.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // The pointer from setlocale may be overwritten by the next setlocale call, so the name is
    // copied before the locale changes.
    std::string saved = before ? before : "C";
    // setlocale returns null where this locale is not installed, and the check is then skipped.
    // German uses a decimal comma, so a parser that follows the locale would stop at the point and
    // give 2 for "2.5".
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(Call(parseFloat, nullptr, {Str("2.5")}).val, 2.5);
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
}

TEST_F(GlobalFunctions, NumberTestsGlobalValuesAndUnimplemented) {
    struct Row {
        const char* fn;
        RValue arg;
        bool expected;
    };
    for (Row row : {Row{"isNaN", Str("abc"), true}, Row{"isNaN", Str("12"), false},
                    Row{"isNaN", Undef(), true}, Row{"isFinite", Str("12"), true},
                    Row{"isFinite", Real(INFINITY), false}, Row{"isFinite", Str("x"), false}}) {
        RValue r = Call(Global(row.fn), nullptr, {row.arg});
        EXPECT_EQ(r.kind & kKindMask, uint32_t(VALUE_BOOL)) << row.fn;
        EXPECT_EQ(r.val != 0, row.expected) << row.fn;
    }
    // A missing argument counts as undefined, which converts to NaN.
    EXPECT_EQ(Call(Global("isNaN"), nullptr, {}).val, 1.0);

    // None can be changed, defined over or deleted ("undefined" too, although a cell holding
    // undefined elsewhere counts as no property when defined over, whatever its flags).
    for (const char* name : {"undefined", "NaN", "Infinity"}) {
        RValue before = *Cell(g_JSGlobalObject, name);
        EXPECT_EQ(before.flags, 0u) << name;
        RValue deleted = Undef();
        JS_DefaultDelete(g_JSGlobalObject, &deleted, name, false);
        EXPECT_EQ(deleted.val, 0.0) << name;
        RValue five = Real(5);
        EXPECT_EQ(JS_PutValue(g_JSGlobalObject, &five, name, false), JS_FAILED) << name;
        // The new definition asks for all three attributes as well as a new value, and the cell
        // must keep both its value and its flags of 0.
        five.flags = kJSWritable | kJSEnumerable | kJSConfigurable;
        EXPECT_EQ(JS_DefaultDefineOwnProperty(g_JSGlobalObject, name, &five, false), 0) << name;
        RValue* after = Cell(g_JSGlobalObject, name);
        EXPECT_EQ(after->kind, before.kind) << name;
        // The raw bits are compared, since NaN would not equal itself as a double.
        EXPECT_EQ(after->v64, before.v64) << name;
        EXPECT_EQ(after->flags, 0u) << name;
    }
    uint64_t nanBits = Cell(g_JSGlobalObject, "NaN")->v64;
    EXPECT_EQ(nanBits, 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(Cell(g_JSGlobalObject, "global")->pObj, g_JSGlobalObject);

    // These four names exist and can be looked up; it is the call that throws.
    for (const char* name : {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"}) {
        Raised().clear();
        Call(Global(name), nullptr, {Str("a")});
        EXPECT_EQ(Thrown(), "ReferenceError: unimplemented function") << name;
    }

    struct Space {
        uint32_t cp;
        bool white;
    };
    // 0x110000 lies just past the last Unicode code point, 0x10FFFF, and must simply give false.
    // 0x85 is not white space in ECMAScript, unlike in Unicode.
    for (Space s : {Space{11, true}, Space{0xA0, true}, Space{0x2028, true}, Space{0x3000, true},
                    Space{0x85, false}, Space{'a', false}, Space{0x1680, true}, Space{0xFEFF, true},
                    Space{0x0903, true}, Space{0x4E00, false}, Space{0x110000, false}}) {
        EXPECT_EQ(JS_IsWhiteSpace(s.cp), s.white) << std::hex << s.cp;
    }
    EXPECT_TRUE(Double_IsNaNOrInf(NAN));
    EXPECT_TRUE(Double_IsNaNOrInf(-INFINITY));
    EXPECT_FALSE(Double_IsNaNOrInf(1e308));
    // A digit must be below the radix, and letters count in either case: Z is 35 and fits radix
    // 36, 8 does not fit radix 8, and radix 0 has no digits.
    EXPECT_TRUE(JS_IsRadixDigit('Z', 36));
    EXPECT_FALSE(JS_IsRadixDigit('8', 8));
    EXPECT_FALSE(JS_IsRadixDigit('0', 0));
}

namespace {
double g_score = 10;
// Both kinds of accessor share one signature. Those for score ignore the instance, so they work
// without one; those for x use it unchecked and need a real instance.
bool ScoreGet(CInstance*, int32_t, RValue* v) {
    RValue_SetReal(v, g_score);
    return true;
}
bool ScoreSet(CInstance*, int32_t, const RValue* v) {
    g_score = v->val;
    return true;
}
bool XGet(CInstance* self, int32_t, RValue* v) {
    RValue_SetReal(v, self->m_x);
    return true;
}
bool XSet(CInstance* self, int32_t, const RValue* v) {
    self->m_x = float(v->val);
    return true;
}
// Does nothing: the test compares only its address, to show that the table's handler reaches the
// function object.
void Handler(RValue&, CInstance*, CInstance*, int, RValue*) {}
}  // namespace

TEST_F(GlobalFunctions, QvHoldsBuiltinsConstantsAndGlobalVariables) {
    g_score = 10;  // the setter below changes it (a repeated run starts over)
    // The fake tables are read by index from 0 until the callback returns false, and the outputs
    // are written only when it returns true.
    g_JSEngineTables.builtinFunctionAt = [](int32_t i, const char** name, BuiltinHandler* h, int32_t* argc) {
        static const std::pair<const char*, int32_t> rows[] = {{"show_debug_message", 1}, {"choose", -1}};
        if (i >= 2) return false;
        *name = rows[i].first;
        *argc = rows[i].second;
        *h = Handler;
        return true;
    };
    g_JSEngineTables.constantAt = [](int32_t i, const char** name, const RValue** value) {
        // Only the address of a value is handed out, so the values are static and outlive the
        // call.
        static const RValue one = {{0}, 0, VALUE_REAL}, other = {{0}, 0, VALUE_REAL};
        if (i >= 2) return false;
        *name = i == 0 ? "c_white" : "global";
        *value = i == 0 ? &one : &other;
        return true;
    };
    g_JSEngineTables.builtinVariableAt = [](int32_t i, const char** name, JSCppBuiltinGetter* g,
                                            JSCppBuiltinSetter* s) {
        if (i >= 2) return false;
        *name = i == 0 ? "x" : "score";
        *g = i == 0 ? XGet : ScoreGet;
        *s = i == 0 ? XSet : ScoreSet;
        return true;
    };
    // The fake tables were installed after SetUp, so the globals are dropped and built again to
    // take them in.
    JS_ResetGlobals();
    JS_InitGlobals();
    KQObjectBase* qv = Global("qv");
    ASSERT_NE(qv, nullptr);
    EXPECT_EQ(Cell(g_JSGlobalObject, "qv")->flags, kJSEnumerable);
    EXPECT_EQ(g_JSGlobalObject->OuterScope(), qv);
    EXPECT_NE(qv->m_slotCount, 0);
    EXPECT_EQ(Number(*Cell(Method(qv, "show_debug_message"), "length")), 1);
    // The argument count is copied into "length" as it stands, even when it is negative.
    EXPECT_EQ(Number(*Cell(Method(qv, "choose"), "length")), -1);
    EXPECT_EQ(static_cast<CScriptRef*>(Method(qv, "choose"))->m_nativeFunction, Handler);
    EXPECT_NE(Cell(qv, "c_white"), nullptr);
    // The constant table has a row named "global", but it must not become a usable constant in qv.
    EXPECT_EQ(qv->GetPropertyRefByName("global")->kind, uint32_t(VALUE_UNSET));
    EXPECT_EQ(PropText(qv, "score"), "10");
    RValue seven = Real(7);
    // The write goes through the setter to g_score, and no separate copy of the value is changed.
    JS_PutValue(qv, &seven, "score", true);
    EXPECT_EQ(g_score, 7);
    RValue* x = qv->GetPropertyRefByName("x");
    // Either no cell or an unset one will do. Reading x needs an instance, so qv must not offer
    // it.
    EXPECT_TRUE(!x || x->kind == VALUE_UNSET);

    // Instances get the per-instance ones only.
    g_RuntimeJSMode = true;
    auto* inst = new CInstance(4, 5, 100001, 0, false);
    EXPECT_EQ(PropText(inst, "x"), "4");
    RValue nine = Real(9);
    JS_PutValue(inst, &nine, "x", true);
    // The assignment reaches the instance's own float field through XSet; 9 is exact as a float.
    EXPECT_EQ(inst->m_x, 9.0f);
    EXPECT_EQ(Cell(inst, "x")->flags, kJSEnumerable);
    RValue* score = inst->GetPropertyRefByName("score");
    EXPECT_TRUE(!score || score->kind == VALUE_UNSET);
    // "room" is not in the fake variable table, so this answer does not come from that table. The
    // match is case-sensitive, as "Room" shows.
    EXPECT_TRUE(JS_IsGlobalBuiltinVariableName("room"));
    EXPECT_TRUE(JS_IsGlobalBuiltinVariableName("view_yview"));
    EXPECT_FALSE(JS_IsGlobalBuiltinVariableName("image_index"));
    EXPECT_FALSE(JS_IsGlobalBuiltinVariableName("Room"));
}

namespace {
std::map<int32_t, std::string> g_sprites, g_rooms, g_shaders;
// The map is a template argument because the callbacks are plain function pointers and cannot
// capture it. Each map thus gets its own functions and its own s_count; a second call for the same
// map changes the count of the first.
template <std::map<int32_t, std::string>* Table>
JSResourceKind KindOver(int32_t count) {
    static int32_t s_count;
    s_count = count;
    // The count is a bound on the indices and not the number of assets. Within it there may be
    // gaps, so the existence callback must be asked before the name: at() throws for a missing
    // index.
    return {[] { return s_count; }, [](int32_t i) { return Table->count(i) != 0; },
            [](int32_t i) { return Table->at(i).c_str(); }};
}
}  // namespace

TEST_F(GlobalFunctions, ResourceNamesEveryAssetWithLaterKindsWinning) {
    g_sprites = {{0, "spr_a"}, {3, "spr_player"}, {4, "title"}};  // 1 and 2 deleted
    g_rooms = {{0, "rm_start"}, {1, "title"}};
    g_shaders = {};
    // The highest sprite index is 4, so the count is 5 although only three sprites exist.
    g_JSResourceKinds[JS_RESOURCE_SPRITES] = KindOver<&g_sprites>(5);
    g_JSResourceKinds[JS_RESOURCE_ROOMS] = KindOver<&g_rooms>(2);
    g_JSResourceKinds[JS_RESOURCE_SHADERS] = KindOver<&g_shaders>(0);
    JS_CreateResourceObject();
    KQObjectBase* resource = Global("resource");
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->m_prototype, g_JSObjectPrototype);
    EXPECT_EQ(PropText(resource, "spr_player"), "3");
    EXPECT_EQ(Cell(resource, "spr_player")->flags, kJSEnumerable);
    // "title" is sprite 4 and also room 1. Rooms are entered after sprites, so the room's index
    // replaces the sprite's.
    EXPECT_EQ(PropText(resource, "title"), "1");
    EXPECT_EQ(PropText(resource, "rm_start"), "0");
    // Five assets give four names, as the shared "title" is held once.
    EXPECT_EQ(resource->m_propertyMap->Count(), 4u);

    g_shaders = {{2, "title"}};
    g_JSResourceKinds[JS_RESOURCE_SHADERS] = KindOver<&g_shaders>(3);
    JS_CreateResourceObject();
    // The object is looked up again after the rebuild, as the earlier pointer need not be the
    // current one. Shaders come after rooms, so "title" is now 2.
    EXPECT_EQ(PropText(Global("resource"), "title"), "2");
}
