// KQObjectBase: construction, property access, adders, release paths and the plain-struct set-up.
// Property cells keep their addresses for the life of the member (the map moves only its 16-byte
// slot records), which is what lets the virtual machine hold a cell pointer across a store.
#include "runtime/Object.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "runtime/GCIncremental.h"
#include "runtime/GCState.h"
#include "runtime/JS_ArrayObject.h"
#include "runtime/PropertyMap.h"
#include "runtime/RegExpEngine.h"
#include "runtime/RuntimeServices.h"

DefaultPropertyHooks g_DefaultPropertyHooks = {nullptr, nullptr, nullptr};

namespace {
void DefaultRaise(const char* message) {
    if (g_DebugConsole) g_DebugConsole->Output("%s\n", message);
}
}  // namespace
void (*g_pRaiseRuntimeError)(const char* message) = DefaultRaise;

// ---- property hook sets ----

// The shared hook records, numbered from 1 (entry 0 holds no hooks, so a read of an object's hook
// needs no test): the sets the code makes are few (plain structs, functions, arrays, strings,
// arguments, errors), found by a walk. Main thread only.
PropertyHooks g_PropertyHookSets[kPropertyHookSetsMost + 1];
namespace {
int32_t s_hookSetCount = 0;
const PropertyHooks* s_lastHookSet = nullptr;

bool SameHooks(const PropertyHooks* h, GetOwnPropertyHook getOwn, DeletePropertyHook del,
               DefineOwnPropertyHook define) {
    return h->getOwn == getOwn && h->del == del && h->define == define;
}
}  // namespace

const PropertyHooks* PropertyHooks_Intern(GetOwnPropertyHook getOwn, DeletePropertyHook del,
                                          DefineOwnPropertyHook define) {
    if (!getOwn && !del && !define) return nullptr;
    if (s_lastHookSet && SameHooks(s_lastHookSet, getOwn, del, define)) return s_lastHookSet;
    for (int32_t i = 1; i <= s_hookSetCount; ++i)
        if (SameHooks(&g_PropertyHookSets[i], getOwn, del, define))
            return s_lastHookSet = &g_PropertyHookSets[i];
    if (s_hookSetCount >= kPropertyHookSetsMost) {
        g_pRaiseRuntimeError("Too many distinct property hook sets");
        return nullptr;
    }
    g_PropertyHookSets[++s_hookSetCount] = PropertyHooks{getOwn, del, define};
    return s_lastHookSet = &g_PropertyHookSets[s_hookSetCount];
}

void KQObjectBase::SetHooks(GetOwnPropertyHook getOwn, DeletePropertyHook del, DefineOwnPropertyHook define) {
    SetHookSet(PropertyHooks_Intern(getOwn, del, define));
}

// ---- construction ----

KQObjectBase::KQObjectBase(int32_t slotCount, uint32_t defaultKind)
    : m_slotCapacity(slotCount), m_slotCount(slotCount) {
    SetDefaultKind(defaultKind);
}

KQObjectBase::~KQObjectBase() {
    if (m_propertyMap) {
        if (m_flags & kObjectFlagKeptCells) PropertyMap_TakeKeptCells(m_propertyMap);
        PropertyMap_Destroy(m_propertyMap);
        m_propertyMap = nullptr;
    }
    ReleaseSlots();
    if (m_extras) {
        MemFree(m_extras->weakRefs);
        m_extras->weakRefs = nullptr;
        m_extras->weakRefCount = 0;
        m_extras->outerScope = nullptr;
        m_extras->className = nullptr;
    }
    m_classNameNumber = 0;
    m_slotCount = 0;
    m_prototype = nullptr;
    ReleaseNatives();
    if (m_tableSlot >= 0) GCObjectTable_Remove(this);
}

void KQObjectBase::ReleaseSlots() {
    if (!m_slots) return;
    for (int32_t i = 0; i < m_slotCapacity; ++i) {
        RValue_Free(&m_slots[i]);
        m_slots[i].kind = VALUE_UNDEFINED;
    }
    MemFree(m_slots);
    m_slots = nullptr;
}

ObjectExtras* KQObjectBase::Extras() {
    if (!m_extras) {
        auto* extras = static_cast<ObjectExtras*>(MemAlloc(sizeof(ObjectExtras), MEM_SITE, false));
        if (!extras) return nullptr;
        *extras = ObjectExtras{nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr};
        m_extras = extras;
    }
    return m_extras;
}

