// The "SEQN" chunk read from files built by gamepack: every track model with its keys, the record
// rules (message and moment keys near the length, event keyframe lengths, list order, tags,
// children, keyframe data after them, colour keys with and without a curve, a linked track's
// keyframes), the lookups by index and name, and damage: every count, offset, string and run is
// checked, and a failure names the chunk and the sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/ChunkFinder.h"
#include "SequenceFixture.h"
#include "gamepack/Description.h"
#include "gamepack/Error.h"
#include "sequence/SequenceLoad.h"
#include "vm/DataReader.h"

namespace {

using seqtest::SequenceTables;

// The tests turn a text description into a data file image, run the loader on its SEQN chunk and
// compare the resulting sequences, tracks and keys with the text. Load does the building and
// loading and returns the loader's error text, so a test compares it with "" before it looks at
// anything. Seq, List and Key then walk from the global sequence table through the linked track
// lists down to single keys. The tables outlive a load, so tests that load more than once call
// Sequence_FreeAll in between. The field damage test overwrites words in copies of the built image
// and passes those to the loader directly.
class SequenceLoad : public SequenceTables {
protected:
    // Builds the description (a "strings" line is added) and hands its SEQN chunk to the loader;
    // the loader's complaint, or "".
    std::string Load(const std::string& description) {
        // Tracks take their ids from this counter as they are made. A leftover value would shift
        // them away from the ids that label links are written with, and from the 0 to 12 that
        // EveryTrackModelRoundTrips expects.
        g_NextTrackId = 0;  // the file's link ids count from a fresh start
        // The "strings" line is appended directly, so a description has to end with a newline or
        // its last word would run into it.
        image = gamepack::BuildFromDescription(description + "strings\n", ".").bytes;
        try {
            // EXPECT_TRUE is needed because ASSERT_TRUE returns without a value and would not
            // compile in a function returning a string. A false result is recorded as a test
            // failure, yet Load still returns "".
            EXPECT_TRUE(SEQN_Load(DataReader(image.data(), image.size(), FindChunk(image, "SEQN"))));
        } catch (const DataFileError& error) {
            // Only the loader's own error type becomes a return value; another exception leaves
            // Load and fails the test by itself.
            return error.message;
        }
        return "";
    }
    static CSequence* Seq(int32_t i) { return SequenceManager::GetSequence(i); }
    // The tracks of a list from its head.
    static std::vector<CSequenceBaseTrack*> List(CSequenceBaseTrack* head) {
        // Follows nextTrack only, so children are not included; pass firstChild to list those. A
        // null head gives an empty vector.
        std::vector<CSequenceBaseTrack*> out;
        for (CSequenceBaseTrack* t = head; t; t = t->nextTrack) out.push_back(t);
        return out;
    }
    // The key on one channel of one keyframe, or null when the track has no store, the keyframe is
    // not there or the channel has no entry. The cast is unchecked, so K must be the key class
    // that this kind of track stores. Both numbers default to 0, the usual case in these tests.
    template <class K>
    static K* Key(CSequenceBaseTrack* track, int32_t keyframe = 0, int32_t channel = 0) {
        IKeyframeStore* store = track->GetKeyframeStore();
        const KeyframeBase* k = store ? store->KeyframeAt(keyframe) : nullptr;
        if (!k) return nullptr;
        for (const auto& entry : k->channels)
            if (entry.first == channel) return static_cast<K*>(entry.second);
        return nullptr;
    }
    // Kept after Load returns so that DamagedFieldsAreRefused can find the chunk in it and make
    // damaged copies. The next Load replaces it, so offsets taken from it hold only until then.
    std::vector<uint8_t> image;
};

TEST_F(SequenceLoad, EveryTrackModelRoundTrips) {
    // One track of each model, each with settings that differ from the others so that a mix-up
    // shows. The three mask models and the group have no keyframe lines, and the bool track has
    // two keyframes where the others have one.
    ASSERT_EQ(Load("sequences\n"
                   "  sequence \"all\" length 30 loop 2 speed 12.5 speedtype 0 origin 3 -4 volume 0.5\n"
                   "  track GraphicTrack \"g\" subtype 1 traits 2 creation 1\n"
                   "    keyframe 1\n      channel 0 7\n  endtrack\n"
                   "  track AudioTrack \"a\"\n    keyframe 1\n      channel 0 4 5 6\n  endtrack\n"
                   "  track RealTrack \"r\" subtype 14\n    interpolation 1\n    keyframe 1\n      channel 2 1.5 curve 3\n  endtrack\n"
                   "  track ColourTrack \"c\"\n    keyframe 1\n      channel 0 0x80402010\n  endtrack\n"
                   "  track BoolTrack \"b\"\n    keyframe 1\n      channel 0 0x100\n    keyframe 2\n      channel 0 0x101\n  endtrack\n"
                   "  track StringTrack \"s\"\n    keyframe 1\n      channel 0 \"text\"\n  endtrack\n"
                   "  track SequenceTrack \"q\"\n    keyframe 1\n      channel 0 9\n  endtrack\n"
                   "  track ClipMaskTrack \"m\"\n  endtrack\n"
                   "  track ClipMask_Mask \"mm\"\n  endtrack\n"
                   "  track ClipMask_Subject \"ms\"\n  endtrack\n"
                   "  track GroupTrack \"gr\"\n  endtrack\n"
                   "  track SpriteFramesTrack \"f\"\n    keyframe 1\n      channel 0 11\n  endtrack\n"
                   "  track InstanceTrack \"i\"\n    keyframe 1\n      channel 0 13\n  endtrack\n"
                   "end\n"),
              "");
    CSequence* s = Seq(0);
    // Stops the test here if the load made nothing, because the lines below dereference the
    // pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "all");
    EXPECT_EQ(s->loopmode, 2);
    EXPECT_EQ(s->playbackSpeed, 12.5f);
    EXPECT_EQ(s->playbackSpeedType, 0);
    EXPECT_EQ(s->length, 30.0f);
    EXPECT_EQ(s->xorigin, 3.0f);
    EXPECT_EQ(s->yorigin, -4.0f);
    EXPECT_EQ(s->volume, 0.5f);
    EXPECT_TRUE(s->fromGameData);
    // The list runs from the track read last.
    const std::vector<CSequenceBaseTrack*> tracks = List(s->firstTrack);
    // Written in reverse of the description, since each track read is put at the head of the list.
    // The store column tells whether the model has a keyframe store at all, which is different
    // from having an empty one.
    const struct {
        const char* name;
        int32_t type;
        bool store;
    } want[] = {{"i", 14, true},  {"f", 13, true},  {"gr", 11, false}, {"ms", 10, false}, {"mm", 9, false},
                {"m", 8, false},  {"q", 7, true},   {"s", 6, true},    {"b", 5, true},     {"c", 4, true},
                {"r", 3, true},   {"a", 2, true},   {"g", 1, true}};
    // Guards the loop and the fixed positions used further down: a shorter list would make
    // tracks[12] read past the end.
    ASSERT_EQ(tracks.size(), std::size(want));
    for (size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_STREQ(tracks[i]->name, want[i].name);
        EXPECT_EQ(tracks[i]->type, want[i].type) << want[i].name;
        EXPECT_EQ(tracks[i]->GetKeyframeStore() != nullptr, want[i].store) << want[i].name;
        if (want[i].store) {
            // The bool track, type 5, is the one with two keyframes.
            EXPECT_EQ(tracks[i]->GetNumKeyframes(), want[i].type == 5 ? 2 : 1) << want[i].name;
        }
    }
    // The tail is the track read first, "g".
    EXPECT_EQ(s->lastTrack, tracks.back());
    // With 13 tracks in reverse order, position 12 is the first in the description, and position 0
    // is the last, "i".
    CSequenceBaseTrack* g = tracks[12];
    EXPECT_EQ(g->subType, 1);
    EXPECT_EQ(g->traits, 2);
    EXPECT_TRUE(g->creationOnly);
    EXPECT_EQ(Key<CGraphicTrackKey>(g)->spriteIndex, 7);
    const auto* audio = Key<CAudioTrackKey>(tracks[11]);
    EXPECT_EQ(audio->soundIndex, 4);
    EXPECT_EQ(audio->emitterIndex, 5);
    EXPECT_EQ(audio->playbackMode, 6);
    auto* real = static_cast<CSequenceRealTrack*>(tracks[10]);
    EXPECT_EQ(real->subType, 14);
    EXPECT_EQ(real->interpolation, 1);
    // The key was written on channel 2, so the default channel 0 would find nothing here.
    const auto* r = Key<CRealTrackKey>(real, 0, 2);
    EXPECT_EQ(r->channel, 2);
    EXPECT_EQ(r->value, 1.5f);
    // The index is stored as read: the description defines no curve 3, and the load still
    // succeeds.
    EXPECT_EQ(r->curveIndex, 3);
    EXPECT_FALSE(r->curveIsEmbedded);
    EXPECT_EQ(Key<CColorTrackKey>(tracks[9])->colour, 0x80402010u);
    // Only the low byte of a bool entry counts.
    EXPECT_FALSE(Key<CBoolTrackKey>(tracks[8], 0)->value);
    // The entry 0x101 has low byte 1, while the 0x100 before it has low byte 0. Both are nonzero
    // as whole words, so a plain nonzero test would have made both true.
    EXPECT_TRUE(Key<CBoolTrackKey>(tracks[8], 1)->value);
    EXPECT_STREQ(Key<CStringTrackKey>(tracks[7])->value, "text");
    EXPECT_EQ(Key<CSequenceTrackKey>(tracks[6])->sequence, 9);
    EXPECT_EQ(Key<CSpriteFramesTrackKey>(tracks[1])->imageIndex, 11);
    EXPECT_EQ(Key<CInstanceTrackKey>(tracks[0])->objectIndex, 13);
    // Ids in the order the tracks were made, each in the id map.
    for (size_t i = 0; i < tracks.size(); ++i) {
        // Turns a list position back into reading order: "i" at position 0 gets 13 - 1 - 0 = 12,
        // and "g" at position 12 gets 0.
        EXPECT_EQ(tracks[i]->trackId, int32_t(tracks.size() - 1 - i));
        EXPECT_EQ(TrackIdMap_Find(tracks[i]->trackId), tracks[i]);
    }
}

TEST_F(SequenceLoad, EventKeyframesSnapToTheLengthAndHaveNoLength) {
    // The length is 60. Frames 59.9999 and 59.99995 are close enough to become 60, while 59.9997
    // is about 0.0003 away and stays. Frame 70 lies past the end and is kept. The last message, at
    // 60 exactly, meets the first one after its move and is refused as a duplicate.
    ASSERT_EQ(Load("sequences\n"
                   "  sequence \"s\" length 60\n"
                   "  message 59.9999 length 5\n    channel 3 \"first\"\n    channel 3 \"later\" null\n"
                   "  message 59.9997\n    channel 0 \"a\"\n"
                   "  message 70\n"
                   "  message 60\n    channel 0 \"same frame as the first: dropped\"\n"
                   "  moment 59.99995 length 5\n    channel 0 \"scr\" word 77\n"
                   "  track AudioTrack \"a\"\n    keyframe 59.9999 length 5\n      channel 0 1 2 3\n  endtrack\n"
                   "end\n"),
              "");
    const IKeyframeStore* messages = Seq(0)->messageEventKeyframes;
    // Four message records give three keyframes. They were read as 60, 59.9997, 70 and are stored
    // in rising order.
    ASSERT_EQ(messages->count, 3);
    EXPECT_EQ(messages->keyframes[0]->frame, 59.9997f);
    EXPECT_EQ(messages->keyframes[1]->frame, 60.0f);
    EXPECT_EQ(messages->keyframes[2]->frame, 70.0f);
    // The first message asks for length 5 in its record, and that value is discarded for event
    // keyframes.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(messages->keyframes[i]->length, 0.0f);
    // Two entries of channel 3: the later one.
    const KeyframeBase* snapped = messages->keyframes[1];
    // ASSERT, because channels[0] is read next.
    ASSERT_EQ(snapped->channels.size(), 1u);
    const auto* key = static_cast<const CMessageEventKey*>(snapped->channels[0].second);
    EXPECT_EQ(key->channel, 3);
    // The later entry has two texts, the second of them null. The null keeps its place in the list
    // instead of shortening it.
    ASSERT_EQ(key->eventCount, 2);
    EXPECT_STREQ(key->events[0], "later");
    EXPECT_EQ(key->events[1], nullptr);
    const IKeyframeStore* moments = Seq(0)->momentKeyframes;
    ASSERT_EQ(moments->count, 1);
    EXPECT_EQ(moments->keyframes[0]->frame, 60.0f);
    EXPECT_EQ(moments->keyframes[0]->length, 0.0f);
    EXPECT_STREQ(static_cast<const CMomentEventKey*>(moments->keyframes[0]->channels[0].second)->functionName, "scr");
    // Track keyframes keep what the record says.
    const KeyframeBase* audio = Seq(0)->firstTrack->GetKeyframeStore()->KeyframeAt(0);
    // The same 59.9999 that moved to 60 as a message stays put here, and so does the length of 5.
    EXPECT_EQ(audio->frame, 59.9999f);
    EXPECT_EQ(audio->length, 5.0f);
}

TEST_F(SequenceLoad, TagsChildrenAndKeyframeDataFollowTheRecordLayout) {
    // Each part of the group has a variable size: tags of one or two words, then children, one of
    // them with data of its own. A wrong step in any of them would shift the reading of "after",
    // which is why that track is checked in full.
    ASSERT_EQ(Load("sequences\n"
                   "  sequence \"s\" pad 2\n"
                   "  track GroupTrack \"grp\"\n"
                   "    tag 7\n    tag 0 41\n    tag 1\n    tag 2\n"
                   "    track GroupTrack \"c1\"\n    endtrack\n"
                   "    track RealTrack \"c2\"\n      interpolation 1\n    endtrack\n"
                   "  endtrack\n"
                   "  track RealTrack \"after\"\n"
                   "    keyframe 0 disabled 1\n      channel 0 1\n"
                   "    keyframe 4 stretch 9\n      channel 0 2\n      channel 3 5\n      channel 3 6\n"
                   "  endtrack\n"
                   "end\n"),
              "");
    const std::vector<CSequenceBaseTrack*> top = List(Seq(0)->firstTrack);
    // Both tracks must be there before top[1] is used; "grp" was read first and so comes second.
    ASSERT_EQ(top.size(), 2u);
    CSequenceBaseTrack* grp = top[1];
    // Kind 7 took one word and added nothing; kind 0 took two.
    ASSERT_NE(grp->tags, nullptr);
    // The record has four tags and three are stored: kinds 0, 1 and 2.
    EXPECT_EQ(grp->tags->size(), 3u);
    auto* link = static_cast<TagLink*>(grp->GetTag(0));
    ASSERT_NE(link, nullptr);
    // No track here has id 41. The link keeps the number as written.
    EXPECT_EQ(link->linkedTrackId, 41);
    EXPECT_FALSE(grp->IsVisible());
    EXPECT_FALSE(grp->IsEnabled());
    // The group ends after its children: the next top-level track reads whole.
    const std::vector<CSequenceBaseTrack*> children = List(grp->firstChild);
    ASSERT_EQ(children.size(), 2u);
    // Children are put at the head like top-level tracks, so "c2", read second, comes first.
    EXPECT_STREQ(children[0]->name, "c2");
    EXPECT_STREQ(children[1]->name, "c1");
    EXPECT_EQ(grp->lastChild, children[1]);
    EXPECT_EQ(children[0]->parentTrack, grp);
    // A keyframe count of 0 still reads the interpolation.
    EXPECT_EQ(static_cast<CSequenceParameterTrack*>(children[0])->interpolation, 1);
    EXPECT_EQ(children[0]->GetNumKeyframes(), 0);
    CSequenceBaseTrack* after = top[0];
    EXPECT_STREQ(after->name, "after");
    ASSERT_EQ(after->GetNumKeyframes(), 2);
    const IKeyframeStore* store = after->GetKeyframeStore();
    // The two keyframes carry one flag each, so swapped flags would fail two of these four checks
    // in each direction.
    EXPECT_TRUE(store->keyframes[0]->disabled);
    EXPECT_FALSE(store->keyframes[0]->stretch);
    EXPECT_FALSE(store->keyframes[1]->disabled);
    // The record holds 9, which reads as true just as 1 does for the disabled flag.
    EXPECT_TRUE(store->keyframes[1]->stretch);
    EXPECT_EQ(Key<CRealTrackKey>(after, 1)->value, 2.0f);
    // Two entries of channel 3: one key, the later.
    EXPECT_EQ(store->keyframes[1]->channels.size(), 2u);
    EXPECT_EQ(Key<CRealTrackKey>(after, 1, 3)->value, 6.0f);
}

TEST_F(SequenceLoad, CurvesOfTracksAndKeys) {
    // Covers the places a curve can come from: a track resource, a curve stored inside a colour
    // key, and an index into the curve table. The first two resources are of other kinds and must
    // be stepped over without making a curve.
    ASSERT_EQ(Load("sequences\n"
                   "  sequence \"s\"\n"
                   "  track ColourTrack \"c\"\n"
                   "    resource \"Other\"\n    resource null\n"
                   "    resource curve\n      cchannel \"own\" type 2 iterations 5\n      cpoint 0 1 2 3 4 5\n"
                   "    keyframe 0\n"
                   "      channel 0 0x11\n"
                   "      channel 1 0x22 embedded\n        cchannel unnamed\n        cpoint 0 0\n        cpoint 1 0.5\n"
                   "      channel 2 0x33 curve 4\n"
                   "  endtrack\n"
                   "  track StringTrack \"s\"\n    keyframe 0\n      channel 0 null\n  endtrack\n"
                   "end\n"),
              "");
    // The colour track was read first, so it is at the tail, and the string track is at the head.
    CSequenceBaseTrack* colour = Seq(0)->lastTrack;
    // Only the "QVAnimCurve" resource made a curve, in the curve table.
    ASSERT_EQ(colour->embeddedCurves.size(), 1u);
    CAnimCurve* own = colour->embeddedCurves[0];
    // A track's own curve is registered in the table, so its index leads back to the same object.
    EXPECT_EQ(AnimCurveManager::GetCurve(own->curveIndex), own);
    ASSERT_EQ(own->channels.size(), 1u);
    EXPECT_STREQ(own->channels[0]->name, "own");
    EXPECT_EQ(own->channels[0]->curveType, 2);
    EXPECT_EQ(own->channels[0]->iterations, 5);
    ASSERT_EQ(own->channels[0]->points.size(), 1u);
    const CCurvePoint* p = own->channels[0]->points[0];
    // The point was written as 0 1 2 3 4 5. The value is the second number and handleOutY the
    // sixth, so these two checks cover an early and the last field of the point.
    EXPECT_EQ(p->value, 1.0f);
    EXPECT_EQ(p->handleOutY, 5.0f);
    // Flag 0: the next entry follows the 16 bytes; flag 1: it follows the curve.
    const auto* plain = Key<CColorTrackKey>(colour, 0, 0);
    EXPECT_EQ(plain->colour, 0x11u);
    EXPECT_EQ(plain->curve, nullptr);
    const auto* curved = Key<CColorTrackKey>(colour, 0, 1);
    EXPECT_TRUE(curved->curveIsEmbedded);
    ASSERT_NE(curved->curve, nullptr);
    EXPECT_EQ(curved->curve->curveIndex, -1);  // not in the table
    // Curve() must return the key's own curve here; its index of -1 could not be looked up in the
    // table.
    EXPECT_EQ(curved->Curve(), curved->curve);
    // The curve has points (0, 0) and (1, 0.5), so 0.5 at position 1 shows that the second point
    // was read in full.
    EXPECT_FLOAT_EQ(curved->curve->channels[0]->Evaluate(1.0f), 0.5f);
    const auto* indexed = Key<CColorTrackKey>(colour, 0, 2);
    // This entry comes right after the embedded curve, so a wrong curve size would spoil its
    // colour.
    EXPECT_EQ(indexed->colour, 0x33u);
    EXPECT_EQ(indexed->curveIndex, 4);
    // Counts the track's resource curve alone, not the key's embedded one.
    EXPECT_EQ(g_AnimCurveManager.count, 1);
    // String offset 0: a null value.
    EXPECT_EQ(Key<CStringTrackKey>(Seq(0)->firstTrack)->value, nullptr);
}

TEST_F(SequenceLoad, ALinkedTracksKeyframesLandInTheChainEndsStore) {
    // "start" links to "middle" and "middle" to "end", so a keyframe of "start" passes through two
    // links. The frames 0, 5 and 9 differ because a store refuses a frame it already has.
    ASSERT_EQ(Load("sequences\n"
                   "  sequence \"s\"\n"
                   "  track InstanceTrack \"end\" label \"end\"\n    keyframe 0\n      channel 0 1\n  endtrack\n"
                   "  track InstanceTrack \"middle\" label \"middle\"\n    tag 0 \"end\"\n    keyframe 5\n      channel 0 2\n  endtrack\n"
                   "  track InstanceTrack \"start\"\n    tag 0 \"middle\"\n    keyframe 9\n      channel 0 3\n  endtrack\n"
                   "  track InstanceTrack \"forward\"\n    tag 0 99\n    keyframe 1\n      channel 0 4\n  endtrack\n"
                   "end\n"),
              "");
    const std::vector<CSequenceBaseTrack*> t = List(Seq(0)->firstTrack);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[3]->GetKeyframeStore()->count, 3);  // "end" holds all three
    // The linked tracks still have stores of their own, which stay empty.
    EXPECT_EQ(t[2]->GetKeyframeStore()->count, 0);
    EXPECT_EQ(t[1]->GetKeyframeStore()->count, 0);
    // Position 2 is the highest frame, 9, which came from "start" with object 3.
    EXPECT_EQ(Key<CInstanceTrackKey>(t[3], 2)->objectIndex, 3);
    // A link to an id no track has (yet): the track keeps its own keyframes.
    EXPECT_EQ(t[0]->GetKeyframeStore()->count, 1);
}

