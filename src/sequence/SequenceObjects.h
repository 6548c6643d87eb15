// The sequence object model: sequences, tracks, keyframe stores, keyframes and their keys, animation
// curves, sequence instances and evaluation nodes, each a collected script object. Every object
// carries a change index taken from one process-wide counter; containers refresh theirs from their
// children at most once per counter value, so a cache asks "changed since n?" in one cheap query.
// Objects hold their children in their own fields: Mark reports them to the collector, PreFree
// unregisters a dying object from the tables and clears the weak links others keep to it
// (prevTrack, a clip mask's mask and subject). While the collector is off, destructors delete what
// the object owns. Main thread only, except ThreadFree, which touches no table.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/Object.h"

// ---- change indices ----
extern int32_t g_SequenceChangeCounter;  // starts at 1, only grows
extern int32_t g_NextTrackId;            // from 0

// Whether destructors own their children: the collector is off for the run ("-headless").
bool Sequence_CollectorDisabled();

class CSequenceBaseClass : public KQObjectBase {
public:
    explicit CSequenceBaseClass(int32_t objectKind);
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override;

    virtual void RefreshChangeIndex() {}
    virtual bool HasChangedSince(int32_t index);
    virtual int32_t SignalChange();

    int32_t changeIndex;
    int32_t refreshIndex;
    // Refreshes run (all objects): lets tests see that a query refreshes at most once per counter.
    static int64_t s_refreshCount;

protected:
    // Raises changeIndex to each child's that changed since this object's own index.
    void RaiseFrom(CSequenceBaseClass* child, int32_t threshold) {
        if (child && child->HasChangedSince(threshold) && child->changeIndex > changeIndex) changeIndex = child->changeIndex;
    }
};

// ---- animation curves (evaluation and the "ACRV" reader: AnimCurves.h) ----
class CCurvePoint : public CSequenceBaseClass {
public:
    CCurvePoint();
    float posx = 0.0f;
    float value = 0.0f;
    // Bezier handles, as offsets from the point.
    float handleInX = 0.0f, handleInY = 0.0f, handleOutX = 0.0f, handleOutY = 0.0f;
};

// One sample of a channel's cache or of a parameter track's row.
struct CurveSample {
    float x;
    float y;
};

class CAnimCurveChannel : public CSequenceBaseClass {
public:
    CAnimCurveChannel();
    ~CAnimCurveChannel() override;
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    // A point changed since the channel's index: the cache is rebuilt.
    void RefreshChangeIndex() override;
    void AddPoint(CCurvePoint* point);
    // Refills the cache from the points by type and raises the index to the newest point's.
    void RebuildPointCache();
    // The cache, rebuilt first when a point changed (or it is empty); count into *count.
    const CurveSample* Samples(int32_t* count);
    // The value at x (clamped to 0..1), from the cache.
    float Evaluate(float x);

    char* name = nullptr;
    int32_t curveType = 0;  // 0 linear, 1 Catmull-Rom, 2 Bezier; others linear
    int32_t iterations = 16;
    std::vector<CCurvePoint*> points;
    std::vector<CurveSample> cache;  // rebuilt when a point changes; storage kept
    static int64_t s_rebuildCount;   // rebuilds run (all channels), for tests

private:
    bool CacheIsStale();
};

class CAnimCurve : public CSequenceBaseClass {
public:
    CAnimCurve();
    ~CAnimCurve() override;
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void PreFree() override;
    void RefreshChangeIndex() override;
    void AddChannel(CAnimCurveChannel* channel);

    int32_t curveIndex = -1;
    char* name = nullptr;
    bool fromGameData = false;
    std::vector<CAnimCurveChannel*> channels;
};

// ---- keys ----
class CTrackKeyBase : public CSequenceBaseClass {
public:
    CTrackKeyBase();
    virtual void SetupProperties() {}
    int32_t channel = -1;
};

