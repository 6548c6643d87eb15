// The game-data packet of a game held in memory: what a running game cannot show (a script whose
// code was never made) and the section layout around it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "debug/server/DebugServer.h"
#include "ds/Buffer.h"
#include "support/DebuggerClient.h"
#include "vm/Script_Main.h"
#include "world/Object_Main.h"

namespace {

std::vector<uint8_t> s_reply;
void Keep(const uint8_t* bytes, int32_t size) { s_reply.assign(bytes, bytes + size); }

}  // namespace

TEST(DebuggerGameData, AScriptWithoutCodeIsSentAsNoCodeAndItsName) {
    // A "SCPT" chunk of one record {name, code index} whose name lies in the same bytes.
    std::vector<uint8_t> image(32, 0);
    const uint32_t words[] = {1, 8, 20, 3};
    std::memcpy(image.data(), words, sizeof words);
    std::memcpy(image.data() + 20, "scr_none", 9);
    Script_Load(image.data(), 16, image.data(), image.size());
    Object_Init();
    Object_Add();
    DebugServer_SetReplySink(Keep);
    Buffer_Standard out(64, kBufferKindGrow, 1);
    SendGameData(nullptr, &out);
    DebugServer_SetReplySink(nullptr);
    Script_Free();
    Object_FreeAll();

    using dbgtest::Bytes;
    ASSERT_GE(s_reply.size(), 12u);
    EXPECT_EQ(dbgtest::GetU32(s_reply, 4), s_reply.size());
    Bytes script = {0x54, 0x52, 0x43, 0x53};
    dbgtest::PutU32(script, 1);
    dbgtest::PutU32(script, 0xFFFFFFFFu);
    dbgtest::PutU32(script, 9);
    for (char c : std::string("scr_none")) script.push_back(uint8_t(c));
    script.push_back(0);
    script.insert(script.end(), {0x43, 0x4E, 0x55, 0x46});  // FUNC follows at once
    EXPECT_NE(std::search(s_reply.begin(), s_reply.end(), script.begin(), script.end()), s_reply.end());
    // The object made at run time has no events: fifteen zero counts end its record.
    Bytes objects = {0x5F, 0x4A, 0x42, 0x4F};
    dbgtest::PutU32(objects, 1);
    const auto at = std::search(s_reply.begin(), s_reply.end(), objects.begin(), objects.end());
    ASSERT_NE(at, s_reply.end());
    const auto scripts = std::search(s_reply.begin(), s_reply.end(), script.begin(), script.begin() + 4);
    Bytes zeros;
    for (int i = 0; i < 15; ++i) dbgtest::PutU32(zeros, 0);
    ASSERT_GE(scripts - at, ptrdiff_t(zeros.size()));
    EXPECT_TRUE(std::equal(zeros.begin(), zeros.end(), scripts - ptrdiff_t(zeros.size())));
}
