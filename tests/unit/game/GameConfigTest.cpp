// The chunks and files that configure a run: the general header of each format version, the
// options chunk in both layouts, options.ini, the texture chunk's rebinding of page items and
// the languages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "DataImageBuilder.h"
#include "game/CommandLine.h"
#include "game/GameFile.h"
#include "world/GameHeader.h"
#include "world/FrameTimer.h"
#include "world/Object_Main.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Stages.h"
#include "world/TimeLine.h"
#include "world/Collision_Events.h"
#include "world/Run_Command.h"
#include "world/DeferredLists.h"
#include "game/Run_Room.h"
#include "game/Run_Main.h"
#include "game/Run_SaveGame.h"
#include "game/HighScore.h"
#include "game/Language.h"
#include "io/IO.h"
#include "debug/Debug.h"
#include "game/Options.h"
#include "vm/VM_Errors.h"
#include "game/RunState.h"
#include "game/Run_Room.h"
#include "game/StartUp.h"
#include "gamepack/Description.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "platform/FileAreas.h"
#include "services/IniFile.h"
#include "vm/Code_Constant.h"

namespace {

// Builds small data images in memory with ImageBuilder, loads them and checks the globals that the
// load fills. Image tests go through the two passes on one buffer, Code_Load and then
// ProcessChunks, mostly by way of LoadBoth. The buffer has to stay alive while the results are
// checked, since textures are used in place and page items are rewritten inside it. The
// options.ini tests need no image: they hand parsed text, or a file path, to the readers. Results
// are process-wide, so loops set the values they depend on again before a round.
bool LoadBoth(std::vector<uint8_t>& image) {
    Code_Load(image.data(), image.size());
    return ProcessChunks(image.data(), image.size());
}

// A header of format v, major version `major`, whose room order {2 rooms: 5, 9} sits at
// `countAt`, with the game speed after it (format 14 and later).
std::vector<uint8_t> HeaderWithRooms(uint8_t v, uint32_t major, uint32_t countAt, float speed) {
    ImageBuilder b;
    b.Header(v, major, 0, 260);
    uint32_t h = b.headerBody;
    b.Patch32(h + countAt, 2);
    b.Patch32(h + countAt + 4, 5);
    b.Patch32(h + countAt + 8, 9);
    // The speed is a float, so its bit pattern is copied into a word for Patch32. It sits at body
    // offset 180, clear of the room order, which ends at 140 when the count is at 128.
    if (v >= 14) {
        uint32_t bits;
        std::memcpy(&bits, &speed, 4);
        b.Patch32(h + 172 + 8, bits);
    }
    return b.Finish();
}

// Options chunk helpers: a body of `size` zero bytes with words set.
std::vector<uint8_t> Words(size_t size, std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
    std::vector<uint8_t> body(size, 0);
    // Each pair is {byte offset, value}, stored low byte first: {20, 0x123456} puts 56 34 12 00 at
    // offsets 20 to 23. Nothing checks the range, so offset + 4 must not go above `size`.
    for (auto [at, v] : words)
        for (int i = 0; i < 4; ++i) body[at + size_t(i)] = uint8_t(v >> (8 * i));
    return body;
}

// The flags after Options_Reset when none of the kept bits 2, 23 and 28 was set before: bits 4, 9,
// 10 to 14, 16 and 18, together 0x57E10.
const uint32_t kResetFlags = (1u << 4) | (1u << 9) | (0x1Fu << 10) | (1u << 16) | (1u << 18);

// The result belongs to the caller, who ends its use with IniFile_Free.
IniFile Ini(const char* text) {
    IniFile ini;
    IniFile_Init(&ini);
    IniFile_ParseString(&ini, text);
    return ini;
}

}  // namespace

