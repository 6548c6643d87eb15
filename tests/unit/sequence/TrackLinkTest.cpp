// Track tags, link chains and the keyframes reached through them, and the image of a
// sprite-frames track at a time.
#include <gtest/gtest.h>

#include <vector>

#include "SequenceFixture.h"
#include "sequence/ParameterTracks.h"

namespace {

using seqtest::SequenceTables;

class TrackLinks : public SequenceTables {
protected:
    template <class T>
    T* Track() {
        return Keep(new T);
    }
    static void Link(CSequenceBaseTrack* from, int32_t id) { from->SetTag(new TagLink(id)); }
    template <class Key, class Track>
    static Key* AddKey(Track* track, float frame, float length, bool stretch = false) {
        auto* key = new Key;
        KeyChannelMap map;
        KeyChannelMap_Set(map, 0, key);
        EXPECT_TRUE(track->keyframeStore->AddKeyframe(frame, length, stretch, false, map));
        return key;
    }
};

TEST_F(TrackLinks, TagsChangeOnlyWhenTheStateChanges) {
    auto* track = Track<CSequenceGroupTrack>();
    EXPECT_TRUE(track->IsEnabled());
    EXPECT_TRUE(track->IsVisible());
    track->SetEnabled(true);
    track->SetVisible(true);
    EXPECT_EQ(track->tags, nullptr);  // nothing to change: no tag map made

    track->SetEnabled(false);
    track->SetEnabled(false);
    ASSERT_NE(track->tags, nullptr);
    EXPECT_EQ(track->tags->size(), 1u);
    EXPECT_FALSE(track->IsEnabled());
    EXPECT_TRUE(track->IsVisible());
    track->SetVisible(false);
    EXPECT_FALSE(track->IsVisible());
    EXPECT_EQ(track->tags->size(), 2u);

    track->SetEnabled(true);
    EXPECT_TRUE(track->IsEnabled());
    EXPECT_FALSE(track->IsVisible());
    EXPECT_EQ(track->tags->size(), 1u);
}

TEST_F(TrackLinks, ALinkResolvesOnceItsTrackExists) {
    auto* own = Track<CSequenceRealTrack>();
    AddKey<CRealTrackKey>(own, 0, 1);
    const int32_t laterId = g_NextTrackId;
    Link(own, laterId);
    EXPECT_EQ(own->GetLinkedTrack(), nullptr);
    EXPECT_EQ(own->ResolveKeyframeStore(), own->keyframeStore);
    EXPECT_EQ(own->GetNumKeyframes(), 1);

    auto* target = Track<CSequenceRealTrack>();
    ASSERT_EQ(target->trackId, laterId);
    AddKey<CRealTrackKey>(target, 0, 1)->value = 4;
    AddKey<CRealTrackKey>(target, 5, 1)->value = 9;
    EXPECT_EQ(own->GetLinkedTrack(), target);
    EXPECT_EQ(own->ResolveKeyframeStore(), target->keyframeStore);
    EXPECT_EQ(own->GetNumKeyframes(), 2);  // counted at the chain's end
    float value = 0;
    ASSERT_TRUE(GetLinkedValue(own, 0, 6, 10, &value));
    EXPECT_EQ(value, 9.0f);
    // A chain ending at a track without a store.
    auto* group = Track<CSequenceGroupTrack>();
    Link(target, group->trackId);
    EXPECT_EQ(own->ResolveKeyframeStore(), nullptr);
    EXPECT_EQ(own->GetNumKeyframes(), 0);
    EXPECT_FALSE(GetLinkedValue(own, 0, 6, 10, &value));
}

TEST_F(TrackLinks, EveryChainWalkStopsAtATrackItPassed) {
    std::vector<CSequenceBaseTrack*> t;
    for (int i = 0; i < 12; ++i) t.push_back(Track<CSequenceRealTrack>());
    struct Case {
        std::vector<int> links;  // track i links to links[i] (-1: no link)
        int from;
        int end;
    };
    const Case cases[] = {
        {{0}, 0, 0},                 // itself
        {{1, 0}, 0, 1},              // A -> B -> A
        {{1, 2, 1}, 0, 2},           // A -> B -> C -> B
        {{1, 2, -1}, 0, 2},          // a plain chain
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 3}, 0, 11},  // longer than the walk's inline list
    };
    for (const Case& c : cases) {
        for (CSequenceBaseTrack* track : t) track->RemoveTag(0);
        for (size_t i = 0; i < c.links.size(); ++i)
            if (c.links[i] >= 0) Link(t[i], t[size_t(c.links[i])]->trackId);
        EXPECT_EQ(t[size_t(c.from)]->LinkChainEnd(), t[size_t(c.end)]) << c.end;
        EXPECT_EQ(t[size_t(c.from)]->ResolveKeyframeStore(), t[size_t(c.end)]->GetKeyframeStore());
    }
}

