// The sequences' frame update over a room's sequence elements: heads moved under the speed types
// and loop modes, play-once endings, paused and finished instances re-evaluated when their element
// changes, the element's root transform, the queues filled and drained, and what happens when the
// create events of the first update or a moment's function change or break the pass.
#include <cmath>
#include <string>

#include "../support/SequenceEventRecorder.h"
#include "ds/DS_Map.h"
#include "game/FrameStep.h"
#include "SequenceWorld.h"
#include "platform/Matrix.h"
#include "room/Room_SequenceUpdate.h"
#include "sequence/ParameterTracks.h"
#include "vm/VM_Errors.h"
#include "sprites/Sprite_Main.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"

namespace {

using namespace seqtest;

// The fixture holds one 60-frame sequence, one layer and one element playing that sequence. The
// element belongs to the room, and `inst` is the sequence instance found through the element's
// index. Tests set heads, flags and speeds directly on these objects, call SequenceManagerUpdate
// and read the result back from them.
class SequenceUpdate : public SequenceWorld {
protected:
    void SetUp() override {
        // The base set-up runs first because it frees the existing sequences and prepares the
        // room; a sequence made before it would be lost.
        SequenceWorld::SetUp();
        g_GameClock = FrameTimer{};
        RecordedSequenceEvents().clear();
        seq = NewSequence();
        seq->length = 60;
        layer = Layer_Create(&m_room, 0, "seq");
        element = AddElement(seq);
        inst = SequenceManager::GetInstance(element->m_instanceIndex);
        ASSERT_NE(inst, nullptr);
    }
    void TearDown() override {
        g_GameClock = FrameTimer{};
        // The queues are globals and keep their entries after an update, so they are emptied here
        // to keep one test's entries out of the next.
        g_SequenceMessageQueue.clear();
        g_MomentQueue.clear();
        g_SpriteMessageQueue.clear();
        // The elements are released while the sequences they play still exist; the base tear-down
        // frees the sequences.
        Layer_ReleaseRoomElements(&m_room);
        SequenceWorld::TearDown();
    }
    CLayerSequenceElement* AddElement(CSequence* sequence) {
        CLayerSequenceElement* e = Layer_NewSequenceElement();
        // The sequence index is set before the element joins the layer. Once added, the element
        // has its instance: SetUp looks it up straight afterwards.
        e->m_sequenceIndex = sequence->sequenceIndex;
        Layer_AddElement(&m_room, layer, e, true);
        return e;
    }
    // Type 0 counts the speed in frames per second, type 1 in frames per game step. Loop mode 0
    // plays once, 1 loops and 2 plays back and forth. The values go on the sequence, so all
    // elements playing it share them.
    void Speed(float speed, int32_t type, int32_t loopmode = 1) {
        seq->playbackSpeed = speed;
        seq->playbackSpeedType = type;
        seq->loopmode = loopmode;
    }
    KeyframeBase* Moment(float frame) {
        KeyChannelMap map;
        KeyChannelMap_Set(map, 0, new CMomentEventKey);
        EXPECT_TRUE(seq->momentKeyframes->AddKeyframe(frame, 0, false, false, map));
        // This returns the last keyframe in the store. It is the new one because the tests add
        // their moments in ascending frame order, such as 3 and then 7.
        return seq->momentKeyframes->keyframes[seq->momentKeyframes->count - 1];
    }
    void Message(float frame, const char* text) {
        auto* key = new CMessageEventKey;
        key->eventCount = 1;
        // Two zeroed pointers are allocated for one text, so the slot after the last event stays
        // null.
        key->events = static_cast<char**>(calloc(2, sizeof(char*)));
        key->events[0] = strdup(text);
        KeyChannelMap map;
        KeyChannelMap_Set(map, 0, key);
        EXPECT_TRUE(seq->messageEventKeyframes->AddKeyframe(frame, 0, false, false, map));
    }
    // The moment's function: records "moment" with the instance, or throws a script error.
    static void SetMomentFunction(KeyframeBase* moment, BuiltinHandler fn) {
        RValue* event = moment->GetFirstKey()->GetOrCreatePropertyByName("event");
        // The property's old value is released before the function object overwrites it.
        RValue_Free(event);
        RValue_SetObject(event, NewNativeFunctionObject(fn));
    }
    // g_EventData is recorded with the two instances, so a test can also see which event map was
    // current when the moment ran.
    static void MomentRan(RValue&, CInstance* self, CInstance* other, int, RValue*) {
        RecordedSequenceEvents().push_back({"moment", reinterpret_cast<KQObjectBase*>(self),
                                            reinterpret_cast<KQObjectBase*>(other), g_EventData});
    }
    static void MomentThrows(RValue&, CInstance*, CInstance*, int, RValue*) {
        RValue value = RValue_Undefined();
        // The number 13 marks this exception, so the test that catches it can tell that the thrown
        // value arrived unchanged.
        RValue_SetReal(&value, 13.0);
        throw KQTXLException(value);
    }
    // The track has one key, for the recorded object, on channel 0. With frame 0 and length 60 it
    // covers the whole default sequence, so the first update makes exactly one instance.
    CSequenceInstanceTrack* InstanceTrack(float frame, float length) {
        auto* track = Track<CSequenceInstanceTrack>(kTrackInstance);
        KeyChannelMap map;
        auto* key = new CInstanceTrackKey;
        key->objectIndex = object;
        KeyChannelMap_Set(map, 0, key);
        EXPECT_TRUE(track->keyframeStore->AddKeyframe(frame, length, false, false, map));
        seq->AddTrack(track);
        return track;
    }
    CSequenceAudioTrack* AudioTrack(float frame, float length) {
        auto* track = Track<CSequenceAudioTrack>(kTrackAudio);
        KeyChannelMap map;
        auto* key = new CAudioTrackKey;
        key->soundIndex = 0;
        // Sound 0 is much shorter than the stretches played here. Looping keeps its voice from
        // running out, so a voice that stops was stopped by the sequence.
        key->playbackMode = 0;  // looping
        KeyChannelMap_Set(map, 0, key);
        EXPECT_TRUE(track->keyframeStore->AddKeyframe(frame, length, false, false, map));
        seq->AddTrack(track);
        return track;
    }
    // The instance is looked up by its id on each call, not through a kept pointer. The result is
    // null before the first update has made an instance.
    CInstance* Made() const {
        return inst->createdInstances.empty() ? nullptr : Find(inst->createdInstances[0].second.instanceId);
    }

