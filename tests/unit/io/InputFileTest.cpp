// The input file's raw record: each field at its offset, and the round trip back into the state.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "io/IO_Main.h"
#include "io/InputReplay.h"

namespace {

// Builds the value from single bytes, lowest first, so neither the host's byte order nor alignment
// matters: the field at 5130 is not on a four-byte boundary. Each byte is widened before its
// shift, because a plain uint8_t would become a signed int and << 24 could reach its sign bit.
uint32_t Word(const std::vector<uint8_t>& r, size_t at) {
    return uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 | uint32_t(r[at + 3]) << 24;
}

// Gives each field group its own value or index, so swapped or shifted fields show up. Several
// entries sit at the end of their array (key 255, device 9 button 4), where a wrong array length
// would put them in the next field.
struct InputFileRecord : ::testing::Test {
    void SetUp() override {
        std::memset(&g_InputState, 0, sizeof g_InputState);
        InputState& s = g_InputState;
        s.lastChar = 0x1F600;
        s.string[0] = 'H';
        s.string[1] = 0x20AC;
        s.stringCount = 2;
        s.lastKey = 65;
        s.key = 66;
        s.keyDown[65] = 1;
        s.keyReleased[13] = 1;
        s.keyPressed[255] = 1;
        s.lastButton[3] = 2;
        s.button[9] = 5;
        s.buttonDown[2][1] = 1;
        s.buttonReleased[9][4] = 1;
        s.buttonPressed[0][0] = 1;
        s.wheelUp[4] = 1;
        s.wheelDown[9] = 1;
        s.desktopX = 1920;
        s.desktopY = -5;
        s.overlayX = 310;
        s.overlayY = 240;
        s.x[0] = 999;  // the devices' own positions are not recorded
    }
    // The state is global, so it is zeroed again to keep these values from later tests.
    void TearDown() override { std::memset(&g_InputState, 0, sizeof g_InputState); }
};

TEST_F(InputFileRecord, FieldsLieAtTheirOffsets) {
    // The 0xEE fill also makes the expected zeros meaningful: they must have been written by the
    // encoder.
    std::vector<uint8_t> r(kInputFileRecordSize + 1, 0xEE);
    InputFile_EncodeRecord(r.data());
    EXPECT_EQ(r[kInputFileRecordSize], 0xEE);  // exactly 5,146 bytes written
    // Four-byte fields; the per-device ones are at base + 4 * device, so lastButton[3] is at 4880
    // + 12 = 4892.
    struct Word32 {
        size_t at;
        uint32_t value;
    } words[] = {{0, 0x1F600},   {4, 'H'},       {8, 0x20AC},    {12, 0},         {4104, 65},
                 {4108, 66},     {4880 + 12, 2}, {4920 + 36, 5}, {5130, 1920},    {5134, uint32_t(-5)},
                 {5138, 310},    {5142, 240}};
    for (const Word32& w : words) EXPECT_EQ(Word(r, w.at), w.value) << w.at;
    // Single-byte flags; button tables run device by device with five buttons each, so
    // buttonDown[2][1] is at 4960 + 2 * 5 + 1 = 4971.
    struct Byte {
        size_t at;
        uint8_t value;
    } bytes[] = {{4112 + 65, 1},        {4112 + 66, 0},      {4368 + 13, 1},   {4624 + 255, 1},
                 {4960 + 2 * 5 + 1, 1}, {5010 + 9 * 5 + 4, 1}, {5060, 1},      {5110 + 4, 1},
                 {5120 + 9, 1},         {5120 + 8, 0}};
    for (const Byte& b : bytes) EXPECT_EQ(r[b.at], b.value) << b.at;
}

TEST_F(InputFileRecord, DecodingGivesTheStateBack) {
    std::vector<uint8_t> r(kInputFileRecordSize);
    InputFile_EncodeRecord(r.data());
    // Copied before the wipe, so whatever matches afterwards can only have come from the record.
    const InputState before = g_InputState;
    std::memset(&g_InputState, 0, sizeof g_InputState);
    InputFile_DecodeRecord(r.data());
    const InputState& s = g_InputState;
    EXPECT_EQ(s.lastChar, before.lastChar);
    EXPECT_EQ(s.stringCount, 2);
    EXPECT_EQ(std::memcmp(s.string, before.string, sizeof s.string), 0);
    EXPECT_EQ(std::memcmp(s.keyDown, before.keyDown, kKeyCount), 0);
    EXPECT_EQ(std::memcmp(s.keyReleased, before.keyReleased, kKeyCount), 0);
    EXPECT_EQ(std::memcmp(s.keyPressed, before.keyPressed, kKeyCount), 0);
    EXPECT_EQ(std::memcmp(s.buttonDown, before.buttonDown, sizeof s.buttonDown), 0);
    EXPECT_EQ(std::memcmp(s.buttonReleased, before.buttonReleased, sizeof s.buttonReleased), 0);
    EXPECT_EQ(std::memcmp(s.wheelDown, before.wheelDown, kPointerDevices), 0);
    EXPECT_EQ(s.button[9], 5);
    EXPECT_EQ(s.lastButton[3], 2);
    EXPECT_EQ(s.desktopY, -5);
    EXPECT_EQ(s.overlayX, 310);
    EXPECT_EQ(s.x[0], 0);

    // A string without its terminating 0 is cut to the capacity.
    for (int32_t i = 0; i < kKeyboardStringCapacity; ++i) std::memcpy(&r[4 + 4 * i], "x\0\0\0", 4);
    InputFile_DecodeRecord(r.data());
    EXPECT_EQ(g_InputState.stringCount, kKeyboardStringCapacity - 1);
    EXPECT_EQ(g_InputState.string[kKeyboardStringCapacity - 1], 0u);
}

}  // namespace
