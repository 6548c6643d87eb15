// The linear and potential-field planners in a small room of 16x16 boxes: steps move the caller
// around solid walls, paths record the steps and put the caller back, and the mp_ builtins read
// their arguments as registered (the path check, the ds_grid export's second argument).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "builtins/Motion_Planners.h"
#include "game/CollisionScene.h"
#include "motion/MotionGrid.h"
#include "motion/PathWorld.h"
#include "support/BuiltinCall.h"
#include "world/Instance_Collision.h"

namespace {

// Walls come from object 1 and the tests' movers from object 0, so an object argument can tell
// them apart. The potential settings are shared by all planner calls, so they are put back both
// before and after a test; a test that changes them would otherwise steer the next one.
struct Planner : CollisionScene {
    CInstance* mover = nullptr;
    CPath path;
    void SetUp() override {
        CollisionScene::SetUp();
        Objects(2, {});
        // In order: at most 30 degrees of turn per step, directions tried 10 degrees apart, a
        // look-ahead of 3 steps, and turning on the spot allowed.
        Motion_PotentialSettings(30, 10, 3, true);
    }
    void TearDown() override {
        Motion_PotentialSettings(30, 10, 3, true);
        CollisionScene::TearDown();
    }
    CInstance* Wall(float x, float y) { return Make(1, x, y, true); }
    // Eight walls around (100, 100), 4-pixel gaps: no step of 7 pixels or more is free.
    void BoxIn() {
        // The wall positions are 20 apart and the boxes 16 wide, which leaves the 4-pixel gaps.
        // The centre is skipped because the mover stands there. The comparison with 100.0f is
        // exact, since these whole numbers have no rounding in a float.
        for (float x : {80.0f, 100.0f, 120.0f})
            for (float y : {80.0f, 100.0f, 120.0f})
                if (x != 100.0f || y != 100.0f) Wall(x, y);
    }
    std::vector<std::pair<float, float>> Points() const {
        std::vector<std::pair<float, float>> out;
        for (int32_t k = 0; k < path.GetPointCount(); ++k)
            out.emplace_back(path.GetPoint(k).x, path.GetPoint(k).y);
        return out;
    }
};

TEST_F(Planner, PointDirectionCountsCounterClockwiseWithYDown) {
    // Y grows downwards, so dy = 5 is a goal below and gives 270, while dy = -5 gives 90. Equal
    // points have no direction and give 0.
    const struct {
        float dx, dy, degrees;
    } cases[] = {{0, 5, 270}, {0, -5, 90}, {0, 0, 0}, {5, 0, 0}, {-5, 0, 180}, {5, -5, 45}, {5, 5, 315}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Motion_PointDirection(10, 10, 10 + c.dx, 10 + c.dy), c.degrees);
}

TEST_F(Planner, LinearStepsMoveTowardTheGoal) {
    const struct {
        float goalX, step;
        bool wallOnGoal, reached;
        float endX;
    } cases[] = {
        {2, 5, false, true, 2},   // within the step: onto the goal
        {2, 1, false, false, 1},  // one pixel along the line
        {5, 8, true, true, 0},    // goal within reach but blocked: no move, still reached
        {0, 8, false, true, 0},   // already there
    };
    for (const auto& c : cases) {
        mover = Make(0, 0, 0);
        // Boxes extend right from their position. For goal 5 the wall spans 17 to 32: it is clear
        // of the mover at 0 (0 to 15) but overlaps it at 5 (5 to 20), so the goal itself is what
        // is blocked.
        CInstance* wall = c.wallOnGoal ? Wall(c.goalX + 12, 0) : nullptr;
        EXPECT_EQ(Motion_LinearStep(mover, c.goalX, 0, c.step, -3, false), c.reached)
            << c.goalX << "/" << c.step;
        EXPECT_FLOAT_EQ(mover->m_x, c.endX);
        // The instances of a finished case stay in the room, so the wall loses its solid flag and
        // the mover is deactivated; neither can then disturb the next case.
        if (wall) wall->m_instFlags &= ~INSTFLAG_SOLID;
        mover->m_instFlags |= INSTFLAG_DEACTIVATED;
    }
}

TEST_F(Planner, TheObstacleTestFollowsObjectAndCheckAll) {
    mover = Make(0, 0, 0);
    Make(1, 20, 0, false);  // not solid
    // Object -3 with the last argument false tests against solid instances. The box spans 20 to 35
    // and the mover at 10 spans 10 to 25, so the step does overlap it and is still taken.
    EXPECT_FALSE(Motion_LinearStep(mover, 100, 0, 10, -3, false));
    EXPECT_FLOAT_EQ(mover->m_x, 10);  // the solid test passes over it
    mover->SetPosition(0, 0);
    Motion_LinearStep(mover, 100, 0, 10, -3, true);
    EXPECT_FLOAT_EQ(mover->m_x, 0);  // the all test does not
    // No reset is needed here: the blocked step before it left the mover at 0. Object 0 is the
    // mover's own object, and the mover does not count as an obstacle to itself.
    Motion_LinearStep(mover, 100, 0, 10, 0, true);
    EXPECT_FLOAT_EQ(mover->m_x, 10);  // no other instance of the mover's own object
    mover->SetPosition(0, 0);
    Motion_LinearStep(mover, 100, 0, 10, 1, true);
    EXPECT_FLOAT_EQ(mover->m_x, 0);
}

TEST_F(Planner, ALinearPathStopsAtAWallAndPutsTheCallerBack) {
    mover = Make(0, 0, 0);
    mover->SetDirection(45);
    // The wall spans 60 to 75. At 40 the mover ends at 55 and is free; at 50 it would reach 65 and
    // overlap, so 40 is the last recorded point.
    Wall(60, 0);
    // A point left from earlier use, which planning has to drop: the expected list starts at the
    // caller's own position and has no (1, 1).
    path.AddPoint(1, 1, 1);
    // False tells that the goal was not reached, yet the part up to the wall stays in the path.
    EXPECT_FALSE(Motion_LinearPath(mover, &path, 100, 0, 10, -3, false));
    EXPECT_EQ(Points(), (std::vector<std::pair<float, float>>{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}));
    EXPECT_EQ(path.GetKind(), 0);
    EXPECT_FALSE(path.GetClosed());
    EXPECT_FLOAT_EQ(mover->m_x, 0);
    EXPECT_FLOAT_EQ(mover->m_y, 0);
    EXPECT_FLOAT_EQ(mover->m_direction, 45);
}

TEST_F(Planner, ALinearPathEndsAtTheGoal) {
    mover = Make(0, 0, 0);
    EXPECT_TRUE(Motion_LinearPath(mover, &path, 0, 25, 10, -3, false));
    // Two full steps of 10 leave 5 pixels, less than a step, so the last point is the goal itself
    // rather than 30.
    EXPECT_EQ(Points(), (std::vector<std::pair<float, float>>{{0, 0}, {0, 10}, {0, 20}, {0, 25}}));
    EXPECT_FLOAT_EQ(mover->m_y, 0);
    // A step of zero is refused before the path is emptied, so the four points of the previous
    // plan are still there.
    EXPECT_FALSE(Motion_LinearPath(mover, &path, 0, 25, 0, -3, false));
    EXPECT_EQ(path.GetPointCount(), 4);
}

TEST_F(Planner, PotentialSettingsRaiseTheNumbersToOne) {
    // Zero, a fraction and a negative number are all raised to 1. The on-the-spot flag has no
    // range and is taken as given.
    Motion_PotentialSettings(0, 0.5f, -2, false);
    const PotentialSettings& s = Motion_GetPotentialSettings();
    EXPECT_EQ(s.maxRotation, 1.0f);
    EXPECT_EQ(s.rotateStep, 1.0f);
    EXPECT_EQ(s.ahead, 1.0f);
    EXPECT_FALSE(s.onSpot);
}

TEST_F(Planner, APotentialStepTurnsNoFurtherThanTheMaximumRotation) {
    mover = Make(0, 100, 100);  // facing 0, goal straight up
    // The goal lies in direction 90, but from 0 the mover may turn 30 at most. Ten pixels along 30
    // degrees lead to about (108.66, 95); the sine is subtracted because y grows downwards.
    EXPECT_FALSE(Motion_PotentialStep(mover, 100, 0, 10, -3, false));
    EXPECT_FLOAT_EQ(mover->m_direction, 30);
    EXPECT_NEAR(mover->m_x, 100 + 10 * std::cos(30 * 3.14159265f / 180), 1e-4);
    EXPECT_NEAR(mover->m_y, 100 - 10 * std::sin(30 * 3.14159265f / 180), 1e-4);
}

TEST_F(Planner, APotentialStepNeedsTheLookAheadPlaceFree) {
    // Only the direct direction may be taken; its step point is free, its look-ahead point not.
    const struct { float wallX, endX; } cases[] = {{40, 0}, {60, 10}};
    for (const auto& c : cases) {
        mover = Make(0, 0, 0);
        CInstance* wall = Wall(c.wallX, 0);
        // One degree of turn with directions 10 apart leaves nothing but the direct one to try.
        // With on-the-spot turning off as well, a refused step must leave the direction at 0.
        Motion_PotentialSettings(1, 10, 3, false);
        // The look-ahead point is 3 steps of 10 away, so the mover is also tested at 30, spanning
        // 30 to 45. A wall at 40 overlaps that and stops the step; a wall at 60 does not, and the
        // mover goes to 10.
        EXPECT_FALSE(Motion_PotentialStep(mover, 200, 0, 10, -3, false));
        EXPECT_FLOAT_EQ(mover->m_x, c.endX) << c.wallX;
        EXPECT_FLOAT_EQ(mover->m_direction, 0);
        // Left solid, the wall at 40 would block the look-ahead of the second case too.
        wall->m_instFlags &= ~INSTFLAG_SOLID;
        mover->m_instFlags |= INSTFLAG_DEACTIVATED;
    }
}

TEST_F(Planner, ABoxedInPotentialStepTurnsOnTheSpot) {
    mover = Make(0, 100, 100);
    BoxIn();
    // The goal lies in direction 315, only 45 degrees clockwise from 0, yet each blocked call adds
    // the maximum rotation of 30 counter-clockwise. The turn on the spot does not look for the
    // shorter way to the goal.
    for (float expected : {30.0f, 60.0f, 90.0f}) {
        EXPECT_FALSE(Motion_PotentialStep(mover, 300, 300, 10, -3, false));
        EXPECT_FLOAT_EQ(mover->m_direction, expected);
        EXPECT_FLOAT_EQ(mover->m_x, 100);
        EXPECT_FLOAT_EQ(mover->m_y, 100);
    }
    // With the flag off a blocked step changes nothing at all, so the direction stays at the 90
    // the loop ended on.
    Motion_PotentialSettings(30, 10, 3, false);
    Motion_PotentialStep(mover, 300, 300, 10, -3, false);
    EXPECT_FLOAT_EQ(mover->m_direction, 90);
}

TEST_F(Planner, APotentialStepWithinReachLandsOnAFreeGoal) {
    mover = Make(0, 0, 0);
    // The goal is 6 pixels away and the step is 10, so the mover goes straight onto it. It faces
    // 270 at once, although the maximum rotation is 30: that limit does not hold for this last
    // step.
    EXPECT_TRUE(Motion_PotentialStep(mover, 0, 6, 10, -3, false));
    EXPECT_FLOAT_EQ(mover->m_y, 6);
    EXPECT_FLOAT_EQ(mover->m_direction, 270);
}

TEST_F(Planner, PotentialPaths) {
    mover = Make(0, 0, 0);
    path.AddPoint(1, 1, 1);
    // A factor below 1 is refused before the path is touched, so the old point (1, 1) survives.
    // The factor of exactly 1 below is accepted.
    EXPECT_FALSE(Motion_PotentialPath(mover, &path, 100, 0, 10, 0.9f, -3, false));
    EXPECT_EQ(Points(), (std::vector<std::pair<float, float>>{{1, 1}}));
    EXPECT_TRUE(Motion_PotentialPath(mover, &path, 100, 0, 10, 1, -3, false));
    // The start point plus ten steps of 10 pixels along the free line to 100.
    EXPECT_EQ(path.GetPointCount(), 11);
    EXPECT_EQ(Points().back(), (std::pair<float, float>{100, 0}));
    EXPECT_FLOAT_EQ(mover->m_x, 0);
}

TEST_F(Planner, ABoxedInPotentialPathGivesUpAfter101RoundsWithoutProgress) {
    mover = Make(0, 100, 100);
    // A direction other than the default 0, so that the last check can tell a restored direction
    // from one that was reset.
    mover->SetDirection(10);
    BoxIn();
    EXPECT_FALSE(Motion_PotentialPath(mover, &path, 300, 100, 10, 5, -3, false));
    // The start point and one more for each round without progress, 102 in all. The rounds turn
    // the mover on the spot, so its direction has to be put back as well as its place.
    EXPECT_EQ(path.GetPointCount(), 1 + 101);
    EXPECT_FLOAT_EQ(mover->m_x, 100);
    EXPECT_FLOAT_EQ(mover->m_direction, 10);
}

struct Builtins : PathWorld {
    void SetUp() override {
        PathWorld::SetUp();
        // The builtin table is shared by the whole process, so it is emptied before the planners
        // are registered and again afterwards.
        CodeFunction_FreeTable();
        Builtins_RegisterMotionPlanning();
    }
    void TearDown() override {
        CodeFunction_FreeTable();
        MPGrid_DestroyAll();
        PathWorld::TearDown();
    }
};

// The first argument, 3, names a path that does not exist in this world. The potential builtins
// take one argument more than the linear ones, the length factor before the last.
TEST_F(Builtins, PathBuiltinsRefuseAMissingPath) {
    for (const char* name : {"mp_linear_path", "mp_linear_path_object"})
        EXPECT_EQ(CallBuiltin(name, {ArgReal(3), ArgReal(10), ArgReal(0), ArgReal(5), ArgReal(0)}).error,
                  "Trying to assign to a non-existing path.")
            << name;
    for (const char* name : {"mp_potential_path", "mp_potential_path_object"})
        EXPECT_EQ(CallBuiltin(name, {ArgReal(3), ArgReal(10), ArgReal(0), ArgReal(5), ArgReal(1), ArgReal(0)})
                      .error,
                  "Trying to assign to a non-existing path.")
            << name;
}

TEST_F(Builtins, TheExportIsRegisteredWithOneArgumentAndReadsTwo) {
    // Stays -1 if the name is not in the table, so a builtin that was not registered fails the
    // check below as well.
    int32_t count = -1;
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id) {
        if (std::strcmp(BuiltinFunctionName(id), "mp_grid_to_ds_grid") != 0) continue;
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        GetBuiltinRecord(id, &record, &handler, &count);
    }
    EXPECT_EQ(count, 1);
    EXPECT_EQ(CallBuiltin("mp_grid_create",
                          {ArgReal(0), ArgReal(0), ArgReal(10), ArgReal(5), ArgReal(4), ArgReal(4)})
                  .Real(),
              0);
    // Grid 0 was just created, so it is the missing ds_grid 99 that raises the error. Leaving the
    // second argument out ends in the same error.
    EXPECT_EQ(CallBuiltin("mp_grid_to_ds_grid", {ArgReal(0), ArgReal(99)}).error,
              "Invalid source or destination grid");
    EXPECT_EQ(CallBuiltin("mp_grid_to_ds_grid", {ArgReal(0)}).error, "Invalid source or destination grid");
    // The grid has columns 0 to 9. Column 10 is outside it and reads as -1, the same value as a
    // blocked cell.
    EXPECT_EQ(CallBuiltin("mp_grid_get_cell", {ArgReal(0), ArgReal(10), ArgReal(0)}).Real(), -1);
}

}  // namespace