TEST_F(SequenceLoad, LookupsByIndexAndName) {
    // The hole takes index 1, so the later sequences get 2 and 3. Two share the name "walk", and
    // one differs from them in case only.
    ASSERT_EQ(Load("sequences\n  sequence \"walk\"\n  hole\n  sequence \"Walk\"\n  sequence \"walk\"\nend\n"), "");
    EXPECT_EQ(Sequence_DataFileCount(), 4);
    // A record offset of 0: the constructor's values at that index.
    CSequence* hole = Seq(1);
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->name, nullptr);
    EXPECT_EQ(hole->length, 0.0f);
    EXPECT_EQ(hole->playbackSpeed, 30.0f);
    EXPECT_EQ(hole->sequenceIndex, 1);
    EXPECT_TRUE(hole->fromGameData);
    EXPECT_EQ(Sequence_Find("walk"), 0);  // the lower index
    EXPECT_EQ(Sequence_Find("Walk"), 2);  // by case
    EXPECT_EQ(Sequence_Find("WALK"), -1);
    EXPECT_STREQ(Sequence_GetName(3), "walk");
    // Done after the name check on index 3, since that index must be empty for the loop below.
    SequenceManager::RemoveSequence(Seq(3));
    // One index below the range, one just past the end of the table, and one inside it whose slot
    // was emptied.
    for (int32_t index : {-1, g_SequenceManager.sequenceCapacity, 3}) {
        EXPECT_FALSE(Sequence_Exists(index)) << index;
        EXPECT_EQ(Sequence_GetName(index), nullptr) << index;
    }
    // The hole has no name but is still an object in the table, so it exists.
    EXPECT_TRUE(Sequence_Exists(1));
}