TEST(GeneralHeader, RoomOrderPositionFollowsTheFormatVersion) {
    struct Case {
        uint8_t version;
        uint32_t countAt;
    };
    // Formats 5 and 7 share position 44, 8 and 9 share 100, and 14 and 17 share 128; from 9 to 14
    // every step moves it. The position function is checked alone first, then through a real load,
    // so a mismatch between the two shows.
    const Case cases[] = {{5, 44}, {7, 44}, {8, 100}, {9, 100}, {10, 104}, {11, 112},
                          {12, 120}, {13, 124}, {14, 128}, {17, 128}};
    for (const Case& c : cases) {
        EXPECT_EQ(GEN8_RoomOrderPosition(c.version).countAt, c.countAt);
        EXPECT_EQ(GEN8_RoomOrderPosition(c.version).indicesAt, c.countAt + 4);
        std::vector<uint8_t> image = HeaderWithRooms(c.version, 2, c.countAt, 30.0f);
        EXPECT_TRUE(LoadBoth(image)) << int(c.version);
        EXPECT_EQ(g_GeneralHeader.roomCount, 2u) << int(c.version);
        EXPECT_EQ(GEN8_RoomOrderAt(0), 5) << int(c.version);
        EXPECT_EQ(GEN8_RoomOrderAt(1), 9) << int(c.version);
        // Index 2 is one past the two rooms and gives -1, not the word that follows the list.
        EXPECT_EQ(GEN8_RoomOrderAt(2), -1);
    }
}

TEST(GeneralHeader, GameSpeedOnlyFromFormat14InNewerFormatGames) {
    struct Case {
        uint8_t version;
        uint32_t major;
        double rate;  // the clock's rate after the load; -1 is the rate before it
    };
    const Case cases[] = {{13, 2, -1}, {14, 1, -1}, {14, 2, 45}, {16, 2, 45}};
    for (const Case& c : cases) {
        // A load that ignores the speed leaves this -1 in place. For format 13 the helper writes
        // no speed at all; for format 14 with major 1 the 45 is in the header and still must not
        // reach the clock.
        FrameTimer_SetRate(-1);
        std::vector<uint8_t> image = HeaderWithRooms(c.version, c.major, GEN8_RoomOrderPosition(c.version).countAt, 45.0f);
        EXPECT_TRUE(LoadBoth(image));
        EXPECT_EQ(FrameTimer_GetRate(), c.rate) << int(c.version) << " major " << c.major;
        EXPECT_EQ(g_GameHeader.newerFormat, c.major > 1);
    }
}

TEST(GeneralHeader, InAWindowClearsFullScreenInBothPasses) {
    CommandLine().inAWindow = true;
    ImageBuilder b;
    // Bit 0 of 0x8001 is the full-screen flag, so 0x8000 is what remains. Both passes set the
    // flags from the image, which is why they are checked after each one.
    b.Header(15, 2, 0x8001);
    std::vector<uint8_t> image = b.Finish();
    Code_Load(image.data(), image.size());
    EXPECT_EQ(g_GameHeader.infoFlags, 0x8000u);
    EXPECT_TRUE(ProcessChunks(image.data(), image.size()));
    EXPECT_EQ(g_GameHeader.infoFlags, 0x8000u);
    EXPECT_EQ(g_GeneralHeader.infoFlags, 0x8000u);
    CommandLine().inAWindow = false;
    // The same image loaded with the switch off gives 0x8001 again, so the earlier loads cleared
    // the bit in the globals and not in the image.
    Code_Load(image.data(), image.size());
    EXPECT_EQ(g_GameHeader.infoFlags, 0x8001u);
}

TEST(GeneralHeader, NamesWindowAndProjectReachStartUpAndTheFileAreas) {
    // The variable is set before the reset so that the save root worked out during this test
    // starts from it. The last check expects this directory followed by the project name.
    setenv("XDG_DATA_HOME", "/tmp/tarvex-header-test", 1);
    FileAreas_Reset();
    ImageBuilder b;
    b.Strings({"Config", "proj", "Shown Name"});
    b.Header(15, 2, 0x10);
    uint32_t h = b.headerBody;
    // Body offsets used here: 8 configuration name, 20 game id, 40 project name, 60 and 64 window
    // width and height, 100 shown name. The two names are easy to mix up: the one at 40 names the
    // save directory, the one at 100 is the game name.
    b.Patch32(h + 8, b.Text("Config"));
    b.Patch32(h + 40, b.Text("proj"));
    b.Patch32(h + 60, 640);
    b.Patch32(h + 64, 480);
    b.Patch32(h + 100, b.Text("Shown Name"));
    b.Patch32(h + 20, 77);
    std::vector<uint8_t> image = b.Finish();
    EXPECT_TRUE(LoadBoth(image));
    EXPECT_EQ(g_GameHeader.windowWidth, 640);
    EXPECT_EQ(g_GameHeader.windowHeight, 480);
    EXPECT_EQ(g_GameHeader.projectName, "proj");
    EXPECT_EQ(g_GameHeader.gameName, "Shown Name");
    EXPECT_STREQ(g_GeneralHeader.configName, "Config");
    EXPECT_EQ(g_RunGlobals.gameId, 77);
    EXPECT_EQ(g_GeneralHeader.debuggerPort, 0u);  // the zeros of this header
    EXPECT_EQ(std::string(FileAreas_SaveRoot()), "/tmp/tarvex-header-test/proj/");
}

