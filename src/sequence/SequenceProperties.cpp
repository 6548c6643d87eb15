#include "sequence/SequenceProperties.h"
#include "sequence/TrackEvaluation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "platform/Matrix.h"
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
    if (obj)
        RValue_SetObject(out, obj);
    else
        RValue_SetReal(out, -1.0);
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
bool ListItems(const RValue* value, int32_t index, const char* property, const char* entryError,
               bool entryNumbered, Accept accept, std::vector<T*>& items) {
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
    if (!ListItems(value, index, "channels",
                   "Entry %d in array passed to channels property is not an animation curve channel", true,
                   accept, items))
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
    auto accept = [](const RValue* v) {
        return static_cast<CCurvePoint*>(ObjectOfKind(v, OBJECT_KIND_ANIMCURVE_POINT));
    };
    if (!ListItems(value, index, "points", "Entry %d in array passed to points property is not a point", true,
                   accept, items))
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
    if (!ListItems(value, kNoArrayIndex, "keyframes",
                   "Invalid value found in keyframe array passed to keyframes property", false, accept,
                   items))
        return false;
    const std::vector<KeyframeBase*> old(store->keyframes, store->keyframes + store->count);
    const auto count = int32_t(items.size());
    if (store->capacity < count) {
        int32_t capacity = 1;
        while (capacity < count) capacity *= 2;
        auto* array = static_cast<KeyframeBase**>(
            std::realloc(store->keyframes, size_t(capacity) * sizeof(KeyframeBase*)));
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
    if (!ListItems(value, index, "channels",
                   "Entry %d in array passed to channels property is not an keyframe channel", true, accept,
                   items))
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
    if (track->prevTrack && track->prevTrack->nextTrack == track)
        track->prevTrack->nextTrack = track->nextTrack;
    else if (parent && parent->firstChild == track)
        parent->firstChild = track->nextTrack;
    else if (sequence && sequence->firstTrack == track)
        sequence->firstTrack = track->nextTrack;
    if (track->nextTrack && track->nextTrack->prevTrack == track)
        track->nextTrack->prevTrack = track->prevTrack;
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
    if (!ListItems(value, index, "tracks", "Entry %d in array passed to tracks property is not a track", true,
                   accept, items))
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

// A colour word from a value: a number keeps its low 32 bits (a colour with an alpha byte above
// 127 lies beyond the int32 range), any other value is converted as an integer.
uint32_t ColourWordOf(const RValue* value) {
    if (RValue_Kind(value) == VALUE_REAL) return uint32_t(uint64_t(TruncateToInt64(value->val)));
    return uint32_t(RValueToInt32(value));
}

// ---- keys ----

template <class K, class F, F K::*Field>
bool KeyGetInt(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(Self<K>(store)->*Field));
    return true;
}
template <class K, class F, F K::*Field>
bool KeySetInt(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    Self<K>(store)->*Field = RValueToInt32(value);
    return true;
}
#define KEY_INT(K, field) &KeyGetInt<K, int32_t, &K::field>, &KeySetInt<K, int32_t, &K::field>

// The channel a parameter track reads a key under: a change the track's cache must see.
bool KeySetChannel(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* key = Self<CTrackKeyBase>(store);
    key->channel = RValueToInt32(value);
    key->SignalChange();
    return true;
}

bool BoolKeyGet(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, Self<CBoolTrackKey>(store)->value ? 1.0 : 0.0);
    return true;
}
bool BoolKeySet(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    Self<CBoolTrackKey>(store)->value = RValueToBool(value);
    return true;
}

void ClearCurve(CCurveTrackKey* key) {
    key->curveIsEmbedded = false;
    key->curve = nullptr;
    key->curveIndex = -1;
}

bool RealKeyGet(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(Self<CRealTrackKey>(store)->value));
    return true;
}
bool RealKeySet(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* key = Self<CRealTrackKey>(store);
    key->value = RealOf(value);
    ClearCurve(key);
    key->SignalChange();
    return true;
}

