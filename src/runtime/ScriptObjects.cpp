// The KQObjectBase subclasses (arrays, function objects, weak references, the object container),
// property objects, the shared "[[Object]]" prototype of plain structs and their "toString".
// Invariant of weak references: a CWeakRef is in its target's list exactly while it names it, so
// neither side can outlive the other with a dangling pointer.
#include <cstring>
#include <unordered_set>

#include "platform/Hash.h"
#include "platform/MemoryManager.h"
#include "runtime/GCIncremental.h"
#include "runtime/GCState.h"
#include "runtime/JS_ArrayObject.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"

// ---- arrays ----

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue(int32_t length) : KQObjectBase(0, VALUE_UNSET) {
    m_freeDeletes = true;
    SetLength(length);
    EnterCollector(OBJECT_KIND_ARRAY);
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
    if (m_arrayFlags & kArrayZeroListed) [[unlikely]] Array_ForgetZeroCounted();
    if (m_flags & OBJFLAG_CARDS) GCDropCards(this);
    ReleaseItems();
    MemFree(m_items);
    m_items = nullptr;
    m_length = 0;
    m_itemCapacity = 0;
}

void RefDynamicArrayOfRValue::ReleaseItems() {
    for (int32_t i = 0; i < m_length; ++i) {
        RValue_Free(&m_items[i]);
        m_items[i].kind = VALUE_UNDEFINED;
    }
}

void RefDynamicArrayOfRValue::SetLength(int32_t length) {
    if (length < 0) length = 0;
    if (length > m_itemCapacity) {
        // Not cleared: the new items are written below (the capacity is the length).
        auto* grown = static_cast<RValue*>(MemReallocUncleared(m_items, uint64_t(length) * sizeof(RValue), MEM_SITE));
        if (!grown) return;
        m_items = grown;
        m_itemCapacity = length;
    }
    for (int32_t i = m_length; i < length; ++i) {
        m_items[i].v64 = 0;
        m_items[i].flags = 0;
        m_items[i].kind = VALUE_UNDEFINED;
    }
    for (int32_t i = length; i < m_length; ++i) {
        RValue_Free(&m_items[i]);
        m_items[i].kind = VALUE_UNDEFINED;
    }
    m_length = length;
}

namespace {
// Arrays Array_ReleaseFinal gave back, each with its item block, for NewArrayObject's next ones
// (main thread): out of the collector's table, sets and queues, length 0, nothing else of their
// own (no map, slots, weak references, cards, prototype or class name).
constexpr int32_t kArrayPoolMax = 256;
constexpr int32_t kArrayPoolMaxItems = 64;
RefDynamicArrayOfRValue* s_arrayPool[kArrayPoolMax];
int32_t s_arrayPoolCount = 0;

bool Poolable(const RefDynamicArrayOfRValue* a) {
    return s_arrayPoolCount < kArrayPoolMax && a->m_itemCapacity <= kArrayPoolMaxItems && !a->m_slots &&
           !a->m_propertyMap && !a->m_prototype && !a->ClassName() && !a->m_extras && !a->m_hookSet &&
           !a->m_cards && !(a->m_flags & OBJFLAG_CARDS) && a->m_slotCount == 0;
}

// Frees an array no holder has any more: kept for Array_NewSole when it can be, else at once.
void FreeUnheldArray(RefDynamicArrayOfRValue* array) {
    if (!Poolable(array)) {
        array->FreeNow(true);
        return;
    }
    // Out of the collector as FreeNow takes it out; an array has no dispose to run. A kept shell
    // is not deleted, so it leaves the zero-count list here.
    if (array->m_arrayFlags & kArrayZeroListed) [[unlikely]] Array_ForgetZeroCounted();
    if (array->m_flags & OBJFLAG_GRAY) GCForgetGray(array);
    if (array->m_flags & OBJFLAG_REMEMBERED) GCRemoveFromRememberedSets(array);
    if (array->m_tableSlot >= 0) GCObjectTable_Remove(array);
    // The items' references only: SetLength writes each item it brings back.
    for (int32_t i = 0; i < array->m_length; ++i) RValue_Free(&array->m_items[i]);
    array->m_length = 0;
    array->m_flags = OBJFLAG_EXTENSIBLE;
    s_arrayPool[s_arrayPoolCount++] = array;
}

// The zero-count list and whether it takes entries (0: open).
constexpr int32_t kZeroListMax = 1024;
RefDynamicArrayOfRValue* s_zeroList[kZeroListMax];
int32_t s_zeroListClosed = 0;
}  // namespace