TEST(OptionsChunk, FlagWordLayoutOfAnotherVersionIsIgnored) {
    g_Options.flags = 0;  // a reset keeps some flags of the run before; start from none
    Options_Reset();
    ImageBuilder b;
    b.Strings({"A", "1"});
    b.Header(15);
    // The top bit of the first word marks the flag word layout, and the second word is its
    // version. Version 3 is not the 2 that the loader reads, so neither the all-ones flags nor the
    // 7 for optionA arrive and the reset's values stay: 100, 255 and white.
    b.Chunk("OPTN", Words(72, {{0, 0x80000000u}, {4, 3}, {8, 0xFFFFFFFFu}, {16, 7}, {60, 1}, {64, 0}, {68, 0}}));
    std::vector<uint8_t> image = b.Finish();
    EXPECT_TRUE(LoadBoth(image));
    EXPECT_EQ(g_Options.flags, kResetFlags);
    EXPECT_EQ(g_Options.optionA, 100);
    EXPECT_EQ(g_Options.optionD, 255);
    EXPECT_EQ(g_Options.windowColour, 0xFFFFFFu);
    EXPECT_TRUE(g_Options.constants.empty());
}

TEST(OptionsChunk, FlagWordLayoutVersion2AndTheKeptFlags) {
    ImageBuilder b;
    b.Header(15);
    const uint32_t flags = (1u << 2) | (1u << 28) | (1u << 23) | (1u << 15) | (1u << 22);
    // The words at 8 and 12 are the lower and upper half of the flags, and the 0xFFFF in the upper
    // half must not show up. No word here gives optionD a value, and it ends at 0, not at the 255
    // of the reset.
    b.Chunk("OPTN", Words(64, {{0, 0xFFFFFFFEu}, {4, 2}, {8, flags}, {12, 0xFFFF}, {16, 7}, {20, 0x123456}, {36, 8},
                               {40, 9}, {56, 0}}));
    std::vector<uint8_t> image = b.Finish();
    EXPECT_TRUE(LoadBoth(image));
    EXPECT_EQ(g_Options.flags, flags);  // only the low 32 bits
    EXPECT_EQ(g_Options.optionA, 7);
    EXPECT_EQ(g_Options.windowColour, 0x123456u);
    EXPECT_EQ(Window_GetColour(), 0x123456u);
    EXPECT_EQ(g_Options.optionB, 8);
    EXPECT_EQ(g_Options.optionC, 9);
    EXPECT_EQ(g_Options.optionD, 0);
    EXPECT_TRUE(FileAreas_SandboxOff());
    EXPECT_TRUE(g_UnsetReadsGiveValue);
    // The next pass's reset keeps the audio groups, flag 23 and the sandbox bit.
    Options_Reset();
    // Bits 15 and 22 are gone: they are neither among the kept flags nor in kResetFlags.
    EXPECT_EQ(g_Options.flags, kResetFlags | (1u << 2) | (1u << 28) | (1u << 23));
    EXPECT_FALSE(g_UnsetReadsGiveValue);
}

