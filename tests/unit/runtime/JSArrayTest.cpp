/*
 * Drives script arrays through named properties, the element store and the methods of the Array
 * prototype. Most tests build an array with Literal, run a method through Call and compare the
 * text Dump writes, in which a hole and an undefined stay distinct. The callbacks share file-level
 * state (s_compareResult, s_shrunk, s_calls) that a test sets before the call that uses it. A
 * thrown error stays in g_VMUnwindState.exception until it is reset, so loops that expect one
 * error per pass set it to undefined first.
 */
#include <pthread.h>

#include <cmath>
#include <limits>

#include "JSArraySupport.h"

using namespace jsrt;

namespace {

using ArrayTest = RuntimeFixture;

KQObjectBase* Store(KQObjectBase* array) { return JS_ArrayElementStore(array); }

std::string Length(KQObjectBase* array) { return PropText(array, "length"); }

// The check holds for lengths that are refused too: LengthSetter finds its RangeError in the
// unwind state although the put does not return JS_EXCEPTION. A put that is expected to return it,
// as under KeepPending, has to call JS_PutValue directly.
void SetLength(KQObjectBase* array, RValue n) {
    EXPECT_NE(JS_PutValue(array, &n, "length", true), JS_EXCEPTION);
}

// Callbacks of the method table.
void Double(RValue& r, CInstance*, CInstance*, int, RValue* a) { RValue_SetReal(&r, a[0].val * 2); }
// Answers with a real 1 or 0 rather than a bool, so filter, every and some have to judge a number
// as true or false.
void IsEven(RValue& r, CInstance*, CInstance*, int, RValue* a) { RValue_SetReal(&r, std::fmod(a[0].val, 2) == 0); }
void Add(RValue& r, CInstance*, CInstance*, int, RValue* a) { RValue_SetReal(&r, a[0].val + a[1].val); }
// Order matters here, which makes it useful twice: as a comparator it sorts ascending, and as a
// reducer it shows the direction of the walk, since 3 - 2 - 1 is 0 but 1 - 2 - 3 is -4.
void Minus(RValue& r, CInstance*, CInstance*, int, RValue* a) { RValue_SetReal(&r, a[0].val - a[1].val); }
// Element, index and the store as the callback sees them.
void Describe(RValue& r, CInstance* self, CInstance*, int argc, RValue* a) {
    // A missing or wrong third argument only adds " no store" to the text, so the expected strings
    // of the map cases catch it without a check of their own.
    const bool store = argc == 3 && (a[2].kind & kKindMask) == VALUE_OBJECT && a[2].pObj &&
                       a[2].pObj->m_objectKind == OBJECT_KIND_INSTANCE;
    RValue_SetString(&r, (Dump(a[0]) + "@" + Dump(a[1]) + (store ? "" : " no store") + (self ? " self" : "")).c_str());
}

// Assigns to its first argument, as a script may.
void Overwrite(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    // Replaces the value in the argument cell. A method that passed the array's own cell instead
    // of a copy would lose its element here.
    RValue_SetString(&a[0], "assigned");
    RValue_SetReal(&r, 1);
}

// The answer FixedCompare gives whatever its arguments are; set it before the call, since the
// value of an earlier test is still there.
double s_compareResult = 0;
void FixedCompare(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&r, s_compareResult); }

// Shrinks the array under test to nothing, counting its calls.
KQObjectBase* s_shrunk = nullptr;
int s_calls = 0;
// The answer -1 counts as true, so every would go on to the next element if there still were one;
// a single call therefore shows that the method noticed the new length.
void Shrink(RValue& r, CInstance*, CInstance*, int, RValue*) {
    ++s_calls;
    RValue zero = Real(0);
    JS_PutValue(s_shrunk, &zero, "length", true);
    RValue_SetReal(&r, -1);
}

}  // namespace