TEST_F(SequenceLoad, AnEmptyChunkLeavesAnEmptyTable) {
    ASSERT_EQ(Load("sequences\n  sequence \"x\"\nend\n"), "");
    // The first load filled the table, so this makes sure that the zeros below follow a load that
    // had something before it.
    Sequence_FreeAll();
    ASSERT_EQ(Load("sequences\nend\n"), "");
    EXPECT_EQ(Sequence_DataFileCount(), 0);
    EXPECT_EQ(g_SequenceManager.sequenceCount, 0);
    EXPECT_FALSE(Sequence_Exists(0));
}

TEST_F(SequenceLoad, DamageFailsTheLoadNamingTheSequence) {
    std::string deep = "sequences\n  sequence \"deep\"\n";
    // The loop opens kMaxTrackDepth + 1 groups without an "endtrack", so each lies inside the one
    // before and the last is one level too deep.
    for (int i = 0; i <= kMaxTrackDepth; ++i) deep += "  track GroupTrack unnamed\n";
    deep += "end\n";
    // The messages are compared whole. In the third case the hole takes index 0, so the fault is
    // reported for sequence 1. The last two link an audio track to a track with another key type
    // and to a group, which has no keyframe store, and both give the same wording.
    const struct {
        std::string description;
        std::string message;
    } cases[] = {
        {"sequences\n  sequence \"s\"\n  track \"QVWheelTrack\" \"w\"\nend\n",
         "chunk SEQN: sequence 0 (\"s\"): the track model \"QVWheelTrack\" is unknown"},
        {"sequences\n  sequence \"s\"\n  track \"Q\" \"w\"\nend\n", "chunk SEQN: sequence 0 (\"s\"): the track model \"Q\" is unknown"},
        {"sequences\n  hole\n  sequence \"t\"\n  track null \"w\"\nend\n",
         "chunk SEQN: sequence 1 (\"t\"): a track's model name is 0"},
        {deep, "chunk SEQN: sequence 0 (\"deep\"): tracks nest deeper than 64 levels"},
        {"sequences\n  sequence \"s\"\n  track RealTrack \"r\" label \"r\"\n  endtrack\n"
         "  track AudioTrack \"a\"\n    tag 0 \"r\"\n  endtrack\nend\n",
         "chunk SEQN: sequence 0 (\"s\"): a track of type 2 links to a track of type 3, whose keyframes are of another kind"},
        {"sequences\n  sequence \"s\"\n  track GroupTrack \"g\" label \"g\"\n  endtrack\n"
         "  track AudioTrack \"a\"\n    tag 0 \"g\"\n  endtrack\nend\n",
         "chunk SEQN: sequence 0 (\"s\"): a track of type 2 links to a track of type 11, whose keyframes are of another kind"},
    };
    for (const auto& c : cases) {
        // Load restarts the track ids at 0, so tracks left from the previous case would share ids
        // with the new ones, and links are resolved by id.
        Sequence_FreeAll();
        EXPECT_EQ(Load(c.description), c.message);
    }
}