    CSequence* seq = nullptr;
    CLayer* layer = nullptr;
    CLayerSequenceElement* element = nullptr;
    CSequenceInstance* inst = nullptr;
};

// ---- heads ----

TEST_F(SequenceUpdate, HeadsMoveByTheSpeedUnderEachLoopMode) {
    // The expected state after one update. `evaluated` tells whether the update processed the
    // instance or skipped it.
    struct Frame {
        float head;
        bool wrapped, finished, evaluated;
    };
    // With type 0 the head moves speed divided by the game's rate: 60 / 30 = 2 frames at the fixed
    // rate, and 30 * 20000 / 1000000 = 0.6 at a measured 20 ms frame. With type 1 it moves by
    // speed * direction * scale, so 2 * 1 * -1 takes the head from 10 to 8.
    const struct Case {
        const char* name;
        float speed;
        int32_t type, loopmode;
        float length, start, direction, scale;
        double rate;        // the game clock's fixed rate; 0: measured
        int64_t lastDelta;  // the measured frame's microseconds (0: no frame yet)
        // Looping carries the excess over: 59 + 2 = 61 becomes 61 - 60 = 1. Ping-pong stops on 10
        // for one update, reports the wrap there and goes back to 9 in the next. Play-once stays
        // on the end it reached, and its two flags remain set during the later, skipped updates.
        std::vector<Frame> frames;
    } cases[] = {
        {"30 a second at 30 before any frame", 30, 0, 1, 60, 0, 1, 1, 0, 0, {{1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}}},
        {"60 a second at a fixed 30", 60, 0, 1, 60, 0, 1, 1, 30, 0, {{2, 0, 0, 1}, {4, 0, 0, 1}}},
        {"30 a second at a measured 50", 30, 0, 1, 60, 0, 1, 1, 0, 20000, {{0.6f, 0, 0, 1}, {1.2f, 0, 0, 1}}},
        {"3 a frame", 3, 1, 1, 60, 0, 1, 1, 0, 0, {{3, 0, 0, 1}, {6, 0, 0, 1}}},
        {"negative scale", 2, 1, 1, 60, 10, 1, -1, 0, 0, {{8, 0, 0, 1}, {6, 0, 0, 1}}},
        {"negative direction", 1, 1, 1, 60, 10, -1, 1, 0, 0, {{9, 0, 0, 1}, {8, 0, 0, 1}}},
        {"loop wraps", 2, 1, 1, 60, 57, 1, 1, 0, 0, {{59, 0, 0, 1}, {1, 1, 0, 1}, {3, 0, 0, 1}}},
        {"ping-pong turns", 1, 1, 2, 10, 8, 1, 1, 0, 0, {{9, 0, 0, 1}, {10, 1, 0, 1}, {9, 0, 0, 1}, {8, 0, 0, 1}}},
        {"play once stops", 1, 1, 0, 10, 8, 1, 1, 0, 0, {{9, 0, 0, 1}, {10, 1, 1, 1}, {10, 1, 1, 0}, {10, 1, 1, 0}}},
        {"play once backwards", 1, 1, 0, 10, 1, -1, 1, 0, 0, {{0, 1, 1, 1}, {0, 1, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Speed(c.speed, c.type, c.loopmode);
        seq->length = c.length;
        // The clock is rebuilt for each case, so a fixed rate or measured frame from the previous
        // case cannot decide the speed of this one.
        g_GameClock = FrameTimer{};
        g_GameClock.rate = c.rate;
        g_GameClock.lastDelta = c.lastDelta;
        inst->headPosition = c.start;
        inst->headDirection = c.direction;
        inst->speedScale = c.scale;
        // All cases share one instance, and the play-once case leaves it finished. Without this
        // reset the following case would be skipped.
        inst->finished = inst->paused = false;
        for (size_t f = 0; f < c.frames.size(); ++f) {
            // An evaluated update stores the old head in lastHeadPosition, so the two are equal
            // afterwards. Once play-once has stopped at 10, `before` is 10 while lastHeadPosition
            // is still 9, which shows the skip.
            const float before = inst->headPosition;
            SequenceManagerUpdate();
            EXPECT_NEAR(inst->headPosition, c.frames[f].head, 1e-4f) << "frame " << f;
            EXPECT_EQ(inst->wrappedThisStep, c.frames[f].wrapped) << "frame " << f;
            EXPECT_EQ(inst->finished, c.frames[f].finished) << "frame " << f;
            // A skipped instance keeps the head pair of its last update.
            EXPECT_EQ(inst->lastHeadPosition == before, c.frames[f].evaluated) << "frame " << f;
        }
        // The update pushes sequences on a global path stack while it walks tracks; each push must
        // be matched by a pop.
        EXPECT_EQ(TrackPathStack_Count(), 0);
    }
}

// ---- keyframes met by a head going down ----

std::vector<std::string> s_met;
// The frame is a template argument because nothing passed to the handler says which keyframe
// called it.
template <int Frame>
void MomentAt(RValue&, CInstance*, CInstance*, int, RValue*) {
    s_met.push_back("moment " + std::to_string(Frame));
}
// The sequence's broadcast function: the message's text.
void MessageMet(RValue&, CInstance*, CInstance*, int, RValue*) {
    // While a broadcast runs, g_EventData is the id of the map describing the message. If the map
    // or its entry is missing, "message ?" is recorded, so the comparison fails instead of the
    // lookup crashing.
    CDS_Map* map = DsMap_Get(g_EventData);
    RValue key = RValue_Undefined();
    RValue_SetString(&key, "message");
    auto* entry = map ? map->Find(&key) : nullptr;
    ValueText text;
    if (entry) ValueToString(text, &entry->value);
    s_met.push_back(std::string("message ") + (entry ? text.CStr() : "?"));
    RValue_Free(&key);
}

// Moments and messages of length 0 at frames 3 and 7 of an 8-frame sequence played one frame a
// step: each pass over a keyframe meets it once, in the step that leaves its frame, going down
// as going up. Going down, the step that stops on the keyframe's frame is not that step: a head
// played backwards, wrapping backwards or coming back from a ping-pong bounce would otherwise run
// the moment and raise the message twice.
TEST_F(SequenceUpdate, AHeadGoingDownMeetsEachKeyframeOnceAsItLeavesIt) {
    Speed(1, 1);
    seq->length = 8;
    SetMomentFunction(Moment(3), MomentAt<3>);
    SetMomentFunction(Moment(7), MomentAt<7>);
    Message(3, "3");
    Message(7, "7");
    // With a single playing element each message calls this function once. A second element would
    // receive the broadcast as well and double the entries.
    RValue* broadcast = seq->GetOrCreatePropertyByName("event_broadcast_message");
    RValue_Free(broadcast);
    RValue_SetObject(broadcast, NewNativeFunctionObject(MessageMet));
    // Steps count from 0. Backwards from 8, step 0 goes 8 to 7 and meets nothing, step 1 goes 7 to
    // 6 and meets 7, and step 5 goes 3 to 2 and meets 3. Looping, step 8 goes from 0 to 7 and step
    // 9 leaves 7 again. In ping-pong, step 1 leaves 7 going up to 8, step 3 leaves it going down,
    // step 7 leaves 3 going down, and step 13 leaves it going up.
    const struct Case {
        const char* name;
        int32_t loopmode;
        float start, direction;
        int32_t steps;
        std::vector<std::string> met;  // "step: what it met"
    } cases[] = {
        {"play once backwards from the end",
         0,
         8,
         -1,
         9,
         {"1: message 7, moment 7", "5: message 3, moment 3"}},
        {"loop backwards, wrapping onto 7",
         1,
         8,
         -1,
         16,
         {"1: message 7, moment 7", "5: message 3, moment 3", "9: message 7, moment 7",
          "13: message 3, moment 3"}},
        {"ping-pong: up, bounced at the end, down, bounced at the start, up",
         2,
         6,
         1,
         14,
         {"1: message 7, moment 7", "3: message 7, moment 7", "7: message 3, moment 3",
          "13: message 3, moment 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seq->loopmode = c.loopmode;
        inst->headPosition = c.start;
        inst->headDirection = c.direction;
        inst->finished = inst->paused = false;
        std::vector<std::string> met;
        for (int32_t step = 0; step < c.steps; ++step) {
            // The list is cleared for each step, so a meeting is charged to the step that caused
            // it. Steps that meet nothing add no line. Within a step the message comes before the
            // moment, because messages are raised first.
            s_met.clear();
            SequenceManagerUpdate();
            std::string line;
            for (const std::string& m : s_met) line += (line.empty() ? "" : ", ") + m;
            if (!line.empty()) met.push_back(std::to_string(step) + ": " + line);
        }
        EXPECT_EQ(met, c.met);
    }
}

TEST_F(SequenceUpdate, PlayOnceEndsInTheFrameThatReachesTheEnd) {
    Speed(1, 1, 0);
    seq->length = 10;
    inst->headPosition = 8;
    InstanceTrack(0, 10);
    AudioTrack(8, 2);
    // The moment and the message both sit on frame 10, the sequence's end. A play-once head never
    // leaves that frame, so they have to be met in the step that arrives there.
    Moment(10);
    Message(10, "end");
    SequenceManagerUpdate();  // 8 -> 9
    CInstance* made = Made();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->m_instFlags & INSTFLAG_CREATED_BY_SEQUENCE);
    ASSERT_EQ(inst->audioEmitters.size(), 1u);
    // `audio` is a reference and shows the entry's state after the next update, while `voice`
    // keeps the old id, to check that this very voice was stopped.
    const AudioEmitterEntry& audio = inst->audioEmitters[0].second;
    const int32_t voice = audio.voiceId;
    ASSERT_GE(voice, 0);
    EXPECT_TRUE(g_MomentQueue.empty());

    SequenceManagerUpdate();  // 9 -> 10: the last frame evaluated
    EXPECT_TRUE(inst->finished);
    // The queues still hold what this update raised; a later update empties them. That is why
    // their sizes can be checked after the handlers had their turn.
    EXPECT_EQ(g_MomentQueue.size(), 1u);
    EXPECT_EQ(g_SequenceMessageQueue.size(), 1u);
    EXPECT_EQ(audio.voiceId, -1);
    EXPECT_GE(audio.emitterId, 0);  // the emitter stays
    EXPECT_FALSE(Audio_IsPlaying(voice));
    // Finishing releases the instance without destroying it: the flag and the back pointer go, and
    // the object itself remains readable.
    EXPECT_FALSE(made->m_instFlags & INSTFLAG_CREATED_BY_SEQUENCE);
    EXPECT_EQ(made->m_pSequenceInstance, nullptr);

    // Later frames skip it: nothing queued, not evaluated again (the instance stays released).
    SequenceManagerUpdate();
    EXPECT_TRUE(g_MomentQueue.empty());
    EXPECT_TRUE(g_SequenceMessageQueue.empty());
    // The head went from 9 to 10 in the last evaluated update. Another evaluation would have
    // stored 10 here.
    EXPECT_EQ(inst->lastHeadPosition, 9.0f);
    EXPECT_FALSE(made->m_instFlags & INSTFLAG_CREATED_BY_SEQUENCE);
    // Until a script changes its element.
    element->m_x = 25;
    // The test writes m_x directly, so it also has to set the flag that reports a changed
    // position.
    element->m_dirtyFlags = 0x4000;
    SequenceManagerUpdate();
    // The head does not move, so the evaluation stores its standing position, 10, as the previous
    // one too. The released instance is placed again from the element, and the moment on frame 10
    // does not run a second time.
    EXPECT_EQ(inst->lastHeadPosition, 10.0f);
    EXPECT_EQ(made->m_x, 25.0f);
    EXPECT_EQ(element->m_dirtyFlags, 0u);
    EXPECT_TRUE(g_MomentQueue.empty());
}

TEST_F(SequenceUpdate, AChangedElementOfAPausedOrFinishedInstanceIsEvaluatedWhereItStands) {
    Speed(1, 1, 0);
    InstanceTrack(0, 60);
    // The moments and the message lie exactly on the heads used below, 5 and 60. If re-evaluating
    // an instance in place queued events, these keyframes would show it.
    Moment(5);
    Moment(60);
    Message(5, "m");
    // Each case changes one property with its own flag: 0x4000 for position, 0x8000 for scale and
    // 0x80000 for angle. The check then reads the matching field of the made instance.
    const struct {
        bool paused;
        float head;  // a finished instance stands at its end
        uint32_t flags;
        float x, scale, angle;
    } cases[] = {{true, 5, 0x4000, 30, 1, 0}, {false, 60, 0x8000, 0, 2, 0}, {true, 5, 0x80000, 0, 1, 90}};
    SequenceManagerUpdate();  // the first update makes the instance
    CInstance* made = Made();
    ASSERT_NE(made, nullptr);
    for (const auto& c : cases) {
        // Both positions are set to the same frame, so the head's last movement spans nothing and
        // the instance simply stands there.
        inst->headPosition = inst->lastHeadPosition = c.head;
        inst->paused = c.paused;
        inst->finished = !c.paused;
        element->m_x = c.x;
        element->m_scaleX = element->m_scaleY = c.scale;
        element->m_angle = c.angle;
        element->m_dirtyFlags = c.flags;
        SequenceManagerUpdate();
        EXPECT_EQ(inst->headPosition, c.head);
        EXPECT_EQ(inst->finished, !c.paused);
        EXPECT_TRUE(g_MomentQueue.empty());
        EXPECT_TRUE(g_SequenceMessageQueue.empty());
        EXPECT_EQ(element->m_dirtyFlags, 0u);
        if (c.flags == 0x4000) {
            EXPECT_EQ(made->m_x, c.x);
        } else if (c.flags == 0x8000) {
            EXPECT_EQ(made->m_imageXScale, c.scale);
        } else {
            EXPECT_NEAR(made->m_imageAngle, c.angle, 1e-4);
        }
        // Unchanged, it is skipped again.
        inst->lastHeadPosition = -7;
        // No evaluation here would store -7: it would write the standing head, 5 or 60. If -7
        // survives, the update skipped the instance, which also shows that the clearing of the
        // flags took effect.
        SequenceManagerUpdate();
        EXPECT_EQ(inst->lastHeadPosition, -7.0f);
    }
}

TEST_F(SequenceUpdate, APausedInstanceNeverUpdatedIsUpdatedOnce) {
    Speed(1, 1, 1);
    InstanceTrack(0, 60);
    AudioTrack(0, 60);
    Moment(3);
    // The head stands on the moment's frame. The single update of a paused instance creates and
    // evaluates the tracks but must not queue that moment.
    inst->headPosition = 3;
    inst->paused = true;
    SequenceManagerUpdate();
    EXPECT_TRUE(inst->tracksCreated);
    EXPECT_EQ(LiveCount(object), 1);
    ASSERT_EQ(inst->audioEmitters.size(), 1u);
    EXPECT_GE(inst->audioEmitters[0].second.emitterId, 0);
    EXPECT_EQ(inst->audioEmitters[0].second.voiceId, -1);  // paused: no voice
    ASSERT_NE(inst->activeTracks, nullptr);
    // The tracks were evaluated at the standing head, so the made instance and the emitter have
    // their state although no time has passed.
    EXPECT_EQ(inst->activeTracks->lastEvalPosition, 3.0f);
    EXPECT_EQ(inst->headPosition, 3.0f);
    EXPECT_TRUE(g_MomentQueue.empty());
    // The marker -7 shows that the second update skips the instance. With the tracks already
    // created, no second object instance appears either.
    inst->lastHeadPosition = -7;
    SequenceManagerUpdate();
    EXPECT_EQ(inst->lastHeadPosition, -7.0f);
    EXPECT_EQ(LiveCount(object), 1);
}

TEST_F(SequenceUpdate, MissingSequenceRoomOrInstanceChangeNothingElse) {
    Speed(1, 1, 1);
    // No sequence: the tracks count as created, the element's changes stay.
    inst->sequenceIndex = -1;
    element->m_dirtyFlags = 0x4000;
    SequenceManagerUpdate();
    EXPECT_TRUE(inst->tracksCreated);
    EXPECT_EQ(inst->headPosition, 0.0f);
    EXPECT_EQ(element->m_dirtyFlags, 0x4000u);
    // No room: nothing at all, not even the queues are emptied.
    inst->sequenceIndex = seq->sequenceIndex;
    // This entry names no element and no moment. It only serves to show whether the queue was
    // emptied, which must happen without running it.
    g_MomentQueue.push_back({nullptr, -1, nullptr});
    g_CurrentRoom = nullptr;
    SequenceManagerUpdate();
    EXPECT_EQ(g_MomentQueue.size(), 1u);
    EXPECT_EQ(inst->headPosition, 0.0f);
    // The same update with the room back empties the queue and moves the head from 0 to 1, so the
    // pass without a room left nothing behind that blocks it.
    g_CurrentRoom = &m_room;
    SequenceManagerUpdate();
    EXPECT_TRUE(g_MomentQueue.empty());
    EXPECT_EQ(inst->headPosition, 1.0f);
    // An element whose instance is gone is skipped.
    element->m_instanceIndex = 999;
    // The instance itself still exists, but no element refers to it now, so its head stays at 1.
    SequenceManagerUpdate();
    EXPECT_EQ(inst->headPosition, 1.0f);
}

// ---- the element transform ----

TEST_F(SequenceUpdate, TheElementTransformIsOriginScaleAngleThenPosition) {
    // The matrix applies to row vectors, with the translation in m[12] and m[13]. Origin (4, 2)
    // under scale (2, 3) gives -4 * 2 = -8 and -2 * 3 = -6. Origin (1, 0) first moves the point to
    // (-1, 0), the 90 degree turn takes it to (0, 1), and position (10, 0) puts it at (10, 1). The
    // layer's offset is added to the position: 10 + 5 and 20 - 5 both give 15.
    const struct Case {
        const char* name;
        float xorigin, yorigin, x, y, xscale, yscale, angle, layerX, layerY;
        float m[16];
    } cases[] = {
        {"defaults", 0, 0, 0, 0, 1, 1, 0, 0, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"position and layer", 0, 0, 10, 20, 1, 1, 0, 5, -5, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 15, 15, 0, 1}},
        {"origin then scale", 4, 2, 0, 0, 2, 3, 0, 0, 0, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, -8, -6, 0, 1}},
        {"origin, angle, position", 1, 0, 10, 0, 1, 1, 90, 0, 0, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 10, 1, 0, 1}},
    };
    // An instance track without parameters has the identity node: its instance stands where the
    // root puts the track's origin.
    InstanceTrack(0, 60);
    // At speed 0 the head stays on frame 0, so between the cases only the element transform can
    // move the instance.
    Speed(0, 1, 1);
    SequenceManagerUpdate();
    CInstance* made = Made();
    ASSERT_NE(made, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seq->xorigin = c.xorigin;
        seq->yorigin = c.yorigin;
        element->m_x = c.x;
        element->m_y = c.y;
        element->m_scaleX = c.xscale;
        element->m_scaleY = c.yscale;
        element->m_angle = c.angle;
        layer->m_xoffset = c.layerX;
        layer->m_yoffset = c.layerY;
        float m[16];
        SequenceElement_Transform(element, seq, m);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], c.m[i], 1e-5f) << "m" << i;
        // The update places the instance track's instance by that matrix.
        element->m_dirtyFlags = 0x4000 | 0x8000 | 0x80000;
        // The matrix was computed directly above; this update has to reach the same place on its
        // own path. Only the translation shows in the instance's position, so m[12] and m[13] are
        // compared.
        SequenceManagerUpdate();
        EXPECT_NEAR(made->m_x, c.m[12], 1e-4f);
        EXPECT_NEAR(made->m_y, c.m[13], 1e-4f);
    }
}

