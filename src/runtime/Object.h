// The collected script object model: KQObjectBase and the subclasses every script-visible object
// is made of, the process-wide object table (every live object has a slot), creation with per-kind
// recycling of shells, immediate and two-half release, weak references and the container that
// keeps engine-held objects alive. Invariants: an object in the table has m_tableSlot == its index;
// shells on a recycle list are out of the table, flags 1, no class name, no prototype (the field
// links the list), at most a small emptied map of the initial slot count (kPropertyMapKeptSlots). Everything
// here belongs to the main thread except ThreadFree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/RValue.h"

class PropertyMap;
struct json_object;
class CWeakRef;
class CInstance;
struct GCDeferredRelease;

// Object kinds: recycle lists and the sweep branch on them.
enum ObjectKind : int32_t {
    OBJECT_KIND_PLAIN = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
    OBJECT_KIND_FUNCTION = 3,
    OBJECT_KIND_PROPERTY = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_SEQUENCE_TRACK = 10,
    OBJECT_KIND_ANIMCURVE = 11,
    OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
    OBJECT_KIND_ANIMCURVE_POINT = 13,
    OBJECT_KIND_KEYFRAME_STORE = 14,
    OBJECT_KIND_KEYFRAME = 15,
    OBJECT_KIND_TRACK_KEY = 16,
    OBJECT_KIND_TRACK_EVAL_NODE = 18,
    OBJECT_KIND_NINESLICE = 20,
    OBJECT_KIND_FILTER_HOST = 21,
    OBJECT_KIND_EFFECT_INSTANCE = 22,
    OBJECT_KIND_COUNT = 23,
};

enum ObjectFlags : uint32_t {
    OBJFLAG_EXTENSIBLE = 1,
    OBJFLAG_DISPOSED = 2,
    OBJFLAG_CONSTRUCTOR = 4,
    OBJFLAG_GRAY = 0x10,
    // Set when a remembered set took the object; only such objects are looked up in the sets
    // when they leave (most objects, a call's locals and young garbage, never are).
    OBJFLAG_REMEMBERED = 0x20,
    // An array with a card table (GCCardTable): it leaves the list of carded arrays when it dies.
    OBJFLAG_CARDS = 0x40,
    // OBJFLAG_IN_SET << g: the object is known to be a member of generation g's remembered set, so
    // that a barrier storing into the same owner again skips the set. Meaningful only together with
    // OBJFLAG_REMEMBERED and while m_rememberStamp equals the collector's stamp, which moves on
    // whenever members change sets other than one at a time (promotion, a cleared set).
    OBJFLAG_IN_SET = 0x100,
    OBJFLAG_IN_SETS = 0x1F00,  // every generation's bit
};

// Property hooks of the JavaScript-style runtime (null: the nearest hook up the chain serves).
using GetOwnPropertyHook = void (*)(KQObjectBase* obj, RValue* out, const char* name);
using DeletePropertyHook = void (*)(KQObjectBase* obj, RValue* out, const char* name, bool throwFlag);
using DefineOwnPropertyHook = int (*)(KQObjectBase* obj, const char* name, RValue* desc, bool throwFlag);

// A set of property hooks. Objects share one record per distinct set, made on first use and kept
// for the process (a handful exist), so an object holds one pointer instead of three.
struct PropertyHooks {
    GetOwnPropertyHook getOwn;
    DeletePropertyHook del;
    DefineOwnPropertyHook define;
};
// The shared record of this set: null when all three are null. Main thread. An object holds its
// set as the record's number (one byte), so at most kPropertyHookSetsMost distinct sets exist;
// asking for one more raises an error and answers null.
const PropertyHooks* PropertyHooks_Intern(GetOwnPropertyHook getOwn, DeletePropertyHook del,
                                          DefineOwnPropertyHook define);
