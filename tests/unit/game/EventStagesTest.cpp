// The step, alarm and other-event stages: alarm counting (outer loop by alarm number, only objects
// with the alarm's event), outside room once per excursion with the exact room edges, intersect
// boundary every stage, view regions (older views rounded half to even, small and negative angles
// unrotated, rotated quadrilaterals, newer-format cameras) and the outside and boundary view
// events.
#include <cmath>
#include <iterator>
#include <tuple>

#include "EventWorld.h"
#include "world/Event_Names.h"
#include "world/Event_Stages.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "game/RunState.h"
#include "gfx/CameraManager.h"

namespace {

// Fixture for the stage tests. Sprites, cameras and the format flag are global, so they are reset
// both before and after each test. The room is 100 by 80, and the edge values in the tests depend
// on that size.
class Stages : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        Sprite_Free();
        g_CameraManager.FreeAll();
        g_GameHeader.newerFormat = false;
        m_room.width = 100;
        m_room.height = 80;
    }
    void TearDown() override {
        Sprite_Free();
        g_CameraManager.FreeAll();
        g_GameHeader.newerFormat = false;
        // The base is torn down last, the reverse of SetUp, where it comes first.
        EventWorld::TearDown();
    }
    // Counts over everything in s_runs, so the result is a running total unless a test clears the
    // runs between stages.
    size_t Count(int32_t type, int32_t subtype) const {
        size_t n = 0;
        for (const EventRun& r : s_runs) n += r.type == type && r.subtype == subtype;
        return n;
    }
    // A 10 x 10 sprite with its origin at the top left.
    int32_t Square() {
        // The box edges are inclusive, so an instance at x covers x to x + 9. At -9 the box still
        // reaches column 0, and at -10 it ends at -1.
        CSprite s;
        s.width = s.height = 10;
        s.bboxRight = s.bboxBottom = 9;
        s.frameCount = 1;
        s.SetCollisionKind(SPRITE_COLLISION_BOX);
        return Sprite_AddCopy(s);
    }
    // Also switches views on for the whole room, since a view's own flag has no effect without
    // that. The camera id is left to the caller.
    void View(int32_t v, float x, float y, float w, float h, float angle = 0.0f) {
        m_room.viewsEnabled = true;
        RoomView& view = m_room.views[v];
        view.enabled = true;
        view.viewX = x;
        view.viewY = y;
        view.viewW = w;
        view.viewH = h;
        view.angle = angle;
    }
};

TEST_F(Stages, AlarmSetToThreeFiresInTheThirdStageAndZeroNeverFires) {
    const int32_t obj = AddObject({{EVENT_ALARM, 0}, {EVENT_ALARM, 1}});
    CInstance* inst = Make(obj);
    Object_BuildEventLists();
    // The count goes 3, 2, 1, 0 and the event fires on reaching 0. The next stage takes it to -1
    // without an event, and there it rests. An alarm set to 0 makes only that last move, so it
    // never fires.
    inst->m_alarms[0] = 3;
    inst->m_alarms[1] = 0;
    HandleAlarm();
    HandleAlarm();
    EXPECT_EQ(Count(EVENT_ALARM, 0), 0u);
    HandleAlarm();
    EXPECT_EQ(Count(EVENT_ALARM, 0), 1u);
    EXPECT_EQ(inst->m_alarms[0], 0);
    HandleAlarm();
    EXPECT_EQ(inst->m_alarms[0], -1);
    HandleAlarm();
    EXPECT_EQ(inst->m_alarms[0], -1);
    EXPECT_EQ(Count(EVENT_ALARM, 0), 1u);
    EXPECT_EQ(Count(EVENT_ALARM, 1), 0u);
    EXPECT_EQ(inst->m_alarms[1], -1);
}