TEST_F(ArrayTest, ElementStoreGrowthAndHoles) {
    KQObjectBase* a = Literal({});
    RValue v = Str("five");
    JS_ArrayPutByName(a, &v, "5");
    EXPECT_EQ(Length(a), "6");
    // Skipped cells stay holes.
    EXPECT_EQ(Dump(a), "[hole,hole,hole,hole,hole,'five']");
    EXPECT_EQ(Store(a)->m_slots[5].flags, uint32_t(kJSConfigurable | kJSWritable));

    // Growth: max(capacity x 3 / 2, index + 1).
    KQObjectBase* b = Literal({Real(0), Real(1), Real(2), Real(3), Real(4), Real(5), Real(6), Real(7)});
    // Eight elements fill the store exactly, so the next put has to grow it: max(8 x 3 / 2, 8 + 1)
    // = 12.
    ASSERT_EQ(Store(b)->m_slotCapacity, 8);
    JS_ArrayStorePut(Store(b), 8, &v);
    EXPECT_EQ(Store(b)->m_slotCapacity, 12);
    // Here the index wins: max(12 x 3 / 2, 40 + 1) = 41. The count follows the highest index
    // written, so it becomes 41 as well.
    JS_ArrayStorePut(Store(b), 40, &v);
    EXPECT_EQ(Store(b)->m_slotCapacity, 41);
    EXPECT_EQ(Store(b)->m_slotCount, 41);
    RValue_Free(&v);
}

TEST_F(ArrayTest, HoleReadsOnThroughPrototypes) {
    KQObjectBase* a = Literal({Str("a"), Unset(), Str("c")});
    // Index 1 is a hole in the array itself, so a read by name goes on to this property, while the
    // element read further down stops at the store and reports the hole.
    g_JSArrayPrototype->AddString("1", "from the prototype", 7);
    EXPECT_EQ(PropText(a, "1"), "from the prototype");
    EXPECT_EQ(PropText(a, "10"), "undefined");  // beyond the length: undefined, no lookup on
    RValue element = Unset();
    JS_GetElement(a, 1, &element);
    EXPECT_EQ(Dump(element), "hole");
    JS_GetElement(a, 2, &element);
    EXPECT_EQ(Dump(element), "'c'");
    RValue_Free(&element);  // the read took a reference to the string
    // A negative index is answered with undefined, not with a hole and not with an element counted
    // from the end.
    JS_GetElement(a, -1, &element);
    EXPECT_EQ(Dump(element), "undefined");
    RValue_Free(&element);
}

TEST_F(ArrayTest, LengthSetter) {
    KQObjectBase* a = Literal({});
    SetLength(a, Real(10));
    EXPECT_EQ(Length(a), "10");
    // The cells the literal reserved stay holes; the ones added are undefined. All read as undefined.
    EXPECT_EQ(Dump(a), "[hole,hole,hole,hole,hole,hole,hole,hole,undefined,undefined]");
    // Both start as Unset, which Dump writes as "hole". The read of "9" must therefore have
    // written its undefined, while the text for "3" is the same whether the hole was copied or the
    // variable left alone.
    RValue hole = Unset(), added = Unset();
    JS_GetValue(a, &hole, "3");
    JS_GetValue(a, &added, "9");
    EXPECT_EQ(Dump(hole) + " " + Dump(added), "hole undefined");
    const RValue one = Real(1);
    // Fills cell 0 so that the cut to 2 shows both sides: the written element survives, cell 1 is
    // still a hole.
    JS_ArrayStorePut(Store(a), 0, &one);
    SetLength(a, Real(2));
    EXPECT_EQ(Dump(a), "[1,hole]");
    // Shrinking gives up capacity along with the count, so a later put beyond the new length has
    // to grow the store again.
    EXPECT_EQ(Store(a)->m_slotCapacity, 2);
    SetLength(a, Real(0));
    EXPECT_EQ(Dump(a), "[]");

    // A store is dense and holds at most the cells of 2 GB: a length beyond throws, and so does
    // an index beyond, up to the last array index 2^32 - 2; neither stores anything. A decimal
    // name past the last index is an ordinary property.
    for (double n : {4294967295.0, double(kJSArrayMaxCells) + 1}) {
        // Without the reset, the second pass would still see the error of the first and succeed
        // even if nothing was thrown. The second length is one cell above the limit, the smallest
        // that must fail.
        RValue_SetUndefined(&g_VMUnwindState.exception);
        SetLength(a, Real(n));
        EXPECT_EQ(Thrown(), "RangeError: NoMessage") << n;
    }
    EXPECT_EQ(Length(a), "0");
    RValue v = Real(7);
    // An index needs a length one greater, so 134217727 asks for 134217728 cells and is refused
    // like the two far larger ones.
    for (const char* index : {"4294967294", "2147483647", "134217727"}) {
        RValue_SetUndefined(&g_VMUnwindState.exception);
        JS_PutValue(a, &v, index, true);
        EXPECT_EQ(Thrown(), "RangeError: NoMessage") << index;
        EXPECT_EQ(PropText(a, index), "undefined") << index;
    }
    // Cleared so that "<no error object>" below proves that neither of the next two puts threw.
    RValue_SetUndefined(&g_VMUnwindState.exception);
    JS_PutValue(a, &v, "4294967295", true);
    JS_PutValue(a, &v, "4294967296", true);
    EXPECT_EQ(Thrown(), "<no error object>");
    EXPECT_EQ(Length(a), "0");
    EXPECT_EQ(PropText(a, "4294967295"), "7");
    EXPECT_EQ(PropText(a, "4294967296"), "7");
    // The length was set to 0 before, and neither the refused indices nor the two ordinary
    // properties made the store reserve a cell.
    EXPECT_EQ(Store(a)->m_slotCapacity, 0);
    // The empty name is no index.
    JS_PutValue(a, &v, "", true);
    EXPECT_EQ(Length(a), "0");
}