bool KeyGetCurve(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    SetObjectOrNone(out, Self<CCurveTrackKey>(store)->Curve());
    return true;
}
bool KeySetCurve(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* key = Self<CCurveTrackKey>(store);
    if (auto* curve = static_cast<CAnimCurve*>(ObjectOfKind(value, OBJECT_KIND_ANIMCURVE))) {
        ClearCurve(key);
        if (curve->curveIndex == -1) {
            key->curveIsEmbedded = true;
            key->curve = curve;
        } else {
            key->curveIndex = curve->curveIndex;
        }
        GCWriteBarrier(key, curve);
        key->SignalChange();
        return true;
    }
    const int32_t curveIndex = RValueToInt32(value);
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
    out[0] = double((colour >> 24) & 0xFF) / 255.0;
    out[1] = double(colour & 0xFF) / 255.0;
    out[2] = double((colour >> 8) & 0xFF) / 255.0;
    out[3] = double((colour >> 16) & 0xFF) / 255.0;
}

bool ColourKeyGet(void* store, int32_t index, RValue* out) {
    double argb[4];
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
        if (!array || !array->m_items || array->m_length != 4) {
            RaiseRuntimeError("Invalid array passed to color property");
            return false;
        }
        static const int kShift[4] = {24, 0, 8, 16};  // alpha, red, green, blue
        uint32_t colour = 0;
        for (int i = 0; i < 4; ++i) {
            const int64_t byte = TruncateToInt64(RValueToReal(&array->m_items[i]) * 255.0);
            colour |= (uint32_t(byte) & 0xFFu) << kShift[i];
        }
        key->colour = colour;
    } else {
        key->colour = ColourWordOf(value);
    }
    ClearCurve(key);
    key->SignalChange();
    return true;
}

bool StringKeyGet(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    const char* text = Self<CStringTrackKey>(store)->value;
    SetResultString(out, text ? text : "");
    return true;
}
bool StringKeySet(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    SetNameFrom(&Self<CStringTrackKey>(store)->value, value);
    return true;
}

bool SequenceKeyGet(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    SetObjectOrNone(out, SequenceManager::GetSequence(Self<CSequenceTrackKey>(store)->sequence));
    return true;
}
bool SequenceKeySet(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* key = Self<CSequenceTrackKey>(store);
    CSequence* sequence = static_cast<CSequence*>(ObjectOfKind(value, OBJECT_KIND_SEQUENCE));
    if (!sequence && RValue_Kind(value) != VALUE_OBJECT)
        sequence = SequenceManager::GetSequence(RValueToInt32(value));
    if (!sequence) {
        RaiseRuntimeError("Invalid sequence passed to sequence property of keyframe channel");
        return false;
    }
    key->sequence = sequence->sequenceIndex;
    GCWriteBarrier(key, sequence);
    return true;
}

bool EventsGet(void* store, int32_t index, RValue* out) {
    auto* key = Self<CMessageEventKey>(store);
    if (index == kNoArrayIndex) {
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
    std::vector<const RValue*> items;
    auto accept = [](const RValue* v) -> const RValue* {
        return RValue_Kind(v) == VALUE_STRING && v->pRefString && v->pRefString->m_pText ? v : nullptr;
    };
    if (!ListItems(value, index, "events", "Entry %d in array passed to events property is not a string",
                   true, accept, items))
        return false;
    for (int32_t i = 0; i < key->eventCount; ++i) std::free(key->events[i]);
    std::free(key->events);
    key->events = nullptr;
    key->eventCount = 0;
    if (items.empty()) return true;
    key->events = static_cast<char**>(std::calloc(items.size(), sizeof(char*)));
    if (!key->events) return true;
    for (const RValue* item : items) key->events[key->eventCount++] = strdup(item->pRefString->m_pText);
    return true;
}

// ---- sequences ----

bool SequenceGetName(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    const char* name = Self<CSequence>(store)->name;
    SetResultString(out, name ? name : "");
    return true;
}
bool SequenceSetName(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    SetNameFrom(&Self<CSequence>(store)->name, value);
    return true;
}
template <int32_t CSequence::*Field, int32_t Highest>
bool SequenceSetEnum(void* store, int32_t index, const RValue* value, const char* warning) {
    if (RefuseIndex(index)) return false;
    const int32_t v = RValueToInt32(value);
    if (v < 0 || v > Highest) {
        g_DebugConsole->Output(warning, double(v));
        return true;
    }
    Self<CSequence>(store)->*Field = v;
    return true;
}
bool SequenceSetLoopmode(void* store, int32_t index, const RValue* value) {
    return SequenceSetEnum<&CSequence::loopmode, 2>(
        store, index, value, "Trying to set loopmode property of sequence to out-of-bounds value %f\n");
}
bool SequenceSetSpeedType(void* store, int32_t index, const RValue* value) {
    return SequenceSetEnum<&CSequence::playbackSpeedType, 1>(
        store, index, value,
        "Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n");
}
template <int32_t CSequence::*Field>
bool SequenceGetInt(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(Self<CSequence>(store)->*Field));
    return true;
}
template <float CSequence::*Field>
bool SequenceGetReal(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(Self<CSequence>(store)->*Field));
    return true;
}
// Floor 1: a negative value becomes 0; floor 2: a value not above 0 (NaN too) becomes 0.
template <float CSequence::*Field, int Floor>
bool SequenceSetReal(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    float v = RealOf(value);
    if (Floor == 1 && v < 0.0f) v = 0.0f;
    if (Floor == 2 && !(v > 0.0f)) v = 0.0f;
    Self<CSequence>(store)->*Field = v;
    return true;
}

