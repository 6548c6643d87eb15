/*
 * Checks the room table without loading a file: play order, adding, duplicating, finding and
 * assigning rooms. New rooms take the next index from 0 upwards, while the play order is a
 * separate list of indices that need not belong to existing rooms.
 */
#include "room/RoomFixture.h"
#include "room/Room_Registry.h"

namespace {

class RoomRegistry : public RoomTest {};

TEST_F(RoomRegistry, OrderNeighboursAndEnds) {
    const int32_t order[] = {3, 1, 4};
    Room_SetOrder(order, 3);
    EXPECT_EQ(Room_Next(1), 4);
    EXPECT_EQ(Room_Previous(1), 3);
    EXPECT_EQ(Room_First(), 3);
    EXPECT_EQ(Room_Last(), 4);
    EXPECT_EQ(Room_Next(3), 1);
    EXPECT_EQ(Room_Previous(4), 1);
    const int32_t single[] = {2};
    Room_SetOrder(single, 1);
    EXPECT_EQ(Room_Next(2), -1);
    EXPECT_EQ(Room_Previous(2), -1);
    // An empty order may come with a null pointer; the first room is then -1.
    Room_SetOrder(nullptr, 0);
    EXPECT_EQ(Room_First(), -1);
}

TEST_F(RoomRegistry, AddAndDuplicateNameNewRoomsByIndex) {
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Room_Add(), i);
    EXPECT_EQ(Room_Add(), 5);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    EXPECT_EQ(Room_Get(5)->speed, 30);
    Room_Get(2)->width = 1234;
    // The copy takes over the settings, here the width, but gets a name made from its own index.
    EXPECT_EQ(Room_Duplicate(2), 6);
    EXPECT_STREQ(Room_GetName(6), "__newroom6");
    EXPECT_EQ(Room_Get(6)->width, 1234);
    EXPECT_EQ(Room_Duplicate(40), -1);
    EXPECT_EQ(Room_Count(), 7);
}

TEST_F(RoomRegistry, LookupsCheckRangeAndCompareBytes) {
    Room_Add();
    EXPECT_EQ(Room_Find("__newroom0"), 0);
    EXPECT_EQ(Room_Find("__NewRoom0"), -1);
    EXPECT_STREQ(Room_GetName(-1), "<undefined>");
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_EQ(Room_Get(-1), nullptr);
    EXPECT_FALSE(Room_Exists(7));
}

// Either index being absent makes the assignment fail. On success the target keeps its own name,
// and the source's instance record becomes a live instance in it.
TEST_F(RoomRegistry, AssignNeedsTwoRoomsAndBuildsTheSourcesRecords) {
    Room_Add();
    Room_Add();
    Room_AddInstanceRecord(Room_Get(0), 5, 5, 0);
    EXPECT_FALSE(Room_Assign(1, 9));
    EXPECT_FALSE(Room_Assign(9, 0));
    EXPECT_TRUE(Room_Assign(1, 0));
    CRoom* assigned = Room_Get(1);
    ASSERT_EQ(assigned->active.count, 1);
    Keep(assigned->active.first);
    EXPECT_STREQ(Room_GetName(1), "__newroom1");
    Room_DeleteActiveInstances(assigned);
}

}  // namespace
