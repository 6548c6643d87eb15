/*
 * Checks the queue of debug messages: Debug_AddMessage formats a printf-style text and appends it
 * with its kind, and Debug_TakeMessages hands over what is queued and leaves the queue empty. The
 * queue outlives a test, so the fixture drains it before and after each one.
 */
#include <gtest/gtest.h>

#include <string>

#include "debug/Debug.h"

namespace {

class DebugMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { Debug_TakeMessages(); }
    void TearDown() override { Debug_TakeMessages(); }
};

TEST_F(DebugMessagesTest, MessagesArriveInOrderWithTheirKindsAndTheFetchEmptiesTheQueue) {
    Debug_AddMessage(2, "Room switch from %s to %s", "rm_a", "rm_b");
    Debug_AddMessage(4, "Create %ix%i surface (id %i)", 64, 32, 3);
    const auto messages = Debug_TakeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].kind, 2);
    EXPECT_EQ(messages[0].text, "Room switch from rm_a to rm_b");
    EXPECT_EQ(messages[1].kind, 4);
    EXPECT_EQ(messages[1].text, "Create 64x32 surface (id 3)");
    EXPECT_EQ(Debug_MessageCount(), 0u);
}

TEST_F(DebugMessagesTest, TheMessageAfterTheLimitIsDroppedUntilTheNextFetch) {
    for (int i = 0; i < 4096; ++i) Debug_AddMessage(1, "m%d", i);
    // m0 to m4095 already fill the 4096 places. The newcomer is dropped, not the oldest, so the
    // last text is still m4095.
    Debug_AddMessage(1, "the 4097th");
    auto messages = Debug_TakeMessages();
    ASSERT_EQ(messages.size(), 4096u);
    EXPECT_EQ(messages.back().text, "m4095");
    Debug_AddMessage(1, "after the fetch");
    messages = Debug_TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "after the fetch");
}

TEST_F(DebugMessagesTest, ALongTextIsCutTo511Characters) {
    const std::string text(600, 'x');
    Debug_AddMessage(1, "%s", text.c_str());
    // 511 characters is the longest text kept whole, while the 600 above lose their last 89.
    Debug_AddMessage(1, "%s", std::string(511, 'y').c_str());
    const auto messages = Debug_TakeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, std::string(511, 'x'));
    EXPECT_EQ(messages[1].text, std::string(511, 'y'));
}

}  // namespace
