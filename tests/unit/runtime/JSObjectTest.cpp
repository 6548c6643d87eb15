/*
 * Exercises the property operations directly from C++: define, delete, lookup, put, accessor calls
 * and the factories for function and accessor objects. The tests build objects by hand, call an
 * operation and then often look into the object's property map or element store to see what was
 * really stored. A trailing bool on define, delete and put chooses between a quiet refusal and a
 * thrown TypeError, and both outcomes are checked. Flags are 1 for enumerable, 2 for configurable
 * and 4 for writable.
 */
#include "JSRuntimeSupport.h"
#include "runtime/PropertyMap.h"

using namespace jsrt;

namespace {
RValue Desc(double value, uint32_t flags) {
    RValue d = Real(value);
    d.flags = flags;
    return d;
}
// Looks in the object's own map only, not along the prototype chain. A null means that the name
// has no id, the object has no map or the map has no cell; a deleted property still has a cell, so
// a result that isn't null doesn't mean present.
RValue* OwnCell(KQObjectBase* o, const char* name) {
    int32_t id = VariableIdOf(name);
    if (id < 0 || !o->m_propertyMap) return nullptr;
    RValue** c = o->m_propertyMap->FindValue(id);
    return c ? *c : nullptr;
}
// Returns the boolean that the delete writes to its result, and checks the result's kind even when
// the delete also throws.
bool Deleted(KQObjectBase* o, const char* name, bool throwFlag = false) {
    RValue out = Undef();
    JS_DefaultDelete(o, &out, name, throwFlag);
    EXPECT_EQ(out.kind, uint32_t(VALUE_BOOL));
    return out.val != 0;
}
}  // namespace

TEST_F(RuntimeFixture, DefineOnNonExtensibleObjectIsRejected) {
    KQObjectBase* o = JS_NewPlainObjectRaw();
    o->m_flags &= ~OBJFLAG_EXTENSIBLE;
    RValue d = Desc(1, 7);
    // A define returns 0 for a quiet refusal, 1 for success and 2 when it threw.
    EXPECT_EQ(JS_DefaultDefineOwnProperty(o, "a", &d, false), 0);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(o, "a", &d, true), 2);
    EXPECT_EQ(OwnCell(o, "a"), nullptr);
}

TEST_F(RuntimeFixture, UndefinedPropertyCountsAsAbsent) {
    KQObjectBase* o = JS_NewPlainObjectRaw();
    RValue u = Undef();
    o->AddValue("a", &u, 0);  // undefined, neither configurable nor writable
    RValue d = Desc(5, 7);
    // With flags 0 an ordinary value would refuse this change; because the stored value is
    // undefined, the new value and all of its flags go in.
    EXPECT_EQ(JS_DefaultDefineOwnProperty(o, "a", &d, false), 1);
    ASSERT_NE(OwnCell(o, "a"), nullptr);
    EXPECT_EQ(OwnCell(o, "a")->val, 5.0);
    EXPECT_EQ(OwnCell(o, "a")->flags, 7u);
}

TEST_F(RuntimeFixture, FrozenPropertyAcceptsOnlyItsOwnValue) {
    KQObjectBase* o = JS_NewPlainObjectRaw();
    o->AddReal("k", 3, 0);
    // Only same matches the stored 3 with flags 0. The last two repeat the value but ask for flag
    // 2 or 4, which a frozen property must refuse as well.
    RValue same = Desc(3, 0), other = Desc(4, 0), configurable = Desc(3, 2), writable = Desc(3, 4);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(o, "k", &same, true), 1);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(o, "k", &other, false), 0);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(o, "k", &other, true), 2);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(o, "k", &configurable, false), 0);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(o, "k", &writable, false), 0);
    EXPECT_EQ(OwnCell(o, "k")->val, 3.0);
    // Writable but not configurable: the value may change, the flags keep what they ask for.
    o->AddReal("w", 1, 4);
    RValue nw = Desc(2, 4);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(o, "w", &nw, false), 1);
    EXPECT_EQ(OwnCell(o, "w")->val, 2.0);
    // A data property replaced by an accessor keeps only the attributes it had.
    o->AddReal("c", 1, 2);
    RValue acc = Obj(JS_NewAccessorFunctions(nullptr, nullptr));
    // The request of 7 meets a property with 2: enumerable is lost because the old property lacked
    // it, while 4 and 2 remain and give 6.
    acc.flags = 7;
    EXPECT_EQ(JS_DefaultDefineOwnProperty(o, "c", &acc, false), 1);
    EXPECT_EQ(OwnCell(o, "c")->flags, 6u);  // writable from the request, configurable from both
}

