// Timelines: the "TMLN" loader, the registry and the stage, with moments recorded by a script
// runner that notes the instance, the time and the current event.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "DataImageBuilder.h"
#include "EventWorld.h"
#include "vm/DataReader.h"
#include "world/TimeLine.h"
#include "runtime/Instance.h"

namespace {

// Plays timelines on instances and compares the moments that ran with the expected ones.
// TimeLine_SetScriptRunner installs ScriptRunner, which turns a running script moment into a
// (stage, time) pair in s_moments and then calls s_onMoment, so a test can change the world from
// inside a moment. A test builds a timeline, attaches instances with Runner and steps time with
// Stages, the caller of HandleTimelines. The recorder is static because ScriptRunner has no
// fixture object to reach. The loader tests write a TMLN image word by word and hand it, whole or
// damaged, to TMLN_Load.
struct MomentRun {
    int32_t stage;
    int32_t time;
};

class TimeLineTest : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        TimeLine_Init();
        // These statics outlive a test, so moments or a hook left by an earlier one would leak
        // into the next.
        s_moments.clear();
        s_stage = 0;
        s_onMoment = nullptr;
        TimeLine_SetScriptRunner(ScriptRunner);
    }
    void TearDown() override {
        // Unhooked and freed while the base fixture's world still stands.
        TimeLine_SetScriptRunner(nullptr);
        TimeLine_FreeAll();
        EventWorld::TearDown();
    }

    // A timeline whose moments run script = their time.
    static int32_t Timeline(const std::vector<int32_t>& times) {
        const int32_t index = TimeLine_AddNamed("tl");
        // With script equal to time, the one number the runner receives tells which moment ran.
        for (int32_t t : times) TimeLine_Get(index)->InsertMomentScript(t, t);
        return index;
    }
    // The timeline index is stored unchecked, so a test may pass one that was never registered,
    // such as 99.
    CInstance* Runner(int32_t timeline, float position, float speed, bool loops) {
        CInstance* inst = Make(AddObject({}), 0, 0, true);
        PathTimelineState* state = inst->PathTimeline();
        state->timelineIndex = timeline;
        state->timelinePosition = position;
        state->timelineSpeed = speed;
        inst->m_instFlags |= INSTFLAG_TIMELINE_RUNNING;
        if (loops) inst->m_instFlags |= INSTFLAG_TIMELINE_LOOPS;
        return inst;
    }
    static void Stages(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            // Raised before the timelines run, so the first stage is 1. The count carries over
            // between calls: Stages(1) twice gives stages 1 and 2.
            ++s_stage;
            HandleTimelines();
        }
    }
    static void ScriptRunner(int32_t script, CInstance* self, CInstance*) {
        EXPECT_EQ(Event_CurrentType(), 100000);
        // Holds only for timelines whose scripts equal their times, as Timeline builds them.
        EXPECT_EQ(Event_CurrentSubtype(), script);  // the moment's time
        s_moments.push_back({s_stage, script});
        // Called after the recording, so a moment whose hook deletes its own timeline is still
        // counted.
        if (s_onMoment) s_onMoment(self);
    }

    static inline std::vector<MomentRun> s_moments;
    static inline int32_t s_stage = 0;
    static inline std::function<void(CInstance*)> s_onMoment;
};

struct StageCase {
    const char* name;
    std::vector<int32_t> times;
    float start, speed;
    bool loops;
    int32_t stages;
    std::vector<std::pair<int32_t, int32_t>> runs;  // (stage, time)
    float position;                                 // after the stages
};

