// Object constructor, descriptors and enumeration. Every function reads a missing argument as
// undefined, so a call with too few arguments never reads past the argument array. The
// enumeration walks the property map by slot position and re-reads the map and the element store
// at every step, so a loop body that adds, removes or shrinks never makes it read freed memory.
#include "runtime/JS_ObjectFunctions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/Console.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"

namespace {

// Names below this id are internal entries (the runtime's slots), never properties.
constexpr int32_t kFirstUserVariableId = 100000;

inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }
// Writes the fields without releasing what they held, so it suits only a fresh cell. A cell that
// may own a string has to go through RValue_Free first.
inline void SetUnset(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
}
inline RValue UnsetValue() {
    RValue v;
    SetUnset(&v);
    return v;
}

const RValue kUndefined = {{0}, 0, VALUE_UNDEFINED};
// The pointer is borrowed from the argument array or from kUndefined. With argc = 1, index 0 gives
// &args[0] and index 1 gives &kUndefined, and a null args gives kUndefined at any index.
inline const RValue* Arg(const RValue* args, int argc, int i) { return args && i < argc ? &args[i] : &kUndefined; }

// The text belongs to the value's string, so the pointer must not be used after the value is freed
// or overwritten. An empty string still gives a non-null pointer; null means there is no string at
// all.
inline const char* TextOf(const RValue* v) {
    return Kind(v) == VALUE_STRING && v->pRefString && v->pRefString->Text() ? v->pRefString->Text() : nullptr;
}

// Frees the old content first, so r must already be a valid value. The bool is stored as the
// double 1.0 or 0.0 under the bool kind.
void SetBool(RValue& r, bool b) {
    RValue_Free(&r);
    r.val = b ? 1.0 : 0.0;
    r.flags = 0;
    r.kind = VALUE_BOOL;
}

// The object of an object argument, or null (the caller throws).
KQObjectBase* ObjectArg(const RValue* args, int argc, int i) {
    // A missing argument reads as undefined and so also ends in null, which lets callers cover
    // "absent" and "wrong kind" with one test.
    const RValue* v = Arg(args, argc, i);
    return Kind(v) == VALUE_OBJECT ? v->pObj : nullptr;
}

// Tests run left to right and stop at the first mismatch, so a one-character name is not read past
// its terminator. "[[PrimitiveValue]]" is internal, while the bare name "[[" is not.
inline bool IsInternalName(const char* text) { return text[0] == '[' && text[1] == '[' && text[2] != 0; }

// The element store in internal entry 1 (Array objects, and the "Arguments" backing).
KQObjectBase* StoreOf(KQObjectBase* obj) {
    // The cell is looked up anew on each call, and the enumeration relies on this to notice a
    // store that was replaced or dropped between two steps.
    RValue* cell = JS_FindInternal(obj, 1);
    return cell && Kind(cell) == VALUE_OBJECT ? cell->pObj : nullptr;
}

// Whether an object between `from` (included) and `to` (excluded) on the chain has the name.
bool ShadowedBefore(KQObjectBase* from, KQObjectBase* to, const char* name) {
    // One value serves every lookup and is freed once at the end. Only the unset kind means
    // absent, so a property that holds undefined still shadows the same name further up the chain.
    RValue v = UnsetValue();
    bool found = false;
    for (KQObjectBase* o = from; o && o != to && !found; o = o->m_prototype) {
        JS_GetOwnProperty(o, &v, name);
        found = Kind(&v) != VALUE_UNSET;
    }
    RValue_Free(&v);
    return found;
}

}  // namespace

// ---- enumeration ----

PropertyIterator::PropertyIterator(KQObjectBase* obj, uint32_t requiredFlags)
    : m_object(obj), m_requiredFlags(requiredFlags) {
    if (!obj) m_state = 2;
}

// Each iterator owns the one for its prototype, so deleting the outermost frees the whole chain,
// also when a loop is left early.
PropertyIterator::~PropertyIterator() { delete m_child; }