TEST(OptionsChunk, WordPerOptionLayoutIsReadAtItsOffsets) {
    struct FlagAt {
        int flag;
        uint32_t at;
    };
    // Offsets are not four times the flag number, because value words lie between the flags: the
    // word at 20 is optionA, so flag 5 moves to 24. Flags 7 and 19 have no entry.
    const FlagAt table[] = {{0, 0},    {1, 4},    {2, 8},    {3, 12},   {4, 16},   {5, 24},   {6, 28},   {8, 52},
                            {9, 60},   {10, 64},  {11, 68},  {12, 72},  {13, 76},  {14, 80},  {15, 88},  {16, 92},
                            {17, 108}, {18, 116}, {20, 124}, {21, 128}, {22, 132}, {23, 136}};
    for (const FlagAt& f : table) {
        Options_Reset();
        // The reset keeps these three bits, and earlier rounds set two of them, so they are
        // cleared by hand. The exact comparison below then also shows that the load turns off
        // flags the reset had turned on, such as bit 4.
        g_Options.flags &= ~(1u << 2 | 1u << 23 | 1u << 28);
        ImageBuilder b;
        b.Header(15);
        // 144 bytes are the 140 bytes of option words and a constant count of 0.
        b.Chunk("OPTN", Words(144, {{f.at, 1}}));
        std::vector<uint8_t> image = b.Finish();
        EXPECT_TRUE(LoadBoth(image));
        EXPECT_EQ(g_Options.flags, 1u << f.flag) << "flag " << f.flag;
    }
    ImageBuilder b;
    b.Header(15);
    b.Chunk("OPTN", Words(144, {{20, 11}, {32, 0xABCDEF}, {56, 12}, {84, 13}, {112, 14}, {36, 1}, {96, 1}, {120, 1}}));
    std::vector<uint8_t> image = b.Finish();
    EXPECT_TRUE(LoadBoth(image));
    EXPECT_EQ(g_Options.flags, 0u);  // words at 36, 96 and 120 are not flags; 24, 25 and 28 read as off
    EXPECT_EQ(g_Options.optionA, 11);
    EXPECT_EQ(g_Options.windowColour, 0xABCDEFu);
    EXPECT_EQ(g_Options.optionB, 12);
    EXPECT_EQ(g_Options.optionC, 13);
    EXPECT_EQ(g_Options.optionD, 14);
    EXPECT_FALSE(FileAreas_SandboxOff());
}

TEST(OptionsChunk, ConstantsConfigureTheRunOrAreRegistered) {
    // The margin has an order of precedence: here the data file turns the 7 of the command line
    // into 3, while a value from options.ini loses to the command line, as
    // OrientationsSleepMarginAndSwitches shows. The assertion makes sure there is a 7 to beat.
    ParseCommandLine("-sleepmargin 7");
    ASSERT_EQ(Timing_GetSleepMargin(), 7);
    ImageBuilder b;
    b.Strings({"@@SleepMargin", "3", "@@DrawColour", "0xFF00", "VersionMajor", "4", "MY_OPTION", "1"});
    b.Header(15);
    uint32_t body = b.Begin("OPTN");
    // All options stay zero; the constants follow them as a count and then a pair of string
    // references, name and value, for each one.
    b.Zeros(140);
    b.U32(4);
    for (const char* name : {"@@SleepMargin", "@@DrawColour", "VersionMajor", "MY_OPTION"}) {
        b.U32(b.Text(name));
        b.U32(b.Text(std::string(name) == "@@SleepMargin" ? "3" : std::string(name) == "@@DrawColour" ? "0xFF00"
                                                                 : std::string(name) == "VersionMajor" ? "4"
                                                                                                       : "1"));
    }
    b.End(body);
    std::vector<uint8_t> image = b.Finish();
    EXPECT_TRUE(LoadBoth(image));
    EXPECT_EQ(Timing_GetSleepMargin(), 3);  // the data file beats "-sleepmargin"
    EXPECT_TRUE(g_Options.drawColourSet);
    EXPECT_EQ(g_Options.drawColour, 0xFF00u);
    // It is the current and the default draw colour (under the draw alpha).
    EXPECT_EQ(GR_GetColour() & 0xFFFFFFu, 0xFF00u);
    EXPECT_EQ(GR_GetDefaultColour(), 0xFF00u);
    // The colour is moved away first, so that the host's reset has something to bring back.
    GR_SetColour(0);
    Run_RoomHost().resetDrawColour();
    EXPECT_EQ(GR_GetColour() & 0xFFFFFFu, 0xFF00u);
    // The default colour is global and outlives the image, so it is put back to opaque white by
    // hand.
    GR_SetDefaultColour(0xFFFFFFFFu);
    // Four constants went in and two are left: the names starting with "@@" are settings, used up
    // by the load. VersionMajor is both, as it is kept in the list and also sets versionMajor to
    // 4.
    ASSERT_EQ(g_Options.constants.size(), 2u);
    EXPECT_EQ(g_Options.constants[0].name, "VersionMajor");
    EXPECT_EQ(g_Options.constants[1].name, "MY_OPTION");
    EXPECT_EQ(g_Options.versionMajor, 4);
    ASSERT_TRUE(Code_Constant_Prepare());
    EXPECT_NE(FindConstant("MY_OPTION"), nullptr);
    EXPECT_EQ(FindConstant("@@DrawColour"), nullptr);
    CommandLine_ResetAll();
}

