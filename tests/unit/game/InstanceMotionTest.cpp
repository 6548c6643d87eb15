// Instance state and motion: the coupled speed/direction/hspeed/vspeed values with their snapping
// and single-precision angles, friction and gravity, paths with every end action, sprites and
// image animation with its animation-end event, alarms and the path record's clamping.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>

#include "support/EventRecorder.h"
#include "world/Event_Names.h"
#include "world/Instance_Motion.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "skeleton/Skeleton.h"
#include "game/RunState.h"
#include "runtime/Instance.h"
#include "vm/VM_Errors.h"

namespace {

// The fixture gives each test a fresh instance at (10, 20) with id 100001 and object index 3, next
// to emptied sprite and path tables, so indices from one test mean nothing in the next. Tests
// drive the instance through its setters and step methods, then read its fields directly, which
// shows whether the coupled values still agree. Events raised while the image advances are
// recorded and read back through RecordedEventCalls. A path or sprite has to be in its table
// before the instance can take it by index.
struct Motion : ::testing::Test {
    void SetUp() override {
        inst = std::make_unique<CInstance>(10.0f, 20.0f, 100001, 3, false);
        RecordEventCalls();
        Sprite_Free();
        PathTable_Clear();
        g_GameHeader.newerFormat = false;
    }
    void TearDown() override {
        // A test with a skeletal sprite leaves a skeleton behind a raw pointer. It is deleted here
        // and the pointer nulled so that nothing can reach the freed object; for the other tests
        // the delete of null does nothing.
        delete inst->m_pSkeleton;
        inst->m_pSkeleton = nullptr;
        // The header is global, so the one test that switches the format would otherwise change
        // how later tests animate.
        g_GameHeader.newerFormat = false;
    }
    std::unique_ptr<CInstance> inst;
};

TEST_F(Motion, ComponentsGiveSpeedAndDirection) {
    inst->SetHSpeed(3.0f);
    inst->SetVSpeed(-4.0f);
    // A 3-4-5 triangle, so the length is exact. Positive vspeed points down while directions count
    // counter-clockwise from the right, which makes (3, -4) a heading of about 53.13 rather than
    // -53.13.
    EXPECT_EQ(inst->m_speed, 5.0f);
    EXPECT_NEAR(inst->m_direction, 53.1301f, 1e-4);
    const float a = std::atan2(-4.0f, 3.0f) * 180.0f / 3.1415927f;  // single precision, as the engine
    EXPECT_EQ(inst->m_direction, -a);

    inst->SetHSpeed(0.0f);
    inst->SetVSpeed(2.0f);
    // With no horizontal part, down is 270 and up is 90. Once both components are 0 the direction
    // falls back to 0 instead of keeping the last heading.
    EXPECT_EQ(inst->m_direction, 270.0f);
    inst->SetVSpeed(-2.0f);
    EXPECT_EQ(inst->m_direction, 90.0f);
    inst->SetVSpeed(0.0f);
    EXPECT_EQ(inst->m_direction, 0.0f);
    EXPECT_EQ(inst->m_speed, 0.0f);
}

TEST_F(Motion, DirectionAndSpeedGiveSnappedComponents) {
    inst->SetSpeed(2.0f);
    inst->SetDirection(90.0f);
    // The single-precision cosine of 90 degrees is not quite 0, so this exact result depends on
    // the snapping. The sign is checked on its own because -0 compares equal to 0.
    EXPECT_EQ(inst->m_hspeed, 0.0f);
    EXPECT_FALSE(std::signbit(inst->m_hspeed));
    EXPECT_EQ(inst->m_vspeed, -2.0f);
    inst->SetDirection(180.0f);
    EXPECT_EQ(inst->m_hspeed, -2.0f);
    EXPECT_EQ(inst->m_vspeed, 0.0f);

    struct Case {
        float in, stored;
    };
    // Stored directions lie from 0 up to but not including 360: -90 gains one turn and becomes
    // 270, 725 loses two and becomes 5, and 360 itself becomes 0.
    for (const Case c : {Case{-90.0f, 270.0f}, Case{725.0f, 5.0f}, Case{360.0f, 0.0f}, Case{-720.0f, 0.0f}}) {
        inst->SetDirection(c.in);
        EXPECT_EQ(inst->m_direction, c.stored) << c.in;
    }
}

TEST_F(Motion, SnappingRoundsHalvesToEvenAndOnlyWithinTheTolerance) {
    // The tolerance lies between these two distances: 2.99995 is 0.00005 from 3 and snaps, 2.9998
    // is 0.0002 away and is kept.
    EXPECT_EQ(SnapToInteger(2.99995f), 3.0f);
    EXPECT_EQ(SnapToInteger(2.9998f), 2.9998f);
    EXPECT_EQ(SnapToInteger(-0.00005f), 0.0f);
    EXPECT_FALSE(std::signbit(SnapToInteger(-0.00005f)));
    EXPECT_EQ(SnapToInteger(2.5f), 2.5f);  // a half is far from both neighbours: kept
}

TEST_F(Motion, FrictionStopsRatherThanReverses) {
    inst->SetDirection(0.0f);
    inst->SetSpeed(0.3f);
    inst->m_friction = 0.5f;
    // Plain subtraction would give 0.3 - 0.5 = -0.2 and send the instance backwards, so the result
    // is cut at 0.
    inst->ApplyFrictionAndGravity();
    EXPECT_EQ(inst->m_speed, 0.0f);
    EXPECT_EQ(inst->m_hspeed, 0.0f);
    inst->ApplyFrictionAndGravity();  // speed 0: nothing
    EXPECT_EQ(inst->m_speed, 0.0f);

    // Friction works towards zero from either side: -2 plus 0.5 is -1.5. At direction 0 hspeed
    // equals the signed speed.
    inst->SetSpeed(-2.0f);
    inst->ApplyFrictionAndGravity();
    EXPECT_EQ(inst->m_speed, -1.5f);
    EXPECT_EQ(inst->m_hspeed, -1.5f);
}

TEST_F(Motion, GravityAddsToTheComponents) {
    inst->m_gravity = 0.5f;
    inst->m_gravityDirection = 270.0f;
    // Gravity towards 270 pulls down, so vspeed runs 0.5, 1, 1.5 while speed and direction are
    // derived again from the components after each step.
    for (int step = 1; step <= 3; ++step) {
        inst->ApplyFrictionAndGravity();
        EXPECT_FLOAT_EQ(inst->m_vspeed, 0.5f * float(step));
        EXPECT_EQ(inst->m_direction, 270.0f);
        EXPECT_FLOAT_EQ(inst->m_speed, 0.5f * float(step));
    }
    // A push of 3 towards direction 0 adds to hspeed, which was 0 up to rounding.
    inst->AddMotion(0.0f, 3.0f);
    EXPECT_FLOAT_EQ(inst->m_hspeed, 3.0f);
}

TEST_F(Motion, PositionMarksDirtyOnlyOnChangeUnlessSkeletal) {
    // The flag is cleared first, so that a set flag afterwards can only come from the call under
    // test. The instance already stands at (10, 20).
    inst->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    inst->SetPosition(10.0f, 20.0f);
    EXPECT_FALSE(inst->m_instFlags & INSTFLAG_BBOX_DIRTY);
    inst->SetPosition(11.0f, 20.0f);
    EXPECT_TRUE(inst->m_instFlags & INSTFLAG_BBOX_DIRTY);
    EXPECT_EQ(inst->m_x, 11.0f);

    CSprite skeletal;
    skeletal.kind = SPRITE_SKELETAL;
    inst->m_spriteIndex = Sprite_AddCopy(skeletal);
    inst->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    // The position is the same as before, yet a skeletal sprite makes the box dirty all the same.
    // The call also creates the skeleton that TearDown deletes.
    inst->SetPosition(11.0f, 20.0f);
    EXPECT_TRUE(inst->m_instFlags & INSTFLAG_BBOX_DIRTY);
    EXPECT_NE(inst->m_pSkeleton, nullptr);
    EXPECT_EQ(inst->GetImageNumber(), 0.0f);  // no skeleton data: no animation
}

TEST_F(Motion, AlarmsOutsideTheRangeAreIgnored) {
    inst->SetAlarm(12, 5);
    inst->SetAlarm(-1, 5);
    // Index 11 is the last alarm. Writes to 12 and -1 are dropped, and a read outside the range
    // answers -1.
    EXPECT_EQ(inst->GetAlarm(12), -1);
    inst->SetAlarm(11, 5);
    EXPECT_EQ(inst->GetAlarm(11), 5);
    inst->m_depth = -7.9f;
    // The depth is truncated towards zero; rounding down would give -8.
    EXPECT_EQ(inst->GetDepth(), -7);
}

TEST_F(Motion, TransformSettersKeepTheIdentityFlag) {
    inst->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    inst->SetImageXScale(2.0f);
    EXPECT_FALSE(inst->m_instFlags & INSTFLAG_IDENTITY_TRANSFORM);
    EXPECT_TRUE(inst->m_instFlags & INSTFLAG_BBOX_DIRTY);
    // The flag is worked out from the values and not merely cleared on a write: going back to
    // scale 1 sets it again.
    inst->SetImageXScale(1.0f);
    EXPECT_TRUE(inst->m_instFlags & INSTFLAG_IDENTITY_TRANSFORM);
    inst->SetImageAngle(45.0f);
    EXPECT_FALSE(inst->m_instFlags & INSTFLAG_IDENTITY_TRANSFORM);
}

TEST_F(Motion, PathRecordIsMadeOnWriteAndPositionsClamp) {
    // The record does not exist until a path value is first written. Its fields then start as no
    // path, no timeline and timeline speed 1, and positions are held between 0 and 1.
    EXPECT_EQ(inst->m_pPathTimeline, nullptr);
    inst->SetPathPosition(1.5f);
    ASSERT_NE(inst->m_pPathTimeline, nullptr);
    EXPECT_EQ(inst->m_pPathTimeline->pathPosition, 1.0f);
    EXPECT_EQ(inst->m_pPathTimeline->pathIndex, -1);
    EXPECT_EQ(inst->m_pPathTimeline->timelineIndex, -1);
    EXPECT_EQ(inst->m_pPathTimeline->timelineSpeed, 1.0f);
    inst->SetPathPositionPrevious(-0.5f);
    EXPECT_EQ(inst->m_pPathTimeline->pathPositionPrevious, 0.0f);
}

// An open straight path through the points.
int32_t OpenPath(std::initializer_list<PathPoint> points) {
    const int32_t index = PathTable_Add();
    CPath* path = PathTable_Get(index);
    // No segment leads from the last point back to the first. The straight path is therefore 100
    // long, and a position of 0.1 means 10 units.
    path->SetClosed(false);
    for (const PathPoint& p : points) path->AddPoint(p.x, p.y, p.speed);
    return index;
}

// A straight path from (0, 0) to (100, 0), speed 100 % everywhere.
int32_t StraightPath() { return OpenPath({{0, 0, 100}, {100, 0, 100}}); }

TEST_F(Motion, FollowingAPathMovesWithoutOwnMotion) {
    const int32_t path = StraightPath();
    // An absolute start drops the instance's own position (10, 20) and puts it on the path's first
    // point.
    inst->StartPath(path, 10.0f, 1.0f, 0.0f, false, 0);
    EXPECT_EQ(inst->m_x, 0.0f);
    EXPECT_EQ(inst->m_y, 0.0f);
    // One step at speed 10 covers 10 of 100 units, so the end is not reached and the answer is
    // false. The own speed stays 0, otherwise the instance would be moved twice.
    EXPECT_FALSE(inst->FollowPath());
    EXPECT_FLOAT_EQ(inst->m_x, 10.0f);
    EXPECT_FLOAT_EQ(inst->m_pPathTimeline->pathPosition, 0.1f);
    EXPECT_EQ(inst->m_speed, 0.0f);
    EXPECT_EQ(inst->m_hspeed, 0.0f);
    EXPECT_EQ(inst->m_vspeed, 0.0f);
    EXPECT_EQ(inst->m_direction, 0.0f);  // the path's heading

    // Relative, rotated 90 degrees: the path runs up from the instance's position.
    auto other = std::make_unique<CInstance>(50.0f, 50.0f, 100002, 3, false);
    other->StartPath(path, 10.0f, 1.0f, 90.0f, true, 0);
    other->FollowPath();
    // Turned by 90 degrees, the first 10 units lead up the screen, from y 50 to y 40. The rotation
    // leaves rounding errors, hence the tolerance.
    EXPECT_NEAR(other->m_x, 50.0f, 1e-4);
    EXPECT_NEAR(other->m_y, 40.0f, 1e-4);
    EXPECT_EQ(other->m_direction, 90.0f);
}

TEST_F(Motion, PathEndActions) {
    const int32_t path = StraightPath();
    struct Case {
        int32_t action;
        float speed;
        float positionAfter;
        int32_t indexAfter;
        float speedAfter;
    };
    const Case cases[] = {
        {0, 30.0f, 1.0f, 0, 30.0f},   // stop: index -1 (checked below), stays at the end
        {1, 30.0f, 0.0f, 0, 30.0f},   // restart
        {2, 30.0f, 0.0f, 0, 30.0f},   // continue: origin moves by the path's span
        {3, 30.0f, 1.0f, 0, -30.0f},  // reverse
        {1, -30.0f, 1.0f, 0, -30.0f},
        {3, -30.0f, 0.0f, 0, 30.0f},
        {7, 30.0f, 1.0f, -1, 30.0f},  // unknown: treated as the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " speed " << c.speed);
        auto a = std::make_unique<CInstance>(0.0f, 0.0f, 100003, 3, false);
        a->StartPath(path, c.speed, 1.0f, 0.0f, false, c.action);
        bool ended = false;
        // At 0.3 a step the end is crossed on the fourth call: 0.3, 0.6, 0.9, 1.2. A negative
        // speed starts at position 1 and runs down to 0 in the same four steps. Only the last
        // answer is kept.
        for (int step = 0; step < 4; ++step) ended = a->FollowPath();
        EXPECT_TRUE(ended);
        PathTimelineState* p = a->m_pPathTimeline;
        EXPECT_FLOAT_EQ(p->pathPosition, c.positionAfter);
        EXPECT_EQ(p->pathIndex, c.action == 0 || c.action == 7 ? -1 : path);
        EXPECT_EQ(p->pathSpeed, c.speedAfter);
        // The instance is placed on the end point even when the action has already set the path
        // position back to the start: after a restart the position is 0 while x is still 100.
        EXPECT_FLOAT_EQ(a->m_x, c.speed > 0 ? 100.0f : 0.0f);  // on the end point reached
        if (c.action == 2) {
            EXPECT_FLOAT_EQ(p->pathXOrigin, 100.0f);
        }
    }
}

TEST_F(Motion, PathWithoutSpeedAtItsEndReportsNothing) {
    const int32_t path = StraightPath();
    inst->StartPath(path, 0.0f, 1.0f, 0.0f, false, 0);
    // Standing at position 1 is not enough to end a path: without speed no end is crossed, so the
    // action does not run and the path stays assigned.
    inst->SetPathPosition(1.0f);
    EXPECT_FALSE(inst->FollowPath());
    EXPECT_EQ(inst->m_pPathTimeline->pathIndex, path);
    // Scale 0 with speed 0 divides 0 by 0: no movement, no NaN.
    inst->SetPathScale(0.0f);
    inst->FollowPath();
    // NaN compares unequal to everything, so this check would catch it as well.
    EXPECT_EQ(inst->m_pPathTimeline->pathPosition, 1.0f);
}

TEST_F(Motion, StartPathRefusals) {
    // Each refused start still leaves a record, with index -1: here for an unknown path, below for
    // a path of one point, which has no length, and for a negative scale.
    inst->StartPath(99, 1.0f, 1.0f, 0.0f, false, 0);
    EXPECT_EQ(inst->m_pPathTimeline->pathIndex, -1);
    const int32_t empty = OpenPath({{5, 5, 100}});
    inst->StartPath(empty, 1.0f, 1.0f, 0.0f, false, 0);
    EXPECT_EQ(inst->m_pPathTimeline->pathIndex, -1);
    inst->StartPath(StraightPath(), 1.0f, -1.0f, 0.0f, false, 0);
    EXPECT_EQ(inst->m_pPathTimeline->pathIndex, -1);
    EXPECT_FALSE(inst->FollowPath());
}

TEST_F(Motion, ImageAnimationWrapsAndRaisesAnimationEnd) {
    CSprite two;
    two.frameCount = 2;
    inst->SetSpriteIndex(Sprite_AddCopy(two));
    inst->m_imageSpeed = -1.0f;
    // Playing backwards, 0 - 1 gives -1, which wraps by the frame count of 2 to frame 1. A wrap
    // below 0 counts as an animation end too.
    inst->AdvanceImage();
    EXPECT_EQ(inst->m_imageIndex, 1.0f);
    ASSERT_EQ(RecordedEventCalls().size(), 1u);
    const PerformEventCall call = RecordedEventCalls()[0];
    EXPECT_EQ(call.self, inst.get());
    EXPECT_EQ(call.objectIndex, 3);
    EXPECT_EQ(call.type, EVENT_OTHER);
    EXPECT_EQ(call.subtype, OTHER_ANIMATION_END);

    inst->m_imageSpeed = 0.5f;
    inst->AdvanceImage();  // 1.5: no end
    EXPECT_EQ(RecordedEventCalls().size(), 1u);
    inst->AdvanceImage();  // 2.0 wraps to 0
    EXPECT_EQ(inst->m_imageIndex, 0.0f);
    EXPECT_EQ(RecordedEventCalls().size(), 2u);
}

TEST_F(Motion, NewerFormatAnimatesBySpriteSpeedAndSpritelessInstancesNeverEnd) {
    g_GameHeader.newerFormat = true;
    CSprite fast;
    fast.frameCount = 4;
    fast.playbackSpeed = 1.5f;
    fast.speedType = SPRITE_SPEED_PER_FRAME;
    inst->SetSpriteIndex(Sprite_AddCopy(fast));
    // In the newer format the sprite's own playback speed multiplies the instance's image speed: 1
    // times 1.5 frames.
    inst->AdvanceImage();
    EXPECT_EQ(inst->m_imageIndex, 1.5f);

    auto bare = std::make_unique<CInstance>(0.0f, 0.0f, 100004, 3, false);
    // Without a sprite there is no frame count to wrap at, so the index just grows 1, 2, 3 and no
    // event is raised.
    for (int i = 0; i < 3; ++i) bare->AdvanceImage();
    EXPECT_EQ(bare->m_imageIndex, 3.0f);
    EXPECT_TRUE(RecordedEventCalls().empty());
}

TEST_F(Motion, SpriteChangeResetsAnOutOfRangeFrame) {
    CSprite many, few;
    many.frameCount = 10;
    few.frameCount = 3;
    const int32_t a = Sprite_AddCopy(many), b = Sprite_AddCopy(few);
    inst->SetSpriteIndex(a);
    inst->m_imageIndex = 5.5f;
    // Frame 5.5 does not exist among 3 frames, so the index restarts at 0, and the cached frame
    // count is dropped with the old sprite. Below, 2.9 fits into 10 frames and keeps its fraction.
    inst->SetSpriteIndex(b);
    EXPECT_EQ(inst->m_imageIndex, 0.0f);
    EXPECT_EQ(inst->m_cachedFrameCount, -1.0f);
    inst->m_imageIndex = 2.9f;
    inst->SetSpriteIndex(a);
    EXPECT_EQ(inst->m_imageIndex, 2.9f);
    inst->SetSpriteIndex(77);  // no such sprite: 0 frames
    EXPECT_EQ(inst->m_imageIndex, 0.0f);
    EXPECT_EQ(inst->GetImageNumber(), 0.0f);
}

TEST_F(Motion, SetSpriteCommandRefusesAMissingSprite) {
    g_ErrorSite = VMErrorSite{};
    // SetUp emptied the sprite table, so index 5 names nothing and the command throws.
    EXPECT_THROW(Command_SetSprite(inst.get(), 5), KQTXLException);
    CSprite one;
    const int32_t s = Sprite_AddCopy(one);
    Command_SetSprite(inst.get(), s);
    EXPECT_EQ(inst->m_spriteIndex, s);
}

}  // namespace
