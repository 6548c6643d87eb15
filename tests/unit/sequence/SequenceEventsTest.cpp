// A playing sequence's events: its event functions called with the instance as self and other
// (directly, and dispatched to the room's playing sequences), the moments and messages its head
// passes, queued in the order met, and the messages raised as broadcasts with their event_data map
// to the sequences and to the instances that existed before.
#include <map>
#include <string>

#include "../support/SequenceEventRecorder.h"
#include "SequenceFixture.h"
#include "SequenceWorld.h"
#include "ds/DS_Map.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "sprites/Sprite_Main.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"

namespace {

using namespace seqtest;

constexpr int32_t kOther = 7, kBroadcast = 76, kStep = 3;

class SequenceEvents : public SequenceWorld {
protected:
    void SetUp() override {
        SequenceWorld::SetUp();
        RecordedSequenceEvents().clear();
        seq = NewSequence();
        seq->length = 60;
        RecordSequenceEvents(seq);
        layer = Layer_Create(&m_room, 0, "seq");
        element = Layer_NewSequenceElement();
        element->m_sequenceIndex = seq->sequenceIndex;
        Layer_AddElement(&m_room, layer, element, true);
        inst = SequenceManager::GetInstance(element->m_instanceIndex);
        ASSERT_NE(inst, nullptr);
        RecordedSequenceEvents().clear();  // the create event
    }
    void TearDown() override {
        g_SequenceMessageQueue.clear();
        g_MomentQueue.clear();
        g_SpriteMessageQueue.clear();
        Layer_ReleaseRoomElements(&m_room);
        SequenceWorld::TearDown();
    }
    // A message keyframe at the frame with the strings.
    KeyframeBase* Message(float frame, std::initializer_list<const char*> strings) {
        auto* key = new CMessageEventKey;
        key->eventCount = int32_t(strings.size());
        key->events = static_cast<char**>(calloc(strings.size() + 1, sizeof(char*)));
        int32_t i = 0;
        for (const char* s : strings) key->events[i++] = strdup(s);
        KeyChannelMap map;
        KeyChannelMap_Set(map, 0, key);
        EXPECT_TRUE(seq->messageEventKeyframes->AddKeyframe(frame, 0, false, false, map));
        return seq->messageEventKeyframes->KeyframeAt(seq->messageEventKeyframes->count - 1);
    }
    KeyframeBase* Moment(float frame) {
        KeyChannelMap map;
        KeyChannelMap_Set(map, 0, new CMomentEventKey);
        EXPECT_TRUE(seq->momentKeyframes->AddKeyframe(frame, 0, false, false, map));
        for (int32_t i = 0; i < seq->momentKeyframes->count; ++i)
            if (seq->momentKeyframes->keyframes[i]->frame == frame) return seq->momentKeyframes->keyframes[i];
        return nullptr;
    }
    void Moved(float from, float to, bool wrapped = false) {
        inst->lastHeadPosition = from;
        inst->headPosition = to;
        inst->wrappedThisStep = wrapped;
    }
    // The entries of the event_data map, as texts.
    static std::map<std::string, std::string> EventData() {
        std::map<std::string, std::string> out;
        CDS_Map* map = DsMap_Get(g_EventData);
        if (!map) return out;
        for (RValue* key = map->FindFirst(); key; key = map->FindNext(key)) {
            ValueText k, v;
            ValueToString(k, key);
            ValueToString(v, &map->Find(key)->value);
            out[k.CStr()] = v.CStr();
        }
        return out;
    }