TEST_F(Stages, EveryOneOfTheTwelveAlarmsCountsDownAndFiresOnce) {
    // Alarm k is set to k + 1: stage k + 1 fires it alone; twelve stages fire each once, in turn.
    const int32_t all = AddObject({{EVENT_ALARM, 0}, {EVENT_ALARM, 1}, {EVENT_ALARM, 2}, {EVENT_ALARM, 3},
                                   {EVENT_ALARM, 4}, {EVENT_ALARM, 5}, {EVENT_ALARM, 6}, {EVENT_ALARM, 7},
                                   {EVENT_ALARM, 8}, {EVENT_ALARM, 9}, {EVENT_ALARM, 10}, {EVENT_ALARM, 11}});
    // An object with the last alarm only: its other alarms stay as they are set.
    const int32_t last = AddObject({{EVENT_ALARM, 11}});
    CInstance* inst = Make(all);
    CInstance* lastOnly = Make(last);
    Object_BuildEventLists();
    for (int32_t alarm = 0; alarm < 12; ++alarm) {
        inst->m_alarms[alarm] = alarm + 1;
        // Alarm 11 is the only one this object has an event for, so it alone counts down, from 12
        // to 0 at stage 12. The others must still read 12 at the end.
        lastOnly->m_alarms[alarm] = 12;
    }
    for (int32_t stage = 1; stage <= 12; ++stage) {
        s_runs.clear();
        HandleAlarm();
        SCOPED_TRACE(stage);
        // In the last stage alarm 11 of both instances comes due. The instance of the lower object
        // index runs first, so lastOnly is the second run.
        ASSERT_EQ(s_runs.size(), stage == 12 ? 2u : 1u);
        EXPECT_EQ(s_runs[0].self, inst);
        EXPECT_EQ(s_runs[0].type, EVENT_ALARM);
        EXPECT_EQ(s_runs[0].subtype, stage - 1);
        for (int32_t alarm = 0; alarm < 12; ++alarm) {
            // At stage 5, for example, alarm 7 was set to 8 and reads 3, alarm 4 was set to 5 and
            // has just fired at 0, and alarm 1 ran out earlier and reads -1.
            const int32_t expected = alarm + 1 > stage ? alarm + 1 - stage : alarm + 1 == stage ? 0 : -1;
            EXPECT_EQ(inst->m_alarms[alarm], expected) << "alarm " << alarm;
        }
    }
    // The runs are cleared at the start of each round only, so those of stage 12 are still here.
    EXPECT_EQ(s_runs[1].self, lastOnly);
    EXPECT_EQ(s_runs[1].subtype, 11);
    for (int32_t alarm = 0; alarm < 11; ++alarm) EXPECT_EQ(lastOnly->m_alarms[alarm], 12) << alarm;
    EXPECT_EQ(lastOnly->m_alarms[11], 0);
}

TEST_F(Stages, AlarmsRunAlarmByAlarmAndOnlyObjectsWithTheEventCountDown) {
    const int32_t o0 = AddObject({{EVENT_ALARM, 0}, {EVENT_ALARM, 1}});
    const int32_t o1 = AddObject({{EVENT_ALARM, 0}, {EVENT_ALARM, 1}});
    const int32_t none = AddObject({});
    CInstance* a = Make(o0);
    CInstance* b = Make(o1);
    CInstance* c = Make(none);
    Object_BuildEventLists();
    // With all alarms due in the same stage, only the order of the loops decides the sequence. An
    // outer loop by object would give both alarms of a before those of b.
    for (CInstance* i : {a, b, c}) i->m_alarms[0] = i->m_alarms[1] = 1;
    HandleAlarm();
    ASSERT_EQ(s_runs.size(), 4u);
    const std::pair<CInstance*, int32_t> expected[] = {{a, 0}, {b, 0}, {a, 1}, {b, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s_runs[i].self, expected[i].first);
        EXPECT_EQ(s_runs[i].subtype, expected[i].second);
    }
    // The object without alarm events is not visited, so its alarm stays at 1 instead of counting
    // down.
    EXPECT_EQ(c->m_alarms[0], 1);
}

TEST_F(Stages, AlarmSetInsideAnAlarmEventCountsFromTheNextStage) {
    const int32_t obj = AddObject({{EVENT_ALARM, 2}});
    CInstance* inst = Make(obj);
    Object_BuildEventLists();
    inst->m_alarms[2] = 1;
    // The new value is not counted again in the stage that set it. The next stage takes it from 1
    // to 0 and fires, so the event comes once per stage.
    s_action = [](CInstance* self) { self->m_alarms[2] = 1; };
    HandleAlarm();
    EXPECT_EQ(s_runs.size(), 1u);
    HandleAlarm();
    EXPECT_EQ(s_runs.size(), 2u);
}