inline constexpr int32_t kPropertyHookSetsMost = 255;
// The record of a number (null for 0), and the number of a record Intern returned (0 for null).
const PropertyHooks* PropertyHooks_Record(uint8_t number);
uint8_t PropertyHooks_Number(const PropertyHooks* hooks);

// The form of every builtin function.
using BuiltinHandler = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    virtual RValue* GetPropertyRefRead(int32_t id) = 0;
    virtual RValue* GetPropertyRefWrite(int32_t id) = 0;

    RValue* m_slots = nullptr;  // variable id i is element i, when present
};

class KQObjectBase : public CInstanceBase {
public:
    KQObjectBase(int32_t slotCount, uint32_t defaultKind);
    ~KQObjectBase() override;
    KQObjectBase(const KQObjectBase&) = delete;
    KQObjectBase& operator=(const KQObjectBase&) = delete;

    // ---- virtual operations, in slot order after the destructor ----
    RValue* GetPropertyRefRead(int32_t id) override;
    RValue* GetPropertyRefWrite(int32_t id) override;
    virtual bool Mark(uint32_t* bitmap, int32_t bitmapBits);
    virtual void MarkThisOnly(uint32_t* bitmap, int32_t bitmapBits);
    virtual void MarkOnlyChildren(uint32_t* bitmap, int32_t bitmapBits);
    virtual void Free(bool keepSmallMap);
    virtual void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred);
    virtual void PreFree();
    virtual RValue GetDisposeFunction();

    // ---- property access ----
    // Slot element when a slot array exists (only ids below the slot capacity: larger ids go
    // through the map), else the map entry, created when missing.
    RValue* GetPropertyRef(int32_t id) {
        if (m_slots && uint32_t(id) < uint32_t(m_slotCapacity)) return &m_slots[id];
        return FindOrAllocProperty(id);
    }
    RValue* FindOrAllocProperty(int32_t id);
    // A new map entry for an id the map does not hold (the map made when missing), or null.
    RValue* AddProperty(int32_t id);
    // The map entry or null (the map is made empty when missing).
    RValue* FindProperty(int32_t id);
    // Lookups by name through the variable-name service.
    RValue* GetOrCreatePropertyByName(const char* name);
    RValue* GetPropertyRefByName(const char* name);
    bool HasProperty(const char* name);
    PropertyMap* CreatePropertyMap();
    bool IsExtensible() const { return (m_flags & OBJFLAG_EXTENSIBLE) != 0; }

    // ---- adders: nothing on a non-extensible object; the cell's flags are set last ----
    void AddString(const char* name, const char* text, uint32_t flags);
    void AddValue(const char* name, const RValue* value, uint32_t flags);
    void AddInt(const char* name, int32_t value, uint32_t flags);
    void AddReal(const char* name, double value, uint32_t flags);
    void AddObject(const char* name, KQObjectBase* obj, uint32_t flags);
    void AddPtr(const char* name, void* p, uint32_t flags);
    void AddInt64(const char* name, int64_t value, uint32_t flags);
    void AddBool(const char* name, bool value, uint32_t flags);

    // ---- release ----
    void FreeNow(bool keepSmallMap);
    void FreeContents(bool keepSmallMap, GCDeferredRelease* deferred);
    void AddWeakRef(CWeakRef* ref);
    void RemoveWeakRef(CWeakRef* ref);

    void SetupBuiltinClass(KQObjectBase** sharedPrototype, const char* className,
                           const char* prototypeClassName, const struct BuiltinPropertyRow* rows,
                           int rowCount);
    static void CopyProperties(KQObjectBase* dst, KQObjectBase* src);
    void SetPrototype(KQObjectBase* proto);
    // A new json-c object of the members that are set and are not methods, each converted by
    // JsonFromValue (defined with the JSON conversions, above this library).
    json_object* ToJsonObject();

    // Fields, in layout order after the slot array: the whole header is one cache line (64
    // bytes, the allocator's 64-byte class, aligned to 64), holding what the marking, the queueing
    // rules and the property lookups read. What only some objects have lives elsewhere: the class
    // name as a number (ClassName), a scope's outer link in the side record (OuterScope).
    union {
        KQObjectBase* m_prototype = nullptr;
        // The link of a released shell on a recycle list, and of a call's locals struct kept by
        // its code: neither has a prototype (the field is the prototype's of a live object).
        KQObjectBase* m_next;
    };
    PropertyMap* m_propertyMap = nullptr;
    // What few objects have: a RegExp object's pattern handles, the weak references to the
    // object, a scope's outer link and a class name the number cannot hold. Made by the first of
    // them, freed when the object has none (null for most).
    struct ObjectExtras* m_extras = nullptr;
    uint32_t m_markEpoch = 0;
    int32_t m_tableSlot = -1;
    int32_t m_slotCapacity = 0;
    int32_t m_slotCount = 0;
    uint16_t m_flags = OBJFLAG_EXTENSIBLE;
    uint8_t m_objectKind = OBJECT_KIND_PLAIN;
    // The kind given to cells and slots the object creates empty (kUnsetDefaultKind: unset).
    uint8_t m_defaultKind = kUnsetDefaultKind;
    // The collector's remembered-set stamp that the OBJFLAG_IN_SET bits were noted under.
    uint8_t m_rememberStamp = 0;
    // The property hooks: the number of a shared record (PropertyHooks_Intern), 0 for none. Read
    // through Hooks(), GetOwnHook, DeleteHook and DefineHook; set through SetHooks or SetHookSet.
    uint8_t m_hookSet = 0;
    // The class name's number (ClassName, SetClassName, SetGameClassName): 0 none,
    // kClassNameInExtras the side record's, else an entry of the class-name list (the engine's
    // names and the running game's).
    uint8_t m_classNameNumber = 0;
    // Set by subclasses whose Free deletes the object; a bare object of a kind that is not
    // recycled (an element store) is deleted by FreeNow itself instead of being left adrift.
    uint8_t m_freeDeletes : 1 = 0;
    // 1: a function object that never had a member store (no map, no slot array): set when a
    // function object is made, 0 wherever a map is made (CreatePropertyMap, CopyProperties,
    // PropertyMap_ReserveListingSize). A method call's entry tests this bit where it would test
    // the object's kind and both member stores; 0 says nothing (the whole test decides).
    uint8_t m_plainFunction : 1 = 0;
    static constexpr uint8_t kClassNameInExtras = 0xFF;
    // "Object", the class of plain structs and plain runtime objects: an engine's name numbered
    // from the start, so that their set-up stores the byte (SetObjectClassName).
    static constexpr uint8_t kObjectClassNumber = 1;
    // The class name given by SetClassName (the same pointer), null for none.
    inline const char* ClassName() const;
    // A name of the engine's (text that lives as long as the process). Main thread, except that
    // a shell's name may be cleared (null) by whoever owns the shell. The name given last is
    // written here; others in SetClassNameNumbered.
    inline void SetClassName(const char* name);
    void SetClassNameNumbered(const char* name);
    inline void SetObjectClassName();
    // A game's name (a script's, text of the game's image) with its number from
    // ClassNames_GameNumber, which its owner keeps: a store of the byte, no lookup.
    inline void SetGameClassName(const char* name, uint8_t number);
    void AssignClassName(const char* name, uint8_t number);
    // The outer scope of a scope object (a call's locals struct, the global object), null for
    // none; setting null drops the side record once it holds nothing else.
    inline KQObjectBase* OuterScope() const;
    void SetOuterScope(KQObjectBase* scope);
    static constexpr uint8_t kUnsetDefaultKind = 0xFF;
    uint32_t DefaultKind() const { return m_defaultKind == kUnsetDefaultKind ? uint32_t(VALUE_UNSET) : m_defaultKind; }
    void SetDefaultKind(uint32_t kind) {
        m_defaultKind = (kind & kKindMask) < kUnsetDefaultKind ? uint8_t(kind & kKindMask) : kUnsetDefaultKind;
    }
    inline const PropertyHooks* Hooks() const;
    // Gives the object a record PropertyHooks_Intern returned (null: none).
    void SetHookSet(const PropertyHooks* hooks) { m_hookSet = PropertyHooks_Number(hooks); }
    inline GetOwnPropertyHook GetOwnHook() const;
    inline DeletePropertyHook DeleteHook() const;
    inline DefineOwnPropertyHook DefineHook() const;
    // Gives the object this set of hooks (any of them null). Main thread only.
    void SetHooks(GetOwnPropertyHook getOwn, DeletePropertyHook del, DefineOwnPropertyHook define);
    void SetGetOwnHook(GetOwnPropertyHook getOwn) { SetHooks(getOwn, DeleteHook(), DefineHook()); }
    // The pattern handles of a RegExp object (null when it has none).
    void* PatternCode() const;
    void* PatternExtra() const;
    bool HasPattern() const;
    // The weak references to the object (WeakRefCount() of them; null when none was ever added).
    int32_t WeakRefCount() const;
    CWeakRef* const* WeakRefs() const;
    // Takes the handles RegExp_Compile made (the previous ones released).
    void SetPattern(void* code, void* extra);
    // Takes a native record for the object to own (the previous one deleted); false, with the
    // record deleted, when memory for the side record ran out.
    bool SetOwnedNative(RValueOwnedObject* native);
    inline RValueOwnedObject* OwnedNative() const;

    // Table slot, generation and slot range for a new object (the subclass constructors).
    void EnterCollector(int32_t objectKind);
    // The collector's generation of the object: kept per table slot (the table's generation
    // bytes), so that promoting a generation changes bytes, never the objects; 0 outside the table.
    inline int32_t Generation() const;
    inline void SetGeneration(int32_t generation);

