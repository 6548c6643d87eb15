// What the collector keeps of sequence objects, what their release unregisters, and the weak links
// (prevTrack, a clip mask's mask and subject) that a freed target leaves cleared.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "SequenceFixture.h"
#include "runtime/GCThread.h"

namespace {

using seqtest::SequenceTables;
using seqtest::Watch;

struct SequenceCollector : SequenceTables {
    // A sequence that no table holds (made through the table, then removed from it).
    CSequence* LooseSequence() {
        CSequence* s = SequenceManager::CreateSequence();
        SequenceManager::RemoveSequence(s);
        return s;
    }
};

// Only track T of a list is reachable: those after it live, those before it go.
TEST_F(SequenceCollector, TracksAfterAReachableTrackLiveThoseBeforeItGo) {
    CSequence* seq = LooseSequence();
    CSequenceBaseTrack* t[5];
    for (auto*& track : t) {
        track = Sequence_NewTrack(kTrackGroup);
        seq->AddTrack(track);  // list: t4 t3 t2 t1 t0
    }
    Watch seqWatch(seq);
    std::vector<Watch> watches;
    for (auto* track : t) watches.emplace_back(track);
    Keep(t[2]);
    GCCollectAll();
    EXPECT_FALSE(seqWatch.Alive());
    const bool want[5] = {true, true, true, false, false};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(watches[i].Alive(), want[i]) << "track " << i;
    EXPECT_EQ(t[2]->prevTrack, nullptr);  // the weak link to a freed track is cleared
    EXPECT_EQ(t[2]->nextTrack, t[1]);
    EXPECT_EQ(TrackIdMap_Find(t[2]->trackId), t[2]);
}

TEST_F(SequenceCollector, AKeyframeKeepsItsKeysButNotAReplacedOne) {
    auto* store = Keep(new CKeyFrameStore<CBoolTrackKey>);
    CBoolTrackKey* keys[4];
    for (auto*& k : keys) k = new CBoolTrackKey;
    KeyChannelMap map;
    KeyChannelMap_Set(map, 0, keys[0]);
    KeyChannelMap_Set(map, 1, keys[1]);
    KeyChannelMap_Set(map, 2, keys[2]);
    KeyChannelMap_Set(map, 0, keys[3]);  // replaces keys[0]
    ASSERT_TRUE(store->AddKeyframe(0, 1, false, false, map));
    std::vector<Watch> w;
    for (auto* k : keys) w.emplace_back(k);
    GCCollectAll();
    EXPECT_FALSE(w[0].Alive());
    EXPECT_TRUE(w[1].Alive());
    EXPECT_TRUE(w[2].Alive());
    EXPECT_TRUE(w[3].Alive());
}

TEST_F(SequenceCollector, CurveKeysMarkTheirTableCurveAndTheirEmbeddedCurve) {
    struct Row {
        const char* what;
        int32_t curveIndex;  // -2: the table curve's
    } rows[] = {{"index -1", -1}, {"index beyond the table", 1000}, {"a table curve", -2}};
    for (const Row& r : rows) {
        CAnimCurve* table = AnimCurveManager::CreateCurve();
        auto* key = Keep(new CRealTrackKey);
        auto* embedded = new CAnimCurve;
        key->curveIsEmbedded = true;
        key->curve = embedded;
        key->curveIndex = r.curveIndex == -2 ? table->curveIndex : r.curveIndex;
        auto* stray = new CAnimCurve;
        Watch e(embedded), s(stray), tw(table);
        // The table curve lives through the table; dropped from it, only a key naming it keeps it.
        AnimCurveManager::Remove(table);
        GCCollectAll();
        EXPECT_TRUE(e.Alive()) << r.what;
        EXPECT_FALSE(s.Alive()) << r.what;
        EXPECT_FALSE(tw.Alive()) << r.what;  // out of the table: the index names nothing now
        Unkeep(key);
    }
    // While in the table the curve at the key's index is marked by the key.
    CAnimCurve* table = AnimCurveManager::CreateCurve();
    auto* key = Keep(new CColorTrackKey);
    key->curveIndex = table->curveIndex;
    EXPECT_EQ(key->Curve(), table);
}

TEST_F(SequenceCollector, ALinkedClipMaskKeepsNeitherMaskNorSubject) {
    for (bool linked : {false, true}) {
        auto* clip = Keep(new CSequenceClipMaskTrack);
        auto* mask = new CSequenceClipMask_MaskTrack;
        auto* subject = new CSequenceClipMask_SubjectTrack;
        auto* target = Keep(new CSequenceGroupTrack);
        clip->SetMaskTrack(mask);
        clip->SetSubjectTrack(subject);
        if (linked) clip->SetTag(new TagLink(target->trackId));
        Watch m(mask), s(subject);
        GCCollectAll();
        EXPECT_EQ(m.Alive(), !linked) << linked;
        EXPECT_EQ(s.Alive(), !linked) << linked;
        // A freed part leaves no pointer behind.
        EXPECT_EQ(clip->maskTrack, linked ? nullptr : mask);
        EXPECT_EQ(clip->subjectTrack, linked ? nullptr : subject);
        EXPECT_EQ(clip->GetLinkedTrack(), linked ? target : nullptr);
    }
}

TEST_F(SequenceCollector, ReleasingATrackEmptiesItsCurveSlotAndIdEntry) {
    for (bool thread : {false, true}) {
        if (thread) {
            GCStartThread();
            GCStep(0);
            ASSERT_TRUE(g_GC.threadInUse);
        }
        auto* track = new CSequenceRealTrack;
        CAnimCurve* curve = AnimCurveManager::CreateCurve();
        track->AddEmbeddedCurve(curve);
        const int32_t index = curve->curveIndex, id = track->trackId;
        EXPECT_EQ(TrackIdMap_Find(id), track);
        Watch tw(track), cw(curve);
        GCCollectAll();
        EXPECT_FALSE(tw.Alive()) << thread;
        EXPECT_EQ(AnimCurveManager::GetCurve(index), nullptr) << thread;
        EXPECT_FALSE(AnimCurve_Exists(index));
        EXPECT_EQ(TrackIdMap_Find(id), nullptr);
        GCCollectAll();  // the curve, out of the keep-alive container, goes next
        EXPECT_FALSE(cw.Alive()) << thread;
    }
}

// Random graphs of sequences, tracks, stores, keys and curves, dropped in random order and
// collected again and again, with and without the collector thread: every table entry names a live
// object and nothing survives that nothing holds (checked by the sanitizers in their builds).
TEST_F(SequenceCollector, RandomGraphsCollectCleanly) {
    std::mt19937 rng(131);
    for (bool thread : {false, true}) {
        if (thread) {
            GCStartThread();
            GCStep(0);
        }
        for (int round = 0; round < 30; ++round) {
            std::vector<CSequenceBaseTrack*> tracks;
            std::vector<CSequence*> seqs;
            for (int s = 0; s < 3; ++s) seqs.push_back(SequenceManager::CreateSequence());
            for (int i = 0; i < 24; ++i) {
                static const int32_t kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14};
                CSequenceBaseTrack* t = Sequence_NewTrack(kTypes[rng() % 13]);
                const uint32_t where = rng() % 4;
                if (where == 0 || tracks.empty()) seqs[rng() % seqs.size()]->AddTrack(t);
                else if (where == 1) tracks[rng() % tracks.size()]->AddChild(t);
                else if (where == 2) Keep(t);
                if (rng() % 3 == 0) t->AddEmbeddedCurve(AnimCurveManager::CreateCurve());
                if (rng() % 4 == 0 && !tracks.empty()) t->SetTag(new TagLink(tracks[rng() % tracks.size()]->trackId));
                if (t->type == kTrackClipMask && tracks.size() > 1) {
                    auto* clip = static_cast<CSequenceClipMaskTrack*>(t);
                    clip->SetMaskTrack(tracks[rng() % tracks.size()]);
                    clip->SetSubjectTrack(tracks[rng() % tracks.size()]);
                }
                if (t->type == kTrackReal) {
                    auto* real = static_cast<CSequenceRealTrack*>(t);
                    KeyChannelMap map;
                    auto* key = new CRealTrackKey;
                    key->curveIndex = int32_t(rng() % 8);
                    KeyChannelMap_Set(map, 0, key);
                    real->keyframeStore->AddKeyframe(float(rng() % 4), 1, false, false, map);
                }
                tracks.push_back(t);
            }
            // Drop the holds in random order, collecting in between.
            for (CSequence* s : seqs)
                if (rng() % 2) SequenceManager::RemoveSequence(s);
            GCCollectAll();
            for (int i = 0; i < 8; ++i) AnimCurveManager::Remove(AnimCurveManager::GetCurve(int32_t(rng() % 8)));
            while (!kept.empty()) {
                Unkeep(kept[rng() % kept.size()]);
                if (rng() % 3 == 0) GCCollectAll();
            }
            Sequence_FreeAll();
            GCCollectAll();
            GCCollectAll();
            EXPECT_EQ(TrackIdMap_Count(), 0) << round << " " << thread;
        }
    }
}

