/*
 * Exposes the members of sequences, tracks, keyframes, keys, curves, instances and evaluation
 * nodes to scripts as named properties. For each class a table of rows pairs a property name with
 * a getter and, where writing is allowed, a setter; SequenceClass_Setup hands an object its
 * class's table together with the shared prototype slot. A handler receives the object as an
 * untyped pointer, an element number or kNoArrayIndex for the whole property, and the value to
 * fill or take. Setters convert and check first, then store, then signal the change where cached
 * data depends on it. List setters check the complete array through ListItems before they touch
 * the old list, so a bad item leaves the object as it was.
 */
#include "sequence/SequenceProperties.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "platform/Matrix.h"
#include "runtime/GC.h"
#include "runtime/RValue.h"
#include "sequence/ParameterTracks.h"
#include "sequence/SequenceObjects.h"
#include "sequence/SequenceTables.h"
#include "sequence/TrackEvaluation.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

namespace {

// ---- shared rules ----

bool RefuseIndex(int32_t index) {
    // True means the error has already been raised, so a caller only has to return false.
    // kNoArrayIndex is the one value that passes; even element 0 is refused on a scalar property.
    if (index == kNoArrayIndex) return false;
    RaiseRuntimeError("trying to index a property which is not an array");
    return true;
}

// The pointer must come in as a KQObjectBase. The cast goes through that base first because a
// derived object's address can differ from its base's address, and a direct cast from void* would
// not adjust for it.
template <class T>
T* Self(void* store) {
    return static_cast<T*>(static_cast<KQObjectBase*>(store));
}

// Callers cast the result straight to the class that goes with the kind, so this kind test is the
// only type check they have. Anything that is not an object, and an object value holding null,
// gives null.
KQObjectBase* ObjectOfKind(const RValue* v, int32_t kind) {
    return RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_objectKind == kind ? v->pObj : nullptr;
}

// A real is narrowed directly; other kinds go through the general conversion first. Either way the
// result has only float precision.
float RealOf(const RValue* v) { return float(RValue_Kind(v) == VALUE_REAL ? v->val : RValueToReal(v)); }

// Scripts see -1 where the program has a null pointer, so a script has to compare with -1 before
// using the result as an object.
void SetObjectOrNone(RValue* out, KQObjectBase* obj) {
    if (obj)
        RValue_SetObject(out, obj);
    else
        RValue_SetReal(out, -1.0);
}

// RValue_Free lets go of what the value held before. The full 64 bits are then zeroed before the
// 32-bit write, so no upper half of an earlier real or pointer stays behind.
void SetInt32(RValue* out, int32_t value) {
    RValue_Free(out);
    out->v64 = 0;
    out->v32 = value;
    out->flags = 0;
    out->kind = VALUE_INT32;
}

// Replaces an owned name with a copy of the value's text.
void SetNameFrom(char** field, const RValue* value) { Sequence_SetName(field, ArgAsString(value, 0)); }

// ---- one member, one row ----

template <class M>
struct MemberOf;
// Splits a pointer to member into the class and the member's type, which lets Field and ObjectList
// take both from one template argument.
template <class C, class T>
struct MemberOf<T C::*> {
    using Owner = C;
    using Type = T;
};

// Tells whether a hook was passed in place of the default nullptr. It is tested with `if
// constexpr`, so a call through a null hook is not even compiled.
template <auto F>
constexpr bool kGiven = !std::is_same_v<decltype(F), std::nullptr_t>;

// A member as scripts read it: numbers and flags as reals, names as strings (empty for none),
// objects as themselves (-1 for none).
template <class T>
void ReadMember(RValue* out, T value) {
    // The order of the branches matters: char* is also a pointer, so it has to be caught before
    // the branch that treats pointers as objects. A null name reads as an empty string.
    if constexpr (std::is_same_v<T, bool>)
        RValue_SetReal(out, value ? 1.0 : 0.0);
    else if constexpr (std::is_same_v<T, char*>)
        SetResultString(out, value ? value : "");
    else if constexpr (std::is_pointer_v<T>)
        SetObjectOrNone(out, value);
    else
        RValue_SetReal(out, double(value));
}

// A script value in a member's type: reals as floats, integers by the integer rule, flags by the
// truth rule.
template <class T>
T TakeMember(const RValue* value) {
    // The target type picks the conversion, not the kind of the script's value: a bool member
    // given 0.7 goes through the truth rule and is not narrowed to an integer first.
    if constexpr (std::is_same_v<T, bool>)
        return RValueToBool(value);
    else if constexpr (std::is_same_v<T, float>)
        return RealOf(value);
    else {
        // The condition depends on T, so it fires only when a row really writes such a member.
        // Pointer members can therefore still use Field::Get as long as no row takes their
        // Field::Set.
        static_assert(std::is_same_v<T, int32_t>, "a member of a type the rows do not convert");
        return RValueToInt32(value);
    }
}

// The accessors of one scalar member; none takes an element number. `Check(value)` may adjust a
// written value or refuse it (false: the member keeps its value); `Changed(owner)` runs after
// every write that went through.
template <auto Member, auto Changed = nullptr, auto Check = nullptr>
struct Field {
    using Owner = typename MemberOf<decltype(Member)>::Owner;
    using T = typename MemberOf<decltype(Member)>::Type;

