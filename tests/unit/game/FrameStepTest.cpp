// The frame step: the order of its stages from a recorder, where a room change ends it, where the
// deferred instance lists are worked off, the lists' own order, the depth re-filing of older
// games, and the per-instance housekeeping and motion of the step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "world/DeferredLists.h"
#include "motion/Physics.h"
#include "game/FrameStep.h"
#include "world/FrameTimer.h"
#include "world/Object_Main.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Stages.h"
#include "world/TimeLine.h"
#include "world/Collision_Events.h"
#include "world/Run_Command.h"
#include "game/Run_Room.h"
#include "game/Run_SaveGame.h"
#include "game/HighScore.h"
#include "debug/Debug.h"
#include "vm/Script_Main.h"
#include "room/Room_Class.h"
#include "game/Options.h"
#include "room/Room_Neighbours.h"
#include "game/RunState.h"
#include "game/Run_Main.h"
#include "runtime/Instance.h"

namespace {

// The tests run DoAStep with its stages replaced by recorders and compare the log with the
// expected order. A recorded stage logs its name, leaves an entry on the particle depth list and,
// if the test chose it, requests a room change; the particle hook adds "~" when the lists are
// worked off. Later tests put real instances into a room, run the re-filing template over plain
// nodes, or put the real stages back to check motion. Stages, lists and options are global, so
// SetUp sets them to a known state and TearDown clears them again.
std::vector<std::string> s_log;
std::string s_requestAt;  // the stage that requests a room change
int32_t s_nextParticle = 0;

// Every recorded stage leaves work on a deferred list, so the log shows "~" wherever the step
// works the lists off.
void Record(const std::string& name) {
    s_log.push_back(name);
    // The hook ignores the number; the entry is there only to give the next working-off something
    // to report.
    g_ParticleDepthList.Add(++s_nextParticle);
    // The request is made after the name is logged, so a stage that ends the step still appears in
    // the log. The 3 serves only as a request that differs from kRoomChangeNone.
    if (name == s_requestAt) g_RoomChangeRequest = 3;
}

std::string Joined() {
    std::string text;
    for (const std::string& s : s_log) text += (text.empty() ? "" : " ") + s;
    return text;
}

struct FrameStepFixture : ::testing::Test {
    void SetUp() override {
        // Entries left by an earlier test would put a "~" where no stage of this one had left
        // work.
        DeferredLists_Free();
        s_log.clear();
        s_requestAt.clear();
        g_RoomChangeRequest = kRoomChangeNone;
        g_RunGlobals.automaticDrawing = 1;
        g_RunGlobals.roomFrameCounter = 0;
        g_GameHeader = GameHeaderFacts{};
        g_Options.flags = 0;
        g_WindowResized = false;
        FrameStepStages& st = FrameStep_Stages();
        st.resendRenderStates = [] { Record("render"); };
        st.performQueuedLoad = [] { Record("load"); };
        st.inputUpdate = [] { Record("input"); };
        st.platformTick = [] { Record("platform"); };
        // The window counts as inactive in all of these tests, which has an effect only once the
        // freeze option is set.
        st.mainWindowActive = [] { return false; };
        st.removeDeadInstances = [] { Record("dead"); };
        // The arguments become part of the name, so type 8 with subtype 65 is logged as "all8,65"
        // and a test can check what was passed.
        st.performEventAll = [](int32_t t, int32_t s) { Record("all" + std::to_string(t) + "," + std::to_string(s)); };
        st.layerElements = [] { Record("layers"); };
        st.sequenceEvent = [](int32_t t, int32_t s) { Record("seq" + std::to_string(t) + "," + std::to_string(s)); };
        st.step = [](int32_t s) { Record("step" + std::to_string(s)); };
        st.network = [] { Record("network"); };
        st.steam = [] { Record("steam"); };
        st.timelines = [] { Record("timelines"); };
        st.alarms = [] { Record("alarms"); };
        st.keyboard = [] { Record("keyboard"); };
        st.joystick = [] { Record("joystick"); };
        st.mouse = [] { Record("mouse"); };
        st.effectsStep = [] { Record("effects"); };
        st.sequenceUpdate = [] { Record("sequpdate"); };
        st.raiseSpriteMessages = [] { Record("spritemsg"); };
        st.clearSpriteMessages = [] { Record("spriteclear"); };
        st.physicsWorld = [](CPhysicsWorld*, int32_t rate, bool) { Record("physics" + std::to_string(rate)); };
        st.other = [] { Record("other"); };
        st.async = [] { Record("async"); };
        st.collisions = [] { Record("collisions"); };
        st.particles = [] { Record("particles"); };
        st.drawRoom = [] { Record("draw"); };
        st.scrollViews = [] { Record("scroll"); };
        st.gcStep = [] { Record("gc"); };
        DeferredListHooks& dl = DeferredLists_Hooks();
        // These hooks write to the log directly. Going through Record would add new particle
        // entries while the lists are being worked off.
        dl.applyActivation = [] { s_log.push_back("activate"); };
        dl.unlinkFromRoom = [](CInstance*) { s_log.push_back("unlink"); };
        dl.layerUpdateInstanceDepth = [](CInstance*) { s_log.push_back("layerdepth"); };
        // The hook runs once for each entry, but a run of calls leaves a single mark: network and
        // steam each add an entry, and the log shows one "~" after steam.
        dl.particleDepth = [](int32_t) {
            if (s_log.empty() || s_log.back() != "~") s_log.push_back("~");
        };
    }
    void TearDown() override {
        FrameStep_ResetStages();
        // Some tests point this at a room that ends with the test, so it must not stay set.
        g_CurrentRoom = nullptr;
        g_RoomChangeRequest = kRoomChangeNone;
        g_ParticleDepthList.Clear();
        g_DepthChangeList.Clear();
        g_ObjectChangeList.Clear();
        g_PendingActivation.Clear();
        g_GameHeader = GameHeaderFacts{};
        g_Options.flags = 0;
    }
};

TEST_F(FrameStepFixture, StagesRunInTheirFixedOrderWithTheListsWorkedOffAfterMarkedStages) {
    DoAStep();
    // A stage with no "~" behind it leaves its entry for the next marked one. Not every recorder
    // shows up in this run: "all8,65" needs a resized window and physics a room with a world.
    EXPECT_EQ(Joined(),
              "render load input platform layers seq3,1 step1 ~ network steam ~ alarms ~ keyboard ~ joystick ~ "
              "mouse ~ effects sequpdate seq3,0 step0 ~ spritemsg spriteclear ~ other ~ async ~ collisions ~ "
              "seq3,2 step2 ~ particles dead draw ~ scroll ~ gc");
    EXPECT_EQ(g_RunGlobals.roomFrameCounter, 1);
}

TEST_F(FrameStepFixture, ARoomGotoInAnAlarmEndsTheStepAfterTheAlarmStage) {
    s_requestAt = "alarms";
    DoAStep();
    // The lists are still worked off after the alarms before the step ends, so nothing the stage
    // deferred is left behind. The frame counter stays at 0 because the step did not run to its
    // end.
    EXPECT_EQ(Joined(), "render load input platform layers seq3,1 step1 ~ network steam ~ alarms ~");
    EXPECT_EQ(g_RunGlobals.roomFrameCounter, 0);
}

TEST_F(FrameStepFixture, EveryCheckedStageEndsTheStepOnARoomChange) {
    const char* checked[] = {"step1", "steam", "alarms", "keyboard", "joystick", "mouse",
                             "step0", "other", "async", "collisions", "step2"};
    for (const char* stage : checked) {
        SCOPED_TRACE(stage);
        s_log.clear();
        // The last round's request is still set; without this reset the step would end at its
        // first check and not at the stage under test.
        g_RoomChangeRequest = kRoomChangeNone;
        s_requestAt = stage;
        DoAStep();
        // This must hold before the next line may index the second entry from the end.
        ASSERT_GE(s_log.size(), 2u);
        EXPECT_EQ(s_log[s_log.size() - 2], stage);
        EXPECT_EQ(s_log.back(), "~");
    }
}

// The request stays pending while the step finishes as usual: views scroll, the gc step runs and
// the frame is counted.
TEST_F(FrameStepFixture, ARoomGotoWhileDrawingDoesNotEndTheStep) {
    s_requestAt = "draw";
    DoAStep();
    ASSERT_GE(s_log.size(), 5u);
    std::vector<std::string> tail(s_log.end() - 5, s_log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"draw", "~", "scroll", "~", "gc"}));
    EXPECT_EQ(g_RunGlobals.roomFrameCounter, 1);
}