    CSequence* seq = nullptr;
    CLayer* layer = nullptr;
    CLayerSequenceElement* element = nullptr;
    CSequenceInstance* inst = nullptr;
};

// ---- event functions ----

TEST_F(SequenceEvents, CallSequenceEventNamesCreateDestroyCleanUpAndTheSteps) {
    const struct {
        int32_t type, subtype;
        const char* name;  // null: nothing runs
    } cases[] = {{0, 5, "event_create"},  {1, 0, "event_destroy"},     {12, 3, "event_clean_up"},
                 {kStep, 0, "event_step"}, {kStep, 1, "event_step_begin"}, {kStep, 2, "event_step_end"},
                 {kStep, 3, nullptr},      {kOther, 75, nullptr},       {kOther, kBroadcast, nullptr},
                 {2, 0, nullptr}};
    for (const auto& c : cases) {
        RecordedSequenceEvents().clear();
        SequenceManager::CallSequenceEvent(inst, c.type, c.subtype);
        if (!c.name) {
            EXPECT_TRUE(RecordedSequenceEvents().empty()) << c.type << "," << c.subtype;
            continue;
        }
        ASSERT_EQ(RecordedSequenceEvents().size(), 1u) << c.name;
        const SequenceEventCall& call = RecordedSequenceEvents()[0];
        EXPECT_EQ(call.name, c.name);
        // Unbound from the sequence: the instance is self and other.
        EXPECT_EQ(call.self, inst);
        EXPECT_EQ(call.other, inst);
    }
}

TEST_F(SequenceEvents, DispatchSkipsPausedAndFinishedInstancesAndBuildsItsOwnNames) {
    const struct {
        int32_t type, subtype;
        const char* name;
    } cases[] = {{kStep, 0, "event_step"},       {kStep, 1, "event_step_begin"},
                 {kStep, 2, "event_step_end"},   {kOther, 75, "event_async_system"},
                 {kOther, kBroadcast, "event_broadcast_message"}, {0, 0, nullptr},
                 {12, 0, nullptr},               {kOther, 74, nullptr}};
    for (const auto& c : cases) {
        RecordedSequenceEvents().clear();
        SequenceDispatchEvent(c.type, c.subtype);
        if (!c.name) {
            EXPECT_TRUE(RecordedSequenceEvents().empty()) << c.type << "," << c.subtype;
            continue;
        }
        ASSERT_EQ(RecordedSequenceEvents().size(), 1u) << c.name;
        EXPECT_EQ(RecordedSequenceEvents()[0].name, c.name);
        EXPECT_EQ(RecordedSequenceEvents()[0].self, inst);
    }
    for (bool paused : {true, false}) {
        inst->paused = paused;
        inst->finished = !paused;
        RecordedSequenceEvents().clear();
        SequenceDispatchEvent(kStep, 0);
        EXPECT_TRUE(RecordedSequenceEvents().empty());
    }
    // A paused instance's create event still runs.
    inst->paused = true;
    inst->finished = false;
    SequenceManager::CallSequenceEvent(inst, 0, 0);
    EXPECT_EQ(RecordedSequenceEventNames(), std::vector<std::string>{"event_create"});
}

TEST_F(SequenceEvents, UnboundOrNonFunctionValuesAreSkipped) {
    RValue* cell = seq->GetOrCreatePropertyByName("event_step");
    RValue_Free(cell);
    RValue_SetReal(cell, -1.0);
    SequenceDispatchEvent(kStep, 0);
    SequenceManager::CallSequenceEvent(inst, kStep, 0);
    RValue_Free(cell);
    RValue_SetObject(cell, seq);  // an object, not a function
    SequenceDispatchEvent(kStep, 0);
    EXPECT_TRUE(RecordedSequenceEvents().empty());
    // An instance without a sequence runs nothing.
    inst->sequenceIndex = -1;
    SequenceManager::CallSequenceEvent(inst, 0, 0);
    EXPECT_TRUE(RecordedSequenceEvents().empty());
}

// ---- messages ----

TEST_F(SequenceEvents, EachMessageStringIsOneBroadcastWithItsMap) {
    const int32_t listener = AddObject({{kOther, kBroadcast}});
    CInstance* before = Make(listener);
    Object_BuildEventLists();
    std::vector<std::map<std::string, std::string>> seen;
    CInstance* madeByHandler = nullptr;
    s_action = [&](CInstance*) {
        seen.push_back(EventData());
        if (!madeByHandler) madeByHandler = Make(listener);
    };
    Message(5, {"a", "b"});
    Message(6, {});  // no strings: nothing
    Moved(4, 7);
    Sequence_QueueMessages(inst, seq, 7, 30.0);
    ASSERT_EQ(g_SequenceMessageQueue.size(), 2u);
    RaiseSequenceMessages();

    // The sequence's function first, then the instance; "a" before "b".
    EXPECT_EQ(RecordedSequenceEventNames(),
              (std::vector<std::string>{"event_broadcast_message", "event_broadcast_message"}));
    for (const SequenceEventCall& c : RecordedSequenceEvents()) EXPECT_GE(c.eventData, 0);
    ASSERT_EQ(seen.size(), 3u);  // "a" to the first instance, "b" to both
    const std::map<std::string, std::string> a = {{"element_id", "7"}, {"event_type", "sequence event"}, {"message", "a"}};
    EXPECT_EQ(seen[0], a);
    EXPECT_EQ(seen[1].at("message"), "b");
    int32_t runsOfMade = 0, runsOfBefore = 0;
    for (const EventRun& r : s_runs) {
        runsOfMade += r.self == madeByHandler;
        runsOfBefore += r.self == before;
    }
    EXPECT_EQ(runsOfBefore, 2);
    EXPECT_EQ(runsOfMade, 1);  // made during "a": only "b" reaches it
    EXPECT_EQ(g_EventData, -1);
    // The maps are gone.
    EXPECT_EQ(DsMap_Get(RecordedSequenceEvents()[0].eventData), nullptr);
}

TEST_F(SequenceEvents, SpriteMessagesReadSpriteEventAndAreClearedAfterRaising) {
    const int32_t listener = AddObject({{kOther, kBroadcast}});
    Make(listener);
    Object_BuildEventLists();
    std::vector<std::map<std::string, std::string>> seen;
    s_action = [&](CInstance*) { seen.push_back(EventData()); };
    Message(2, {"hit"});
    seq->playbackSpeedType = 1;
    seq->playbackSpeed = 1;
    Sprite_QueueSequenceMessages(seq, 42, 60.0, 0.0f, 1.0f, 1.0f, 3.0f);
    Sprite_QueueSequenceMessages(seq, 43, 60.0, 0.0f, 1.0f, 3.0f, 5.0f);  // passes nothing
    ASSERT_EQ(g_SpriteMessageQueue.size(), 1u);
    RaiseSpriteMessages();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].at("event_type"), "sprite event");
    EXPECT_EQ(seen[0].at("element_id"), "42");
    EXPECT_EQ(seen[0].at("message"), "hit");
    SpriteMessages_Clear();
    EXPECT_TRUE(g_SpriteMessageQueue.empty());
    RaiseSpriteMessages();
    EXPECT_EQ(seen.size(), 1u);
    // A missing sequence queues nothing.
    Sprite_QueueSequenceMessages(nullptr, 1, 60.0, 0.0f, 1.0f, 1.0f, 3.0f);
    EXPECT_TRUE(g_SpriteMessageQueue.empty());
}

