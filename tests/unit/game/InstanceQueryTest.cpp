// The instance queries and the move commands on small scenes of 16x16 boxes: which candidates a
// target admits, the shapes, the caller moved for a place test and put back, nearest and count,
// and the moves as tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "CollisionScene.h"
#include "ds/DS_List.h"
#include "runtime/RValue.h"
#include "vm/VM_Errors.h"
#include "world/DeferredLists.h"
#include "world/Instance_Collision.h"
#include "world/Instance_Move.h"
#include "world/Instance_Query.h"
#include "world/Instance_Records.h"
#include "world/Run_Command.h"

namespace {

// The fixture builds scenes of 16x16 boxes, lets the query and move commands run on them, and
// turns the answers into short strings of letters, where A is the first instance made. An instance
// made through Put enters the id map, so that a target can also be an id; the teardown takes it
// out again before the base scene is torn down. Commands answer in two forms: with a null list
// they return one instance, with a list they fill it and return null. Error suppression is off at
// the start, so a command that raises an error throws.
struct InstanceQueries : CollisionScene {
    void SetUp() override {
        CollisionScene::SetUp();
        ErrorSuppression = false;
        PendingErrorFlag = false;
    }
    void TearDown() override {
        // This runs before the base teardown, while the made instances can still be read for their
        // ids.
        for (CInstance* inst : made) InstanceIdMap.Remove(inst->m_id);
        // The deferred lists and the pending activations hold instance pointers, which must not
        // reach the next test.
        DeferredLists_Clear();
        g_PendingActivation.Clear();
        ErrorSuppression = false;
        PendingErrorFlag = false;
        CollisionScene::TearDown();
    }

