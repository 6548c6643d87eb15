/*
 * Implements the collected objects that make up animation curves, sequences and their playing
 * instances. A sequence heads a linked list of tracks, a track reaches its keyframe store, the
 * store its keyframes, and a keyframe its keys by channel; each Mark hands the collector the next
 * level down. With the collector disabled no marking keeps parts alive, so several destructors
 * delete what they hold instead. Edits stamp an object from one shared counter, and containers
 * pick up the stamps of their parts when asked. Tracks are also listed by id in a map that holds
 * them weakly, so a track must unregister before its memory goes.
 */
#include "sequence/SequenceObjects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Voice.h"
#include "runtime/GCState.h"
#include "runtime/RValue.h"
#include "sequence/SequenceProperties.h"
#include "sequence/SequenceTables.h"

// New objects and signalled edits both draw from this counter, so a larger change index means a
// later event, whichever object it belongs to.
int32_t g_SequenceChangeCounter = 1;
int32_t g_NextTrackId = 0;
// Counts the refreshes HasChangedSince really ran, not the calls it answered from the stored
// index.
int64_t CSequenceBaseClass::s_refreshCount = 0;
// Both hooks start out null, so code here tests a hook before calling it.
SequenceWorldHost g_SequenceWorldHost = {nullptr, nullptr};

namespace {

// The map is allocated once and never deleted, so a track destroyed during static teardown can
// still look itself up in it.
std::unordered_map<int32_t, CSequenceBaseTrack*>& TrackIds() {
    static auto* map = [] {
        auto* m = new std::unordered_map<int32_t, CSequenceBaseTrack*>;
        m->reserve(128);
        return m;
    }();
    return *map;
}

// Takes null, which lets the Mark methods pass optional links without testing them.
void MarkChild(KQObjectBase* obj) {
    if (obj) GCMarkObject(obj, false);
}

constexpr uint32_t kPlainPropertyFlags = RVFLAG_ENUMERABLE | RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE;

}  // namespace

// Decides who frees the parts: when true, destructors delete them; when false, they leave them to
// the collector, and deleting them as well would free them twice.
bool Sequence_CollectorDisabled() { return g_GC.headless; }

// Returns null for an id whose track has unregistered, which is how a link to a dead track is
// noticed.
CSequenceBaseTrack* TrackIdMap_Find(int32_t trackId) {
    auto it = TrackIds().find(trackId);
    return it == TrackIds().end() ? nullptr : it->second;
}
int32_t TrackIdMap_Count() { return int32_t(TrackIds().size()); }

// The field must be null or hold a malloc'd string, and the name must not point into that old
// string, which is freed before the copy is made. A null name leaves the field null.
void Sequence_SetName(char** field, const char* name) {
    std::free(*field);
    *field = name ? strdup(name) : nullptr;
}

// ---- base ----

CSequenceBaseClass::CSequenceBaseClass(int32_t objectKind) : KQObjectBase(0, VALUE_UNSET) {
    m_freeDeletes = true;
    EnterCollector(objectKind);
    // Leaves refreshIndex one behind the counter, so the first HasChangedSince does a refresh.
    // With the counter at 1, both indices become 1 and the counter 2.
    changeIndex = refreshIndex = g_SequenceChangeCounter++;
}

// The object is gone when this returns; callers must not touch it again.
void CSequenceBaseClass::Free(bool keepSmallMap) {
    KQObjectBase::Free(keepSmallMap);  // PreFree, then the contents
    delete this;
}

void CSequenceBaseClass::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    FreeContents(keepSmallMap, deferred);
    // Off the main thread the shell goes back there with the collector's other results.
    if (deferred) deferred->AddArray(this);
    else delete this;
}

// Pulls in changes of the parts lazily. An object made at index 1 with the counter at 2 refreshes
// once, sets refreshIndex to 2 and then answers from changeIndex until the counter moves. The
// comparison is strict, so asking with the object's own current index gives false.
bool CSequenceBaseClass::HasChangedSince(int32_t index) {
    if (refreshIndex < g_SequenceChangeCounter) {
        ++s_refreshCount;
        RefreshChangeIndex();
        refreshIndex = g_SequenceChangeCounter;
    }
    return index < changeIndex;
}

