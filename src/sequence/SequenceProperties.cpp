#include "sequence/SequenceProperties.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/Console.h"
#include "runtime/GC.h"
#include "runtime/RValue.h"
#include "sequence/ParameterTracks.h"
#include "sequence/SequenceObjects.h"
#include "sequence/SequenceTables.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

namespace {

// ---- shared rules ----

bool RefuseIndex(int32_t index) {
    if (index == kNoArrayIndex) return false;
    RaiseRuntimeError("trying to index a property which is not an array");
    return true;
}

template <class T>
T* Self(void* store) {
    return static_cast<T*>(static_cast<KQObjectBase*>(store));
}

KQObjectBase* ObjectOfKind(const RValue* v, int32_t kind) {
    return RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_objectKind == kind ? v->pObj : nullptr;
}

float RealOf(const RValue* v) { return float(RValue_Kind(v) == VALUE_REAL ? v->val : RValueToReal(v)); }

void SetObjectOrNone(RValue* out, KQObjectBase* obj) {
    if (obj) RValue_SetObject(out, obj);
    else RValue_SetReal(out, -1.0);
}

void SetInt32(RValue* out, int32_t value) {
    RValue_Free(out);
    out->v64 = 0;
    out->v32 = value;
    out->flags = 0;
    out->kind = VALUE_INT32;
}

// Replaces an owned name with a copy of the value's text.
void SetNameFrom(char** field, const RValue* value) { Sequence_SetName(field, ArgAsString(value, 0)); }

// A list read: the whole list as a new array, or item `index` (the error text when it is out of
// range names the index and the count).
template <class T>
bool ReadList(RValue* out, int32_t index, T* const* items, int32_t count, const char* rangeError) {
    if (index == kNoArrayIndex) {
        RefDynamicArrayOfRValue* array = NewArrayValue(out, count);
        for (int32_t i = 0; i < count; ++i) {
            RValue_SetObject(&array->m_items[i], items[i]);
            GCWriteBarrier(array, items[i]);
        }
        return true;
    }
    if (index < 0 || index >= count) {
        RaiseRuntimeError(rangeError, index, count);
        return false;
    }
    SetObjectOrNone(out, items[index]);
    return true;
}

constexpr const char* kIndexRange = "trying to access index %d from an array with %d elements";
constexpr const char* kEntryRange = "Trying to access entry %d in an array with %d elements";

// The items of a whole-list write, each an object of the kind that `accept` takes. False when the
// write does nothing: an element number (refused), a value that is no array (ignored), an array
// without item storage or an item `accept` refuses (the error raised, nothing changed).
template <class T, class Accept>
bool ListItems(const RValue* value, int32_t index, const char* property, const char* entryError, bool entryNumbered,
               Accept accept, std::vector<T*>& items) {
    if (index != kNoArrayIndex) {
        RaiseRuntimeError("Can't currently set an individual element of the %s property", property);
        return false;
    }
    if (RValue_Kind(value) != VALUE_ARRAY || !value->pRefArray) return false;
    const RefDynamicArrayOfRValue* array = value->pRefArray;
    const int32_t length = array->m_length;
    if (length > 0 && !array->m_items) {
        RaiseRuntimeError("Invalid array passed to %s property", property);
        return false;
    }
    items.clear();
    items.reserve(size_t(std::max(length, 0)));
    for (int32_t i = 0; i < length; ++i) {
        T* item = accept(&array->m_items[i]);
        if (!item) {
            if (entryNumbered) RaiseRuntimeError(entryError, i);
            else RaiseRuntimeErrorText(entryError);
            return false;
        }
        items.push_back(item);
    }
    return true;
}

template <class T>
bool Holds(const std::vector<T*>& items, const T* item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// With the collector off nothing else frees a dropped item: the old items the new list does not
// hold go now.
template <class T>
void DeleteDropped(const std::vector<T*>& old, const std::vector<T*>& kept) {
    if (!Sequence_CollectorDisabled()) return;
    std::vector<T*> gone;
    for (T* item : old)
        if (item && !Holds(kept, item) && !Holds(gone, item)) gone.push_back(item);
    for (T* item : gone) delete item;
}

// ---- curves ----

bool CurveGetName(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    const char* name = Self<CAnimCurve>(store)->name;
    SetResultString(out, name ? name : "");
    return true;
}
bool CurveSetName(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* curve = Self<CAnimCurve>(store);
    SetNameFrom(&curve->name, value);
    curve->HasChangedSince(curve->changeIndex);
    curve->SignalChange();
    return true;
}
bool CurveGetChannels(void* store, int32_t index, RValue* out) {
    auto* curve = Self<CAnimCurve>(store);
    return ReadList(out, index, curve->channels.data(), int32_t(curve->channels.size()), kEntryRange);
}
bool CurveSetChannels(void* store, int32_t index, const RValue* value) {
    auto* curve = Self<CAnimCurve>(store);
    std::vector<CAnimCurveChannel*> items;
    auto accept = [](const RValue* v) {
        return static_cast<CAnimCurveChannel*>(ObjectOfKind(v, OBJECT_KIND_ANIMCURVE_CHANNEL));
    };
    if (!ListItems(value, index, "channels", "Entry %d in array passed to channels property is not an animation curve channel",
                   true, accept, items))
        return false;
    DeleteDropped(curve->channels, items);
    curve->channels = items;
    for (CAnimCurveChannel* c : items) GCWriteBarrier(curve, c);
    curve->HasChangedSince(curve->changeIndex);
    curve->SignalChange();
    return true;
}

bool ChannelGetName(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    const char* name = Self<CAnimCurveChannel>(store)->name;
    SetResultString(out, name ? name : "");
    return true;
}
bool ChannelSetName(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* channel = Self<CAnimCurveChannel>(store);
    SetNameFrom(&channel->name, value);
    int32_t count = 0;
    channel->Samples(&count);  // a stale cache is rebuilt
    channel->SignalChange();
    return true;
}
template <int32_t CAnimCurveChannel::*Field>
bool ChannelGetInt(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(Self<CAnimCurveChannel>(store)->*Field));
    return true;
}
template <int32_t CAnimCurveChannel::*Field>
bool ChannelSetInt(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* channel = Self<CAnimCurveChannel>(store);
    channel->*Field = RValueToInt32(value);
    channel->cache.clear();
    channel->SignalChange();
    return true;
}
bool ChannelGetPoints(void* store, int32_t index, RValue* out) {
    auto* channel = Self<CAnimCurveChannel>(store);
    return ReadList(out, index, channel->points.data(), int32_t(channel->points.size()), kEntryRange);
}
bool ChannelSetPoints(void* store, int32_t index, const RValue* value) {
    auto* channel = Self<CAnimCurveChannel>(store);
    std::vector<CCurvePoint*> items;
    auto accept = [](const RValue* v) { return static_cast<CCurvePoint*>(ObjectOfKind(v, OBJECT_KIND_ANIMCURVE_POINT)); };
    if (!ListItems(value, index, "points", "Entry %d in array passed to points property is not a point", true, accept,
                   items))
        return false;
    DeleteDropped(channel->points, items);
    channel->points = items;
    for (CCurvePoint* p : items) GCWriteBarrier(channel, p);
    channel->cache.clear();
    channel->SignalChange();
    return true;
}

template <float CCurvePoint::*Field>
bool PointGet(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(Self<CCurvePoint>(store)->*Field));
    return true;
}
template <float CCurvePoint::*Field>
bool PointSet(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* point = Self<CCurvePoint>(store);
    point->*Field = RealOf(value);
    point->SignalChange();
    return true;
}