// ---- one game step ----

// A game step whose stages do nothing but the sequences' own and record the instances' step
// events: an instance animates a sprite whose embedded sequence carries a message, and the
// element's sequence carries a message and a moment.
class SequenceStepOrder : public SequenceUpdate {
protected:
    // The stage table is global. It is cleared and then filled with empty stages, so just the
    // sequence functions and the logging probes have an effect. The sprite table is replaced by
    // one entry pointing at the fixture's own sprite.
    void SetUp() override {
        SequenceUpdate::SetUp();
        g_GameHeader.newerFormat = true;
        m_savedItems = g_SpriteItems;
        m_savedCount = g_SpriteCount;
        sprite.frameCount = 4;
        sprite.sequence = EmbeddedSpriteSequence(0, "sprite");
        sprite.sequence->playbackSpeed = 30;
        m_sprites[0] = &sprite;
        g_SpriteItems = m_sprites;
        g_SpriteCount = 1;
        CInstance* animated = Make(other, 0, 0, true);
        animated->m_spriteIndex = 0;
        // The instance joins the same layer as the element. Its sprite's embedded sequence carries
        // a message at frame 0, which the first image animation meets.
        Layer_AddInstanceToLayer(&m_room, layer, animated);

        FrameStepStages& st = FrameStep_Stages();
        st = FrameStepStages{};
        st.resendRenderStates = st.performQueuedLoad = st.inputUpdate = st.platformTick = [] {};
        st.mainWindowActive = [] { return true; };
        st.removeDeadInstances = st.network = st.steam = st.timelines = st.alarms = [] {};
        st.keyboard = st.joystick = st.mouse = st.effectsStep = st.other = st.async = [] {};
        st.collisions = st.particles = st.drawRoom = st.scrollViews = st.gcStep = [] {};
        st.performEventAll = [](int32_t, int32_t) {};
        st.physicsWorld = [](CPhysicsWorld*, int32_t, bool) {};
        // Right after the instances' image animation.
        st.layerElements = [] { Log("queued " + std::to_string(g_SpriteMessageQueue.size())); };
        st.step = [](int32_t kind) { Log("step " + std::to_string(kind)); };
        // These are the real functions, placed in the stages where a game step calls them; the
        // order among them is what the test checks.
        st.sequenceEvent = SequenceDispatchEvent;
        st.sequenceUpdate = SequenceManagerUpdate;
        st.raiseSpriteMessages = RaiseSpriteMessages;
        // The real clearing runs first and the size is logged after it, so "cleared 0" shows an
        // empty queue.
        st.clearSpriteMessages = [] {
            SpriteMessages_Clear();
            Log("cleared " + std::to_string(g_SpriteMessageQueue.size()));
        };
    }
    void TearDown() override {
        // The stages and the sprite table are put back before the fixture goes away, because the
        // table points into its members.
        FrameStep_ResetStages();
        g_SpriteItems = m_savedItems;
        g_SpriteCount = m_savedCount;
        g_GameHeader.newerFormat = false;
        SequenceUpdate::TearDown();
    }
    // Probe entries share the recorder with the sequence events, so both kinds end up in one
    // ordered list. They have no instances and no event map.
    static void Log(const std::string& what) { RecordedSequenceEvents().push_back({what, nullptr, nullptr, -1}); }
    // The sequence's broadcast function: which kind of message reached it.
    static void Broadcast(RValue&, CInstance*, CInstance*, int, RValue*) {
        std::string type = "?";
        // The type text in the event map separates a message of the element's sequence from one of
        // the sprite's embedded sequence; both reach this same function.
        if (CDS_Map* map = DsMap_Get(g_EventData)) {
            RValue key = RValue_Undefined();
            RValue_SetString(&key, "event_type");
            if (auto* entry = map->Find(&key)) {
                ValueText text;
                ValueToString(text, &entry->value);
                type = text.CStr();
            }
            RValue_Free(&key);
        }
        Log("broadcast " + type);
    }