// Moving the shared counter also makes the refreshIndex of other objects stale, so containers walk
// their parts again at their next query. Nothing is pushed upwards to a parent from here.
int32_t CSequenceBaseClass::SignalChange() {
    changeIndex = g_SequenceChangeCounter++;
    return g_SequenceChangeCounter;
}

// ---- curves ----

CCurvePoint::CCurvePoint() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE_POINT) {
    SequenceClass_Setup(this, SequenceClass::CurvePoint);
}

CAnimCurveChannel::CAnimCurveChannel() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE_CHANNEL) {
    SequenceClass_Setup(this, SequenceClass::CurveChannel);
}

CAnimCurveChannel::~CAnimCurveChannel() { std::free(name); }

// Points keep the order in which they are added; nothing here sorts them.
void CAnimCurveChannel::AddPoint(CCurvePoint* point) {
    if (!point) return;  // the evaluators read every point
    points.push_back(point);
    // Tells the collector that the channel now refers to the point, as the plain push_back does
    // not.
    GCWriteBarrier(this, point);
}

// When the base returns false the children are left alone and the false is passed on; the other
// Mark overrides follow the same pattern.
bool CAnimCurveChannel::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    for (CCurvePoint* p : points) MarkChild(p);
    return true;
}

CAnimCurve::CAnimCurve() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE) {
    SequenceClass_Setup(this, SequenceClass::Curve);
}

CAnimCurve::~CAnimCurve() {
    // Deleted while still registered (collector off): the slot goes with it.
    AnimCurveManager::TakeOut(this);
    std::free(name);
}

void CAnimCurve::AddChannel(CAnimCurveChannel* channel) {
    channels.push_back(channel);
    GCWriteBarrier(this, channel);
}

bool CAnimCurve::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    for (CAnimCurveChannel* c : channels) MarkChild(c);
    return true;
}

// The container entry is dropped only if this call took the curve out of the table. A track's
// Unregister may have done both already, and then TakeOut finds nothing and the entry is not
// removed twice.
void CAnimCurve::PreFree() {
    if (AnimCurveManager::TakeOut(this)) GCContainer_Remove(this);
    KQObjectBase::PreFree();
}

void CAnimCurve::RefreshChangeIndex() {
    // Read once before the loop, so that each channel is measured against the index held on entry
    // even if an earlier channel has raised changeIndex.
    const int32_t threshold = changeIndex;
    for (CAnimCurveChannel* c : channels) RaiseFrom(c, threshold);
}

// ---- keys ----

CTrackKeyBase::CTrackKeyBase() : CSequenceBaseClass(OBJECT_KIND_TRACK_KEY) {}

// These key classes differ in construction only by the class id they are set up with, so one macro
// writes all the constructors.
#define KEY_CLASS_SETUP(cls, id) \
    cls::cls() { SequenceClass_Setup(this, SequenceClass::id); }
KEY_CLASS_SETUP(CGraphicTrackKey, GraphicKey)
KEY_CLASS_SETUP(CAudioTrackKey, AudioKey)
KEY_CLASS_SETUP(CRealTrackKey, RealKey)
KEY_CLASS_SETUP(CColorTrackKey, ColourKey)
KEY_CLASS_SETUP(CBoolTrackKey, BoolKey)
KEY_CLASS_SETUP(CStringTrackKey, StringKey)
KEY_CLASS_SETUP(CSequenceTrackKey, SequenceKey)
KEY_CLASS_SETUP(CSpriteFramesTrackKey, SpriteFramesKey)
KEY_CLASS_SETUP(CInstanceTrackKey, InstanceKey)
KEY_CLASS_SETUP(CMessageEventKey, MessageKey)
#undef KEY_CLASS_SETUP

CMomentEventKey::CMomentEventKey() {
    SequenceClass_Setup(this, SequenceClass::KeyData);
    // The property exists from construction, with -1 as its value until something writes another.
    AddReal("event", -1.0, kPlainPropertyFlags);
}
CMomentEventKey::~CMomentEventKey() { std::free(functionName); }
CStringTrackKey::~CStringTrackKey() { std::free(value); }
// The key owns both the array and each string in it, so eventCount must match the number of
// entries really allocated.
CMessageEventKey::~CMessageEventKey() {
    for (int32_t i = 0; i < eventCount; ++i) std::free(events[i]);
    std::free(events);
}

