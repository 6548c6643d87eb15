// The instance builtins reached from assembled code: a program loaded through the chunk passes
// calls them by name over a room, as a game's event code would.
#include <gtest/gtest.h>

#include <memory>

#include "builtins/Builtins.h"
#include "world/DeferredLists.h"
#include "world/Event_Dispatch.h"
#include "world/GameHeader.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "game/RunState.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "world/Run_Command.h"
#include "room/Room_Registry.h"
#include "runtime/Instance.h"
#include "vm/ProgramFile.h"
#include "game/MappedInstances.h"

namespace {

class InstanceProgramTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        Object_Init();
        g_GameHeader.infoFlags = 0;
        g_GameHeader.newerFormat = false;
        Room_SetNextInstanceId(100000);
        g_CurrentRoom = &m_room;
        Builtins_RegisterInstance();
        m_self = std::make_unique<CInstance>(0.0f, 0.0f, 199999, -1, false);
    }
    void TearDown() override {
        g_PendingActivation.Clear();
        FreeMappedInstances(m_room);
        g_CurrentRoom = nullptr;
        m_self.reset();
        Object_FreeAll();
        ProgramTest::TearDown();
    }
    double Run(const std::string& code) {
        EXPECT_TRUE(LoadMain(code, 0));
        RValue result = Value(VALUE_UNDEFINED);
        EXPECT_TRUE(Script_Perform(Script_Find("main"), m_self.get(), m_self.get(), 0, &result, nullptr));
        return RValue_Kind(&result) == VALUE_REAL ? result.val : -999;
    }
    CRoom m_room;
    std::unique_ptr<CInstance> m_self;
};

// Arguments are pushed last first: argument 0 is the top of the stack at the call.
TEST_F(InstanceProgramTest, CreatedInstancesAreCountedFoundAndDestroyedFromCode) {
    const int32_t obj = Object_Add();
    const std::string create = "push.i " + std::to_string(obj) +
                               "\nconv.i.v\npushi.e 0\nconv.i.v\npush.d 20\nconv.d.v\npush.d 10\nconv.d.v\n"
                               "call.i instance_create_depth 4\npopz.v\n";
    const std::string object = "push.i " + std::to_string(obj) + "\nconv.i.v\n";
    EXPECT_EQ(Run(create + create + object + "call.i instance_number 1\nret.v\n"), 2.0);
    ASSERT_EQ(m_room.active.count, 2);
    CInstance* first = m_room.active.first;
    EXPECT_EQ(first->m_x, 10.0f);
    EXPECT_EQ(first->m_y, 20.0f);
    EXPECT_EQ(Run("pushi.e 0\nconv.i.v\n" + object + "call.i instance_find 2\nret.v\n"), double(first->m_id));
    // Destroy the first by id without its destroy event, then count again.
    EXPECT_EQ(Run("pushi.e 0\nconv.i.v\npush.i " + std::to_string(first->m_id) +
                  "\nconv.i.v\ncall.i instance_destroy 2\npopz.v\n" + object + "call.i instance_number 1\nret.v\n"),
              1.0);
    EXPECT_TRUE(first->m_instFlags & INSTFLAG_DESTROYED);
}

}  // namespace