    CSprite sprite;
    // The one-entry table that g_SpriteItems points to during the test, making `sprite` index 0.
    CSprite* m_sprites[1] = {};
    CSprite** m_savedItems = nullptr;
    int32_t m_savedCount = 0;
};

TEST_F(SequenceStepOrder, OneStepRunsTheSequencesAndTheirMessagesInTheirPlaces) {
    Speed(1, 1, 1);
    RecordSequenceEvents(seq);
    // This comes after RecordSequenceEvents, which gives the broadcast event a recorder of its
    // own; the function set last is the one that runs.
    RValue* broadcast = seq->GetOrCreatePropertyByName("event_broadcast_message");
    RValue_Free(broadcast);
    RValue_SetObject(broadcast, NewNativeFunctionObject(Broadcast));
    SetMomentFunction(Moment(0), MomentRan);
    Message(0, "sequence");
    RecordedSequenceEvents().clear();
    DoAStep();
    // The sprite's message is queued during the image animation but raised only after the normal
    // step, and cleared before the end step. The sequence update runs between the begin step and
    // the normal step, raising its own message and then the moment. Step kinds 1, 0 and 2 are
    // begin, normal and end, and each sequence event comes just before the instances' step of its
    // kind.
    EXPECT_EQ(RecordedSequenceEventNames(),
              (std::vector<std::string>{"queued 1", "event_step_begin", "step 1", "broadcast sequence event",
                                        "moment", "event_step", "step 0", "broadcast sprite event",
                                        "cleared 0", "event_step_end", "step 2"}));
}