void KQObjectBase::DropExtrasIfEmpty() {
    if (!m_extras || m_extras->patternCode || m_extras->patternExtra || m_extras->weakRefs ||
        m_extras->ownedNative || m_extras->outerScope || m_extras->className)
        return;
    MemFree(m_extras);
    m_extras = nullptr;
}

// ---- class names and scope links ----

// Entry 0 is no name and entry 1 "Object" (kObjectClassNumber); other names are numbered from 2
// as they are first given, up to entry 254 (a later name is kept in the object's side record). Found by a
// pointer's hash in s_classNameSlots (number + 1 per slot, 0 empty; twice as many slots as names, so a probe
// ends soon). The engine's names (text of the program's own) stay for the process; a game's (its scripts'
// names, text of its image) go with the game (ClassNames_ResetGame), so games run one after another in one
// process never fill the list.
const char* g_ClassNames[256] = {nullptr, "Object"};
uint32_t g_ClassNamesGeneration = 1;
const char* g_LastClassName = nullptr;
uint8_t g_LastClassNumber = 0;
namespace {
constexpr int32_t kClassNamesMost = 254;
constexpr uint32_t kClassNameSlots = 512;
uint8_t s_classNameSlots[kClassNameSlots];
// Per number: 1 when the name is a game's.
uint8_t s_classNameOfGame[256];
inline uint32_t ClassNameHash(const char* name) {
    const uint64_t bits = reinterpret_cast<uintptr_t>(name);
    return uint32_t((bits * 0x9E3779B97F4A7C15ull) >> 55) & (kClassNameSlots - 1);
}

void PlaceClassNameSlot(const char* name, uint8_t number) {
    uint32_t h = ClassNameHash(name);
    while (s_classNameSlots[h]) h = (h + 1) & (kClassNameSlots - 1);
    s_classNameSlots[h] = number;
}

// The number of a name (null: 0), given one when it has none (the lowest free); kClassNameInExtras
// when the list is full.
uint8_t ClassNameNumber(const char* name, bool ofGame) {
    if (!name) return 0;
    if (name == g_ClassNames[KQObjectBase::kObjectClassNumber]) return KQObjectBase::kObjectClassNumber;
    for (uint32_t h = ClassNameHash(name);; h = (h + 1) & (kClassNameSlots - 1)) {
        const uint8_t at = s_classNameSlots[h];
        if (at == 0) break;
        if (g_ClassNames[at] == name) return at;
    }
    int32_t number = 1;
    while (number <= kClassNamesMost && g_ClassNames[number]) ++number;
    if (number > kClassNamesMost) return KQObjectBase::kClassNameInExtras;
    g_ClassNames[number] = name;
    s_classNameOfGame[number] = ofGame ? 1 : 0;
    PlaceClassNameSlot(name, uint8_t(number));
    return uint8_t(number);
}
}  // namespace

uint8_t ClassNames_GameNumber(const char* name) { return ClassNameNumber(name, true); }

void ClassNames_ResetGame() {
    std::memset(s_classNameSlots, 0, sizeof(s_classNameSlots));
    for (int32_t n = 1; n <= kClassNamesMost; ++n) {
        if (s_classNameOfGame[n]) {
            g_ClassNames[n] = nullptr;
            s_classNameOfGame[n] = 0;
        } else if (g_ClassNames[n]) {
            PlaceClassNameSlot(g_ClassNames[n], uint8_t(n));
        }
    }
    g_LastClassName = nullptr;
    g_LastClassNumber = 0;
    ++g_ClassNamesGeneration;
}

void KQObjectBase::SetClassNameNumbered(const char* name) {
    // A shell's name (none) first: the collector thread clears names only.
    if (!name && m_classNameNumber != kClassNameInExtras) {
        m_classNameNumber = 0;
        return;
    }
    const uint8_t number = ClassNameNumber(name, false);
    if (name && number != kClassNameInExtras) {
        g_LastClassName = name;
        g_LastClassNumber = number;
    }
    AssignClassName(name, number);
}