// A new length, a position or an object's "length" whose valueOf throws ends the operation at
// once: the array or object is left as it was (a length that failed to convert does not read as 0).
TEST_F(ArrayTest, AThrowingLengthOrPositionChangesNothing) {
    // With this handler a thrown exception stays pending, and the put below reports it by
    // returning JS_EXCEPTION.
    g_JSVMHooks.selectHandler = KeepPending;
    // The counter is a static shared by the whole process, so it starts again from 0 to make the
    // numbers in the messages predictable.
    ValueOfThrows() = 0;
    KQObjectBase* a = Literal({Real(1), Real(2), Real(3)});
    RValue throwing = ThrowingNumber();
    EXPECT_EQ(JS_PutValue(a, &throwing, "length", true), JS_EXCEPTION);
    EXPECT_EQ(Thrown(), "ReferenceError: valueOf 1");
    EXPECT_EQ(Dump(a), "[1,2,3]");
    RValue r = Call(a, "splice", {ThrowingNumber(), Real(1), Str("x")});
    EXPECT_EQ(Thrown(), "ReferenceError: valueOf 2");
    RValue_Free(&r);
    // The start converts to 0 and the deletion count then throws. Each message carries the running
    // number of the throw, so "valueOf 3" also shows that no call before this one converted a
    // throwing value twice.
    r = Call(a, "splice", {Real(0), ThrowingNumber(), Str("x")});
    EXPECT_EQ(Thrown(), "ReferenceError: valueOf 3");
    RValue_Free(&r);
    r = Call(a, "slice", {ThrowingNumber(), ThrowingNumber()});
    EXPECT_EQ(Thrown(), "ReferenceError: valueOf 4");  // the end is never converted
    RValue_Free(&r);
    EXPECT_EQ(Dump(a), "[1,2,3]");
    EXPECT_EQ(Length(a), "3");

    // The generic methods on an object whose "length" throws: nothing is put or deleted.
    KQObjectBase* generic = JS_NewPlainObjectRaw();
    RValue first = Str("a"), length = ThrowingNumber();
    JS_PutValue(generic, &first, "0", true);
    JS_PutValue(generic, &length, "length", true);
    // Follows the counter from wherever it stands: each method must raise it by exactly one, which
    // means it reads the length once and gives up.
    int throws = ValueOfThrows();
    for (const char* method : {"push", "shift", "pop", "reverse", "splice"}) {
        SCOPED_TRACE(method);
        RValue fn = Unset();
        JS_GetValue(g_JSArrayPrototype, &fn, method);
        // Chosen so that a method that carried on would leave a trace: push would add elements and
        // splice(0, 1) would remove the one at "0".
        RValue args[2] = {Real(0), Real(1)};
        RValue out = Undef();
        JS_Call(generic, generic, &out, fn.pObj, 2, args);
        EXPECT_EQ(ValueOfThrows(), ++throws);
        EXPECT_EQ(PropText(generic, "0"), "a");
        EXPECT_FALSE(JS_HasProperty(generic, "1"));
        // Looks at the stored cell rather than at its value as a number, because a conversion
        // would run the throwing valueOf again. The cell still holding an object means that no
        // method wrote a numeric length over it.
        RValue* lengthCell = generic->GetPropertyRefByName("length");
        ASSERT_NE(lengthCell, nullptr);
        EXPECT_EQ(lengthCell->kind & kKindMask, uint32_t(VALUE_OBJECT));
        RValue_Free(&out);
    }
    RValue_Free(&first);
    // KeepPending leaves the exception pending, and both flags are globals, so they are lowered by
    // hand before the test ends.
    g_VMUnwindState.pending = false;
    JS_ExceptionPending = false;
}