// ---- queues ----

TEST_F(SequenceEvents, AWrappingHeadQueuesWhatItMeetsOnceInTheOrderMet) {
    seq->loopmode = 1;
    seq->playbackSpeed = 4;
    seq->playbackSpeedType = 1;
    KeyframeBase* at0 = Moment(0);
    KeyframeBase* at1 = Moment(1);
    KeyframeBase* at59 = Moment(59);
    Moment(30);
    Moved(58, 2, true);
    Sequence_QueueMoments(inst, seq, element->m_id, 30.0);
    ASSERT_EQ(g_MomentQueue.size(), 3u);
    EXPECT_EQ(g_MomentQueue[0].keyframe, at59);
    EXPECT_EQ(g_MomentQueue[1].keyframe, at0);
    EXPECT_EQ(g_MomentQueue[2].keyframe, at1);
    for (const SequenceQueueEntry& e : g_MomentQueue) EXPECT_EQ(e.instance, inst);
    // Moments run unbound with the instance as self and other.
    RValue* event = at0->GetFirstKey()->GetOrCreatePropertyByName("event");
    RValue_Free(event);
    RValue_SetObject(event, NewNativeFunctionObject(RecordSequenceEvent<3>));
    Sequence_RunMoments();
    ASSERT_EQ(RecordedSequenceEvents().size(), 1u);
    EXPECT_EQ(RecordedSequenceEvents()[0].self, inst);
    EXPECT_EQ(RecordedSequenceEvents()[0].other, inst);
    // Messages of an instance that met none: nothing; a store without keyframes: nothing.
    Moved(10, 12);
    g_MomentQueue.clear();
    Sequence_QueueMoments(inst, seq, element->m_id, 30.0);
    Sequence_QueueMessages(inst, seq, element->m_id, 30.0);
    EXPECT_TRUE(g_MomentQueue.empty());
    EXPECT_TRUE(g_SequenceMessageQueue.empty());
}

// ---- sprite messages of an instance's image animation ----