TEST(OptionsIni, DebugAddressAndPort) {
    struct Case {
        const char* value;
        const char* host;
        int32_t port;
        bool newDebugger;
        const char* line;
    };
    // Only a colon outside the brackets separates the port, so "[::1]:7" gives the host "[::1]"
    // and port 7. Without a port the number is 0 and the new debugger stays off.
    const Case cases[] = {
        {"host:6510", "host", 6510, true, "debugIP=host Port=6510\n"},
        {"host", "host", 0, false, "debugIP=host Port=0\n"},
        {"[::1]:7", "[::1]", 7, true, "debugIP=[::1] Port=7\n"},
    };
    for (const Case& c : cases) {
        // The reader does not turn this off for an address without a port, so the true left by the
        // first case would fail the second one.
        g_NewDebugger = false;
        std::string text = std::string("[DEFAULT]\ndebugIP=") + c.value + "\n";
        IniFile ini = Ini(text.c_str());
        RecordingConsole debug(&g_DebugConsole);
        ReadOptionsIni(&ini);
        EXPECT_EQ(g_IniOptions.debugHost, c.host);
        EXPECT_EQ(g_IniOptions.debugPort, c.port);
        EXPECT_EQ(g_NewDebugger, c.newDebugger);
        EXPECT_EQ(debug.text, c.line);
        IniFile_Free(&ini);
    }
}

TEST(OptionsIni, OrientationsSleepMarginAndSwitches) {
    IniFile ini = Ini(
        "[Windows]\nSleepMargin=4\n[DEFAULT]\nOrientLandscape=True\nOrientLandscapeFlipped=False\n"
        "OrientPortrait=2\nDebug=1\nTrace=1\nNewDebugger=1\n");
    g_NewDebugger = false;
    ReadOptionsIni(&ini);
    // Any non-zero number counts as on, so OrientPortrait=2 is stored as 1, just like "True".
    EXPECT_EQ(g_IniOptions.orientation[0], 1);
    EXPECT_EQ(g_IniOptions.orientation[1], 0);
    EXPECT_EQ(g_IniOptions.orientation[2], 1);
    EXPECT_EQ(g_IniOptions.orientation[3], 0);  // missing
    EXPECT_EQ(Timing_GetSleepMargin(), 4);
    EXPECT_TRUE(CommandLine().debugMode);
    EXPECT_EQ(CommandLine().debugFlags, 2u);
    EXPECT_TRUE(g_ScriptTrace);
    EXPECT_TRUE(g_NewDebugger);
    IniFile_Free(&ini);

    struct Margin {
        const char* value;
        int64_t margin;
    };
    // The 0 replaces the 4 read above, so zero is a real setting and not taken as missing. A
    // negative value ends at 0 too, and 12 is used as it stands.
    for (Margin m : {Margin{"0", 0}, Margin{"-3", 0}, Margin{"12", 12}}) {
        std::string text = std::string("[Windows]\nSleepMargin=") + m.value + "\n";
        IniFile i = Ini(text.c_str());
        ReadWindowsIniOptions(&i);
        EXPECT_EQ(Timing_GetSleepMargin(), m.margin) << m.value;
        IniFile_Free(&i);
    }
    // "-sleepmargin" keeps its value against options.ini.
    ParseCommandLine("-sleepmargin 9");
    IniFile i = Ini("[Windows]\nSleepMargin=2\n");
    ReadWindowsIniOptions(&i);
    EXPECT_EQ(Timing_GetSleepMargin(), 9);
    IniFile_Free(&i);
    CommandLine_ResetAll();
}