TEST_F(ArrayTest, IsArrayAndConstructor) {
    KQObjectBase* ctor = GlobalObject("Array");
    ASSERT_NE(ctor, nullptr);
    // A value of kind VALUE_ARRAY is not an Array object: isArray answers false for it, as it does
    // for a plain object and for a missing argument.
    RValue scriptArray{};
    scriptArray.kind = VALUE_ARRAY;
    struct Case {
        RValue value;
        const char* expected;
    } cases[] = {{Obj(Literal({})), "true"}, {scriptArray, "false"}, {Obj(JS_NewPlainObjectRaw()), "false"}};
    for (const Case& c : cases) EXPECT_EQ(Dump(Call(ctor, "isArray", {c.value})), c.expected);
    EXPECT_EQ(Dump(Call(ctor, "isArray")), "false");
    RValue proto = Unset();
    // Despite its name, the variable receives the "constructor" property, which a literal does not
    // own but finds on its prototype.
    JS_GetValue(Literal({}), &proto, "constructor");
    EXPECT_EQ(proto.pObj, ctor);
    EXPECT_EQ(std::string(g_JSArrayPrototype->ClassName()), "[[Array]]");
}

TEST_F(ArrayTest, ArgumentsObject) {
    RValue args[2] = {Real(1), Str("two")};
    RValue arguments = Undef();
    JS_CreateArgumentsObject(&arguments, nullptr, 2, args, true);
    KQObjectBase* o = arguments.pObj;
    EXPECT_EQ(PropText(o, "1"), "two");
    RValue v = Real(5);
    // Writing an element by name replaces its value and leaves the length at the argument count of
    // 2.
    JS_PutValue(o, &v, "0", true);
    EXPECT_EQ(PropText(o, "0"), "5");
    EXPECT_EQ(PropText(o, "length"), "2");
    RValue_Free(&args[1]);
}

TEST_F(ArrayTest, MethodNamesAndLengthsInOrder) {
    // Each name is checked twice: by position in the method table, then as a function on the
    // prototype with the given "length". A method added to the table has to be added here at the
    // same place.
    const std::vector<std::pair<std::string, int>> expected = {
        {"toString", 0}, {"toLocaleString", 0}, {"concat", 1},  {"join", 0},        {"pop", 0},    {"push", 1},
        {"reverse", 0},  {"shift", 0},          {"slice", 2},   {"sort", 1},        {"splice", 2}, {"unshift", 1},
        {"indexOf", 1},  {"lastIndexOf", 1},    {"every", 1},   {"some", 1},        {"forEach", 1}, {"map", 1},
        {"filter", 1},   {"reduce", 1},         {"reduceRight", 1}};
    int count = 0;
    const JSArrayMethod* methods = JS_ArrayMethods(&count);
    ASSERT_EQ(count, int(expected.size()));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(methods[i].name, expected[i].first);
        RValue fn = Unset();
        JS_GetValue(g_JSArrayPrototype, &fn, expected[i].first.c_str());
        ASSERT_TRUE(RValue_IsFunctionObject(&fn)) << expected[i].first;
        EXPECT_EQ(PropText(fn.pObj, "length"), std::to_string(expected[i].second)) << expected[i].first;
    }
}