// ---- queues, elements added during the pass, errors ----

TEST_F(SequenceUpdate, MessagesOfEveryElementAreRaisedBeforeAnyMomentRuns) {
    Speed(1, 1, 1);
    RecordSequenceEvents(seq);
    SetMomentFunction(Moment(0), MomentRan);
    Message(0, "hello");
    // Both elements play the same sequence, so each queues its own message and its own moment at
    // frame 0.
    CLayerSequenceElement* second = AddElement(seq);
    RecordedSequenceEvents().clear();  // the create events
    SequenceManagerUpdate();
    // Two broadcasts (one per element), each reaching both playing instances, then two moments.
    EXPECT_EQ(
        RecordedSequenceEventNames(),
        (std::vector<std::string>{"event_broadcast_message", "event_broadcast_message",
                                  "event_broadcast_message", "event_broadcast_message", "moment", "moment"}));
    ASSERT_EQ(g_SequenceMessageQueue.size(), 2u);
    EXPECT_EQ(g_SequenceMessageQueue[0].id, element->m_id);
    EXPECT_EQ(g_SequenceMessageQueue[1].id, second->m_id);
    // Entries 0 to 3 are the broadcasts, 2 messages times 2 receivers, so entry 4 is the first
    // moment. It runs with the playing instance as both self and other.
    EXPECT_EQ(RecordedSequenceEvents()[4].self, inst);
    EXPECT_EQ(RecordedSequenceEvents()[4].other, inst);
}