template <class Store, Store* CSequence::*Field>
bool SequenceGetStore(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    IKeyframeStore* keyframes = Self<CSequence>(store)->*Field;
    if (!keyframes) {
        RValue_SetReal(out, -1.0);
        return true;
    }
    return ReadKeyframes(keyframes, kNoArrayIndex, out);
}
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
#define SEQUENCE_STORE(field)                                                                 \
    &SequenceGetStore<CKeyFrameStore<decltype(KeyOf(&CSequence::field))>, &CSequence::field>, \
        &SequenceSetStore<CKeyFrameStore<decltype(KeyOf(&CSequence::field))>, &CSequence::field>
template <class K>
K KeyOf(CKeyFrameStore<K>* CSequence::*);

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
    sequence->firstTrack = sequence->lastTrack = nullptr;
    for (CSequenceBaseTrack* t : unique) Track_Unlink(t);
    DeleteDropped(old, unique);
    for (CSequenceBaseTrack* t : unique) sequence->AddTrack(t);
    return true;
}

// ---- sequence instances ----

bool InstanceGetSequence(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    auto* instance = Self<CSequenceInstance>(store);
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
    instance->sequenceIndex = sequence->sequenceIndex;
    GCWriteBarrier(instance, sequence);
    g_DebugConsole->Output("setting sequence ID %d!!!\n", sequence->sequenceIndex);
    return true;
}
template <float CSequenceInstance::*Field>
bool InstanceGetReal(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(Self<CSequenceInstance>(store)->*Field));
    return true;
}
bool InstanceSetHead(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* instance = Self<CSequenceInstance>(store);
    float head = RealOf(value);
    if (!(head > 0.0f)) head = 0.0f;
    const CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex);
    if (sequence && head >= sequence->length) head = sequence->length;
    instance->headPosition = instance->lastHeadPosition = head;
    return true;
}
bool InstanceSetDirection(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    const float v = RealOf(value);
    if (v > 0.0f)
        Self<CSequenceInstance>(store)->headDirection = 1.0f;
    else if (v < 0.0f)
        Self<CSequenceInstance>(store)->headDirection = -1.0f;
    return true;
}
bool InstanceSetSpeedScale(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    Self<CSequenceInstance>(store)->speedScale = RealOf(value);
    return true;
}
bool InstanceSetVolume(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    const float v = RealOf(value);
    Self<CSequenceInstance>(store)->volume = v > 0.0f ? v : 0.0f;
    return true;
}
template <bool CSequenceInstance::*Field>
bool InstanceGetFlag(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, Self<CSequenceInstance>(store)->*Field ? 1.0 : 0.0);
    return true;
}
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
    instance->elementID = g_SequenceWorldHost.findElement
                              ? g_SequenceWorldHost.findElement(instance->instanceId, instance->elementID)
                              : -1;
    RValue_SetReal(out, double(instance->elementID));
    return true;
}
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
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    BuildTrackTransform(m, node->posx, node->posy, node->scalex, node->scaley, node->rotation, node->xorigin,
                        node->yorigin);
    std::copy(m, m + 16, node->matrix);
}

