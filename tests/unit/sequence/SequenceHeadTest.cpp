// Moving a sequence head under the loop modes, the keyframe queries, the objects a sequence's
// instance tracks name, and the ids of the sequence-instance table.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "SequenceFixture.h"
#include "sequence/SequenceInstance.h"

namespace {

using seqtest::SequenceTables;
using SequenceHead = SequenceTables;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST_F(SequenceHead, UpdateHeadPositionFollowsTheLoopMode) {
    CSequence* seq = SequenceManager::CreateSequence();
    struct Case {
        int32_t mode;
        float length, head, direction;
        float wantHead, wantDirection;
        bool finished, wrapped;
    };
    const Case cases[] = {
        // play once
        {0, 60, 60.25f, 1, 60, 1, true, true},
        {0, 60, 60, 1, 60, 1, true, true},
        {0, 60, 0, 1, 0, 1, false, false},
        {0, 60, -0.5f, -1, 0, -1, true, true},
        {0, 60, 61, -1, 60, -1, false, false},  // clamped, but moving away from that end
        {0, 60, 30, 1, 30, 1, false, false},
        // loop
        {1, 60, 61, 1, 1, 1, false, true},
        {1, 60, -1, -1, 59, -1, false, true},
        {1, 60, 60, 1, 0, 1, false, true},
        {1, 60, 59.5f, 1, 59.5f, 1, false, false},
        // ping-pong: the direction comes from the bounce count's parity
        {2, 60, 61, 1, 59, -1, false, true},
        {2, 60, -1, -1, 1, 1, false, true},
        {2, 60, 60, 1, 60, -1, false, true},
        {2, 60, 121, -1, 1, 1, false, true},
        {2, 60, 30, -1, 30, -1, false, false},
        // a length of 0 (or less) keeps the head; no out-of-range quotient is converted
        {2, 0, 5, -1, 5, 1, false, true},
        {2, 0, -3, -1, 3, 1, false, true},
        {2, -5, 7, -1, 7, 1, false, true},
        {1, 0, 7, 1, 7, 1, false, true},
        {1, -5, -2, 1, -2, 1, false, true},
        {2, 1, 1e30f, 1, 0, 1, false, true},  // a quotient beyond 32 bits counts as even
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " length " << c.length << " head " << c.head);
        seq->loopmode = c.mode;
        seq->length = c.length;
        float head = c.head, direction = c.direction;
        bool finished = !c.finished, wrapped = false;
        UpdateHeadPosition(seq, &head, &direction, &finished, &wrapped);
        EXPECT_FLOAT_EQ(head, c.wantHead);
        EXPECT_EQ(direction, c.wantDirection);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(wrapped, c.wrapped);
    }
    // The wrapped report is only ever set.
    seq->loopmode = 1;
    seq->length = 60;
    float head = 10, direction = 1;
    bool finished = false, wrapped = true;
    UpdateHeadPosition(seq, &head, &direction, &finished, &wrapped);
    EXPECT_TRUE(wrapped);
    // Non-finite heads: nothing is converted, nothing crashes.
    for (int32_t mode : {0, 1, 2})
        for (float h : {kNaN, kInf, -kInf}) {
            seq->loopmode = mode;
            head = h;
            direction = 1;
            UpdateHeadPosition(seq, &head, &direction, &finished, &wrapped);
        }
    // Another mode, or no sequence: nothing changes, not even finished.
    seq->loopmode = 5;
    for (const CSequence* s : {static_cast<const CSequence*>(seq), static_cast<const CSequence*>(nullptr)}) {
        head = 75;
        direction = -1;
        finished = true;
        wrapped = false;
        UpdateHeadPosition(s, &head, &direction, &finished, &wrapped);
        EXPECT_EQ(head, 75);
        EXPECT_EQ(direction, -1);
        EXPECT_TRUE(finished);
        EXPECT_FALSE(wrapped);
    }
}

// A store of moment keyframes at the frames with the length (stretched when asked).
IKeyframeStore* MakeStore(SequenceTables& t, std::initializer_list<float> frames, float length, bool stretch = false) {
    auto* store = t.Keep(new CKeyFrameStore<CMomentEventKey>);
    for (float f : frames) {
        KeyChannelMap map;
        EXPECT_TRUE(store->AddKeyframe(f, length, stretch, false, map));
    }
    return store;
}