class InstanceSpriteMessages : public SequenceWorld {
protected:
    void SetUp() override {
        SequenceWorld::SetUp();
        g_GameHeader.newerFormat = true;
        g_GameClock = FrameTimer{};  // 30 frames a second
        embedded = EmbeddedSpriteSequence(2, "m");
        embedded->playbackSpeed = 30;  // one frame a game frame at image_speed 1
        m_savedItems = g_SpriteItems;
        m_savedCount = g_SpriteCount;
        sprite.frameCount = 4;
        sprite.sequence = embedded;
        m_sprites[0] = &sprite;
        g_SpriteItems = m_sprites;
        g_SpriteCount = 1;
        layer = Layer_Create(&m_room, 0, "instances");
        inst = Make(object);
        inst->m_spriteIndex = 0;
        Layer_AddInstanceToLayer(&m_room, layer, inst);
    }
    void TearDown() override {
        g_SpriteMessageQueue.clear();
        Layer_ReleaseRoomElements(&m_room);
        g_SpriteItems = m_savedItems;
        g_SpriteCount = m_savedCount;
        g_GameHeader.newerFormat = false;
        SequenceWorld::TearDown();
    }

    CSequence* embedded = nullptr;
    CSprite sprite;
    CSprite* m_sprites[1] = {};
    CSprite** m_savedItems = nullptr;
    int32_t m_savedCount = 0;
    CLayer* layer = nullptr;
    CInstance* inst = nullptr;
};

TEST_F(InstanceSpriteMessages, TheMessagesTheAnimationMeetsAreQueuedWithTheInstancesElement) {
    const struct Case {
        const char* name;
        int32_t loopmode;
        float imageSpeed, start;
        std::vector<size_t> queued;  // after each step
    } cases[] = {
        {"forward onto 2, then over it", 1, 1, 1, {0, 1, 0}},
        {"two frames a step", 1, 2, 1, {1, 0}},
        {"backwards", 1, -1, 3, {0, 1, 0}},
        {"round the loop", 1, 1, 3, {0, 0, 0, 1}},
        {"standing", 1, 0, 2, {0, 0}},
        // The step is the head's move (the playback speed counted once): a straight ping-pong
        // move meets the key once.
        {"ping-pong, straight", 2, 1, 2, {1}},
    };
    const int32_t element = Layer_GetInstanceElementId(&m_room, inst->m_id);
    ASSERT_GE(element, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        embedded->loopmode = c.loopmode;
        inst->m_imageSpeed = c.imageSpeed;
        inst->m_sequenceFrame = c.start;
        inst->m_imageIndex = c.start;
        for (size_t step = 0; step < c.queued.size(); ++step) {
            g_SpriteMessageQueue.clear();
            inst->AdvanceImage();
            ASSERT_EQ(g_SpriteMessageQueue.size(), c.queued[step]) << "step " << step;
            for (const SequenceQueueEntry& e : g_SpriteMessageQueue) EXPECT_EQ(e.id, element);
        }
    }
    // A head that stands meets nothing, not even a message at frame 0 (which a move from 0 meets).
    embedded->messageEventKeyframes->keyframes[0]->frame = 0;
    inst->m_imageSpeed = 0;
    inst->m_sequenceFrame = inst->m_imageIndex = 0;
    g_SpriteMessageQueue.clear();
    inst->AdvanceImage();
    EXPECT_TRUE(g_SpriteMessageQueue.empty());
    embedded->messageEventKeyframes->keyframes[0]->frame = 2;
    // Off its layer the instance queues nothing.
    Layer_RemoveInstanceFromLayer(&m_room, layer, inst);
    embedded->loopmode = 1;
    inst->m_imageSpeed = 1;
    inst->m_sequenceFrame = inst->m_imageIndex = 2;
    g_SpriteMessageQueue.clear();
    inst->AdvanceImage();
    EXPECT_TRUE(g_SpriteMessageQueue.empty());
}

