/*
 * Calls the runtime's handlers for typeof, instanceof, new, for-in, literals and throw directly
 * and checks what they leave behind. A call passes a result cell, two instance pointers (null
 * here), an argument count and an array of argument cells. Outcomes are read from the result cell,
 * from the thrown exception's text through Thrown(), or from the reported errors in Raised().
 * Handlers with table names such as @@NewObject@@ are looked up through Handler(). Strings and
 * arrays are reference counted, so some tests also check counts and the delayed freeing of arrays.
 */
#include <algorithm>

#include "JSRuntimeSupport.h"
#include "runtime/JS_Array.h"
#include "runtime/PropertyMap.h"

using namespace jsrt;

namespace {
// The address of the by-value parameter serves as a one-element argument array. The text is copied
// out before the result cell is released.
std::string TypeOf(RValue v) {
    RValue r = Undef();
    JS_Builtin_Typeof(r, nullptr, nullptr, 1, &v);
    std::string t = Text(r);
    RValue_Free(&r);
    return t;
}
// Linear search by exact name; null when the table has no such entry. The tests call the result
// without a null check, so the name must exist in the table.
BuiltinHandler Handler(const char* name) {
    int n = 0;
    const JSRuntimeBuiltin* table = JS_RuntimeBuiltinTable(&n);
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(table[i].name, name) == 0) return table[i].handler;
    }
    return nullptr;
}
}  // namespace

TEST_F(RuntimeFixture, TypeofTexts) {
    // Empty braces zero a cell before its kind is set, so nullObj is an object cell with a null
    // pointer, which typeof must not follow.
    RValue i64{};
    i64.kind = VALUE_INT64;
    RValue nullObj{};
    nullObj.kind = VALUE_OBJECT;
    RValue arr{};
    arr.kind = VALUE_ARRAY;
    RValue b{};
    b.kind = VALUE_BOOL;
    RValue n{};
    n.kind = VALUE_NULL;
    EXPECT_EQ(TypeOf(i64), "number");
    EXPECT_EQ(TypeOf(nullObj), "object");
    // VALUE_ARRAY is the runtime's own counted array. A JavaScript Array object arrives as
    // VALUE_OBJECT instead, so this kind has no JavaScript type name.
    EXPECT_EQ(TypeOf(arr), "[[unknown]]");
    EXPECT_EQ(TypeOf(b), "boolean");
    EXPECT_EQ(TypeOf(n), "object");
    EXPECT_EQ(TypeOf(Unset()), "undefined");
    EXPECT_EQ(TypeOf(Obj(JS_CreateFunctionObject(nullptr, 0, false))), "function");
    RValue r = Undef();
    JS_Builtin_Typeof(r, nullptr, nullptr, 0, nullptr);  // a missing argument reads as undefined
    EXPECT_EQ(Text(r), "undefined");
    RValue_Free(&r);
}