TEST_F(Stages, OutsideRoomEdgesWithoutSprite) {
    const int32_t obj = AddObject({{EVENT_OTHER, OTHER_OUTSIDE_ROOM}});
    // The lists hold object indexes and not instances, so they can be built before any instance
    // exists.
    Object_BuildEventLists();
    // A point exactly on an edge, at 0, 100 or 80, still counts as inside. Only a point beyond it
    // is outside.
    const struct {
        float x, y;
        bool outside;
    } cases[] = {{100.0f, 40.0f, false}, {100.5f, 40.0f, true}, {0.0f, 0.0f, false}, {-0.5f, 10.0f, true},
                 {50.0f, 80.0f, false},  {50.0f, 80.5f, true},  {50.0f, -0.1f, true}};
    for (const auto& c : cases) {
        s_runs.clear();
        // Each case uses a new instance, because one that has already fired would stay silent
        // until it came back into the room.
        Make(obj, c.x, c.y);
        HandleOther();
        EXPECT_EQ(s_runs.size(), c.outside ? 1u : 0u) << c.x << "," << c.y;
        // Takes the instance out of the later cases, where it would otherwise still be handled.
        m_instances.back()->m_instFlags |= INSTFLAG_DESTROYED;
    }
}

TEST_F(Stages, OutsideRoomFiresOncePerExcursion) {
    const int32_t obj = AddObject({{EVENT_OTHER, OTHER_OUTSIDE_ROOM}});
    CInstance* inst = Make(obj, 50.0f, 40.0f);
    Object_BuildEventLists();
    // The totals run on, as the runs are not cleared. Going from 160 to -5 crosses to the other
    // side without a stage spent inside, so nothing fires. The stage at 99 ends the excursion, and
    // 101 starts a new one.
    const struct {
        float x;
        size_t total;
    } path[] = {{50.0f, 0}, {150.0f, 1}, {160.0f, 1}, {-5.0f, 1}, {99.0f, 1}, {101.0f, 2}};
    for (const auto& p : path) {
        inst->m_x = p.x;
        HandleOther();
        EXPECT_EQ(s_runs.size(), p.total) << p.x;
    }
}

TEST_F(Stages, OutsideRoomAndBoundaryWithASpriteUseTheBox) {
    const int32_t obj = AddObject({{EVENT_OTHER, OTHER_OUTSIDE_ROOM}, {EVENT_OTHER, OTHER_INTERSECT_BOUNDARY}});
    CInstance* inst = Make(obj, -9.0f, 10.0f);  // box -9..0: still touching the room
    inst->m_spriteIndex = Square();
    // Writing the sprite or position directly does not update the box. The flag asks for it to be
    // worked out again, and without it the stage could test an old box.
    inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
    Object_BuildEventLists();
    HandleOther();
    EXPECT_EQ(Count(EVENT_OTHER, OTHER_OUTSIDE_ROOM), 0u);
    EXPECT_EQ(Count(EVENT_OTHER, OTHER_INTERSECT_BOUNDARY), 1u);
    HandleOther();
    EXPECT_EQ(Count(EVENT_OTHER, OTHER_INTERSECT_BOUNDARY), 2u);  // every stage while it holds
    inst->m_x = -10.0f;                                            // box -10..-1
    inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
    HandleOther();
    EXPECT_EQ(Count(EVENT_OTHER, OTHER_OUTSIDE_ROOM), 1u);
    inst->m_x = 20.0f;
    inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
    HandleOther();
    // The third boundary event came from the stage at -10, where the box is wholly outside but its
    // left edge still lies below 0. Back inside, the box 20 to 29 adds none.
    EXPECT_EQ(Count(EVENT_OTHER, OTHER_INTERSECT_BOUNDARY), 3u);
    // Coming back inside clears the flag, which is what lets the next excursion fire again.
    EXPECT_EQ(inst->m_instFlags & kInstFlagOutsideRoom, 0u);
}