class CGraphicTrackKey : public CTrackKeyBase {
public:
    CGraphicTrackKey();
    int32_t spriteIndex = -1;
};
class CAudioTrackKey : public CTrackKeyBase {
public:
    CAudioTrackKey();
    int32_t soundIndex = -1;
    int32_t emitterIndex = -1;
    int32_t playbackMode = 0;
};
// The real and colour keys: a value, or a curve (embedded, or the table's at curveIndex).
class CCurveTrackKey : public CTrackKeyBase {
public:
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    ~CCurveTrackKey() override;
    // The curve that drives the value, or null.
    CAnimCurve* Curve() const;
    bool curveIsEmbedded = false;
    int32_t curveIndex = -1;
    CAnimCurve* curve = nullptr;
};
class CRealTrackKey : public CCurveTrackKey {
public:
    CRealTrackKey();
    float value = 0.0f;
};
class CColorTrackKey : public CCurveTrackKey {
public:
    CColorTrackKey();
    uint32_t colour = 0xFFFFFFFFu;  // red in the low byte, alpha in the top
};
class CBoolTrackKey : public CTrackKeyBase {
public:
    CBoolTrackKey();
    bool value = false;
};
class CStringTrackKey : public CTrackKeyBase {
public:
    CStringTrackKey();
    ~CStringTrackKey() override;
    char* value = nullptr;
};
class CSequenceTrackKey : public CTrackKeyBase {
public:
    CSequenceTrackKey();
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    int32_t sequence = -1;
};
class CSpriteFramesTrackKey : public CTrackKeyBase {
public:
    CSpriteFramesTrackKey();
    int32_t imageIndex = 0;
};
class CInstanceTrackKey : public CTrackKeyBase {
public:
    CInstanceTrackKey();
    int32_t objectIndex = -1;
};
class CMessageEventKey : public CTrackKeyBase {
public:
    CMessageEventKey();
    ~CMessageEventKey() override;
    int32_t eventCount = 0;
    char** events = nullptr;
};
class CMomentEventKey : public CTrackKeyBase {
public:
    CMomentEventKey();
    ~CMomentEventKey() override;
    char* functionName = nullptr;  // only while loading
};

// ---- keyframes and stores ----
// A keyframe's keys by channel: one key per channel, a later entry of a channel replacing the
// earlier one. Kept in insertion order.
using KeyChannelMap = std::vector<std::pair<int32_t, CTrackKeyBase*>>;
void KeyChannelMap_Set(KeyChannelMap& map, int32_t channel, CTrackKeyBase* key);

class KeyframeBase : public CSequenceBaseClass {
public:
    KeyframeBase();
    ~KeyframeBase() override;
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void RefreshChangeIndex() override;
    // Real keyframes refresh from the table curves their keys name, the others from their keys.
    bool refreshFromTableCurves = false;
    float frame = 0.0f;
    float length = 0.0f;
    bool stretch = false;
    bool disabled = false;
    KeyChannelMap channels;
    // The key of the lowest channel; null without keys.
    CTrackKeyBase* GetFirstKey() const;
    // Whether the key is of this keyframe's key class (the readers take every key as that class).
    virtual bool Takes(const CTrackKeyBase* key) const = 0;
};
template <class T>
class Keyframe : public KeyframeBase {
public:
    Keyframe() { refreshFromTableCurves = std::is_same_v<T, CRealTrackKey>; }
    bool Takes(const CTrackKeyBase* key) const override { return dynamic_cast<const T*>(key) != nullptr; }
};

class IKeyframeStore : public CSequenceBaseClass {
public:
    IKeyframeStore();
    ~IKeyframeStore() override;
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void RefreshChangeIndex() override;
    virtual int32_t GetNumKeyframes() const { return count; }
    // The keyframes met by a head moving from `from` to `to` in one step under the loop mode
    // (SequenceHead.cpp): up to two index pairs (start met first, end met last; -1 empty).
    virtual bool FindKeyframesInRange(int32_t loopMode, float inverseStep, float length, float from, float to,
                                      float direction, int32_t starts[2], int32_t ends[2], bool inclusive,
                                      bool wrapped) const;
    KeyframeBase* KeyframeAt(int32_t i) const { return i >= 0 && i < count ? keyframes[i] : nullptr; }
    // Whether the keyframe is of this store's key class.
    virtual bool Holds(const KeyframeBase* keyframe) const = 0;
    // The keyframe whose extent holds the position, or -1; the last one also answers at the end
    // value when it ends exactly there.
    int32_t FindKeyframeAt(float position, float endValue) const;
    // The keyframes met on a straight stretch from `from` to `to`; false when none.
    bool FindKeyframesBetween(float from, float to, int32_t* start, int32_t* end, float direction, bool inclusive,
                              float endValue) const;