void KQObjectBase::AssignClassName(const char* name, uint8_t number) {
    if (number == kClassNameInExtras) {
        ObjectExtras* extras = Extras();
        if (extras) extras->className = name;
        m_classNameNumber = extras ? number : 0;
        return;
    }
    if (m_classNameNumber == kClassNameInExtras && m_extras) {
        m_extras->className = nullptr;
        DropExtrasIfEmpty();
    }
    m_classNameNumber = number;
}

void KQObjectBase::SetOuterScope(KQObjectBase* scope) {
    if (!scope) {
        if (m_extras && m_extras->outerScope) {
            m_extras->outerScope = nullptr;
            DropExtrasIfEmpty();
        }
        return;
    }
    if (ObjectExtras* extras = Extras()) extras->outerScope = scope;
}

void KQObjectBase::SetPattern(void* code, void* extra) {
    ReleaseNatives();
    if (!code && !extra) return;
    ObjectExtras* extras = Extras();
    if (!extras) {
        RegExp_Release(code, extra);
        return;
    }
    extras->patternCode = code;
    extras->patternExtra = extra;
}

bool KQObjectBase::SetOwnedNative(RValueOwnedObject* native) {
    ObjectExtras* extras = native ? Extras() : m_extras;
    if (!extras) {
        delete native;
        return false;
    }
    delete extras->ownedNative;
    extras->ownedNative = native;
    DropExtrasIfEmpty();
    return true;
}

void KQObjectBase::ReleaseNatives() {
    // Safe on the collector thread: the pattern library and the owned native records free through
    // the C heap, and the allocator is thread-safe.
    if (!m_extras) return;
    if (m_extras->patternCode || m_extras->patternExtra) {
        RegExp_Release(m_extras->patternCode, m_extras->patternExtra);
        m_extras->patternCode = nullptr;
        m_extras->patternExtra = nullptr;
    }
    delete m_extras->ownedNative;
    m_extras->ownedNative = nullptr;
    DropExtrasIfEmpty();
}

// ---- property access ----

PropertyMap* KQObjectBase::CreatePropertyMap() {
    if (!m_propertyMap) m_propertyMap = PropertyMap_Create();
    m_plainFunction = 0;
    return m_propertyMap;
}

RValue* KQObjectBase::FindOrAllocProperty(int32_t id) {
    if (m_propertyMap) {
        if (RValue** found = m_propertyMap->FindValue(id)) return *found;
    }
    return AddProperty(id);
}

RValue* KQObjectBase::AddProperty(int32_t id) {
    PropertyMap* map = m_propertyMap ? m_propertyMap : CreatePropertyMap();
    if (!map) return nullptr;
    RValue* cell = AllocPropertyCell();
    if (!cell) return nullptr;
    cell->kind = DefaultKind();
    if (!map->InsertAbsent(id, cell)) {
        FreePropertyCell(cell);
        return nullptr;
    }
    return cell;
}

RValue* KQObjectBase::FindProperty(int32_t id) {
    PropertyMap* map = m_propertyMap ? m_propertyMap : CreatePropertyMap();
    RValue** found = map->FindValue(id);
    return found ? *found : nullptr;
}

RValue* KQObjectBase::GetPropertyRefRead(int32_t id) {
    if (m_propertyMap) {
        if (RValue** own = m_propertyMap->FindValue(id)) return *own;
    }
    if (m_prototype && m_prototype->m_propertyMap) {
        if (RValue** inherited = m_prototype->m_propertyMap->FindValue(id)) return *inherited;
    }
    return FindOrAllocProperty(id);
}

RValue* KQObjectBase::GetPropertyRefWrite(int32_t id) {
    if (m_propertyMap) {
        if (RValue** own = m_propertyMap->FindValue(id)) return *own;
    }
    RValue* inherited = nullptr;
    if (m_prototype && m_prototype->m_propertyMap) {
        if (RValue** p = m_prototype->m_propertyMap->FindValue(id)) inherited = *p;
    }
    RValue* cell = FindOrAllocProperty(id);
    if (cell && inherited) {
        GCOwnerScope owner(this);
        RValue_Copy(cell, inherited);
    }
    return cell;
}

RValue* KQObjectBase::GetOrCreatePropertyByName(const char* name) {
    int32_t id = VariableIdMake(name);
    return id < 0 ? nullptr : GetPropertyRef(id);
}

RValue* KQObjectBase::GetPropertyRefByName(const char* name) {
    int32_t id = VariableIdOf(name);
    return id < 0 ? nullptr : GetPropertyRef(id);
}