TEST_F(RuntimeFixture, InstanceofChecksInOrder) {
    RValue r = Undef();
    // The operands arrive right side first: args[0] is the function, args[1] the value tested.
    // With both unset the left-hand error comes out, so args[1] is checked before args[0].
    RValue args[2] = {Unset(), Unset()};
    JS_Builtin_Instanceof(r, nullptr, nullptr, 2, args);
    EXPECT_EQ(Thrown(), "ReferenceError: lhs of instanceof does not exist");
    args[1] = Real(1);
    JS_Builtin_Instanceof(r, nullptr, nullptr, 2, args);
    EXPECT_EQ(Thrown(), "ReferenceError: rhs of instanceof does not exist");

    args[0] = RValue{{0}, 0, VALUE_OBJECT};  // a struct without an object
    JS_Builtin_Instanceof(r, nullptr, nullptr, 2, args);
    EXPECT_EQ(r.kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(r.val, 0.0);

    CScriptRef* f = JS_CreateFunctionObject(nullptr, 0, true);
    KQObjectBase* instance = JS_NewPlainObjectRaw();
    args[0] = Obj(f);
    args[1] = Obj(instance);
    JS_Builtin_Instanceof(r, nullptr, nullptr, 2, args);
    EXPECT_EQ(Thrown(), "TypeError: Left-hand side of instanceof is not an object");
    KQObjectBase* proto = JS_NewPlainObjectRaw();
    // Internal slot 0 holds the prototype that instances are matched against. Without it the call
    // above throws; with it the same operands give false, and then true once proto is on the
    // instance's prototype chain.
    JS_SetInternalObject(f, 0, proto, 6);
    JS_Builtin_Instanceof(r, nullptr, nullptr, 2, args);
    EXPECT_EQ(r.val, 0.0);
    instance->SetPrototype(proto);
    JS_Builtin_Instanceof(r, nullptr, nullptr, 2, args);
    EXPECT_EQ(r.val, 1.0);

    args[0] = Obj(JS_NewPlainObjectRaw());
    JS_Builtin_Instanceof(r, nullptr, nullptr, 2, args);
    EXPECT_EQ(Thrown(), "TypeError: Trying to find instances of something which isn't a function (2)");
    args[0] = Real(3);
    JS_Builtin_Instanceof(r, nullptr, nullptr, 2, args);
    EXPECT_EQ(Thrown(), "TypeError: Trying to look for instances of something which isn't an object");
}

TEST_F(RuntimeFixture, ArrayConstructorRoomAndRangeErrors) {
    RValue r = Undef();
    // A single numeric argument asks for room, not elements: 5 gives capacity 5 while the slot
    // count stays 0.
    RValue five = Real(5);
    JS_Array_Constructor(r, nullptr, nullptr, 1, &five);
    KQObjectBase* store = JS_ArrayElementStore(r.pObj);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->m_slotCount, 0);
    EXPECT_EQ(store->m_slotCapacity, 5);
    EXPECT_STREQ(r.pObj->ClassName(), "Array");

    // Room for more than a store can hold (2 GB of cells) is refused like the lengths that are
    // no array length at all, not made into an array that holds nothing.
    for (double bad : {5.5, -1.0, 4294967296.0, double(NAN), 4294967295.0, double(kJSArrayMaxCells) + 1}) {
        // Clearing the flag first ties the exception to this value and not to the one before. 5.5,
        // -1, 2^32 and NaN are no array lengths; 4294967295 (2^32 - 1) is a length the language
        // permits but needs too many cells, and the last value is one past the runtime's own
        // limit.
        JS_ExceptionPending = false;
        RValue a = Real(bad), out = Undef();
        JS_Array_Constructor(out, nullptr, nullptr, 1, &a);
        EXPECT_TRUE(JS_ExceptionPending) << bad;
        EXPECT_EQ(Thrown(), "RangeError: NoMessage") << bad;
        EXPECT_NE(RValue_Kind(&out), VALUE_OBJECT) << bad;
    }
    RValue s = Str("s"), one = Undef();
    // A single argument that is not a number becomes element 0 instead of a length.
    JS_Array_Constructor(one, nullptr, nullptr, 1, &s);
    KQObjectBase* oneStore = JS_ArrayElementStore(one.pObj);
    EXPECT_EQ(oneStore->m_slotCount, 1);
    EXPECT_EQ(Text(oneStore->m_slots[0]), "s");
    RValue_Free(&s);
}

TEST_F(RuntimeFixture, NewChecksTheConstructor) {
    RValue r = Undef();
    // Argument 0 is the constructor. From the unset cell on, each value passes one check more than
    // the last: it exists but is no function, is a function without a constructor, and finally can
    // be constructed.
    JS_Builtin_New(r, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(Thrown(), "TypeError: Trying to construct something which isn't an object");
    RValue unset = Unset();
    JS_Builtin_New(r, nullptr, nullptr, 1, &unset);
    EXPECT_EQ(Thrown(), "ReferenceError: Trying to find a constructor which does not exist");
    RValue plain = Obj(JS_NewPlainObjectRaw());
    JS_Builtin_New(r, nullptr, nullptr, 1, &plain);
    EXPECT_EQ(Thrown(), "TypeError: Trying to construct something that isn't a function");
    RValue noCtor = Obj(JS_CreateFunctionObject(nullptr, 0, false));
    JS_Builtin_New(r, nullptr, nullptr, 1, &noCtor);
    EXPECT_EQ(Thrown(), "TypeError: Trying to construct something that does not have a constructor");
    RValue ctor = Obj(JS_CreateFunctionObject(nullptr, 0, true));
    JS_Builtin_New(r, nullptr, nullptr, 1, &ctor);
    ASSERT_EQ(r.kind, uint32_t(VALUE_OBJECT));
    EXPECT_STREQ(r.pObj->ClassName(), "Object");
}

TEST_F(RuntimeFixture, ForInOverUndefinedRunsZeroTimes) {
    // The result cells start as the number 1, so an undefined result proves that the handler wrote
    // it. An undefined iterator stands for an empty loop, and GetNext answers it with the usual
    // end mark.
    RValue it = Real(1);
    RValue u = Undef();
    JS_Builtin_ForInIterator(it, nullptr, nullptr, 1, &u);
    EXPECT_EQ(it.kind, uint32_t(VALUE_UNDEFINED));
    RValue next = Real(1);
    JS_Builtin_ForInIteratorGetNext(next, nullptr, nullptr, 1, &it);
    EXPECT_EQ(next.kind, uint32_t(VALUE_UNDEFINED));
    RValue r = Undef();
    JS_Builtin_ForInIteratorDelete(r, nullptr, nullptr, 1, &it);  // does nothing
    EXPECT_TRUE(Raised().empty());
    RValue num = Real(3);
    JS_Builtin_ForInIteratorDelete(r, nullptr, nullptr, 1, &num);
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0],
              "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
}