TEST_F(ArrayTest, Methods) {
    // These two hold no reference, so the rows can share them. Strings cannot be shared that way,
    // because Literal and Call release the values they are given; each row is therefore run once.
    const RValue u = Undef(), h = Unset();
    struct Case {
        std::initializer_list<RValue> elements;
        const char* method;
        std::initializer_list<RValue> args;
        const char* result;
        // Null means that the method must leave the array as it was; the loop then compares with
        // the text taken before the call.
        const char* after;  // the array afterwards
    };
    // The rows fix how holes and undefined differ: join drops a hole together with its separator
    // ('1-3') but keeps an empty place for undefined ('1--3'), concat leaves out the hole of an
    // array argument, reverse turns a hole into undefined, and map keeps it. Without a comparator
    // sort goes by text, so 10 comes before 9, and undefined goes last.
    const Case cases[] = {
        {{Real(1), h, Real(3)}, "join", {Str("-")}, "'1-3'", nullptr},
        {{Real(1), u, Real(3)}, "join", {Str("-")}, "'1--3'", nullptr},
        {{Real(1), Str("b")}, "join", {}, "'1,b'", nullptr},
        {{Real(1), Real(2)}, "join", {u}, "'1undefined2'", nullptr},
        {{}, "join", {}, "''", nullptr},
        {{Real(1), Real(2)}, "toString", {}, "'1,2'", nullptr},
        {{Real(1), Real(2)}, "concat", {Real(3)}, "[1,2,'3']", "[1,2]"},
        {{Real(1), Real(2)}, "concat", {Obj(Literal({h, Real(4)}))}, "[1,2,4]", nullptr},
        {{}, "pop", {}, "undefined", "[]"},
        {{Real(1), Real(2)}, "pop", {}, "2", "[1]"},
        {{Real(1)}, "push", {Real(2)}, "2", "[1,2]"},
        {{Real(1)}, "push", {Real(2), Real(3)}, "3", "[1,2,3]"},
        {{Real(1), h, Real(3), Real(4)}, "reverse", {}, "[4,3,undefined,1]", "[4,3,undefined,1]"},
        {{}, "shift", {}, "undefined", "[]"},
        {{Real(1), Real(2), Real(3)}, "shift", {}, "1", "[2,3]"},
        {{Real(1), Real(2), Real(3), Real(4), Real(5)}, "slice", {Real(-2)}, "[4,5]", nullptr},
        {{Real(1), Real(2), Real(3), Real(4), Real(5)}, "slice", {Real(1), Real(-1)}, "[2,3,4]", nullptr},
        {{Real(1), Real(2), Real(3), Real(4), Real(5)}, "splice", {Real(1), Real(2), Str("a")}, "[2,3]", "[1,'a',4,5]"},
        {{Real(1), Real(2), Real(3)}, "splice", {Real(1), Real(0), Str("x"), Str("y")}, "[]", "[1,'x','y',2,3]"},
        {{Real(1), Real(2), Real(3)}, "splice", {}, "[]", "[1,2,3]"},  // missing arguments read as 0
        {{Real(1), Real(2)}, "unshift", {Real(8), Real(9)}, "4", "[8,9,1,2]"},
        {{Real(1), u, Real(2)}, "indexOf", {}, "1", nullptr},
        {{Real(1), Real(2), Real(1)}, "indexOf", {Real(1), Real(-1)}, "-1", nullptr},
        {{Str("2"), Real(2)}, "indexOf", {Real(2)}, "1", nullptr},
        {{Real(1), Real(2), Real(1)}, "lastIndexOf", {Real(1)}, "2", nullptr},
        {{Real(1), Real(2), Real(1)}, "lastIndexOf", {Real(1), Real(10)}, "2", nullptr},
        {{Real(1), Real(2), Real(1)}, "lastIndexOf", {Real(1), Real(-1)}, "-1", nullptr},
        {{Real(10), u, Real(9), Real(1)}, "sort", {}, "[1,10,9,undefined]", "[1,10,9,undefined]"},
        {{Real(3), Real(1), Real(2)}, "sort", {Fn(Minus, 2)}, "[1,2,3]", "[1,2,3]"},
        {{}, "every", {Fn(IsEven)}, "true", nullptr},
        {{}, "some", {Fn(IsEven)}, "false", nullptr},
        {{Real(2), Real(3)}, "every", {Fn(IsEven)}, "false", nullptr},
        {{Real(1), Real(4)}, "some", {Fn(IsEven)}, "true", nullptr},
        {{Real(1), h, Real(3)}, "map", {Fn(Double)}, "[2,hole,6]", nullptr},
        {{Real(1), Real(2), Real(3), Real(4)}, "filter", {Fn(IsEven)}, "[2,4]", nullptr},
        {{Str("a"), h, Str("c")}, "map", {Fn(Describe)}, "[''a'@0',hole,''c'@2']", nullptr},
        // Only an object becomes the callback's self.
        {{Str("a")}, "map", {Fn(Describe), Real(5)}, "[''a'@0']", nullptr},
        {{Str("a")}, "map", {Fn(Describe), Obj(Literal({}))}, "[''a'@0 self']", nullptr},
        {{Real(1), Real(2), Real(3)}, "reduce", {Fn(Add)}, "6", nullptr},
        {{}, "reduce", {Fn(Add), Real(7)}, "7", nullptr},
        {{Real(1), Real(2), Real(3)}, "reduceRight", {Fn(Minus)}, "0", nullptr},  // 3 - 2 - 1
        {{Real(1), Real(2), Real(3)}, "reduceRight", {Fn(Minus), Real(10)}, "4", nullptr},
    };
    for (const Case& c : cases) {
        KQObjectBase* a = Literal(c.elements);
        // Taken before the call, since methods such as reverse and sort change the array in place.
        const std::string before = Dump(a);
        SCOPED_TRACE(std::string(c.method) + " of " + before);
        RValue r = Call(a, c.method, c.args);
        std::string got = Dump(r);
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(Dump(a), c.after ? c.after : before.c_str());
        RValue_Free(&r);
    }
}