protected:
    void ReleaseSlots();
    void ReleaseNatives();
    // The side record, made when missing (null when memory ran out); freed once it holds nothing.
    ObjectExtras* Extras();
    void DropExtrasIfEmpty();
};

// A table row of SetupBuiltinClass: a property object per row.
struct BuiltinPropertyRow {
    const char* name;
    BuiltinHandler getter;
    BuiltinHandler setter;
};

// Every object of the runtime is at least this header: a plain struct fits the allocator's
// 64-byte class, and the marking asks for the first 64 bytes of an object only
// (GCPrefetchMarkedFields).
static_assert(sizeof(KQObjectBase) <= 64, "the object header fits 64 bytes");

// The side record of an object (KQObjectBase::m_extras).
struct ObjectExtras {
    // A RegExp object's compiled pattern and its match data (RegExpEngine); both null for none.
    void* patternCode;
    void* patternExtra;
    // Room for at least max(2, the next power of two above the count) once made.
    CWeakRef** weakRefs;
    int32_t weakRefCount;
    // A native record the object owns (a String object's UTF-16 form), deleted with the object's
    // contents. A member may show it as a pointer value, which is only a view: copies of that
    // value are made and dropped freely, so the ownership lives here and not in the value.
    RValueOwnedObject* ownedNative;
    // A scope object's outer scope (OuterScope), null for none.
    KQObjectBase* outerScope;
    // The class name when its number is kClassNameInExtras.
    const char* className;
};
inline bool KQObjectBase::HasPattern() const {
    return m_extras && (m_extras->patternCode || m_extras->patternExtra);
}
inline RValueOwnedObject* KQObjectBase::OwnedNative() const {
    return m_extras ? m_extras->ownedNative : nullptr;
}
inline void* KQObjectBase::PatternCode() const { return m_extras ? m_extras->patternCode : nullptr; }
inline void* KQObjectBase::PatternExtra() const { return m_extras ? m_extras->patternExtra : nullptr; }
inline int32_t KQObjectBase::WeakRefCount() const { return m_extras ? m_extras->weakRefCount : 0; }
inline CWeakRef* const* KQObjectBase::WeakRefs() const { return m_extras ? m_extras->weakRefs : nullptr; }
// The class names objects were given, by number (entry 0 null, entry kObjectClassNumber "Object";
// kClassNameInExtras never used).
extern const char* g_ClassNames[256];
inline const char* KQObjectBase::ClassName() const {
    if (m_classNameNumber != kClassNameInExtras) return g_ClassNames[m_classNameNumber];
    return m_extras ? m_extras->className : nullptr;
}
// The engine's name given last through SetClassName and its number (main thread only).
extern const char* g_LastClassName;
extern uint8_t g_LastClassNumber;
inline void KQObjectBase::SetClassName(const char* name) {
    // A null name never reads the last one (the collector thread clears names).
    if (name && name == g_LastClassName && m_classNameNumber != kClassNameInExtras)
        m_classNameNumber = g_LastClassNumber;
    else
        SetClassNameNumbered(name);
}
inline void KQObjectBase::SetObjectClassName() {
    if (m_classNameNumber != kClassNameInExtras) [[likely]]
        m_classNameNumber = kObjectClassNumber;
    else
        AssignClassName(g_ClassNames[kObjectClassNumber], kObjectClassNumber);
}
inline void KQObjectBase::SetGameClassName(const char* name, uint8_t number) {
    if (number != kClassNameInExtras && m_classNameNumber != kClassNameInExtras)
        m_classNameNumber = number;
    else
        AssignClassName(name, number);
}
// Raised by each ClassNames_ResetGame: a game's number kept with this value is still its name's.
extern uint32_t g_ClassNamesGeneration;
// The number of a game's class name, given one when it has none (kClassNameInExtras when the
// list is full); null is 0.
uint8_t ClassNames_GameNumber(const char* name);
// Forgets every game's name (the engine's stay), once the game's objects are gone.
void ClassNames_ResetGame();
inline KQObjectBase* KQObjectBase::OuterScope() const { return m_extras ? m_extras->outerScope : nullptr; }