template <float TrackEvalNode::*Field>
bool NodeGetReal(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(Self<TrackEvalNode>(store)->*Field));
    return true;
}
// A write that sets `flag` in the set-value byte and, for the transform members, rebuilds the
// matrix.
template <float TrackEvalNode::*Field, int32_t Flag, bool Transform>
bool NodeSetReal(void* store, int32_t index, const RValue* value) {
    if (RefuseIndex(index)) return false;
    auto* node = Self<TrackEvalNode>(store);
    node->*Field = RealOf(value);
    node->paramFlags |= Flag;
    if (Transform) RebuildNodeMatrix(node);
    return true;
}
#define NODE_REAL(field, flag, transform) \
    &NodeGetReal<&TrackEvalNode::field>, &NodeSetReal<&TrackEvalNode::field, flag, transform>

constexpr int32_t kMatrixMask = 0x8c100;

bool NodeGetMatrix(void* store, int32_t index, RValue* out) {
    const float* m = Self<TrackEvalNode>(store)->matrix;
    if (index == kNoArrayIndex) {
        double values[16];
        for (int i = 0; i < 16; ++i) values[i] = double(m[i]);
        CreateRealArray(out, 16, values);
        return true;
    }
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
        if (!array || !array->m_items || array->m_length != 16) {
            RaiseRuntimeError("Invalid array passed to matrix property");
            return false;
        }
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
        rgba[3] = float(RValueToReal(&array->m_items[0]));
        rgba[0] = float(RValueToReal(&array->m_items[1]));
        rgba[1] = float(RValueToReal(&array->m_items[2]));
        rgba[2] = float(RValueToReal(&array->m_items[3]));
    } else {
        const uint32_t colour = ColourWordOf(value);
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
    SetObjectOrNone(out, node->track && node->track->type == kTrackSequence ? node->nestedSequence : nullptr);
    return true;
}
bool NodeGetTrack(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    SetObjectOrNone(out, Self<TrackEvalNode>(store)->track);
    return true;
}
bool NodeGetParent(void* store, int32_t index, RValue* out) {
    if (RefuseIndex(index)) return false;
    SetObjectOrNone(out, Self<TrackEvalNode>(store)->parentNode);
    return true;
}
bool NodeGetActiveTracks(void* store, int32_t index, RValue* out) {
    const std::vector<TrackEvalNode*> nodes = NodesFrom(Self<TrackEvalNode>(store)->firstChildNode);
    return ReadList(out, index, nodes.data(), int32_t(nodes.size()), kIndexRange);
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
#define TRACK_ROWS                                                                                           \
    READ_ROW("type", &TrackGetType), ROW("name", &TrackGetName, &TrackSetName),                              \
        READ_ROW("subType", &TrackGetSubType), ROW("traits", &TrackGetTraits, &TrackSetTraits),              \
        ROW("tracks", &TrackGetTracks, &TrackSetTracks), ROW("visible", &TrackGetVisible, &TrackSetVisible), \
        ROW("enabled", &TrackGetEnabled, &TrackSetEnabled), READ_ROW("linked", &TrackGetLinked),             \
        READ_ROW("linkedTrack", &TrackGetLinkedTrack),                                                       \
        ROW("keyframes", &TrackGetKeyframes, &TrackSetKeyframes)

const BuiltinPropertyRow kTrackRows[] = {TRACK_ROWS};
const BuiltinPropertyRow kClipMaskRows[] = {TRACK_ROWS, ROW("mask", &ClipGetMask, &ClipSetMask),
                                            ROW("subject", &ClipGetSubject, &ClipSetSubject)};
const BuiltinPropertyRow kParameterRows[] = {
    TRACK_ROWS, ROW("interpolation", &ParamGetInterpolation, &ParamSetInterpolation)};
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
    ROW("iterations", &ChannelGetInt<&CAnimCurveChannel::iterations>,
        &ChannelSetInt<&CAnimCurveChannel::iterations>),
    ROW("points", &ChannelGetPoints, &ChannelSetPoints),
};
const BuiltinPropertyRow kPointRows[] = {
    ROW("posx", &PointGet<&CCurvePoint::posx>, &PointSet<&CCurvePoint::posx>),
    ROW("value", &PointGet<&CCurvePoint::value>, &PointSet<&CCurvePoint::value>),
};
const BuiltinPropertyRow kKeyDataRows[] = {
    ROW("channel", &KeyGetInt<CTrackKeyBase, int32_t, &CTrackKeyBase::channel>, &KeySetChannel)};
