// The sequence object model: kinds and defaults, change indices and their refresh, keyframe
// insertion, the sequence and curve tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SequenceFixture.h"

namespace {

using seqtest::SequenceTables;

// ---- change indices ----

TEST_F(SequenceTables, ChangeIndicesCountFromTheCounter) {
    // A fresh run: the first object gets 1 and leaves the counter at 2.
    g_SequenceChangeCounter = 1;
    auto* first = new CCurvePoint;
    EXPECT_EQ(first->changeIndex, 1);
    // A new object counts as already refreshed at its own index.
    EXPECT_EQ(first->refreshIndex, 1);
    EXPECT_EQ(g_SequenceChangeCounter, 2);
    auto* second = new CCurvePoint;
    EXPECT_EQ(second->changeIndex, 2);
    // The comparison is strict: an object with index 1 has changed since 0 but not since 1. A
    // caller can therefore store the index it last saw and pass it back.
    EXPECT_FALSE(first->HasChangedSince(first->changeIndex));
    EXPECT_TRUE(first->HasChangedSince(first->changeIndex - 1));
    // The second point took 2 and left the counter at 3. The change takes 3 and moves the counter
    // to 4, and 4 is returned, so the result is one more than the object's new index.
    EXPECT_EQ(first->SignalChange(), 4);  // the counter after the change
    EXPECT_EQ(first->changeIndex, 3);
    // Order follows the latest change, not creation: the older object is now the newer one.
    EXPECT_GT(first->changeIndex, second->changeIndex);
    Keep(first);
    Keep(second);
}

TEST_F(SequenceTables, ARefreshRunsAtMostOncePerCounterValue) {
    auto* store = new CKeyFrameStore<CBoolTrackKey>;
    Keep(store);
    KeyChannelMap map;
    KeyChannelMap_Set(map, 0, new CBoolTrackKey);
    ASSERT_TRUE(store->AddKeyframe(0, 1, false, false, map));
    // The count is shared by the whole class family and keeps running, so the test works with
    // differences.
    const int64_t before = CSequenceBaseClass::s_refreshCount;
    store->HasChangedSince(0);  // store, keyframe, key: three refreshes
    const int64_t once = CSequenceBaseClass::s_refreshCount - before;
    EXPECT_EQ(once, 3);
    store->HasChangedSince(0);
    // A different argument does not bring a new refresh, since what matters is whether the counter
    // has moved.
    store->HasChangedSince(5);
    EXPECT_EQ(CSequenceBaseClass::s_refreshCount - before, once);  // no change since: no refresh
    store->SignalChange();
    store->HasChangedSince(0);
    // Only the store was changed, but the counter is global, so the keyframe and the key are
    // refreshed again too: 3 + 3 = 6.
    EXPECT_EQ(CSequenceBaseClass::s_refreshCount - before, 2 * once);
}

// A store notices an edited key through its keyframe in one query; a real keyframe also looks at
// the table curves its keys name. Sequences and tracks never look below.
TEST_F(SequenceTables, AStoreNoticesAnEditedKeyInOneQuery) {
    auto* colour = new CSequenceColorTrack;
    auto* real = new CSequenceRealTrack;
    auto* seq = SequenceManager::CreateSequence();
    seq->AddTrack(colour);
    seq->AddTrack(real);
    // Lives in the curve table, so the real key below can name it by index instead of holding it.
    CAnimCurve* curve = AnimCurveManager::CreateCurve();

    auto* ckey = new CColorTrackKey;
    KeyChannelMap cmap;
    KeyChannelMap_Set(cmap, 0, ckey);
    ASSERT_TRUE(colour->keyframeStore->AddKeyframe(0, 1, false, false, cmap));
    auto* rkey = new CRealTrackKey;
    rkey->curveIndex = curve->curveIndex;
    KeyChannelMap rmap;
    KeyChannelMap_Set(rmap, 0, rkey);
    ASSERT_TRUE(real->keyframeStore->AddKeyframe(0, 1, false, false, rmap));

    // Read after all the setup, because creating objects and adding keyframes move the indices as
    // well. From here on, only the edits below can raise them.
    const int32_t colourStore = colour->keyframeStore->changeIndex;
    const int32_t realStore = real->keyframeStore->changeIndex;
    const int32_t trackIndex = colour->changeIndex;
    const int32_t seqIndex = seq->changeIndex;
    // The field is written directly, so the new change index comes from the SignalChange that
    // follows.
    ckey->colour = 0xFF0000FFu;
    ckey->SignalChange();
    EXPECT_TRUE(colour->keyframeStore->HasChangedSince(colourStore));
    // The store takes over the key's index and does not draw a new one from the counter, so asking
    // does not count as a change.
    EXPECT_EQ(colour->keyframeStore->changeIndex, ckey->changeIndex);
    // A caller that wants to know about edited keys has to ask the store, since the track and the
    // sequence answer for themselves alone.
    EXPECT_FALSE(colour->HasChangedSince(trackIndex));
    EXPECT_FALSE(seq->HasChangedSince(seqIndex));

    // A real keyframe looks at its key and at the table curve the key names.
    rkey->SignalChange();
    EXPECT_TRUE(real->keyframeStore->HasChangedSince(realStore));
    // Taken once the key's edit has reached the store, so the next true answer can come from the
    // curve alone.
    const int32_t afterKey = real->keyframeStore->changeIndex;
    curve->SignalChange();
    EXPECT_TRUE(real->keyframeStore->HasChangedSince(afterKey));
}

// ---- kinds and defaults ----

TEST_F(SequenceTables, KindsAndClassNames) {
    struct Row {
        KQObjectBase* obj;
        int kind;
        const char* className;
    };
    // The sequence and track are made outside the table because their prototypes are checked again
    // after the loop.
    auto* seq = SequenceManager::CreateSequence();
    auto* track = Sequence_NewTrack(kTrackColour);
    seq->AddTrack(track);
    // Two key classes share kind 16 but not a class name, so the kind alone does not identify the
    // key type.
    const Row rows[] = {
        {seq, 8, "Sequence"},
        {SequenceManager::NewInstance(), 9, "SequenceInstance"},
        {track, 10, "SequenceColourTrack"},
        {AnimCurveManager::CreateCurve(), 11, "AnimationCurve"},
        {Keep(new CAnimCurveChannel), 12, "AnimationCurveChannel"},
        {Keep(new CCurvePoint), 13, "CurvePoint"},
        {seq->messageEventKeyframes, 14, "SequenceKeyframeStore"},
        {Keep(new Keyframe<CBoolTrackKey>), 15, "SequenceKeyframe"},
        {Keep(new CAudioTrackKey), 16, "SequenceAudioKeyframeData"},
        {Keep(new CMomentEventKey), 16, "SequenceKeyframeData"},
        {Keep(new TrackEvalNode), 18, "SequenceEvalNode"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.obj->m_objectKind, r.kind) << r.className;
        EXPECT_STREQ(r.obj->ClassName(), r.className);
        // A missing prototype ends the test, as the prototypes are dereferenced further down.
        ASSERT_NE(r.obj->m_prototype, nullptr) << r.className;
    }
    EXPECT_STREQ(seq->m_prototype->ClassName(), "SequencePrototype");
    EXPECT_STREQ(track->m_prototype->ClassName(), "SequenceColourPrototype");
    // A keyframe store has no prototype of its own kind and gets the general object one.
    EXPECT_STREQ(seq->messageEventKeyframes->m_prototype->ClassName(), "[[Object]]");
    // A sample of the event properties: they exist on a new sequence before anything is assigned,
    // and -1 is their value until then.
    for (const char* e : {"event_create", "event_step_end", "event_async_system", "event_broadcast_message"}) {
        RValue* v = seq->GetPropertyRefByName(e);
        ASSERT_NE(v, nullptr) << e;
        EXPECT_EQ(v->val, -1.0) << e;
    }
}

TEST_F(SequenceTables, Defaults) {
    CSequenceInstance* inst = SequenceManager::NewInstance();
    EXPECT_EQ(inst->headPosition, 0.0f);
    EXPECT_EQ(inst->headDirection, 1.0f);
    EXPECT_EQ(inst->speedScale, 1.0f);
    EXPECT_EQ(inst->volume, 1.0f);
    EXPECT_FALSE(inst->paused);
    EXPECT_FALSE(inst->finished);
    EXPECT_EQ(inst->sequenceIndex, -1);
    EXPECT_EQ(inst->elementID, -1);

    auto* node = Keep(new TrackEvalNode);
    EXPECT_EQ(node->scalex, 1.0f);
    EXPECT_EQ(node->scaley, 1.0f);
    for (int i = 0; i < 4; ++i) {
        // Multiplying by 1 and adding 0 leave a colour as it is, so a new node has no effect on
        // it.
        EXPECT_EQ(node->colormultiply[i], 1.0f);
        EXPECT_EQ(node->coloradd[i], 0.0f);
    }
    EXPECT_EQ(node->gain, 1.0f);
    EXPECT_EQ(node->pitch, 1.0f);
    EXPECT_EQ(node->imagespeed, 1.0f);
    // Differs from 0, the head position at which a new instance starts.
    EXPECT_EQ(node->lastEvalPosition, -1.0f);

    auto* seq = Keep(new CSequence);
    // 0 is also a valid table index, so the index alone does not tell whether a sequence is
    // registered.
    EXPECT_EQ(seq->sequenceIndex, 0);  // until registered
    EXPECT_EQ(seq->playbackSpeed, 30.0f);
    EXPECT_EQ(seq->volume, 1.0f);
    EXPECT_EQ(seq->loopmode, 0);
    // Both event stores come with the constructor, so keyframes can be added to a new sequence
    // right away.
    EXPECT_NE(seq->messageEventKeyframes, nullptr);
    EXPECT_NE(seq->momentKeyframes, nullptr);

    auto* audio = Keep(new CAudioTrackKey);
    EXPECT_EQ(audio->soundIndex, -1);
    EXPECT_EQ(audio->emitterIndex, -1);
    EXPECT_EQ(audio->playbackMode, 0);
    auto* colour = Keep(new CColorTrackKey);
    // All four bytes are 0xFF.
    EXPECT_EQ(colour->colour, 0xFFFFFFFFu);
    EXPECT_EQ(colour->Curve(), nullptr);
    // The image index starts at 0, where the sprite, object and sequence references around it
    // start at -1.
    EXPECT_EQ(Keep(new CSpriteFramesTrackKey)->imageIndex, 0);
    EXPECT_EQ(Keep(new CGraphicTrackKey)->spriteIndex, -1);
    EXPECT_EQ(Keep(new CInstanceTrackKey)->objectIndex, -1);
    EXPECT_EQ(Keep(new CSequenceTrackKey)->sequence, -1);
    EXPECT_EQ(Keep(new CMomentEventKey)->GetPropertyRefByName("event")->val, -1.0);
}

TEST_F(SequenceTables, TrackIdsAndHeadInsertion) {
    // The counter may already have moved, so the ids are checked relative to it.
    const int32_t firstId = g_NextTrackId;
    auto* seq = SequenceManager::CreateSequence();
    CSequenceBaseTrack* a = Sequence_NewTrack(kTrackGraphic);
    CSequenceBaseTrack* b = Sequence_NewTrack(kTrackGroup);
    CSequenceBaseTrack* c = Sequence_NewTrack(kTrackReal);
    EXPECT_EQ(a->trackId, firstId);
    // Ids follow creation, before a track belongs to a sequence.
    EXPECT_EQ(c->trackId, firstId + 2);
    EXPECT_EQ(TrackIdMap_Find(b->trackId), b);
    // Each track goes in front of the last, so adding a, b, c gives the list c, b, a, with a still
    // at the tail.
    for (CSequenceBaseTrack* t : {a, b, c}) seq->AddTrack(t);
    EXPECT_EQ(seq->firstTrack, c);
    EXPECT_EQ(c->nextTrack, b);
    EXPECT_EQ(b->nextTrack, a);
    EXPECT_EQ(a->prevTrack, b);
    EXPECT_EQ(seq->lastTrack, a);
    // The same for children.
    CSequenceBaseTrack* group = Sequence_NewTrack(kTrackGroup);
    seq->AddTrack(group);
    CSequenceBaseTrack* x = Sequence_NewTrack(kTrackBool);
    CSequenceBaseTrack* y = Sequence_NewTrack(kTrackBool);
    group->AddChild(x);
    group->AddChild(y);
    EXPECT_EQ(group->firstChild, y);
    EXPECT_EQ(group->lastChild, x);
    EXPECT_EQ(x->parentTrack, group);
    // 12 lies inside the range of track types but has no model, so the result must be checked for
    // null even there.
    EXPECT_EQ(Sequence_NewTrack(12), nullptr);
    EXPECT_EQ(Sequence_NewTrack(0), nullptr);
}

// ---- keyframes ----

TEST_F(SequenceTables, AddKeyframeKeepsFramesInOrder) {
    auto* store = Keep(new CKeyFrameStore<CGraphicTrackKey>);
    const int32_t before = g_SequenceChangeCounter;
    std::vector<int32_t> capacities;
    // The order covers three insertions: into an empty store, before the first keyframe, and
    // between two.
    for (float f : {10.0f, 0.0f, 5.0f}) {
        // A new map for each keyframe, because a successful AddKeyframe empties it.
        KeyChannelMap map;
        KeyChannelMap_Set(map, 0, new CGraphicTrackKey);
        ASSERT_TRUE(store->AddKeyframe(f, 1, false, false, map));
        EXPECT_TRUE(map.empty());  // taken over
        capacities.push_back(store->capacity);
    }
    // The capacity doubles when it is full. The third keyframe does not fit in 2, so it grows to
    // 4.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4}));
    auto frames = [&] {
        std::vector<float> out;
        for (int32_t i = 0; i < store->count; ++i) out.push_back(store->keyframes[i]->frame);
        return out;
    };
    EXPECT_EQ(frames(), (std::vector<float>{0, 5, 10}));
    EXPECT_GT(store->changeIndex, store->keyframes[2]->changeIndex);
    EXPECT_GE(store->keyframes[0]->changeIndex, before);

    // An equal frame is refused and changes nothing; the caller keeps its map.
    auto* key = Keep(new CGraphicTrackKey);
    KeyChannelMap map;
    KeyChannelMap_Set(map, 0, key);
    const int32_t storeIndex = store->changeIndex;
    // The length and both flags differ from the stored keyframe; the equal frame is enough to
    // refuse it.
    EXPECT_FALSE(store->AddKeyframe(5.0f, 2, true, true, map));
    EXPECT_EQ(store->count, 3);
    // A refusal must not look like a change to those who watch the store's index.
    EXPECT_EQ(store->changeIndex, storeIndex);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(frames(), (std::vector<float>{0, 5, 10}));
    // Removes the entry only: the map holds plain pointers, so the key itself is untouched.
    map.clear();
    KeyChannelMap_Set(map, 0, new CGraphicTrackKey);
    // Frames are compared exactly, with no tolerance, so a gap of 0.0001 makes a separate
    // keyframe.
    EXPECT_TRUE(store->AddKeyframe(5.0001f, 1, false, false, map));
    EXPECT_EQ(frames(), (std::vector<float>{0, 5, 5.0001f, 10}));
    EXPECT_EQ(store->GetNumKeyframes(), 4);
}

TEST_F(SequenceTables, AChannelHoldsOneKey) {
    KeyChannelMap map;
    auto* a = Keep(new CBoolTrackKey);
    auto* b = Keep(new CBoolTrackKey);
    auto* c = Keep(new CBoolTrackKey);
    KeyChannelMap_Set(map, 2, a);
    KeyChannelMap_Set(map, 5, b);
    // Channel 2 already has a key, so it is replaced in place, and the map does not grow to three
    // entries.
    KeyChannelMap_Set(map, 2, c);
    ASSERT_EQ(map.size(), 2u);
    // The subscript is a position and not a channel: position 0 holds channel 2, position 1 holds
    // channel 5.
    EXPECT_EQ(map[0].second, c);
    EXPECT_EQ(map[1].second, b);
}

// ---- tables ----

TEST_F(SequenceTables, SlotsAreReusedLowestFirst) {
    std::vector<int32_t> capacities;
    CSequence* made[3];
    for (CSequence*& s : made) {
        s = SequenceManager::CreateSequence();
        capacities.push_back(g_SequenceManager.sequenceCapacity);
    }
    EXPECT_EQ(made[0]->sequenceIndex, 0);
    EXPECT_EQ(made[1]->sequenceIndex, 1);
    EXPECT_EQ(made[2]->sequenceIndex, 2);
    // The table doubles like a keyframe store: the third sequence does not fit in 2 slots, so
    // there are 4 and one stays free.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4}));
    // Leaves a gap at index 1 while 0 and 2 stay where they are. Sequences are not moved, so
    // indices held elsewhere remain valid.
    SequenceManager::RemoveSequence(made[1]);
    EXPECT_EQ(g_SequenceManager.sequenceCount, 2);
    EXPECT_EQ(SequenceManager::GetSequence(1), nullptr);
    EXPECT_FALSE(SequenceManager::ContainsSequence(made[1]));
    SequenceManager::RemoveSequence(made[1]);  // no longer held: nothing
    EXPECT_EQ(g_SequenceManager.sequenceCount, 2);
    // Slot 3 is free as well, but the gap at 1 is lower and is filled first. An index can
    // therefore come to mean a different sequence after a removal.
    EXPECT_EQ(SequenceManager::CreateSequence()->sequenceIndex, 1);
    EXPECT_EQ(SequenceManager::GetSequence(4), nullptr);  // the capacity
    EXPECT_EQ(SequenceManager::GetSequence(3), nullptr);  // never filled
    EXPECT_EQ(SequenceManager::GetSequence(-1), nullptr);

    // Instances and curves by the same rule.
    CSequenceInstance* i0 = SequenceManager::NewInstance();
    CSequenceInstance* i1 = SequenceManager::NewInstance();
    EXPECT_EQ(i1->instanceId, 1);
    SequenceManager::DestroyInstance(i0);
    EXPECT_EQ(SequenceManager::GetInstance(0), nullptr);
    // The second instance still holds 1, so the freed 0 is the lowest slot.
    EXPECT_EQ(SequenceManager::NewInstance()->instanceId, 0);
    CAnimCurve* c0 = AnimCurveManager::CreateCurve();
    AnimCurveManager::CreateCurve();
    AnimCurveManager::Remove(c0);
    EXPECT_FALSE(AnimCurve_Exists(0));
    EXPECT_EQ(AnimCurveManager::CreateCurve()->curveIndex, 0);
    EXPECT_EQ(AnimCurveManager::GetCurve(g_AnimCurveManager.capacity), nullptr);
}

TEST_F(SequenceTables, NamesAreFoundCaseSensitivelyLowestFirst) {
    // The expected indices for a lookup by name, with -1 for no match. The null row matters
    // because slot 0 has a null name: null does not match null.
    struct Row {
        const char* name;
        int32_t sequence;
        int32_t curve;
    } rows[] = {{"walk", 1, 1}, {"Walk", 3, 3}, {"WALK", -1, -1}, {"", -1, -1}, {nullptr, -1, -1}};
    // The names land in slots 0 to 4 in this order. "walk" is in 1 and 4, and the lookup has to
    // return 1.
    for (const char* n : {static_cast<const char*>(nullptr), "walk", "run", "Walk", "walk"}) {
        // The setter works on the address of a name field, so the same function serves sequences
        // and curves.
        Sequence_SetName(&SequenceManager::CreateSequence()->name, n);
        Sequence_SetName(&AnimCurveManager::CreateCurve()->name, n);
    }
    for (const Row& r : rows) {
        EXPECT_EQ(Sequence_Find(r.name), r.sequence) << (r.name ? r.name : "null");
        EXPECT_EQ(AnimCurve_Find(r.name), r.curve) << (r.name ? r.name : "null");
    }
    EXPECT_STREQ(Sequence_GetName(2), "run");
    EXPECT_STREQ(AnimCurve_GetName(3), "Walk");
    // Only five curves exist, and an index without a curve gives null instead of a name.
    EXPECT_EQ(AnimCurve_GetName(9), nullptr);
    EXPECT_EQ(SequenceManager::FindSequence("walk"), SequenceManager::GetSequence(1));
}

TEST_F(SequenceTables, PathHash) {
    auto* track = Keep(new CSequenceGroupTrack);
    TrackPath one{{track}};
    // Only the low 32 bits of the address enter the hash, so it can differ from one run to the
    // next.
    const auto a = uint32_t(reinterpret_cast<uintptr_t>(track));
    // The shifts add up to 31, not 32, so this is not a rotation and must not be replaced by one.
    EXPECT_EQ(TrackPath_Hash(one), (a << 24) | (a >> 7));
    TrackPath two{{track, track}};
    // The second position shifts by 23 and 8 instead of 24 and 7. Because the shifts depend on the
    // position, the same track twice does not cancel itself out in the XOR.
    EXPECT_EQ(TrackPath_Hash(two), ((a << 24) | (a >> 7)) ^ ((a << 23) | (a >> 8)));
    // A separately built path with the same track is equal, so the contents count and not the path
    // object.
    EXPECT_TRUE(TrackPath_Equals(one, TrackPath{{track}}));
    EXPECT_FALSE(TrackPath_Equals(one, two));
    EXPECT_EQ(TrackPath_Hash(TrackPath{}), 0u);
}

TEST_F(SequenceTables, EmbeddedCurvesAreFoundByIndex) {
    auto* track = Keep(new CSequenceRealTrack);
    CAnimCurve* registered = AnimCurveManager::CreateCurve();
    // Not registered, so its index is -1, while the registered curve has a table index.
    auto* loose = Keep(new CAnimCurve);
    track->AddEmbeddedCurve(loose);
    track->AddEmbeddedCurve(registered);
    EXPECT_EQ(track->FindEmbeddedCurve(registered->curveIndex), registered);
    // -1 is compared like other indices and finds the unregistered curve, so a caller must not
    // pass -1 expecting null.
    EXPECT_EQ(track->FindEmbeddedCurve(-1), loose);
    EXPECT_EQ(track->FindEmbeddedCurve(7), nullptr);
}

}  // namespace