TEST_F(FrameStepFixture, FreezeWhileInactiveEndsTheStepAfterInput) {
    // The option is a bit position, hence the shift. With the window faked as inactive, nothing
    // from the layers onward is run.
    g_Options.flags = 1u << kOptionFreezeInactive;
    DoAStep();
    EXPECT_EQ(Joined(), "render load input platform");
}

TEST_F(FrameStepFixture, WindowResizeRunsDrawSubtype65ToAllWithoutACheck) {
    g_WindowResized = true;
    // The request is made inside the draw event, yet "dead" and "layers" still follow it, which
    // shows that there is no check at this point.
    s_requestAt = "all8,65";
    DoAStep();
    EXPECT_FALSE(g_WindowResized);
    ASSERT_GE(s_log.size(), 9u);
    // The first four entries are render, load, input and platform, so the resize work begins at
    // index 4, ahead of the layers. Dead instances are removed both before and after the event.
    EXPECT_EQ(std::vector<std::string>(s_log.begin() + 4, s_log.begin() + 9),
              (std::vector<std::string>{"dead", "all8,65", "~", "dead", "layers"}));
}

TEST_F(FrameStepFixture, NoDrawingWhenAutomaticDrawingIsOff) {
    g_RunGlobals.automaticDrawing = 0;
    DoAStep();
    EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "draw"), 0);
    // Leaving out the drawing does not cut the step short; it still gets to its last stage.
    EXPECT_EQ(s_log.back(), "gc");
}