// An animation played backwards over messages at frames 1 and 2 (so that 1 is not the last one):
// each is queued once, by the step leaving its frame, never also by the step that stops on it;
// so again after wrapping below 0 onto 3.
TEST_F(InstanceSpriteMessages, AnAnimationPlayedBackwardsMeetsEachMessageOnce) {
    auto* second = new CMessageEventKey;
    second->eventCount = 1;
    second->events = static_cast<char**>(calloc(2, sizeof(char*)));
    second->events[0] = strdup("n");
    KeyChannelMap map;
    KeyChannelMap_Set(map, 0, second);
    ASSERT_TRUE(embedded->messageEventKeyframes->AddKeyframe(1, 0, false, false, map));
    inst->m_imageSpeed = -1;
    inst->m_sequenceFrame = inst->m_imageIndex = 3;
    const float met[] = {-1, 2, 1, -1, -1, 2, 1};  // the frame each step meets, -1: none
    for (size_t step = 0; step < std::size(met); ++step) {
        g_SpriteMessageQueue.clear();
        inst->AdvanceImage();
        std::vector<float> frames;
        for (const SequenceQueueEntry& e : g_SpriteMessageQueue) frames.push_back(e.keyframe->frame);
        EXPECT_EQ(frames, met[step] < 0 ? std::vector<float>{} : std::vector<float>{met[step]})
            << "step " << step;
    }
}

TEST_F(InstanceSpriteMessages, TheMessagesASpriteElementsAnimationMeetsAreQueuedWithTheElement) {
    // The element moves as the sprite plays: 30 frames a second at 30 game frames a second.
    sprite.playbackSpeed = 30;
    sprite.speedType = SPRITE_SPEED_PER_SECOND;
    CLayerSpriteElement* element = Layer_NewSpriteElement();
    element->m_spriteIndex = 0;
    Layer_AddElement(&m_room, layer, element, true);
    ASSERT_GE(element->m_id, 0);
    const struct Case {
        const char* name;
        int32_t loopmode;
        float imageSpeed, direction, start;
        std::vector<size_t> queued;  // after each step
    } cases[] = {
        {"forward onto 2, then over it", 1, 1, 1, 1, {0, 1, 0}},
        {"half a frame a step", 1, 0.5f, 1, 1, {0, 0, 1, 0}},
        {"standing on the key", 1, 0, 1, 2, {0, 0}},
        // The step is the head's move, the playback speed counted once and the image speed with
        // it: a straight ping-pong move meets the key once.
        {"ping-pong, straight", 2, 1, 1, 2, {1, 0}},
        {"ping-pong, half a frame a step", 2, 0.5f, 1, 1.5f, {0, 1, 0}},
        {"ping-pong, two frames a step", 2, 2, 1, 1, {1, 0}},
        {"ping-pong, off the start and up", 2, 1, -1, 0.5f, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        embedded->loopmode = c.loopmode;
        element->m_imageSpeed = c.imageSpeed;
        element->m_sequenceDir = c.direction;
        element->m_sequencePosition = c.start;
        for (size_t step = 0; step < c.queued.size(); ++step) {
            g_SpriteMessageQueue.clear();
            Room_UpdateLayerElements(&m_room);
            ASSERT_EQ(g_SpriteMessageQueue.size(), c.queued[step]) << "step " << step;
            for (const SequenceQueueEntry& e : g_SpriteMessageQueue) EXPECT_EQ(e.id, element->m_id);
        }
    }
}

// ---- the queues keep what they hold ----

class QueuedObjects : public SequenceTables {};

TEST_F(QueuedObjects, QueuedKeyframesAndInstancesOutliveTheirOwners) {
    CSequence* seq = SequenceManager::CreateSequence();
    seq->length = 10;
    KeyChannelMap map;
    KeyChannelMap_Set(map, 0, new CMomentEventKey);
    ASSERT_TRUE(seq->momentKeyframes->AddKeyframe(1, 0, false, false, map));
    CSequenceInstance* inst = SequenceManager::NewInstance();
    inst->sequenceIndex = seq->sequenceIndex;
    inst->lastHeadPosition = 0;
    inst->headPosition = 2;
    Sequence_QueueMoments(inst, seq, -1, 30.0);
    ASSERT_EQ(g_MomentQueue.size(), 1u);
    Watch keyframe(g_MomentQueue[0].keyframe), instance(inst);
    // The moment's function destroys the sequence and its instance, as a script may.
    SequenceManager::DestroyInstance(inst);
    SequenceManager::RemoveSequence(seq);
    GCCollectAll();
    EXPECT_TRUE(keyframe.Alive());
    EXPECT_TRUE(instance.Alive());
    g_MomentQueue.clear();
    GCCollectAll();
    EXPECT_FALSE(keyframe.Alive());
    EXPECT_FALSE(instance.Alive());
}

}  // namespace