TEST_F(ArrayTest, GenericMethodsOnPlainObjects) {
    // pop of an object without elements leaves it alone; shift still writes its length.
    KQObjectBase* o = JS_NewPlainObjectRaw();
    o->SetPrototype(g_JSArrayPrototype);  // the generic methods, on an object that is no Array
    Call(o, "pop");
    EXPECT_FALSE(JS_HasProperty(o, "length"));
    Call(o, "shift");
    EXPECT_EQ(PropText(o, "length"), "0");
    // Length and elements are now plain properties set by hand. push reads the length 2, writes
    // "z" at 2 and "w" at 3 and answers 4; pop then takes "w" and writes the length back as 3.
    o->AddReal("length", 2, 7);
    o->AddString("0", "x", 7);
    o->AddString("1", "y", 7);
    RValue j = Call(o, "join", {Str("+")});
    EXPECT_EQ(Text(j), "x+y");
    RValue p = Call(o, "push", {Str("z"), Str("w")});
    EXPECT_EQ(Dump(p), "4");
    EXPECT_EQ(PropText(o, "3"), "w");
    RValue popped = Call(o, "pop");
    EXPECT_EQ(Text(popped), "w");
    EXPECT_EQ(PropText(o, "length"), "3");
    RValue_Free(&j);
    RValue_Free(&popped);
}