TEST_F(FrameStepFixture, APhysicsRoomStepsItsWorldAtTheRoomSpeedAndHasNoCollisionStage) {
    CRoom room;
    room.physicsWorld = new CPhysicsWorld(10.0f, 45);
    room.speed = 45;
    g_CurrentRoom = &room;
    DoAStep();
    // In the older format the rate comes from the room's speed of 45. The world also takes the
    // place of the collision stage.
    EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "physics45"), 1);
    EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "collisions"), 0);
    // Newer-format games step it at the game clock's rate.
    s_log.clear();
    g_GameHeader.newerFormat = true;
    // The clock gets 50 while the room keeps 45, so the logged rate tells which of the two was
    // used.
    FrameTimer_SetRate(&g_GameClock, 50.0);
    DoAStep();
    EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "physics50"), 1);
    // The fixture does not reset the game clock, so the test has to do it.
    g_GameClock = FrameTimer{};
}

// ---- the deferred lists ----

struct StepInstanceFixture : FrameStepFixture {
    // These are owning raw pointers: the fixture frees them in TearDown, so a test must not free
    // them itself.
    std::vector<CInstance*> made;
    CRoom room;
    // The instance is only created with its depth; it is in no list until Link puts it there.
    CInstance* Make(float depth) {
        auto* inst = new CInstance(0.0f, 0.0f, 100000 + int32_t(made.size()), 0, false);
        inst->m_depth = depth;
        made.push_back(inst);
        return inst;
    }
    // Links the instances in the given order into the room's active list.
    void Link(std::initializer_list<CInstance*> order) {
        // The list is rebuilt from nothing, so a second Link replaces the first order and does not
        // add to it.
        room.active = RoomInstanceList{};
        CInstance* prev = nullptr;
        for (CInstance* inst : order) {
            RoomLinks* l = Room_InstanceLinks(inst);
            l->prev = prev;
            l->next = nullptr;
            // This records the depth the instance is filed under. A later change to m_depth leaves
            // it alone, so the two differ until the instance is filed again.
            l->sortedDepth = inst->m_depth;
            if (prev) Room_InstanceLinks(prev)->next = inst; else room.active.first = inst;
            room.active.last = inst;
            ++room.active.count;
            prev = inst;
        }
    }
    void TearDown() override {
        // The instances go first, while the current room is still set; the base fixture clears the
        // room and the lists afterwards.
        for (CInstance* inst : made) inst->FreeNow(false);
        FrameStepFixture::TearDown();
    }
};

TEST_F(StepInstanceFixture, UpdateActiveListsWorksTheListsInTheirOrder) {
    // In this format a depth change goes to the layer hook and does not re-file the room's list.
    g_GameHeader.newerFormat = true;
    CInstance* a = Make(0);
    CInstance* b = Make(0);
    a->m_instFlags |= kInstFlagObjectChangePending;
    // The lists are filled in the opposite order to the one expected below, so the log cannot
    // match just by following the order of the Add calls.
    g_ParticleDepthList.Add(7);
    g_DepthChangeList.Add(b);
    g_ObjectChangeList.Add(a);
    g_PendingActivation.Add(b);
    g_ActivationPending = true;
    UpdateActiveLists();
    EXPECT_EQ(Joined(), "activate unlink layerdepth ~");
    EXPECT_EQ(a->m_instFlags & kInstFlagObjectChangePending, 0u);
    EXPECT_FALSE(g_ActivationPending);
    // No count can be negative, so a sum of 0 means that each of the four lists is empty.
    EXPECT_EQ(g_PendingActivation.count + g_ObjectChangeList.count + g_DepthChangeList.count + g_ParticleDepthList.count, 0);
    s_log.clear();
    UpdateActiveLists();  // empty lists: nothing is worked
    EXPECT_TRUE(s_log.empty());
}