// ---- keyframe stores and keyframes ----

bool ReadKeyframes(IKeyframeStore* store, int32_t index, RValue* out) {
    return ReadList(out, index, store->keyframes, store->count, kIndexRange);
}

// Replaces the store's keyframes by the array's, in the array's order. A keyframe of another key
// class is refused like any other item: the store's readers take its keys as their own class.
bool WriteKeyframes(IKeyframeStore* store, const RValue* value) {
    std::vector<KeyframeBase*> items;
    auto accept = [store](const RValue* v) -> KeyframeBase* {
        auto* keyframe = static_cast<KeyframeBase*>(ObjectOfKind(v, OBJECT_KIND_KEYFRAME));
        return keyframe && store->Holds(keyframe) ? keyframe : nullptr;
    };
    if (!ListItems(value, kNoArrayIndex, "keyframes", "Invalid value found in keyframe array passed to keyframes property",
                   false, accept, items))
        return false;
    const std::vector<KeyframeBase*> old(store->keyframes, store->keyframes + store->count);
    const auto count = int32_t(items.size());
    if (store->capacity < count) {
        int32_t capacity = 1;
        while (capacity < count) capacity *= 2;
        auto* array = static_cast<KeyframeBase**>(std::realloc(store->keyframes, size_t(capacity) * sizeof(KeyframeBase*)));
        if (!array) {
            RaiseRuntimeError("Invalid array passed to keyframes property");
            return false;
        }
        store->keyframes = array;
        store->capacity = capacity;
    }
    DeleteDropped(old, items);
    for (int32_t i = 0; i < count; ++i) {
        store->keyframes[i] = items[size_t(i)];
        GCWriteBarrier(store, items[size_t(i)]);
    }
    for (int32_t i = count; i < int32_t(old.size()); ++i) store->keyframes[i] = nullptr;
    store->count = count;
    store->SignalChange();
    return true;
}