TEST_F(ArrayTest, CallbackErrors) {
    struct Case {
        const char* method;
        std::initializer_list<RValue> elements;
        std::initializer_list<RValue> args;
        const char* thrown;
    };
    // It passes the check for a function and fails when it is called, which gives a different
    // message from a value that is no function at all.
    RValue noCode = Obj(JS_CreateFunctionObject(nullptr, 1, false));  // a function with nothing to run
    // The sort of a single element still throws for a comparator that is no function, so that
    // check does not wait for a comparison. The row with noCode needs two elements, because its
    // error arises in the call itself. reduce and reduceRight throw on an empty array when no
    // initial value is given.
    const Case cases[] = {
        {"map", {Real(1)}, {Real(5)}, "TypeError: Could not call comparison function from Array.prototype.map"},
        {"every", {Real(1)}, {}, "TypeError: Could not call comparison function from Array.prototype.every"},
        {"reduceRight", {Real(1)}, {Str("f")},
         "TypeError: Could not call comparison function from Array.prototype.reduceRight"},
        {"sort", {Real(1)}, {Real(1)}, "TypeError: Could not call comparison function from Array.prototype.sort"},
        {"filter", {Real(1)}, {noCode}, "TypeError: Type error occurred in function called by Array.prototype.filter"},
        {"reduce", {Real(1)}, {noCode, Real(0)}, "TypeError: Type error occurred in function called by Array.prototype.reduce"},
        {"reduce", {}, {Fn(Add)}, "TypeError: NoMessage"},
        {"reduceRight", {}, {Fn(Add)}, "TypeError: NoMessage"},
        {"sort", {Real(1), Real(2)}, {noCode}, "TypeError: Could not convert array entry to string in call to Array.prototype.sort."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thrown);
        RValue_SetUndefined(&g_VMUnwindState.exception);
        RValue r = Call(Literal(c.elements), c.method, c.args);
        EXPECT_EQ(Thrown(), c.thrown);
        RValue_Free(&r);
    }
}