// The position a stage starts from counts as passed, the one it ends on does not. At speed 2 from
// 0 the stage covers 0 and 1 and stops at 2. At speed -1 from 5, stage 1 runs 5, stage 2 moves
// from 4 to 3 and runs nothing, and stage 3 runs 3. Looping from 10, the position goes past the
// last moment and restarts at 0, so stage 2 runs 0 and ends at 1.
TEST_F(TimeLineTest, StageRunsTheMomentsPassed) {
    const StageCase cases[] = {
        {"speed 1", {0, 1, 5}, 0, 1, false, 6, {{1, 0}, {2, 1}, {6, 5}}, 6},
        {"speed 2", {0, 1, 5}, 0, 2, false, 1, {{1, 0}, {1, 1}}, 2},
        {"loop wraps past the last", {0, 10}, 10, 1, true, 2, {{1, 10}, {2, 0}}, 1},
        {"speed -1", {3, 5}, 5, -1, false, 3, {{1, 5}, {3, 3}}, 2},
        {"backwards loop wraps below 0", {0, 10}, 0, -1, true, 2, {{1, 0}, {2, 10}}, 9},
        {"speed 0 runs nothing new", {0, 1}, 0, 0, false, 2, {}, 0},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Instances of earlier cases are still in the world, and the fresh registry hands out
        // their timeline index again. Left running, they would play the new case's timeline and
        // add moments.
        for (auto& earlier : m_instances) earlier->m_instFlags &= ~INSTFLAG_TIMELINE_RUNNING;
        TimeLine_Init();
        s_moments.clear();
        s_stage = 0;
        CInstance* inst = Runner(Timeline(c.times), c.start, c.speed, c.loops);
        Stages(c.stages);
        ASSERT_EQ(s_moments.size(), c.runs.size());
        for (size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(s_moments[i].stage, c.runs[i].first);
            EXPECT_EQ(s_moments[i].time, c.runs[i].second);
        }
        // Exact comparison works because the starts and speeds are whole numbers, which floats
        // hold exactly.
        EXPECT_EQ(inst->m_pPathTimeline->timelinePosition, c.position);
    }
}

// Unhindered, the stage would go from 0 to 1. The 20 written by the moment must win over that
// step, while the previous position still shows where the stage began.
TEST_F(TimeLineTest, AMomentsPositionWriteIsKept) {
    CInstance* inst = Runner(Timeline({0, 3}), 0, 1, false);
    s_onMoment = [](CInstance* self) { self->m_pPathTimeline->timelinePosition = 20; };
    Stages(1);
    EXPECT_EQ(inst->m_pPathTimeline->timelinePosition, 20);
    EXPECT_EQ(inst->m_pPathTimeline->timelinePrevPosition, 0);
}

// All four stand at 0, where Timeline's moment lies, and each lacks one condition: the running
// flag, being alive, a moment to run, or a registered timeline.
TEST_F(TimeLineTest, SkipsInstancesThatCannotRun) {
    const int32_t line = Timeline({0});
    CInstance* stopped = Runner(line, 0, 1, false);
    stopped->m_instFlags &= ~INSTFLAG_TIMELINE_RUNNING;
    CInstance* dead = Runner(line, 0, 1, false);
    dead->m_instFlags |= INSTFLAG_DESTROYED;
    Runner(TimeLine_AddNamed("empty"), 0, 1, false);
    Runner(99, 0, 1, false);
    Stages(1);
    EXPECT_TRUE(s_moments.empty());
}

TEST_F(TimeLineTest, AnInstanceMadeDuringTheStageWaitsForTheNext) {
    const int32_t line = Timeline({0});
    Runner(line, 0, 1, false);
    static CInstance* made = nullptr;
    // A static keeps its value when the test is repeated in one process, so it is cleared by hand.
    made = nullptr;
    s_onMoment = [this, line](CInstance*) {
        // The new instance's own moment at 0 calls this hook in stage 2; without the return it
        // would make yet another instance.
        if (made) return;
        made = Runner(line, 0, 1, false);
    };
    Stages(1);
    EXPECT_EQ(s_moments.size(), 1u);
    Stages(1);
    ASSERT_EQ(s_moments.size(), 2u);
    EXPECT_EQ(s_moments[1].stage, 2);
}