TEST_F(RuntimeFixture, BothAccessorsIsARuntimeError) {
    KQObjectBase* o = JS_NewPlainObjectRaw();
    RValue a = Obj(JS_NewAccessorFunctions(nullptr, nullptr));
    o->AddValue("p", &a, 2);
    RValue b = Obj(JS_NewAccessorFunctions(nullptr, nullptr));
    b.flags = 2;
    JS_DefaultDefineOwnProperty(o, "p", &b, false);
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0], "these are both accessors i guess??");
}

TEST_F(RuntimeFixture, DeleteRules) {
    KQObjectBase* o = JS_NewPlainObjectRaw();
    o->AddReal("gone", 1, 2);
    o->AddReal("fixed", 1, 0);
    EXPECT_TRUE(Deleted(o, "absent-name"));
    EXPECT_TRUE(Deleted(o, "gone"));
    EXPECT_EQ(OwnCell(o, "gone")->kind, uint32_t(VALUE_UNSET));
    EXPECT_FALSE(Deleted(o, "fixed"));
    EXPECT_FALSE(g_VMUnwindState.exception.kind == VALUE_OBJECT);
    EXPECT_FALSE(Deleted(o, "fixed", true));
    EXPECT_EQ(Thrown(), "TypeError: Trying to delete a non-configurable variable in a strict mode script.");
}

TEST_F(RuntimeFixture, DeleteArrayElements) {
    RValue args[3] = {Real(1), Real(2), Real(3)};
    RValue arr = Undef();
    JS_Array_Constructor(arr, nullptr, nullptr, 3, args);
    KQObjectBase* store = JS_ArrayElementStore(arr.pObj);
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->m_slotCount, 3);
    // Deleting an element doesn't shrink the store: the count stays 3 and slot 2 becomes
    // undefined, with its neighbour untouched.
    EXPECT_TRUE(Deleted(arr.pObj, "2"));
    EXPECT_EQ(store->m_slotCount, 3);
    EXPECT_EQ(store->m_slots[2].kind, uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(store->m_slots[1].val, 2.0);
    // An index past the store gives false, unlike an absent name on a plain object; the second one
    // is also too large for a 64-bit integer.
    EXPECT_FALSE(Deleted(arr.pObj, "5"));
    EXPECT_FALSE(Deleted(arr.pObj, "99999999999999999999999"));
}

namespace {
double g_stored = 0;
void Getter(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 41); }
// Native functions have no captured state, so the value goes to a global; it is stored only when
// exactly one argument arrives.
void Setter(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc == 1) g_stored = args[0].val;
}
}  // namespace

TEST_F(RuntimeFixture, LookupsAndPutThroughThePrototypeChain) {
    KQObjectBase* proto = JS_NewPlainObjectRaw();
    proto->AddReal("inherited", 1, 7);
    proto->AddReal("readonly", 1, 0);
    RValue acc = Obj(JS_NewAccessorFunctions(Getter, Setter));
    proto->AddValue("prop", &acc, 6);
    KQObjectBase* o = JS_NewPlainObjectRaw();
    o->SetPrototype(proto);

    EXPECT_TRUE(JS_HasProperty(o, "inherited"));
    EXPECT_FALSE(JS_HasProperty(o, "nothing"));
    EXPECT_EQ(PropText(o, "prop"), "41");

    RValue v = Real(9);
    EXPECT_EQ(JS_PutValue(o, &v, "inherited", true), JS_DONE);  // a new own property
    EXPECT_EQ(OwnCell(o, "inherited")->val, 9.0);
    EXPECT_EQ(OwnCell(o, "inherited")->flags, 7u);
    EXPECT_EQ(OwnCell(proto, "inherited")->val, 1.0);

    // A read-only property on the prototype blocks the put, and no own property may appear on o to
    // hide it.
    EXPECT_EQ(JS_PutValue(o, &v, "readonly", false), JS_FAILED);
    EXPECT_EQ(OwnCell(o, "readonly"), nullptr);
    EXPECT_EQ(JS_PutValue(o, &v, "readonly", true), JS_EXCEPTION);
    EXPECT_EQ(Thrown(), "TypeError: NoMessage");

    RValue w = Real(5);
    JS_PutValue(o, &w, "prop", true);
    EXPECT_EQ(g_stored, 5.0);

    o->m_flags &= ~OBJFLAG_EXTENSIBLE;
    EXPECT_EQ(JS_PutValue(o, &v, "fresh", false), JS_FAILED);
}

