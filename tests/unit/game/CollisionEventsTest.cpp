// The collision pass: one event each per step for an overlapping pair, repeated while the overlap
// lasts, events for a stationary partner, the solid rule, destruction stopping later pairs,
// animated precise masks retested, and a golden order of events for a small scripted scene.
#include <gtest/gtest.h>

#include "CollisionScene.h"
#include "world/InstanceTree_Records.h"

namespace {

using CollisionEvents = CollisionScene;

TEST_F(CollisionEvents, AnOverlappingPairGetsOneEventEachPerStepWhileItLasts) {
    Objects(2, {{0, 1}, {1, 0}});
    CInstance* a = Make(0, 0, 0);
    CInstance* b = Make(1, 100, 0);
    HandleCollision();
    EXPECT_EQ(Joined(), "");
    b->SetPosition(8, 0);  // b is queued most recently: it is the pair's first member
    // Each pass re-queues only the pair's second member, which leads the next pass.
    const char* const expected[] = {"B>A A>B", "A>B B>A", "B>A A>B"};
    for (int step = 0; step < 3; ++step) {
        events.clear();
        BeginStep();
        HandleCollision();
        EXPECT_EQ(Joined(), expected[step]) << "step " << step;
        EXPECT_EQ(Collision_PairCount(), 1);
    }
    a->SetPosition(50, 0);  // apart again: the re-queued pair finds nothing
    events.clear();
    HandleCollision();
    EXPECT_EQ(Joined(), "");
    HandleCollision();
    EXPECT_EQ(InstanceTree_CollisionCount(), 0);
}

TEST_F(CollisionEvents, AStationaryInstanceGetsItsEventForAMoverWithout) {
    Objects(2, {{1, 0}});  // only object 1 answers collisions with object 0
    CInstance* mover = Make(0, 100, 100);
    Make(1, 0, 0);
    HandleCollision();
    mover->SetPosition(10, 10);
    EXPECT_TRUE(InstanceTree_OnCollisionList(mover));  // object 0 was marked by 1's event
    events.clear();
    HandleCollision();
    EXPECT_EQ(Joined(), "B>A");
}

TEST_F(CollisionEvents, ASolidMoverIsPutBackBeforeTheEvents) {
    Objects(2, {{0, 1}});
    CInstance* mover = Make(0, 0, 0, true);
    Make(1, 20, 0);
    HandleCollision();
    BeginStep();
    mover->SetHSpeed(10);
    mover->SetPosition(10, 0);
    float seenX = -1;
    onEvent = [&](CInstance* self, CInstance*) {
        if (self == mover) seenX = mover->m_x;
    };
    HandleCollision();
    EXPECT_EQ(Joined(), "A>B");
    EXPECT_EQ(seenX, 0.0f);
    // The event kept its speed: the move collides again, so it stays at its previous position.
    EXPECT_EQ(mover->m_x, 0.0f);

    // An event that turns it away: the move after the events no longer collides.
    BeginStep();
    mover->SetPosition(10, 0);
    onEvent = [&](CInstance* self, CInstance*) {
        if (self == mover) self->SetHSpeed(-10);
    };
    events.clear();
    HandleCollision();
    EXPECT_EQ(Joined(), "A>B");
    EXPECT_EQ(mover->m_x, -10.0f);
}

TEST_F(CollisionEvents, DestroyingTheOtherStopsItsLaterPairs) {
    Objects(3, {{0, 1}, {2, 1}});
    Make(1, 0, 0);                  // A: the target
    CInstance* b = Make(2, 4, 0);   // B: also overlaps A
    CInstance* c = Make(0, 8, 0);   // C: queued last, so its pair comes first
    (void)b;
    onEvent = [&](CInstance* self, CInstance* other) {
        if (self == c) other->m_instFlags |= INSTFLAG_DESTROYED;
    };
    HandleCollision();
    ASSERT_EQ(Collision_PairCount(), 2);
    EXPECT_EQ(Collision_Pairs()[0].a, c);
    EXPECT_EQ(Joined(), "C>A");  // B's pair with A ran no event: A was dead by then
}

TEST_F(CollisionEvents, AnAnimatedPreciseMaskIsTestedEveryPass) {
    Objects(2, {{0, 1}});
    CInstance* animated = Make(0, 0, 0, false, preciseAnimated);
    CInstance* still = Make(0, 100, 0);
    HandleCollision();
    EXPECT_TRUE(InstanceTree_OnCollisionList(animated));
    EXPECT_FALSE(InstanceTree_OnCollisionList(still));
    const int32_t pass = Collision_PassNumber();
    HandleCollision();
    EXPECT_EQ(Collision_PassStamp(animated), pass);
    EXPECT_EQ(Collision_PassNumber(), pass + 1);
}

TEST_F(CollisionEvents, WithoutATreeThePassOnlyEmptiesTheListAndCounts) {
    Objects(2, {{0, 1}});
    CInstance* a = Make(0, 0, 0);
    Make(1, 0, 0);
    InstanceTree_Discard();
    Instance_AddToCollisionList(a);
    const int32_t pass = Collision_PassNumber();
    HandleCollision();
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(InstanceTree_CollisionCount(), 0);
    EXPECT_EQ(Collision_PassNumber(), pass + 1);
}

TEST_F(CollisionEvents, ADeactivatedPartnerRunsNothing) {
    Objects(2, {{0, 1}, {1, 0}});
    Make(0, 0, 0);
    CInstance* b = Make(1, 0, 0);
    b->m_instFlags |= INSTFLAG_DEACTIVATED;
    HandleCollision();
    EXPECT_EQ(Joined(), "");
}

// A small scene whose event order depends on the tree's exact shape: ten instances of three
// objects in a row (so the root splits), three steps of scripted moves. Any change to the
// split, the branch choice, the removal or the list order changes this text.
TEST_F(CollisionEvents, GoldenOrderOfASmallScriptedScene) {
    Objects(3, {{0, 1}, {1, 0}, {2, 0}, {2, 1}});
    const int32_t kinds[10] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
    for (int i = 0; i < 10; ++i) Make(kinds[i], float(i * 12), float((i % 3) * 6));
    std::string log;
    for (int step = 0; step < 3; ++step) {
        events.clear();
        BeginStep();
        if (step == 1) {
            made[9]->SetPosition(0, 0);   // J onto A
            made[4]->SetPosition(30, 4);  // E between C and D
        }
        if (step == 2) made[0]->SetPosition(200, 200);  // A leaves
        HandleCollision();
        log += "[" + Joined() + "]";
    }
    EXPECT_EQ(log,
              "[I>J I>H H>G G>H F>G F>E E>D D>E C>D C>B B>A A>B]"
              "[C>E E>D D>E J>B B>J A>B B>A C>B C>D F>G G>H H>G I>H]"
              "[I>H H>G G>H F>G C>D D>E E>D C>B C>E B>J J>B]");
}

}  // namespace