// At speed 2 one stage passes both 0 and 1, so the deletion in the first moment must stop the
// second. The position still takes its full step to 2.
TEST_F(TimeLineTest, AMomentThatDeletesItsTimelineEndsTheInstancesRun) {
    const int32_t line = Timeline({0, 1});
    CInstance* inst = Runner(line, 0, 2, false);
    s_onMoment = [line](CInstance*) { TimeLine_Delete(line); };
    Stages(1);
    EXPECT_EQ(s_moments.size(), 1u);
    EXPECT_EQ(inst->m_pPathTimeline->timelinePosition, 2);
    EXPECT_FALSE(TimeLine_Exists(line));
}

TEST_F(TimeLineTest, AnEventMomentRemovedWhileItRunsFinishes) {
    const int32_t line = TimeLine_AddNamed("events");
    // These entries carry a CEvent pointer in place of a script index, so they run as events and
    // show up in s_runs, not in s_moments.
    TimeLine_Get(line)->AppendMoment(0, reinterpret_cast<TimelineEntry>(new CEvent()));
    TimeLine_Get(line)->AppendMoment(1, reinterpret_cast<TimelineEntry>(new CEvent()));
    CInstance* inst = Runner(line, 0, 2, false);
    // Clearing empties the list in the middle of the stage: the running event completes and the
    // moment at 1 no longer runs.
    s_action = [line](CInstance*) { TimeLine_Get(line)->Clear(); };
    Stages(1);
    ASSERT_EQ(s_runs.size(), 1u);
    EXPECT_EQ(s_runs[0].self, inst);
    EXPECT_EQ(s_runs[0].type, 100000);
    EXPECT_EQ(s_runs[0].subtype, 0);
    EXPECT_EQ(s_runs[0].eventObject, line);
    EXPECT_EQ(TimeLine_Get(line)->Size(), 0);
}

// Inserting keeps the moments sorted by time: 5 then 2 puts 2 at index 0. An index outside the
// list reads as 0, so a time of 0 alone doesn't prove that a moment exists. A forward search with
// no match gives the size, a backward one gives -1.
TEST_F(TimeLineTest, MomentEditing) {
    const int32_t line = Timeline({});
    CTimeLine* t = TimeLine_Get(line);
    t->InsertMomentScript(5, 1);
    t->InsertMomentScript(2, 2);
    t->InsertMomentScript(5, 3);  // a moment exists at 5: nothing
    ASSERT_EQ(t->Size(), 2);
    EXPECT_EQ(t->GetTime(0), 2);
    EXPECT_EQ(TimelineEntry_Script(t->GetEvent(1)), 1);
    t->SetMomentScript(5, 7);
    EXPECT_EQ(TimelineEntry_Script(t->GetEvent(1)), 7);
    t->DeleteMoment(2);
    t->DeleteMoment(3);  // none at 3
    EXPECT_EQ(t->Size(), 1);
    EXPECT_EQ(t->GetTime(0), 5);
    EXPECT_EQ(t->GetEvent(1), 0u);
    EXPECT_EQ(t->GetTime(-1), 0);
    EXPECT_EQ(t->FirstMomentAtOrAfter(6), 1);
    EXPECT_EQ(t->LastMomentAtOrBefore(4), -1);
}

// Deleting leaves a hole instead of moving later timelines down, since instances hold timelines by
// index. TimeLine_Count includes the hole, TimeLine_CountExisting does not: 3 against 2 here.
TEST_F(TimeLineTest, RegistryNamesAndDeletes) {
    EXPECT_EQ(TimeLine_Add(), 0);
    EXPECT_STREQ(TimeLine_GetName(0), "__newtimeline0");
    EXPECT_EQ(TimeLine_Add(), 1);
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(-1));
    EXPECT_FALSE(TimeLine_Delete(2));
    EXPECT_STREQ(TimeLine_GetName(0), "<undefined>");
    // The later timeline keeps its index; a new one takes the next slot.
    EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline1");
    EXPECT_EQ(TimeLine_Add(), 2);
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_EQ(TimeLine_CountExisting(), 2);
}

// A TMLN image: a hole, then two timelines named "tl" (so the name search must skip the hole and
// find the lower), the first with moments at 4 and 1 (record order) and an empty action list.
struct TmlnImage {
    ImageBuilder b;
    ChunkView view{};
    // Offset of the first timeline's record, from which the damage cases reach its fields.
    uint32_t firstRecord = 0;
    uint32_t codeWordAt = 0;
};