class RefDynamicArrayOfRValue : public KQObjectBase {
public:
    RefDynamicArrayOfRValue(int32_t length = 0);
    ~RefDynamicArrayOfRValue() override;
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override;

    void IncRef() {
        ++m_refCount;
        m_soleHolder = false;
    }
    void DecRef() { --m_refCount; }
    void ClaimOwner() {
        if (m_owner == 0) m_owner = CurrentArrayOwner;
    }
    // Sets the length, growing the item array (new items undefined) or releasing the tail.
    void SetLength(int32_t length);
    // Releases every item (each becomes undefined); the length stays.
    void ReleaseItems();

    // Set by NewArrayObject (the count 1, for the value it makes), cleared by every raise of the
    // count: while set, the array has had one holder at a time, passed on by moves. A holder that
    // goes away for good then frees it at once when its release brings the count to 0
    // (Array_ReleaseFinal).
    bool m_soleHolder = false;
    int32_t m_refCount = 0;
    uint32_t m_arrayFlags = 0;  // kArrayImmutable, kArrayElementReferenced, kArrayZeroListed
    RValue* m_items = nullptr;
    int64_t m_owner = 0;
    int32_t m_length = 0;
    int32_t m_itemCapacity = 0;
    // Made when a young object is first stored into the array while it is large and old: which
    // parts of it hold objects younger than itself (the collector's GCCardTable).
    struct GCCardTable* m_cards = nullptr;
};