TEST(OptionsIni, FileBesideTheGameHandsTheVirtualButtonsOver) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/tarvex-ini-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/options.ini";
    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file before LoadOptionsIni opens it.
    std::ofstream(path) << "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2\n[IO_BUTTON_0]\nKEY=A\n[IO_BUTTON_1]\nW=8\n"
                           "[DEFAULT]\ndebugIP=h:1\n";
    // The table has to exist before the load, which fills the buttons in.
    VirtualButtons_CreateTable();
    LoadOptionsIni(path.c_str());
    // KEY=A becomes the character code 65. Button 1 has a width of 8 and no position, so its right
    // edge is 8. NUM_BUTTONS=2 leaves button 2 inactive.
    EXPECT_EQ(VirtualButton_Get(0)->key, 65);
    EXPECT_EQ(VirtualButton_Get(1)->right, 8);
    EXPECT_EQ(VirtualButton_Get(1)->flags, kVirtualButtonActive);
    EXPECT_EQ(VirtualButton_Get(2)->flags, 0);
    VirtualButtons_FreeTable();
    EXPECT_EQ(g_IniOptions.debugHost, "h");
    // The parsed file stays available after the load, and freeing the button table does not affect
    // it.
    ASSERT_NE(GameFile_OptionsIni(), nullptr);
    EXPECT_NE(IniFile_FindKey(GameFile_OptionsIni(), "IO_VIRTUAL_BUTTONS", "NUM_BUTTONS"), nullptr);
}

TEST(TextureChunk, PageItemsTakeTheTextureIdsAndUnknownIndexesStay) {
    GR_Texture_FreeAll();
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // With id 0 taken, record 0 becomes texture 1 and record 1 becomes texture 2. Without this
    // texture, indexes and ids would be equal and a missing rebinding would go unnoticed.
    ASSERT_EQ(GR_Texture_CreateFromRGBA(1, 1, pixel, 4), 0);  // an earlier texture: the chunk's ids start at 1
    ImageBuilder b;
    b.Header(15);  // newer format: records {flags, value, blob}
    uint32_t tpag = b.Begin("TPAG");
    b.U32(3);
    uint32_t list = b.Pos();
    b.Zeros(12);
    uint32_t items[3];
    // The record index of each page item, stored as 16 bits at offset 20 of the item. Records 0
    // and 1 exist, so the 2 in the middle matches none.
    const uint16_t fields[3] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        items[i] = b.Pos();
        b.Patch32(list + 4 * uint32_t(i), items[i]);
        b.Zeros(20);
        b.U16(fields[i]);
    }
    b.End(tpag);
    uint32_t txtr = b.Begin("TXTR");
    b.U32(2);
    uint32_t records = b.Pos();
    b.Zeros(8);
    uint32_t r0 = b.Pos();
    // Record 0 has bit 0 set and value 0; record 1 has no flags and value 0x55. The third word is
    // patched below, once the blob positions are known.
    b.U32(1);
    b.U32(0);
    b.U32(0);
    uint32_t r1 = b.Pos();
    b.U32(0);
    b.U32(0x55);
    b.U32(0);
    // 1 x 1 "RAW " blobs of 32-bit texels: a 16-byte header and one texel each.
    auto raw = [&] {
        uint32_t at = b.Pos();
        b.U32(0x20574152u);
        b.U32(1);
        b.U32(1);
        b.U32(0);
        b.U32(0xFF00FF00u);
        return at;
    };
    // A record holds no blob size. The loader takes the distance to the next blob, or to the end
    // of the chunk for the last one, so the two blobs must follow each other directly: 16 + 4 = 20
    // bytes each.
    uint32_t blob0 = raw();
    uint32_t blob1 = raw();
    b.Patch32(records, r0);
    b.Patch32(records + 4, r1);
    b.Patch32(r0 + 8, blob0);
    b.Patch32(r1 + 8, blob1);
    b.End(txtr);
    std::vector<uint8_t> image = b.Finish();
    RecordingConsole debug(&g_DebugConsole);
    EXPECT_TRUE(LoadBoth(image));
    // Read from the image itself, because the load rewrites the field in place.
    auto field = [&](uint32_t item) { return uint16_t(image[item + 20] | image[item + 21] << 8); };
    EXPECT_EQ(field(items[0]), 2);  // record 1 became texture 2
    EXPECT_EQ(field(items[1]), 2);  // index 2 of two records: left as it is
    EXPECT_EQ(field(items[2]), 1);
    // Logged once, for the single item whose index has no record.
    EXPECT_EQ(debug.CountOf("what!!!!\n"), 1u);
    ASSERT_EQ(GR_Texture_Count(), 3);
    const D3DTexture* t1 = GR_Texture_GetHandle(1);
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t1->blob, image.data() + blob0);  // used in place
    EXPECT_EQ(t1->blobSize, 20u);
    EXPECT_EQ(t1->flags & kTexFullSize, 0u);  // the record's bit 0: decoded at the scaled size
    EXPECT_EQ(t1->flags & kTexWantsMips, 0u);
    const D3DTexture* t2 = GR_Texture_GetHandle(2);
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t2->blobSize, 20u);  // to the end of the chunk
    // A non-zero second word asks for mip levels and is kept as their limit; record 0 has 0 there
    // and gets no such flag.
    EXPECT_EQ(t2->flags & kTexWantsMips, kTexWantsMips);
    EXPECT_EQ(t2->mipLimit, 0x55);
    GR_Texture_FreeAll();  // the blobs are the image's: the records leave them alone
}

