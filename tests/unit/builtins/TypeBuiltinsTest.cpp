// The value-kind family through the builtin table: predicates, kind names, conversions, method
// values made from scripts and builtins (also from assembled code that binds and calls one), and
// weak references before and after the collector has run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "runtime/GC.h"
#include "runtime/GCTestSupport.h"
#include "runtime/Instance.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/Object.h"
#include "vm/ProgramFile.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Variables.h"
#include "builtins/RegistrationCheck.h"

namespace {

// Searches from the highest id down, so when a name has been registered twice the later
// registration answers. Gives -1 for a name that is not in the table.
int32_t BuiltinId(const char* name) {
    for (int32_t id = BuiltinFunctionCount() - 1; id >= 0; --id)
        if (std::strcmp(BuiltinFunctionName(id), name) == 0) return id;
    return -1;
}

// GetBuiltinRecord fills three outputs together; the record and the argument count are dropped
// here and the handler is kept.
BuiltinHandler HandlerOf(int32_t id) {
    BuiltinFunctionRecord* record = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t count = 0;
    GetBuiltinRecord(id, &record, &handler, &count);
    return handler;
}

// Calls a builtin by name; the arguments are the caller's and stay alive.
RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr, CInstance* other = nullptr) {
    const int32_t id = BuiltinId(name);
    // A non-fatal check, because this function returns a value and ASSERT macros need a void
    // function. The early return below then keeps id -1 from reaching the handler lookup.
    EXPECT_GE(id, 0) << name;
    RValue result = Value(VALUE_UNDEFINED);
    if (id < 0) return result;
    CurrentBuiltinName = BuiltinFunctionName(id);
    // The handler writes into a result that starts as undefined, so one that sets nothing reads as
    // undefined. An empty argument list is passed as count 0 with a null pointer.
    HandlerOf(id)(result, self, other, int(args.size()), args.empty() ? nullptr : args.data());
    CurrentBuiltinName = "";
    return result;
}

// A string without a reference or text reads as empty. Another kind turns into its kind name in
// angle brackets, so a failed comparison shows what came back instead of a string.
std::string Text(const RValue& v) {
    if (RValue_Kind(&v) == VALUE_STRING) return v.pRefString && v.pRefString->Text() ? v.pRefString->Text() : "";
    return std::string("<") + KindName(&v) + ">";
}

// Wraps a bare object pointer. A null pointer is allowed and gives an object value with nothing
// behind it.
RValue Object(KQObjectBase* obj) {
    RValue v = Value(VALUE_OBJECT);
    v.pObj = obj;
    return v;
}

// An empty list still allocates an array, of length 0. That differs from Value(VALUE_ARRAY), which
// has the array kind without an array made for it.
RValue Array(std::vector<RValue> items) {
    auto* array = new RefDynamicArrayOfRValue(int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) array->m_items[i] = items[i];
    RValue v = Value(VALUE_ARRAY);
    v.pRefArray = array;
    return v;
}

// InitStructValue turns the undefined value into a struct in place; the class name set afterwards
// is what instanceof reads.
RValue PlainStruct(const char* className) {
    RValue v = Value(VALUE_UNDEFINED);
    InitStructValue(&v);
    v.pObj->SetClassName(className);
    return v;
}

// The -999 for other kinds makes a bool or undefined result fail a comparison with 0 or 1 instead
// of being converted quietly.
double Number(const RValue& v) { return RValue_Kind(&v) == VALUE_REAL ? v.val : -999; }
// KindOf and AsBool take references, so the temporary result of a call can be checked directly,
// where RValue_Kind and RValueToBool need an address.
uint32_t KindOf(const RValue& v) { return RValue_Kind(&v); }
bool AsBool(const RValue& v) { return RValueToBool(&v); }

}  // namespace