namespace {

// A 32 x 32 rotated-box sprite turned by 45 degrees about its centre at (48, 48): its box spans
// cells 3 to 8 of an 8-pixel grid, and the diamond inside does not reach the box's corner cells.
struct GridInstances : Planner {
    CInstance* Diamond() {
        CSprite sprite;
        sprite.width = sprite.height = 32;
        sprite.bboxRight = sprite.bboxBottom = 31;
        sprite.xOrigin = sprite.yOrigin = 16;
        sprite.frameCount = 1;
        sprite.SetCollisionKind(SPRITE_COLLISION_ROTATED);
        CInstance* inst = Make(1, 48, 48, false, Sprite_AddCopy(sprite));
        inst->SetImageAngle(45);
        return inst;
    }
    void TearDown() override {
        MPGrid_DestroyAll();
        Planner::TearDown();
    }
};

TEST_F(GridInstances, BoxRuleBlocksTheWholeBoxThePreciseRuleOnlyTouchedCells) {
    // The half diagonal is about 22.6, so the box covers 25.4 to 70.6, six cells each way and 36
    // in all. The diamond misses three cells at each corner: the nearest point of cell (3, 4) is
    // (32, 40), 16 + 8 = 24 from the centre by summed offsets. That leaves 24.
    const struct {
        bool precise;
        int32_t corner, centre, blocked;
    } cases[] = {{false, -1, -1, 36}, {true, 0, -1, 24}};
    for (const auto& c : cases) {
        CInstance* inst = Diamond();
        const int32_t id = MPGrid_Create(0, 0, 12, 12, 8, 8);
        MPGrid_AddWorldInstance(id, inst, c.precise);
        EXPECT_EQ(MPGrid_GetCell(id, 3, 3), c.corner) << c.precise;
        EXPECT_EQ(MPGrid_GetCell(id, 8, 8), c.corner) << c.precise;
        EXPECT_EQ(MPGrid_GetCell(id, 5, 5), c.centre) << c.precise;
        int32_t blocked = 0;
        for (int32_t i = 0; i < 12; ++i)
            for (int32_t j = 0; j < 12; ++j) blocked += MPGrid_GetCell(id, i, j) < 0;
        EXPECT_EQ(blocked, c.blocked) << c.precise;
        MPGrid_Destroy(id);
        inst->m_instFlags |= INSTFLAG_DEACTIVATED;
    }
}

// The grid's own rule, with the mask test handed in: the box alone without `precise` (the test
// never asked), else each cell of the box not yet blocked asked for once, column by column.
std::vector<std::vector<double>> s_asked;
bool TouchesOnlyTheFirstCell(CInstance*, double x1, double y1, double x2, double y2) {
    // The answer depends on how many requests are already stored, so the list must be emptied
    // before each grid is filled.
    s_asked.push_back({x1, y1, x2, y2});
    return s_asked.size() == 1;
}

TEST_F(GridInstances, ThePreciseRuleAsksTheMaskTestForEachCellNotYetBlocked) {
    CInstance* wall = Make(1, 16, 16);
    // The grid rule works from the box stored in the instance, so it is brought up to date first.
    // It spans 16 to 31, which is cells 2 and 3 both ways.
    Compute_BoundingBox(wall, true);
    ASSERT_EQ(wall->m_bboxLeft, 16);
    ASSERT_EQ(wall->m_bboxBottom, 31);
    for (bool precise : {false, true}) {
        SCOPED_TRACE(precise);
        s_asked.clear();
        const int32_t id = MPGrid_Create(0, 0, 6, 6, 8, 8);
        // One of the four cells is blocked beforehand. The precise rule has no need to ask for it,
        // which leaves three requests, with both ends of a cell's 8 pixels included: 16 to 23,
        // then 24 to 31.
        MPGrid_AddCell(id, 3, 3);
        MPGrid_AddInstance(id, wall, precise, TouchesOnlyTheFirstCell);
        const std::vector<std::vector<double>> asked =
            precise ? std::vector<std::vector<double>>{{16, 16, 23, 23}, {16, 24, 23, 31}, {24, 16, 31, 23}}
                    : std::vector<std::vector<double>>{};
        EXPECT_EQ(s_asked, asked);
        EXPECT_EQ(MPGrid_GetCell(id, 2, 2), -1);
        EXPECT_EQ(MPGrid_GetCell(id, 2, 3), precise ? 0 : -1);
        EXPECT_EQ(MPGrid_GetCell(id, 3, 2), precise ? 0 : -1);
        EXPECT_EQ(MPGrid_GetCell(id, 3, 3), -1);
        EXPECT_EQ(MPGrid_GetCell(id, 4, 4), 0);
        MPGrid_Destroy(id);
    }
}

}  // namespace