    // False goes back only after RefuseIndex has raised its error; the member read itself has no
    // failing case.
    static bool Get(void* store, int32_t index, RValue* out) {
        if (RefuseIndex(index)) return false;
        ReadMember(out, Self<Owner>(store)->*Member);
        return true;
    }
    // Runs in the order refuse, convert, check, store, notify. Changed therefore sees the new
    // value in the owner, and a conversion or check that stops the write leaves the old one in
    // place.
    static bool Set(void* store, int32_t index, const RValue* value) {
        if (RefuseIndex(index)) return false;
        auto* owner = Self<Owner>(store);
        // Names skip Check, because the text is copied into storage that the owner holds and there
        // is no converted value to adjust.
        if constexpr (std::is_same_v<T, char*>) {
            SetNameFrom(&(owner->*Member), value);
        } else {
            // Check takes this local copy by reference, so what it adjusts is what gets stored: a
            // sequence length written as -5 becomes 0 here before it reaches the member. A refusal
            // returns true, since it is not a script error, and Changed does not run.
            T v = TakeMember<T>(value);
            if constexpr (kGiven<Check>)
                if (!Check(v)) return true;
            owner->*Member = v;
        }
        if constexpr (kGiven<Changed>) Changed(owner);
        return true;
    }
};

// A flag behind a getter and a setter of its owner.
template <class M>
struct MethodOf;
// Matches const getters without parameters only, so a Flag over a non-const getter does not
// compile.
template <class C, class R>
struct MethodOf<R (C::*)() const> {
    using Owner = C;
};
// Used where the state may not be a plain bool member: both directions go through the owner's own
// methods, and the setter method is responsible for whatever else must follow.
template <auto Is, auto SetTo>
struct Flag {
    using Owner = typename MethodOf<decltype(Is)>::Owner;
    static bool Get(void* store, int32_t index, RValue* out) {
        if (RefuseIndex(index)) return false;
        RValue_SetReal(out, (Self<Owner>(store)->*Is)() ? 1.0 : 0.0);
        return true;
    }
    static bool Set(void* store, int32_t index, const RValue* value) {
        if (RefuseIndex(index)) return false;
        (Self<Owner>(store)->*SetTo)(RValueToBool(value));
        return true;
    }
};

// ---- what a write changes, and what it accepts ----

void Signal(CSequenceBaseClass* object) { object->SignalChange(); }

// Reals clamped at 0: below it, or also at it and NaN.
bool NotNegative(float& v) {
    // NaN compares false with everything, so it passes this test unchanged; PositiveOrZero turns
    // it into 0 instead.
    if (v < 0.0f) v = 0.0f;
    return true;
}
bool PositiveOrZero(float& v) {
    // The negated comparison is what catches NaN. Written as `v <= 0.0f` it would let NaN through
    // to the volume.
    if (!(v > 0.0f)) v = 0.0f;
    return true;
}
// A direction keeps only its sign; 0 and NaN leave the member as it was.
bool SignOnly(float& v) {
    // Both comparisons fail for 0 and for NaN, and the false result makes Field::Set keep the old
    // direction. Otherwise -3.5 becomes -1 and 0.2 becomes 1, so the size of the number has no
    // effect on speed.
    if (!(v > 0.0f) && !(v < 0.0f)) return false;
    v = v > 0.0f ? 1.0f : -1.0f;
    return true;
}
// An enumeration from 0 to `Highest`; anything else is reported (`Warning` formats the value) and
// ignored.
template <int32_t Highest, const char* Warning>
bool InRange(int32_t& v) {
    // Both ends are included: with Highest 2 the values 0, 1 and 2 pass, while 3 and -1 are
    // reported and leave the member alone. The script goes on running in either case.
    if (v >= 0 && v <= Highest) return true;
    // The warning texts format with %f, so the integer has to be passed as a double.
    g_DebugConsole->Output(Warning, double(v));
    return false;
}
// Named arrays rather than literals, because the address of a string literal cannot be a template
// argument.
constexpr char kLoopmodeRange[] = "Trying to set loopmode property of sequence to out-of-bounds value %f\n";
constexpr char kSpeedTypeRange[] =
    "Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n";
constexpr char kInterpolationRange[] =
    "Trying to set interpolation property of track to out-of-bounds value %f\n";

// A list read: the whole list as a new array, or item `index` (the error text when it is out of
// range names the index and the count).
template <class T>
bool ReadList(RValue* out, int32_t index, T* const* items, int32_t count, const char* rangeError) {
    // The array is created inside `out` with its full length first and then filled in place. Each
    // stored item gets a write barrier, which tells the collector that the array now refers to it.
    // A count of 0 gives an empty array, not an error.
    if (index == kNoArrayIndex) {
        RefDynamicArrayOfRValue* array = NewArrayValue(out, count);
        for (int32_t i = 0; i < count; ++i) {
            RValue_SetObject(&array->m_items[i], items[i]);
            GCWriteBarrier(array, items[i]);
        }
        return true;
    }
    // rangeError must hold two %d, the index first and then the count. With 3 items the valid
    // indices are 0 to 2; on an empty list each index fails.
    if (index < 0 || index >= count) {
        RaiseRuntimeError(rangeError, index, count);
        return false;
    }
    // A null item reads as -1 here.
    SetObjectOrNone(out, items[index]);
    return true;
}

// Both take the index and the count in that order, as ReadList passes them; they differ only in
// wording, so each property keeps its own message.
constexpr const char* kIndexRange = "trying to access index %d from an array with %d elements";
constexpr const char* kEntryRange = "Trying to access entry %d in an array with %d elements";

// The items of a whole-list write, each an object of the kind that `accept` takes. False when the
// write does nothing: an element number (refused), a value that is no array (ignored), an array
// without item storage or an item `accept` refuses (the error raised, nothing changed).
template <class T, class Accept>
bool ListItems(const RValue* value, int32_t index, const char* property, const char* entryError,
               bool entryNumbered, Accept accept, std::vector<T*>& items) {
    // `property` only names the list in messages. WriteKeyframes passes kNoArrayIndex here, so its
    // callers have to refuse element writes themselves.
    if (index != kNoArrayIndex) {
        RaiseRuntimeError("Can't currently set an individual element of the %s property", property);
        return false;
    }
    // Assigning a number or a string to a list property ends here without an error, and the caller
    // returns false with its list unchanged.
    if (RValue_Kind(value) != VALUE_ARRAY || !value->pRefArray) return false;
    const RefDynamicArrayOfRValue* array = value->pRefArray;
    const int32_t length = array->m_length;
    // An array of length 0 may lack storage and is valid: it gives an empty item list, and the
    // caller then empties the property.
    if (length > 0 && !array->m_items) {
        RaiseRuntimeError("Invalid array passed to %s property", property);
        return false;
    }
    items.clear();
    // Without the clamp at 0 a negative length would turn into a huge size_t and the reservation
    // would fail.
    items.reserve(size_t(std::max(length, 0)));
    for (int32_t i = 0; i < length; ++i) {
        // `accept` both checks an item and casts it to T; null is its way to refuse. If it refuses
        // item 2, `items` already holds 0 and 1, so callers must not use the vector after false.
        T* item = accept(&array->m_items[i]);
        if (!item) {
            // entryNumbered says whether the text contains a %d for the position. A text without
            // one goes through the plain call and is not treated as a format.
            if (entryNumbered)
                RaiseRuntimeError(entryError, i);
            else
                RaiseRuntimeErrorText(entryError);
            return false;
        }
        items.push_back(item);
    }
    return true;
}

// Compares addresses, so two different objects with equal contents count as different. The search
// is linear, which makes the callers' duplicate tests quadratic in the list length.
template <class T>
bool Holds(const std::vector<T*>& items, const T* item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// With the collector off nothing else frees a dropped item: the old items the new list does not
// hold go now.
template <class T>
void DeleteDropped(const std::vector<T*>& old, const std::vector<T*>& kept) {
    // While the collector runs, a dropped item may still be referenced from a script, so deletion
    // is left to the collector.
    if (!Sequence_CollectorDisabled()) return;
    std::vector<T*> gone;
    // An item can stand in the old list more than once, so the ones to delete are gathered without
    // repeats first. With old items A, B, B, null and kept item A, `gone` holds one B, and B is
    // deleted once.
    for (T* item : old)
        if (item && !Holds(kept, item) && !Holds(gone, item)) gone.push_back(item);
    for (T* item : gone) delete item;
}

// ---- curves ----

// A list member: a vector of objects of one kind, read whole or by element and replaced whole;
// `Changed(owner)` runs after a replacement.
template <auto Member, int32_t Kind, const char* Property, const char* EntryError, auto Changed>
struct ObjectList {
    using Owner = typename MemberOf<decltype(Member)>::Owner;
    using Item = std::remove_pointer_t<typename MemberOf<decltype(Member)>::Type::value_type>;

    // Reads the owner's vector in place, so element numbers are simply positions in it.
    static bool Get(void* store, int32_t index, RValue* out) {
        const auto& list = Self<Owner>(store)->*Member;
        return ReadList(out, index, list.data(), int32_t(list.size()), kEntryRange);
    }
    // The new list is complete and checked before anything is deleted. Duplicates are kept, unlike
    // in the track lists, because a vector can hold the same pointer twice.
    static bool Set(void* store, int32_t index, const RValue* value) {
        auto* owner = Self<Owner>(store);
        std::vector<Item*> items;
        auto accept = [](const RValue* v) { return static_cast<Item*>(ObjectOfKind(v, Kind)); };
        if (!ListItems(value, index, Property, EntryError, true, accept, items)) return false;
        // Has to come before the assignment, because the member is still the old list at this
        // point.
        DeleteDropped(owner->*Member, items);
        owner->*Member = items;
        // The owner now refers to each item, so the collector is told once per item, and only then
        // does Changed let dependants look at the new list.
        for (Item* item : items) GCWriteBarrier(owner, item);
        Changed(owner);
        return true;
    }
};
// These are template arguments of ObjectList and so must be named arrays, like the range warnings
// above.
constexpr char kChannels[] = "channels";
constexpr char kNotAChannel[] =
    "Entry %d in array passed to channels property is not an animation curve channel";
constexpr char kPoints[] = "points";
constexpr char kNotAPoint[] = "Entry %d in array passed to points property is not a point";

// The curve's own change index moves too: whatever was built from the curve looks again.
void CurveChanged(CAnimCurve* curve) {
    // The call is made for its effect on the index; its result is not needed.
    curve->HasChangedSince(curve->changeIndex);
    curve->SignalChange();
}
void ChannelRenamed(CAnimCurveChannel* channel) {
    int32_t count = 0;
    // Samples needs somewhere to put the count, but only the rebuild matters here. A rename does
    // not change the shape, so the cache is not cleared as it is in ChannelReshaped.
    channel->Samples(&count);  // a stale cache is rebuilt
    channel->SignalChange();
}
// The samples depend on the channel's shape and points.
void ChannelReshaped(CAnimCurveChannel* channel) {
    // Clearing comes before the signal, so whoever reacts to the change cannot pick up samples of
    // the old shape.
    channel->cache.clear();
    channel->SignalChange();
}

// ---- keyframe stores and keyframes ----

bool ReadKeyframes(IKeyframeStore* store, int32_t index, RValue* out) {
    // The shared read path of stores, tracks and sequences. It reads the store's raw array up to
    // `count`; slots between count and capacity are not visible to scripts.
    return ReadList(out, index, store->keyframes, store->count, kIndexRange);
}

// Replaces the store's keyframes by the array's, in the array's order. A keyframe of another key
// class is refused like any other item: the store's readers take its keys as their own class.
bool WriteKeyframes(IKeyframeStore* store, const RValue* value) {
    std::vector<KeyframeBase*> items;
    // store->Holds is the store's own test of a keyframe's key class, not the list search defined
    // above. The kind test has to come first, because the cast relies on it.
    auto accept = [store](const RValue* v) -> KeyframeBase* {
        auto* keyframe = static_cast<KeyframeBase*>(ObjectOfKind(v, OBJECT_KIND_KEYFRAME));
        return keyframe && store->Holds(keyframe) ? keyframe : nullptr;
    };
    if (!ListItems(value, kNoArrayIndex, "keyframes",
                   "Invalid value found in keyframe array passed to keyframes property", false, accept,
                   items))
        return false;
    // A copy is needed because realloc may move the array and the loop below overwrites its slots,
    // while the old items are still wanted for DeleteDropped and for clearing the tail.
    const std::vector<KeyframeBase*> old(store->keyframes, store->keyframes + store->count);
    const auto count = int32_t(items.size());
    if (store->capacity < count) {
        // Capacity grows to the next power of two: 5 keyframes ask for 8 slots. It is not reduced
        // when a shorter list comes in, and an empty list allocates nothing.
        int32_t capacity = 1;
        while (capacity < count) capacity *= 2;
        auto* array = static_cast<KeyframeBase**>(
            std::realloc(store->keyframes, size_t(capacity) * sizeof(KeyframeBase*)));
        // A failed realloc leaves the old block valid and the store's pointer, capacity and count
        // have not been changed yet, so returning here keeps the old keyframes.
        if (!array) {
            RaiseRuntimeError("Invalid array passed to keyframes property");
            return false;
        }
        store->keyframes = array;
        store->capacity = capacity;
    }
    // Deletion waits until the allocation has succeeded; before that point the old keyframes might
    // still be needed.
    DeleteDropped(old, items);
    for (int32_t i = 0; i < count; ++i) {
        store->keyframes[i] = items[size_t(i)];
        GCWriteBarrier(store, items[size_t(i)]);
    }
    // Clears slots that the shorter list no longer uses. Going from 5 keyframes to 2 sets slots 2,
    // 3 and 4 to null, so no pointer to a possibly deleted keyframe stays in the array.
    for (int32_t i = count; i < int32_t(old.size()); ++i) store->keyframes[i] = nullptr;
    store->count = count;
    // Comes last, when the array and count agree again.
    store->SignalChange();
    return true;
}

// This pair serves the store object itself, through the property that SequenceStore_Setup adds.
// Tracks and sequences reach the same two helpers after finding their store.
bool StoreGetKeyframes(void* store, int32_t index, RValue* out) {
    return ReadKeyframes(Self<IKeyframeStore>(store), index, out);
}
bool StoreSetKeyframes(void* store, int32_t index, const RValue* value) {
    // Must be tested here, since WriteKeyframes takes no element number and would otherwise
    // replace the whole list.
    if (index != kNoArrayIndex) {
        RaiseRuntimeError("Can't currently set an individual element of the keyframes property");
        return false;
    }
    return WriteKeyframes(Self<IKeyframeStore>(store), value);
}

// Whole: the keys by ascending channel (an exchange sort, so equal channels keep the map's order);
// one element: the map's order.
bool KeyframeGetChannels(void* store, int32_t index, RValue* out) {
    // The entries are copied out before sorting, so the keyframe's map is not reordered by a read.
    // Null keys are left out, and the count in a range error leaves them out too.
    auto* keyframe = Self<KeyframeBase>(store);
    std::vector<std::pair<int32_t, CTrackKeyBase*>> entries;
    for (const auto& entry : keyframe->channels)
        if (entry.second) entries.push_back(entry);
    if (index == kNoArrayIndex) {
        // Passes repeat until one makes no exchange. Channels 2, 0, 1 become 0, 1, 2 in the first
        // pass, and the second pass finds nothing to do. Only a strictly greater neighbour is
        // exchanged, which is what keeps equal channels in order and lets the loop end.
        for (bool exchanged = true; exchanged;) {
            exchanged = false;
            for (size_t i = 1; i < entries.size(); ++i)
                if (entries[i - 1].first > entries[i].first) {
                    std::swap(entries[i - 1], entries[i]);
                    exchanged = true;
                }
        }
    }
    // A single element is picked by position in this list, not by channel number: index 1 is the
    // second key, whatever channel it has.
    std::vector<CTrackKeyBase*> keys;
    for (const auto& entry : entries) keys.push_back(entry.second);
    return ReadList(out, index, keys.data(), int32_t(keys.size()), kIndexRange);
}
bool KeyframeSetChannels(void* store, int32_t index, const RValue* value) {
    auto* keyframe = Self<KeyframeBase>(store);
    std::vector<CTrackKeyBase*> items;
    // The keyframe decides through Takes whether a key fits it, so a key object of an unsuitable
    // class is refused with its position in the message.
    auto accept = [keyframe](const RValue* v) -> CTrackKeyBase* {
        auto* key = static_cast<CTrackKeyBase*>(ObjectOfKind(v, OBJECT_KIND_TRACK_KEY));
        return key && keyframe->Takes(key) ? key : nullptr;
    };
    if (!ListItems(value, index, "channels",
                   "Entry %d in array passed to channels property is not an keyframe channel", true, accept,
                   items))
        return false;
    // The old keys are noted before the map is cleared, because DeleteDropped needs them. Clearing
    // before deleting means that the map does not hold a freed key at any time.
    std::vector<CTrackKeyBase*> old;
    for (const auto& entry : keyframe->channels) old.push_back(entry.second);
    keyframe->channels.clear();
    DeleteDropped(old, items);
    for (CTrackKeyBase* key : items) {
        // Each key is filed under its own channel value, so the position in the script's array
        // does not decide the channel.
        KeyChannelMap_Set(keyframe->channels, key->channel, key);
        GCWriteBarrier(keyframe, key);
    }
    keyframe->SignalChange();
    return true;
}

// ---- tracks ----

// Traits read as an integer value rather than a real.
template <auto Member>
struct Int32Field : Field<Member> {
    // Hides the inherited Get; Set stays the one from Field. Scripts can then use the value in
    // integer operations without it passing through a real.
    static bool Get(void* store, int32_t index, RValue* out) {
        if (RefuseIndex(index)) return false;
        SetInt32(out, Self<typename Field<Member>::Owner>(store)->*Member);
        return true;
    }
};

// Returns a copy of the sibling chain. The setters depend on that: Track_Unlink clears nextTrack,
// so a walk over the live list would stop after the first removed child.
std::vector<CSequenceBaseTrack*> ChildrenOf(const CSequenceBaseTrack* track) {
    std::vector<CSequenceBaseTrack*> children;
    for (CSequenceBaseTrack* c = track->firstChild; c; c = c->nextTrack) children.push_back(c);
    return children;
}

// The sequence whose top-level list starts with the track, or null.
CSequence* SequenceHeadedBy(const CSequenceBaseTrack* track) {
    // A track has no link to its sequence, so the whole table is searched. Freed slots are null
    // and skipped, and a sequence that is not in the table is not found.
    const SequenceManager& m = g_SequenceManager;
    for (int32_t i = 0; i < m.sequenceCapacity; ++i)
        if (m.sequences[i] && m.sequences[i]->firstTrack == track) return m.sequences[i];
    return nullptr;
}

// Takes the track out of the list that holds it (a track's children or a sequence's top-level
// tracks), so that it can enter another without the two lists sharing a tail.
void Track_Unlink(CSequenceBaseTrack* track) {
    // The owner has to be found before any link changes, as both the parent and the walk to the
    // head depend on them. For a track in no list this only clears links that are already empty,
    // so calling it twice does no harm.
    CSequenceBaseTrack* parent = track->parentTrack;
    CSequence* sequence = nullptr;
    if (!parent) {
        // Only a top-level track needs this walk. It steps back only while the neighbour's
        // nextTrack agrees, so a one-sided prevTrack does not lead into another list.
        const CSequenceBaseTrack* head = track;
        while (head->prevTrack && head->prevTrack->nextTrack == head) head = head->prevTrack;
        sequence = SequenceHeadedBy(head);
    }
    // Either a neighbour in front, the parent's firstChild or the sequence's firstTrack pointed at
    // the track, and that one is moved on. Taking B out of A, B, C gives A's nextTrack as C and,
    // below, C's prevTrack as A.
    if (track->prevTrack && track->prevTrack->nextTrack == track)
        track->prevTrack->nextTrack = track->nextTrack;
    else if (parent && parent->firstChild == track)
        parent->firstChild = track->nextTrack;
    else if (sequence && sequence->firstTrack == track)
        sequence->firstTrack = track->nextTrack;
    if (track->nextTrack && track->nextTrack->prevTrack == track)
        track->nextTrack->prevTrack = track->prevTrack;
    // When the last track leaves, the end pointer moves back to its predecessor, or to null if it
    // was the only one. This still reads prevTrack, so it must come before the links are cleared.
    if (parent && parent->lastChild == track) parent->lastChild = track->prevTrack;
    if (sequence && sequence->lastTrack == track) sequence->lastTrack = track->prevTrack;
    // The track leaves without links, ready for AddChild or AddTrack.
    track->parentTrack = nullptr;
    track->nextTrack = nullptr;
    track->prevTrack = nullptr;
}

bool TrackGetTracks(void* store, int32_t index, RValue* out) {
    const std::vector<CSequenceBaseTrack*> children = ChildrenOf(Self<CSequenceBaseTrack>(store));
    return ReadList(out, index, children.data(), int32_t(children.size()), kIndexRange);
}

// The track as given, or null when it may not become a child of `parent`: no track, the parent
// itself or one of the parent's ancestors (the list would loop).
CSequenceBaseTrack* ChildCandidate(const RValue* v, const CSequenceBaseTrack* parent) {
    auto* track = static_cast<CSequenceBaseTrack*>(ObjectOfKind(v, OBJECT_KIND_SEQUENCE_TRACK));
    // The walk starts at the parent itself and goes up. For root > A > B, a write to B's tracks
    // refuses B, A and root, but accepts a sibling of B. The walk also ends at once when the value
    // was no track.
    for (const CSequenceBaseTrack* p = parent; p && track; p = p->parentTrack)
        if (p == track) return nullptr;
    return track;
}

bool TrackSetTracks(void* store, int32_t index, const RValue* value) {
    auto* track = Self<CSequenceBaseTrack>(store);
    std::vector<CSequenceBaseTrack*> items;
    auto accept = [track](const RValue* v) { return ChildCandidate(v, track); };
    if (!ListItems(value, index, "tracks", "Entry %d in array passed to tracks property is not a track", true,
                   accept, items))
        return false;
    // A track has only one pair of sibling links, so it can stand in a list once. The first
    // mention counts: A, B, A becomes A, B.
    std::vector<CSequenceBaseTrack*> unique;
    for (CSequenceBaseTrack* t : items)
        if (!Holds(unique, t)) unique.push_back(t);
    const std::vector<CSequenceBaseTrack*> old = ChildrenOf(track);
    // Old children are detached first, then the new ones are taken from wherever they are now,
    // possibly another parent or a sequence. A child that stays is unlinked twice, and the second
    // time changes nothing.
    for (CSequenceBaseTrack* c : old) Track_Unlink(c);
    for (CSequenceBaseTrack* t : unique) Track_Unlink(t);
    // Safe for the lists only after the unlinking, because neighbours and the parent no longer
    // point at the dropped tracks.
    DeleteDropped(old, unique);
    // Children are added from the last array item to the first, whereas SequenceSetTracks adds
    // from first to last. The direction decides the resulting order, so the two loops cannot be
    // exchanged.
    for (auto it = unique.rbegin(); it != unique.rend(); ++it) track->AddChild(*it);
    return true;
}

bool TrackGetLinked(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    // Derived from the linked track on each read, so it cannot disagree with the linkedTrack
    // property. Neither property has a setter.
    RValue_SetReal(out, Self<CSequenceBaseTrack>(store)->GetLinkedTrack() ? 1.0 : 0.0);
    return true;
}
bool TrackGetLinkedTrack(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    SetObjectOrNone(out, Self<CSequenceBaseTrack>(store)->GetLinkedTrack());
    return true;
}
bool TrackGetKeyframes(void* store, int32_t index, RValue* out) {
    // A track without a store gives -1 for any element number, so the range check in ReadKeyframes
    // is not reached.
    IKeyframeStore* keyframes = Self<CSequenceBaseTrack>(store)->ResolveKeyframeStore();
    if (!keyframes) {
        RValue_SetReal(out, -1.0);
        return true;
    }
    return ReadKeyframes(keyframes, index, out);
}
bool TrackSetKeyframes(void* store, int32_t index, const RValue* value) {
    // Tested before the store is looked up, so an element write gets this message even on a track
    // that has no store.
    if (index != kNoArrayIndex) {
        RaiseRuntimeError("Can't currently set an individual element of the keyframes property");
        return false;
    }
    IKeyframeStore* keyframes = Self<CSequenceBaseTrack>(store)->ResolveKeyframeStore();
    if (!keyframes) {
        RaiseRuntimeError("Track data is corrupted");
        return false;
    }
    return WriteKeyframes(keyframes, value);
}

// Kind alone is not enough, since all tracks share one object kind; `type` tells mask and subject
// tracks apart.
CSequenceBaseTrack* TrackOfType(const RValue* v, int32_t type) {
    auto* track = static_cast<CSequenceBaseTrack*>(ObjectOfKind(v, OBJECT_KIND_SEQUENCE_TRACK));
    return track && track->type == type ? track : nullptr;
}
bool ClipSetMask(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    // Only an object of the right track type is taken. Writing -1, the value that an empty mask
    // reads as, raises the error too, so this property cannot be used to clear the mask.
    CSequenceBaseTrack* mask = TrackOfType(value, kTrackClipMaskMask);
    if (!mask) {
        RaiseRuntimeError("Attempting to set mask track to an invalid value");
        return false;
    }
    Self<CSequenceClipMaskTrack>(store)->SetMaskTrack(mask);
    return true;
}
bool ClipSetSubject(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    CSequenceBaseTrack* subject = TrackOfType(value, kTrackClipMaskSubject);
    if (!subject) {
        RaiseRuntimeError("Attempting to set subject track to an invalid value");
        return false;
    }
    Self<CSequenceClipMaskTrack>(store)->SetSubjectTrack(subject);
    return true;
}

// A colour word from a value: a number keeps its low 32 bits (a colour with an alpha byte above
// 127 lies beyond the int32 range), any other value is converted as an integer.
uint32_t ColourWordOf(const RValue* value) {
    // Going through 64 bits keeps large words whole. Opaque red is 0xFF0000FF, or 4278190335,
    // which is above the int32 limit of 2147483647 but comes out unchanged; -1 becomes 0xFFFFFFFF.
    if (RValue_Kind(value) == VALUE_REAL) return uint32_t(uint64_t(TruncateToInt64(value->val)));
    return uint32_t(RValueToInt32(value));
}

// ---- keys ----

void ClearCurve(CCurveTrackKey* key) {
    key->curveIsEmbedded = false;
    key->curve = nullptr;
    key->curveIndex = -1;
}

// A plain value replaces the curve that drove the key.
void ValueReplacesCurve(CCurveTrackKey* key) {
    // Runs as the Changed hook of a real key's value, after the number is stored. Without it the
    // key would still have its old curve beside the new value.
    ClearCurve(key);
    key->SignalChange();
}

bool KeyGetCurve(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    SetObjectOrNone(out, Self<CCurveTrackKey>(store)->Curve());
    return true;
}
bool KeySetCurve(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* key = Self<CCurveTrackKey>(store);
    // An object of any kind but a curve is not refused here; it falls through to the integer
    // conversion below.
    if (auto* curve = static_cast<CAnimCurve*>(ObjectOfKind(value, OBJECT_KIND_ANIMCURVE))) {
        ClearCurve(key);
        // A curve with index -1 has no number to be found by, so the key keeps the pointer and
        // marks it as embedded. Any other curve is kept by number alone, and `curve` stays null.
        if (curve->curveIndex == -1) {
            key->curveIsEmbedded = true;
            key->curve = curve;
        } else {
            key->curveIndex = curve->curveIndex;
        }
        // The collector is told about the curve in both cases, even where the key stores only its
        // number.
        GCWriteBarrier(key, curve);
        key->SignalChange();
        return true;
    }
    const int32_t curveIndex = RValueToInt32(value);
    // The lookup comes before ClearCurve, so an unknown number raises the error and leaves the key
    // with the curve it had.
    CAnimCurve* curve = AnimCurveManager::GetCurve(curveIndex);
    if (!curve) {
        RaiseRuntimeError("Invalid curve passed to curve property of keyframe channel");
        return false;
    }
    ClearCurve(key);
    key->curveIndex = curveIndex;
    GCWriteBarrier(key, curve);
    key->SignalChange();
    return true;
}

// A colour word's components in the order alpha, red, green, blue, each 0..1.
void ColourComponents(uint32_t colour, double out[4]) {
    // The word holds red in its lowest byte, then green, blue and alpha. For 0x80FF0000 the result
    // is about 0.502 alpha, 0 red, 0 green and 1 blue.
    out[0] = double((colour >> 24) & 0xFF) / 255.0;
    out[1] = double(colour & 0xFF) / 255.0;
    out[2] = double((colour >> 8) & 0xFF) / 255.0;
    out[3] = double((colour >> 16) & 0xFF) / 255.0;
}

bool ColourKeyGet(void* store, int32_t index, RValue* out) {
    double argb[4];
    // The components are worked out before the index is looked at, because the whole array and a
    // single element use the same order: element 0 is alpha and element 3 is blue.
    ColourComponents(Self<CColorTrackKey>(store)->colour, argb);
    if (index == kNoArrayIndex) {
        CreateRealArray(out, 4, argb);
        return true;
    }
    if (index < 0 || index > 3) {
        RaiseRuntimeError("trying to access index %d from an array with 4 elements", index);
        return false;
    }
    RValue_SetReal(out, argb[index]);
    return true;
}
bool ColourKeySet(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* key = Self<CColorTrackKey>(store);
    if (RValue_Kind(value) == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = value->pRefArray;
        // Exactly four items are required; a missing alpha is not filled in. The colour is built
        // in a local, so this error leaves the key unchanged.
        if (!array || !array->m_items || array->m_length != 4) {
            RaiseRuntimeError("Invalid array passed to color property");
            return false;
        }
        // Gives the bit position for each array item and must match the order that
        // ColourComponents writes.
        static const int kShift[4] = {24, 0, 8, 16};  // alpha, red, green, blue
        uint32_t colour = 0;
        for (int i = 0; i < 4; ++i) {
            // The product is truncated, not rounded, so 0.5 gives 127. The mask keeps the low
            // byte, so values outside 0..1 wrap around instead of stopping at the end: 1.5 gives
            // 382, which is stored as 126.
            const int64_t byte = TruncateToInt64(RValueToReal(&array->m_items[i]) * 255.0);
            colour |= (uint32_t(byte) & 0xFFu) << kShift[i];
        }
        key->colour = colour;
    } else {
        key->colour = ColourWordOf(value);
    }
    // As with a real key, a plain colour takes the place of a curve.
    ClearCurve(key);
    key->SignalChange();
    return true;
}

bool SequenceKeyGet(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    // The key holds an index, so the sequence is looked up on each read, and an index that finds
    // none reads as -1.
    SetObjectOrNone(out, SequenceManager::GetSequence(Self<CSequenceTrackKey>(store)->sequence));
    return true;
}
bool SequenceKeySet(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* key = Self<CSequenceTrackKey>(store);
    CSequence* sequence = static_cast<CSequence*>(ObjectOfKind(value, OBJECT_KIND_SEQUENCE));
    // Only values that are not objects are tried as a sequence number. An object of the wrong kind
    // goes straight to the error instead of being converted.
    if (!sequence && RValue_Kind(value) != VALUE_OBJECT)
        sequence = SequenceManager::GetSequence(RValueToInt32(value));
    if (!sequence) {
        RaiseRuntimeError("Invalid sequence passed to sequence property of keyframe channel");
        return false;
    }
    // The sequence's own index is stored, not the script's value, so both ways of naming a
    // sequence leave the same data.
    key->sequence = sequence->sequenceIndex;
    GCWriteBarrier(key, sequence);
    return true;
}

bool EventsGet(void* store, int32_t index, RValue* out) {
    auto* key = Self<CMessageEventKey>(store);
    if (index == kNoArrayIndex) {
        // The strings are handed out through SetResultString, with an empty string in place of a
        // null entry, so the result has eventCount items whatever the slots hold.
        RefDynamicArrayOfRValue* array = NewArrayValue(out, key->eventCount);
        for (int32_t i = 0; i < key->eventCount; ++i)
            SetResultString(&array->m_items[i], key->events[i] ? key->events[i] : "");
        return true;
    }
    if (index < 0 || index >= key->eventCount) {
        RaiseRuntimeError(kEntryRange, index, key->eventCount);
        return false;
    }
    SetResultString(out, key->events[index] ? key->events[index] : "");
    return true;
}
bool EventsSet(void* store, int32_t index, const RValue* value) {
    auto* key = Self<CMessageEventKey>(store);
    // Points at the values inside the script's array, not at copies, so the array must stay
    // unchanged until the text has been duplicated below.
    std::vector<const RValue*> items;
    auto accept = [](const RValue* v) -> const RValue* {
        return RValue_Kind(v) == VALUE_STRING && v->pRefString && v->pRefString->m_pText ? v : nullptr;
    };
    if (!ListItems(value, index, "events", "Entry %d in array passed to events property is not a string",
                   true, accept, items))
        return false;
    // The key owns both the texts and the array of pointers. They are released only after all new
    // items have passed, and the fields are reset at once so that an early return leaves a valid
    // empty list.
    for (int32_t i = 0; i < key->eventCount; ++i) std::free(key->events[i]);
    std::free(key->events);
    key->events = nullptr;
    key->eventCount = 0;
    if (items.empty()) return true;
    key->events = static_cast<char**>(std::calloc(items.size(), sizeof(char*)));
    if (!key->events) return true;
    // Each text is duplicated, so the key does not depend on the script's strings. The count rises
    // with each slot filled.
    for (const RValue* item : items) key->events[key->eventCount++] = strdup(item->pRefString->m_pText);
    return true;
}

// ---- sequences ----

template <class Store, Store* CSequence::*Field>
bool SequenceGetStore(void* store, int32_t index, RValue* out) {
    // Sequences refuse an element number on these properties, while a track passes it on to
    // ReadKeyframes.
    if (RefuseIndex(index)) return false;
    IKeyframeStore* keyframes = Self<CSequence>(store)->*Field;
    if (!keyframes) {
        RValue_SetReal(out, -1.0);
        return true;
    }
    return ReadKeyframes(keyframes, kNoArrayIndex, out);
}
// The two template arguments pick the member. The assignment to IKeyframeStore then makes the rest
// independent of the key type.
template <class Store, Store* CSequence::*Field>
bool SequenceSetStore(void* store, int32_t index, const RValue* value) {
    if (index != kNoArrayIndex) {
        RaiseRuntimeError("Can't currently set an individual element of the keyframes property");
        return false;
    }
    IKeyframeStore* keyframes = Self<CSequence>(store)->*Field;
    if (!keyframes) {
        RaiseRuntimeError("Sequence data is corrupted");
        return false;
    }
    return WriteKeyframes(keyframes, value);
}
// Expands to two arguments, the getter and the setter, for use inside Row. The key type is taken
// from the member itself, so the two cannot disagree.
#define SEQUENCE_STORE(field)                                                                 \
    &SequenceGetStore<CKeyFrameStore<decltype(KeyOf(&CSequence::field))>, &CSequence::field>, \
        &SequenceSetStore<CKeyFrameStore<decltype(KeyOf(&CSequence::field))>, &CSequence::field>
// Has no body because it is used only inside decltype, where nothing is called.
template <class K>
K KeyOf(CKeyFrameStore<K>* CSequence::*);

// A copy for the same reason as ChildrenOf: unlinking breaks the chain that a live walk would
// follow.
std::vector<CSequenceBaseTrack*> TopTracksOf(const CSequence* sequence) {
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* t = sequence->firstTrack; t; t = t->nextTrack) tracks.push_back(t);
    return tracks;
}
bool SequenceGetTracks(void* store, int32_t index, RValue* out) {
    const std::vector<CSequenceBaseTrack*> tracks = TopTracksOf(Self<CSequence>(store));
    return ReadList(out, index, tracks.data(), int32_t(tracks.size()), kIndexRange);
}
// Each track is linked at the head in array order, so the list reads in the reverse order.
bool SequenceSetTracks(void* store, int32_t index, const RValue* value) {
    auto* sequence = Self<CSequence>(store);
    std::vector<CSequenceBaseTrack*> items;
    // No check for ancestors is needed, unlike in ChildCandidate, because a sequence is not itself
    // a track and cannot end up below its own list.
    auto accept = [](const RValue* v) {
        return static_cast<CSequenceBaseTrack*>(ObjectOfKind(v, OBJECT_KIND_SEQUENCE_TRACK));
    };
    if (!ListItems(value, index, "tracks", "Entry %d in array passed to tracks property is not a track", true,
                   accept, items))
        return false;
    std::vector<CSequenceBaseTrack*> unique;
    for (CSequenceBaseTrack* t : items)
        if (!Holds(unique, t)) unique.push_back(t);
    const std::vector<CSequenceBaseTrack*> old = TopTracksOf(sequence);
    for (CSequenceBaseTrack* t : old) Track_Unlink(t);
    // Track_Unlink finds a sequence only through the manager's table. Resetting both ends here
    // empties the list for a sequence outside that table as well.
    sequence->firstTrack = sequence->lastTrack = nullptr;
    // A new track may still be a child of another track or belong to another sequence; it has to
    // leave that list before AddTrack changes its links.
    for (CSequenceBaseTrack* t : unique) Track_Unlink(t);
    DeleteDropped(old, unique);
    for (CSequenceBaseTrack* t : unique) sequence->AddTrack(t);
    return true;
}

// ---- sequence instances ----

bool InstanceGetSequence(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    auto* instance = Self<CSequenceInstance>(store);
    // If the lookup finds nothing, the stored number is given back rather than -1, so a script can
    // still see which index was set.
    if (CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex))
        RValue_SetObject(out, sequence);
    else
        RValue_SetReal(out, double(instance->sequenceIndex));
    return true;
}
bool InstanceSetSequence(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* instance = Self<CSequenceInstance>(store);
    CSequence* sequence = nullptr;
    // Wrong values are only logged here and the write counts as done, whereas a sequence key
    // raises an error for them. The instance keeps its old sequence in each of these cases.
    if (RValue_Kind(value) == VALUE_OBJECT) {
        if (!value->pObj) {
            g_DebugConsole->Output("sequence property - invalid sequence specified\n");
            return true;
        }
        if (value->pObj->m_objectKind != OBJECT_KIND_SEQUENCE) {
            g_DebugConsole->Output("sequence property - specified object is not a sequence\n");
            return true;
        }
        sequence = static_cast<CSequence*>(value->pObj);
    } else {
        sequence = SequenceManager::GetSequence(RValueToInt32(value));
        if (!sequence) {
            g_DebugConsole->Output("sequence property - specified sequence does not exist\n");
            return true;
        }
    }
    // Only the index is replaced; the head position stays where it was, even if the new sequence
    // is shorter.
    instance->sequenceIndex = sequence->sequenceIndex;
    GCWriteBarrier(instance, sequence);
    g_DebugConsole->Output("setting sequence ID %d!!!\n", sequence->sequenceIndex);
    return true;
}
bool InstanceSetHead(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* instance = Self<CSequenceInstance>(store);
    float head = RealOf(value);
    // Negative positions and NaN both become 0, since neither is greater than 0.
    if (!(head > 0.0f)) head = 0.0f;
    const CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex);
    // With a length of 60 a write of 75 gives 60. If the instance's sequence is not found there is
    // no upper limit.
    if (sequence && head >= sequence->length) head = sequence->length;
    // Both positions are set, so after a jump there is no stretch between the last and the current
    // position.
    instance->headPosition = instance->lastHeadPosition = head;
    return true;
}
// Turns a chain of nodes into an array that ReadList can index. An empty chain gives an empty
// list.
std::vector<TrackEvalNode*> NodesFrom(TrackEvalNode* first) {
    std::vector<TrackEvalNode*> nodes;
    for (TrackEvalNode* n = first; n; n = n->nextNode) nodes.push_back(n);
    return nodes;
}
bool InstanceGetActiveTracks(void* store, int32_t index, RValue* out) {
    const std::vector<TrackEvalNode*> nodes = NodesFrom(Self<CSequenceInstance>(store)->activeTracks);
    return ReadList(out, index, nodes.data(), int32_t(nodes.size()), kIndexRange);
}
bool InstanceGetElementId(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    auto* instance = Self<CSequenceInstance>(store);
    // Reading has a side effect: the host is asked with the remembered ID and its answer replaces
    // it. Without a host callback the ID becomes -1.
    instance->elementID = g_SequenceWorldHost.findElement
                              ? g_SequenceWorldHost.findElement(instance->instanceId, instance->elementID)
                              : -1;
    RValue_SetReal(out, double(instance->elementID));
    return true;
}
// The value is global, so the object pointer is unused and all instances read the same; event_data
// works in the same way.
bool InstanceGetAsyncLoad(void*, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(g_AsyncLoad));
    return true;
}
bool InstanceGetEventData(void*, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(g_EventData));
    return true;
}