// Runs the type builtins with a global object and two registered instances of object 3, 100005 as
// self and 100006 as other. Tests that need scripts call Build first; its scripts get the ids
// 100000, 100001 and so on in list order.
class TypeBuiltinsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        g_InstanceIterHost = {nullptr, nullptr, nullptr};
        // Emptied first so that instance ids and object 3 can resolve only to the two instances
        // added below.
        InstanceRegistry_Clear();
        // The global object is created and handed to the collector before JS_InitGlobals; TearDown
        // undoes the two in the opposite order.
        m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCSetGlobalObject(m_global);
        JS_InitGlobals();
        g_RuntimeJSMode = false;  // no top-level script runs at preparation
        m_self = new CInstance(0, 0, 100005, 3, false);
        m_other = new CInstance(0, 0, 100006, 3, false);
        InstanceRegistry_Add(m_self);
        InstanceRegistry_Add(m_other);
        Builtins_RegisterType();
    }
    // Kept strings are released first, before the scripts, the registry and the globals are taken
    // down.
    void TearDown() override {
        for (RValue& v : m_kept) RValue_Free(&v);
        m_kept.clear();
        Script_Free();
        InstanceRegistry_Clear();
        JS_ResetGlobals();
        GCSetGlobalObject(nullptr);
        // The NaN and infinity test ends with suppression switched on, so it is reset here to keep
        // errors visible to later tests.
        ErrorSuppression = false;
        ProgramTest::TearDown();
    }
    // Scripts 0.. run code entries 0..; `constructorMark` sets bit 31 of a script's code-index word.
    struct Script {
        std::string name;
        std::string code;
        bool constructorMark = false;
    };
    // Script i gets its own code block and code entry i, so script index and code index are equal.
    // With the constructor mark, script 1 stores 0x80000001: index 1 in the low bits and bit 31
    // set.
    void Build(const std::vector<Script>& scripts) {
        ProgramSpec program;
        for (size_t i = 0; i < scripts.size(); ++i) {
            program.asmBlocks[scripts[i].name] = scripts[i].code;
            program.entries.push_back({scripts[i].name, scripts[i].name, 0, 4, 0, 0});
            program.scripts.push_back({scripts[i].name, uint32_t(i) | (scripts[i].constructorMark ? 0x80000000u : 0u)});
        }
        // Clears the code table before loading, so that the new program's entries are numbered
        // from 0.
        Code_FreeTable();
        LoadProgram(BuildProgram(program));
        ASSERT_TRUE(Script_PrepareTables());
    }
    // Runs a script by name on the two instances without arguments. The result starts as
    // undefined, which is what a script that returns nothing would leave if the call does not
    // write it.
    RValue Perform(const char* name) {
        RValue result = Value(VALUE_UNDEFINED);
        Script_Perform(Script_Find(name), m_self, m_other, 0, &result, nullptr);
        return result;
    }
    // For calls where the target matters: -1 and -2 resolve through the self and other passed
    // here, which plain Call leaves null by default.
    RValue CallHere(const char* name, std::vector<RValue> args) { return Call(name, std::move(args), m_self, m_other); }
    // Gives the property's own cell, so a test can set a variable before a script runs and read it
    // afterwards.
    RValue* Cell(KQObjectBase* obj, const char* name) { return obj->GetPropertyRef(VariableIdMake(name)); }
    // The test owns the strings it builds and the string results it gets back; the calls only
    // borrow them. Each is kept here once, however many calls it goes to, and released at the end.
    RValue Keep(RValue v) {
        m_kept.push_back(v);
        return v;
    }

    KQObjectBase* m_global = nullptr;
    // Instance 100005, the one target -1 names in CallHere.
    CInstance* m_self = nullptr;
    // Instance 100006, the one target -2 names in CallHere.
    CInstance* m_other = nullptr;
    std::vector<RValue> m_kept;
};

// The second number is the declared argument count; -1 marks weak_ref_any_alive as variadic, since
// it accepts one to three arguments.
TEST_F(TypeBuiltinsTest, EveryNameIsRegisteredOnceWithItsCount) {
    const std::vector<std::pair<const char*, int32_t>> expected = {
        {"is_real", 1},      {"is_string", 1},        {"is_array", 1},        {"is_ptr", 1},
        {"is_vec3", 1},      {"is_undefined", 1},     {"is_int32", 1},        {"is_vec4", 1},
        {"is_int64", 1},     {"is_bool", 1},          {"is_numeric", 1},      {"is_matrix", 1},
        {"is_struct", 1},    {"is_method", 1},        {"is_nan", 1},          {"is_infinity", 1},
        {"typeof", 1},       {"instanceof", 1},       {"bool", 1},            {"int64", 1},
        {"ptr", 1},          {"method", 2},           {"method_get_index", 1}, {"method_get_self", 1},
        {"weak_ref_create", 1}, {"weak_ref_alive", 1}, {"weak_ref_any_alive", -1}, {"kqAsm", 1},
    };
    // Comparing the totals catches a builtin that is registered but absent from the list, which a
    // check of the listed names alone could miss.
    EXPECT_EQ(BuiltinFunctionCount(), int32_t(expected.size()));
    ExpectRegisteredOnce(expected);
}

TEST_F(TypeBuiltinsTest, ExactKindPredicatesCompareTheWholeKindWord) {
    RValue flagged = Real(2);
    // is_real rejects this value because its kind word differs, while is_numeric still accepts it,
    // so the two predicates must not share one comparison.
    flagged.kind |= 0x80000000u;  // a container mark in the top byte
    RValue boolTrue = Real(1);
    // A bool carries its payload in the same number field as a real, so changing the kind word is
    // enough to make one.
    boolTrue.kind = VALUE_BOOL;
    const RValue text = Keep(Str("3"));
    struct Case {
        const char* builtin;
        RValue value;
        double expected;
    };
    const Case cases[] = {
        {"is_real", Real(1), 1},
        {"is_real", Value(VALUE_INT32, 1), 0},
        {"is_real", boolTrue, 0},
        {"is_real", flagged, 0},
        {"is_numeric", flagged, 1},
        {"is_numeric", boolTrue, 1},
        {"is_numeric", Value(VALUE_INT64, 4), 1},
        {"is_numeric", text, 0},
        {"is_bool", boolTrue, 1},
        {"is_string", text, 1},
        {"is_int32", Value(VALUE_INT32, 1), 1},
        {"is_int64", Value(VALUE_INT64, 1), 1},
        {"is_int64", Value(VALUE_INT32, 1), 0},
        {"is_ptr", Value(VALUE_PTR, 8), 1},
        {"is_vec3", Value(VALUE_VEC3), 1},
        {"is_vec4", Value(VALUE_VEC4), 1},
        {"is_undefined", Value(VALUE_UNDEFINED), 1},
        {"is_undefined", Value(VALUE_NULL), 0},
        {"is_array", Array({}), 1},
    };
    for (const Case& c : cases) {
        const RValue r = Call(c.builtin, {c.value});
        // These predicates answer with a real 0 or 1, not with a bool; the bool conversion and the
        // weak reference checks do return bools.
        EXPECT_EQ(RValue_Kind(&r), uint32_t(VALUE_REAL)) << c.builtin;
        EXPECT_EQ(Number(r), c.expected) << c.builtin << " of a " << KindName(&c.value);
    }
}