TEST_F(Stages, OlderViewRegionsRoundHalfToEvenAndTreatSmallOrNegativeAnglesAsUnrotated) {
    View(0, 0.5f, 1.5f, 10.0f, 20.0f, -45.0f);
    View(1, 2.5f, 0.0f, 10.0f, 10.0f, 0.0001f);
    ViewRegion r;
    ASSERT_TRUE(View_ComputeRegion(&m_room, 0, &r));
    // Ties go to the even number: 0.5 becomes 0 and 1.5 becomes 2, so sizes of 10 and 20 end at 10
    // and 22. Rounding halves up would start this view at 1. A marker of 0 means that the region
    // is a plain rectangle.
    EXPECT_EQ(std::make_tuple(r.l, r.t, r.r, r.b, r.marker), std::make_tuple(0, 2, 10, 22, 0.0f));
    ASSERT_TRUE(View_ComputeRegion(&m_room, 1, &r));
    EXPECT_EQ(std::make_tuple(r.l, r.r, r.marker), std::make_tuple(2, 12, 0.0f));
    // View 2 was never enabled, so there is no region to compute.
    EXPECT_FALSE(View_ComputeRegion(&m_room, 2, &r));
    m_room.viewsEnabled = false;
    // The room's switch overrides the view's own flag, which is still set.
    EXPECT_FALSE(View_ComputeRegion(&m_room, 0, &r));
}

TEST_F(Stages, RotatedViewMissesPointsInItsRectangleButOutsideTheQuadrilateral) {
    View(0, 0.0f, 0.0f, 100.0f, 100.0f, 45.0f);
    ViewRegion r;
    ASSERT_TRUE(View_ComputeRegion(&m_room, 0, &r));
    EXPECT_EQ(r.marker, 45.0f);
    // A square turned 45 degrees about (50, 50): its corners reach 50 + 70.71.
    EXPECT_EQ(r.l, -20);
    EXPECT_EQ(r.r, 120);
    EXPECT_FALSE(ViewRegion_PointOutside(r, 50.0f, 50.0f));
    // The point lies within the enclosing rectangle from -20 to 120, but at 65 + 65 = 130 from the
    // centre along the two axes it is well past the 70.71 that the turned square reaches.
    EXPECT_TRUE(ViewRegion_PointOutside(r, -15.0f, -15.0f));

    const int32_t obj = AddObject({{EVENT_OTHER, OTHER_OUTSIDE_VIEW0}});
    Make(obj, -15.0f, -15.0f);
    Make(obj, 50.0f, 50.0f);
    Object_BuildEventLists();
    HandleOther();
    ASSERT_EQ(s_runs.size(), 1u);
    EXPECT_EQ(s_runs[0].self, m_instances[0].get());
}

TEST_F(Stages, OutsideAndBoundaryViewEventsOfAnUnrotatedView) {
    // View 3 is used so that the event number has to be the base plus the view number.
    View(3, 0.0f, 0.0f, 50.0f, 50.0f);
    const int32_t obj = AddObject({{EVENT_OTHER, OTHER_OUTSIDE_VIEW0 + 3}, {EVENT_OTHER, OTHER_BOUNDARY_VIEW0 + 3}});
    const int32_t sprite = Square();
    // A box wholly beyond the view gets the outside event alone, unlike the room stage, where such
    // a box gets the boundary event too.
    const struct {
        float x, y;
        bool outside, boundary;
    } cases[] = {
        {20.0f, 20.0f, false, false},  // box 20..29 inside
        {45.0f, 20.0f, false, true},   // box 45..54 crosses the right edge
        {0.0f, 20.0f, false, true},    // left = l touches
        {51.0f, 20.0f, true, false},   // box wholly beyond
        {-10.0f, 20.0f, true, false},  // box -10..-1 ends before l
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        s_runs.clear();
        CInstance* inst = Make(obj, c.x, c.y);
        inst->m_spriteIndex = sprite;
        inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
        if (i == 0) Object_BuildEventLists();
        HandleOther();
        EXPECT_EQ(Count(EVENT_OTHER, OTHER_OUTSIDE_VIEW0 + 3), c.outside ? 1u : 0u) << c.x;
        EXPECT_EQ(Count(EVENT_OTHER, OTHER_BOUNDARY_VIEW0 + 3), c.boundary ? 1u : 0u) << c.x;
        inst->m_instFlags |= INSTFLAG_DESTROYED;
    }
    // Without sprite and mask: only the point counts, and there is no boundary event.
    s_runs.clear();
    // The earlier instances are flagged destroyed, so only these two count. The one exactly on the
    // corner at 50 is still inside, and the one at 50.5 is outside.
    Make(obj, 50.0f, 50.0f);
    Make(obj, 50.5f, 10.0f);
    HandleOther();
    EXPECT_EQ(Count(EVENT_OTHER, OTHER_OUTSIDE_VIEW0 + 3), 1u);
    EXPECT_EQ(Count(EVENT_OTHER, OTHER_BOUNDARY_VIEW0 + 3), 0u);
}