CCurveTrackKey::~CCurveTrackKey() = default;

// The embedded flag alone is not enough: with a null embedded curve the lookup falls back to the
// table by curveIndex.
CAnimCurve* CCurveTrackKey::Curve() const {
    if (curveIsEmbedded && curve) return curve;
    return AnimCurveManager::GetCurve(curveIndex);
}

// Marks the table curve and the embedded one whichever of them Curve() would return, so changing
// curveIsEmbedded later cannot expose a curve that was collected meanwhile.
bool CCurveTrackKey::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    MarkChild(AnimCurveManager::GetCurve(curveIndex));
    MarkChild(curve);
    return true;
}

// The key stores only an index, so the sequence is looked up in the table here to keep it alive
// for as long as the key is.
bool CSequenceTrackKey::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    MarkChild(SequenceManager::GetSequence(sequence));
    return true;
}

// ---- keyframes and stores ----

void KeyChannelMap_Set(KeyChannelMap& map, int32_t channel, CTrackKeyBase* key) {
    for (auto& entry : map)
        if (entry.first == channel) {
            entry.second = key;
            return;
        }
    map.emplace_back(channel, key);
}

KeyframeBase::KeyframeBase() : CSequenceBaseClass(OBJECT_KIND_KEYFRAME) {
    SequenceClass_Setup(this, SequenceClass::Keyframe);
}

KeyframeBase::~KeyframeBase() = default;

bool KeyframeBase::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    for (const auto& entry : channels) MarkChild(entry.second);
    return true;
}

void KeyframeBase::RefreshChangeIndex() {
    const int32_t threshold = changeIndex;
    // A real key's value comes from its own fields, or from its embedded curve or the table's:
    // an edit of any of them is a change of the keyframe.
    for (const auto& entry : channels) {
        if (!entry.second) continue;
        RaiseFrom(entry.second, threshold);
        if (refreshFromTableCurves) {
            // The cast is unchecked, so refreshFromTableCurves may be set only on keyframes whose
            // channels hold CRealTrackKey objects.
            auto* key = static_cast<CRealTrackKey*>(entry.second);
            RaiseFrom(AnimCurveManager::GetCurve(key->curveIndex), threshold);
            if (key->curveIsEmbedded) RaiseFrom(key->curve, threshold);
        }
    }
}

IKeyframeStore::IKeyframeStore() : CSequenceBaseClass(OBJECT_KIND_KEYFRAME_STORE) {
    SequenceStore_Setup(this);
}

// The pointer array comes from realloc and is freed in both modes; the keyframes in it are deleted
// only when no collector will do so.
IKeyframeStore::~IKeyframeStore() {
    if (Sequence_CollectorDisabled())
        for (int32_t i = 0; i < count; ++i) delete keyframes[i];
    std::free(keyframes);
    keyframes = nullptr;
    count = capacity = 0;
}

bool IKeyframeStore::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    for (int32_t i = 0; i < count; ++i) MarkChild(keyframes[i]);
    return true;
}

void IKeyframeStore::RefreshChangeIndex() {
    const int32_t threshold = changeIndex;
    for (int32_t i = 0; i < count; ++i) RaiseFrom(keyframes[i], threshold);
}