bool KQObjectBase::HasProperty(const char* name) {
    if (!m_propertyMap) return false;
    int32_t id = VariableIdOf(name);
    if (id < 0) return false;
    RValue** found = m_propertyMap->FindValue(id);
    return found && ((*found)->kind & kKindMask) != VALUE_UNSET;
}

// ---- adders ----

namespace {
// The cell for a name with its previous content released; null on a non-extensible object.
RValue* AdderCell(KQObjectBase* obj, const char* name) {
    if (!obj->IsExtensible()) return nullptr;
    int32_t id = VariableIdMake(name);
    if (id < 0) return nullptr;
    RValue* cell = obj->GetPropertyRef(id);
    if (cell) RValue_Free(cell);
    return cell;
}
}  // namespace

void KQObjectBase::AddString(const char* name, const char* text, uint32_t flags) {
    if (RValue* c = AdderCell(this, name)) {
        c->pRefString = RefString_Create(text);
        c->kind = VALUE_STRING;
        c->flags = flags;
    }
}

void KQObjectBase::AddValue(const char* name, const RValue* value, uint32_t flags) {
    if (RValue* c = AdderCell(this, name)) {
        c->kind = VALUE_UNDEFINED;
        GCOwnerScope owner(this);
        RValue_Copy(c, value);
        c->flags = flags;
    }
}

void KQObjectBase::AddInt(const char* name, int32_t value, uint32_t flags) { AddReal(name, double(value), flags); }

void KQObjectBase::AddReal(const char* name, double value, uint32_t flags) {
    if (RValue* c = AdderCell(this, name)) {
        c->val = value;
        c->kind = VALUE_REAL;
        c->flags = flags;
    }
}

void KQObjectBase::AddObject(const char* name, KQObjectBase* obj, uint32_t flags) {
    if (RValue* c = AdderCell(this, name)) {
        c->pObj = obj;
        c->kind = VALUE_OBJECT;
        GCWriteBarrier(this, obj);
        c->flags = flags;
    }
}

void KQObjectBase::AddPtr(const char* name, void* p, uint32_t flags) {
    if (RValue* c = AdderCell(this, name)) {
        c->ptr = p;
        c->kind = VALUE_PTR;
        c->flags = flags;
    }
}

void KQObjectBase::AddInt64(const char* name, int64_t value, uint32_t flags) {
    if (RValue* c = AdderCell(this, name)) {
        c->v64 = value;
        c->kind = VALUE_INT64;
        c->flags = flags;
    }
}

void KQObjectBase::AddBool(const char* name, bool value, uint32_t flags) {
    if (RValue* c = AdderCell(this, name)) {
        c->val = value ? 1.0 : 0.0;
        c->kind = VALUE_BOOL;
        c->flags = flags;
    }
}

void KQObjectBase::SetPrototype(KQObjectBase* proto) {
    m_prototype = proto;
    // The barrier's common no-op answered here (its own first return): outside a collection, a
    // prototype no younger than the object needs nothing remembered.
    if (!proto || (!g_GC.collecting && proto->Generation() >= Generation())) return;
    GCWriteBarrier(this, proto);
}

void KQObjectBase::CopyProperties(KQObjectBase* dst, KQObjectBase* src) {
    if (!dst || !src || !src->m_propertyMap) return;
    if (dst->m_propertyMap) PropertyMap_Destroy(dst->m_propertyMap);
    dst->m_propertyMap = PropertyMap_Create();
    dst->m_plainFunction = 0;
    GCOwnerScope owner(dst);
    // In listing order, so the copy lists its members as the original does.
    bool failed = false;
    src->m_propertyMap->ForEachListed([&](const PropertyMap::Slot& slot) {
        if (failed) return;
        RValue* cell = AllocPropertyCell();
        if (!cell) {
            failed = true;
            return;
        }
        cell->kind = VALUE_UNDEFINED;
        RValue_Copy(cell, slot.value);
        dst->m_propertyMap->Insert(slot.key, cell);
    });
}

// ---- weak references ----