// m_arrayFlags bits.
inline constexpr uint32_t kArrayImmutable = 1;
// A reference to one of its elements was made (the element accesses of arrays of arrays): such a
// reference is a raw pointer into the items that no count covers, so the array is never freed by
// its count (Array_FreeZeroCounted) but left to the collector. Never cleared.
inline constexpr uint32_t kArrayElementReferenced = 2;
// On the zero-count list (Array_NoteZeroCount).
inline constexpr uint32_t kArrayZeroListed = 4;

// A holder's last release of an array value where every other holder counts (the locals of a call
// that returns): the count less one and the owner claimed, as RValue_ReleaseArray; the array is
// freed at once when that was its last reference and its count was never raised (m_soleHolder).
// Such an array is kept for Array_NewSole (a few of them, with item blocks of up to 64 items).
void Array_ReleaseFinal(RefDynamicArrayOfRValue* array);
// A new empty array with count 1 for the value the caller makes and no owner (m_soleHolder set),
// one that Array_ReleaseFinal kept when there is one.
RefDynamicArrayOfRValue* Array_NewSole();
// Deletes the arrays kept for Array_NewSole.
void Array_FreePooled();

// Arrays freed by their count within a long run. Every copy of a value into a holder takes a
// reference and every holder that lets go gives it back (strings are freed by the same rule the
// moment their count reaches 0), so an array whose count a release brings to 0 is held by nothing
// that counts. Uncounted holders remain only where the code keeps one for a while: element
// references (kArrayElementReferenced) and native code's own pointers and copies in its frame
// (a builtin, or the engine code that called the run). Such an array goes on the zero-count list
// (RValue_ReleaseArray), and the list is freed at a safe point only: after a builtin's return in a
// run that no native code called (no native frame below it), where what is left holding the array
// is the run's counted stack, frames and locals. There an array still at 0, not element-referenced
// and still in the collector's table goes as Array_ReleaseFinal frees one (out of the gray queue,
// the remembered sets and the table; its shell and items kept for Array_NewSole when small), and
// what its items held is released in turn. The collector never meets a listed array: its entry
// points drop the list first and keep it closed while they work (ArrayZeroListClosed), and an
// array deleted meanwhile leaves the list. Main thread only; a full list leaves the rest to the
// collector.
void Array_NoteZeroCount(RefDynamicArrayOfRValue* array);
// A holder's release of an array value (RValue_ReleaseArray, written here for the callers that
// want it inline): the count less one, the owner claimed, and the array listed when nothing
// counted holds it any more.
inline void Array_Release(RefDynamicArrayOfRValue* array) {
    array->DecRef();
    array->ClaimOwner();
    if (array->m_refCount == 0) Array_NoteZeroCount(array);
}
extern int32_t g_ArrayZeroCount;
inline bool Array_ZeroCountPending() { return g_ArrayZeroCount != 0; }
void Array_FreeZeroCounted();
// Forgets the list (the arrays stay for the collector).
void Array_ForgetZeroCounted();
// The collector's entry points: the list dropped and closed for their duration (nested scopes
// nest).
class ArrayZeroListClosed {
public:
    ArrayZeroListClosed();
    ~ArrayZeroListClosed();
    ArrayZeroListClosed(const ArrayZeroListClosed&) = delete;
    ArrayZeroListClosed& operator=(const ArrayZeroListClosed&) = delete;
};

