// What the surface builtins tell a debugger: creation and freeing queue graphics-resource
// messages in newer-format games whose header leaves debugging on, also when no render target
// could be made (the id is then -1); a size of 0 and the id -1 send nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/Function_Graphics.h"
#include "debug/Debug.h"
#include "support/BufferCopy.h"
#include "support/BuiltinCall.h"
#include "world/GameHeader.h"

namespace {

class SurfaceBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BuiltinRegistered("surface_create")) Builtins_RegisterSurface();
        m_saved = g_GameHeader;
        g_GameHeader.newerFormat = true;
        g_GameHeader.debugDisabled = 0;
        Debug_TakeMessages();
    }
    void TearDown() override {
        g_GameHeader = m_saved;
        Debug_TakeMessages();
    }
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const DebugMessage& m : Debug_TakeMessages()) {
            EXPECT_EQ(m.kind, 4) << m.text;
            texts.push_back(m.text);
        }
        return texts;
    }
    GameHeaderFacts m_saved;
};

TEST_F(SurfaceBuiltins, CreationAndFreeingQueueMessages) {
    const int32_t id = int32_t(CallBuiltin("surface_create", {Num(4), Num(3)}).Real());
    // A negative size makes no render target.
    EXPECT_EQ(CallBuiltin("surface_create", {Num(-5), Num(4)}).Real(), -1);
    const BuiltinOutcome zero = CallBuiltin("surface_create", {Num(0), Num(10)});
    EXPECT_EQ(zero.error, "Can't create a surface with either a width or height of 0");
    EXPECT_EQ(zero.Real(), 0);
    CallBuiltin("surface_free", {Num(-1)});
    CallBuiltin("surface_free", {Num(id)});
    const std::string number = std::to_string(id);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Create 4x3 surface (id " + number + ")",
                                                    "Create -5x4 surface (id -1)", "Free surface (id " + number + ")"}));
}

TEST_F(SurfaceBuiltins, NothingIsQueuedWithDebuggingOffOrInOlderGames) {
    g_GameHeader.debugDisabled = 1;
    CallBuiltin("surface_free", {Num(CallBuiltin("surface_create", {Num(4), Num(3)}).Real())});
    g_GameHeader.debugDisabled = 0;
    g_GameHeader.newerFormat = false;
    CallBuiltin("surface_free", {Num(CallBuiltin("surface_create", {Num(4), Num(3)}).Real())});
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