void KQObjectBase::AddWeakRef(CWeakRef* ref) {
    ObjectExtras* extras = Extras();
    if (!extras) return;
    // The list has room for max(2, the next power of two above the count): it grows when the
    // count reaches a power of two (or the list is empty).
    const int32_t n = extras->weakRefCount;
    if (n == 0 || (n >= 2 && (n & (n - 1)) == 0)) {
        const int32_t cap = n == 0 ? 2 : n * 2;
        auto* grown = static_cast<CWeakRef**>(
            MemRealloc(extras->weakRefs, uint64_t(cap) * sizeof(CWeakRef*), MEM_SITE));
        if (!grown) {
            DropExtrasIfEmpty();
            return;
        }
        extras->weakRefs = grown;
    }
    extras->weakRefs[extras->weakRefCount++] = ref;
}

void KQObjectBase::RemoveWeakRef(CWeakRef* ref) {
    if (!m_extras) return;
    CWeakRef** refs = m_extras->weakRefs;
    for (int32_t i = 0; i < m_extras->weakRefCount; ++i) {
        if (refs[i] == ref) {
            refs[i] = refs[--m_extras->weakRefCount];
            return;
        }
    }
}

void KQObjectBase::PreFree() {
    if (!m_extras || !m_extras->weakRefs) return;  // most objects: no list was ever made
    for (int32_t i = 0; i < m_extras->weakRefCount; ++i) m_extras->weakRefs[i]->m_target = nullptr;
    MemFree(m_extras->weakRefs);
    m_extras->weakRefs = nullptr;
    m_extras->weakRefCount = 0;
    DropExtrasIfEmpty();
}

// ---- marking (the collector drives these) ----

bool KQObjectBase::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    const bool force = g_GC.forceMark;
    g_GC.forceMark = false;
    return GCMarkBaseObject(this, force, bitmap, bitmapBits);
}

void KQObjectBase::MarkThisOnly(uint32_t* bitmap, int32_t bitmapBits) {
    if (m_markEpoch >= g_GC.markEpoch) return;
    m_markEpoch = g_GC.markEpoch;
    if (bitmap && m_tableSlot >= 0 && m_tableSlot < bitmapBits)
        bitmap[m_tableSlot >> 5] |= 1u << (m_tableSlot & 31);
}

void KQObjectBase::MarkOnlyChildren(uint32_t* bitmap, int32_t bitmapBits) {
    if (m_prototype) m_prototype->MarkThisOnly(bitmap, bitmapBits);
    auto visit = [&](const RValue* v) {
        uint32_t k = RValue_Kind(v);
        if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v->pObj) v->pObj->MarkThisOnly(bitmap, bitmapBits);
    };
    if (m_propertyMap) {
        for (auto& slot : *m_propertyMap) visit(slot.value);
    }
    if (m_slots) {
        for (int32_t i = 0; i < m_slotCapacity; ++i) visit(&m_slots[i]);
    }
}

// ---- release ----