TEST_F(StepInstanceFixture, ForgettingAnInstanceTakesItOffEveryList) {
    CInstance* a = Make(0);
    CInstance* b = Make(0);
    g_PendingActivation.Add(a);
    g_PendingActivation.Add(b);
    g_DepthChangeList.Add(a);
    // The instance is entered twice on purpose: one Run_ForgetInstance has to remove both entries.
    g_DepthChangeList.Add(a);
    g_ObjectChangeList.Add(a);
    Run_ForgetInstance(a);
    EXPECT_EQ(g_PendingActivation.count, 1);
    // Taking out the first entry closes the gap, so the remaining instance moves to index 0.
    EXPECT_EQ(g_PendingActivation.items[0], b);
    EXPECT_EQ(g_DepthChangeList.count, 0);
    EXPECT_EQ(g_ObjectChangeList.count, 0);
    g_ObjectChangeList.Add(b);
    g_DepthChangeList.Add(b);
    Run_ClearDeferredLists();
    EXPECT_EQ(g_ObjectChangeList.count + g_DepthChangeList.count, 0);
    EXPECT_EQ(g_PendingActivation.count, 1);  // not a start-up list
}

TEST_F(StepInstanceFixture, OlderGamesRefileByDepthAfterEqualDepths) {
    CInstance* a = Make(10);
    CInstance* b = Make(20);
    CInstance* c = Make(30);
    g_CurrentRoom = &room;
    // Linking comes before the depth change, so a is filed under 10 when its depth becomes 20.
    Link({a, b, c});
    a->m_depth = 20;  // equal to b: goes after it
    // Setting m_depth directly tells no list about it, so the test enters the change itself.
    g_DepthChangeList.Add(a);
    UpdateActiveLists();
    EXPECT_EQ(room.active.first, b);
    EXPECT_EQ(Room_InstanceLinks(b)->next, a);
    EXPECT_EQ(Room_InstanceLinks(a)->next, c);
    EXPECT_EQ(Room_InstanceLinks(c)->prev, a);
    // The filed depth must follow the move, or the list would go on sorting a under its old 10.
    EXPECT_EQ(Room_InstanceLinks(a)->sortedDepth, 20.0f);
    EXPECT_EQ(room.active.count, 3);
    EXPECT_EQ(g_DepthChangeList.count, 0);
}

// ---- the re-filing on its own, over plain nodes ----

struct Node {
    // A node carries both its wanted depth and the depth it is filed under; between a change and
    // the re-filing the two differ.
    Node* next = nullptr;
    Node* prev = nullptr;
    float depth = 0;
    float sorted = 0;
    bool deactivated = false;
    char name = '?';
};
// RefileByDepth reaches its nodes through these functions, which is why it can run here without
// instances. Next, Prev and Sorted return references because the re-filing writes them; Depth and
// Deactivated are only read.
struct NodeAccess {
    static Node*& Next(Node* n) { return n->next; }
    static Node*& Prev(Node* n) { return n->prev; }
    static float Depth(Node* n) { return n->depth; }
    static float& Sorted(Node* n) { return n->sorted; }
    static bool Deactivated(Node* n) { return n->deactivated; }
};

struct RefileCase {
    const char* name;
    std::vector<float> depths;  // the list, in order (sorted depth = depth)
    std::vector<std::pair<int, float>> moves;  // node index, new depth
    std::vector<int> repeats;   // extra entries of these nodes in the change list
    std::vector<int> deactivated;
    const char* want;           // names first to last
};