bool StoreGetKeyframes(void* store, int32_t index, RValue* out) {
    return ReadKeyframes(Self<IKeyframeStore>(store), index, out);
}
bool StoreSetKeyframes(void* store, int32_t index, const RValue* value) {
    if (index != kNoArrayIndex) {
        RaiseRuntimeError("Can't currently set an individual element of the keyframes property");
        return false;
    }
    return WriteKeyframes(Self<IKeyframeStore>(store), value);
}

template <float KeyframeBase::*Field>
bool KeyframeGetReal(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(Self<KeyframeBase>(store)->*Field));
    return true;
}
template <float KeyframeBase::*Field>
bool KeyframeSetReal(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* keyframe = Self<KeyframeBase>(store);
    keyframe->*Field = RealOf(value);
    keyframe->SignalChange();
    return true;
}
template <bool KeyframeBase::*Field>
bool KeyframeGetFlag(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, Self<KeyframeBase>(store)->*Field ? 1.0 : 0.0);
    return true;
}
template <bool KeyframeBase::*Field>
bool KeyframeSetFlag(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* keyframe = Self<KeyframeBase>(store);
    keyframe->*Field = RValueToBool(value);
    keyframe->SignalChange();
    return true;
}

// Whole: the keys by ascending channel (an exchange sort, so equal channels keep the map's order);
// one element: the map's order.
bool KeyframeGetChannels(void* store, int32_t index, RValue* out) {
    auto* keyframe = Self<KeyframeBase>(store);
    std::vector<std::pair<int32_t, CTrackKeyBase*>> entries;
    for (const auto& entry : keyframe->channels)
        if (entry.second) entries.push_back(entry);
    if (index == kNoArrayIndex) {
        for (bool exchanged = true; exchanged;) {
            exchanged = false;
            for (size_t i = 1; i < entries.size(); ++i)
                if (entries[i - 1].first > entries[i].first) {
                    std::swap(entries[i - 1], entries[i]);
                    exchanged = true;
                }
        }
    }
    std::vector<CTrackKeyBase*> keys;
    for (const auto& entry : entries) keys.push_back(entry.second);
    return ReadList(out, index, keys.data(), int32_t(keys.size()), kIndexRange);
}
bool KeyframeSetChannels(void* store, int32_t index, const RValue* value) {
    auto* keyframe = Self<KeyframeBase>(store);
    std::vector<CTrackKeyBase*> items;
    auto accept = [keyframe](const RValue* v) -> CTrackKeyBase* {
        auto* key = static_cast<CTrackKeyBase*>(ObjectOfKind(v, OBJECT_KIND_TRACK_KEY));
        return key && keyframe->Takes(key) ? key : nullptr;
    };
    if (!ListItems(value, index, "channels", "Entry %d in array passed to channels property is not an keyframe channel",
                   true, accept, items))
        return false;
    std::vector<CTrackKeyBase*> old;
    for (const auto& entry : keyframe->channels) old.push_back(entry.second);
    keyframe->channels.clear();
    DeleteDropped(old, items);
    for (CTrackKeyBase* key : items) {
        KeyChannelMap_Set(keyframe->channels, key->channel, key);
        GCWriteBarrier(keyframe, key);
    }
    keyframe->SignalChange();
    return true;
}

// ---- tracks ----