void KQObjectBase::FreeContents(bool keepSmallMap, GCDeferredRelease* deferred) {
    if (m_slots) {
        // On the collector thread string and array counts are the main thread's: those values
        // wait on the release list, and so does the block that holds them.
        bool blockHeld = false;
        for (int32_t i = 0; i < m_slotCapacity; ++i) {
            uint32_t k = RValue_Kind(&m_slots[i]);
            if (deferred && (k == VALUE_STRING || k == VALUE_ARRAY)) {
                deferred->AddRelease(&m_slots[i], false);
                blockHeld = true;
                continue;
            }
            RValue_Free(&m_slots[i]);
            m_slots[i].kind = VALUE_UNDEFINED;
        }
        // A recycled shell keeps its slot array for its next life; anything else gives it back.
        bool recyclable = m_objectKind == OBJECT_KIND_PLAIN || m_objectKind == OBJECT_KIND_ACCESSOR ||
                          m_objectKind == OBJECT_KIND_FUNCTION || m_objectKind == OBJECT_KIND_PROPERTY;
        if (blockHeld) {
            deferred->AddBlock(m_slots);
            m_slots = nullptr;
            m_slotCapacity = 0;
        } else if (!(keepSmallMap && recyclable && !m_freeDeletes)) {
            MemFree(m_slots);
            m_slots = nullptr;
            m_slotCapacity = 0;
        }
        m_slotCount = 0;
    } else {
        m_slotCapacity = 0;
        m_slotCount = 0;
    }
    if (PropertyMap* map = m_propertyMap) {
        const bool keepMap = keepSmallMap && map->Capacity() >= kPropertyMapInitialSlots &&
                             map->Capacity() <= kPropertyMapKeptSlots;
        // A shell's kept map keeps the cells released here too (not those whose values wait on
        // the main thread), for its next life; an object that is deleted next keeps none.
        const bool shell = keepMap && !m_freeDeletes &&
                           (m_objectKind == OBJECT_KIND_PLAIN || m_objectKind == OBJECT_KIND_ACCESSOR ||
                            m_objectKind == OBJECT_KIND_FUNCTION || m_objectKind == OBJECT_KIND_PROPERTY);
        static_assert(kPropertyMapKeptSlots <= kPropertyMapKeptCells, "a kept map keeps every cell");
        RValue* kept[kPropertyMapKeptCells];
        uint32_t keptCount = 0;
        // The slots by index (the iterator's skip of empty slots cost twice this walk).
        const PropertyMap::Slot* slots = map->Slots();
        const uint32_t slotCount = map->SlotCount();
        for (uint32_t i = 0; i < slotCount; ++i) {
            if (slots[i].hash == 0) continue;
            RValue* cell = slots[i].value;
            uint32_t k = RValue_Kind(cell);
            if (deferred && (k == VALUE_STRING || k == VALUE_ARRAY)) {
                deferred->AddRelease(cell, true);
            } else {
                RValue_Free(cell);
                cell->kind = VALUE_UNDEFINED;
                if (shell)
                    kept[keptCount++] = cell;
                else if (deferred)
                    deferred->AddCell(cell);
                else FreePropertyCell(cell);
            }
        }
        if (keepMap) {
            // Back to a fresh map's slot count, so the next life's members lie as in a fresh map;
            // the array stays, for that life to grow into.
            map->ClearTo(kPropertyMapInitialSlots);
            if (keptCount != 0) {
                PropertyMap_KeepCells(map, kept, keptCount);
                m_flags |= kObjectFlagKeptCells;
                // Freed as far as a holder of cell pointers is concerned (FreePropertyCell's count).
                if (deferred)
                    deferred->keptCells += keptCount;
                else
                    g_PropertyCellFreeCount += keptCount;
            }
        } else {
            delete map;
            m_propertyMap = nullptr;
        }
    }
    // The scope link and a name in the side record go with the rest (the name's number with the
    // shell's reset).
    if (m_extras) {
        m_extras->outerScope = nullptr;
        if (m_classNameNumber == kClassNameInExtras) {
            m_extras->className = nullptr;
            m_classNameNumber = 0;
        }
    }
    ReleaseNatives();
    m_prototype = nullptr;
}

void KQObjectBase::Free(bool keepSmallMap) {
    PreFree();
    FreeContents(keepSmallMap, nullptr);
}

void KQObjectBase::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    FreeContents(keepSmallMap, deferred);
}

RValue KQObjectBase::GetDisposeFunction() {
    RValue out;
    out.v64 = 0;
    out.flags = 0;
    out.kind = VALUE_UNSET;
    if (!g_RuntimeGameRunning) return out;
    if (RValue* member = g_RuntimeServices.getMemberIfPresent(this, "@@Dispose@@")) {
        out.ptr = member->ptr;
        out.flags = member->flags;
        out.kind = member->kind;
    }
    return out;
}

RValue FindCallableDispose(KQObjectBase* obj) {
    RValue out;
    out.v64 = 0;
    out.flags = 0;
    out.kind = VALUE_UNSET;
    // Outside a running game there is nothing a dispose could run: before the start, and at
    // shutdown, where the scripts are freed before the last collection.
    if (!g_RuntimeGameRunning) return out;
    // Most releases are of objects without a member anywhere on their chain (a call's locals):
    // those need no lookup of the name, which is the costly part.
    int guard = 0;
    bool anyMember = false;
    for (KQObjectBase* o = obj; o && guard < 10000 && !anyMember; o = o->m_prototype, ++guard)
        anyMember = o->m_propertyMap && o->m_propertyMap->Count() > 0;
    if (!anyMember) return out;
    int32_t id = VariableIdOf("dispose");
    if (id < 0) return out;
    // The chain is walked with a bound so a prototype cycle cannot hang the release.
    guard = 0;
    for (KQObjectBase* o = obj; o && guard < 10000; o = o->m_prototype, ++guard) {
        if (!o->m_propertyMap) continue;
        RValue** cell = o->m_propertyMap->FindValue(id);
        if (!cell || RValue_Kind(*cell) == VALUE_UNSET) continue;
        if (RValue_IsFunctionObject(*cell)) {
            out.ptr = (*cell)->ptr;
            out.kind = VALUE_OBJECT;
        }
        break;
    }
    return out;
}