// Keeps the array sorted by frame with no two equal frames. Inserting 15 into 0, 10, 20 stops at
// index 2, moves one pointer up and gives 0, 10, 15, 20; inserting 10 returns false and changes
// nothing. The keyframe must not be null.
bool IKeyframeStore::Insert(KeyframeBase* keyframe) {
    int32_t at = count;
    // The scan goes on after the place is found, because it also looks for a duplicate frame.
    for (int32_t i = 0; i < count; ++i) {
        if (keyframes[i]->frame == keyframe->frame) return false;
        if (at == count && keyframes[i]->frame > keyframe->frame) at = i;
    }
    if (count + 1 > capacity) {
        // Capacity runs 1, 2, 4, 8, so repeated inserts seldom reallocate.
        const int32_t grown = capacity == 0 ? 1 : capacity * 2;
        // The result goes to a separate pointer first: if realloc fails, the old array is still
        // valid and still owned by the store.
        auto* array = static_cast<KeyframeBase**>(std::realloc(keyframes, size_t(grown) * sizeof(KeyframeBase*)));
        if (!array) return false;
        keyframes = array;
        capacity = grown;
    }
    // The ranges overlap, which memmove allows and memcpy does not. Inserting at the end moves
    // zero bytes.
    std::memmove(keyframes + at + 1, keyframes + at, size_t(count - at) * sizeof(KeyframeBase*));
    keyframes[at] = keyframe;
    ++count;
    GCWriteBarrier(this, keyframe);
    // The keyframe is stamped before the store, so the store ends up with the higher index: with
    // the counter at 7 they get 7 and 8.
    keyframe->SignalChange();
    SignalChange();
    return true;
}

// Builds a keyframe from the caller's map and inserts it. After true the map is empty and its keys
// belong to the keyframe; after false for a taken frame the map is untouched and the caller still
// has its keys.
template <class T>
bool CKeyFrameStore<T>::AddKeyframe(float frame, float length, bool stretch, bool disabled, KeyChannelMap& map) {
    // Tested before anything is allocated or swapped, which is what leaves the caller's map intact
    // on a duplicate.
    for (int32_t i = 0; i < count; ++i)
        if (keyframes[i]->frame == frame) return false;
    auto* keyframe = new Keyframe<T>;
    keyframe->frame = frame;
    keyframe->length = length;
    keyframe->stretch = stretch;
    keyframe->disabled = disabled;
    keyframe->channels.swap(map);
    map.clear();
    // The swap brought in the keys without the collector hearing of them, so each one is reported
    // afterwards.
    for (const auto& entry : keyframe->channels) GCWriteBarrier(keyframe, entry.second);
    Insert(keyframe);
    return true;
}

// The template bodies are in this source file, so a store for a new key type needs its own line
// here or its users fail to link.
template class CKeyFrameStore<CGraphicTrackKey>;
template class CKeyFrameStore<CAudioTrackKey>;
template class CKeyFrameStore<CRealTrackKey>;
template class CKeyFrameStore<CColorTrackKey>;
template class CKeyFrameStore<CBoolTrackKey>;
template class CKeyFrameStore<CStringTrackKey>;
template class CKeyFrameStore<CSequenceTrackKey>;
template class CKeyFrameStore<CSpriteFramesTrackKey>;
template class CKeyFrameStore<CInstanceTrackKey>;
template class CKeyFrameStore<CMessageEventKey>;
template class CKeyFrameStore<CMomentEventKey>;

// ---- tracks ----

CSequenceBaseTrack::CSequenceBaseTrack(int32_t trackType)
    : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_TRACK), trackId(g_NextTrackId++), type(trackType) {
    // The map holds a plain pointer that does not keep the track alive; Unregister takes it out
    // again.
    TrackIds()[trackId] = this;
    SetupProperties();
}

// Switches on the stored type because the base constructor calls this, when an override in a
// derived class could not be reached yet.
void CSequenceBaseTrack::SetupProperties() {
    switch (type) {
        case kTrackReal: SequenceClass_Setup(this, SequenceClass::RealTrack); break;
        case kTrackColour: SequenceClass_Setup(this, SequenceClass::ColourTrack); break;
        case kTrackClipMask: SequenceClass_Setup(this, SequenceClass::ClipMaskTrack); break;
        default: SequenceClass_Setup(this, SequenceClass::Track); break;
    }
}

template <class K, class Base>
CSequenceStoreTrack<K, Base>::CSequenceStoreTrack(int32_t trackType)
    : Base(trackType), keyframeStore(new CKeyFrameStore<K>) {
    GCWriteBarrier(this, keyframeStore);
}

// The base destructor cannot reach the store through the virtual slot any more: it goes here.
template <class K, class Base>
CSequenceStoreTrack<K, Base>::~CSequenceStoreTrack() {
    // Deleted only without a collector, which otherwise frees the store as an object of its own.
    if (Sequence_CollectorDisabled()) delete keyframeStore;
    keyframeStore = nullptr;
}