// Counts, offsets and strings patched into a good file: each damage is caught where it is read.
TEST_F(SequenceLoad, DamagedFieldsAreRefused) {
    // Kept small because the word positions below depend on its exact layout; a change to this
    // text moves them.
    const std::string good =
        "sequences\n  sequence \"s\"\n"
        "  message 1\n    channel 0 \"m\"\n"
        "  track SpriteFramesTrack \"f\"\n    keyframe 0\n      channel 0 1\n  endtrack\n"
        "end\n";
    ASSERT_EQ(Load(good), "");
    // Taken after Load, which has just replaced the image.
    const ChunkView chunk = FindChunk(image, "SEQN");
    // The word 8 bytes into the chunk body holds the record's offset, counted from the start of
    // the file. That is why it can be added directly to a position in the image.
    const uint32_t record = ReadU32(image.data() + chunk.bodyOffset + 8);
    // First byte past the chunk body.
    const uint32_t end = chunk.bodyOffset + chunk.size;
    // Word positions in the record: 32 message count, 36.. the message keyframe (20 bytes head
    // whose channel count is at 52, then channel, text count, text), 68 the track count, 72 the
    // track (its tag count at 92, its keyframe count after its 32 bytes).
    const struct {
        uint32_t at;
        // Stored as raw bits: 0xFFFFFFFF reads as -1 and 0x80000000 as -2147483648, which
        // exercises the sign checks. The positive counts pass those and have to be stopped by the
        // bytes left in the chunk; even a track count of 3 is too many there.
        uint32_t value;
        std::string message;
    } cases[] = {
        {32, 0xFFFFFFFFu, "sequence 0 (\"s\"): message keyframe count -1 is negative"},
        {32, 1000000, "sequence 0 (\"s\"): message keyframe count 1000000 does not fit in the chunk"},
        {52, 0x7FFFFFFFu, "sequence 0 (\"s\"): channel entry count 2147483647 does not fit in the chunk"},
        {64, 999999, "sequence 0 (\"s\"): a message: a string at offset 999999 lies outside the file"},
        {68, 3, "sequence 0 (\"s\"): track count 3 does not fit in the chunk"},
        {72 + 20, 0x80000000u, "sequence 0 (\"s\"): a track's tag, resource or child count (-2147483648, 0, 0) is negative"},
        {72 + 32, 100000, "sequence 0 (\"s\"): keyframe count 100000 does not fit in the chunk"},
    };
    for (const auto& c : cases) {
        Sequence_FreeAll();
        // A fresh copy each time, so a case sees its own damage and none from the cases before.
        std::vector<uint8_t> damaged = image;
        // memcpy, because the position in the byte vector need not be aligned for a 32-bit write.
        std::memcpy(&damaged[record + c.at], &c.value, 4);
        std::string error;
        try {
            // Called directly, since Load would build a new image. The view of the good chunk
            // still fits, as overwriting a word moves nothing.
            SEQN_Load(DataReader(damaged.data(), damaged.size(), chunk));
        } catch (const DataFileError& e) {
            error = e.message;
        }
        // rfind with position 0 tests for a prefix, so extra text after the message is allowed. If
        // the load succeeds, error stays empty and the check fails.
        EXPECT_EQ(error.rfind("chunk SEQN: " + c.message, 0), 0u) << error;
    }
    // A record offset outside the chunk.
    Sequence_FreeAll();
    std::vector<uint8_t> damaged = image;
    // The record would start inside the chunk, but only 8 of its 36 bytes fit, so testing the
    // start alone would not be enough.
    const uint32_t outside = end - 8;
    std::memcpy(&damaged[chunk.bodyOffset + 8], &outside, 4);
    std::string error;
    try {
        SEQN_Load(DataReader(damaged.data(), damaged.size(), chunk));
    } catch (const DataFileError& e) {
        error = e.message;
    }
    // Unlike the messages above, this one gives just the index, because the record could not be
    // read.
    EXPECT_EQ(error, "chunk SEQN: sequence 0: the sequence record at offset " + std::to_string(outside) +
                         " (36 bytes) lies outside the chunk");
}

}  // namespace