struct CScript;
class CScriptRef : public KQObjectBase {
public:
    CScriptRef(int32_t slotCount, uint32_t defaultKind);

    // What the marking reads past the header, from byte 64: the second cache line of a function
    // object (whose class keeps it aligned to 64), so that its marking reads two lines.
    RValue m_scope;      // unset at creation
    RValue m_boundSelf;  // unset at creation
    KQObjectBase* m_staticPrototype = nullptr;
    CScript* m_script = nullptr;
    BuiltinHandler m_nativeFunction = nullptr;
    void* m_nativePointerFunction = nullptr;
    void* m_hasInstance = nullptr;
    void* m_construct = nullptr;
};
// A function object (a struct's method value is one) fits the allocator's 192-byte class.
static_assert(sizeof(CScriptRef) <= 192, "a function object fits 192 bytes");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CScriptRef, m_scope) == 64 && offsetof(CScriptRef, m_staticPrototype) < 128,
              "a function's marked fields lie in its second cache line");
#pragma GCC diagnostic pop

class CWeakRef : public KQObjectBase {
public:
    CWeakRef();
    ~CWeakRef() override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override;
    void SetTarget(KQObjectBase* target);

    KQObjectBase* m_target = nullptr;
};

class GCObjectContainer : public KQObjectBase {
public:
    GCObjectContainer();
    ~GCObjectContainer() override;
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override;