CSequenceBaseTrack::~CSequenceBaseTrack() {
    // Runs before the children are deleted, so they have already lost their parent pointer and do
    // not write to this half-destroyed track from their own Unregister.
    Unregister();
    if (Sequence_CollectorDisabled()) {
        if (IKeyframeStore** store = GetKeyframeStoreRef()) {
            delete *store;
            *store = nullptr;
        }
        // Curves that were in the table were deleted and erased from the list by Unregister, so
        // only the remaining ones are deleted here.
        for (CAnimCurve* c : embeddedCurves) delete c;
        for (CSequenceBaseTrack* child = firstChild; child;) {
            // The next link is read before the delete, since the child's memory is gone
            // afterwards.
            CSequenceBaseTrack* next = child->nextTrack;
            delete child;
            child = next;
        }
    }
    // Tags are plain heap objects owned by the track, so they are deleted in both modes.
    if (tags) {
        for (TrackTag* tag : *tags) delete tag;
        delete tags;
    }
    std::free(name);
}

void CSequenceBaseTrack::Unregister() {
    // PreFree and the destructor both come here; the flag makes the second call do nothing.
    if (m_unregistered) return;
    m_unregistered = true;
    // A curve still in the table is alive (the table keeps it); one out of it may have died in
    // this collection before the track, so it is looked for by address, never read.
    for (auto it = embeddedCurves.begin(); it != embeddedCurves.end();) {
        CAnimCurve* curve = *it;
        if (curve && AnimCurveManager::TakeOut(curve)) {
            if (!Sequence_CollectorDisabled()) {
                GCContainer_Remove(curve);
            } else {
                delete curve;
                // Erasing yields the following iterator, so the shared increment at the bottom
                // must be skipped or a curve would be passed over.
                it = embeddedCurves.erase(it);
                continue;
            }
        }
        ++it;
    }
    auto found = TrackIds().find(trackId);
    // Erased only while the entry still names this track, so an id that has passed to another
    // track keeps its newer entry.
    if (found != TrackIds().end() && found->second == this) TrackIds().erase(found);
    // The weak links. A dying track leaves its list spliced around it (its neighbours, when
    // they still exist, are dying too or no longer point at it), its children forget it, and a
    // clip mask forgets it; so no survivor keeps a freed pointer, whatever order the dead go in.
    if (nextTrack && nextTrack->prevTrack == this) nextTrack->prevTrack = prevTrack;
    // With siblings A, B, C and B dying, C now points back to A and A forward to C. The tests for
    // this track leave alone neighbours that were already relinked.
    if (prevTrack && prevTrack->nextTrack == this) prevTrack->nextTrack = nextTrack;
    if (parentTrack && parentTrack->firstChild == this) parentTrack->firstChild = nextTrack;
    if (parentTrack && parentTrack->lastChild == this) parentTrack->lastChild = prevTrack;
    for (CSequenceBaseTrack* child = firstChild; child; child = child->nextTrack)
        if (child->parentTrack == this) child->parentTrack = nullptr;
    // One owner can use this track as both mask and subject while being listed once, so both
    // fields are tested.
    for (CSequenceClipMaskTrack* owner : clipMaskOwners) {
        if (owner->maskTrack == this) owner->maskTrack = nullptr;
        if (owner->subjectTrack == this) owner->subjectTrack = nullptr;
    }
    clipMaskOwners.clear();
}

void CSequenceBaseTrack::PreFree() {
    Unregister();
    KQObjectBase::PreFree();
}

bool CSequenceBaseTrack::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    for (CAnimCurve* c : embeddedCurves) MarkChild(c);
    MarkChild(parentTrack);
    for (CSequenceBaseTrack* child = firstChild; child; child = child->nextTrack) MarkChild(child);
    // Follows the forward links only. The backward link is weak, and Unregister repairs it when
    // the previous track dies.
    for (CSequenceBaseTrack* next = nextTrack; next; next = next->nextTrack) MarkChild(next);
    CSequenceBaseTrack* linked = GetLinkedTrack();
    MarkChild(linked ? linked->ResolveKeyframeStore() : GetKeyframeStore());
    MarkChild(linked);
    return true;
}