// ---- evaluation nodes ----

// Identity, then by minus the origin, the scale, the rotation and the position, in that order.
void RebuildNodeMatrix(TrackEvalNode* node) {
    // Starts from identity each time and uses only the node's own fields. A matrix written by a
    // script is therefore lost at the next write to a transform member such as posx.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    BuildTrackTransform(m, node->posx, node->posy, node->scalex, node->scaley, node->rotation, node->xorigin,
                        node->yorigin);
    std::copy(m, m + 16, node->matrix);
}

// A write sets `Flag` in the set-value byte and, for the transform members, rebuilds the matrix.
template <int32_t Flag, bool Transform>
void NodeWritten(TrackEvalNode* node) {
    // Bits are only added, so flags from earlier writes stay. A row with flag 0 leaves the byte as
    // it is.
    node->paramFlags |= Flag;
    if (Transform) RebuildNodeMatrix(node);
}

// Added to setMask after a write to the matrix, whether whole or a single element.
constexpr int32_t kMatrixMask = 0x8c100;

bool NodeGetMatrix(void* store, int32_t index, RValue* out) {
    const float* m = Self<TrackEvalNode>(store)->matrix;
    if (index == kNoArrayIndex) {
        double values[16];
        for (int i = 0; i < 16; ++i) values[i] = double(m[i]);
        CreateRealArray(out, 16, values);
        return true;
    }
    // The unsigned comparison covers both ends at once: -2 turns into 4294967294, which is above
    // 15.
    if (uint32_t(index) > 15) {
        RaiseRuntimeError("trying to access index %d from an array with 16 elements", index);
        return false;
    }
    RValue_SetReal(out, double(m[index]));
    return true;
}
bool NodeSetMatrix(void* store, int32_t index, const RValue* value) {
    auto* node = Self<TrackEvalNode>(store);
    if (index == kNoArrayIndex) {
        const RefDynamicArrayOfRValue* array = RValue_Kind(value) == VALUE_ARRAY ? value->pRefArray : nullptr;
        // Only a value of kind array with exactly 16 items and storage is accepted; everything
        // else gives the same error.
        if (!array || !array->m_items || array->m_length != 16) {
            RaiseRuntimeError("Invalid array passed to matrix property");
            return false;
        }
        // All sixteen numbers are converted into a local first, so the node's matrix is replaced
        // in one go.
        float m[16];
        for (int i = 0; i < 16; ++i) m[i] = float(RValueToReal(&array->m_items[i]));
        std::copy(m, m + 16, node->matrix);
    } else {
        if (uint32_t(index) > 15) {
            RaiseRuntimeError("Trying to access index %d from an array with 16 elements", index);
            return false;
        }
        node->matrix[index] = float(RValueToReal(value));
    }
    node->setMask |= kMatrixMask;
    return true;
}