// With the collector off, removing a sequence or curve (as sequence_destroy and animcurve_destroy
// do) empties its slot but keeps it and what it holds: a script may still hold the struct and read
// it, as it can with the collector on.
TEST_F(SequenceCollector, WithTheCollectorOffARemovedSequenceOrCurveStaysReadable) {
    GCSetHeadless(true);
    CSequence* seq = SequenceManager::CreateSequence();
    seq->length = 12;
    CSequenceBaseTrack* track = Sequence_NewTrack(kTrackGroup);
    seq->AddTrack(track);
    CAnimCurve* curve = AnimCurveManager::CreateCurve();
    const int32_t slot = seq->sequenceIndex, curveSlot = curve->curveIndex;
    Watch s(seq), m(seq->messageEventKeyframes), mo(seq->momentKeyframes), t(track), c(curve);
    SequenceManager::RemoveSequence(seq);
    AnimCurveManager::Remove(curve);
    EXPECT_EQ(SequenceManager::GetSequence(slot), nullptr);
    EXPECT_EQ(AnimCurveManager::GetCurve(curveSlot), nullptr);
    ASSERT_TRUE(s.Alive());
    EXPECT_TRUE(m.Alive());
    EXPECT_TRUE(mo.Alive());
    EXPECT_TRUE(c.Alive());
    EXPECT_EQ(seq->length, 12);
    EXPECT_EQ(seq->firstTrack, track);
    EXPECT_TRUE(t.Alive());
    EXPECT_EQ(TrackIdMap_Find(track->trackId), track);
    // The freed slots are taken again by new ones; the removed objects stay apart from them.
    CSequence* next = SequenceManager::CreateSequence();
    EXPECT_EQ(next->sequenceIndex, slot);
    SequenceManager::RemoveSequence(next);
    delete seq;
    delete next;
    delete curve;
    // A deleted track takes its store, its children and its id entry with it.
    CSequenceBaseTrack* child = Sequence_NewTrack(kTrackBool);
    track->AddChild(child);
    CSequenceBaseTrack* real = Sequence_NewTrack(kTrackReal);
    track->AddChild(real);
    const int32_t childId = child->trackId;
    Watch childStore(child->GetKeyframeStore()), realStore(real->GetKeyframeStore());
    delete track;
    EXPECT_EQ(TrackIdMap_Find(childId), nullptr);
    EXPECT_FALSE(childStore.Alive());
    EXPECT_FALSE(realStore.Alive());
    GCSetHeadless(false);
}

}  // namespace