// Yields one own entry per call, unfiltered. m_state 0 walks the property map, 1 the element
// store, and 2 means finished. The name receives its own string, but the value is a plain copy of
// the cell without a reference of its own, so the caller must not free it.
bool PropertyIterator::NextOwn(RValue* name, RValue* value) {
    for (;;) {
        if (m_state == 0) {
            // An empty or missing map goes straight on to the element store.
            PropertyMap* map = m_object->m_propertyMap;
            // The slot count is read again at each step because the loop body may have changed the
            // map. m_index counts map slots in state 0 and elements in state 1, hence the reset to
            // 0 on the way over.
            if (!map || m_index >= map->ListingSlotCount()) {
                m_state = 1;
                m_index = 0;
                continue;
            }
            // The index moves on before the filters below, so each continue proceeds to the next
            // slot instead of testing the same one forever. Ids below kFirstUserVariableId are
            // dropped here and never reach a script.
            const PropertyMap::Slot slot = map->ListedSlotAt(m_index++);
            if (slot.hash == 0 || int32_t(slot.hash) < 0 || slot.key < kFirstUserVariableId) continue;
            const char* text = VariableNameOf(slot.key);
            if (!text) continue;
            RValue_SetString(name, text);
            *value = slot.value ? *slot.value : UnsetValue();
            return true;
        }
        if (m_state == 1) {
            KQObjectBase* store = StoreOf(m_object);
            // A negative count is turned into 0 before the unsigned comparison; cast directly, -1
            // would become 4294967295 and the walk would run far past the store.
            if (!store || m_index >= uint32_t(store->m_slotCount > 0 ? store->m_slotCount : 0)) {
                m_state = 2;
                return false;
            }
            const int32_t i = int32_t(m_index++);
            // The longest int32 text, "-2147483648", takes 12 bytes with its terminator, so 16 are
            // enough.
            char text[16];
            std::snprintf(text, sizeof text, "%d", i);
            RValue_SetString(name, text);
            // A hole in the array has no cell and comes back as unset, which Next then skips.
            RValue* cell = JS_FindInternal(store, i);
            *value = cell ? *cell : UnsetValue();
            return true;
        }
        return false;
    }
}

// Delivers the object's own names that pass the filters, then, if m_recurse is set, those of its
// prototype through a child iterator that does the same one level up. False means that no name is
// left.
bool PropertyIterator::Next(RValue* name) {
    while (m_state != 2) {
        RValue value = UnsetValue();
        if (!NextOwn(name, &value)) break;
        const char* text = TextOf(name);
        if (!text) continue;
        // An entry is skipped for an internal name, for having none of the required flags, or for
        // being unset. With m_requiredFlags at 0 the flag test is off and non-enumerable
        // properties pass too.
        bool skip = (!m_internalNames && IsInternalName(text)) ||
                    (m_requiredFlags && !(value.flags & m_requiredFlags)) || Kind(&value) == VALUE_UNSET;
        // A name a nearer object also has belongs to that object's enumeration.
        if (!skip && m_origin) skip = ShadowedBefore(m_origin, m_object, text);
        if (!skip) return true;
        // A rejected name is dropped at once, so a walk that ends on skipped entries does not
        // leave the last of them in the caller's value.
        RValue_SetUndefined(name);
    }
    if (!m_recurse) return false;
    if (!m_child) {
        KQObjectBase* proto = m_object->m_prototype;
        if (!proto) return false;
        // The child is made only once the own names are used up. m_origin stays the first object
        // at every depth: for a chain a, b, c the iterator on c checks its names against a and b,
        // so a name present in several objects is reported once.
        m_child = new PropertyIterator(proto, m_requiredFlags);
        m_child->m_recurse = true;
        m_child->m_internalNames = m_internalNames;
        m_child->m_origin = m_origin ? m_origin : m_object;
    }
    if (m_child->Next(name)) return true;
    delete m_child;
    m_child = nullptr;
    m_recurse = false;  // the chain is done: a further call must not start over
    return false;
}

// Starts a for-in walk over enumerable names, inherited ones included. The caller owns the
// returned iterator and gives it back through JS_ForInEnd, also when the loop is left early.
void* JS_ForInBegin(KQObjectBase* obj) {
    auto* it = new PropertyIterator(obj, kJSEnumerable);
    it->m_recurse = true;
    return it;
}

bool JS_ForInNext(void* iterator, RValue* name) { return static_cast<PropertyIterator*>(iterator)->Next(name); }

void JS_ForInEnd(void* iterator) { delete static_cast<PropertyIterator*>(iterator); }

// ---- descriptors ----