bool TrackGetType(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(Self<CSequenceBaseTrack>(store)->type));
    return true;
}
bool TrackGetName(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    const char* name = Self<CSequenceBaseTrack>(store)->name;
    SetResultString(out, name ? name : "");
    return true;
}
bool TrackSetName(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* track = Self<CSequenceBaseTrack>(store);
    SetNameFrom(&track->name, value);
    TrackSubTypeFromName(track);
    return true;
}
bool TrackGetSubType(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(Self<CSequenceBaseTrack>(store)->subType));
    return true;
}
bool TrackGetTraits(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    SetInt32(out, Self<CSequenceBaseTrack>(store)->traits);
    return true;
}
bool TrackSetTraits(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    Self<CSequenceBaseTrack>(store)->traits = RValueToInt32(value);
    return true;
}

std::vector<CSequenceBaseTrack*> ChildrenOf(const CSequenceBaseTrack* track) {
    std::vector<CSequenceBaseTrack*> children;
    for (CSequenceBaseTrack* c = track->firstChild; c; c = c->nextTrack) children.push_back(c);
    return children;
}

// The sequence whose top-level list starts with the track, or null.
CSequence* SequenceHeadedBy(const CSequenceBaseTrack* track) {
    const SequenceManager& m = g_SequenceManager;
    for (int32_t i = 0; i < m.sequenceCapacity; ++i)
        if (m.sequences[i] && m.sequences[i]->firstTrack == track) return m.sequences[i];
    return nullptr;
}

// Takes the track out of the list that holds it (a track's children or a sequence's top-level
// tracks), so that it can enter another without the two lists sharing a tail.
void Track_Unlink(CSequenceBaseTrack* track) {
    CSequenceBaseTrack* parent = track->parentTrack;
    CSequence* sequence = nullptr;
    if (!parent) {
        const CSequenceBaseTrack* head = track;
        while (head->prevTrack && head->prevTrack->nextTrack == head) head = head->prevTrack;
        sequence = SequenceHeadedBy(head);
    }
    if (track->prevTrack && track->prevTrack->nextTrack == track) track->prevTrack->nextTrack = track->nextTrack;
    else if (parent && parent->firstChild == track) parent->firstChild = track->nextTrack;
    else if (sequence && sequence->firstTrack == track) sequence->firstTrack = track->nextTrack;
    if (track->nextTrack && track->nextTrack->prevTrack == track) track->nextTrack->prevTrack = track->prevTrack;
    if (parent && parent->lastChild == track) parent->lastChild = track->prevTrack;
    if (sequence && sequence->lastTrack == track) sequence->lastTrack = track->prevTrack;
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
    for (const CSequenceBaseTrack* p = parent; p && track; p = p->parentTrack)
        if (p == track) return nullptr;
    return track;
}

bool TrackSetTracks(void* store, int32_t index, const RValue* value) {
    auto* track = Self<CSequenceBaseTrack>(store);
    std::vector<CSequenceBaseTrack*> items;
    auto accept = [track](const RValue* v) { return ChildCandidate(v, track); };
    if (!ListItems(value, index, "tracks", "Entry %d in array passed to tracks property is not a track", true, accept,
                   items))
        return false;
    std::vector<CSequenceBaseTrack*> unique;
    for (CSequenceBaseTrack* t : items)
        if (!Holds(unique, t)) unique.push_back(t);
    const std::vector<CSequenceBaseTrack*> old = ChildrenOf(track);
    for (CSequenceBaseTrack* c : old) Track_Unlink(c);
    for (CSequenceBaseTrack* t : unique) Track_Unlink(t);
    DeleteDropped(old, unique);
    for (auto it = unique.rbegin(); it != unique.rend(); ++it) track->AddChild(*it);
    return true;
}