// The comparator's number is cut to an integer before its sign is looked at, so 0.5 and -0.5 both
// count as 0 and move nothing. NaN and 4294967296 have no 32-bit integer value, and the expected
// order shows that both act as a result below zero.
TEST_F(ArrayTest, ComparatorResultsAreTruncated) {
    // On [2, 1] the single comparison is (1, pivot 2): only a result below zero moves the 1.
    struct Case {
        double result;
        const char* sorted;
    } cases[] = {{0.5, "[2,1]"},
                 {-0.5, "[2,1]"},
                 {-1, "[1,2]"},
                 {std::numeric_limits<double>::quiet_NaN(), "[1,2]"},
                 {4294967296.0, "[1,2]"},
                 {3, "[2,1]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        s_compareResult = c.result;
        KQObjectBase* a = Literal({Real(2), Real(1)});
        Call(a, "sort", {Fn(FixedCompare, 2)});
        EXPECT_EQ(Dump(a), c.sorted);
    }
    // A hole is no undefined: it sorts by its text, "[[unknown]]".
    KQObjectBase* holes = Literal({Str("z"), Unset(), Str("a"), Real(1), Real(10)});
    // The texts compare by character code: digits come before "[", and "[" before small letters,
    // which puts the hole between 10 and 'a'.
    Call(holes, "sort");
    EXPECT_EQ(Dump(holes), "[1,10,hole,'a','z']");
}

TEST_F(ArrayTest, CallbacksThatShrinkTheArray) {
    for (const char* method : {"forEach", "map", "filter", "every", "some", "reduce", "reduceRight", "sort"}) {
        SCOPED_TRACE(method);
        // Four elements leave every method with more calls to make, so a count of 1 comes from the
        // emptied array; some is the exception, as it stops at the first true answer anyway.
        s_shrunk = Literal({Str("a"), Str("b"), Str("c"), Str("d")});
        s_calls = 0;
        RValue r = Call(s_shrunk, method, {Fn(Shrink, 2)});
        EXPECT_EQ(s_calls, 1);
        EXPECT_EQ(Dump(s_shrunk), "[]");
        RValue_Free(&r);
    }
}

TEST_F(ArrayTest, CallbacksMayAssignTheirArguments) {
    // The element and the accumulator keep their references: only the callback's copies change.
    for (const char* method : {"forEach", "map", "filter", "every", "reduce", "reduceRight", "sort"}) {
        SCOPED_TRACE(method);
        KQObjectBase* a = Literal({Str("first"), Str("second")});
        // A bare pointer that adds no reference of its own; it stays valid because the array goes
        // on holding the string.
        RefString* first = Store(a)->m_slots[0].pRefString;
        const int32_t before = first->RefCount();
        RValue r = Call(a, method, {Fn(Overwrite, 2)});
        RValue_Free(&r);
        // Overwrite answers 1, so filter keeps both elements. Its result array is still alive
        // after RValue_Free, and so is the reference it holds on the string.
        const bool kept = std::strcmp(method, "filter") == 0;  // the result holds the element too
        EXPECT_EQ(first->RefCount(), before + (kept ? 1 : 0));
        // Searches the text instead of comparing all of it, because sort may have changed the
        // order of the two elements.
        EXPECT_NE(Dump(a).find("'first'"), std::string::npos);
    }
}

// Every callback gets copies of its arguments and the caller lets go of each afterwards: a text's
// and an array's counts are as they were once the method is done (0 answers: nothing is kept,
// every stops at its first element, sort moves nothing).
TEST_F(ArrayTest, CallbacksLeaveTheCountsOfTheirArgumentsAsTheyWere) {
    s_compareResult = 0;
    for (const char* method :
         {"forEach", "map", "filter", "every", "some", "reduce", "reduceRight", "sort"}) {
        SCOPED_TRACE(method);
        RValue array{};
        array.pRefArray = Array_NewSole();
        array.kind = VALUE_ARRAY;
        RValue text = Str("held");
        // Literal lets go of one reference per element: each element is a copy of its own.
        const auto copy = [](const RValue& v) {
            RValue c = Undef();
            RValue_Copy(&c, &v);
            return c;
        };
        // The string and the array each appear twice with a number between them, so both kinds of
        // counted value pass through the callbacks as element, and in sort as either operand.
        KQObjectBase* a = Literal({copy(text), copy(array), Real(2), copy(array), copy(text)});
        RefString* const t = text.pRefString;
        RefDynamicArrayOfRValue* const arr = array.pRefArray;
        // Read after the literal is built, so the references its cells hold are already included
        // and any difference later is the method's own.
        const int32_t textBefore = t->RefCount(), arrayBefore = arr->m_refCount;
        RValue r = Call(a, method, {Fn(FixedCompare, 2)});
        RValue_Free(&r);
        EXPECT_EQ(t->RefCount(), textBefore);
        EXPECT_EQ(arr->m_refCount, arrayBefore);
        RValue_Free(&text);
        RValue_Free(&array);
    }
}

namespace {
// Has the signature pthread_create asks for. It runs the sort on the small stack while the test's
// thread waits in pthread_join, so the runtime is not used by two threads at once.
void* SortEqualElements(void* array) {
    s_compareResult = 0;
    Call(static_cast<KQObjectBase*>(array), "sort", {Fn(FixedCompare, 2)});
    return nullptr;
}
}  // namespace

TEST_F(ArrayTest, SortOfEqualElementsKeepsTheStackShallow) {
    // 5,000 equal elements partition one element at a time: a recursion per partition would
    // need far more than the 128 KB stack this sort runs on.
    KQObjectBase* a = Literal({});
    RValue one = Real(1);
    // Writes straight to the store, which grows as the index moves up; all cells get the same
    // number, so the comparator's constant 0 is a truthful answer.
    for (int i = 0; i < 5000; ++i) JS_ArrayStorePut(Store(a), uint64_t(i), &one);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The size takes effect only for threads created with these attributes, so it has to be set
    // before pthread_create.
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t thread;
    // An ASSERT leaves the test at once, so a thread that failed to start is not joined.
    ASSERT_EQ(pthread_create(&thread, &attr, SortEqualElements, a), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Reaching this line is the main result, since running out of stack would end the whole
    // process; the length shows that the sort lost no element.
    EXPECT_EQ(Length(a), "5000");
}