namespace {

TEST_F(Planner, NonFiniteGoalsOrStepsPlanAndMoveNothing) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float xg, step, factor;
    } cases[] = {{inf, 4, 2}, {nan, 4, 2}, {100, inf, 2}, {100, nan, 2}, {100, 4, inf}};
    mover = Make(0, 0, 0);
    path.AddPoint(1, 1, 1);
    for (const auto& c : cases) {
        // In the last case only the length factor is infinite. The linear planner and the single
        // steps take no factor and would really move with goal 100 and step 4, so they are left
        // out.
        if (std::isfinite(c.factor)) {
            EXPECT_FALSE(Motion_LinearPath(mover, &path, c.xg, 0, c.step, -3, false));
            EXPECT_FALSE(Motion_LinearStep(mover, c.xg, 0, c.step, -3, false));
            EXPECT_FALSE(Motion_PotentialStep(mover, c.xg, 0, c.step, -3, false));
        }
        EXPECT_FALSE(Motion_PotentialPath(mover, &path, c.xg, 0, c.step, c.factor, -3, false));
        // The path still holds the one point given before the loop: the refusal comes before the
        // path is emptied.
        EXPECT_EQ(path.GetPointCount(), 1);
        EXPECT_EQ(mover->m_x, 0.0f);
        EXPECT_EQ(mover->m_direction, 0.0f);
    }
}

}  // namespace