    KeyframeBase** keyframes = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

protected:
    // Inserts a made keyframe in frame order; false (keyframe untouched) on an equal frame.
    bool Insert(KeyframeBase* keyframe);
};

template <class T>
class CKeyFrameStore : public IKeyframeStore {
public:
    // Adds a keyframe holding the keys of the map (taken over on success; left to the caller when
    // a keyframe of that exact frame exists, and then false).
    bool AddKeyframe(float frame, float length, bool stretch, bool disabled, KeyChannelMap& map);
    bool Holds(const KeyframeBase* keyframe) const override {
        return dynamic_cast<const Keyframe<T>*>(keyframe) != nullptr;
    }
};

// ---- tracks ----
enum TrackType : int32_t {
    kTrackGraphic = 1, kTrackAudio = 2, kTrackReal = 3, kTrackColour = 4, kTrackBool = 5, kTrackString = 6,
    kTrackSequence = 7, kTrackClipMask = 8, kTrackClipMaskMask = 9, kTrackClipMaskSubject = 10, kTrackGroup = 11,
    kTrackSpriteFrames = 13, kTrackInstance = 14,
};

struct TrackTag {
    explicit TrackTag(int32_t kind) : tagKind(kind) {}
    virtual ~TrackTag() = default;
    int32_t tagKind;  // 0 link, 1 invisible, 2 disable
};
struct TagLink : TrackTag {
    explicit TagLink(int32_t id) : TrackTag(0), linkedTrackId(id) {}
    int32_t linkedTrackId;
    class CSequenceBaseTrack* linkedTrack = nullptr;
};
struct TagInvisible : TrackTag { TagInvisible() : TrackTag(1) {} };
struct TagDisable : TrackTag { TagDisable() : TrackTag(2) {} };

class CSequenceClipMaskTrack;

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    explicit CSequenceBaseTrack(int32_t trackType);
    ~CSequenceBaseTrack() override;
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void PreFree() override;
    virtual void SetupProperties();
    virtual IKeyframeStore** GetKeyframeStoreRef() { return nullptr; }
    IKeyframeStore* GetKeyframeStore() {
        IKeyframeStore** ref = GetKeyframeStoreRef();
        return ref ? *ref : nullptr;
    }

    // Adds the child at the head of the list (lastChild set only by the first).
    void AddChild(CSequenceBaseTrack* child);
    bool HasChild(const CSequenceBaseTrack* track) const {
        for (const CSequenceBaseTrack* t = firstChild; t; t = t->nextTrack)
            if (t == track) return true;
        return false;
    }
    void AddEmbeddedCurve(CAnimCurve* curve);
    CAnimCurve* FindEmbeddedCurve(int32_t curveIndex) const;
    // Tags by kind (at most one of each; a new one replaces the old).
    void SetTag(TrackTag* tag);
    TrackTag* GetTag(int32_t kind) const;
    // Drops the tag of that kind (deleted); the map stays.
    void RemoveTag(int32_t kind);
    CSequenceBaseTrack* GetLinkedTrack();
    // The last track of the link chain from this one (this one without a link); a chain that
    // comes back to a track it passed ends before it.
    CSequenceBaseTrack* LinkChainEnd();
    IKeyframeStore* ResolveKeyframeStore();
    // Keyframes of the store at the end of the link chain; 0 without a store.
    int32_t GetNumKeyframes();
    bool IsVisible() const { return !GetTag(1); }
    bool IsEnabled() const { return !GetTag(2); }
    // Enter or drop the disable (invisible) tag; the tag map is made only for a change.
    void SetEnabled(bool enabled);
    void SetVisible(bool visible);

    int32_t trackId;
    int32_t type;
    char* name = nullptr;
    int32_t subType = 0;
    int32_t traits = 0;
    bool creationOnly = false;
    std::vector<CAnimCurve*> embeddedCurves;
    CSequenceBaseTrack* parentTrack = nullptr;
    CSequenceBaseTrack* firstChild = nullptr;
    CSequenceBaseTrack* lastChild = nullptr;
    std::vector<TrackTag*>* tags = nullptr;
    CSequenceBaseTrack* nextTrack = nullptr;
    CSequenceBaseTrack* prevTrack = nullptr;  // weak: the previous track does not stay alive for it
    // The clip masks whose mask or subject this track is (weak, both ways).
    std::vector<CSequenceClipMaskTrack*> clipMaskOwners;