int32_t g_ArrayZeroCount = 0;

void Array_ReleaseFinal(RefDynamicArrayOfRValue* array) {
    array->DecRef();
    array->ClaimOwner();
    if (array->m_refCount != 0 || !array->m_soleHolder) return;
    FreeUnheldArray(array);
}

void Array_NoteZeroCount(RefDynamicArrayOfRValue* array) {
    // A sweep on this thread keeps the arrays it found dead in the table until it ends (a handed
    // over one has left it): none of them is taken while one is under way.
    if (s_zeroListClosed != 0 || g_ArrayZeroCount == kZeroListMax ||
        (array->m_arrayFlags & (kArrayElementReferenced | kArrayZeroListed)) || array->m_tableSlot < 0 ||
        (g_GC.sweeping && !g_GC.threadInUse))
        return;
    array->m_arrayFlags |= kArrayZeroListed;
    s_zeroList[g_ArrayZeroCount++] = array;
}

void Array_FreeZeroCounted() {
    // Last first; an array freed here may list the arrays its items held, which go in turn.
    while (g_ArrayZeroCount > 0) {
        RefDynamicArrayOfRValue* array = s_zeroList[--g_ArrayZeroCount];
        array->m_arrayFlags &= ~kArrayZeroListed;
        if (array->m_refCount != 0 || (array->m_arrayFlags & kArrayElementReferenced) || array->m_tableSlot < 0)
            continue;
        FreeUnheldArray(array);
    }
}

void Array_ForgetZeroCounted() {
    for (int32_t i = 0; i < g_ArrayZeroCount; ++i) s_zeroList[i]->m_arrayFlags &= ~kArrayZeroListed;
    g_ArrayZeroCount = 0;
}

ArrayZeroListClosed::ArrayZeroListClosed() {
    Array_ForgetZeroCounted();
    ++s_zeroListClosed;
}
ArrayZeroListClosed::~ArrayZeroListClosed() { --s_zeroListClosed; }

RefDynamicArrayOfRValue* Array_NewSole() {
    RefDynamicArrayOfRValue* array;
    if (s_arrayPoolCount > 0) {
        array = s_arrayPool[--s_arrayPoolCount];
        array->m_arrayFlags = 0;
        array->m_owner = 0;
        array->m_markEpoch = 0;
        array->EnterCollector(OBJECT_KIND_ARRAY);
    } else {
        array = new RefDynamicArrayOfRValue(0);
    }
    array->m_refCount = 1;
    array->m_soleHolder = true;
    return array;
}

void Array_FreePooled() {
    while (s_arrayPoolCount > 0) delete s_arrayPool[--s_arrayPoolCount];
}

bool RefDynamicArrayOfRValue::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    GCMarkArrayItems(this, 0, kArrayMarkChunk);
    return true;
}

void GCMarkArrayItems(KQObjectBase* object, int32_t from, int32_t count) {
    auto* array = static_cast<RefDynamicArrayOfRValue*>(object);
    // The length and the items are read afresh: the script may have changed them since the
    // chunk before (what it stored meanwhile passed the write barrier of a marked container).
    const int32_t length = array->m_length;
    const int32_t end = count < length - from ? from + count : length;
    const RValue* items = array->m_items;
    constexpr int32_t kAhead = 16;
    for (int32_t i = from; i < end; ++i) {
        // Each item's object is a miss of its own: asking for those a few items ahead overlaps them.
        if (i + kAhead < end && RValue_IsTracedKind(items[i + kAhead].kind))
            GCPrefetchMarkedFields(items[i + kAhead].pObj);
        GCMarkValue(&items[i]);
    }
    if (end < length) GCQueueArrayItems(array, end);
}

void RefDynamicArrayOfRValue::Free(bool keepSmallMap) {
    KQObjectBase::Free(keepSmallMap);
    delete this;
}