RValue GCFindDisposeFunction(KQObjectBase* obj) {
    if (g_RuntimeJSMode) {
        if ((obj->m_objectKind == OBJECT_KIND_PLAIN || obj->m_objectKind == OBJECT_KIND_JS_ARRAY) &&
            !obj->m_slots && !(obj->m_flags & OBJFLAG_DISPOSED))
            return FindCallableDispose(obj);
        RValue none;
        none.v64 = 0;
        none.flags = 0;
        none.kind = VALUE_UNSET;
        return none;
    }
    return obj->GetDisposeFunction();
}

static_assert((kObjectFlagKeptCells &
               (OBJFLAG_EXTENSIBLE | OBJFLAG_DISPOSED | OBJFLAG_CONSTRUCTOR | OBJFLAG_GRAY |
                OBJFLAG_REMEMBERED | OBJFLAG_CARDS | OBJFLAG_IN_SETS)) == 0,
              "the kept cells' flag is a bit of its own");

namespace {
KQObjectBase* s_recycleHead[OBJECT_KIND_COUNT];
int32_t s_recycleCount[OBJECT_KIND_COUNT];

inline bool IsRecycledKind(int32_t kind) {
    return kind == OBJECT_KIND_PLAIN || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}

// A recycle list is linked through m_next (the prototype's field, which a shell does not use), so
// a pop writes nothing but the shell it takes.
void PushRecycled(KQObjectBase* obj) {
    int32_t kind = obj->m_objectKind;
    obj->m_next = s_recycleHead[kind];
    s_recycleHead[kind] = obj;
    ++s_recycleCount[kind];
}

KQObjectBase* PopRecycled(int32_t kind) {
    KQObjectBase* obj = s_recycleHead[kind];
    if (!obj) return nullptr;
    KQObjectBase* next = obj->m_next;
    s_recycleHead[kind] = next;
    // The next creations of the kind fill the shells after it, which lie far apart (the collector
    // thread left them in the order it freed them): their lines are fetched meanwhile, a stage a
    // pop, each stage reading what the one before it fetched a pop earlier: the header of the
    // third shell after this one, the map record of the second, and the slot array of next's map,
    // which its kept cells are read from and its struct's first members written into.
    if (next) {
        if (KQObjectBase* after = next->m_next) {
            if (KQObjectBase* further = after->m_next) {
                const char* at = reinterpret_cast<const char*>(further);
                for (size_t line = 0; line < sizeof(KQObjectBase); line += 64)
                    __builtin_prefetch(at + line, 1);
            }
            if (after->m_propertyMap) __builtin_prefetch(after->m_propertyMap, 1);
        }
        if (const PropertyMap* map = next->m_propertyMap) __builtin_prefetch(map->Slots(), 1);
    }
    if (obj->m_flags & kObjectFlagKeptCells) {
        PropertyMap_TakeKeptCells(obj->m_propertyMap);
        obj->m_flags &= ~kObjectFlagKeptCells;
    }
    obj->m_next = nullptr;
    --s_recycleCount[kind];
    return obj;
}
}  // namespace

void KQObjectBase::FreeNow(bool keepSmallMap) {
    GCForgetGray(this);
    if (m_objectKind == OBJECT_KIND_FUNCTION) {
        GCRemoveFromRememberedSets(this);
        if (m_tableSlot >= 0) GCObjectTable_Remove(this);
        PreFree();
        delete this;
        return;
    }
    // A remembered set must not keep a pointer to a shell that may be deleted or reused.
    GCRemoveFromRememberedSets(this);
    if (m_tableSlot >= 0) GCObjectTable_Remove(this);
    // The collector's dispose pass may have run it already (flag 2): a dispose runs once.
    if ((m_objectKind == OBJECT_KIND_PLAIN || m_objectKind == OBJECT_KIND_JS_ARRAY) && !m_slots &&
        !(m_flags & OBJFLAG_DISPOSED)) {
        RValue dispose = FindCallableDispose(this);
        if (RValue_Kind(&dispose) == VALUE_OBJECT) {
            RValue result;
            result.v64 = 0;
            result.flags = 0;
            result.kind = VALUE_UNDEFINED;
            g_RuntimeServices.callFunction(&result, this, &dispose, 0, nullptr);
            RValue_Free(&result);
        }
    }
    SetClassName(nullptr);
    m_prototype = nullptr;
    m_flags = OBJFLAG_EXTENSIBLE;
    if (IsRecycledKind(m_objectKind)) {
        Free(keepSmallMap);
        m_hookSet = 0;
        PushRecycled(this);
        return;
    }
    bool selfDeleting = m_freeDeletes;
    Free(keepSmallMap);  // subclasses delete themselves here
    if (!selfDeleting) delete this;
}