TEST(DepthRefile, Table) {
    // Nodes are named a, b, c in list order. In the case of two moved together, a and b both go
    // from 1 and 2 to 7, so c at 3 comes first and the equal pair follows in the order of the
    // change list: "cab".
    const RefileCase cases[] = {
        {"into the middle", {1, 2, 3}, {{0, 2.5f}}, {}, {}, "bac"},
        {"after an equal depth", {1, 2, 3}, {{2, 2.0f}}, {}, {}, "abc"},
        {"to the front", {1, 2, 3}, {{2, 0.0f}}, {}, {}, "cab"},
        {"to the end", {1, 2, 3}, {{0, 9.0f}}, {}, {}, "bca"},
        {"the only entry", {5}, {{0, 1.0f}}, {}, {}, "a"},
        {"two moved together keep their change order among equals", {1, 2, 3}, {{0, 7.0f}, {1, 7.0f}}, {}, {}, "cab"},
        {"a repeated entry is filed once", {1, 2, 3}, {{0, 2.5f}}, {0, 0}, {}, "bac"},
        {"a deactivated instance stays where it is", {1, 2, 3}, {{0, 9.0f}}, {}, {0}, "abc"},
    };
    for (const RefileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Node> nodes(c.depths.size());
        Node* first = nullptr;
        Node* last = nullptr;
        int32_t count = 0;
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i].name = char('a' + i);
            // Both depths start equal, so the list is correctly filed before any move.
            nodes[i].depth = nodes[i].sorted = c.depths[i];
            nodes[i].prev = last;
            if (last) last->next = &nodes[i]; else first = &nodes[i];
            last = &nodes[i];
            ++count;
        }
        std::vector<Node*> changed;
        for (auto [index, depth] : c.moves) {
            // Only the wanted depth changes; the filed one keeps the old value, as it would for a
            // real instance.
            nodes[size_t(index)].depth = depth;
            changed.push_back(&nodes[size_t(index)]);
        }
        // The extra entries go behind all the moves, so the repeated case passes a three times and
        // expects it to be placed once.
        for (int r : c.repeats) changed.push_back(&nodes[size_t(r)]);
        for (int d : c.deactivated) nodes[size_t(d)].deactivated = true;
        DeferredList<Node*> scratch;
        // The ends of the list have to be updated as well: moving a to the end must make it the
        // new last, which the backward walk starts from.
        RefileByDepth<Node, NodeAccess>(first, last, count, changed.data(), int32_t(changed.size()), scratch);
        std::string forward, backward;
        for (Node* n = first; n; n = n->next) forward += n->name;
        // Walking back from the end and inserting in front gives the same string as the forward
        // walk if the prev links are right; a wrong one shows only here.
        for (Node* n = last; n; n = n->prev) backward.insert(backward.begin(), n->name);
        EXPECT_EQ(forward, c.want);
        EXPECT_EQ(backward, c.want);
        EXPECT_EQ(count, int32_t(nodes.size()));
        scratch.Free();
    }
}

// ---- per-instance housekeeping and motion ----

TEST_F(StepInstanceFixture, HousekeepingAndMotionOfTheActiveInstances) {
    // SetUp has put recorders in place of the stages that move instances, so the real ones are
    // restored first. Only the gc stage is then replaced again, with one that does nothing.
    FrameStep_ResetStages();
    FrameStepStages& st = FrameStep_Stages();
    st.gcStep = [] {};
    CInstance* a = Make(0);
    CInstance* b = Make(1);
    a->m_x = 10;
    a->m_hspeed = 2;
    a->m_vspeed = -1;
    a->m_imageSpeed = 0.5f;
    b->m_y = 4;
    b->m_vspeed = 3;
    g_CurrentRoom = &room;
    Link({a, b});
    DoAStep();
    // The previous position is taken before the motion: a goes from x 10 to 10 + 2 = 12, and b
    // from y 4 to 4 + 3 = 7.
    EXPECT_EQ(a->m_xPrevious, 10.0f);
    EXPECT_EQ(a->m_x, 12.0f);
    EXPECT_EQ(a->m_y, -1.0f);
    EXPECT_EQ(b->m_yPrevious, 4.0f);
    EXPECT_EQ(b->m_y, 7.0f);
    EXPECT_EQ(a->m_imageIndex, 0.5f);  // no sprite: image_index only runs on, no wrap
    // A moved instance has an outdated bounding box, which the flag marks for recalculation.
    EXPECT_NE(a->m_instFlags & INSTFLAG_BBOX_DIRTY, 0u);
}

TEST_F(FrameStepFixture, StepTimingGivesTheTimeBetweenSteps) {
    // The variable is static so that the clock function can read it without capturing anything.
    static int64_t now = 0;
    Run_SetClockSource([] { return now; });
    now = 1000;
    DoAStep();
    now = 17667;
    DoAStep();
    // The first step only sets the starting point; the second gives 17667 - 1000 = 16667.
    EXPECT_EQ(g_DeltaTime, 16667);
    EXPECT_EQ(g_LastStepTime, 17667);
    // The fake clock is taken out again so that later tests do not read a time that stands still.
    Run_SetClockSource(nullptr);
}

}  // namespace