TEST_F(SequenceHead, FindKeyframeAtUsesEachKeyframesExtent) {
    IKeyframeStore* plain = MakeStore(*this, {0, 10, 20}, 10);
    IKeyframeStore* stretched = MakeStore(*this, {5, 10, 20}, 1, true);
    IKeyframeStore* empty = MakeStore(*this, {}, 1);
    struct Case {
        IKeyframeStore* store;
        float position, endValue;
        int32_t want;
    };
    const Case cases[] = {
        {plain, 10, 60, 1},  {plain, 0, 60, 0},   {plain, 19.99f, 60, 1}, {plain, 29.5f, 60, 2},
        {plain, 30, 60, -1}, {plain, 30, 30, 2},  {plain, -1, 60, -1},    {plain, 31, 31, -1},
        {stretched, 12, 60, 1}, {stretched, 22, 60, 2}, {stretched, 5, 60, 0}, {stretched, 4, 60, -1},
        {stretched, 1e30f, 60, 2}, {empty, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " end " << c.endValue);
        EXPECT_EQ(c.store->FindKeyframeAt(c.position, c.endValue), c.want);
    }
}

TEST_F(SequenceHead, FindKeyframesInRangeReportsWhatOneStepMet) {
    IKeyframeStore* moments = MakeStore(*this, {0, 30}, 0);
    IKeyframeStore* longMoment = MakeStore(*this, {0, 30}, 1);
    IKeyframeStore* four = MakeStore(*this, {0, 10, 20, 30}, 0);
    IKeyframeStore* bounce = MakeStore(*this, {59.5f, 60}, 0);
    IKeyframeStore* atEnd = MakeStore(*this, {60}, 0);
    struct Case {
        const char* what;
        IKeyframeStore* store;
        int32_t mode;
        float inverseStep, from, to, direction;
        bool inclusive, wrapped;
        bool found;
        int32_t s0, e0, s1, e1;
    };
    const Case cases[] = {
        {"loop wraps past the end", moments, 1, 0.5f, 58, 2, 1, true, true, true, -1, -1, 0, 0},
        {"30 itself is not reached", moments, 1, 2, 29.5f, 30, 1, true, false, false, -1, -1, -1, -1},
        {"leaving 30", moments, 1, 2, 30, 30.5f, 1, true, false, true, 1, 1, -1, -1},
        {"length 1: inside", longMoment, 1, 2, 30.5f, 31, 1, true, false, true, 1, 1, -1, -1},
        {"length 1: leaving the end", longMoment, 1, 2, 31, 31.5f, 1, true, false, true, 1, 1, -1, -1},
        {"length 0: past it", moments, 1, 2, 30.5f, 31, 1, true, false, false, -1, -1, -1, -1},
        {"backwards: start above end", four, 1, 0.04f, 35, 5, -1, true, false, true, 3, 1, -1, -1},
        {"backwards across the start", moments, 1, 0.1f, 5, 55, -1, true, true, true, 0, 0, -1, -1},
        {"ping-pong bounce at the end", bounce, 2, 1, 59, 59, -1, true, true, true, 0, 0, 1, 0},
        {"once: a keyframe at the length", atEnd, 0, 1, 59, 60, 1, true, false, true, 0, 0, -1, -1},
        {"once: not without inclusion", atEnd, 0, 1, 59, 60, 1, false, false, false, -1, -1, -1, -1},
        {"another loop mode", moments, 3, 1, 0, 30, 1, true, false, false, -1, -1, -1, -1},
        {"an empty store", MakeStore(*this, {}, 0), 1, 1, 0, 30, 1, true, false, false, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t starts[2] = {7, 7}, ends[2] = {7, 7};
        EXPECT_EQ(c.store->FindKeyframesInRange(c.mode, c.inverseStep, 60, c.from, c.to, c.direction, starts, ends,
                                                c.inclusive, c.wrapped),
                  c.found);
        EXPECT_EQ(starts[0], c.s0);
        EXPECT_EQ(ends[0], c.e0);
        EXPECT_EQ(starts[1], c.s1);
        EXPECT_EQ(ends[1], c.e1);
    }
}

// A head walked one frame a step across keyframes at 3 and 6 (a second one, so that 3 is not the
// store's last), both ways, as the message and moment collectors ask (inclusive): the steps that
// report the keyframe at 3. One of length 0 is met by the step leaving frame 3, whichever way the
// head goes; one of length 1 by both steps that touch [3, 4]; the step that stops exactly where
// a keyframe ends, going down, never reports it.
TEST_F(SequenceHead, AStepReportsAKeyframeEndingAtItsExclusiveEndOnlyGoingUp) {
    struct Case {
        float length, direction;
        std::vector<float> reportingFrom;  // the steps (by their start) that report frame 3
    };
    const Case cases[] = {
        {0, 1, {3}},
        {0, -1, {3}},
        {1, 1, {3, 4}},
        {1, -1, {4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " direction " << c.direction);
        IKeyframeStore* store = MakeStore(*this, {3, 6}, c.length);
        std::vector<float> reporting;
        for (int32_t step = 0; step < 5; ++step) {
            const float from = c.direction > 0 ? float(1 + step) : float(5 - step), to = from + c.direction;
            int32_t starts[2], ends[2];
            if (!store->FindKeyframesInRange(1, 1, 60, from, to, c.direction, starts, ends, true, false))
                continue;
            EXPECT_EQ(starts[1], -1);
            for (int32_t i = starts[0];; i += starts[0] <= ends[0] ? 1 : -1) {
                if (i == 0) reporting.push_back(from);
                if (i == ends[0]) break;
            }
        }
        EXPECT_EQ(reporting, c.reportingFrom);
    }
}

TEST_F(SequenceHead, TrackQueryUsesTheLinkedStoreAndTheSpeedsSign) {
    CSequence* seq = SequenceManager::CreateSequence();
    seq->loopmode = 0;
    seq->length = 60;
    seq->playbackSpeed = 30;
    auto* own = static_cast<CSequenceStringTrack*>(Sequence_NewTrack(kTrackString));
    auto* linked = static_cast<CSequenceStringTrack*>(Sequence_NewTrack(kTrackString));
    seq->AddTrack(own);
    seq->AddTrack(linked);
    KeyChannelMap map;
    own->keyframeStore->AddKeyframe(20, 0, false, false, map);
    own->SetTag(new TagLink(linked->trackId));
    linked->keyframeStore->AddKeyframe(10, 0, false, false, map);
    int32_t starts[2], ends[2];
    // The linked track's keyframe at 10, not the own one at 20.
    ASSERT_TRUE(SequenceTrack_FindKeysInRange(15, 5, 1, 1, own, seq, starts, ends));
    EXPECT_EQ(starts[0], 0);
    EXPECT_FALSE(SequenceTrack_FindKeysInRange(25, 15, 1, 1, own, seq, starts, ends));
    // A keyframe starting where the stretch ends counts only for a head moving down; a negative
    // scale turns the direction.
    EXPECT_FALSE(SequenceTrack_FindKeysInRange(10, 0, 1, 1, own, seq, starts, ends));
    EXPECT_TRUE(SequenceTrack_FindKeysInRange(10, 0, -1, 1, own, seq, starts, ends));
    EXPECT_TRUE(SequenceTrack_FindKeysInRange(10, 0, 1, -1, own, seq, starts, ends));
    EXPECT_FALSE(SequenceTrack_FindKeysInRange(15, 5, 1, 1, nullptr, seq, starts, ends));
    EXPECT_FALSE(SequenceTrack_FindKeysInRange(15, 5, 1, 1, own, nullptr, starts, ends));
    EXPECT_EQ(starts[0], -1);
}

// ---- objects of a sequence ----

CInstanceTrackKey* InstanceKey(int32_t channel, int32_t object) {
    auto* key = new CInstanceTrackKey;
    key->channel = channel;
    key->objectIndex = object;
    return key;
}

void AddInstanceKeyframe(CSequenceInstanceTrack* track, float frame, std::initializer_list<int32_t> objects) {
    KeyChannelMap map;
    int32_t channel = 0;
    for (int32_t o : objects) KeyChannelMap_Set(map, channel, InstanceKey(channel, o)), ++channel;
    ASSERT_TRUE(track->keyframeStore->AddKeyframe(frame, 1, false, false, map));
}

void AddSequenceKeyframe(CSequenceSequenceTrack* track, float frame, int32_t sequence) {
    KeyChannelMap map;
    auto* key = new CSequenceTrackKey;
    key->sequence = sequence;
    KeyChannelMap_Set(map, 0, key);
    ASSERT_TRUE(track->keyframeStore->AddKeyframe(frame, 1, false, false, map));
}

std::vector<int32_t> Objects(const CSequence* seq) {
    int32_t count = -1;
    int32_t* array = seq->GetObjects(&count);
    std::vector<int32_t> out(array, array + count);
    std::free(array);
    return out;
}

TEST_F(SequenceHead, GetObjectsListsEachObjectOnceReachingNestedSequences) {
    CSequence* seq = SequenceManager::CreateSequence();
    EXPECT_EQ(Objects(seq), std::vector<int32_t>{});
    auto* track = static_cast<CSequenceInstanceTrack*>(Sequence_NewTrack(kTrackInstance));
    seq->AddTrack(track);
    AddInstanceKeyframe(track, 0, {4, 2});
    AddInstanceKeyframe(track, 5, {4, -1});
    EXPECT_EQ(Objects(seq), (std::vector<int32_t>{4, 2}));

    // Only a nested sequence holds the instance track; it names itself too, and names the outer
    // one, which would never end without the path check.
    CSequence* outer = SequenceManager::CreateSequence();
    CSequence* inner = SequenceManager::CreateSequence();
    auto* group = Sequence_NewTrack(kTrackGroup);
    auto* nest = static_cast<CSequenceSequenceTrack*>(Sequence_NewTrack(kTrackSequence));
    outer->AddTrack(group);
    group->AddChild(nest);
    AddSequenceKeyframe(nest, 0, inner->sequenceIndex);
    AddSequenceKeyframe(nest, 3, 999);  // no such sequence
    auto* innerTrack = static_cast<CSequenceInstanceTrack*>(Sequence_NewTrack(kTrackInstance));
    auto* back = static_cast<CSequenceSequenceTrack*>(Sequence_NewTrack(kTrackSequence));
    inner->AddTrack(innerTrack);
    inner->AddTrack(back);
    AddSequenceKeyframe(back, 0, inner->sequenceIndex);
    AddSequenceKeyframe(back, 1, outer->sequenceIndex);
    AddInstanceKeyframe(innerTrack, 0, {7});
    EXPECT_EQ(Objects(outer), std::vector<int32_t>{7});
    EXPECT_EQ(Objects(inner), std::vector<int32_t>{7});

    // A clip mask: its mask, then its subject.
    CSequence* clipped = SequenceManager::CreateSequence();
    auto* clip = static_cast<CSequenceClipMaskTrack*>(Sequence_NewTrack(kTrackClipMask));
    auto* mask = Sequence_NewTrack(kTrackClipMaskMask);
    auto* subject = Sequence_NewTrack(kTrackClipMaskSubject);
    clipped->AddTrack(clip);
    clip->SetMaskTrack(mask);
    clip->SetSubjectTrack(subject);
    auto* inSubject = static_cast<CSequenceInstanceTrack*>(Sequence_NewTrack(kTrackInstance));
    auto* inMask = static_cast<CSequenceInstanceTrack*>(Sequence_NewTrack(kTrackInstance));
    subject->AddChild(inSubject);
    mask->AddChild(inMask);
    AddInstanceKeyframe(inSubject, 0, {3});
    AddInstanceKeyframe(inMask, 0, {8});
    EXPECT_EQ(Objects(clipped), (std::vector<int32_t>{8, 3}));
}

TEST_F(SequenceHead, InstanceIdsAreSlotsAndAFreedSlotIsReused) {
    std::vector<CSequenceInstance*> made;
    for (int32_t i = 0; i < 5; ++i) {
        made.push_back(SequenceManager::NewInstance());
        EXPECT_EQ(made.back()->instanceId, i);
    }
    EXPECT_EQ(g_SequenceManager.instanceCapacity, 8);
    SequenceManager::DestroyInstance(made[3]);
    EXPECT_EQ(SequenceManager::GetInstance(3), nullptr);
    EXPECT_EQ(g_SequenceManager.instanceCount, 4);
    CSequenceInstance* again = SequenceManager::NewInstance();
    EXPECT_EQ(again->instanceId, 3);
    EXPECT_EQ(SequenceManager::GetInstance(3), again);
    EXPECT_EQ(SequenceManager::NewInstance()->instanceId, 5);
}

}  // namespace

namespace {

// What a sequence instance's maps name, and what a walk has on its path, outlives collections; once
// the entry (or the stack entry) is gone, the collector may take it.
TEST_F(SequenceHead, MapKeysAndTheWalkedPathStayReachable) {
    CSequenceInstance* inst = SequenceManager::NewInstance();
    CSequenceBaseTrack* keyed = Sequence_NewTrack(kTrackGroup);
    CSequenceBaseTrack* sounded = Sequence_NewTrack(kTrackGroup);
    auto* key = new CInstanceTrackKey;
    CreatedInstanceEntry made;
    made.key = key;
    inst->createdInstances.push_back({TrackPath{{static_cast<KQObjectBase*>(keyed)}}, made});
    inst->audioEmitters.push_back({TrackPath{{static_cast<KQObjectBase*>(sounded)}}, AudioEmitterEntry{}});
    GCWriteBarrier(inst, keyed);
    GCWriteBarrier(inst, sounded);
    GCWriteBarrier(inst, key);
    seqtest::Watch wKeyed(keyed), wSounded(sounded), wKey(key);
    GCCollectAll();
    EXPECT_TRUE(wKeyed.Alive());
    EXPECT_TRUE(wSounded.Alive());
    EXPECT_TRUE(wKey.Alive());
    inst->createdInstances.clear();
    inst->audioEmitters.clear();
    GCCollectAll();
    EXPECT_FALSE(wKeyed.Alive());
    EXPECT_FALSE(wSounded.Alive());
    EXPECT_FALSE(wKey.Alive());

    CSequenceBaseTrack* walked = Sequence_NewTrack(kTrackGroup);
    seqtest::Watch wWalked(walked);
    TrackPathStack_Push(walked);
    GCCollectAll();
    EXPECT_TRUE(wWalked.Alive());
    TrackPathStack_Pop();
    GCCollectAll();
    EXPECT_FALSE(wWalked.Alive());
}

}  // namespace