TEST_F(Stages, NewerFormatViewsTakeTheCameraRegionAndUpdateAStaleCamera) {
    g_GameHeader.newerFormat = true;
    // A 256 x 128 view at (16, 32) whose matrices are not built yet (sizes that single precision
    // carries exactly through the matrices and their inverses).
    CCamera* camera = g_CameraManager.Create();
    camera->SetX(16.0f);
    camera->SetY(32.0f);
    camera->SetWidth(256.0f);
    camera->SetHeight(128.0f);
    camera->MarkDirty();
    // The view's own rectangle is only 1 by 1, so a region taken from it instead of from the
    // camera would fail the checks below.
    View(0, 0.0f, 0.0f, 1.0f, 1.0f);
    m_room.views[0].cameraId = camera->GetID();
    View(1, 0.0f, 0.0f, 1.0f, 1.0f);
    m_room.views[1].cameraId = 99;  // no such camera

    ViewRegion r;
    ASSERT_TRUE(View_ComputeRegion(&m_room, 0, &r));
    EXPECT_FALSE(camera->IsDirty());  // brought up to date
    // The corners come back through the single-precision inverse: within a pixel of the view.
    EXPECT_NEAR(r.l, 16, 1);
    EXPECT_NEAR(r.t, 32, 1);
    // The far edges are the start plus the size: 16 + 256 = 272 and 32 + 128 = 160.
    EXPECT_NEAR(r.r, 272, 1);
    EXPECT_NEAR(r.b, 160, 1);
    // A negative marker stands for a region taken from a camera, apart from 0 for an unrotated
    // view and a positive angle for a rotated one.
    EXPECT_EQ(r.marker, -1.0f);
    EXPECT_FALSE(ViewRegion_PointOutside(r, 100.0f, 60.0f));
    EXPECT_FALSE(ViewRegion_PointOutside(r, 17.0f, 33.0f));  // just inside a corner
    // A missing camera is not a failure: the call still succeeds and gives an empty region at 0.
    ASSERT_TRUE(View_ComputeRegion(&m_room, 1, &r));
    EXPECT_EQ(std::make_tuple(r.l, r.t, r.r, r.b, r.marker), std::make_tuple(0, 0, 0, 0, 0.0f));

    // A rotated (camera) view: a box beyond one edge is outside; one across an edge is on the boundary.
    const int32_t obj = AddObject({{EVENT_OTHER, OTHER_OUTSIDE_VIEW0}, {EVENT_OTHER, OTHER_BOUNDARY_VIEW0}});
    const int32_t sprite = Square();
    // The box spans 267 to 276 and so crosses the right edge at 272. The other two span 100 to 109
    // and 300 to 309, and all three lie within the view's height.
    CInstance* across = Make(obj, 267.0f, 60.0f);
    CInstance* inside = Make(obj, 100.0f, 60.0f);
    CInstance* beyond = Make(obj, 300.0f, 60.0f);
    for (CInstance* i : {across, inside, beyond}) {
        i->m_spriteIndex = sprite;
        i->m_instFlags |= INSTFLAG_BBOX_DIRTY;
    }
    Object_BuildEventLists();
    HandleOther();
    ASSERT_EQ(s_runs.size(), 2u);
    // The instance beyond the view was made last but is recorded first, so the outside events of
    // the view run before its boundary events.
    EXPECT_EQ(s_runs[0].self, beyond);
    EXPECT_EQ(s_runs[0].subtype, OTHER_OUTSIDE_VIEW0);
    EXPECT_EQ(s_runs[1].self, across);
    EXPECT_EQ(s_runs[1].subtype, OTHER_BOUNDARY_VIEW0);
}

TEST_F(Stages, WithoutARoomTheOtherStageDoesNothing) {
    const int32_t obj = AddObject({{EVENT_OTHER, OTHER_OUTSIDE_ROOM}});
    // The position lies outside the fixture's room and would fire if there were one, so the empty
    // result is due to the missing room alone.
    Make(obj, -50.0f, -50.0f);
    Object_BuildEventLists();
    g_CurrentRoom = nullptr;
    HandleOther();
    EXPECT_TRUE(s_runs.empty());
}

}  // namespace