TEST_F(TypeBuiltinsTest, MatrixIsAVec44OrSixteenNumbers) {
    std::vector<RValue> sixteen(16, Real(1));
    // Integers of both widths may stand among the reals: the array still counts as sixteen
    // numbers.
    sixteen[3] = Value(VALUE_INT32, 2);
    sixteen[4] = Value(VALUE_INT64, 2);
    std::vector<RValue> fifteen(15, Real(1));
    std::vector<RValue> withBool(16, Real(1));
    // One bool in the last place spoils the matrix, although is_numeric accepts a bool by itself.
    // Placing it last means the check has to look at the whole array.
    withBool[15].kind = VALUE_BOOL;
    EXPECT_EQ(Number(Call("is_matrix", {Array(sixteen)})), 1);
    EXPECT_EQ(Number(Call("is_matrix", {Array(fifteen)})), 0);
    EXPECT_EQ(Number(Call("is_matrix", {Array(withBool)})), 0);
    EXPECT_EQ(Number(Call("is_matrix", {Value(VALUE_VEC44)})), 1);
    EXPECT_EQ(Number(Call("is_matrix", {Real(16)})), 0);
}

TEST_F(TypeBuiltinsTest, StructAndMethodPredicatesTellObjectKindsApart) {
    // The body just returns 1 and is not run by this test; the script exists so that id 100000
    // names something that method can wrap.
    Build({{"scr", "pushi.e 1\nconv.i.v\nret.v\n"}});
    const RValue plain = PlainStruct("Object");
    const RValue instance = Object(JS_AsObject(m_self));
    const RValue method = Call("method", {Value(VALUE_UNDEFINED), Real(100000)});
    const RValue weak = Call("weak_ref_create", {plain});
    ASSERT_TRUE(RValue_IsFunctionObject(&method));
    EXPECT_EQ(Number(Call("is_struct", {plain})), 1);
    // An instance is also held in an object value, so is_struct has to look at what kind of object
    // it is and not only at the value kind.
    EXPECT_EQ(Number(Call("is_struct", {instance})), 0);
    EXPECT_EQ(Number(Call("is_struct", {method})), 1);
    EXPECT_EQ(Number(Call("is_struct", {weak})), 1);
    EXPECT_EQ(Number(Call("is_struct", {Value(VALUE_OBJECT)})), 0);  // no object
    EXPECT_EQ(Number(Call("is_method", {method})), 1);
    EXPECT_EQ(Number(Call("is_method", {plain})), 0);
    // The number of an existing script is not a method until the method builtin has wrapped it.
    EXPECT_EQ(Number(Call("is_method", {Real(100000)})), 0);
}

TEST_F(TypeBuiltinsTest, NanAndInfinityNeverRaiseAndForgetTheReadersError) {
    PendingErrorFlag = false;
    // RaisedMessage gives an empty string when nothing was raised. The inner check runs inside the
    // lambda, so both the answer 0 and the absence of an error are covered.
    EXPECT_EQ(RaisedMessage([] { EXPECT_EQ(Number(Call("is_nan", {Value(VALUE_UNDEFINED)})), 0); }), "");
    EXPECT_EQ(RaisedMessage([] { EXPECT_EQ(Number(Call("is_infinity", {Array({Real(1)})})), 0); }), "");
    EXPECT_EQ(RaisedMessage([this] { EXPECT_EQ(Number(Call("is_nan", {Keep(Str("abc"))})), 0); }), "");
    // Reading an undefined value, an array or the text "abc" as a number must leave neither a
    // pending error nor suppression behind.
    EXPECT_FALSE(PendingErrorFlag);
    EXPECT_FALSE(ErrorSuppression);
    EXPECT_EQ(Number(Call("is_nan", {Real(std::nan(""))})), 1);
    EXPECT_EQ(Number(Call("is_nan", {Real(1)})), 0);
    EXPECT_EQ(Number(Call("is_infinity", {Real(-INFINITY)})), 1);
    EXPECT_EQ(Number(Call("is_infinity", {Real(INFINITY)})), 1);
    // 1e308 lies just under the largest finite double, about 1.8e308, so a large magnitude alone
    // must not count as infinite.
    EXPECT_EQ(Number(Call("is_infinity", {Real(1e308)})), 0);
    // A pending error marked before the call stays marked.
    ErrorSuppression = true;
    // With both flags set beforehand, the builtin has to put back the state it found; simply
    // clearing them at the end would lose the caller's pending error.
    PendingErrorFlag = true;
    Call("is_nan", {Value(VALUE_UNDEFINED)});
    EXPECT_TRUE(PendingErrorFlag);
    EXPECT_TRUE(ErrorSuppression);
}