TEST(TextureChunk, BlobOutsideTheChunkFailsTheLoad) {
    ImageBuilder b;
    b.Header(15, 1);  // older format: records {flags, blob}
    uint32_t txtr = b.Begin("TXTR");
    b.U32(1);
    // Pos is taken before this word is written, so adding 4 gives the record right behind it.
    b.U32(b.Pos() + 4);
    b.U32(0);
    // Position 8 lies inside the image but before the chunk, so a check against the image size
    // alone would accept it.
    b.U32(8);  // the FORM header, not the chunk
    b.End(txtr);
    std::vector<uint8_t> image = b.Finish();
    RecordingConsole release(&g_ReleaseConsole);
    EXPECT_FALSE(LoadBoth(image));
    EXPECT_TRUE(release.Has("Corrupt game data, chunk TXTR: the blob of texture 0"));
}

// Groups and embedded images as gamepack writes them: the group's pages become the ids the
// texture chunk gave them, a newer group version is skipped, images are found by name.
TEST(TextureChunk, GroupsAndEmbeddedImagesFromGamepack) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        GR_Texture_FreeAll();
        const uint8_t pixel[4] = {1, 2, 3, 4};
        // Id 0 is taken here as well, so pages 0 and 1 of the description become textures 1 and 2.
        ASSERT_EQ(GR_Texture_CreateFromRGBA(1, 1, pixel, 4), 0);
        std::vector<uint8_t> image =
            gamepack::BuildFromDescription(
                "header GEN8\n  version 17\n  rooms 0\nend\n"
                "groups " +
                    std::to_string(version) +
                    "\n  group \"Default\" pages 0 1 sprites 4\n"
                    "  group \"level_one\" pages 1\nend\n"
                    "embedded 1\n  image \"pt_shape_cloud\" 0 0 2 1 0 0 2 1 2 1 1\nend\n"
                    "textures new\n  texture 0 0 raw 2 1 0 0xFF0000FF 0xFF00FF00\n"
                    "  texture 0 3 raw 1 1 1 0xF800\nend\nstrings\n",
                ".")
                .bytes;
        ASSERT_TRUE(LoadBoth(image));
        ASSERT_EQ(GR_Texture_Count(), 3);
        EXPECT_EQ(GR_Texture_Get(1)->width, 2);
        EXPECT_EQ(GR_Texture_GetHandle(2)->format, kTexFormat565);
        EXPECT_EQ(GR_Texture_GetHandle(2)->mipLimit, 3);
        if (version == 1) {
            TextureGroup* g = TextureGroup_Find("Default");
            ASSERT_NE(g, nullptr);
            ASSERT_EQ(g->textureCount, 2);
            EXPECT_EQ(g->textures[0], 1);
            EXPECT_EQ(g->textures[1], 2);
            EXPECT_EQ(g->sprites[0], 4);
            // Texture 2 is in both groups; the lookup gives the first of them.
            EXPECT_EQ(TextureGroup_FindByTexture(2), g);
            EXPECT_EQ(TextureGroup_Find("level_one")->textures[0], 2);
        } else {
            EXPECT_EQ(TextureGroup_Count(), 0);
        }
        // With true as second argument the short name "cloud" finds "pt_shape_cloud".
        const EmbeddedImage* e = EMBI_Find("cloud", true);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->page[4], 2);  // the item's third field: width 2
        FreeGameData();
        EXPECT_EQ(EMBI_Count(), 0);
        GR_Texture_FreeAll();
    }
}