#define CHANNEL_ROW \
    ROW("channel", &KeyGetInt<CTrackKeyBase, int32_t, &CTrackKeyBase::channel>, &KeySetChannel)
const BuiltinPropertyRow kAudioKeyRows[] = {CHANNEL_ROW,
                                            ROW("soundIndex", KEY_INT(CAudioTrackKey, soundIndex)),
                                            ROW("emitterIndex", KEY_INT(CAudioTrackKey, emitterIndex)),
                                            ROW("playbackMode", KEY_INT(CAudioTrackKey, playbackMode))};
const BuiltinPropertyRow kBoolKeyRows[] = {CHANNEL_ROW, ROW("value", &BoolKeyGet, &BoolKeySet)};
const BuiltinPropertyRow kColourKeyRows[] = {CHANNEL_ROW, ROW("color", &ColourKeyGet, &ColourKeySet),
                                             ROW("colour", &ColourKeyGet, &ColourKeySet),
                                             ROW("curve", &KeyGetCurve, &KeySetCurve)};
const BuiltinPropertyRow kGraphicKeyRows[] = {CHANNEL_ROW,
                                              ROW("spriteIndex", KEY_INT(CGraphicTrackKey, spriteIndex))};
const BuiltinPropertyRow kInstanceKeyRows[] = {CHANNEL_ROW,
                                               ROW("objectIndex", KEY_INT(CInstanceTrackKey, objectIndex))};
const BuiltinPropertyRow kMessageKeyRows[] = {CHANNEL_ROW, ROW("events", &EventsGet, &EventsSet)};
const BuiltinPropertyRow kRealKeyRows[] = {CHANNEL_ROW, ROW("value", &RealKeyGet, &RealKeySet),
                                           ROW("curve", &KeyGetCurve, &KeySetCurve)};
const BuiltinPropertyRow kSequenceKeyRows[] = {CHANNEL_ROW,
                                               ROW("sequence", &SequenceKeyGet, &SequenceKeySet)};
const BuiltinPropertyRow kSpriteFramesKeyRows[] = {
    CHANNEL_ROW, ROW("imageIndex", KEY_INT(CSpriteFramesTrackKey, imageIndex))};