// Colours of a node are stored red, green, blue, alpha; read whole as alpha, red, green, blue.
template <float (TrackEvalNode::*Field)[4]>
bool NodeGetColour(void* store, int32_t index, RValue* out) {
    const float* c = Self<TrackEvalNode>(store)->*Field;
    if (index == kNoArrayIndex) {
        // Moves alpha from the last place in storage to the first place in the array. A single
        // element below is read in storage order instead, so index 0 is red while item 0 of the
        // whole array is alpha.
        const double argb[4] = {c[3], c[0], c[1], c[2]};
        CreateRealArray(out, 4, argb);
        return true;
    }
    if (uint32_t(index) > 3) {
        RaiseRuntimeError("trying to access index %d from an array with 4 elements", index);
        return false;
    }
    RValue_SetReal(out, double(c[index]));
    return true;
}
// The extra arrayError parameter means that this does not fit a property row; NodeSetMultiply and
// NodeSetAdd wrap it with the right signature, mask and message.
template <float (TrackEvalNode::*Field)[4], int32_t Mask>
bool NodeSetColour(void* store, int32_t index, const RValue* value, const char* arrayError) {
    auto* node = Self<TrackEvalNode>(store);
    float* c = node->*Field;
    if (index != kNoArrayIndex) {
        if (uint32_t(index) > 3) {
            RaiseRuntimeError("Trying to access index %d from an array with 4 elements", index);
            return false;
        }
        c[index] = RealOf(value);
        return true;
    }
    float rgba[4];
    if (RValue_Kind(value) == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = value->pRefArray;
        if (!array || !array->m_items || array->m_length != 4) {
            RaiseRuntimeError("%s", arrayError);
            return false;
        }
        // The reverse of the order used when reading: item 0 is alpha and goes to slot 3, and
        // items 1 to 3 go to slots 0 to 2. Values are not clamped to 0..1.
        rgba[3] = float(RValueToReal(&array->m_items[0]));
        rgba[0] = float(RValueToReal(&array->m_items[1]));
        rgba[1] = float(RValueToReal(&array->m_items[2]));
        rgba[2] = float(RValueToReal(&array->m_items[3]));
    } else {
        const uint32_t colour = ColourWordOf(value);
        // Byte i of the word is component i, because red is the lowest byte and alpha the highest.
        // 0xFF0000FF gives 1, 0, 0, 1.
        for (int i = 0; i < 4; ++i) rgba[i] = float((colour >> (8 * i)) & 0xFF) / 255.0f;
    }
    std::copy(rgba, rgba + 4, c);
    node->setMask |= Mask;
    return true;
}
bool NodeSetMultiply(void* store, int32_t index, const RValue* value) {
    return NodeSetColour<&TrackEvalNode::colormultiply, 0x100400>(
        store, index, value, "Invalid array passed to colorMultiply property");
}
bool NodeSetAdd(void* store, int32_t index, const RValue* value) {
    return NodeSetColour<&TrackEvalNode::coloradd, 0x200>(store, index, value,
                                                          "Invalid array passed to colorAdd property");
}