    // A scene instance that ids can name.
    CInstance* Put(int32_t object, float x, float y, bool solid = false) {
        CInstance* inst = Make(object, x, y, solid);
        InstanceIdMap.Add(inst->m_id, inst);
        return inst;
    }
    // A null answer becomes "-", so a failed comparison shows "nothing found" instead of crashing.
    std::string N(const CInstance* inst) const { return inst ? Name(inst) : "-"; }
    // The names in a result list, which must hold pointer values only.
    std::string Listed(CDS_List& list) const {
        std::string out;
        for (int32_t i = 0; i < list.Size(); ++i) {
            const RValue* v = list.GetItem(i);
            // An entry of another kind shows up as "!", which matches no expected string and so
            // fails the test without its pointer being read.
            out += RValue_Kind(v) == VALUE_PTR ? Name(static_cast<CInstance*>(v->ptr)) : "!";
        }
        return out;
    }
    // Every instance of the target under a rectangle, through the list form.
    std::string UnderRect(float x1, float y1, float x2, float y2, int32_t target, CInstance* self = nullptr,
                          bool notSelf = false) {
        CDS_List list;
        EXPECT_EQ(Command_CollisionRectangle(self, x1, y1, x2, y2, target, false, notSelf, &list), nullptr);
        // Sorting takes the search order out of the comparison; tests that care about the order
        // read the list themselves.
        std::string names = Listed(list);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string AtPoint(float x, float y, int32_t target) {
        CDS_List list;
        Command_CollisionPoint(nullptr, x, y, target, true, false, &list);
        std::string names = Listed(list);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The edges are whole pixels and inclusive: a box at (3, 4) reads "3,4,18,19", not 19 and 20.
    std::string Box(const CInstance* i) const {
        return std::to_string(i->m_bboxLeft) + "," + std::to_string(i->m_bboxTop) + "," + std::to_string(i->m_bboxRight) +
               "," + std::to_string(i->m_bboxBottom);
    }
};

// ---- candidates ----

TEST_F(InstanceQueries, TargetsAdmitAllAnObjectWithItsDescendantsOrOneInstance) {
    Objects(4, {});
    Object_Get(1)->m_parentIndex = 0;  // object 1 descends from 0; 2 stands alone
    Object_Get(1)->m_parent = Object_Get(0);
    Put(0, 0, 0);                      // A
    Put(1, 4, 0);                      // B
    Put(2, 8, 0);                      // C
    CInstance* dead = Put(0, 2, 0);    // D
    CInstance* asleep = Put(1, 6, 0);  // E
    // The probe stands far from the others, so the rectangle and the point never meet it. It is
    // tried at (2, 0), where it would cover x 2 to 17 and overlap all five.
    CInstance* probe = Put(3, 500, 500);
    // Both flags are set after the instances are placed. They stay in the scene at overlapping
    // positions, so only the flags can keep them out of the answers.
    dead->m_instFlags |= INSTFLAG_DESTROYED;
    asleep->m_instFlags |= INSTFLAG_DEACTIVATED;
    auto placed = [&](int32_t target) {
        CDS_List list;
        EXPECT_EQ(Command_InstancePlace(probe, 2, 0, target, &list), nullptr);
        std::string names = Listed(list);
        std::sort(names.begin(), names.end());
        return names;
    };
    // Target -3 takes every live instance, 0 also takes object 1 through its parent, and 100001 is
    // the id of B. A destroyed or deactivated instance is not found even by its own id. Object 7
    // does not exist, and -1, -2 and -4 admit nothing.
    struct Case {
        int32_t target;
        const char* found;
    } cases[] = {{-3, "ABC"}, {0, "AB"}, {1, "B"}, {2, "C"}, {100001, "B"}, {dead->m_id, ""}, {asleep->m_id, ""},
                 {7, ""},     {-1, ""},  {-2, ""}, {-4, ""}};
    for (const Case& c : cases) {
        // Through the index (the rectangle) and through a walk (the point) alike.
        EXPECT_EQ(UnderRect(0, 0, 40, 20, c.target), c.found) << c.target;
        EXPECT_EQ(AtPoint(9, 5, c.target), c.found) << c.target;
        EXPECT_EQ(placed(c.target), c.found) << c.target;  // the caller never finds itself
        // Emptiness is the exact opposite of a hit: an empty expected string starts with its
        // terminator, which makes the comparison true.
        EXPECT_EQ(Command_PlaceEmpty(probe, 2, 0, c.target), *c.found == 0) << c.target;
    }
}

TEST_F(InstanceQueries, ANotSelfQueryOnTheCallersOwnIdFindsNothingAtOnce) {
    Objects(1, {});
    CInstance* me = Put(0, 0, 0);
    Put(0, 0, 0);
    // The target admits only the caller and the flag excludes the caller, so nothing is left to
    // find. Without the flag the same rectangle answers the caller.
    EXPECT_EQ(Command_CollisionRectangle(me, 0, 0, 20, 20, me->m_id, false, true, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionLine(me, 0, 0, 20, 20, me->m_id, false, true, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionRectangle(me, 0, 0, 20, 20, me->m_id, false, false, nullptr), me);
    // With a wider target the flag removes just the caller; B at the same place is still found.
    EXPECT_EQ(UnderRect(0, 0, 20, 20, -3, me, true), "B");
}

TEST_F(InstanceQueries, WithoutARoomNothingIsFoundAndEveryPlaceIsEmpty) {
    Objects(1, {});
    CInstance* me = Put(0, 0, 0);
    // This solid lies exactly on the caller, so each query below would have something to find.
    // Only the missing room makes them answer nothing, and the place count as empty.
    Put(0, 0, 0, true);
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Command_CollisionPoint(nullptr, 5, 5, -3, false, false, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 0, 0, 9, 9, -3, false, false, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionCircle(nullptr, 0, 0, 9, 9, -3, false, false, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionLine(nullptr, 0, 0, 9, 9, -3, false, false, nullptr), nullptr);
    EXPECT_EQ(Command_InstancePosition(5, 5, 0, nullptr), nullptr);
    EXPECT_EQ(Command_InstancePlace(me, 0, 0, 0, nullptr), nullptr);
    EXPECT_FALSE(Command_PlaceMeeting(me, 0, 0, 0));
    EXPECT_TRUE(Command_PlaceEmpty(me, 0, 0, -3));
    EXPECT_EQ(Command_InstanceNumber(0), 0);
    EXPECT_EQ(Command_InstanceNearest(0, 0, 0), nullptr);
}

// ---- shapes ----

TEST_F(InstanceQueries, APointOnTheCallerAnswersItOnlyWithoutNotSelf) {
    Objects(1, {});
    CInstance* me = Put(0, 0, 0);
    // The flag excludes the caller from a target of all as well as from its own object; the same
    // point without the flag finds it.
    EXPECT_EQ(Command_CollisionPoint(me, 5, 5, -3, true, true, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionPoint(me, 5, 5, 0, false, true, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionPoint(me, 5, 5, -3, true, false, nullptr), me);
    EXPECT_EQ(Command_InstancePosition(5, 5, -3, nullptr), me);
    EXPECT_EQ(Command_InstancePosition(5, 5, me->m_id, nullptr), me);
    // The box of pixels 0 to 15 reaches up to 16, with 16 itself outside: 15.5 is a hit and 16 is
    // not.
    EXPECT_TRUE(Command_PositionMeeting(15.5f, 15.5f, 0));
    EXPECT_FALSE(Command_PositionMeeting(16, 5, 0));
    EXPECT_TRUE(Command_PositionMeetingPixel(15, 15, 15.5f, 15.5f, -3));
}

TEST_F(InstanceQueries, ARectangleFindsTheSameInstancesForEveryCornerOrder) {
    Objects(1, {});
    Put(0, 0, 0);
    Put(0, 30, 0);
    Put(0, 60, 0);
    const float l = 10, t = 5, r = 35.5f, b = 12;
    // The four orders describe one rectangle from x 10 to 35.5. It touches A (0 to 15) and B (30
    // to 45) and ends before C at 60.
    for (auto [x1, y1, x2, y2] : {std::array<float, 4>{l, t, r, b}, {r, t, l, b}, {l, b, r, t}, {r, b, l, t}})
        EXPECT_EQ(UnderRect(x1, y1, x2, y2, -3), "AB") << x1 << "," << y1;
}

TEST_F(InstanceQueries, AListTakesEveryHitAsAPointerInSearchOrder) {
    Objects(1, {});
    for (int i = 0; i < 9; ++i) Put(0, float(20 * i), 0);  // nine: the tree has two levels
    CInstance* first = Command_CollisionRectangle(nullptr, 0, 0, 200, 10, -3, false, false, nullptr);
    CDS_List list;
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 0, 0, 200, 10, -3, false, false, &list), nullptr);
    // The order is the index's: the first in the list is what the single form answers.
    EXPECT_EQ(FoundAt(0, 0, 200, 10), Listed(list));
    // An assertion that stops the test, because the next line dereferences the first item.
    ASSERT_EQ(list.Size(), 9);
    EXPECT_EQ(static_cast<CInstance*>(list.GetItem(0)->ptr), first);
    // A walk appends in the room's order, after what the list held.
    Command_CollisionPoint(nullptr, 25, 5, -3, false, false, &list);
    // Only B, with x 20 to 35, contains x 25. It becomes the tenth entry because a query appends
    // to a list and does not clear it.
    EXPECT_EQ(list.Size(), 10);
    EXPECT_EQ(Name(static_cast<CInstance*>(list.GetItem(9)->ptr)), "B");
}

TEST_F(InstanceQueries, LineAndCircleMeetWhatTheyCross) {
    Objects(1, {});
    Put(0, 0, 0);    // A
    Put(0, 40, 40);  // B
    Put(0, 80, 0);   // C
    auto line = [&](float x1, float y1, float x2, float y2) {
        CDS_List list;
        Command_CollisionLine(nullptr, x1, y1, x2, y2, -3, false, false, &list);
        std::string s = Listed(list);
        std::sort(s.begin(), s.end());
        return s;
    };
    // At y 8 the line passes through A and C and above B, which starts at y 40. Swapping its ends
    // must not change the answer.
    EXPECT_EQ(line(-10, 8, 100, 8), "AC");
    EXPECT_EQ(line(100, 8, -10, 8), "AC");
    EXPECT_EQ(line(0, 0, 60, 60), "AB");
    // The vertical line at x 20 runs through the gap between A, which ends at 15, and B, which
    // starts at 40.
    EXPECT_EQ(line(20, 0, 20, 100), "");
    // The circle is given by the box around it: from 30 to 50 it lies over B's corner, while from
    // 20 to 38 it fits between A and B and touches neither.
    EXPECT_EQ(N(Command_CollisionCircle(nullptr, 30, 30, 50, 50, -3, false, false, nullptr)), "B");
    EXPECT_EQ(N(Command_CollisionCircle(nullptr, 20, 20, 38, 38, -3, false, false, nullptr)), "-");
}

TEST_F(InstanceQueries, AfterARebuildThatClearsTheMarksQueriesStillFollowMoves) {
    Objects(2, {});
    for (int i = 0; i < 12; ++i) Put(0, float(20 * i), 0);
    Command_CollisionRectangle(nullptr, 0, 0, 1, 1, -3, false, false, nullptr);  // all into the index
    InstanceTree_Rebuild(true);  // as after many dead instances are removed: the marks go
    // The move must put the instance on the dirty list again. If it still counted as marked from
    // before the rebuild, the index would keep its entry at x 0.
    made[0]->SetPosition(400, 0);
    EXPECT_TRUE(InstanceTree_OnDirtyList(made[0]));
    // The point query walks the instances and the rectangle searches the index, so both ways have
    // to see the new place. The last check makes sure that the old entry is gone.
    EXPECT_EQ(N(Command_CollisionPoint(nullptr, 405, 5, -3, false, false, nullptr)), "A");
    EXPECT_EQ(N(Command_CollisionRectangle(nullptr, 400, 0, 410, 10, -3, false, false, nullptr)), "A");
    EXPECT_EQ(N(Command_CollisionRectangle(nullptr, 0, 0, 10, 10, -3, false, false, nullptr)), "-");
}

TEST_F(InstanceQueries, AStaleBoxMetInASearchMovesItsEntryOnlyAfterTheSearch) {
    Objects(2, {});
    for (int i = 0; i < 12; ++i) Put(0, float(20 * i), 0);  // A..L, in two leaves or more
    Command_CollisionRectangle(nullptr, 0, 0, 1, 1, -3, false, false, nullptr);  // all into the index
    // A box marked stale that never reached the dirty list: its entry still lies at x 0. The test
    // of the candidate moves the entry; it must not move under the running search.
    made[0]->m_x = 400;
    // Writing the field and the flag by hand goes round SetPosition, which would have put the
    // instance on the dirty list.
    made[0]->m_instFlags |= INSTFLAG_BBOX_DIRTY;
    // The rectangle covers both the old place at 0 and the new one at 400. An entry moved during
    // the search could be met twice or make the search skip others, and the expected letters would
    // show either.
    EXPECT_EQ(UnderRect(-10, 0, 500, 10, -3), "ABCDEFGHIJKL");  // each once
    EXPECT_EQ(FoundAt(400, 0, 400, 0), "A");  // the entry followed the box after the search
}

// ---- placing the caller ----

TEST_F(InstanceQueries, InstancePlaceAnswersWhatTheCallerWouldMeetThere) {
    Objects(3, {});
    CInstance* me = Put(0, 0, 0);
    Put(1, 40, 0);
    // At x 30 the caller would cover 30 to 45 and overlap B, which starts at 40. At 23 it ends at
    // 38 and misses.
    EXPECT_EQ(N(Command_InstancePlace(me, 30, 0, 1, nullptr)), "B");
    EXPECT_EQ(N(Command_InstancePlace(me, 30, 0, -3, nullptr)), "B");
    EXPECT_EQ(N(Command_InstancePlace(me, 23, 0, 1, nullptr)), "-");
    EXPECT_EQ(N(Command_InstancePlace(me, 0, 0, me->m_id, nullptr)), "-");  // never the caller
    // This command takes the target before the coordinates, unlike the place queries above it. At
    // x 25 the caller's last pixel, 40, is B's first.
    EXPECT_TRUE(Command_PlaceMeeting(me, 100001, 25, 0));
    EXPECT_FALSE(Command_PlaceMeeting(me, 100001, 50, 30));
}

TEST_F(InstanceQueries, TheCallerEndsWithItsOldPositionBoxAndEntry) {
    Objects(3, {});
    CInstance* me = Put(0, 3, 4, true);  // solid: in the index
    Put(1, 40, 0, true);
    Put(2, 200, 0);  // object 2: a single instance, walked
    // The flush brings the entries up to date, so that the checks below start from an index that
    // agrees with the boxes.
    InstanceTree_Flush();
    const std::string box = Box(me);
    ASSERT_EQ(FoundAt(3, 4, 3, 4), "A");
    // The index as it stands, without the flush every query starts with.
    auto entryAt = [&](int32_t x, int32_t y) {
        std::string out;
        // The callback returns true to let the search go on, so every entry at the spot is named
        // and a duplicate would show as a second letter.
        InstanceTree_Get()->Search(InstanceRect{x, y, x, y}, [&](CInstance* inst) {
            out += Name(inst);
            return true;
        });
        return out;
    };
    struct Case {
        const char* what;
        bool entryKept;  // instance_place never moves the entry; the place tests leave it to the flush
        std::function<void()> call;
    } cases[] = {
        {"place hit by tree", true, [&] { Command_InstancePlace(me, 30, 0, -3, nullptr); }},
        {"place miss by tree", true, [&] { Command_InstancePlace(me, 300, 300, 1, nullptr); }},
        {"place by walk", true, [&] { Command_InstancePlace(me, 195, 0, made[2]->m_id, nullptr); }},
        {"empty", false, [&] { Command_PlaceEmpty(me, 30, 0, -3); }},
        {"free", false, [&] { Command_PlaceFree(me, 30, 0); }},
        {"empty by walk", false, [&] { Command_PlaceEmpty(me, 195, 0, made[2]->m_id); }},
    };
    for (const Case& c : cases) {
        c.call();
        // These checks come before FoundAt, whose flush would repair a misplaced entry and hide
        // the difference.
        if (c.entryKept) {
            EXPECT_EQ(entryAt(3, 4), "A") << c.what;
            EXPECT_FALSE(me->m_instFlags & INSTFLAG_BBOX_DIRTY) << c.what;
            EXPECT_EQ(Box(me), box) << c.what;
        }
        EXPECT_EQ(me->m_x, 3.0f) << c.what;
        EXPECT_EQ(me->m_y, 4.0f) << c.what;
        // The place tests may leave the box marked stale once the old position is back. It is
        // computed again here, since the comparison needs a valid one.
        if (me->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(me, true);
        EXPECT_EQ(Box(me), box) << c.what;
        EXPECT_EQ(FoundAt(3, 4, 3, 4), "A") << c.what;
        // B starts at x 40, so anything found at x 30 could only be an entry of the caller left
        // behind at the tried place.
        EXPECT_EQ(FoundAt(30, 0, 30, 0), "") << c.what;
    }
}

TEST_F(InstanceQueries, InstancePlaceKeepsTheBoxAndTouchesNothingForAnObjectWithoutInstances) {
    Objects(2, {});
    CInstance* me = Put(0, 3, 4, true);
    InstanceTree_Flush();
    // The count of index updates is taken before the call. Object 1 has no instances yet, so the
    // command must answer without moving the caller, and the count must not change.
    const int32_t updates = InstanceTree_UpdateCalls();
    EXPECT_EQ(Command_InstancePlace(me, 50, 50, 1, nullptr), nullptr);
    EXPECT_EQ(me->m_x, 3.0f);
    EXPECT_FALSE(me->m_instFlags & INSTFLAG_BBOX_DIRTY);
    EXPECT_FALSE(InstanceTree_OnDirtyList(me));
    EXPECT_EQ(InstanceTree_UpdateCalls(), updates);
    // A found instance: the box the caller had is restored and still valid.
    Put(1, 60, 60);
    // At (50, 50) the caller would reach 65 on both axes and overlap the new instance at 60. This
    // time it really is moved for the test and put back.
    EXPECT_NE(Command_InstancePlace(me, 50, 50, 1, nullptr), nullptr);
    EXPECT_FALSE(me->m_instFlags & INSTFLAG_BBOX_DIRTY);
    EXPECT_EQ(Box(me), "3,4,18,19");
}

TEST_F(InstanceQueries, PlaceFreeSeesSolidsOnlyAndPlaceEmptyAnything) {
    Objects(2, {});
    CInstance* me = Put(0, 0, 0);
    Put(1, 40, 0);        // not solid
    Put(1, 80, 0, true);  // solid
    struct Case {
        float x;
        bool free, empty, emptyOfObject0;
    } cases[] = {{0, true, true, true}, {30, true, false, true}, {70, false, false, true}, {200, true, true, true}};
    // At 30 the caller covers 30 to 45 and meets only the non-solid box, so the place is free but
    // not empty. At 70 it reaches 85 and meets the solid one at 80, so it is neither. At 0 and 200
    // nothing is in the way.
    for (const Case& c : cases) {
        EXPECT_EQ(Command_PlaceFree(me, c.x, 0), c.free) << c.x;
        EXPECT_EQ(Command_PlaceEmpty(me, c.x, 0, -3), c.empty) << c.x;
        EXPECT_EQ(Command_PlaceEmpty(me, c.x, 0, 0), c.emptyOfObject0) << c.x;  // only the caller is object 0
    }
}

TEST_F(InstanceQueries, PlaceFreeBeforeAnyIndexExistsIsFree) {
    Objects(1, {});
    CInstance* me = Put(0, 0, 0);
    Put(0, 0, 0, true);
    InstanceTree_Discard();  // as for an instance made before any room
    // A solid lies right on the caller, yet without an index the place counts as free. The query
    // must not create an index either.
    EXPECT_TRUE(Command_PlaceFree(me, 0, 0));
    EXPECT_EQ(InstanceTree_Get(), nullptr);
}

TEST_F(InstanceQueries, ASelfThatIsNotAnInstanceRaises) {
    Objects(1, {});
    Put(0, 0, 0, true);
    CInstance notOne(0, 0, 5, 0, false);
    // An object kind of 0 marks something that is not a real instance. The commands must refuse it
    // just as they refuse a null caller.
    notOne.m_objectKind = 0;
    EXPECT_THROW(Command_PlaceFree(nullptr, 0, 0), KQTXLException);
    EXPECT_THROW(Command_InstancePlace(&notOne, 0, 0, -3, nullptr), KQTXLException);
    EXPECT_THROW(Command_MoveContact(nullptr, 0, 10, false), KQTXLException);
    // Suppressed, the answers are none, free and no move.
    ErrorSuppression = true;
    // With suppression on, nothing is thrown and each command falls back to a fixed answer, even
    // though a solid lies at this very place.
    EXPECT_EQ(Command_InstancePlace(&notOne, 0, 0, -3, nullptr), nullptr);
    EXPECT_FALSE(Command_PlaceMeeting(&notOne, -3, 0, 0));
    EXPECT_TRUE(Command_PlaceFree(&notOne, 0, 0));
    EXPECT_TRUE(Command_PlaceEmpty(&notOne, 0, 0, -3));
    Command_MoveSnap(&notOne, 16, 16);
    Command_MoveTowardsPoint(&notOne, 10, 10, 3);
    // The speed of 3 was not taken over, so the refused move left the caller as it was. The error
    // is still noted in the pending flag.
    EXPECT_EQ(notOne.m_speed, 0.0f);
    EXPECT_TRUE(PendingErrorFlag);
}

TEST_F(InstanceQueries, AFirstQueryOnAnObjectPutsItsInstancesInTheIndex) {
    Objects(2, {});
    CInstance* me = Put(0, 0, 0);
    for (int i = 0; i < 8; ++i) Put(1, float(40 + 20 * i), 0);  // eight: above the root's level
    ASSERT_EQ(FoundAt(0, 0, 400, 20), "");                      // untracked: outside the index
    // At x 30 the caller meets the first box, at 40. This first query for object 1 also enters its
    // instances into the index; the caller stays outside, which is why the count below is 8 and
    // not 9.
    EXPECT_TRUE(Command_PlaceMeeting(me, 1, 30, 0));
    EXPECT_EQ(FoundAt(0, 0, 400, 20).size(), 8u);  // the object's instances entered
    // Later queries search the index: its entries follow the moves.
    made[1]->SetPosition(300, 300);
    // From 290 the caller reaches 305 and overlaps B at its new place, 300. An entry still at x 40
    // would make this query miss.
    EXPECT_TRUE(Command_PlaceMeeting(me, 1, 290, 290));
    EXPECT_EQ(FoundAt(300, 300, 300, 300), "B");
}

// ---- nearest and count ----

TEST_F(InstanceQueries, NearestAndFurthestKeepTheEarlierOfEqualDistances) {
    Objects(1, {});
    Put(0, 10, 0);   // A
    Put(0, -10, 0);  // B
    Put(0, 0, 30);   // C
    Put(0, 0, -30);  // D
    // The distance is measured to positions and not to boxes: B's box covers the point itself, but
    // A and B both stand 10 away and the earlier one wins. C and D tie at 30 in the same way.
    EXPECT_EQ(N(Command_InstanceNearest(0, 0, 0)), "A");
    EXPECT_EQ(N(Command_InstanceNearest(0, 0, -3)), "A");
    EXPECT_EQ(N(Command_InstanceFurthest(0, 0, 0)), "C");
    made[0]->m_instFlags |= INSTFLAG_DEACTIVATED;
    EXPECT_EQ(N(Command_InstanceNearest(0, 0, 0)), "B");
    // B is active and has this id, yet the answer is none: these two commands do not accept an id
    // as their target.
    EXPECT_EQ(N(Command_InstanceNearest(0, 0, 100001)), "-");
    EXPECT_EQ(N(Command_InstanceFurthest(0, 0, -1)), "-");
}

TEST_F(InstanceQueries, AnObjectsCountFollowsPendingChangesAndReactivations) {
    Objects(2, {});
    CInstance* a = Put(0, 0, 0);
    Put(0, 20, 0);
    CInstance* sleeper = Put(1, 40, 0);
    EXPECT_EQ(Command_InstanceNumber(0), 2);
    // Changing into object 1, pending until the stage's list work: still in object 0's lists.
    a->m_objectIndex = 1;
    a->m_instFlags |= kInstFlagObjectChangePending;
    g_ObjectChangeList.Add(a);
    // The count goes by the object index the instance now has and not by the list it still sits
    // in: it is gone from object 0 and already counted for object 1.
    EXPECT_EQ(Command_InstanceNumber(0), 1);
    EXPECT_EQ(Command_InstanceNumber(1), 2);
    sleeper->m_instFlags |= INSTFLAG_DEACTIVATED;
    // The deactivated sleeper drops out, which leaves only the instance with the pending change.
    EXPECT_EQ(Command_InstanceNumber(1), 1);
    // Re-activated this step: on the pending activation list, no longer in the object's list.
    Object_RemoveInstance(sleeper);
    sleeper->m_instFlags &= ~uint32_t(INSTFLAG_DEACTIVATED);
    g_PendingActivation.Add(sleeper);
    // Both instances counted here are missing from object 1's own list, one on the change list and
    // one on the activation list. A count of that list alone would give 0.
    EXPECT_EQ(Command_InstanceNumber(1), 2);
    EXPECT_EQ(Command_InstanceNumber(-3), 3);
    EXPECT_EQ(Command_InstanceNumber(sleeper->m_id), 1);
    EXPECT_EQ(Command_InstanceNumber(5), 0);
    // The sleeper goes back into its object's list, and the other instance gets its old index
    // back, so that lists and instances agree again before the teardown.
    Object_AddInstance(sleeper->m_pObject, sleeper);
    a->m_objectIndex = 0;
    a->m_instFlags &= ~kInstFlagObjectChangePending;
}

// ---- moves ----

TEST_F(InstanceQueries, ContactStepsAreBoundedByTheRoundedMaximum) {
    Objects(2, {});
    CInstance* me = Put(0, 0, 0);
    Put(1, 2000, 500, true);  // far away: the index exists, nothing is in the way
    struct Case {
        float maximum;
        float x;
    } cases[] = {{0, 1000}, {-1, 1000}, {3.5f, 4}, {2.5f, 2}, {1.4f, 1}};
    // A maximum of 0 or less stands for 1000 steps. Others are rounded with halves going to even:
    // 3.5 gives 4, 2.5 gives 2 and 1.4 gives 1.
    for (const Case& c : cases) {
        me->SetPosition(0, 0);
        Command_MoveContact(me, 0, c.maximum, false);
        EXPECT_EQ(me->m_x, c.x) << c.maximum;
        EXPECT_EQ(me->m_y, 0.0f) << c.maximum;
    }
}

TEST_F(InstanceQueries, ContactAndOutsideStopAtTheWall) {
    Objects(2, {});
    CInstance* me = Put(0, 0, 0);
    Put(1, 40, 0, true);  // wall from x 40
    Put(1, 100, 0);       // not solid: only the all forms see it
    struct Case {
        const char* what;
        float from, direction, maximum;
        bool contact, all;
        float x;
    } cases[] = {
        {"contact to the wall", 0, 0, 100, true, false, 24},
        {"contact inside a solid stays", 30, 0, 100, true, false, 30},
        {"outside of the wall", 30, 180, 100, false, false, 24},
        {"outside limited", 30, 180, 3, false, false, 27},
        {"outside when free stays", 0, 180, 100, false, false, 0},
        {"contact passes a non-solid", 60, 0, 1000, true, false, 1060},
        {"contact all stops at it", 60, 0, 1000, true, true, 84},
        {"outside all of it", 95, 0, 1000, false, true, 116},
    };
    // The stops follow from the box width of 16. Contact with the wall at 40 ends at 24, since 24
    // + 16 = 40, and with the box at 100 at 84. Leaving that box to the right ends at 116, the
    // first x past its last pixel, 115. A start inside a solid does not move towards contact, and
    // a start in a free place does not move outside.
    for (const Case& c : cases) {
        me->SetPosition(c.from, 0);
        if (c.contact) Command_MoveContact(me, c.direction, c.maximum, c.all);
        else Command_MoveOutside(me, c.direction, c.maximum, c.all);
        EXPECT_EQ(me->m_x, c.x) << c.what;
    }
}

TEST_F(InstanceQueries, ASimpleBounceReversesWhatIsBlocked) {
    Objects(2, {});
    CInstance* me = Put(0, 100, 100);
    // The caller covers x 100 to 115, so the wall at 116 touches it without overlapping: it is
    // free where it stands and blocked by any step to the right.
    for (int y = 0; y <= 200; y += 16) Put(1, 116, float(y), true);  // a wall right of the caller
    struct Case {
        const char* what;
        bool floor;
        float h, v, hAfter, vAfter;
    } cases[] = {
        {"wall", false, 4, 2, -4, 2},
        {"away from the wall", false, -4, 2, -4, 2},
        {"corner", true, 4, 2, -4, -2},
        {"floor only", true, -4, 2, -4, -2},
    };
    for (const Case& c : cases) {
        // The wall and the caller make 14 instances, and the floor adds 8. The size check
        // therefore builds the floor for the first floor case and skips it for the second.
        if (c.floor && made.size() < 20)
            for (int x = 0; x < 116; x += 16) Put(1, float(x), 116, true);
        // Both speeds are set afresh for each case, because the previous bounce may have reversed
        // them.
        me->SetHSpeed(c.h);
        me->SetVSpeed(c.v);
        BeginStep();
        // Each axis is judged on its own: with wall and floor in place, (4, 2) is blocked both
        // ways and becomes (-4, -2), while (-4, 2) is blocked only downwards and keeps its hspeed.
        Command_MoveBounce(me, false, false);
        EXPECT_EQ(me->m_hspeed, c.hAfter) << c.what;
        EXPECT_EQ(me->m_vspeed, c.vAfter) << c.what;
    }
}

TEST_F(InstanceQueries, AnAdvancedBounceTurnsBetweenTheFirstFreeHeadings) {
    Objects(2, {});
    CInstance* me = Put(0, 100, 100);
    for (int y = 60; y <= 140; y += 16) Put(1, 116, float(y), true);
    me->SetDirection(0);
    me->SetSpeed(16);
    BeginStep();
    // Headings to the right run into the wall. Straight up and straight down are the first free
    // ones, because there the caller only slides along it, and the new heading is built from these
    // two.
    Command_MoveBounce(me, true, false);
    EXPECT_FLOAT_EQ(me->m_direction, 180.0f);  // -90 + 90 + 180 - 0
    EXPECT_FLOAT_EQ(me->m_speed, 16.0f);
    // Free on both sides of its heading, it keeps it.
    me->SetDirection(180);
    Command_MoveBounce(me, true, false);
    EXPECT_FLOAT_EQ(me->m_direction, 180.0f);
}

TEST_F(InstanceQueries, ABounceFromInsideASolidStartsAtThePreviousPosition) {
    Objects(2, {});
    CInstance* me = Put(0, 90, 100);
    Put(1, 116, 100, true);
    // The step begins while the caller still stands at 90, and this is the position the bounce
    // goes back to.
    BeginStep();
    me->SetHSpeed(20);
    me->SetPosition(105, 100);  // moved into the wall
    // At 105 the caller reaches 120 and overlaps the wall at 116. From 90 a step of 20 would hit
    // the wall again, so hspeed is reversed there.
    Command_MoveBounce(me, false, false);
    EXPECT_EQ(me->m_x, 90.0f);
    EXPECT_EQ(me->m_hspeed, -20.0f);
}

TEST_F(InstanceQueries, TowardsAPointSetsTheHeadingEvenAtSpeedZero) {
    Objects(1, {});
    CInstance* me = Put(0, 0, 0);
    // At speed 0 both components are 0 and no heading could be derived from them, so the direction
    // has to be stored on its own. The point lies right and up, which is 45 degrees.
    Command_MoveTowardsPoint(me, 10, -10, 0);
    EXPECT_FLOAT_EQ(me->m_direction, 45.0f);
    EXPECT_EQ(me->m_speed, 0.0f);
    EXPECT_EQ(me->m_hspeed, 0.0f);
    EXPECT_EQ(me->m_vspeed, 0.0f);
    // Straight down the screen is 270 degrees, and the whole speed goes into a positive vspeed.
    Command_MoveTowardsPoint(me, 0, 20, 5);
    EXPECT_FLOAT_EQ(me->m_direction, 270.0f);
    EXPECT_FLOAT_EQ(me->m_vspeed, 5.0f);
}

TEST_F(InstanceQueries, SnapRoundsTiesToEvenAndLeavesAZeroGridAlone) {
    Objects(1, {});
    CInstance* me = Put(0, 0, 0);
    struct Case {
        float x, y, h, v, xAfter, yAfter;
    } cases[] = {{24, 8, 16, 16, 32, 0}, {40, 7.9f, 16, 16, 32, 0}, {24.5f, 13, 0, 16, 24.5f, 16},
                 {24.5f, 13, 16, -1, 32, 13},  {-24, -8, 16, 16, -32, 0}};
    // Each axis is divided by its grid, rounded and multiplied back: 24 / 16 = 1.5 goes to 2 and
    // gives 32, 40 / 16 = 2.5 also goes to 2, 8 / 16 = 0.5 goes to 0, and -24 gives -32. A grid of
    // 0 or less leaves its axis untouched while the other one still snaps.
    for (const Case& c : cases) {
        me->SetPosition(c.x, c.y);
        Command_MoveSnap(me, c.h, c.v);
        EXPECT_EQ(me->m_x, c.xAfter) << c.x;
        EXPECT_EQ(me->m_y, c.yAfter) << c.y;
    }
}

}  // namespace