    struct PointerSet* m_set = nullptr;
};

// ---- object table ----

struct GCObjectTable {
    KQObjectBase** objects = nullptr;
    int32_t capacity = 0;
    int32_t liveCount = 0;
    int32_t* freeStack = nullptr;  // room for 2 x capacity indices; may hold stale ones
    int32_t freeCount = 0;
    // Per slot: the generation of the object in it, kNoGeneration when the slot is empty. The
    // sweep and promotion read and write these bytes in order instead of the objects.
    uint8_t* generations = nullptr;
    // Per 32 slots (a word of the collector's mark bits): no object in them is of a younger
    // generation than this byte (kNoGeneration: none is in a generation at all). A bound, not the
    // least: a new object lowers it, promotion raises it as it raises the bytes, and the sweep
    // makes it exact for the slots it reads. A young collection's sweep and promotion pass over
    // the slots of old objects a byte per 32 of them.
    uint8_t* youngestInWord = nullptr;
};
inline constexpr uint8_t kNoGeneration = 0xFF;
extern GCObjectTable g_ObjectTable;

extern PropertyHooks g_PropertyHookSets[kPropertyHookSetsMost + 1];
inline const PropertyHooks* PropertyHooks_Record(uint8_t number) {
    return number ? &g_PropertyHookSets[number] : nullptr;
}
inline uint8_t PropertyHooks_Number(const PropertyHooks* hooks) {
    return hooks ? uint8_t(hooks - g_PropertyHookSets) : 0;
}
inline const PropertyHooks* KQObjectBase::Hooks() const { return PropertyHooks_Record(m_hookSet); }
inline GetOwnPropertyHook KQObjectBase::GetOwnHook() const { return g_PropertyHookSets[m_hookSet].getOwn; }
inline DeletePropertyHook KQObjectBase::DeleteHook() const { return g_PropertyHookSets[m_hookSet].del; }
inline DefineOwnPropertyHook KQObjectBase::DefineHook() const { return g_PropertyHookSets[m_hookSet].define; }

inline int32_t KQObjectBase::Generation() const {
    return m_tableSlot >= 0 ? g_ObjectTable.generations[m_tableSlot] : 0;
}
inline void KQObjectBase::SetGeneration(int32_t generation) {
    if (m_tableSlot < 0) return;
    g_ObjectTable.generations[m_tableSlot] = uint8_t(generation);
    uint8_t& youngest = g_ObjectTable.youngestInWord[m_tableSlot >> 5];
    if (uint8_t(generation) < youngest) youngest = uint8_t(generation);
}

// (Re)creates an empty table of the given capacity (start-up makes the global one with 128 slots;
// only while no object is in it): the free stack holds capacity-1 down to 0.
void GCObjectTable_Init(GCObjectTable* table, int32_t capacity);
// Frees the table's arrays and leaves it empty (no object is touched).
void GCObjectTable_Release(GCObjectTable* table);
// A free slot in O(1) amortised (-1 when the table cannot grow), its generation byte set to the
// generation for new objects; the table grows when the live objects fill it.
int32_t GCAllocObjectSlot(GCObjectTable* table, KQObjectBase* obj);
// Leaving the table: slot cleared, index pushed, table slot -1.
void GCObjectTable_Remove(KQObjectBase* obj);
// The live object at this address, or null when none is: pointer values from scripts may hold any
// address (a buffer's memory, pointer_invalid), so an object is only taken from one after this
// check. It walks the table, so it serves the rare paths that meet pointer values.
KQObjectBase* GCObjectTable_FindLive(const void* address);
void GCObjectTable_RemoveFrom(GCObjectTable* table, KQObjectBase* obj);

