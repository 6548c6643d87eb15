// Virtual buttons: the options' section, the per-step hit test on the pointer snapshot, the
// saved-game part and room end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ds/Buffer.h"
#include "ds/Buffer_Records.h"
#include "game/Run_Room.h"
#include "io/Display.h"
#include "io/IO_Main.h"
#include "io/VirtualButtons.h"
#include "platform/Matrix.h"
#include "services/IniFile.h"
#include "vm/Code_Constant.h"

namespace {

// The input state, pointer snapshot, GUI layer and button table are globals, so each test starts
// them from zero. A test writes touches with Press or Release, runs Step, then reads the outcome
// through Key or Mouse.
struct VirtualButtons : ::testing::Test {
    void SetUp() override {
        std::memset(&g_InputState, 0, sizeof g_InputState);
        std::memset(g_PointerInputSnapshot, 0, sizeof g_PointerInputSnapshot);
        g_GuiLayer = GuiLayer{};
        // The table has to exist before the step below, which works on its records.
        VirtualButtons_CreateTable();
        Release();
        VirtualButtons_Step();  // forgets any earlier test's pressed buttons
    }
    void TearDown() override {
        VirtualButtons_FreeTable();
        g_GuiLayer = GuiLayer{};
        std::memset(&g_InputState, 0, sizeof g_InputState);
    }
    // Views the raw snapshot as an array of records and returns a reference, so a test can also
    // see what the step wrote back.
    static PointerInputRecord& Record(int i) { return reinterpret_cast<PointerInputRecord*>(g_PointerInputSnapshot)[i]; }
    // Overwrites one whole record: a second press on the same record moves the pointer, and a
    // second pointer needs another record number.
    static void Press(int32_t x, int32_t y, int record = 0) { Record(record) = {0x80000003u, x, y, {0, 0}}; }
    static void Release() { std::memset(g_PointerInputSnapshot, 0, sizeof g_PointerInputSnapshot); }
    // One step: the one-step sets and the held keys cleared as the swap leaves them, then the test.
    static void Step() {
        // The down flags are cleared as well, so a 1 read afterwards was set by this step and is
        // not left over from the one before.
        InputState& s = g_InputState;
        std::memset(s.keyPressed, 0, kKeyCount);
        std::memset(s.keyReleased, 0, kKeyCount);
        std::memset(s.keyDown, 0, kKeyCount);
        std::memset(s.buttonPressed, 0, sizeof s.buttonPressed);
        std::memset(s.buttonReleased, 0, sizeof s.buttonReleased);
        std::memset(s.buttonDown, 0, sizeof s.buttonDown);
        VirtualButtons_Step();
    }
    // Fills a free record and returns it for further changes. The right and bottom edges are
    // stored beside the size, so both must be set together; u and v stay as they were. By default
    // the button is active but hidden.
    static VirtualButton& Add(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key, int32_t mouse = 0,
                              uint16_t flags = kVirtualButtonActive) {
        VirtualButton* b = VirtualButton_FindFree();
        EXPECT_NE(b, nullptr);
        b->left = x, b->top = y, b->width = w, b->height = h, b->right = x + w, b->bottom = y + h;
        b->key = key, b->mouseButton = mouse, b->flags = flags;
        return *b;
    }
    // (pressed, down, released) of a key or of device 0's button.
    static std::vector<int> Key(int32_t k) {
        return {g_InputState.keyPressed[k], g_InputState.keyDown[k], g_InputState.keyReleased[k]};
    }
    // Mouse buttons count from 1 and the arrays from 0, so button 1 is element 0.
    static std::vector<int> Mouse(int32_t b) {
        return {g_InputState.buttonPressed[0][b - 1], g_InputState.buttonDown[0][b - 1],
                g_InputState.buttonReleased[0][b - 1]};
    }
};

using Sets = std::vector<int>;

TEST_F(VirtualButtons, OptionsSectionGivesKeysAndMouseButtons) {
    // The constants must be registered before the section is loaded, since names such as VK_SPACE
    // are looked up among them.
    RegisterBuiltinConstants();
    IniFile ini;
    IniFile_Init(&ini);
    IniFile_ParseString(&ini,
                        "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=7\nTEXTURE=pad.png\n"
                        "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=5\nV=6\nKEY=A\n"
                        "[IO_BUTTON_1]\nKEY=\" A\"\n"
                        "[IO_BUTTON_2]\nKEY=VK_SPACE\n"
                        "[IO_BUTTON_3]\nKEY=vk_space\n"
                        "[IO_BUTTON_4]\nKEY=MB_LEFT\nBUTTON=MB_LEFT\n"
                        "[IO_BUTTON_5]\nKEY=VK_NOSUCH\nBUTTON=left\n"
                        "[IO_BUTTON_6]\nKEY=VK_F1\n");
    // With record 1 taken, section 0 goes to record 0 and sections 1 to 6 go to records 2 to 7.
    VirtualButton* taken = VirtualButton_Get(1);
    taken->flags = kVirtualButtonVisible;  // a record in use is passed over
    LoadVirtualButtons(&ini);
    IniFile_Free(&ini);
    FreeConstants();

    EXPECT_STREQ(VirtualButtons_TextureName(), "pad.png");
    const VirtualButton* b = VirtualButton_Get(0);
    EXPECT_EQ(b->flags, kVirtualButtonActive);
    // The edges are worked out from position and size: 10 + 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(b->right, 40);
    EXPECT_EQ(b->bottom, 60);
    EXPECT_EQ(b->u, 5);
    EXPECT_EQ(b->v, 6);
    // Names are matched by case: VK_SPACE gives 32, but vk_space counts as plain text and gives
    // its first letter, v, which is 118. A leading space, an unknown VK_ name and a mouse name
    // given as KEY leave the key at 0; BUTTON takes MB_LEFT but not left.
    struct Case {
        int record, key, mouse;
    } cases[] = {{0, 65, 0}, {2, 0, 0}, {3, 32, 0}, {4, 118, 0}, {5, 0, 1}, {6, 0, 0}, {7, 112, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualButton_Get(c.record)->key, c.key) << c.record;
        EXPECT_EQ(VirtualButton_Get(c.record)->mouseButton, c.mouse) << c.record;
        EXPECT_EQ(VirtualButton_Get(c.record)->flags, kVirtualButtonActive) << c.record;
    }
    // Seven sections end at record 7, so the next one is still free.
    EXPECT_EQ(VirtualButton_Get(8)->flags, 0);
}

TEST_F(VirtualButtons, ATouchPressesThenHoldsThenReleasesAndSlidingOffReleases) {
    // The first button stands for a mouse button and the second for a key, 0 meaning none, so one
    // pointer can drive both kinds of output.
    Add(10, 10, 20, 20, 0, 1);
    Add(50, 10, 20, 20, 'K');
    Press(15, 15);
    Step();
    // The first step reports only the press; the down flag follows from the second step on.
    EXPECT_EQ(Mouse(1), (Sets{1, 0, 0}));
    EXPECT_EQ(Record(0).flags, 0u);  // tested records are marked
    // The step has zeroed the record's flags, so the touch must be written again to count as still
    // held.
    Press(16, 16);
    Step();
    EXPECT_EQ(Mouse(1), (Sets{0, 1, 0}));
    // One step reports both sides of the slide: the release of the button left behind and the
    // press of the one entered.
    Press(55, 15);  // slid onto the key while still pressed
    Step();
    EXPECT_EQ(Mouse(1), (Sets{0, 0, 1}));
    EXPECT_EQ(Key('K'), (Sets{1, 0, 0}));
    Release();
    Step();
    EXPECT_EQ(Key('K'), (Sets{0, 0, 1}));
    Step();
    EXPECT_EQ(Key('K'), (Sets{0, 0, 0}));
    // Edges: the left and top belong to a button, the right and bottom do not.
    Press(30, 15);
    Step();
    // The button spans x 10 to 29, so a touch at 30 misses it.
    EXPECT_EQ(Mouse(1), (Sets{0, 0, 0}));
}

TEST_F(VirtualButtons, HiddenActiveButtonsReactVisibleInactiveOnesDoNot) {
    // Both buttons cover the same square, so one press tests them together and only their flags
    // can make the difference.
    Add(0, 0, 10, 10, 'H');
    VirtualButton& shown = Add(0, 0, 10, 10, 'S');
    shown.flags = kVirtualButtonVisible;
    Press(5, 5);
    Step();
    EXPECT_EQ(Key('H'), (Sets{1, 0, 0}));
    EXPECT_EQ(Key('S'), (Sets{0, 0, 0}));
}

TEST_F(VirtualButtons, EveryButtonReactsAndOutOfRangeCodesAreSkipped) {
    // Fills the table with buttons parked far from the pointer; those chosen below are then moved
    // under it.
    for (int i = 0; i < kVirtualButtonTableSize; ++i) Add(1000, 1000, 1, 1, 0);
    VirtualButton* last = VirtualButton_Get(127);
    last->left = 0, last->top = 0, last->right = 10, last->bottom = 10, last->key = 'Z';
    VirtualButton* wide = VirtualButton_Get(40);
    wide->left = 0, wide->top = 0, wide->right = 10, wide->bottom = 10, wide->mouseButton = 3;
    // Key 300 and mouse button 6 lie under the pointer too, so the step does reach them and has to
    // pass over them without writing to the input sets.
    VirtualButton* badKey = VirtualButton_Get(41);
    badKey->left = 0, badKey->top = 0, badKey->right = 10, badKey->bottom = 10, badKey->key = 300;
    VirtualButton* badButton = VirtualButton_Get(42);
    badButton->left = 0, badButton->top = 0, badButton->right = 10, badButton->bottom = 10, badButton->mouseButton = 6;
    Press(3, 3);
    Step();
    // Both outputs are set by one pointer, so a hit on one button does not end the search for
    // others.
    EXPECT_EQ(Key('Z'), (Sets{1, 0, 0}));
    EXPECT_EQ(Mouse(3), (Sets{1, 0, 0}));
}

TEST_F(VirtualButtons, PointsAreMappedIntoGuiSpaceAndEveryPressedRecordCounts) {
    Add(100, 100, 10, 10, 'G');
    // Elements 0 and 5 scale and 12 and 13 shift: x becomes 50 * 2 + 0.5 = 100.5.
    Matrix& m = g_GuiLayer.windowToGui;
    m.m[0] = 2.0f, m.m[5] = 2.0f, m.m[12] = 0.5f, m.m[13] = 0.9f;  // window (50, 50) is GUI (100.5, 100.9)
    Press(50, 50, 5);
    // This press maps to (0.5, 0.9) and hits nothing; a miss in record 0 must not hide the hit in
    // record 5.
    Press(0, 0, 0);
    Step();
    EXPECT_EQ(Key('G'), (Sets{1, 0, 0}));
    // Truncated toward zero: (54, 54) is (108.5, 108.9), inside; (55, 55) is (110.5, 110.9), past the
    // right and bottom edges.
    Press(54, 54, 7);
    Step();
    // The hold goes on although the pointer moved from record 5 to record 7: it belongs to the
    // button, not to the record.
    EXPECT_EQ(Key('G'), (Sets{0, 1, 0}));
    Press(55, 55, 7);
    Step();
    EXPECT_EQ(Key('G'), (Sets{0, 0, 1}));
}

TEST_F(VirtualButtons, SavedPartRoundTripsAndBadPartsChangeNothing) {
    VirtualButton& a = Add(1, 2, 3, 4, 'Q', 0, kVirtualButtonActive | kVirtualButtonVisible);
    a.u = 7, a.v = 8;
    Add(9, 9, 9, 9, 0, 2);
    Buffer_Standard buffer(64, kBufferKindGrow, 1);
    ASSERT_TRUE(SaveVirtualButtonState(&buffer));
    // Two 32-bit words, mark and count, then 128 records of two 16-bit and ten 32-bit fields: 4 +
    // 40 = 44 bytes each. Free records are written too.
    EXPECT_EQ(buffer.UsedSize(), 8 + 44 * 128);
    const std::vector<uint8_t> saved(buffer.Data(), buffer.Data() + buffer.UsedSize());

    // Changes the table first, so that the flags checked below have to come from the buffer.
    VirtualButtons_DeactivateAll();
    buffer.Seek(0, 0);
    ASSERT_TRUE(LoadVirtualButtonState(&buffer));
    EXPECT_EQ(VirtualButton_Get(0)->flags, kVirtualButtonActive | kVirtualButtonVisible);
    EXPECT_EQ(VirtualButton_Get(0)->v, 8);
    EXPECT_EQ(VirtualButton_Get(1)->mouseButton, 2);
    EXPECT_EQ(VirtualButton_Get(1)->bottom, 18);

    // Builds a saved part by hand: the given head words, then records whose ninth 32-bit field,
    // the key, is a letter chosen by the record number. The head's count may differ from the
    // records written. The caller deletes the buffer.
    auto part = [](std::vector<int32_t> words, int32_t records) {
        auto* b = new Buffer_Standard(64, kBufferKindGrow, 1);
        BufferRecordWriter w(b);
        for (int32_t v : words) w.S32(v);
        for (int32_t i = 0; i < records; ++i) {
            w.S16(kVirtualButtonActive);
            w.S16(i);
            for (int32_t f = 0; f < 10; ++f) w.S32(f == 8 ? 'A' + (i % 26) : i);
        }
        w.S32(4242);  // what follows the part
        b->Seek(0, 0);
        return b;
    };
    // A wrong mark, a negative count, and a count of 5 with only two records behind it. The last
    // needs 5 * 44 = 220 bytes but finds 2 * 44 + 4 = 92, so the length must be checked before the
    // table is touched.
    for (auto [mark, count] : {std::pair{851, 1}, std::pair{852, -1}, std::pair{852, 5}}) {
        IBuffer* bad = part({mark, count}, count == 5 ? 2 : 1);
        EXPECT_FALSE(LoadVirtualButtonState(bad)) << mark << " " << count;
        delete bad;
        EXPECT_EQ(VirtualButton_Get(0)->key, 'Q');
        EXPECT_EQ(VirtualButtons_Count(), 128);
    }

    // Above the table: 128 records kept, the rest read over.
    IBuffer* many = part({852, 130}, 130);
    ASSERT_TRUE(LoadVirtualButtonState(many));
    EXPECT_EQ(VirtualButtons_Count(), 128);
    // 127 % 26 is 23, so the last record kept holds X.
    EXPECT_EQ(VirtualButton_Get(127)->key, 'A' + 127 % 26);
    // Reads on from where the load stopped: finding 4242 shows that records 128 and 129 were
    // consumed, so whatever is saved next stays aligned.
    BufferRecordReader after(many);
    EXPECT_EQ(after.S32(), 4242);
    delete many;

    // A smaller count becomes the button count: keys past it are not free and do not react.
    IBuffer* few = part({852, 2}, 2);
    ASSERT_TRUE(LoadVirtualButtonState(few));
    delete few;
    EXPECT_EQ(VirtualButtons_Count(), 2);
    // Both records within the count are active and therefore in use, and the search for a free one
    // does not go beyond the count.
    EXPECT_EQ(VirtualButton_FindFree(), nullptr);
}

TEST_F(VirtualButtons, RoomEndDeactivatesEveryButton) {
    Add(0, 0, 5, 5, 'R');
    Add(0, 0, 5, 5, 'S', 0, kVirtualButtonActive | kVirtualButtonVisible);
    // Goes through the room host's hook, so the test also covers the wiring from the room's end to
    // the button table.
    Run_ResetRoomHost();
    Run_RoomHost().virtualButtonsDeactivate();
    EXPECT_EQ(VirtualButton_Get(0)->flags, 0);
    EXPECT_EQ(VirtualButton_Get(1)->flags, 0);
    // A record without flags is free again, and the lowest one is handed out first.
    EXPECT_EQ(VirtualButton_FindFree(), VirtualButton_Get(0));
}

TEST_F(VirtualButtons, NothingHappensWithoutATable) {
    // TearDown frees the table a second time, so freeing must also work when there is none.
    VirtualButtons_FreeTable();
    Press(1, 1);
    VirtualButtons_Step();
    EXPECT_EQ(VirtualButton_FindFree(), nullptr);
    EXPECT_EQ(VirtualButtons_Count(), 0);
    // Like the step above, this has no result to compare; the test passes if the call returns
    // without touching a table.
    VirtualButtons_Draw();
}

}  // namespace