// A value of the node's track kind: the slot when the track is of that type, else `none`.
template <int32_t Type, int32_t TrackEvalNode::*Field, int None>
bool NodeGetSlot(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    const auto* node = Self<TrackEvalNode>(store);
    RValue_SetReal(out, node->track && node->track->type == Type ? double(node->*Field) : double(None));
    return true;
}
bool NodeGetSequence(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    const auto* node = Self<TrackEvalNode>(store);
    // A node of another type, or one without a track, gives -1 in the same way as a sequence node
    // whose nestedSequence is null.
    SetObjectOrNone(out, node->track && node->track->type == kTrackSequence ? node->nestedSequence : nullptr);
    return true;
}
bool NodeGetActiveTracks(void* store, int32_t index, RValue* out) {
    // Lists the direct child nodes only; deeper ones are reached through each child's own
    // activeTracks.
    const std::vector<TrackEvalNode*> nodes = NodesFrom(Self<TrackEvalNode>(store)->firstChildNode);
    return ReadList(out, index, nodes.data(), int32_t(nodes.size()), kIndexRange);
}

// ---- the class table ----

template <typename Fn>
BuiltinHandler AsHandler(Fn fn) {
    // Getters and setters have different parameters but share one field type, so the compiler
    // stops checking them here. A function put in a row must have exactly the signature of the
    // other getters or setters, or the call goes wrong at run time.
    return reinterpret_cast<BuiltinHandler>(reinterpret_cast<void*>(fn));
}
template <class Getter, class Setter>
BuiltinPropertyRow Row(const char* name, Getter getter, Setter setter) {
    return {name, AsHandler(getter), AsHandler(setter)};
}
template <class Getter>
BuiltinPropertyRow ReadRow(const char* name, Getter getter) {
    // The null setter is what makes a property read-only.
    return {name, AsHandler(getter), nullptr};
}
// A row over one accessor pair, or over its getter alone.
template <class Accessors>
BuiltinPropertyRow Both(const char* name) {
    return Row(name, &Accessors::Get, &Accessors::Set);
}
template <class Accessors>
BuiltinPropertyRow ReadOnly(const char* name) {
    return ReadRow(name, &Accessors::Get);
}