void JS_FromPropertyDescriptor(RValue* result, const RValue* current) {
    const uint32_t k = Kind(current);
    if (k == VALUE_UNDEFINED || k == VALUE_UNSET) {
        RValue_SetUndefined(result);
        return;
    }
    KQObjectBase* d = JS_NewPlainObjectRaw();
    RValue_SetObject(result, d);
    DefineOwnPropertyHook define = JS_FindDefineHook(d);
    // put takes over the value it is given: it sets the flags, defines the property and then frees
    // the value. Callers therefore pass a value with its own reference and do not free it
    // themselves.
    auto put = [&](const char* name, RValue v) {
        v.flags = kJSEnumerable | kJSConfigurable | kJSWritable;
        define(d, name, &v, false);
        RValue_Free(&v);
    };
    auto boolean = [](bool b) {
        RValue v{};
        v.val = b ? 1.0 : 0.0;
        v.kind = VALUE_BOOL;
        return v;
    };
    // Cell 0 of an accessor object is the getter and cell 1 the setter. Both "get" and "set" are
    // always defined on the descriptor, as undefined where there is no function, and "writable" is
    // left out because it belongs to data properties.
    if (KQObjectBase* acc = JS_AccessorObject(current)) {
        const char* names[2] = {"get", "set"};
        for (int32_t i = 0; i < 2; ++i) {
            RValue* fn = JS_FindInternal(acc, i);
            RValue v{};
            v.kind = VALUE_UNDEFINED;
            if (fn && (Kind(fn) == VALUE_ACCESSOR || Kind(fn) == VALUE_OBJECT) && fn->pObj) RValue_SetObject(&v, fn->pObj);
            put(names[i], v);
        }
    } else {
        RValue v{};
        v.kind = VALUE_UNDEFINED;
        RValue_Copy(&v, current);
        put("value", v);
        put("writable", boolean(current->flags & kJSWritable));
    }
    put("enumerable", boolean(current->flags & kJSEnumerable));
    put("configurable", boolean(current->flags & kJSConfigurable));
}

// Turns a descriptor object into a property cell: the value or an accessor object, with the
// attributes as flags. Returns 0 on success and 1 when the descriptor is invalid, without
// throwing; the callers do that. After a 1, result may already hold a value, so it must be freed
// in both cases.
int JS_ToPropertyDescriptor(RValue* result, const RValue* source) {
    if (Kind(source) != VALUE_OBJECT || !source->pObj) return 1;
    KQObjectBase* o = source->pObj;
    RValue_SetUndefined(result);
    RValue field = UnsetValue();
    // Frees the scratch value on every way out, including the early return in the middle of the
    // accessor loop.
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } releaseField{&field};
    // The test follows the prototype chain, so inherited descriptor fields count. When the name is
    // absent, field keeps the content of the previous read, so the return value has to be checked
    // before field is used.
    auto read = [&](const char* name) {
        if (!JS_HasProperty(o, name)) return false;
        JS_GetProperty(o, &field, name);
        return true;
    };
    bool data = false;
    uint32_t flags = 0;
    if (read("value")) {
        RValue_Copy(result, &field);
        data = true;
    }
    const struct {
        const char* name;
        uint32_t bit;
    } attributes[] = {{"enumerable", kJSEnumerable}, {"configurable", kJSConfigurable}, {"writable", kJSWritable}};
    // An attribute that is absent or false leaves its bit clear: {enumerable: true, writable:
    // false} gives just kJSEnumerable. The mere presence of "writable", even as false, marks a
    // data descriptor, as "value" does.
    for (const auto& a : attributes) {
        if (!read(a.name)) continue;
        if (JS_ToBoolean(&field)) flags |= a.bit;
        if (a.bit == kJSWritable) data = true;
    }
    KQObjectBase* accessor = nullptr;
    const char* parts[2] = {"get", "set"};
    // Runs after the data fields because it depends on data: a descriptor with "get" or "set" next
    // to "value" or "writable" is refused. An undefined function is accepted; anything else must
    // be callable.
    for (int32_t i = 0; i < 2; ++i) {
        if (!read(parts[i])) continue;
        const bool undefinedFn = Kind(&field) == VALUE_UNDEFINED;
        if ((!undefinedFn && !JS_IsCallable(&field)) || data) return 1;
        // Both functions share one accessor object, made when the first of them is seen and held
        // by result from then on.
        if (!accessor) {
            accessor = NewScriptObject(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, false);
            RValue_SetObject(result, accessor);
        }
        RValue* cell = accessor->FindOrAllocProperty(i);
        if (!cell) continue;
        RValue_Free(cell);
        if (undefinedFn) {
            cell->v64 = 0;
            cell->flags = 0;
            cell->kind = VALUE_UNDEFINED;
        } else {
            cell->pObj = field.pObj;
            cell->flags = 0;
            cell->kind = VALUE_ACCESSOR;
            // The function was stored straight into the cell, so the collector has to be told of
            // the new reference from the accessor object.
            GCWriteBarrier(accessor, field.pObj);
        }
    }
    // Set last, so that it replaces whatever flags the steps above left in result.
    result->flags = flags;
    return 0;
}