// Puts the child at the front, so adding A, B, C gives C, B, A with A as lastChild. The child must
// not be in another list, because its old links are overwritten without being taken out there.
void CSequenceBaseTrack::AddChild(CSequenceBaseTrack* child) {
    if (!child) return;
    child->parentTrack = this;
    child->prevTrack = nullptr;
    child->nextTrack = firstChild;
    if (firstChild) firstChild->prevTrack = child;
    else lastChild = child;
    firstChild = child;
    GCWriteBarrier(this, child);
    GCWriteBarrier(child, this);
    if (child->nextTrack) GCWriteBarrier(child, child->nextTrack);
}

void CSequenceBaseTrack::AddEmbeddedCurve(CAnimCurve* curve) {
    if (!curve) return;
    if (embeddedCurves.size() == embeddedCurves.capacity())
        embeddedCurves.reserve(embeddedCurves.empty() ? 1 : embeddedCurves.size() * 2);
    embeddedCurves.push_back(curve);
    GCWriteBarrier(this, curve);
}

// Returns the first curve with that index, or null when the track holds none.
CAnimCurve* CSequenceBaseTrack::FindEmbeddedCurve(int32_t curveIndex) const {
    for (CAnimCurve* c : embeddedCurves)
        if (c && c->curveIndex == curveIndex) return c;
    return nullptr;
}

// The track takes ownership and keeps one tag per kind: a second tag of the same kind replaces the
// first, which is deleted. The tag passed must therefore not be one the track already holds.
void CSequenceBaseTrack::SetTag(TrackTag* tag) {
    if (!tag) return;
    if (!tags) {
        tags = new std::vector<TrackTag*>;
        tags->reserve(8);
    }
    for (TrackTag*& t : *tags)
        if (t->tagKind == tag->tagKind) {
            delete t;
            t = tag;
            return;
        }
    tags->push_back(tag);
}

TrackTag* CSequenceBaseTrack::GetTag(int32_t kind) const {
    if (!tags) return nullptr;
    for (TrackTag* t : *tags)
        if (t->tagKind == kind) return t;
    return nullptr;
}

// Tag kind 0 must be a TagLink, as the cast is unchecked. The result is null without such a tag
// and also when the linked track has unregistered.
CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack() {
    auto* link = static_cast<TagLink*>(GetTag(0));
    if (!link) return nullptr;
    // Asked of the map each time (one lookup): a remembered track may have been freed since.
    link->linkedTrack = TrackIdMap_Find(link->linkedTrackId);
    return link->linkedTrack;
}

// The store tracks need a line here for the same reason as the stores above. Real and colour
// tracks name CSequenceParameterTrack as their base.
template class CSequenceStoreTrack<CGraphicTrackKey>;
template class CSequenceStoreTrack<CAudioTrackKey>;
template class CSequenceStoreTrack<CRealTrackKey, CSequenceParameterTrack>;
template class CSequenceStoreTrack<CColorTrackKey, CSequenceParameterTrack>;
template class CSequenceStoreTrack<CBoolTrackKey>;
template class CSequenceStoreTrack<CStringTrackKey>;
template class CSequenceStoreTrack<CSequenceTrackKey>;
template class CSequenceStoreTrack<CSpriteFramesTrackKey>;
template class CSequenceStoreTrack<CInstanceTrackKey>;

namespace {
// Removes the owner from the part's back list; the part may be null, and an owner that is not
// listed is no error.
void Forget(CSequenceBaseTrack* part, CSequenceClipMaskTrack* owner) {
    if (part) std::erase(part->clipMaskOwners, owner);
}
}  // namespace

CSequenceClipMaskTrack::~CSequenceClipMaskTrack() {
    Forget(maskTrack, this);
    Forget(subjectTrack, this);
}

void CSequenceClipMaskTrack::PreFree() {
    Forget(maskTrack, this);
    Forget(subjectTrack, this);
    // Cleared so that the destructor's own Forget calls find null and do nothing.
    maskTrack = subjectTrack = nullptr;
    CSequenceBaseTrack::PreFree();
}