// ---- creation and recycling ----

KQObjectBase* NewScriptObject(int32_t slotCount, uint32_t defaultKind, int32_t objectKind, bool allocSlots);
void KQObjectBase_FreeRecycledObjects();
// Deletes one recycled shell (the idle wait); false when every list is empty.
bool KQObjectBase_FreeOneRecycledObject();
int32_t KQObjectBase_RecycledCount(int32_t objectKind);
// Links a list of released shells (through m_next, `count` long) in front of a kind's recycle list.
void KQObjectBase_SpliceRecycled(int32_t objectKind, KQObjectBase* head, KQObjectBase* tail, int32_t count);
KQObjectBase* KQObjectBase_RecycleHead(int32_t objectKind);

// ---- property objects ("Property": entries 0 store, 1 getter, 2 setter as ptr values) ----

// Native accessors of a property object; the index is 0x80000000 when the access has none.
using PropertyGetter = bool (*)(void* store, int32_t arrayIndex, RValue* out);
using PropertySetter = bool (*)(void* store, int32_t arrayIndex, const RValue* value);
inline constexpr int32_t kNoArrayIndex = int32_t(0x80000000u);
KQObjectBase* NewPropertyObject(void* store, PropertyGetter getter, PropertySetter setter);
// Reads through a property object; false when it has no getter.
bool PropertyObject_Get(KQObjectBase* prop, int32_t arrayIndex, RValue* out);
bool PropertyObject_Set(KQObjectBase* prop, int32_t arrayIndex, const RValue* value);

// The dispose function the collector uses: in the JavaScript-style mode the "dispose" property of
// a plain object through its prototype chain (when callable), else GetDisposeFunction. Unset: none.
RValue GCFindDisposeFunction(KQObjectBase* obj);
// The "dispose" property through the prototype chain, unset unless it is a function object.
RValue FindCallableDispose(KQObjectBase* obj);

// Default hooks of plain structs (the JavaScript-style runtime installs them; null until then).
using DefaultPropertyHooks = PropertyHooks;
extern DefaultPropertyHooks g_DefaultPropertyHooks;

// The "toString" of plain structs: "{ name : value, ... }" over own properties; with the chain
// variant, each prototype's too.
void StructToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void StructToStringWithPrototypes(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
CScriptRef* NewNativeFunctionObject(BuiltinHandler fn);

// Runtime errors go through the virtual machine once it is up; until then to the debug console.
extern void (*g_pRaiseRuntimeError)(const char* message);

// ---- plain structs, the container ----

// Turns a new object into a plain struct with the shared "[[Object]]" prototype.
void MakeStructObject(KQObjectBase* obj);
// The shared "[[Object]]" prototype (made on first use, kept in the object container).
KQObjectBase* Runtime_SharedStructPrototype();
// A new shared prototype of that class name with the plain-struct "toString" (flags 6).
KQObjectBase* Runtime_MakeSharedPrototype(const char* className);
// Forgets the shared prototypes (after the globals are released at shutdown).
void Runtime_ForgetSharedPrototypes();
// A callable value: a struct whose object is a function object.
inline bool RValue_IsFunctionObject(const RValue* v) {
    return RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_objectKind == OBJECT_KIND_FUNCTION;
}

extern GCObjectContainer* g_pGCObjectContainer;
GCObjectContainer* GCContainer_Create();
void GCContainer_Add(KQObjectBase* obj);
void GCContainer_Remove(KQObjectBase* obj);
bool GCContainer_Contains(KQObjectBase* obj);
uint32_t GCContainer_SlotCount();
uint32_t GCContainer_Count();