// ---- Object prototype ----

void JS_Object_ToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    KQObjectBase* o = JS_AsObject(self);
    const char* cls = o && o->ClassName() ? o->ClassName() : "";
    const size_t size = std::strlen(cls) + 10;
    std::string text(size, '\0');
    std::snprintf(text.data(), size, "%s%s%s", "[object ", cls, "]");
    RValue_SetString(&result, text.c_str());
}

namespace {

// Looks up "toString" through the prototype chain and calls it with the object as receiver, so an
// override on the object decides the text.
void ObjectToLocaleString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    KQObjectBase* o = JS_AsObject(self);
    RValue fn = UnsetValue();
    JS_GetProperty(o, &fn, "toString");
    if (JS_IsCallable(&fn)) JS_Call(o, o, &result, fn.pObj, 0, nullptr);
    else JS_ThrowTypeError("NoMessage");
    RValue_Free(&fn);
}

void ObjectValueOf(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    RValue_SetObject(&result, JS_AsObject(self));
}

// The text of argument 0 as a property name; false when the conversion failed (nothing to do).
bool NameArg(const RValue* args, int argc, RValue* name) {
    if (JS_ToString(name, Arg(args, argc, 0)) != JS_DONE || !TextOf(name)) return false;
    return true;
}

void ObjectHasOwnProperty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue name = UnsetValue(), v = UnsetValue();
    if (NameArg(args, argc, &name)) {
        // Looks at the object alone, not its chain. A property that exists with the value
        // undefined still answers true.
        JS_GetOwnProperty(JS_AsObject(self), &v, TextOf(&name));
        SetBool(result, Kind(&v) != VALUE_UNSET);
    }
    RValue_Free(&name);
    RValue_Free(&v);
}

void ObjectIsPrototypeOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const RValue* v = Arg(args, argc, 0);
    if (Kind(v) != VALUE_OBJECT) {
        RValue_SetReal(&result, 0);
        return;
    }
    bool found = false;
    // The walk starts at the argument's prototype, not at the argument, so an object does not
    // count as its own prototype.
    for (KQObjectBase* o = v->pObj ? v->pObj->m_prototype : nullptr; o && !found; o = o->m_prototype)
        found = o == JS_AsObject(self);
    SetBool(result, found);
}

void ObjectPropertyIsEnumerable(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue name = UnsetValue(), v = UnsetValue();
    double answer = 0;
    if (NameArg(args, argc, &name)) {
        JS_GetOwnProperty(JS_AsObject(self), &v, TextOf(&name));
        if (Kind(&v) != VALUE_UNSET && Kind(&v) != VALUE_UNDEFINED) answer = (v.flags & kJSEnumerable) ? 1 : 0;
    }
    RValue_SetReal(&result, answer);
    RValue_Free(&name);
    RValue_Free(&v);
}

// ---- Object constructor ----

void ObjectGetPrototypeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    KQObjectBase* o = ObjectArg(args, argc, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    RValue_SetObject(&result, o->m_prototype);
}