using Track = CSequenceBaseTrack;
// A macro because an array cannot inherit rows: each kind of track repeats these at the start of
// its own table. Writing `name` also runs TrackSubTypeFromName, so the subtype follows the name.
#define TRACK_ROWS                                                                                        \
    ReadOnly<Field<&Track::type>>("type"), Both<Field<&Track::name, &TrackSubTypeFromName>>("name"),      \
        ReadOnly<Field<&Track::subType>>("subType"), Both<Int32Field<&Track::traits>>("traits"),          \
        Row("tracks", &TrackGetTracks, &TrackSetTracks),                                                  \
        Both<Flag<&Track::IsVisible, &Track::SetVisible>>("visible"),                                     \
        Both<Flag<&Track::IsEnabled, &Track::SetEnabled>>("enabled"), ReadRow("linked", &TrackGetLinked), \
        ReadRow("linkedTrack", &TrackGetLinkedTrack),                                                     \
        Row("keyframes", &TrackGetKeyframes, &TrackSetKeyframes)

const BuiltinPropertyRow kTrackRows[] = {TRACK_ROWS};
// Reading uses the general accessor, but writing needs the setters that check the track's type; a
// Field::Set for a pointer member would not compile.
const BuiltinPropertyRow kClipMaskRows[] = {
    TRACK_ROWS, Row("mask", &Field<&CSequenceClipMaskTrack::maskTrack>::Get, &ClipSetMask),
    Row("subject", &Field<&CSequenceClipMaskTrack::subjectTrack>::Get, &ClipSetSubject)};