namespace {
// Every name a for-in loop over obj visits, in order.
std::vector<std::string> ForInNames(KQObjectBase* obj) {
    // Runs the three handlers in the order a loop needs: create the iterator, ask for names until
    // undefined marks the end, then Delete, which must set the iterator cell back to undefined.
    RValue it = Undef(), o = Obj(obj);
    JS_Builtin_ForInIterator(it, nullptr, nullptr, 1, &o);
    EXPECT_EQ(it.kind, uint32_t(VALUE_ITERATOR));
    std::vector<std::string> names;
    // The cap of 100 turns an iterator that keeps giving names into a wrong list instead of a hung
    // test.
    for (int guard = 0; guard < 100; ++guard) {
        RValue name = Undef();
        JS_Builtin_ForInIteratorGetNext(name, nullptr, nullptr, 1, &it);
        if (name.kind == VALUE_UNDEFINED) break;
        names.push_back(Text(name));
        RValue_Free(&name);
    }
    RValue r = Undef();
    JS_Builtin_ForInIteratorDelete(r, nullptr, nullptr, 1, &it);
    EXPECT_EQ(it.kind, uint32_t(VALUE_UNDEFINED));
    return names;
}
}  // namespace

TEST_F(RuntimeFixture, ForInVisitsVisibleEnumerableNamesUpTheChain) {
    KQObjectBase* proto = JS_NewPlainObjectRaw();
    // Ending the chain here keeps names from a default prototype out of the result.
    proto->SetPrototype(nullptr);
    proto->AddReal("shared", 1, 7);
    proto->AddReal("shadowed", 2, 7);
    proto->AddReal("hidden", 3, 6);  // not enumerable
    KQObjectBase* obj = JS_NewPlainObjectRaw();
    obj->SetPrototype(proto);
    obj->AddReal("own", 4, 7);
    obj->AddReal("shadowed", 5, 6);  // the nearer one hides the prototype's, enumerable or not
    // Flags 7 include the enumerable bit, so this member is left out because of its bracketed
    // name.
    obj->AddReal("[[Internal]]", 6, 7);
    obj->AddReal("quiet", 7, 2);
    RValue unset = Unset();
    // An unset value counts as no member, even with flags 7.
    obj->AddValue("gone", &unset, 7);
    std::vector<std::string> names = ForInNames(obj);
    std::sort(names.begin(), names.end());  // each map in its table order: the set is what counts
    EXPECT_EQ(names, (std::vector<std::string>{"own", "shared"}));

    // An Array object's elements follow its own members, by index.
    RValue array = Undef();
    JS_CreateArrayObject(&array, nullptr, nullptr, 4);
    KQObjectBase* store = JS_ArrayElementStore(array.pObj);
    ASSERT_NE(store, nullptr);
    // The elements are written straight into the store, so the count and the flags must be set by
    // hand. The count of 2, not the store's room, limits the loop.
    store->m_slotCount = 2;
    store->m_slots[0] = Real(10);
    store->m_slots[0].flags = 7;
    store->m_slots[1] = Real(11);
    store->m_slots[1].flags = 7;
    array.pObj->SetPrototype(nullptr);
    EXPECT_EQ(ForInNames(array.pObj), (std::vector<std::string>{"0", "1"}));
}

