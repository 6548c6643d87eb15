// What a sequence instance brings into the world: the room instances of its instance tracks (made
// by the creation walk, replaced through overrides), the audio emitters of its audio tracks, pausing
// and resuming them, and their end with the sequence instance. Real instances with recorded
// events, real voices and emitters on a manual null audio device.
#include "SequenceWorld.h"

namespace {

using namespace seqtest;

// ---- the creation walks ----

TEST_F(SequenceWorld, InstanceTracksMakeOneInstancePerKeyPath) {
    CSequence* seq = NewSequence();
    auto* track = Track<CSequenceInstanceTrack>(kTrackInstance);
    seq->AddTrack(track);
    InstanceKeyframe(track, 0, {object, other});
    InstanceKeyframe(track, 10, {object, -1, other});  // a key of object -1 makes nothing
    CSequenceInstance* inst = SequenceManager::NewInstance();
    inst->sequenceIndex = seq->sequenceIndex;
    FirstUpdate(inst);
    ASSERT_EQ(inst->createdInstances.size(), 4u);
    EXPECT_EQ(LiveCount(object), 2);
    EXPECT_EQ(LiveCount(other), 2);
    for (size_t i = 0; i < 4; ++i) {
        const auto& [path, entry] = inst->createdInstances[i];
        // sequence, track, keyframe, key
        ASSERT_EQ(path.items.size(), 4u);
        EXPECT_EQ(path.items[0], seq);
        EXPECT_EQ(path.items[1], track);
        EXPECT_EQ(path.items[3], entry.key);
        EXPECT_TRUE(entry.owned);
        EXPECT_EQ(entry.objectIndex, -1);
        CInstance* made = Find(entry.instanceId);
        ASSERT_NE(made, nullptr);
        // In the sequence before its create event ran, at depth 0 at the origin.
        EXPECT_TRUE(made->m_instFlags & INSTFLAG_CREATED_BY_SEQUENCE);
        EXPECT_EQ(made->m_pSequenceInstance, inst);
        EXPECT_EQ(made->m_depth, 0.0f);
        EXPECT_EQ(made->m_x, 0.0f);
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(inst->createdInstances[j].first == path);
    }
    EXPECT_EQ(Runs(kEventCreate), 4);
    EXPECT_EQ(TrackPathStack_Count(), 0);
    // A second walk finds every path made.
    FirstUpdate(inst);
    EXPECT_EQ(inst->createdInstances.size(), 4u);
    EXPECT_EQ(Runs(kEventCreate), 4);
}

TEST_F(SequenceWorld, NestedSequencesClipMasksAndEmittersAreWalked) {
    // outer: a sequence track naming `inner` from two keyframes, and a clip mask whose mask and
    // subject lists hold an instance track and an audio track.
    CSequence* inner = NewSequence();
    auto* innerInstances = Track<CSequenceInstanceTrack>(kTrackInstance);
    auto* innerAudio = Track<CSequenceAudioTrack>(kTrackAudio);
    inner->AddTrack(innerInstances);
    inner->AddTrack(innerAudio);
    InstanceKeyframe(innerInstances, 0, {object});
    AudioKeyframe(innerAudio, 0, {0, -1});  // a key of sound -1 gets no emitter
    CSequence* outer = NewSequence();
    auto* nest = Track<CSequenceSequenceTrack>(kTrackSequence);
    SequenceKeyframe(nest, 0, inner->sequenceIndex);
    SequenceKeyframe(nest, 20, inner->sequenceIndex);
    SequenceKeyframe(nest, 30, outer->sequenceIndex);  // the sequence itself: not entered again
    auto* clip = Track<CSequenceClipMaskTrack>(kTrackClipMask);
    auto* mask = Track<CSequenceBaseTrack>(kTrackClipMaskMask);
    auto* subject = Track<CSequenceBaseTrack>(kTrackClipMaskSubject);
    clip->SetMaskTrack(mask);
    clip->SetSubjectTrack(subject);
    auto* masked = Track<CSequenceInstanceTrack>(kTrackInstance);
    auto* subjectAudio = Track<CSequenceAudioTrack>(kTrackAudio);
    mask->AddChild(masked);
    subject->AddChild(subjectAudio);
    InstanceKeyframe(masked, 0, {other});
    AudioKeyframe(subjectAudio, 0, {0});
    outer->AddTrack(clip);
    outer->AddTrack(nest);
    CSequenceInstance* inst = SequenceManager::NewInstance();
    inst->sequenceIndex = outer->sequenceIndex;
    FirstUpdate(inst);
    // The nested sequence twice (two paths), the masked track once.
    EXPECT_EQ(LiveCount(object), 2);
    EXPECT_EQ(LiveCount(other), 1);
    ASSERT_EQ(inst->createdInstances.size(), 3u);
    const TrackPath& nested = inst->createdInstances[0].first;
    ASSERT_EQ(nested.items.size(), 8u);  // outer, nest, keyframe, key, inner, track, keyframe, key
    EXPECT_EQ(nested.items[4], inner);
    EXPECT_FALSE(inst->createdInstances[0].first == inst->createdInstances[1].first);
    // Emitters: the nested one twice, the subject's once; all exist.
    ASSERT_EQ(inst->audioEmitters.size(), 3u);
    for (const auto& e : inst->audioEmitters) {
        EXPECT_TRUE(Audio_EmitterExists(e.second.emitterId));
        EXPECT_EQ(e.second.voiceId, -1);
        EXPECT_EQ(e.second.direction, 1);
    }
    // A second emitter walk makes none.
    CSequence* seq = outer;
    TrackPathStack_Push(seq);
    inst->CreateAudioEmitters(seq->firstTrack);
    TrackPathStack_Pop();
    EXPECT_EQ(inst->audioEmitters.size(), 3u);
    EXPECT_EQ(TrackPathStack_Count(), 0);
}

// A clip mask's parts are walked once each however they are given (children, properties, both),
// and a mask that holds its own clip mask is not entered again (the walk used to recurse without
// end).
TEST_F(SequenceWorld, AClipMasksPartsAreWalkedOnceHoweverTheyAreGiven) {
    const struct Case {
        const char* name;
        bool children, properties, holdsClip;
        int32_t masked, subjects;  // instances made by the mask's and the subject's tracks
    } cases[] = {
        {"children", true, false, false, 1, 1},
        {"properties", false, true, false, 1, 1},
        {"both", true, true, false, 1, 1},
        // The mask's one child is its clip mask (a track has one place in one list). That inner
        // clip mask does not enter the mask again, but it has the subject: a second path, as the
        // evaluation gives it a second node.
        {"a mask holding its clip mask", false, true, true, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSequence* seq = NewSequence();
        auto* clip = Track<CSequenceClipMaskTrack>(kTrackClipMask);
        auto* mask = Track<CSequenceBaseTrack>(kTrackClipMaskMask);
        auto* subject = Track<CSequenceBaseTrack>(kTrackClipMaskSubject);
        auto* masked = Track<CSequenceInstanceTrack>(kTrackInstance);
        auto* subjectInstances = Track<CSequenceInstanceTrack>(kTrackInstance);
        InstanceKeyframe(masked, 0, {object});
        InstanceKeyframe(subjectInstances, 0, {other});
        if (c.holdsClip) mask->AddChild(clip);
        else mask->AddChild(masked);
        subject->AddChild(subjectInstances);
        if (c.children) {
            clip->AddChild(subject);
            clip->AddChild(mask);
        }
        if (c.properties) {
            clip->SetMaskTrack(mask);
            clip->SetSubjectTrack(subject);
        }
        seq->AddTrack(clip);
        CSequenceInstance* inst = SequenceManager::NewInstance();
        inst->sequenceIndex = seq->sequenceIndex;
        const int32_t objects = LiveCount(object), others = LiveCount(other);
        FirstUpdate(inst);
        EXPECT_EQ(LiveCount(object) - objects, c.masked);
        EXPECT_EQ(LiveCount(other) - others, c.subjects);
        EXPECT_EQ(inst->createdInstances.size(), size_t(c.masked + c.subjects));
        EXPECT_EQ(TrackPathStack_Count(), 0);
    }
}

TEST_F(SequenceWorld, FailedCreationsLeaveNoEntry) {
    CSequenceInstance* inst = Playing({4242});
    CSequence* seq = SequenceManager::GetSequence(inst->sequenceIndex);
    TrackPathStack_Push(seq);
    const std::string raised = RaisedMessage([&] { inst->CreateTrackInstances(seq->firstTrack, -1, -1, -1); });
    EXPECT_NE(raised.find("Creating instance for non-existing object: 4242"), std::string::npos) << raised;
    EXPECT_TRUE(inst->createdInstances.empty());
    EXPECT_EQ(TrackPathStack_Count(), 1);  // as the walk found it, though an error left it
    TrackPathStack_Pop();
    // A layer that does not exist.
    CSequenceInstance* onLayer = Playing({object});
    FirstUpdate(onLayer, 777);
    EXPECT_TRUE(onLayer->createdInstances.empty());
    EXPECT_TRUE(console.Has("Specified layer does not exist\n"));
    // An existing layer takes the instance.
    CLayer* layer = Layer_Create(&m_room, 12, "actors");
    FirstUpdate(onLayer, layer->m_id);
    ASSERT_EQ(onLayer->createdInstances.size(), 1u);
    EXPECT_EQ(Find(onLayer->createdInstances[0].second.instanceId)->m_layerId, layer->m_id);
}

TEST_F(SequenceWorld, AWalkStopsOnceItsInstanceLeftTheTable) {
    CSequenceInstance* inst = Playing({object, object, object});
    const int32_t id = inst->instanceId;
    s_action = [&](CInstance*) {
        if (Event_CurrentType() == kEventCreate && SequenceManager::GetInstance(id))
            SequenceManager::DestroyInstance(SequenceManager::GetInstance(id));
    };
    FirstUpdate(inst);
    s_action = nullptr;
    // The first made instance is destroyed with it; no other is made.
    EXPECT_EQ(Runs(kEventCreate), 1);
    EXPECT_EQ(LiveCount(object), 0);
    EXPECT_EQ(SequenceManager::GetInstance(id), nullptr);
    EXPECT_EQ(TrackPathStack_Count(), 0);
}

// ---- overrides ----

TEST_F(SequenceWorld, OverridesReplaceTheInstancesOfMatchingKeys) {
    const int32_t third = AddObject({{kEventCreate, 0}, {kEventDestroy, 0}});
    CInstance* given = Command_InstanceCreateDepth(other, 0, 0, 0, nullptr);  // an id above 9999
    ASSERT_NE(given, nullptr);
    struct Case {
        const char* what;
        bool afterFirstUpdate;
        int32_t overrideObject, replacement;
        // per key (objects `object`, `other`): the entry's object index, whether an instance of
        // that object lives for the key, the owned flag
        int32_t wantObject[2];
        int32_t wantLiveObject[2];
        bool wantOwned[2];
    };
    const Case cases[] = {
        {"-3 before: every key records", false, -3, third, {third, third}, {third, third}, {true, true}},
        {"one object after: at once", true, object, third, {third, -1}, {-1, other}, {true, true}},
        {"9999 is an object index", true, -3, 9999, {9999, 9999}, {-1, -1}, {true, true}},
        {"10000 is an instance id", true, other, 10000, {-1, -1}, {object, -1}, {true, false}},
        {"-1 leaves the key empty", false, object, -1, {-1, -1}, {-1, other}, {true, true}},
        {"an unused object changes nothing", true, 4242, third, {-1, -1}, {object, other}, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSequenceInstance* inst = Playing({object, other});
        if (c.afterFirstUpdate) FirstUpdate(inst);
        std::vector<int32_t> before;
        for (int32_t o : {object, other}) before.push_back(c.afterFirstUpdate ? EntryOf(inst, o).instanceId : -1);
        Override(inst, c.overrideObject, c.replacement);
        if (!c.afterFirstUpdate) FirstUpdate(inst);
        ASSERT_EQ(inst->createdInstances.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            const CreatedInstanceEntry& e = EntryOf(inst, k == 0 ? object : other);
            SCOPED_TRACE(k);
            EXPECT_EQ(e.objectIndex, c.wantObject[k]);
            EXPECT_EQ(e.owned, c.wantOwned[k]);
            CInstance* bound = e.instanceId >= 0 ? Find(e.instanceId) : nullptr;
            if (c.wantLiveObject[k] == -1) {
                EXPECT_TRUE(!bound || !bound->IsLive() || (c.replacement >= 10000 && bound == given));
            } else {
                ASSERT_NE(bound, nullptr);
                EXPECT_TRUE(bound->IsLive());
                EXPECT_EQ(bound->m_objectIndex, c.wantLiveObject[k]);
            }
        }
        // What the override replaced after the first update is destroyed at once, if owned.
        if (c.afterFirstUpdate)
            for (size_t k = 0; k < 2; ++k) {
                CInstance* old = Find(before[k]);
                const bool replaced = c.overrideObject == -3 || c.overrideObject == (k == 0 ? object : other);
                EXPECT_EQ(old && old->IsLive(), !replaced);
            }
        SequenceManager::DestroyInstance(inst);
    }
    // A given instance is never destroyed by the sequence instance.
    EXPECT_TRUE(given->IsLive());
    // 10000: it is bound to the key.
    CSequenceInstance* inst = Playing({object});
    Override(inst, -3, given->m_id);
    FirstUpdate(inst);
    ASSERT_EQ(inst->createdInstances.size(), 1u);
    EXPECT_EQ(inst->createdInstances[0].second.instanceId, given->m_id);
    SequenceManager::DestroyInstance(inst);
    EXPECT_TRUE(given->IsLive());
}

// ---- pausing, releasing, destroying ----

TEST_F(SequenceWorld, PauseAndPlayTouchVoicesOnceAndReleaseTheDrivenInstances) {
    CSequence* seq = nullptr;
    CSequenceInstance* inst = Playing({object}, &seq);
    auto* audio = Track<CSequenceAudioTrack>(kTrackAudio);
    AudioKeyframe(audio, 0, {0});
    seq->AddTrack(audio);
    FirstUpdate(inst);
    ASSERT_EQ(inst->audioEmitters.size(), 1u);
    AudioEmitterEntry& e = inst->audioEmitters[0].second;
    e.voiceId = Audio_PlaySound(e.emitterId, 0, 1, 1);
    ASSERT_TRUE(Audio_IsPlaying(e.voiceId));
    CInstance* driven = Find(inst->createdInstances[0].second.instanceId);

    inst->Pause();
    EXPECT_TRUE(inst->paused);
    EXPECT_TRUE(Audio_IsPaused(e.voiceId));
    EXPECT_FALSE(driven->m_instFlags & INSTFLAG_CREATED_BY_SEQUENCE);
    EXPECT_EQ(driven->m_pSequenceInstance, nullptr);
    // A second pause does nothing: a voice resumed meanwhile plays on.
    Audio_ResumeSound(e.voiceId);
    inst->Pause();
    EXPECT_FALSE(Audio_IsPaused(e.voiceId));
    Audio_PauseSound(e.voiceId);
    inst->Play();
    EXPECT_FALSE(inst->paused);
    EXPECT_FALSE(Audio_IsPaused(e.voiceId));
    // Play when not paused does nothing: a voice paused meanwhile stays paused.
    Audio_PauseSound(e.voiceId);
    inst->Play();
    EXPECT_TRUE(Audio_IsPaused(e.voiceId));
    Audio_ResumeSound(e.voiceId);
    // Marking again binds the driven instance.
    inst->SetInstancesInSequence(true);
    EXPECT_TRUE(driven->m_instFlags & INSTFLAG_CREATED_BY_SEQUENCE);
    EXPECT_EQ(driven->m_pSequenceInstance, inst);

    // StopAudio stops the voice and keeps the emitter; ReleaseAudio frees it.
    const int32_t voice = e.voiceId;
    inst->StopAudio();
    EXPECT_EQ(e.voiceId, -1);
    Audio_Tick();
    EXPECT_FALSE(Audio_IsPlaying(voice));
    const int32_t emitter = e.emitterId;
    EXPECT_TRUE(Audio_EmitterExists(emitter));
    inst->ReleaseAudio();
    EXPECT_TRUE(inst->audioEmitters.empty());
    EXPECT_FALSE(Audio_EmitterExists(emitter));
}

TEST_F(SequenceWorld, DestroyInstanceEndsWhatItOwnsOnce) {
    CSequence* seq = nullptr;
    CSequenceInstance* inst = Playing({object, other}, &seq);
    auto* audio = Track<CSequenceAudioTrack>(kTrackAudio);
    AudioKeyframe(audio, 0, {0});
    seq->AddTrack(audio);
    FirstUpdate(inst);
    // The second key's instance is handed over: not owned.
    inst->createdInstances[1].second.owned = false;
    CInstance* owned = Find(inst->createdInstances[0].second.instanceId);
    CInstance* kept = Find(inst->createdInstances[1].second.instanceId);
    AudioEmitterEntry& e = inst->audioEmitters[0].second;
    const int32_t emitter = e.emitterId;
    const int32_t voice = e.voiceId = Audio_PlaySound(emitter, 0, 1, 1);
    ASSERT_TRUE(Audio_IsPlaying(voice));

    // The owned instance's destroy event destroys the sequence instance again.
    int32_t reentered = 0;
    s_action = [&](CInstance* self) {
        if (Event_CurrentType() != kEventDestroy || self != owned) return;
        ++reentered;
        SequenceManager::DestroyInstance(inst);
    };
    const int32_t count = g_SequenceManager.instanceCount;
    const int32_t id = inst->instanceId;
    SequenceManager::DestroyInstance(inst);
    s_action = nullptr;
    EXPECT_EQ(reentered, 1);
    EXPECT_EQ(g_SequenceManager.instanceCount, count - 1);
    EXPECT_EQ(SequenceManager::GetInstance(id), nullptr);
    // Owned: destroy and clean-up ran once, dead. The other: alive, unlinked, no events.
    EXPECT_FALSE(owned->IsLive());
    EXPECT_EQ(Runs(kEventDestroy, owned), 1);
    EXPECT_EQ(Runs(kEventCleanUp, owned), 1);
    EXPECT_TRUE(kept->IsLive());
    EXPECT_EQ(Runs(kEventDestroy, kept), 0);
    EXPECT_FALSE(kept->m_instFlags & INSTFLAG_CREATED_BY_SEQUENCE);
    EXPECT_EQ(kept->m_pSequenceInstance, nullptr);
    // The emitter is freed and its voice stopped.
    EXPECT_FALSE(Audio_EmitterExists(emitter));
    Audio_Tick();
    EXPECT_FALSE(Audio_IsPlaying(voice));
    // Once more from outside: nothing.
    SequenceManager::DestroyInstance(inst);
    EXPECT_EQ(g_SequenceManager.instanceCount, count - 1);
}

}  // namespace