TEST_F(TypeBuiltinsTest, TypeofNamesEveryKind) {
    Build({{"scr", "pushi.e 1\nconv.i.v\nret.v\n"}});
    const RValue method = Call("method", {Value(VALUE_UNDEFINED), Real(100000)});
    struct Case {
        RValue value;
        const char* name;
    };
    // Several entries carry a kind with no object or data behind it, so the name must come from
    // the kind alone. Struct and method share the object kind and are told apart by the object,
    // and kind 20 falls through to "unknown".
    const Case cases[] = {
        {Real(1), "number"},           {Keep(Str("a")), "string"},          {Array({}), "array"},
        {Value(VALUE_PTR), "ptr"},     {Value(VALUE_VEC3), "vec3"},   {Value(VALUE_UNDEFINED), "undefined"},
        {PlainStruct("Object"), "struct"}, {method, "method"},        {Value(VALUE_INT32), "int32"},
        {Value(VALUE_VEC4), "vec4"},   {Value(VALUE_VEC44), "vec44"}, {Value(VALUE_INT64), "int64"},
        {Value(VALUE_ACCESSOR), "accessor"}, {Value(VALUE_NULL), "null"}, {Value(VALUE_BOOL), "bool"},
        {Value(VALUE_ITERATOR), "iterator"}, {Value(20), "unknown"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(Keep(Call("typeof", {c.value}))), c.name);
    // Unset is the one kind tried here that raises instead of being named.
    EXPECT_EQ(RaisedMessage([] { Call("typeof", {Value(VALUE_UNSET)}); }), "typeof : argument is unset");
}

TEST_F(TypeBuiltinsTest, InstanceofNamesTheClass) {
    Build({{"scr", "pushi.e 1\nconv.i.v\nret.v\n"}});
    // A plain object with its class name removed; the expected answer is the placeholder text, not
    // undefined.
    KQObjectBase* anonymous = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    anonymous->SetClassName(nullptr);
    KQObjectBase* accessor = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_ACCESSOR, false);
    KQObjectBase* container = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_CONTAINER, false);
    // The global object's class name is taken away for the table and put back after the loop. With
    // no name to read, the answer "global" can come only from recognising the object itself.
    const char* globalClass = m_global->ClassName();
    m_global->SetClassName(nullptr);
    struct Case {
        RValue value;
        const char* name;  // null: undefined
    };
    // The script prefix is dropped first and a generated struct name is then shortened. So
    // "txl_Script____struct___7" becomes "___struct___7" and finally "struct", while
    // "txl_Script_Point" ends as "Point".
    const Case cases[] = {
        {PlainStruct("txl_Script_Point"), "Point"},
        {PlainStruct("Point"), "Point"},
        {PlainStruct("___struct___12"), "struct"},
        {PlainStruct("txl_Script____struct___7"), "struct"},
        {Object(anonymous), "<unknown>"},
        {Object(m_global), "global"},
        {Object(JS_AsObject(m_self)), "instance"},
        {Object(accessor), "accessor"},
        {Call("method", {Value(VALUE_UNDEFINED), Real(100000)}), "function"},
        {Call("weak_ref_create", {Object(anonymous)}), "weakref"},
        {Object(container), nullptr},
        {Value(VALUE_OBJECT), nullptr},
        {Real(3), nullptr},
    };
    for (const Case& c : cases) {
        const RValue r = Keep(Call("instanceof", {c.value}));
        if (c.name) EXPECT_EQ(Text(r), c.name);
        else EXPECT_EQ(RValue_Kind(&r), uint32_t(VALUE_UNDEFINED)) << Text(r);
    }
    m_global->SetClassName(globalClass);
    EXPECT_EQ(RaisedMessage([] { Call("instanceof", {Real(1), Real(2)}); }), "too many arguments to instanceof");
    // A call with no argument raises the same text as a call with two: the builtin accepts exactly
    // one.
    EXPECT_EQ(RaisedMessage([] { Call("instanceof", {}); }), "too many arguments to instanceof");
}

TEST_F(TypeBuiltinsTest, ConversionsGiveTheirOwnKinds) {
    // The word is matched without regard to case.
    const RValue yes = Call("bool", {Keep(Str("TRUE"))});
    EXPECT_EQ(RValue_Kind(&yes), uint32_t(VALUE_BOOL));
    EXPECT_TRUE(RValueToBool(&yes));
    // Text that reads as a number is converted by its value, and 0.4 gives false although it is
    // not zero.
    EXPECT_FALSE(AsBool((Call("bool", {Keep(Str("0.4"))}))));
    EXPECT_TRUE(AsBool((Call("bool", {Value(VALUE_INT64, 1)}))));
    EXPECT_EQ(RaisedMessage([this] { Call("bool", {Keep(Str("yes"))}); }), "unable to convert string \"yes\" to bool");
    EXPECT_EQ(RaisedMessage([] { Call("bool", {Array({})}); }), "bool argument is array");

    // Leading spaces are skipped and reading stops at the first character that is not a digit, so
    // "  42xyz" gives 42 without an error.
    const RValue i = Call("int64", {Keep(Str("  42xyz"))});
    EXPECT_EQ(RValue_Kind(&i), uint32_t(VALUE_INT64));
    EXPECT_EQ(i.v64, 42);
    // The fraction is cut toward zero; rounding down would have given -3.
    EXPECT_EQ(Call("int64", {Real(-2.7)}).v64, -2);
    EXPECT_EQ(RaisedMessage([] { Call("int64", {Value(VALUE_UNDEFINED)}); }), "I64 argument is undefined");

    // Pointer text is read as hexadecimal without needing a prefix: "ff" is 15 * 16 + 15 = 255.
    const RValue p = Call("ptr", {Keep(Str("ff"))});
    EXPECT_EQ(RValue_Kind(&p), uint32_t(VALUE_PTR));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.ptr), 255u);
    EXPECT_EQ(RaisedMessage([] { Call("ptr", {Value(VALUE_UNSET)}); }), "PTR argument is unset");
}