void RefDynamicArrayOfRValue::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    FreeContents(keepSmallMap, deferred);
    for (int32_t i = 0; i < m_length; ++i) {
        RValue* item = &m_items[i];
        // An item that holds nothing is left as it is: with the length at 0 nothing reads it
        // again before the block goes, and a large array of numbers is then only read, not
        // rewritten line by line.
        const uint32_t k = RValue_Kind(item);
        if (k != VALUE_STRING && k != VALUE_ARRAY && k != VALUE_PTR) continue;
        if (deferred && (k == VALUE_STRING || k == VALUE_ARRAY)) {
            deferred->AddRelease(item, false);
        } else {
            RValue_Free(item);
            item->kind = VALUE_UNDEFINED;
        }
    }
    m_length = 0;
    if (deferred) deferred->AddArray(this);
    else delete this;
}

// ---- Array objects of the JavaScript-style runtime ----

JSArrayObject::JSArrayObject() : KQObjectBase(0, VALUE_UNSET) {
    m_freeDeletes = true;
    for (RValue& entry : m_internal) {
        entry.v64 = 0;
        entry.flags = 0;
        entry.kind = VALUE_UNSET;
    }
    EnterCollector(OBJECT_KIND_JS_ARRAY);
}

bool JSArrayObject::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    for (const RValue& entry : m_internal) GCMarkValue(&entry);
    return true;
}

void JSArrayObject::MarkOnlyChildren(uint32_t* bitmap, int32_t bitmapBits) {
    KQObjectBase::MarkOnlyChildren(bitmap, bitmapBits);
    for (const RValue& entry : m_internal) {
        if (RValue_Kind(&entry) == VALUE_OBJECT && entry.pObj) entry.pObj->MarkThisOnly(bitmap, bitmapBits);
    }
}

void JSArrayObject::Free(bool keepSmallMap) {
    KQObjectBase::Free(keepSmallMap);
    delete this;
}

void JSArrayObject::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    // The entries hold collected objects only: nothing to release with them.
    FreeContents(keepSmallMap, deferred);
    if (deferred)
        deferred->AddArray(this);
    else
        delete this;
}

// ---- function objects ----

CScriptRef::CScriptRef(int32_t slotCount, uint32_t defaultKind) : KQObjectBase(slotCount, defaultKind) {
    m_freeDeletes = true;
    m_scope.v64 = 0;
    m_scope.flags = 0;
    m_scope.kind = VALUE_UNSET;
    m_boundSelf = m_scope;
    m_plainFunction = 1;
    EnterCollector(OBJECT_KIND_FUNCTION);
}

CScriptRef* NewNativeFunctionObject(BuiltinHandler fn) {
    auto* f = new CScriptRef(0, VALUE_UNSET);
    f->m_nativeFunction = fn;
    return f;
}

// ---- weak references ----

namespace {
bool WeakRefGetRef(void* store, int32_t arrayIndex, RValue* out) {
    if (arrayIndex != kNoArrayIndex) {
        g_pRaiseRuntimeError("trying to index a property which is not an array");
        return false;
    }
    auto* ref = static_cast<CWeakRef*>(store);
    if (ref && ref->m_target) {
        RValue_SetObject(out, ref->m_target);
    } else {
        RValue_SetUndefined(out);
    }
    return true;
}
}  // namespace

CWeakRef::CWeakRef() : KQObjectBase(0, VALUE_UNSET) {
    m_freeDeletes = true;
    EnterCollector(OBJECT_KIND_WEAKREF);
    MakeStructObject(this);
    SetClassName("WeakRef");
    if (IsExtensible()) AddObject("ref", NewPropertyObject(this, WeakRefGetRef, nullptr), 0);
}

CWeakRef::~CWeakRef() {
    if (m_target) m_target->RemoveWeakRef(this);
    m_target = nullptr;
}

void CWeakRef::SetTarget(KQObjectBase* target) {
    if (m_target == target) return;
    if (m_target) m_target->RemoveWeakRef(this);
    m_target = target;
    if (target) target->AddWeakRef(this);
}

void CWeakRef::Free(bool keepSmallMap) {
    KQObjectBase::PreFree();
    // Leave the target's list too: a weak reference freed before its target must not be
    // cleared through a dangling pointer later.
    SetTarget(nullptr);
    FreeContents(keepSmallMap, nullptr);
    delete this;
}

