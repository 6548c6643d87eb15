// The room-order queries, the scheduler-period builtins and the transition stubs, called through
// the builtin table over a small room table with its own order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "builtins/Builtins.h"
#include "game/GameMain.h"
#include "game/Run_SaveGame.h"
#include "room/Room_Class.h"
#include "room/Room_Registry.h"
#include "runtime/RValue.h"
#include "ds/Buffer_Records.h"
#include "ds/Buffer_Table.h"
#include "vm/Code_Function.h"
#include "builtins/RegistrationCheck.h"
#include "support/BuiltinCall.h"

namespace {

double Call(const char* name, std::vector<double> numbers) {
    if (BuiltinFunctionCount() == 0) Builtins_RegisterRoomGame();
    std::vector<RValue> args;
    for (double d : numbers) args.push_back(ArgReal(d));
    return CallBuiltin(name, std::move(args)).Real();
}

class RoomGameBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Rooms 0..4, room 2 an empty slot; the order runs 3, 0, 4.
        Room_TableResize(5);
        for (int32_t i : {0, 1, 3, 4}) g_RoomTable.slots[i] = Room_New();
        const int32_t order[] = {3, 0, 4};
        Room_SetOrder(order, 3);
    }
    void TearDown() override {
        Room_SetOrder(nullptr, 0);
        for (int32_t i = 0; i < 5; ++i) {
            if (!g_RoomTable.slots[i]) continue;
            Room_Clear(g_RoomTable.slots[i]);
            delete g_RoomTable.slots[i];
            g_RoomTable.slots[i] = nullptr;
        }
        Room_TableResize(0);
        EndSchedulerResolution();
    }
};

TEST_F(RoomGameBuiltinsTest, EveryNameIsRegisteredOnceWithItsCount) {
    Builtins_RegisterRoomGame();
    const std::vector<std::pair<const char*, int32_t>> expected = {
        {"room_next", 1},         {"room_previous", 1},           {"transition_define", 2},
        {"transition_exists", 1}, {"sleep", 1},                   {"scheduler_resolution_set", 1},
        {"scheduler_resolution_get", 0}, {"game_save", 1},            {"game_load", 1},
        {"game_save_buffer", 1},         {"game_load_buffer", 1},
    };
    ExpectRegisteredOnce(expected);
}

TEST_F(RoomGameBuiltinsTest, NextAndPreviousFollowTheRoomOrder) {
    struct Case {
        const char* name;
        double room;
        double expected;
    };
    const Case cases[] = {
        {"room_next", 3, 0},      {"room_next", 0, 4},       {"room_next", 4, -1},  // the last room
        {"room_next", 2, -1},     {"room_next", 7, -1},      {"room_next", -1, -1},  // no such room
        {"room_previous", 4, 0},  {"room_previous", 0, 3},   {"room_previous", 3, -1},  // the first
        {"room_previous", 2, -1}, {"room_previous", 99, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, {c.room}), c.expected) << c.name << "(" << c.room << ")";
}

TEST_F(RoomGameBuiltinsTest, SchedulerPeriodIsSetReadAndEndedByZero) {
    EXPECT_EQ(Call("scheduler_resolution_get", {}), -1.0);
    Call("scheduler_resolution_set", {4});
    EXPECT_EQ(Call("scheduler_resolution_get", {}), 4.0);
    Call("scheduler_resolution_set", {0});
    EXPECT_EQ(Call("scheduler_resolution_get", {}), -1.0);
}

TEST_F(RoomGameBuiltinsTest, TransitionStubsAnswerMinusOne) {
    EXPECT_EQ(Call("transition_exists", {3}), -1.0);
    EXPECT_EQ(Call("transition_define", {1, 2}), -1.0);
}

TEST_F(RoomGameBuiltinsTest, SleepOfNothingReturnsAtOnce) {
    // A negative or zero pause (also one whose 32-bit product turns negative) sleeps not at all.
    EXPECT_EQ(Call("sleep", {0}), -999);   // the result stays undefined
    EXPECT_EQ(Call("sleep", {-5}), -999);
    EXPECT_EQ(Call("sleep", {2147484}), -999);  // 2147484 * 1000 wraps below zero in 32 bits
}

}  // namespace

namespace {

// The saved-game builtins reach the saved-game operations and leave their result unset.
TEST_F(RoomGameBuiltinsTest, GameSaveBufferWritesASavedGameAndLoadBufferQueuesIt) {
    const int32_t handle = CreateBuffer(64, kBufferKindGrow, 1);
    EXPECT_EQ(Call("game_save_buffer", {double(handle)}), -999);
    int32_t mark = 0;
    std::memcpy(&mark, GetBuffer(handle)->Data(), 4);
    EXPECT_EQ(mark, 852);
    EXPECT_EQ(Call("game_load_buffer", {double(handle)}), -999);
    EXPECT_EQ(Run_PendingLoadHandle(), handle);
    Run_ResetSaveGameQueue();
    EXPECT_EQ(Call("game_load_buffer", {double(handle + 1)}), -999);
    EXPECT_EQ(Run_PendingLoadHandle(), -1);
    FreeAllBuffers();
}

}  // namespace