// Serves both the colour and the real track class. Interpolation accepts 0 and 1.
const BuiltinPropertyRow kParameterRows[] = {
    TRACK_ROWS,
    Both<Field<&CSequenceParameterTrack::interpolation, nullptr, &InRange<1, kInterpolationRange>>>(
        "interpolation")};
// Each plain member signals on a write, because results built from a keyframe depend on its
// position, length, stretch and disabled state.
const BuiltinPropertyRow kKeyframeRows[] = {
    Both<Field<&KeyframeBase::frame, &Signal>>("frame"),
    Both<Field<&KeyframeBase::length, &Signal>>("length"),
    Both<Field<&KeyframeBase::stretch, &Signal>>("stretch"),
    Both<Field<&KeyframeBase::disabled, &Signal>>("disabled"),
    Row("channels", &KeyframeGetChannels, &KeyframeSetChannels),
};
const BuiltinPropertyRow kCurveRows[] = {
    Both<Field<&CAnimCurve::name, &CurveChanged>>("name"),
    Both<ObjectList<&CAnimCurve::channels, OBJECT_KIND_ANIMCURVE_CHANNEL, kChannels, kNotAChannel,
                    &CurveChanged>>("channels"),
};
// Type, iterations and points clear the sample cache; the name only signals. A new member that
// affects the shape needs ChannelReshaped as well.
const BuiltinPropertyRow kChannelRows[] = {
    Both<Field<&CAnimCurveChannel::name, &ChannelRenamed>>("name"),
    Both<Field<&CAnimCurveChannel::curveType, &ChannelReshaped>>("type"),
    Both<Field<&CAnimCurveChannel::iterations, &ChannelReshaped>>("iterations"),
    Both<ObjectList<&CAnimCurveChannel::points, OBJECT_KIND_ANIMCURVE_POINT, kPoints, kNotAPoint,
                    &ChannelReshaped>>("points"),
};
const BuiltinPropertyRow kPointRows[] = {
    Both<Field<&CCurvePoint::posx, &Signal>>("posx"),
    Both<Field<&CCurvePoint::value, &Signal>>("value"),
};
// The channel a parameter track reads a key under: a change the track's cache must see.
#define CHANNEL_ROW Both<Field<&CTrackKeyBase::channel, &Signal>>("channel")
const BuiltinPropertyRow kKeyDataRows[] = {CHANNEL_ROW};
const BuiltinPropertyRow kAudioKeyRows[] = {CHANNEL_ROW,
                                            Both<Field<&CAudioTrackKey::soundIndex>>("soundIndex"),
                                            Both<Field<&CAudioTrackKey::emitterIndex>>("emitterIndex"),
                                            Both<Field<&CAudioTrackKey::playbackMode>>("playbackMode")};
const BuiltinPropertyRow kBoolKeyRows[] = {CHANNEL_ROW, Both<Field<&CBoolTrackKey::value>>("value")};
// Both spellings lead to the same handlers and the same stored word, so a write through one shows
// in the other.
const BuiltinPropertyRow kColourKeyRows[] = {CHANNEL_ROW, Row("color", &ColourKeyGet, &ColourKeySet),
                                             Row("colour", &ColourKeyGet, &ColourKeySet),
                                             Row("curve", &KeyGetCurve, &KeySetCurve)};
const BuiltinPropertyRow kGraphicKeyRows[] = {CHANNEL_ROW,
                                              Both<Field<&CGraphicTrackKey::spriteIndex>>("spriteIndex")};
const BuiltinPropertyRow kInstanceKeyRows[] = {CHANNEL_ROW,
                                               Both<Field<&CInstanceTrackKey::objectIndex>>("objectIndex")};
const BuiltinPropertyRow kMessageKeyRows[] = {CHANNEL_ROW, Row("events", &EventsGet, &EventsSet)};
// Writing the value drops the curve, while writing the curve leaves the stored value in place.
const BuiltinPropertyRow kRealKeyRows[] = {CHANNEL_ROW,
                                           Both<Field<&CRealTrackKey::value, &ValueReplacesCurve>>("value"),
                                           Row("curve", &KeyGetCurve, &KeySetCurve)};
const BuiltinPropertyRow kSequenceKeyRows[] = {CHANNEL_ROW,
                                               Row("sequence", &SequenceKeyGet, &SequenceKeySet)};
const BuiltinPropertyRow kSpriteFramesKeyRows[] = {
    CHANNEL_ROW, Both<Field<&CSpriteFramesTrackKey::imageIndex>>("imageIndex")};