TEST_F(SequenceUpdate, AnElementAddedDuringThePassIsUpdatedInIt) {
    Speed(1, 1, 1);
    InstanceTrack(0, 60);
    CLayerSequenceElement* added = nullptr;
    s_action = [&](CInstance*) {
        // The check on `added` keeps the action to one element. The new element makes an object
        // instance too, and its create event calls this action again; without the check each would
        // add another.
        if (!added && Runs(kEventCreate) > 0) added = AddElement(seq);
    };
    SequenceManagerUpdate();
    ASSERT_NE(added, nullptr);
    CSequenceInstance* later = SequenceManager::GetInstance(added->m_instanceIndex);
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->tracksCreated);
    // The head has moved from 0 to 1, so the added element got a complete update and not just its
    // creation.
    EXPECT_EQ(later->headPosition, 1.0f);
}

TEST_F(SequenceUpdate, AMomentsErrorLeavesTheUpdateAsTheScriptException) {
    Speed(1, 1, 1);
    SetMomentFunction(Moment(0), MomentThrows);
    bool thrown = false;
    try {
        SequenceManagerUpdate();
    } catch (const KQTXLException& e) {
        // Both the kind and the value are compared, so an error of another origin does not pass
        // for the moment's.
        thrown = RValue_Kind(&e.m_value) == VALUE_REAL && e.m_value.val == 13.0;
    }
    EXPECT_TRUE(thrown);
    // The exception leaves the update in the middle of its work, and the path stack must still be
    // empty for the next one.
    EXPECT_EQ(TrackPathStack_Count(), 0);
}