// Whatever is pointed at is written before the word that points at it, so its offset is already
// known.
TmlnImage BuildTmln() {
    TmlnImage img;
    ImageBuilder& b = img.b;
    const uint32_t name = b.Pos();
    for (char c : std::string("tl")) b.U8(uint8_t(c));
    b.U8(0);
    // "tl" and its terminator take three bytes; one more makes four and keeps the following words
    // aligned.
    b.Zeros(1);
    // Action list and action of moment 4: the code index 7 at offset 32.
    const uint32_t action = b.Pos();
    b.Zeros(32);
    img.codeWordAt = b.Pos();
    b.U32(7);
    const uint32_t actions = b.Pos();
    b.U32(1);
    b.U32(action);
    // An empty action list is a count of 0 at a real offset, not a missing offset.
    const uint32_t noActions = b.Pos();
    b.U32(0);
    // A record is the name offset, the moment count, then a time and an action list offset per
    // moment. The count therefore sits at +4 and the first list offset at +12.
    const uint32_t rec1 = b.Pos();
    img.firstRecord = rec1;
    b.U32(name);
    b.U32(2);
    b.U32(4);
    b.U32(actions);
    b.U32(1);
    b.U32(noActions);
    const uint32_t rec2 = b.Pos();
    b.U32(name);
    b.U32(0);
    const uint32_t body = b.Begin("TMLN");
    // Three slots follow the count; the offset 0 marks the hole.
    b.U32(3);
    b.U32(0);
    b.U32(rec1);
    b.U32(rec2);
    b.End(body);
    std::memcpy(img.view.tag, "TMLN", 5);
    img.view.bodyOffset = body;
    img.view.size = b.Pos() - body;
    return img;
}

TEST_F(TimeLineTest, LoadsTheChunkInRecordOrder) {
    TmlnImage img = BuildTmln();
    ASSERT_TRUE(TMLN_Load(DataReader(img.b.bytes.data(), img.b.bytes.size(), img.view)));
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_FALSE(TimeLine_Exists(0));
    EXPECT_EQ(TimeLine_FindByName("tl"), 1);
    EXPECT_EQ(TimeLine_FindByName("t"), -1);
    CTimeLine* t = TimeLine_Get(1);
    ASSERT_EQ(t->Size(), 2);
    // The loader keeps 4 before 1, whereas InsertMomentScript would sort them.
    EXPECT_EQ(t->GetTime(0), 4);
    EXPECT_EQ(t->GetTime(1), 1);
    EXPECT_FALSE(TimelineEntry_IsScript(t->GetEvent(0)));
    EXPECT_EQ(TimeLine_Get(2)->Size(), 0);
}

TEST_F(TimeLineTest, DamagedRecordsFailTheLoad) {
    // In the body, +0 is the timeline count, +4 the hole and +8 the first record's offset.
    const std::vector<std::pair<const char*, std::function<void(TmlnImage&)>>> damages = {
        {"record offset past the image", [](TmlnImage& i) { i.b.Patch32(i.view.bodyOffset + 8, 0xFFFFFF00u); }},
        {"moment count past the image", [](TmlnImage& i) { i.b.Patch32(i.firstRecord + 4, 0x10000000u); }},
        {"action list past the image", [](TmlnImage& i) { i.b.Patch32(i.firstRecord + 12, 0xFFFFFFF0u); }},
        {"timeline count past the body", [](TmlnImage& i) { i.b.Patch32(i.view.bodyOffset, 1000); }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        TimeLine_Init();
        // One timeline is registered beforehand, so a load that fails halfway after touching the
        // registry would show in the count.
        TimeLine_Add();
        TmlnImage img = BuildTmln();
        damage(img);
        EXPECT_THROW(TMLN_Load(DataReader(img.b.bytes.data(), img.b.bytes.size(), img.view)), DataFileError);
        EXPECT_EQ(TimeLine_Count(), 1);  // the registry it had
    }
}

}  // namespace