// A method bound to the other instance, made and called from code: the calls run on the bound
// instance whatever self the call names, and the method's id comes back through method_get_index.
TEST_F(TypeBuiltinsTest, AMethodMadeInCodeRunsOnItsBoundSelf) {
    // Arguments are pushed last first: the function 100001 goes on the stack before the target
    // 100006. The method is stored in self.m and called twice with -1 as the self, and bump adds 1
    // to the total of whichever instance it runs on.
    Build({{"main",
            "push.i 100001\nconv.i.v\npush.i 100006\nconv.i.v\ncall.i method 2\npop.v.v self.m\n"
            "pushi.e -1\nconv.i.v\npush.v self.m\ncallv.v 0\npopz.v\n"
            "pushi.e -1\nconv.i.v\npush.v self.m\ncallv.v 0\npopz.v\n"
            "push.v self.m\ncall.i method_get_index 1\nret.v\n"},
           {"bump", "push.v self.total\npushi.e 1\nadd.i.v\npop.v.v self.total\n"}});
    RValue_SetReal(Cell(JS_AsObject(m_other), "total"), 10);
    RValue r = Value(VALUE_UNDEFINED);
    EXPECT_EQ(RaisedMessage([&] { r = Perform("main"); }), "");
    EXPECT_EQ(Number(r), 100001);
    // Two calls take the bound instance from 10 to 12. Had they used the self named at the call,
    // this total would have stayed at 10.
    EXPECT_EQ(Number(*Cell(JS_AsObject(m_other), "total")), 12);
    // main itself ran on m_self, so the variable m lives there even though the method it holds is
    // bound to m_other.
    const RValue* m = Cell(JS_AsObject(m_self), "m");
    EXPECT_EQ(Text(Keep(Call("typeof", {*m}))), "method");
    EXPECT_EQ(Number(Call("method_get_self", {*m})), 100006);
}

TEST_F(TypeBuiltinsTest, MethodValuesShareTheBaseAndTheScriptsConstructorPrototype) {
    // The second script carries the constructor mark, which the flag checks at the end tell apart
    // from the plain one.
    Build({{"scr", "pushi.e 1\nconv.i.v\nret.v\n"}, {"txl_Script_Maker", "pushi.e 1\nconv.i.v\nret.v\n", true}});
    const RValue a = Call("method", {Value(VALUE_UNDEFINED), Real(100000)});
    const RValue b = Call("method", {Value(VALUE_UNDEFINED), Real(100000)});
    const RValue maker = Call("method", {Value(VALUE_UNDEFINED), Real(100001)});
    ASSERT_TRUE(RValue_IsFunctionObject(&a) && RValue_IsFunctionObject(&b) && RValue_IsFunctionObject(&maker));
    auto* fa = static_cast<CScriptRef*>(a.pObj);
    auto* fb = static_cast<CScriptRef*>(b.pObj);
    auto* fm = static_cast<CScriptRef*>(maker.pObj);
    EXPECT_STREQ(fa->ClassName(), "method");
    ASSERT_NE(fa->m_prototype, nullptr);
    // The base prototype is one object shared by methods of different scripts, and it ends the
    // chain: its own prototype is null.
    EXPECT_EQ(fa->m_prototype, fb->m_prototype);
    EXPECT_EQ(fa->m_prototype, fm->m_prototype);
    EXPECT_STREQ(fa->m_prototype->ClassName(), "[[Method]]");
    EXPECT_EQ(fa->m_prototype->m_prototype, nullptr);
    // The shared base is held in the collector's container, so it is managed like other collected
    // objects.
    EXPECT_TRUE(GCContainer_Contains(fa->m_prototype));
    CScript* script = Script_Get(0);
    ASSERT_NE(fa->m_staticPrototype, nullptr);
    // The static prototype belongs to the script, not to the method value. Both wrappers, the
    // script and its code entry must point at the same object, or statics set through one would
    // not be seen through another.
    EXPECT_EQ(fa->m_staticPrototype, fb->m_staticPrototype);
    EXPECT_EQ(fa->m_staticPrototype, script->m_static);
    EXPECT_EQ(fa->m_staticPrototype, script->m_code->m_static);
    EXPECT_STREQ(fa->m_staticPrototype->ClassName(), "scr");
    EXPECT_EQ(fa->m_script, script);
    EXPECT_FALSE(fa->m_flags & OBJFLAG_CONSTRUCTOR);
    // Bit 31 of the script's code-index word surfaces as the constructor flag on the method
    // object.
    EXPECT_TRUE(fm->m_flags & OBJFLAG_CONSTRUCTOR);
    EXPECT_STREQ(fm->m_staticPrototype->ClassName(), "txl_Script_Maker");
}