namespace {
// Languages "en" with the regions US, (empty) and GB, each with one entry text.
std::vector<uint8_t> ThreeLanguages(bool withEntries) {
    ImageBuilder b;
    b.Strings({"k", "en", "US", "", "GB", "t0", "t1", "t2"});
    b.Header(15);
    uint32_t body = b.Begin("LANG");
    // The body is a zero word, the language count, the entry count and the entry names, then for
    // each language its name, its region and one text per entry. Without entries the count of
    // languages is still 3.
    b.U32(0);
    b.U32(3);
    b.U32(withEntries ? 1 : 0);
    if (withEntries) b.U32(b.Text("k"));
    const char* regions[3] = {"US", "", "GB"};
    for (int i = 0; i < 3; ++i) {
        b.U32(b.Text("en"));
        b.U32(b.Text(regions[i]));
        if (withEntries) b.U32(b.Text("t" + std::to_string(i)));
    }
    b.End(body);
    return b.Finish();
}
}  // namespace

TEST(Languages, SelectionByNameAndRegion) {
    std::vector<uint8_t> image = ThreeLanguages(true);
    EXPECT_TRUE(LoadBoth(image));
    ASSERT_EQ(Language_Count(), 3);
    EXPECT_EQ(Language_Current(), 0);
    EXPECT_STREQ(Language_Text(2, 0), "t2");
    EXPECT_STREQ(Language_EntryName(0), "k");
    struct Case {
        const char* name;
        const char* region;
        int32_t chosen;
    };
    // An exact pair wins. A known name with an unknown region falls back to the language with the
    // empty region, so "en" with "AU" gives 1. An unknown name gives the first language.
    const Case cases[] = {{"en", "AU", 1}, {"en", "GB", 2}, {"en", "US", 0}, {"fr", "FR", 0}};
    for (const Case& c : cases) {
        Language_Select("en", "GB");  // start elsewhere
        Language_Select(c.name, c.region);
        EXPECT_EQ(Language_Current(), c.chosen) << c.name << " " << c.region;
    }
    Language_Select("en", "GB");
    char* name = nullptr;
    char* region = nullptr;
    Language_GetCurrent(&name, &region);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "en");
    EXPECT_STREQ(region, "GB");
    // Language_GetCurrent hands out strings that the caller has to free.
    MemFree(name);
    MemFree(region);
}

TEST(Languages, NoEntriesLeavesTheTableEmpty) {
    std::vector<uint8_t> image = ThreeLanguages(false);
    EXPECT_TRUE(LoadBoth(image));
    // The chunk lists three languages, but without entries none is kept, and the later selection
    // finds nothing to choose.
    EXPECT_EQ(Language_Count(), 0);
    EXPECT_EQ(Language_Current(), -1);
    // Both pointers start as non-null, so the nulls checked below must have been written by the
    // call.
    char* name = reinterpret_cast<char*>(1);
    char* region = reinterpret_cast<char*>(1);
    Language_GetCurrent(&name, &region);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(region, nullptr);
    Language_Select("en", "US");
    EXPECT_EQ(Language_Current(), -1);
}