void CWeakRef::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    FreeContents(keepSmallMap, deferred);
    // The target's list belongs to the main thread: the destructor, which runs there when the
    // deferred record is processed, unlinks it. Without a record it is unlinked now.
    if (deferred) deferred->AddArray(this);
    else delete this;
}

// ---- property objects ----

KQObjectBase* NewPropertyObject(void* store, PropertyGetter getter, PropertySetter setter) {
    KQObjectBase* prop = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PROPERTY, false);
    prop->SetClassName("Property");
    RValue* entries[3] = {prop->FindOrAllocProperty(0), prop->FindOrAllocProperty(1), prop->FindOrAllocProperty(2)};
    void* values[3] = {store, reinterpret_cast<void*>(getter), reinterpret_cast<void*>(setter)};
    for (int i = 0; i < 3; ++i) {
        if (!entries[i]) continue;
        entries[i]->ptr = values[i];
        entries[i]->flags = 0;
        entries[i]->kind = VALUE_PTR;
    }
    return prop;
}

namespace {
void* PropertyEntry(KQObjectBase* prop, int32_t id) {
    if (!prop || !prop->m_propertyMap) return nullptr;
    RValue** cell = prop->m_propertyMap->FindValue(id);
    return cell && RValue_Kind(*cell) == VALUE_PTR ? (*cell)->ptr : nullptr;
}
}  // namespace

bool PropertyObject_Get(KQObjectBase* prop, int32_t arrayIndex, RValue* out) {
    auto getter = reinterpret_cast<PropertyGetter>(PropertyEntry(prop, 1));
    return getter ? getter(PropertyEntry(prop, 0), arrayIndex, out) : false;
}

bool PropertyObject_Set(KQObjectBase* prop, int32_t arrayIndex, const RValue* value) {
    auto setter = reinterpret_cast<PropertySetter>(PropertyEntry(prop, 2));
    return setter ? setter(PropertyEntry(prop, 0), arrayIndex, value) : false;
}

// ---- struct text ----

namespace {

struct Text {
    char* p = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    // A runtime error passing through a member's text lets go of the text built so far.
    ~Text() { MemFree(p); }
    void Append(const char* s) {
        int32_t n = int32_t(std::strlen(s));
        if (length + n + 1 > capacity) {
            int32_t cap = capacity ? capacity : 64;
            while (length + n + 1 > cap) cap += cap / 2 + 1;
            auto* grown = static_cast<char*>(MemRealloc(p, uint64_t(cap), MEM_SITE));
            if (!grown) return;
            p = grown;
            capacity = cap;
        }
        std::memcpy(p + length, s, size_t(n) + 1);
        length += n;
    }
};

// Objects whose text is being written (the chain from the outermost struct down to this one): a
// struct met again there prints the recursion warning. Hashed, as nesting may be deep.
std::unordered_set<const KQObjectBase*> s_visited;

bool Visited(const KQObjectBase* o) { return s_visited.count(o) != 0; }

// Puts an object on the chain while its text is written; the entry leaves with the scope, also
// when a runtime error passes through. An object already on the chain stays for its outer writer.
struct VisitScope {
    const KQObjectBase* obj;
    explicit VisitScope(const KQObjectBase* o) : obj(s_visited.insert(o).second ? o : nullptr) {}
    VisitScope(const VisitScope&) = delete;
    VisitScope& operator=(const VisitScope&) = delete;
    ~VisitScope() {
        if (obj) s_visited.erase(obj);
    }
};

// Reads through a property object on behalf of `receiver`: a property without a store of its own
// (a class prototype's accessor) reads the receiver. False without a getter or anything to read.
bool GetPropertyFor(KQObjectBase* prop, KQObjectBase* receiver, RValue* out) {
    auto getter = reinterpret_cast<PropertyGetter>(PropertyEntry(prop, 1));
    void* store = PropertyEntry(prop, 0);
    if (!store) store = receiver;
    return getter && store ? getter(store, kNoArrayIndex, out) : false;
}

// The properties of obj, one of the struct `receiver` or of its prototypes: an accessor of a
// prototype reads the receiver.
void AppendProperties(KQObjectBase* obj, KQObjectBase* receiver, Text& text, bool& first) {
    if (!obj->m_propertyMap) return;
    obj->m_propertyMap->ForEachListed([&](const PropertyMap::Slot& slot) {
        RValue* v = slot.value;
        if (RValue_Kind(v) == VALUE_UNSET) return;
        const char* name = VariableNameOf(slot.key);
        text.Append(first ? "" : ", ");
        first = false;
        text.Append(name ? name : "<unknown>");
        text.Append(" : ");
        uint32_t k = RValue_Kind(v);
        if (k == VALUE_UNDEFINED) {
            text.Append("undefined");
        } else if (k == VALUE_OBJECT && v->pObj && Visited(v->pObj)) {
            text.Append("\"Warning: recursive struct found\"");
        } else if (k == VALUE_OBJECT && v->pObj && v->pObj->m_objectKind == OBJECT_KIND_PROPERTY) {
            RValue got;
            got.v64 = 0;
            got.flags = 0;
            got.kind = VALUE_UNDEFINED;
            GetPropertyFor(v->pObj, receiver, &got);
            if (RValue_Kind(&got) == VALUE_UNDEFINED) {
                g_pRaiseRuntimeError("unable to add undefined to a string");
                text.Append("undefined");
            } else {
                g_RuntimeServices.appendValueText(&got, &text.p, &text.length, &text.capacity);
            }
            RValue_Free(&got);
        } else {
            g_RuntimeServices.appendValueText(v, &text.p, &text.length, &text.capacity);
        }
    });
}

void WriteStructText(RValue& result, KQObjectBase* obj, bool withPrototypes) {
    Text text;
    text.Append("{ ");
    if (obj) {
        VisitScope visiting(obj);
        bool first = true;
        int guard = 0;
        for (KQObjectBase* o = obj; o && guard < 10000; o = withPrototypes ? o->m_prototype : nullptr, ++guard)
            AppendProperties(o, obj, text, first);
    }
    text.Append(" }");
    RValue_Free(&result);
    result.pRefString = RefString_CreateLen(text.p ? text.p : "", text.length);
    result.flags = 0;
    result.kind = VALUE_STRING;
}

}  // namespace

void StructToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    WriteStructText(result, reinterpret_cast<KQObjectBase*>(self), false);
}

void StructToStringWithPrototypes(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    WriteStructText(result, reinterpret_cast<KQObjectBase*>(self), true);
}

// ---- plain structs and builtin classes ----

namespace {
KQObjectBase* s_structPrototype = nullptr;

KQObjectBase* MakeSharedPrototype(const char* className, BuiltinHandler toString) {
    KQObjectBase* proto = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    proto->m_flags |= OBJFLAG_EXTENSIBLE;
    proto->m_prototype = nullptr;
    proto->SetClassName(className);
    proto->AddObject("toString", NewNativeFunctionObject(toString), RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE);
    // A shared prototype made before the container exists would otherwise be collectable.
    GCContainer_Create();
    GCContainer_Add(proto);
    return proto;
}
}  // namespace

KQObjectBase* Runtime_SharedStructPrototype() {
    if (!s_structPrototype) s_structPrototype = MakeSharedPrototype("[[Object]]", StructToString);
    return s_structPrototype;
}

KQObjectBase* Runtime_MakeSharedPrototype(const char* className) {
    return MakeSharedPrototype(className, StructToString);
}

void Runtime_ForgetSharedPrototypes() { s_structPrototype = nullptr; }

namespace {
// The number of the shared record of the default hooks, looked up again only when they change.
uint8_t DefaultHookSet() {
    static PropertyHooks s_for{};
    static uint8_t s_set = 0;
    const PropertyHooks& d = g_DefaultPropertyHooks;
    if (d.getOwn != s_for.getOwn || d.del != s_for.del || d.define != s_for.define) {
        s_set = PropertyHooks_Number(PropertyHooks_Intern(d.getOwn, d.del, d.define));
        s_for = d;
    }
    return s_set;
}
}  // namespace

void MakeStructObject(KQObjectBase* obj) {
    if (!obj) return;
    obj->m_flags |= OBJFLAG_EXTENSIBLE;
    obj->SetObjectClassName();
    obj->m_hookSet = DefaultHookSet();
    obj->SetPrototype(Runtime_SharedStructPrototype());
}