private:
    // Out of the track-id map, its registered embedded curves out of the curve table, and the
    // weak links others hold to it cleared; once.
    void Unregister();
    bool m_unregistered = false;
};

// The real and colour tracks: a parent's property over the frames, read from rows of samples
// (one per channel) built from the keyframes and rebuilt when the store reports a change
// (ParameterTracks.h).
class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    explicit CSequenceParameterTrack(int32_t trackType) : CSequenceBaseTrack(trackType) {}
    // Writes a float (real track) or a packed colour (colour track) to out; false, nothing
    // written, when the track is disabled, has no keyframes or no samples.
    virtual bool GetValue(int32_t channel, float head, float length, void* out) = 0;
    virtual void BuildEvaluationCache(int32_t row, float length) = 0;
    bool KeyframesChangedSince(int32_t index);
    int32_t GetKeyframesChangeIndex();
    bool GetChannelValue(int32_t channel, float head, float length, float* out);
    // The integral over [from, to] of the row as last built (never rebuilds).
    bool GetChannelIntegral(int32_t channel, float from, float to, float* out);

    struct Row {
        int32_t count = -1;  // -1: never built
        std::vector<CurveSample> samples;
    };
    int32_t interpolation = 0;  // 0 steps, otherwise straight lines between samples
    std::vector<Row> rows;
    static int64_t s_rebuildCount;  // rows rebuilt (all tracks), for tests
};

// A track with a keyframe store of key class K.
template <class K, class Base = CSequenceBaseTrack>
class CSequenceStoreTrack : public Base {
public:
    explicit CSequenceStoreTrack(int32_t trackType);
    ~CSequenceStoreTrack() override;
    IKeyframeStore** GetKeyframeStoreRef() override { return reinterpret_cast<IKeyframeStore**>(&keyframeStore); }
    CKeyFrameStore<K>* keyframeStore;
};