bool CSequenceClipMaskTrack::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!CSequenceBaseTrack::Mark(bitmap, bitmapBits)) return false;
    // With a link tag the two parts are not kept alive from here. If one dies, its Unregister
    // clears the matching field through clipMaskOwners.
    if (!GetTag(0)) {
        MarkChild(maskTrack);
        MarkChild(subjectTrack);
    }
    return true;
}

namespace {
void SetClipPart(CSequenceClipMaskTrack* owner, CSequenceBaseTrack*& field, CSequenceBaseTrack* track) {
    CSequenceBaseTrack* old = field;
    // Stored before the test below, which must see the new state of both roles. If T is mask and
    // subject and the mask becomes U, T is still the subject and keeps its owner entry; clearing
    // the subject then removes it.
    field = track;
    // The old part forgets this clip mask unless it still serves it in its other role.
    if (old && old != owner->maskTrack && old != owner->subjectTrack) Forget(old, owner);
    if (track) {
        // A track serving both roles is listed once, so a single Forget is enough.
        if (std::find(track->clipMaskOwners.begin(), track->clipMaskOwners.end(), owner) == track->clipMaskOwners.end())
            track->clipMaskOwners.push_back(owner);
        GCWriteBarrier(owner, track);
    }
}
}  // namespace

void CSequenceClipMaskTrack::SetMaskTrack(CSequenceBaseTrack* track) { SetClipPart(this, maskTrack, track); }
void CSequenceClipMaskTrack::SetSubjectTrack(CSequenceBaseTrack* track) { SetClipPart(this, subjectTrack, track); }

// An unknown type gives null, which AddTrack and AddChild ignore. A track that is made already has
// its id and map entry before it joins any list.
CSequenceBaseTrack* Sequence_NewTrack(int32_t type) {
    switch (type) {
        case kTrackGraphic: return new CSequenceGraphicTrack;
        case kTrackAudio: return new CSequenceAudioTrack;
        case kTrackReal: return new CSequenceRealTrack;
        case kTrackColour: return new CSequenceColorTrack;
        case kTrackBool: return new CSequenceBoolTrack;
        case kTrackString: return new CSequenceStringTrack;
        case kTrackSequence: return new CSequenceSequenceTrack;
        case kTrackClipMask: return new CSequenceClipMaskTrack;
        case kTrackClipMaskMask: return new CSequenceClipMask_MaskTrack;
        case kTrackClipMaskSubject: return new CSequenceClipMask_SubjectTrack;
        case kTrackGroup: return new CSequenceGroupTrack;
        case kTrackSpriteFrames: return new CSequenceSpriteFramesTrack;
        case kTrackInstance: return new CSequenceInstanceTrack;
        default: return nullptr;
    }
}

// ---- sequences ----

CSequence::CSequence()
    : CSequenceBaseClass(OBJECT_KIND_SEQUENCE),
      messageEventKeyframes(new CKeyFrameStore<CMessageEventKey>),
      momentKeyframes(new CKeyFrameStore<CMomentEventKey>) {
    SequenceClass_Setup(this, SequenceClass::Sequence);
    static const char* const kEvents[] = {"event_create",     "event_destroy",  "event_clean_up",
                                          "event_step",       "event_step_begin", "event_step_end",
                                          "event_async_system", "event_broadcast_message"};
    // The event properties exist from construction, each holding -1 until it is written.
    for (const char* e : kEvents) AddReal(e, -1.0, kPlainPropertyFlags);
    GCWriteBarrier(this, messageEventKeyframes);
    GCWriteBarrier(this, momentKeyframes);
}

CSequence::~CSequence() {
    if (Sequence_CollectorDisabled()) {
        delete messageEventKeyframes;
        delete momentKeyframes;
    }
    std::free(name);
}

bool CSequence::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    MarkChild(messageEventKeyframes);
    MarkChild(momentKeyframes);
    // Walks the top level only; nested tracks are reached through each track's own Mark.
    for (CSequenceBaseTrack* t = firstTrack; t; t = t->nextTrack) MarkChild(t);
    return true;
}