bool TrackGetVisible(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, Self<CSequenceBaseTrack>(store)->IsVisible() ? 1.0 : 0.0);
    return true;
}
bool TrackSetVisible(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    Self<CSequenceBaseTrack>(store)->SetVisible(RValueToBool(value));
    return true;
}
bool TrackGetEnabled(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, Self<CSequenceBaseTrack>(store)->IsEnabled() ? 1.0 : 0.0);
    return true;
}
bool TrackSetEnabled(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    Self<CSequenceBaseTrack>(store)->SetEnabled(RValueToBool(value));
    return true;
}
bool TrackGetLinked(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, Self<CSequenceBaseTrack>(store)->GetLinkedTrack() ? 1.0 : 0.0);
    return true;
}
bool TrackGetLinkedTrack(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    SetObjectOrNone(out, Self<CSequenceBaseTrack>(store)->GetLinkedTrack());
    return true;
}
bool TrackGetKeyframes(void* store, int32_t index, RValue* out) {
    IKeyframeStore* keyframes = Self<CSequenceBaseTrack>(store)->ResolveKeyframeStore();
    if (!keyframes) {
        RValue_SetReal(out, -1.0);
        return true;
    }
    return ReadKeyframes(keyframes, index, out);
}
bool TrackSetKeyframes(void* store, int32_t index, const RValue* value) {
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

bool ClipGetMask(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    SetObjectOrNone(out, Self<CSequenceClipMaskTrack>(store)->maskTrack);
    return true;
}
bool ClipGetSubject(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    SetObjectOrNone(out, Self<CSequenceClipMaskTrack>(store)->subjectTrack);
    return true;
}
CSequenceBaseTrack* TrackOfType(const RValue* v, int32_t type) {
    auto* track = static_cast<CSequenceBaseTrack*>(ObjectOfKind(v, OBJECT_KIND_SEQUENCE_TRACK));
    return track && track->type == type ? track : nullptr;
}
bool ClipSetMask(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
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

bool ParamGetInterpolation(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(Self<CSequenceParameterTrack>(store)->interpolation));
    return true;
}
bool ParamSetInterpolation(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    const int32_t interpolation = RValueToInt32(value);
    if (interpolation != 0 && interpolation != 1) {
        g_DebugConsole->Output("Trying to set interpolation property of track to out-of-bounds value %f\n",
                               double(interpolation));
        return true;
    }
    Self<CSequenceParameterTrack>(store)->interpolation = interpolation;
    return true;
}

// ---- the class table ----

template <typename Fn>
BuiltinHandler AsHandler(Fn fn) {
    return reinterpret_cast<BuiltinHandler>(reinterpret_cast<void*>(fn));
}
template <class Getter, class Setter>
BuiltinPropertyRow Row(const char* name, Getter getter, Setter setter) {
    return {name, AsHandler(getter), AsHandler(setter)};
}
template <class Getter>
BuiltinPropertyRow ReadRow(const char* name, Getter getter) {
    return {name, AsHandler(getter), nullptr};
}
#define ROW(name, ...) Row(name, __VA_ARGS__)
#define READ_ROW(name, ...) ReadRow(name, __VA_ARGS__)
#define TRACK_ROWS                                                                                      \
    READ_ROW("type", &TrackGetType), ROW("name", &TrackGetName, &TrackSetName),                         \
        READ_ROW("subType", &TrackGetSubType), ROW("traits", &TrackGetTraits, &TrackSetTraits),         \
        ROW("tracks", &TrackGetTracks, &TrackSetTracks), ROW("visible", &TrackGetVisible, &TrackSetVisible), \
        ROW("enabled", &TrackGetEnabled, &TrackSetEnabled), READ_ROW("linked", &TrackGetLinked),        \
        READ_ROW("linkedTrack", &TrackGetLinkedTrack), ROW("keyframes", &TrackGetKeyframes, &TrackSetKeyframes)

const BuiltinPropertyRow kTrackRows[] = {TRACK_ROWS};
const BuiltinPropertyRow kClipMaskRows[] = {TRACK_ROWS, ROW("mask", &ClipGetMask, &ClipSetMask),
                                            ROW("subject", &ClipGetSubject, &ClipSetSubject)};
const BuiltinPropertyRow kParameterRows[] = {TRACK_ROWS,
                                             ROW("interpolation", &ParamGetInterpolation, &ParamSetInterpolation)};
const BuiltinPropertyRow kKeyframeRows[] = {
    ROW("frame", &KeyframeGetReal<&KeyframeBase::frame>, &KeyframeSetReal<&KeyframeBase::frame>),
    ROW("length", &KeyframeGetReal<&KeyframeBase::length>, &KeyframeSetReal<&KeyframeBase::length>),
    ROW("stretch", &KeyframeGetFlag<&KeyframeBase::stretch>, &KeyframeSetFlag<&KeyframeBase::stretch>),
    ROW("disabled", &KeyframeGetFlag<&KeyframeBase::disabled>, &KeyframeSetFlag<&KeyframeBase::disabled>),
    ROW("channels", &KeyframeGetChannels, &KeyframeSetChannels),
};
const BuiltinPropertyRow kCurveRows[] = {
    ROW("name", &CurveGetName, &CurveSetName),
    ROW("channels", &CurveGetChannels, &CurveSetChannels),
};
const BuiltinPropertyRow kChannelRows[] = {
    ROW("name", &ChannelGetName, &ChannelSetName),
    ROW("type", &ChannelGetInt<&CAnimCurveChannel::curveType>, &ChannelSetInt<&CAnimCurveChannel::curveType>),
    ROW("iterations", &ChannelGetInt<&CAnimCurveChannel::iterations>, &ChannelSetInt<&CAnimCurveChannel::iterations>),
    ROW("points", &ChannelGetPoints, &ChannelSetPoints),
};
const BuiltinPropertyRow kPointRows[] = {
    ROW("posx", &PointGet<&CCurvePoint::posx>, &PointSet<&CCurvePoint::posx>),
    ROW("value", &PointGet<&CCurvePoint::value>, &PointSet<&CCurvePoint::value>),
};
#undef TRACK_ROWS
#undef READ_ROW
#undef ROW

struct ClassEntry {
    const char* className;
    const char* prototypeName;
    const BuiltinPropertyRow* rows;
    int rowCount;
};
template <size_t N>
constexpr ClassEntry Entry(const char* className, const char* prototypeName, const BuiltinPropertyRow (&rows)[N]) {
    return {className, prototypeName, rows, int(N)};
}
constexpr ClassEntry Bare(const char* className, const char* prototypeName) {
    return {className, prototypeName, nullptr, 0};
}

// In the order of SequenceClass.
const ClassEntry kClasses[] = {
    Bare("Sequence", "SequencePrototype"),
    Bare("SequenceInstance", "SequenceInstancePrototype"),
    Entry("SequenceTrack", "SequenceTrackPrototype", kTrackRows),
    Entry("SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", kClipMaskRows),
    Entry("SequenceColourTrack", "SequenceColourPrototype", kParameterRows),
    Entry("SequenceRealTrack", "SequenceRealTrackPrototype", kParameterRows),
    Entry("SequenceKeyframe", "SequenceKeyframePrototype", kKeyframeRows),
    Bare("SequenceKeyframeData", "SequenceKeyframeDataPrototype"),
    Bare("SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype"),
    Bare("SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype"),
    Bare("SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype"),
    Bare("SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype"),
    Bare("SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype"),
    Bare("SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype"),
    Bare("SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype"),
    Bare("SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype"),
    Bare("SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype"),
    Bare("SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype"),
    Bare("SequenceEvalNode", "SequenceEvalNodePrototype"),
    Entry("AnimationCurve", "AnimationCurvePrototype", kCurveRows),
    Entry("AnimationCurveChannel", "AnimationCurveChannelPrototype", kChannelRows),
    Entry("CurvePoint", "CurvePointPrototype", kPointRows),
};
static_assert(sizeof kClasses / sizeof kClasses[0] == size_t(SequenceClass::Count), "one entry per class");

KQObjectBase* s_prototypes[size_t(SequenceClass::Count)] = {};

}  // namespace

void SequenceClass_ForgetPrototypes() {
    for (KQObjectBase*& p : s_prototypes) p = nullptr;
}

KQObjectBase* SequenceClass_Prototype(SequenceClass cls) { return s_prototypes[size_t(cls)]; }

void SequenceClass_Setup(KQObjectBase* obj, SequenceClass cls) {
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        GCAddReleaseGlobalsHook(SequenceClass_ForgetPrototypes);
    }
    const ClassEntry& e = kClasses[size_t(cls)];
    obj->SetupBuiltinClass(&s_prototypes[size_t(cls)], e.className, e.prototypeName, e.rows, e.rowCount);
}

void SequenceStore_Setup(IKeyframeStore* store) {
    MakeStructObject(store);
    store->m_className = "SequenceKeyframeStore";
    store->AddObject("keyframes", NewPropertyObject(store, StoreGetKeyframes, StoreSetKeyframes), 0);
}