class CSequenceGraphicTrack : public CSequenceStoreTrack<CGraphicTrackKey> {
public: CSequenceGraphicTrack() : CSequenceStoreTrack(kTrackGraphic) {}
};
class CSequenceAudioTrack : public CSequenceStoreTrack<CAudioTrackKey> {
public: CSequenceAudioTrack() : CSequenceStoreTrack(kTrackAudio) {}
};
class CSequenceBoolTrack : public CSequenceStoreTrack<CBoolTrackKey> {
public: CSequenceBoolTrack() : CSequenceStoreTrack(kTrackBool) {}
};
class CSequenceStringTrack : public CSequenceStoreTrack<CStringTrackKey> {
public: CSequenceStringTrack() : CSequenceStoreTrack(kTrackString) {}
};
class CSequenceSequenceTrack : public CSequenceStoreTrack<CSequenceTrackKey> {
public: CSequenceSequenceTrack() : CSequenceStoreTrack(kTrackSequence) {}
};
class CSequenceSpriteFramesTrack : public CSequenceStoreTrack<CSpriteFramesTrackKey> {
public: CSequenceSpriteFramesTrack() : CSequenceStoreTrack(kTrackSpriteFrames) {}
    // The image index at time t over the own keyframes; -1 when none covers it.
    float GetFrameAt(float t);
};
class CSequenceInstanceTrack : public CSequenceStoreTrack<CInstanceTrackKey> {
public: CSequenceInstanceTrack() : CSequenceStoreTrack(kTrackInstance) {}
};
class CSequenceRealTrack : public CSequenceStoreTrack<CRealTrackKey, CSequenceParameterTrack> {
public: CSequenceRealTrack() : CSequenceStoreTrack(kTrackReal) {}
    bool GetValue(int32_t channel, float head, float length, void* out) override;
    void BuildEvaluationCache(int32_t row, float length) override;
};
// Rows 0 alpha, 1 red, 2 green, 3 blue, each 0..1; GetValue packs them (channel ignored).
class CSequenceColorTrack : public CSequenceStoreTrack<CColorTrackKey, CSequenceParameterTrack> {
public: CSequenceColorTrack() : CSequenceStoreTrack(kTrackColour) {}
    bool GetValue(int32_t channel, float head, float length, void* out) override;
    void BuildEvaluationCache(int32_t row, float length) override;
};
class CSequenceClipMask_MaskTrack : public CSequenceBaseTrack {
public: CSequenceClipMask_MaskTrack() : CSequenceBaseTrack(kTrackClipMaskMask) {}
};
class CSequenceClipMask_SubjectTrack : public CSequenceBaseTrack {
public: CSequenceClipMask_SubjectTrack() : CSequenceBaseTrack(kTrackClipMaskSubject) {}
};
class CSequenceGroupTrack : public CSequenceBaseTrack {
public: CSequenceGroupTrack() : CSequenceBaseTrack(kTrackGroup) {}
};
class CSequenceClipMaskTrack : public CSequenceBaseTrack {
public:
    CSequenceClipMaskTrack() : CSequenceBaseTrack(kTrackClipMask) {}
    ~CSequenceClipMaskTrack() override;
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void PreFree() override;
    // Sets the mask (type 9) or subject (type 10) track; the old one forgets this clip mask.
    void SetMaskTrack(CSequenceBaseTrack* track);
    void SetSubjectTrack(CSequenceBaseTrack* track);
    CSequenceBaseTrack* maskTrack = nullptr;     // weak
    CSequenceBaseTrack* subjectTrack = nullptr;  // weak
};

// A new track of that type (1 to 14 but 12), or null.
CSequenceBaseTrack* Sequence_NewTrack(int32_t type);

// ---- sequences ----
class CSequence : public CSequenceBaseClass {
public:
    CSequence();
    ~CSequence() override;
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    // Adds a top-level track at the head of the list.
    void AddTrack(CSequenceBaseTrack* track);
    // The object indices the instance tracks name, nested sequences included, each once in the
    // order first met (SequenceInstance.cpp); a malloc'd array the caller frees, null when none.
    int32_t* GetObjects(int32_t* count) const;

    int32_t sequenceIndex = 0;
    char* name = nullptr;
    int32_t loopmode = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    float length = 0.0f;
    float xorigin = 0.0f;
    float yorigin = 0.0f;
    float volume = 1.0f;
    bool fromGameData = false;
    CKeyFrameStore<CMessageEventKey>* messageEventKeyframes;
    CKeyFrameStore<CMomentEventKey>* momentKeyframes;
    CSequenceBaseTrack* firstTrack = nullptr;
    CSequenceBaseTrack* lastTrack = nullptr;
    int32_t eventCount = 0;
    std::vector<std::pair<int32_t, int32_t>> eventFunctions;  // (event index 0..6, function id)
};
// Sets a name (a copy; null clears it).
void Sequence_SetName(char** field, const char* name);

// ---- evaluation nodes ----
class TrackEvalNode : public CSequenceBaseClass {
public:
    TrackEvalNode();
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    ~TrackEvalNode() override;