TEST_F(TypeBuiltinsTest, MethodBindsSelvesAndRefusesMissingInstances) {
    Build({{"scr", "pushi.e 1\nconv.i.v\nret.v\n"}});
    // An undefined target leaves the method unbound even though a self is available for the call,
    // so method_get_self gives undefined.
    const RValue unbound = CallHere("method", {Value(VALUE_UNDEFINED), Real(100000)});
    EXPECT_EQ(Text(Keep(Call("typeof", {unbound}))), "method");
    EXPECT_EQ(KindOf((Call("method_get_self", {unbound}))), uint32_t(VALUE_UNDEFINED));

    // An instance target is resolved when the method is made and reported as that instance's id:
    // -1 gives 100005 and -2 gives 100006. Object index 3 matches both instances, and 100005 is
    // the one expected.
    EXPECT_EQ(Number(Call("method_get_self", {CallHere("method", {Real(-1), Real(100000)})})), 100005);
    EXPECT_EQ(Number(Call("method_get_self", {CallHere("method", {Real(-2), Real(100000)})})), 100006);
    EXPECT_EQ(Number(Call("method_get_self", {CallHere("method", {Real(3), Real(100000)})})), 100005);  // object 3
    const RValue plain = PlainStruct("Object");
    const RValue boundToStruct = CallHere("method", {plain, Real(100000)});
    const RValue self = Call("method_get_self", {boundToStruct});
    // A bound struct has no instance id, so the object itself comes back, and it must be the same
    // object and not a copy.
    EXPECT_EQ(RValue_Kind(&self), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(self.pObj, plain.pObj);
    // A method value as the function: a new method for the same script, bound anew.
    const RValue rebound = CallHere("method", {Real(100006), boundToStruct});
    ASSERT_TRUE(RValue_IsFunctionObject(&rebound));
    // Rebinding must leave the original method alone, since other holders may still rely on its
    // struct binding.
    EXPECT_NE(rebound.pObj, boundToStruct.pObj);
    EXPECT_EQ(Number(Call("method_get_self", {rebound})), 100006);

    EXPECT_EQ(RaisedMessage([&] { CallHere("method", {Real(12345678), Real(100000)}); }),
              "Unable to find instance for id 12345678");
    {
        ErrorSuppressionScope quiet;
        // Under suppression the same missing instance gives undefined and marks the pending flag
        // instead of raising.
        EXPECT_EQ(KindOf((CallHere("method", {Real(12345678), Real(100000)}))), uint32_t(VALUE_UNDEFINED));
        EXPECT_TRUE(PendingErrorFlag);
    }
    // Target -16 names nobody here and binds nothing, without an error.
    RValue noSelf;
    EXPECT_EQ(RaisedMessage([&] { noSelf = CallHere("method", {Real(-16), Real(100000)}); }), "");
    ASSERT_TRUE(RValue_IsFunctionObject(&noSelf));
    EXPECT_EQ(KindOf((Call("method_get_self", {noSelf}))), uint32_t(VALUE_UNDEFINED));
}

TEST_F(TypeBuiltinsTest, MethodOfNothingCallableIsUndefined) {
    Build({{"scr", "pushi.e 1\nconv.i.v\nret.v\n"}});
    // A builtin id gives a function object, but passing that object back to method as the function
    // is refused.
    const RValue builtinFunction = Call("method", {Value(VALUE_UNDEFINED), Real(BuiltinId("typeof"))});
    // One script is built, so 100000 is the single valid script id and 0 the single valid code
    // index. 99999 is below the script ids and past the 28 builtins, so it is looked up as a code
    // index and finds nothing.
    const RValue cases[] = {
        Real(-1),                          // no function
        Real(100050),                      // no such script
        Real(double(0x1000000 + 100000)),  // the builtin-id mark with no builtin below it
        Real(99999),                       // a code index no script has
        PlainStruct("Object"),             // not a function
        builtinFunction,                   // a builtin wrapper runs no script
    };
    for (const RValue& f : cases) {
        const RValue r = Call("method", {Value(VALUE_UNDEFINED), f});
        EXPECT_EQ(RValue_Kind(&r), uint32_t(VALUE_UNDEFINED)) << KindName(&f) << " " << f.val;
    }
}

// Numbers below the script ids are code indexes once they are past the builtin table: with an
// empty table, 0 and 1 name the scripts whose code entries have them.
TEST_F(TypeBuiltinsTest, SmallNumbersPastTheBuiltinsAreCodeIndexes) {
    Build({{"scr", "pushi.e 1\nconv.i.v\nret.v\n"}, {"two", "pushi.e 2\nconv.i.v\nret.v\n"}});
    // The handler has to be fetched before the table is emptied, because a lookup by name finds
    // nothing afterwards.
    const BuiltinHandler method = HandlerOf(BuiltinId("method"));
    CodeFunction_FreeTable();
    for (int32_t codeIndex : {1, 0}) {
        RValue args[2] = {Value(VALUE_UNDEFINED), Real(codeIndex)};
        RValue result = Value(VALUE_UNDEFINED);
        method(result, m_self, m_other, 2, args);
        ASSERT_TRUE(RValue_IsFunctionObject(&result)) << codeIndex;
        // Build gives script i code entry i, so the code index also names the expected script;
        // code index 1 must report the id 100000 + 1 = 100001.
        EXPECT_EQ(static_cast<CScriptRef*>(result.pObj)->m_script, Script_Get(codeIndex));
        EXPECT_EQ(ScriptIdOfValue(&result), 100000 + codeIndex);
    }
}

TEST_F(TypeBuiltinsTest, BuiltinIdsGiveFunctionObjectsAndIdsRoundTrip) {
    Build({{"scr", "pushi.e 1\nconv.i.v\nret.v\n"}, {"two", "pushi.e 2\nconv.i.v\nret.v\n"}});
    // The three names cover a fixed count of one, a fixed count of two and the variadic -1, which
    // must come through unchanged as the function's length.
    for (const char* name : {"typeof", "method", "weak_ref_any_alive"}) {
        const int32_t id = BuiltinId(name);
        int32_t count = 0;
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        GetBuiltinRecord(id, &record, &handler, &count);
        const RValue fn = Call("method", {Real(-1), Real(id)}, m_self, m_other);
        ASSERT_TRUE(RValue_IsFunctionObject(&fn)) << name;
        EXPECT_EQ(static_cast<CScriptRef*>(fn.pObj)->m_nativeFunction, handler);
        EXPECT_EQ(RValueToReal(fn.pObj->GetPropertyRefByName("length")), count) << name;
        // The target -1 was passed with a valid self, yet a builtin's function object stays
        // unbound.
        EXPECT_EQ(KindOf((Call("method_get_self", {fn}))), uint32_t(VALUE_UNDEFINED)) << name;
        EXPECT_EQ(Number(Call("method_get_index", {fn})), id) << name;
        EXPECT_EQ(ScriptIdOfValue(&fn), id) << name;
    }
    for (int32_t id : {100000, 100001}) {
        const RValue m = Call("method", {Value(VALUE_UNDEFINED), Real(id)});
        EXPECT_EQ(Number(Call("method_get_index", {m})), id);
        EXPECT_EQ(ScriptIdOfValue(&m), id);
    }
    // Several names on one handler: the last of them answers.
    const int32_t first = BuiltinId("typeof");
    // The new name takes the highest id, BuiltinFunctionCount() - 1. The wrapper was made from the
    // first id but reports this one, so the id is found from the handler and not stored from the
    // request.
    RegisterBuiltin("typeof_again", HandlerOf(first), 1, 0);
    const RValue fn = Call("method", {Value(VALUE_UNDEFINED), Real(first)});
    EXPECT_EQ(Number(Call("method_get_index", {fn})), BuiltinFunctionCount() - 1);

    // A number or a plain struct is quietly answered with undefined, while an array or a pointer
    // raises.
    EXPECT_EQ(KindOf((Call("method_get_index", {Real(5)}))), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(KindOf((Call("method_get_self", {PlainStruct("Object")}))), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(RaisedMessage([] { Call("method_get_index", {Array({})}); }), "unhandled type for JS_IsCallable 2");
    EXPECT_EQ(RaisedMessage([] { Call("method_get_self", {Value(VALUE_PTR)}); }), "unhandled type for JS_IsCallable 3");
    const RValue number = Real(100000);
    // Only function objects map back to an id; the bare number 100000 gives -1 even when it has
    // the form of a script id.
    EXPECT_EQ(ScriptIdOfValue(&number), -1);
}

TEST_F(TypeBuiltinsTest, WeakRefArgumentsAreChecked) {
    EXPECT_EQ(RaisedMessage([] { Call("weak_ref_create", {Real(3)}); }), "invalid argument passed to weak_ref_create");
    EXPECT_EQ(RaisedMessage([] { Call("weak_ref_create", {}); }), "incorrect number of arguments to weak_ref_create");
    EXPECT_EQ(RaisedMessage([] { Call("weak_ref_alive", {Real(1), Real(2)}); }),
              "incorrect number of arguments to weak_ref_alive");
    EXPECT_EQ(RaisedMessage([] { Call("weak_ref_any_alive", {}); }),
              "incorrect number of arguments to weak_ref_any_alive");
    // The limit is three arguments, the array, a start and a count, so this call has one too many.
    EXPECT_EQ(RaisedMessage([] { Call("weak_ref_any_alive", {Array({}), Real(0), Real(1), Real(2)}); }),
              "incorrect number of arguments to weak_ref_any_alive");
    EXPECT_EQ(RaisedMessage([] { Call("weak_ref_any_alive", {Real(1)}); }),
              "first argument to weak_ref_any_alive is not an array");
    EXPECT_EQ(RaisedMessage([] { Call("weak_ref_any_alive", {Array({})}); }),
              "array passed to weak_ref_any_alive is invalid");
    // The kind says array but there is none behind it; this is reported like an empty array, not
    // like a wrong type.
    EXPECT_EQ(RaisedMessage([] { Call("weak_ref_any_alive", {Value(VALUE_ARRAY)}); }),
              "array passed to weak_ref_any_alive is invalid");
    // weak_ref_alive answers undefined for something that is not a weak reference, whereas
    // weak_ref_create raises for an unsuitable argument.
    EXPECT_EQ(KindOf((Call("weak_ref_alive", {Real(4)}))), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(RaisedMessage([this] { Call("kqAsm", {Keep(Str("mov a, b"))}); }), "");
}

// ---- weak references across a collection ----

namespace {

// Builds on a loaded game so that real collections can run, with the type builtins registered into
// an emptied table.
class WeakRefCollectionTest : public gctest::LoadedGame {
protected:
    void SetUp() override {
        LoadedGame::SetUp();
        // The table is emptied after the base set-up and before registration, so ids and names
        // come from the type builtins alone.
        CodeFunction_FreeTable();
        Builtins_RegisterType();
        GCSetHeadless(false);
    }
    void TearDown() override {
        CodeFunction_FreeTable();
        LoadedGame::TearDown();
    }
    // A weak reference made by the builtin, kept reachable from the global object.
    RValue KeptRef(const char* name, KQObjectBase* target) {
        RValue ref = Call("weak_ref_create", {Object(target)});
        // Hanging the reference on the global object keeps the reference itself through a
        // collection, so a test can still ask it about a target that is gone.
        global->AddValue(name, &ref, 0);
        return ref;
    }
    // The kind is checked as well, because an undefined answer could otherwise pass for false.
    bool Alive(const RValue& ref) {
        const RValue r = Call("weak_ref_alive", {ref});
        EXPECT_EQ(RValue_Kind(&r), uint32_t(VALUE_BOOL));
        return RValueToBool(&r);
    }
};

}  // namespace

TEST_F(WeakRefCollectionTest, ReferencesTellCollectedTargetsFromLiveOnes) {
    KQObjectBase* kept = gctest::NewPlain();
    // This target is reachable from the global object. The other two are known only to their weak
    // references, which must not keep them.
    global->AddObject("kept", kept, 0);
    KQObjectBase* dropped = gctest::NewPlain();
    KQObjectBase* droppedToo = gctest::NewPlain();
    const RValue live = KeptRef("w_live", kept);
    const RValue dead = KeptRef("w_dead", dropped);
    const RValue deadToo = KeptRef("w_dead2", droppedToo);
    ASSERT_EQ(dropped->WeakRefCount(), 1);
    EXPECT_TRUE(Alive(live));
    // Losing the last strong path is not enough: the target counts as alive until a collection has
    // removed it.
    EXPECT_TRUE(Alive(dead));

    GCCollectAll();
    ASSERT_FALSE(gctest::InTable(dropped));
    ASSERT_TRUE(gctest::InTable(kept));
    // The reference object must survive too, or the checks below would read a freed object.
    ASSERT_TRUE(gctest::InTable(live.pObj));
    EXPECT_TRUE(Alive(live));
    EXPECT_FALSE(Alive(dead));

    // The range holds the optional start and count. Kind and payload are compared separately
    // because an undefined result can still carry a payload of 1.
    struct Case {
        std::vector<RValue> items;
        std::vector<RValue> range;
        uint32_t kind;
        bool payload;
    };
    // A negative start also uses up the count: start -1 with count 2 covers -1 and 0, so item 0
    // alone is examined, and it is dead. Start 1 with count 50 is cut to the one item left, which
    // is live. A range with no items gives undefined.
    const Case cases[] = {
        {{dead, deadToo}, {}, VALUE_BOOL, false},
        {{dead, live}, {}, VALUE_BOOL, true},
        {{dead, Real(5), live}, {}, VALUE_UNDEFINED, true},   // the kind is spoiled, the payload still set
        {{dead, live}, {Real(0), Real(1)}, VALUE_BOOL, false},
        {{dead, live}, {Real(1)}, VALUE_BOOL, true},
        {{dead, live}, {Real(-1), Real(2)}, VALUE_BOOL, false},  // count shortened to 1 from 0
        {{dead, live}, {Real(2)}, VALUE_UNDEFINED, false},        // start past the end
        {{dead, live}, {Real(0), Real(0)}, VALUE_UNDEFINED, false},
        {{live, Real(5)}, {Real(0), Real(1)}, VALUE_BOOL, true},  // the number lies outside the range
        {{dead, live}, {Real(1), Real(50)}, VALUE_BOOL, true},    // the count is cut at the end
    };
    for (const Case& c : cases) {
        // The array always goes first; an empty range adds nothing, so the call then covers the
        // whole array.
        std::vector<RValue> args = {Array(c.items)};
        args.insert(args.end(), c.range.begin(), c.range.end());
        const RValue r = Call("weak_ref_any_alive", args);
        EXPECT_EQ(RValue_Kind(&r), c.kind) << c.items.size() << " items, " << c.range.size() << " range arguments";
        EXPECT_EQ(r.val == 1.0, c.payload) << c.items.size() << " items, " << c.range.size() << " range arguments";
    }
}

// The target lists each reference once: a reference freed before its target leaves no entry
// behind for the target's release to clear through.
TEST_F(WeakRefCollectionTest, EachReferenceIsListedOnceByItsTarget) {
    KQObjectBase* target = gctest::NewPlain();
    const RValue first = Call("weak_ref_create", {Object(target)});
    const RValue second = Call("weak_ref_create", {Object(target)});
    // Two references to one target are two separate entries, not one shared reference.
    ASSERT_EQ(target->WeakRefCount(), 2);
    EXPECT_EQ(static_cast<CWeakRef*>(first.pObj)->m_target, target);
    // Frees the reference while its target still lives, so the target's list has to drop from two
    // entries to one, leaving the second reference.
    first.pObj->FreeNow(false);
    ASSERT_EQ(target->WeakRefCount(), 1);
    EXPECT_EQ(target->WeakRefs()[0], second.pObj);
    // Releasing the target clears the pointer in each reference still listed, so the second one
    // reads null and reports not alive instead of pointing at freed memory.
    target->FreeNow(false);
    EXPECT_EQ(static_cast<CWeakRef*>(second.pObj)->m_target, nullptr);
    EXPECT_FALSE(AsBool(Call("weak_ref_alive", {second})));
}