// Prepends as AddChild does: adding 1 and then 2 gives 2, 1 with 1 as lastTrack. The parent is
// null because the track sits directly under the sequence, and the track must not be in another
// list.
void CSequence::AddTrack(CSequenceBaseTrack* track) {
    if (!track) return;
    track->parentTrack = nullptr;
    track->prevTrack = nullptr;
    track->nextTrack = firstTrack;
    if (firstTrack) firstTrack->prevTrack = track;
    else lastTrack = track;
    firstTrack = track;
    GCWriteBarrier(this, track);
    if (track->nextTrack) GCWriteBarrier(track, track->nextTrack);
}

// ---- evaluation nodes ----

TrackEvalNode::TrackEvalNode() : CSequenceBaseClass(OBJECT_KIND_TRACK_EVAL_NODE) {
    SequenceClass_Setup(this, SequenceClass::EvalNode);
}

// A node deletes its children but not its siblings; those are deleted by whoever heads the list, a
// parent node or the instance.
TrackEvalNode::~TrackEvalNode() {
    if (!Sequence_CollectorDisabled()) return;
    for (TrackEvalNode* child = firstChildNode; child;) {
        TrackEvalNode* next = child->nextNode;
        delete child;
        child = next;
    }
}

bool TrackEvalNode::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    MarkChild(track);
    // The nested sequence is followed only when the node's track is a sequence track.
    if (track && track->type == kTrackSequence) MarkChild(nestedSequence);
    MarkChild(nextNode);
    MarkChild(parentNode);
    MarkChild(firstChildNode);
    return true;
}

// ---- sequence instances ----

uint32_t TrackPath_Hash(const TrackPath& path) {
    uint32_t hash = 0;
    for (size_t k = 0; k < path.items.size(); ++k) {
        const auto a = uint32_t(reinterpret_cast<uintptr_t>(path.items[k]));
        // The shift depends on the position, so the same objects in another order usually hash
        // differently. It stays within 0 to 31, which keeps both shifts defined: k 0 gives 7 and
        // 24, k 25 gives 0 and 31. An address of 0x1000 yields 0x20 at k 0 and 0x10 at k 1.
        const uint32_t s = uint32_t(k + 7) % 32;
        hash ^= (a << (31 - s)) | (a >> s);
    }
    return hash;
}

CSequenceInstance::CSequenceInstance() : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_INSTANCE) {
    SequenceClass_Setup(this, SequenceClass::Instance);
    audioEmitters.reserve(8);
    createdInstances.reserve(8);
}

CSequenceInstance::~CSequenceInstance() {
    // With a collector the nodes are objects of their own and are freed by it.
    if (!Sequence_CollectorDisabled()) return;
    for (TrackEvalNode* node = activeTracks; node;) {
        TrackEvalNode* next = node->nextNode;
        delete node;
        node = next;
    }
}

bool CSequenceInstance::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    MarkChild(SequenceManager::GetSequence(sequenceIndex));
    MarkChild(activeTracks);
    // Created instances are known by id and can be found only through the host hook; without one
    // they are skipped, as are negative ids.
    if (g_SequenceWorldHost.findInstance)
        for (const auto& entry : createdInstances)
            if (entry.second.instanceId >= 0) MarkChild(g_SequenceWorldHost.findInstance(entry.second.instanceId));
    // The objects a key names stay while the entry does: no later object at a reused address
    // can match its path.
    for (const auto& entry : createdInstances) {
        // Path items must have been stored as KQObjectBase pointers, because the cast back from
        // void makes no address adjustment.
        for (const void* item : entry.first.items) MarkChild(static_cast<KQObjectBase*>(const_cast<void*>(item)));
        MarkChild(entry.second.key);
    }
    // Emitters are keyed by paths too, so their objects need the same protection from address
    // reuse.
    for (const auto& entry : audioEmitters)
        for (const void* item : entry.first.items) MarkChild(static_cast<KQObjectBase*>(const_cast<void*>(item)));
    return true;
}

void CSequenceInstance::PreFree() {
    // Done before the base step, while the instance still has its emitter entries.
    ReleaseAudio();
    KQObjectBase::PreFree();
}