const BuiltinPropertyRow kStringKeyRows[] = {CHANNEL_ROW, ROW("value", &StringKeyGet, &StringKeySet)};
#undef CHANNEL_ROW
const BuiltinPropertyRow kSequenceRows[] = {
    ROW("name", &SequenceGetName, &SequenceSetName),
    ROW("loopmode", &SequenceGetInt<&CSequence::loopmode>, &SequenceSetLoopmode),
    ROW("playbackSpeed", &SequenceGetReal<&CSequence::playbackSpeed>,
        (&SequenceSetReal<&CSequence::playbackSpeed, 0>)),
    ROW("playbackSpeedType", &SequenceGetInt<&CSequence::playbackSpeedType>, &SequenceSetSpeedType),
    ROW("length", &SequenceGetReal<&CSequence::length>, (&SequenceSetReal<&CSequence::length, 1>)),
    ROW("xorigin", &SequenceGetReal<&CSequence::xorigin>, (&SequenceSetReal<&CSequence::xorigin, 0>)),
    ROW("yorigin", &SequenceGetReal<&CSequence::yorigin>, (&SequenceSetReal<&CSequence::yorigin, 0>)),
    ROW("volume", &SequenceGetReal<&CSequence::volume>, (&SequenceSetReal<&CSequence::volume, 2>)),
    ROW("messageEventKeyframes", SEQUENCE_STORE(messageEventKeyframes)),
    ROW("momentKeyframes", SEQUENCE_STORE(momentKeyframes)),
    ROW("tracks", &SequenceGetTracks, &SequenceSetTracks),
};
const BuiltinPropertyRow kInstanceRows[] = {
    ROW("sequence", &InstanceGetSequence, &InstanceSetSequence),
    ROW("headPosition", &InstanceGetReal<&CSequenceInstance::headPosition>, &InstanceSetHead),
    ROW("headDirection", &InstanceGetReal<&CSequenceInstance::headDirection>, &InstanceSetDirection),
    ROW("speedScale", &InstanceGetReal<&CSequenceInstance::speedScale>, &InstanceSetSpeedScale),
    ROW("volume", &InstanceGetReal<&CSequenceInstance::volume>, &InstanceSetVolume),
    READ_ROW("paused", &InstanceGetFlag<&CSequenceInstance::paused>),
    READ_ROW("finished", &InstanceGetFlag<&CSequenceInstance::finished>),
    READ_ROW("activeTracks", &InstanceGetActiveTracks),
    READ_ROW("elementID", &InstanceGetElementId),
    READ_ROW("async_load", &InstanceGetAsyncLoad),
    READ_ROW("event_data", &InstanceGetEventData),
};
const BuiltinPropertyRow kNodeRows[] = {
    ROW("posx", NODE_REAL(posx, 0, true)),
    ROW("posy", NODE_REAL(posy, 0, true)),
    ROW("rotation", NODE_REAL(rotation, 0, true)),
    ROW("scalex", NODE_REAL(scalex, 0, true)),
    ROW("scaley", NODE_REAL(scaley, 0, true)),
    ROW("xorigin", NODE_REAL(xorigin, 0x01, true)),
    ROW("yorigin", NODE_REAL(yorigin, 0x02, true)),
    ROW("gain", NODE_REAL(gain, 0, false)),
    ROW("pitch", NODE_REAL(pitch, 0, false)),
    ROW("falloff", NODE_REAL(falloff, 0, false)),
    ROW("width", NODE_REAL(width, 0x10, false)),
    ROW("height", NODE_REAL(height, 0x20, false)),
    ROW("imageindex", NODE_REAL(imageindex, 0x08, false)),
    ROW("imagespeed", NODE_REAL(imagespeed, 0x04, false)),
    ROW("matrix", &NodeGetMatrix, &NodeSetMatrix),
    ROW("colormultiply", &NodeGetColour<&TrackEvalNode::colormultiply>, &NodeSetMultiply),
    ROW("colourmultiply", &NodeGetColour<&TrackEvalNode::colormultiply>, &NodeSetMultiply),
    ROW("coloradd", &NodeGetColour<&TrackEvalNode::coloradd>, &NodeSetAdd),
    ROW("colouradd", &NodeGetColour<&TrackEvalNode::coloradd>, &NodeSetAdd),
    READ_ROW("spriteIndex", (&NodeGetSlot<kTrackGraphic, &TrackEvalNode::value0, -1>)),
    READ_ROW("emitterIndex", (&NodeGetSlot<kTrackAudio, &TrackEvalNode::value0, -1>)),
    READ_ROW("soundIndex", (&NodeGetSlot<kTrackAudio, &TrackEvalNode::value1, -1>)),
    READ_ROW("instanceID", (&NodeGetSlot<kTrackInstance, &TrackEvalNode::value0, -4>)),
    READ_ROW("sequenceID", (&NodeGetSlot<kTrackSequence, &TrackEvalNode::value0, -1>)),
    READ_ROW("sequence", &NodeGetSequence),
    READ_ROW("track", &NodeGetTrack),
    READ_ROW("parent", &NodeGetParent),
    READ_ROW("activeTracks", &NodeGetActiveTracks),
};
#undef TRACK_ROWS
#undef READ_ROW
#undef ROW
#undef KEY_INT
#undef NODE_REAL
#undef SEQUENCE_STORE

struct ClassEntry {
    const char* className;
    const char* prototypeName;
    const BuiltinPropertyRow* rows;
    int rowCount;
};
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