TEST_F(SequenceUpdate, ACreateEventThatRemovesTheElementEndsItsUpdate) {
    Speed(1, 1, 1);
    InstanceTrack(0, 60);
    Moment(0);
    Message(0, "m");
    // The id is copied first, because the create event destroys the element and `element` must not
    // be read after the update.
    const int32_t id = element->m_id;
    // This runs inside the creation walk of the first update. The rest of that element's update
    // has to be dropped, so the moment and message on frame 0 are never queued.
    s_action = [&](CInstance*) { Layer_DestroyElement(&m_room, id, false, true); };
    SequenceManagerUpdate();
    EXPECT_EQ(Layer_FindElement(&m_room, id), nullptr);
    EXPECT_TRUE(g_MomentQueue.empty());
    EXPECT_TRUE(g_SequenceMessageQueue.empty());
    EXPECT_EQ(TrackPathStack_Count(), 0);
}

TEST_F(SequenceUpdate, ACreationErrorLeavesThePathStackAsItWas) {
    Speed(1, 1, 1);
    auto* track = InstanceTrack(0, 60);
    // The key is pointed at an object index that does not exist, so the error arises while the
    // sequence is still on the path stack.
    static_cast<CInstanceTrackKey*>(track->keyframeStore->keyframes[0]->GetFirstKey())->objectIndex = 999;
    EXPECT_EQ(RaisedMessage([] { SequenceManagerUpdate(); }), "Creating instance for non-existing object: 999");
    EXPECT_EQ(TrackPathStack_Count(), 0);
}

}  // namespace