void KQObjectBase::SetupBuiltinClass(KQObjectBase** sharedPrototype, const char* className,
                                     const char* prototypeClassName, const BuiltinPropertyRow* rows,
                                     int rowCount) {
    m_flags |= OBJFLAG_EXTENSIBLE;
    SetClassName(className);
    m_hookSet = DefaultHookSet();
    if (sharedPrototype && !*sharedPrototype) {
        KQObjectBase* proto = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        proto->m_flags |= OBJFLAG_EXTENSIBLE;
        proto->SetClassName(prototypeClassName);
        proto->AddObject("toString", NewNativeFunctionObject(StructToStringWithPrototypes),
                         RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE);
        for (int i = 0; i < rowCount && rows; ++i) {
            auto getter = reinterpret_cast<PropertyGetter>(reinterpret_cast<void*>(rows[i].getter));
            auto setter = reinterpret_cast<PropertySetter>(reinterpret_cast<void*>(rows[i].setter));
            proto->AddObject(rows[i].name, NewPropertyObject(nullptr, getter, setter), 0);
        }
        GCContainer_Create();
        GCContainer_Add(proto);
        *sharedPrototype = proto;
    }
    if (sharedPrototype) SetPrototype(*sharedPrototype);
}

// ---- the object container ----

struct PointerSet {
    CHashTable<KQObjectBase*, KQObjectBase*> set{8};
};

GCObjectContainer* g_pGCObjectContainer = nullptr;

GCObjectContainer::GCObjectContainer() : KQObjectBase(0, VALUE_UNSET) {
    m_freeDeletes = true;
    m_set = new PointerSet;
    EnterCollector(OBJECT_KIND_CONTAINER);
}

GCObjectContainer::~GCObjectContainer() {
    delete m_set;
    m_set = nullptr;
    if (g_pGCObjectContainer == this) g_pGCObjectContainer = nullptr;
}

bool GCObjectContainer::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    if (m_set) {
        for (auto& slot : m_set->set) GCMarkObject(slot.key, false);
    }
    return true;
}

void GCObjectContainer::Free(bool keepSmallMap) {
    KQObjectBase::Free(keepSmallMap);
    delete this;
}

void GCObjectContainer::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    FreeContents(keepSmallMap, deferred);
    if (deferred) deferred->AddArray(this);
    else delete this;
}

GCObjectContainer* GCContainer_Create() {
    if (!g_pGCObjectContainer) g_pGCObjectContainer = new GCObjectContainer;
    return g_pGCObjectContainer;
}

void GCContainer_Add(KQObjectBase* obj) {
    if (!obj || !g_pGCObjectContainer) return;
    g_pGCObjectContainer->m_set->set.Insert(obj, obj);
    GCWriteBarrier(g_pGCObjectContainer, obj);
}

void Instance_FreePhysicsObject(KQObjectBase* obj);

void GCContainer_Remove(KQObjectBase* obj) {
    if (!obj || !g_pGCObjectContainer) return;
    if (obj->m_objectKind == OBJECT_KIND_INSTANCE) Instance_FreePhysicsObject(obj);
    auto& set = g_pGCObjectContainer->m_set->set;
    if (!set.Delete(obj)) return;
    uint32_t count = set.Count();
    uint32_t capacity = set.SlotCount();
    if (uint64_t(count) * 4 >= capacity) return;
    uint32_t want = uint32_t(float(count) * 1.6666666f);
    if (want < 8) want = 8;
    uint32_t newCap = 1;
    while (newCap < want) newCap <<= 1;
    if (newCap > capacity) return;
    CHashTable<KQObjectBase*, KQObjectBase*> rebuilt(newCap);
    for (auto& slot : set) rebuilt.Insert(slot.key, slot.value);
    set = static_cast<CHashTable<KQObjectBase*, KQObjectBase*>&&>(rebuilt);
}

bool GCContainer_Contains(KQObjectBase* obj) {
    return obj && g_pGCObjectContainer && g_pGCObjectContainer->m_set->set.Contains(obj);
}
uint32_t GCContainer_SlotCount() { return g_pGCObjectContainer ? g_pGCObjectContainer->m_set->set.SlotCount() : 0; }
uint32_t GCContainer_Count() { return g_pGCObjectContainer ? g_pGCObjectContainer->m_set->set.Count() : 0; }