TEST_F(TrackLinks, SpriteFramesImageAtATime) {
    struct Case {
        float t;
        float image;
    };
    // Keyframes at 0, 1, 2 showing images 0, 1, 2, each of length 1.
    auto* plain = Track<CSequenceSpriteFramesTrack>();
    for (int i = 0; i < 3; ++i) AddKey<CSpriteFramesTrackKey>(plain, float(i), 1)->imageIndex = i;
    const Case plainCases[] = {{0, 0}, {1.5f, 1.5f}, {2.5f, 2.5f}, {3, -1}, {-0.5f, -1}};
    for (const Case& c : plainCases) EXPECT_FLOAT_EQ(plain->GetFrameAt(c.t), c.image) << c.t;

    // Stretched keyframes at 0, 10, 20, 30 (images 3, 5, 7, 9); the last of length 0 counts as 1,
    // of length 4 runs a quarter image a frame.
    for (float lastLength : {0.0f, 4.0f}) {
        auto* stretched = Track<CSequenceSpriteFramesTrack>();
        for (int i = 0; i < 4; ++i)
            AddKey<CSpriteFramesTrackKey>(stretched, 10.0f * i, i == 3 ? lastLength : 2.0f, true)->imageIndex = 3 + 2 * i;
        const float per = lastLength == 0 ? 1.0f : lastLength;
        EXPECT_FLOAT_EQ(stretched->GetFrameAt(35), 9 + 5 / per);
        EXPECT_FLOAT_EQ(stretched->GetFrameAt(15), 5 + 0.5f * 2);  // towards the next image over 10 frames
        EXPECT_FLOAT_EQ(stretched->GetFrameAt(1000), 9 + 970 / per);
    }

    // A keyframe without a key shows the next keyframe's image; no keyframes: -1.
    auto* gap = Track<CSequenceSpriteFramesTrack>();
    KeyChannelMap none;
    ASSERT_TRUE(gap->keyframeStore->AddKeyframe(0, 2, false, false, none));
    AddKey<CSpriteFramesTrackKey>(gap, 2, 2)->imageIndex = 6;
    EXPECT_FLOAT_EQ(gap->GetFrameAt(1), 6.0f);
    EXPECT_FLOAT_EQ(Track<CSequenceSpriteFramesTrack>()->GetFrameAt(0), -1.0f);
}

TEST_F(TrackLinks, AKeyframesFirstKeyIsItsLowestChannel) {
    auto* keyframe = Keep(new Keyframe<CRealTrackKey>);
    EXPECT_EQ(keyframe->GetFirstKey(), nullptr);
    auto* two = new CRealTrackKey;
    auto* one = new CRealTrackKey;
    KeyChannelMap_Set(keyframe->channels, 2, two);
    KeyChannelMap_Set(keyframe->channels, 1, one);
    EXPECT_EQ(keyframe->GetFirstKey(), one);
    Keep(one);
    Keep(two);
}

}  // namespace