TEST_F(RuntimeFixture, AccessorWithoutGetterOrSetter) {
    KQObjectBase* o = JS_NewPlainObjectRaw();
    RValue acc = Obj(NewScriptObject(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, false));
    o->AddValue("p", &acc, 6);
    // Starts as 1 so that the undefined checked below must have been written by the call.
    RValue r = Real(1);
    JS_CallGetter(o, &r, &acc);
    EXPECT_EQ(r.kind, uint32_t(VALUE_UNDEFINED));
    RValue v = Real(3);
    JS_CallSetter(o, &v, &acc);  // nothing happens
    EXPECT_EQ(OwnCell(o, "p")->pObj, acc.pObj);
    EXPECT_TRUE(Raised().empty());
}

TEST_F(RuntimeFixture, CallableTestAndPlaceholder) {
    RValue fn = Obj(JS_CreateFunctionObject(Getter, 0, true));
    EXPECT_TRUE(JS_IsCallable(&fn));
    RValue plain = Obj(JS_NewPlainObjectRaw()), s = Str("x"), u = Unset();
    EXPECT_FALSE(JS_IsCallable(&plain));
    EXPECT_FALSE(JS_IsCallable(&s));
    EXPECT_FALSE(JS_IsCallable(&u));
    RValue arr{};
    // Of the five values tested, only this kind also reports a runtime error, hence exactly one
    // entry below.
    arr.kind = VALUE_ARRAY;
    EXPECT_FALSE(JS_IsCallable(&arr));
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0], "unhandled type for JS_IsCallable 2");

    RValue r = Undef();
    JS_UnimplementedFunction(r, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(JS_ExceptionPending);
    EXPECT_EQ(Thrown(), "ReferenceError: unimplemented function");
    RValue_Free(&s);
}

TEST_F(RuntimeFixture, FunctionFactories) {
    CScriptRef* f = JS_CreateFunctionObject(Getter, 2, true);
    EXPECT_STREQ(f->ClassName(), "Function");
    EXPECT_EQ(f->m_prototype, g_JSFunctionPrototype);
    EXPECT_EQ(PropText(f, "length"), "2");
    ASSERT_NE(f->m_construct, nullptr);
    RValue made = Undef();
    reinterpret_cast<JSConstructHook>(f->m_construct)(&made, f, nullptr, 0, nullptr);
    ASSERT_EQ(made.kind, uint32_t(VALUE_OBJECT));
    EXPECT_STREQ(made.pObj->ClassName(), "Object");
    EXPECT_EQ(made.pObj->m_prototype, g_JSObjectPrototype);
    EXPECT_EQ(JS_CreateFunctionObject(Getter, 0, false)->m_construct, nullptr);

    // This factory leaves class name and prototype unset but still creates the internal property
    // for the native function, even when that function is null.
    CScriptRef* bare = JS_NewCppBuiltinFunction(nullptr, 1);
    EXPECT_EQ(bare->ClassName(), nullptr);
    EXPECT_EQ(bare->m_prototype, nullptr);
    EXPECT_NE(bare->GetPropertyRefByName("[[Call_Cpp_Builtin]]"), nullptr);
}

namespace {
bool CppGet(CInstance*, int32_t, RValue* value) {
    RValue_SetReal(value, 12);
    return true;
}
double g_cppSet = 0;
bool CppSet(CInstance*, int32_t, const RValue* value) {
    g_cppSet = value->val;
    return true;
}
}  // namespace

TEST_F(RuntimeFixture, BuiltinVariableAccessors) {
    KQObjectBase* o = JS_NewPlainObjectRaw();
    RValue acc = Obj(JS_NewBuiltinVariableAccessor(CppGet, CppSet));
    o->AddValue("v", &acc, 6);
    EXPECT_EQ(PropText(o, "v"), "12");
    RValue v = Real(8);
    JS_PutValue(o, &v, "v", true);
    EXPECT_EQ(g_cppSet, 8.0);
    // Without a setter function nothing is found at internal index 1.
    KQObjectBase* readOnly = JS_NewBuiltinVariableAccessor(CppGet, nullptr);
    EXPECT_EQ(JS_FindInternal(readOnly, 1), nullptr);
}