const BuiltinPropertyRow kStringKeyRows[] = {CHANNEL_ROW, Both<Field<&CStringTrackKey::value>>("value")};
#undef CHANNEL_ROW
// The second argument of Field is the hook after a write and the third is the check, so nullptr
// stands in the middle where only a check is wanted. Loopmode accepts 0 to 2 and playbackSpeedType
// 0 and 1.
const BuiltinPropertyRow kSequenceRows[] = {
    Both<Field<&CSequence::name>>("name"),
    Both<Field<&CSequence::loopmode, nullptr, &InRange<2, kLoopmodeRange>>>("loopmode"),
    Both<Field<&CSequence::playbackSpeed>>("playbackSpeed"),
    Both<Field<&CSequence::playbackSpeedType, nullptr, &InRange<1, kSpeedTypeRange>>>("playbackSpeedType"),
    Both<Field<&CSequence::length, nullptr, &NotNegative>>("length"),
    Both<Field<&CSequence::xorigin>>("xorigin"),
    Both<Field<&CSequence::yorigin>>("yorigin"),
    Both<Field<&CSequence::volume, nullptr, &PositiveOrZero>>("volume"),
    Row("messageEventKeyframes", SEQUENCE_STORE(messageEventKeyframes)),
    Row("momentKeyframes", SEQUENCE_STORE(momentKeyframes)),
    Row("tracks", &SequenceGetTracks, &SequenceSetTracks),
};
using Instance = CSequenceInstance;
// Reading headPosition is a plain member read; writing goes through InstanceSetHead, because the
// limit depends on the sequence and a Field check sees only the value.
const BuiltinPropertyRow kInstanceRows[] = {
    Row("sequence", &InstanceGetSequence, &InstanceSetSequence),
    Row("headPosition", &Field<&Instance::headPosition>::Get, &InstanceSetHead),
    Both<Field<&Instance::headDirection, nullptr, &SignOnly>>("headDirection"),
    Both<Field<&Instance::speedScale>>("speedScale"),
    Both<Field<&Instance::volume, nullptr, &PositiveOrZero>>("volume"),
    ReadOnly<Field<&Instance::paused>>("paused"),
    ReadOnly<Field<&Instance::finished>>("finished"),
    ReadRow("activeTracks", &InstanceGetActiveTracks),
    ReadRow("elementID", &InstanceGetElementId),
    ReadRow("async_load", &InstanceGetAsyncLoad),
    ReadRow("event_data", &InstanceGetEventData),
};
// The member's name doubles as the script's property name, so renaming the member changes what
// scripts can use.
#define NODE_REAL(field, flag, transform) \
    Both<Field<&TrackEvalNode::field, &NodeWritten<flag, transform>>>(#field)
// The first seven rows rebuild the matrix on each write; the rest only record their flag. The two
// origins do both.
const BuiltinPropertyRow kNodeRows[] = {
    NODE_REAL(posx, 0, true),
    NODE_REAL(posy, 0, true),
    NODE_REAL(rotation, 0, true),
    NODE_REAL(scalex, 0, true),
    NODE_REAL(scaley, 0, true),
    NODE_REAL(xorigin, 0x01, true),
    NODE_REAL(yorigin, 0x02, true),
    NODE_REAL(gain, 0, false),
    NODE_REAL(pitch, 0, false),
    NODE_REAL(falloff, 0, false),
    NODE_REAL(width, 0x10, false),
    NODE_REAL(height, 0x20, false),
    NODE_REAL(imageindex, 0x08, false),
    NODE_REAL(imagespeed, 0x04, false),
    Row("matrix", &NodeGetMatrix, &NodeSetMatrix),
    Row("colormultiply", &NodeGetColour<&TrackEvalNode::colormultiply>, &NodeSetMultiply),
    Row("colourmultiply", &NodeGetColour<&TrackEvalNode::colormultiply>, &NodeSetMultiply),
    Row("coloradd", &NodeGetColour<&TrackEvalNode::coloradd>, &NodeSetAdd),
    Row("colouradd", &NodeGetColour<&TrackEvalNode::coloradd>, &NodeSetAdd),
    ReadRow("spriteIndex", &NodeGetSlot<kTrackGraphic, &TrackEvalNode::value0, -1>),
    ReadRow("emitterIndex", &NodeGetSlot<kTrackAudio, &TrackEvalNode::value0, -1>),
    ReadRow("soundIndex", &NodeGetSlot<kTrackAudio, &TrackEvalNode::value1, -1>),
    ReadRow("instanceID", &NodeGetSlot<kTrackInstance, &TrackEvalNode::value0, -4>),
    ReadRow("sequenceID", &NodeGetSlot<kTrackSequence, &TrackEvalNode::value0, -1>),
    ReadRow("sequence", &NodeGetSequence),
    ReadOnly<Field<&TrackEvalNode::track>>("track"),
    ReadOnly<Field<&TrackEvalNode::parentNode>>("parent"),
    ReadRow("activeTracks", &NodeGetActiveTracks),
};
#undef TRACK_ROWS
#undef NODE_REAL
#undef SEQUENCE_STORE

struct ClassEntry {
    // SequenceClass_Setup passes all four fields on unchanged. The rows are referred to, not
    // copied, so they must be static tables.
    const char* className;
    const char* prototypeName;
    const BuiltinPropertyRow* rows;
    int rowCount;
};
// The row count comes from the array's type, so adding a row to a table needs no second change.
template <size_t N>
constexpr ClassEntry Entry(const char* className, const char* prototypeName,
                           const BuiltinPropertyRow (&rows)[N]) {
    return {className, prototypeName, rows, int(N)};
}

// In the order of SequenceClass.
const ClassEntry kClasses[] = {
    Entry("Sequence", "SequencePrototype", kSequenceRows),
    Entry("SequenceInstance", "SequenceInstancePrototype", kInstanceRows),
    Entry("SequenceTrack", "SequenceTrackPrototype", kTrackRows),
    Entry("SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", kClipMaskRows),
    Entry("SequenceColourTrack", "SequenceColourPrototype", kParameterRows),
    Entry("SequenceRealTrack", "SequenceRealTrackPrototype", kParameterRows),
    Entry("SequenceKeyframe", "SequenceKeyframePrototype", kKeyframeRows),
    Entry("SequenceKeyframeData", "SequenceKeyframeDataPrototype", kKeyDataRows),
    Entry("SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", kAudioKeyRows),
    Entry("SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", kBoolKeyRows),
    Entry("SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", kColourKeyRows),
    Entry("SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", kGraphicKeyRows),
    Entry("SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", kInstanceKeyRows),
    Entry("SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype", kMessageKeyRows),
    Entry("SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", kRealKeyRows),
    Entry("SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", kSequenceKeyRows),
    Entry("SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype",
          kSpriteFramesKeyRows),
    Entry("SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", kStringKeyRows),
    Entry("SequenceEvalNode", "SequenceEvalNodePrototype", kNodeRows),
    Entry("AnimationCurve", "AnimationCurvePrototype", kCurveRows),
    Entry("AnimationCurveChannel", "AnimationCurveChannelPrototype", kChannelRows),
    Entry("CurvePoint", "CurvePointPrototype", kPointRows),
};
// Catches a missing or extra entry but not a swapped pair. The enumeration value is used directly
// as the index, so two entries in the wrong order would give objects the other class's properties.
static_assert(sizeof kClasses / sizeof kClasses[0] == size_t(SequenceClass::Count), "one entry per class");

// One slot per class, shared by all objects of that class and empty until the first of them is set
// up.
KQObjectBase* s_prototypes[size_t(SequenceClass::Count)] = {};

}  // namespace

void SequenceClass_ForgetPrototypes() {
    // Only forgets the pointers and deletes nothing. It runs as the collector's hook for releasing
    // globals, so that no later setup finds a prototype from before the release.
    for (KQObjectBase*& p : s_prototypes) p = nullptr;
}

// Gives null when no object of the class has been set up yet, or none since the prototypes were
// last forgotten.
KQObjectBase* SequenceClass_Prototype(SequenceClass cls) { return s_prototypes[size_t(cls)]; }

void SequenceClass_Setup(KQObjectBase* obj, SequenceClass cls) {
    // The hook must be added once only, however many objects are set up. The first setup of any
    // class does it, before a prototype slot is handed out that might need clearing later.
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        GCAddReleaseGlobalsHook(SequenceClass_ForgetPrototypes);
    }
    const ClassEntry& e = kClasses[size_t(cls)];
    // The address of the slot is passed, not its content, so that the prototype made for the first
    // object can be kept there for the next ones.
    obj->SetupBuiltinClass(&s_prototypes[size_t(cls)], e.className, e.prototypeName, e.rows, e.rowCount);
}

// A keyframe store has no entry in the class table and no shared prototype. Each store becomes a
// struct of its own with a single property object, whose handlers work on that store.
void SequenceStore_Setup(IKeyframeStore* store) {
    MakeStructObject(store);
    store->SetClassName("SequenceKeyframeStore");
    store->AddObject("keyframes", NewPropertyObject(store, StoreGetKeyframes, StoreSetKeyframes), 0);
}