// ---- creation ----

KQObjectBase* NewScriptObject(int32_t slotCount, uint32_t defaultKind, int32_t objectKind, bool allocSlots) {
    if (slotCount < 0) slotCount = 0;
    KQObjectBase* obj = nullptr;
    if (objectKind >= 0 && objectKind < OBJECT_KIND_COUNT) obj = PopRecycled(objectKind);
    if (obj) {
        if (slotCount > obj->m_slotCapacity) {
            if (allocSlots && obj->m_slots) {
                auto* grown = static_cast<RValue*>(
                    MemRealloc(obj->m_slots, uint64_t(slotCount) * sizeof(RValue), MEM_SITE));
                if (!grown) return nullptr;
                for (int32_t i = obj->m_slotCapacity; i < slotCount; ++i) {
                    grown[i].v64 = 0;
                    grown[i].flags = 0;
                    grown[i].kind = VALUE_UNDEFINED;
                }
                obj->m_slots = grown;
            }
            obj->m_slotCapacity = slotCount;
        }
        if (!allocSlots && obj->m_slots) {
            // A kept slot array would take the members of an object that lives in its map.
            MemFree(obj->m_slots);
            obj->m_slots = nullptr;
        }
        obj->m_slotCount = slotCount;
        obj->SetDefaultKind(defaultKind);
        obj->m_prototype = nullptr;
        if (defaultKind != VALUE_UNDEFINED && obj->m_slots) {
            for (int32_t i = 0; i < slotCount; ++i) obj->m_slots[i].kind = defaultKind;
        }
    } else {
        obj = new KQObjectBase(slotCount, defaultKind);
        obj->m_objectKind = objectKind;
    }
    if (allocSlots && !obj->m_slots && obj->m_slotCapacity > 0) {
        // The whole capacity is allocated: element access is bounded by it.
        int32_t n = obj->m_slotCapacity;
        obj->m_slots = static_cast<RValue*>(MemAlloc(uint64_t(n) * sizeof(RValue), MEM_SITE, true));
        if (!obj->m_slots) {
            obj->m_slotCapacity = 0;
        } else {
            for (int32_t i = 0; i < n; ++i) obj->m_slots[i].kind = i < slotCount ? defaultKind : VALUE_UNDEFINED;
        }
    }
    obj->EnterCollector(objectKind);
    return obj;
}

void KQObjectBase_FreeRecycledObjects() {
    Array_FreePooled();
    for (int32_t k = 0; k < OBJECT_KIND_COUNT; ++k) {
        while (KQObjectBase* obj = PopRecycled(k)) delete obj;
    }
}

bool KQObjectBase_FreeOneRecycledObject() {
    for (int32_t k = 0; k < OBJECT_KIND_COUNT; ++k) {
        if (KQObjectBase* obj = PopRecycled(k)) {
            delete obj;
            return true;
        }
    }
    return false;
}

void KQObjectBase_SpliceRecycled(int32_t kind, KQObjectBase* head, KQObjectBase* tail, int32_t count) {
    if (kind < 0 || kind >= OBJECT_KIND_COUNT || !head || !tail) return;
    tail->m_next = s_recycleHead[kind];
    s_recycleHead[kind] = head;
    s_recycleCount[kind] += count;
}

int32_t KQObjectBase_RecycledCount(int32_t kind) {
    return kind >= 0 && kind < OBJECT_KIND_COUNT ? s_recycleCount[kind] : 0;
}

KQObjectBase* KQObjectBase_RecycleHead(int32_t kind) {
    return kind >= 0 && kind < OBJECT_KIND_COUNT ? s_recycleHead[kind] : nullptr;
}