void ObjectGetOwnPropertyDescriptor(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    KQObjectBase* o = ObjectArg(args, argc, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    RValue name = UnsetValue();
    const int status = JS_ToString(&name, Arg(args, argc, 1));
    // An exception raised during the conversion is already pending and is passed on as it is; only
    // the other failures get the TypeError below.
    if (status == JS_EXCEPTION) return RValue_Free(&name);
    if (status != JS_DONE || !TextOf(&name)) {
        RValue_Free(&name);
        return JS_ThrowTypeError("Could not convert property name to a string");
    }
    RValue current = UnsetValue();
    JS_GetOwnProperty(o, &current, TextOf(&name));
    // For a property that does not exist, current is still unset and the result becomes undefined.
    JS_FromPropertyDescriptor(&result, &current);
    RValue_Free(&current);
    RValue_Free(&name);
}

// Object.keys (enumerable only) and Object.getOwnPropertyNames.
void OwnNames(RValue& result, KQObjectBase* o, uint32_t requiredFlags) {
    int32_t count = 0;
    RValue name = UnsetValue();
    for (PropertyIterator it(o, requiredFlags); it.Next(&name);) ++count;
    JS_CreateArrayObject(&result, nullptr, nullptr, count);
    KQObjectBase* store = Kind(&result) == VALUE_OBJECT ? JS_ArrayElementStore(result.pObj) : nullptr;
    if (store && store->m_slots) {
        GCOwnerScope owner(store);
        int32_t n = 0;
        // The bounds are tested before Next is called, so no name is fetched that has no slot.
        // m_slotCount is then set to the number actually stored, in case the second walk yields
        // fewer names than the first.
        for (PropertyIterator it(o, requiredFlags); n < count && n < store->m_slotCapacity && it.Next(&name); ++n) {
            RValue_Copy(&store->m_slots[n], &name);
            store->m_slots[n].flags = kJSEnumerable | kJSConfigurable | kJSWritable;
        }
        store->m_slotCount = n;
    }
    RValue_Free(&name);
}

void ObjectGetOwnPropertyNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    KQObjectBase* o = ObjectArg(args, argc, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    OwnNames(result, o, 0);
}

void ObjectKeys(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    KQObjectBase* o = ObjectArg(args, argc, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    OwnNames(result, o, kJSEnumerable);
}

// Defines every enumerable own property of `props` (a descriptor object each) on o; false after a
// throw. Nothing is defined unless every descriptor is valid.
bool DefineProperties(KQObjectBase* o, const RValue* props) {
    switch (Kind(props)) {
        case VALUE_OBJECT: break;
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
            if (g_DebugConsole) g_DebugConsole->Output("%s\n", "should be converting this to a Boolean or Number but they don't exist yet");
            JS_ThrowTypeError("NoMessage");
            return false;
        case VALUE_STRING:
            if (g_DebugConsole) g_DebugConsole->Output("%s\n", "should be converting this to a String but they don't exist yet");
            JS_ThrowTypeError("NoMessage");
            return false;
        case VALUE_UNDEFINED:
        case VALUE_NULL: JS_ThrowTypeError("NoMessage"); return false;
        default:
            JS_RaiseError("unhandled type for F_JS_ToObject");
            JS_ThrowTypeError("NoMessage");
            return false;
    }
    KQObjectBase* source = props->pObj;
    if (!source) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    std::vector<std::pair<std::string, RValue>> kept;
    auto freeKept = [&kept] {
        for (auto& k : kept) RValue_Free(&k.second);
        kept.clear();
    };
    RValue name = UnsetValue(), d = UnsetValue();
    bool valid = true;
    for (PropertyIterator it(source, kJSEnumerable); valid && it.Next(&name);) {
        // JS_GetValue runs a getter if the property has one, so script code can execute while the
        // descriptors are being collected.
        JS_GetValue(source, &d, TextOf(&name));
        if (Kind(&d) == VALUE_UNSET) continue;
        RValue desc = UnsetValue();
        valid = JS_ToPropertyDescriptor(&desc, &d) == 0;
        // The value moves into kept with its reference, so desc is freed here only when it was
        // invalid; freeing it in both cases would release it twice.
        if (valid) kept.emplace_back(TextOf(&name), desc);
        else RValue_Free(&desc);
    }
    RValue_Free(&name);
    RValue_Free(&d);
    if (!valid) {
        freeKept();
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    for (auto& k : kept) {
        // With the throw flag on, a rejection comes back as 2. Definitions made before the
        // rejected one stay in place. The kept values are freed after the pass, so the hook works
        // on a value it does not own.
        if (JS_FindDefineHook(o)(o, k.first.c_str(), &k.second, true) == 2) {
            freeKept();
            JS_ThrowTypeError("NoMessage");
            return false;
        }
    }
    freeKept();
    return true;
}

void ObjectCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* proto = Arg(args, argc, 0);
    // Only an object or an explicit null is accepted; a missing argument reads as undefined and
    // throws.
    if (Kind(proto) != VALUE_OBJECT && Kind(proto) != VALUE_NULL) return JS_ThrowTypeError("NoMessage");
    KQObjectBase* o = JS_NewPlainObjectRaw();
    // Replaces the Object prototype that the factory set. With null the new object has no chain,
    // so it inherits nothing, not even toString.
    o->SetPrototype(Kind(proto) == VALUE_OBJECT ? proto->pObj : nullptr);
    if (argc < 2 || DefineProperties(o, &args[1])) RValue_SetObject(&result, o);
}

void ObjectDefineProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    KQObjectBase* o = ObjectArg(args, argc, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    RValue name = UnsetValue(), desc = UnsetValue();
    const int status = JS_ToString(&name, Arg(args, argc, 1));
    if (status == JS_EXCEPTION) return RValue_Free(&name);  // the name's toString threw: that is passed on
    // The order matters: the descriptor is read only after the name became text, and the hook runs
    // only on a valid descriptor. Name and descriptor are freed before the throw, so no exit leaks
    // them.
    const bool defined = status == JS_DONE && TextOf(&name) && JS_ToPropertyDescriptor(&desc, Arg(args, argc, 2)) == 0 &&
                         JS_FindDefineHook(o)(o, TextOf(&name), &desc, true) != 2;
    RValue_Free(&name);
    RValue_Free(&desc);
    if (!defined) return JS_ThrowTypeError("NoMessage");
    RValue_SetObject(&result, o);
}

void ObjectDefineProperties(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    KQObjectBase* o = ObjectArg(args, argc, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    if (DefineProperties(o, Arg(args, argc, 1))) RValue_SetObject(&result, o);
}

// seal (clears configurable) and freeze (configurable and writable), then no extensions. The
// attributes are cleared where they live: in the property's cell, or an element's store cell.
// (Storing the property back through the define operation would refuse every accessor, so no
// object with one, no Array with its "length", could be sealed.)
RValue* OwnAttributeCell(KQObjectBase* o, KQObjectBase* store, const char* name) {
    char* end = nullptr;
    if (store && name[0] >= '0' && name[0] <= '9') {
        const unsigned long index = std::strtoul(name, &end, 10);
        if (!*end && index < uint32_t(store->m_slotCount)) return JS_FindInternal(store, int32_t(index));
    }
    const int32_t id = VariableIdOf(name);
    RValue** cell = id >= 0 && o->m_propertyMap ? o->m_propertyMap->FindValue(id) : nullptr;
    return cell ? *cell : nullptr;
}

// Common body of seal and freeze; cleared holds the attribute bits to remove. The walk asks for no
// flags, so non-enumerable properties are restricted as well.
void Restrict(RValue& result, int argc, RValue* args, uint32_t cleared) {
    KQObjectBase* o = ObjectArg(args, argc, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    RValue name = UnsetValue(), v = UnsetValue();
    // Only objects of class "Array" get a store here; for others, names made of digits are looked
    // up in the property map like the rest.
    KQObjectBase* store = o->ClassName() && std::strcmp(o->ClassName(), "Array") == 0 ? StoreOf(o) : nullptr;
    bool failed = false;
    for (PropertyIterator it(o, 0); !failed && it.Next(&name);) {
        const char* text = TextOf(&name);
        if (RValue* cell = OwnAttributeCell(o, store, text)) {
            cell->flags &= ~cleared;
            continue;
        }
        // Reached when the property has no cell that can be edited: it is read, stripped of the
        // bits and defined again through the default operation.
        JS_GetOwnProperty(o, &v, text);
        v.flags &= ~cleared;
        failed = JS_DefaultDefineOwnProperty(o, text, &v, true) == 2;
    }
    RValue_Free(&name);
    RValue_Free(&v);
    if (failed) return JS_ThrowTypeError("NoMessage");
    // Done after the loop, so an object whose properties could not all be restricted stays
    // extensible.
    o->m_flags &= ~OBJFLAG_EXTENSIBLE;
    RValue_SetObject(&result, o);
}

void ObjectSeal(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Restrict(result, argc, args, kJSConfigurable);
}
void ObjectFreeze(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Restrict(result, argc, args, kJSConfigurable | kJSWritable);
}

void ObjectPreventExtensions(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    KQObjectBase* o = ObjectArg(args, argc, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    o->m_flags &= ~OBJFLAG_EXTENSIBLE;
    RValue_SetObject(&result, o);
}

// isSealed and isFrozen look at enumerable properties only.
void TestRestricted(RValue& result, int argc, RValue* args, bool frozen) {
    KQObjectBase* o = ObjectArg(args, argc, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    RValue name = UnsetValue(), v = UnsetValue();
    bool answer = true;
    for (PropertyIterator it(o, kJSEnumerable); answer && it.Next(&name);) {
        JS_GetOwnProperty(o, &v, TextOf(&name));
        if (v.flags & kJSConfigurable) answer = false;
        else if (frozen && (v.flags & kJSWritable) && Kind(&v) != VALUE_UNSET && !JS_AccessorObject(&v)) answer = false;
    }
    RValue_Free(&name);
    RValue_Free(&v);
    // An extensible object is neither sealed nor frozen whatever its properties are, while a
    // non-extensible one with no enumerable properties is both.
    SetBool(result, answer && !o->IsExtensible());
}

void ObjectIsSealed(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    TestRestricted(result, argc, args, false);
}
void ObjectIsFrozen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    TestRestricted(result, argc, args, true);
}

void ObjectIsExtensible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    KQObjectBase* o = ObjectArg(args, argc, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    SetBool(result, o->IsExtensible());
}

// A row is all that is needed to publish a method: JS_InitObject walks both tables in full and
// passes name, handler and length to JS_AddMethod.
struct MethodRow {
    const char* name;
    BuiltinHandler fn;
    int length;
};

const MethodRow kPrototypeMethods[] = {
    {"toString", JS_Object_ToString, 0},          {"toLocaleString", ObjectToLocaleString, 0},
    {"valueOf", ObjectValueOf, 0},                {"hasOwnProperty", ObjectHasOwnProperty, 0},
    {"isPrototypeOf", ObjectIsPrototypeOf, 0},    {"propertyIsEnumerable", ObjectPropertyIsEnumerable, 0},
};

const MethodRow kConstructorFunctions[] = {
    {"getPrototypeOf", ObjectGetPrototypeOf, 1},
    {"getOwnPropertyDescriptor", ObjectGetOwnPropertyDescriptor, 2},
    {"getOwnPropertyNames", ObjectGetOwnPropertyNames, 1},
    {"create", ObjectCreate, 2},
    {"defineProperty", ObjectDefineProperty, 3},
    {"defineProperties", ObjectDefineProperties, 2},
    {"seal", ObjectSeal, 1},
    {"freeze", ObjectFreeze, 1},
    {"preventExtensions", ObjectPreventExtensions, 1},
    {"isSealed", ObjectIsSealed, 1},
    {"isFrozen", ObjectIsFrozen, 1},
    {"isExtensible", ObjectIsExtensible, 1},
    {"keys", ObjectKeys, 1},
};

}  // namespace

// Needs g_JSGlobalObject to exist, since the last step publishes the constructor on it.
void JS_InitObject() {
    // The prototype may already exist (everything else hangs from it): it is completed in place.
    KQObjectBase* proto = g_JSObjectPrototype;
    if (!proto) {
        proto = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCContainer_Add(proto);
        g_JSObjectPrototype = proto;
    }
    // The Object prototype is the end of the chain; the null here is what stops the walks that
    // follow m_prototype.
    proto->SetPrototype(nullptr);
    proto->SetClassName("[[Object]]");
    proto->m_flags |= OBJFLAG_EXTENSIBLE;
    CScriptRef* ctor = JS_CreateFunctionObject(JS_Object_Call, 1, false);
    // Without the enumerable flag, these methods stay out of for-in loops and Object.keys.
    constexpr uint32_t kMethodFlags = kJSConfigurable | kJSWritable;
    proto->AddObject("constructor", ctor, kMethodFlags);
    for (const MethodRow& row : kPrototypeMethods) JS_AddMethod(proto, row.name, row.fn, row.length, kMethodFlags);
    proto->SetHooks(JS_DefaultGetOwnProperty, JS_DefaultDelete, JS_DefaultDefineOwnProperty);
    // If the Function prototype does not exist yet, this link is not made here.
    if (g_JSFunctionPrototype) g_JSFunctionPrototype->SetPrototype(proto);
    for (const MethodRow& row : kConstructorFunctions) JS_AddMethod(ctor, row.name, row.fn, row.length, kMethodFlags);
    // The function object was created as not constructible, so its construct operation is put in
    // by hand.
    ctor->m_construct = reinterpret_cast<void*>(&JS_Object_Construct);
    JS_SetInternalObject(ctor, 0, proto, kMethodFlags);
    // With flags 0 the global name is neither enumerable, writable nor configurable.
    g_JSGlobalObject->AddObject("Object", ctor, 0);
}