    CSequenceBaseTrack* track = nullptr;
    float matrix[16] = {};
    float lastEvalPosition = -1.0f;
    int32_t paramFlags = 0;
    int32_t creationMask = 0;
    int32_t setMask = 0;
    float posx = 0.0f, posy = 0.0f, rotation = 0.0f;
    float scalex = 1.0f, scaley = 1.0f;
    float colormultiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float coloradd[4] = {};
    float xorigin = 0.0f, yorigin = 0.0f;
    float gain = 1.0f, pitch = 1.0f, falloff = 0.0f;
    float width = 0.0f, height = 0.0f;
    float imageindex = 0.0f, imagespeed = 1.0f;
    float spriteTime = -1.0f;
    // Follows the track type: sprite index; emitter and sound index; instance id; or the nested
    // sequence and the id of its instance.
    int32_t value0 = -1;
    int32_t value1 = -1;
    CSequence* nestedSequence = nullptr;
    TrackEvalNode* nextNode = nullptr;
    TrackEvalNode* parentNode = nullptr;
    TrackEvalNode* firstChildNode = nullptr;
};

// ---- sequence instances ----
// The key of what an instance made for a nested track: the objects from the sequence down.
struct TrackPath {
    std::vector<const void*> items;
    bool operator==(const TrackPath& o) const { return items == o.items; }
};
uint32_t TrackPath_Hash(const TrackPath& path);
inline bool TrackPath_Equals(const TrackPath& a, const TrackPath& b) { return a == b; }

struct CreatedInstanceEntry {
    CInstanceTrackKey* key = nullptr;
    int32_t objectIndex = -1;
    int32_t instanceId = -1;
    bool owned = false;  // destroyed with the sequence instance
};
struct AudioEmitterEntry {
    int32_t voiceId = -1;
    int32_t direction = 1;
    int32_t emitterId = -1;
};

class CSequenceInstance : public CSequenceBaseClass {
public:
    CSequenceInstance();
    ~CSequenceInstance() override;
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void PreFree() override;
    // (SequenceInstance.cpp) Stops the voices and frees the emitters of audioEmitters and empties
    // the map.
    void ReleaseAudio();
    // Stops every voice of audioEmitters (voice id -1 after), keeping the emitters.
    void StopAudio();
    // Marks (or unmarks) every live created instance as in this sequence instance.
    void SetInstancesInSequence(bool inSequence);
    // Pause: paused set, voices paused, driven instances released; nothing when already paused.
    // Play: paused cleared, paused voices resumed; nothing when not paused.
    void Pause();
    void Play();
    // Whether the instance is still the table's at its id and not being destroyed: a walk that
    // ran a create event goes on only while this holds.
    bool InTable() const;
    // The creation walks over the track list that starts at `first`, with the sequence that owns
    // it pushed on the track-path stack by the caller. Instances: overrideObject -3 (every key),
    // an object index, or -1 (none); replacement an object index (<= 9999), an instance id
    // (above) or -1; layerId -1 for depth 0 (Room_SequenceInstances.cpp).
    void CreateTrackInstances(CSequenceBaseTrack* first, int32_t overrideObject, int32_t replacement, int32_t layerId);
    void CreateAudioEmitters(CSequenceBaseTrack* first);
    CreatedInstanceEntry* FindCreated(const TrackPath& path);
    AudioEmitterEntry* FindAudio(const TrackPath& path);

    int32_t instanceId = -1;
    TrackEvalNode* activeTracks = nullptr;
    int32_t sequenceIndex = -1;
    float headPosition = 0.0f;
    float lastHeadPosition = 0.0f;
    float headDirection = 1.0f;
    float speedScale = 1.0f;
    float volume = 1.0f;
    bool paused = false;
    bool finished = false;
    bool tracksCreated = false;
    bool wrappedThisStep = false;
    bool destroying = false;  // DestroyInstance under way: a second entry does nothing
    int32_t elementID = -1;
    std::vector<std::pair<TrackPath, AudioEmitterEntry>> audioEmitters;
    std::vector<std::pair<TrackPath, CreatedInstanceEntry>> createdInstances;
};

// What the instance mark and destruction need of the world above: the instance of an id (null
// when none), whether it is alive for marking. Installed by the world; null: no instances.
struct SequenceWorldHost {
    KQObjectBase* (*findInstance)(int32_t id);
    // The id of the current room's sequence element that plays the sequence instance, checking
    // the cached id first; -1 when none does.
    int32_t (*findElement)(int32_t instanceId, int32_t cachedElementId);
};
extern SequenceWorldHost g_SequenceWorldHost;