TEST_F(RuntimeFixture, LiteralsAndValues) {
    RValue r = Undef();
    RValue pairs[3] = {Str("a"), Real(1), Str("b")};  // the last name has no value
    Handler("@@NewObject@@")(r, nullptr, nullptr, 3, pairs);
    ASSERT_EQ(r.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(PropText(r.pObj, "a"), "1");
    EXPECT_FALSE(JS_HasProperty(r.pObj, "b"));
    EXPECT_EQ(r.pObj->GetPropertyRefByName("a")->flags, 7u);

    RValue arr = Undef();
    // 77 is a marker: building a literal must neither change the current owner nor stamp it on the
    // new array, whose owner is 0.
    int64_t owner = CurrentArrayOwner = 77;
    Handler("@@NewTXLArray@@")(arr, nullptr, nullptr, 3, pairs);
    EXPECT_EQ(CurrentArrayOwner, owner);
    ASSERT_EQ(arr.kind, uint32_t(VALUE_ARRAY));
    EXPECT_EQ(arr.pRefArray->m_length, 3);
    EXPECT_EQ(Text(arr.pRefArray->m_items[2]), "b");
    EXPECT_EQ(arr.pRefArray->m_owner, 0);

    RValue jsArr = Undef();
    Handler("@@NewArray@@")(jsArr, nullptr, nullptr, 3, pairs);
    KQObjectBase* store = JS_ArrayElementStore(jsArr.pObj);
    EXPECT_EQ(store->m_slotCount, 3);
    EXPECT_EQ(store->m_slotCapacity, 8);
    EXPECT_EQ(store->m_slots[0].flags, 7u);

    RValue nullObj = Real(1);
    Handler("@@NullObject@@")(nullObj, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(nullObj.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(nullObj.pObj, nullptr);
    RValue g = Undef();
    Handler("@@Global@@")(g, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(g.pObj, g_JSGlobalObject);
    for (RValue& p : pairs) RValue_Free(&p);
    RValue_Free(&arr);
}

TEST_F(RuntimeFixture, ArrayLiteralInAKeptShellHoldsItsOwnReferences) {
    // A literal of four (a string, an array, numbers) let go of: its shell is kept with room for
    // four. The next literal of three takes it; its items are the new values with their
    // references taken, nothing of the old ones.
    Array_ForgetZeroCounted();  // what the set-up's releases listed: only this test's arrays go
    Array_FreePooled();         // and the shells kept before: the pool has room
    auto literal = [](int argc, RValue* args) {
        RValue r = Undef();
        Handler("@@NewTXLArray@@")(r, nullptr, nullptr, argc, args);
        return r;
    };
    RValue inner = literal(0, nullptr);
    RValue oldText = Str("old"), text = Str("new");
    // These are plain copies that take no reference. The literal takes its own, so inner goes from
    // 1 to 2.
    RValue first[4] = {oldText, inner, Real(1), Real(2)};
    RValue a = literal(4, first);
    RefDynamicArrayOfRValue* shell = a.pRefArray;
    EXPECT_EQ(inner.pRefArray->m_refCount, 2);
    // Dropping the last reference does not free the array, it only lists it as zero-counted.
    // Array_FreeZeroCounted then releases the items, which brings oldText and inner back to 1.
    RValue_Free(&a);
    EXPECT_EQ(g_ArrayZeroCount, 1);
    Array_FreeZeroCounted();
    EXPECT_EQ(oldText.pRefString->RefCount(), 1);
    EXPECT_EQ(inner.pRefArray->m_refCount, 1);

    RValue second[3] = {Real(5), text, inner};
    RValue b = literal(3, second);
    ASSERT_EQ(b.kind, uint32_t(VALUE_ARRAY));
    // The same address proves that the kept shell was reused, now with length 3 instead of 4.
    EXPECT_EQ(b.pRefArray, shell);
    EXPECT_EQ(b.pRefArray->m_length, 3);
    EXPECT_EQ(b.pRefArray->m_items[0].val, 5.0);
    EXPECT_EQ(Text(b.pRefArray->m_items[1]), "new");
    EXPECT_EQ(b.pRefArray->m_items[2].pRefArray, inner.pRefArray);
    EXPECT_EQ(text.pRefString->RefCount(), 2);
    EXPECT_EQ(inner.pRefArray->m_refCount, 2);
    RValue_Free(&b);
    Array_FreeZeroCounted();
    EXPECT_EQ(text.pRefString->RefCount(), 1);
    EXPECT_EQ(inner.pRefArray->m_refCount, 1);
    for (RValue* v : {&oldText, &text, &inner}) RValue_Free(v);
    Array_FreeZeroCounted();
}

TEST_F(RuntimeFixture, FailReportsItsTextUnchanged) {
    // The percent signs would show up a report that used the text as a format string, since no
    // argument exists for %s.
    RValue text = Str("50% done %s"), r = Undef();
    Handler("$FAIL")(r, nullptr, nullptr, 1, &text);
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0], "50% done %s");
    Handler("testFailed")(r, nullptr, nullptr, 0, nullptr);  // missing argument: undefined's text
    EXPECT_EQ(Raised().size(), 2u);
    RValue_Free(&text);
}

TEST_F(RuntimeFixture, ThrowAndFinishCatch) {
    RValue v = Str("thrown"), r = Undef();
    // Throwing returns normally to its caller: it stores the value in g_VMUnwindState and sets the
    // pending flag, which @@finish_catch@@ clears.
    Handler("@@throw@@")(r, nullptr, nullptr, 1, &v);
    EXPECT_TRUE(JS_ExceptionPending);
    EXPECT_EQ(Text(g_VMUnwindState.exception), "thrown");
    EXPECT_EQ(v.pRefString->RefCount(), 2);  // the exception holds its own reference
    Handler("@@finish_catch@@")(r, nullptr, nullptr, 0, nullptr);
    EXPECT_FALSE(JS_ExceptionPending);
    RValue_Free(&v);
}
