// The controller mapping database: the row parser over a table of rows, writing rows back, the
// line reader with its messages, the start-up sources and which wins for one GUID, lookups by
// GUID on this system, and applying a mapping to a device's raw values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GamepadScratch.h"
#include "support/LineConsole.h"
#include "io/GamepadMapping.h"
#include "io/Gamepad_Class.h"
#include "services/AsyncQueue.h"

namespace {

// Rows a test links are its own: the database is given back as it was found.
struct MappingDatabase : ::testing::Test {
    // Linking puts rows at the head of the list, so the head saved here marks where a test's own
    // rows end. TearDown deletes from the front until it meets this pointer again.
    void SetUp() override { m_saved = g_GamepadMappings; }
    void TearDown() override {
        // The connection events of the pads made here.
        while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
            // The cleanup callback is optional. It runs while the request is still queued, and the
            // loop ends because AsyncRequest_Remove takes the head off the list.
            if (r->m_pCleanup) r->m_pCleanup(r);
            AsyncRequest_Remove(r);
        }
        // Stops at the saved head, so rows that were linked before the test survive. The null
        // check covers a list that ran out first.
        while (g_GamepadMappings && g_GamepadMappings != m_saved) {
            GamepadMapping* next = g_GamepadMappings->next;
            delete g_GamepadMappings;
            g_GamepadMappings = next;
        }
    }
    // Walks from the head, so the newest row comes first and the order of the names shows the
    // order of linking.
    static std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (GamepadMapping* m = g_GamepadMappings; m; m = m->next) out.push_back(m->name);
        return out;
    }
    // Returns the number of rows linked. The length goes along explicitly, so the parser is given
    // the exact extent of the text.
    int32_t ParseText(const std::string& text) { return GamepadMapping_ParseText(text.data(), uint32_t(text.size())); }

    // Both consoles are watched for the whole test, so a case can also require that nothing was
    // reported.
    LineConsole debug{&g_DebugConsole};
    LineConsole release{&g_ReleaseConsole};

private:
    GamepadMapping* m_saved = nullptr;
};

// The 16 bytes whose text is the given 32 hexadecimal digits.
std::vector<uint8_t> GuidBytes(const std::string& hex) {
    // Takes two digits per byte, so "4c05" gives 0x4c, 0x05. A last odd digit would be dropped,
    // and a pair that does not start with a hexadecimal digit makes std::stoi throw.
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Bytes 2 and 3, the name checksum, are zero here, which is the form that Gamepad_GuidText writes.
const char kLinuxPad[] = "030000005e0400008e02000014010000";

TEST_F(MappingDatabase, RowsParseAsTheGrammarSays) {
    // Each case looks at one element of the parsed row. An index or hatMask of -1 means that the
    // binding never set it.
    struct Case {
        const char* row;
        const char* element;  // the binding to look at
        int32_t kind, index, hatMask;
        uint32_t modifiers;
    };
    // A field without a colon ends the row: after "b" the x:b2 is not read. A later binding
    // replaces an earlier one (a:a5 over a:b1), but an empty one leaves it alone. The tilde
    // inverts in -a2~ and is ignored in a12~. An index too large for 32 bits stops at 2147483647.
    const Case cases[] = {
        {"abc,Name,a:b1", "a", kBindButton, 1, -1, 0},
        {"g,n,a:b1,b,x:b2", "a", kBindButton, 1, -1, 0},
        {"g,n,a:b1,b,x:b2", "x", kBindNone, -1, -1, 0},
        {"g,n,leftx:-a2~", "leftx", kBindAxis, 2, -1, kBindNegativeHalf | kBindInverted},
        {"g,n,leftx:a12~", "leftx", kBindAxis, 12, -1, 0},
        {"g,n,leftx:+a3", "leftx", kBindAxis, 3, -1, kBindPositiveHalf},
        {"g,n,dpup:h1.1", "dpup", kBindHat, 1, 1, 0},
        {"g,n,dpup:h0.12", "dpup", kBindHat, 0, 12, 0},
        {"g,n,dpup:x3", "dpup", kBindNone, -1, -1, 0},
        {"g,n,DPUP:b4", "dpup", kBindButton, 4, -1, 0},
        {"g,n,a:b1,a:a5", "a", kBindAxis, 5, -1, 0},
        {"g,n,a:b1,a:", "a", kBindButton, 1, -1, 0},
        {"g,n,unknown:b1,y:b7", "y", kBindButton, 7, -1, 0},
        // Values cut short read nothing past their end.
        {"g,n,dpup:h", "dpup", kBindHat, 0, 0, 0},
        {"g,n,dpup:h1", "dpup", kBindHat, 1, 0, 0},
        {"g,n,dpup:h1.", "dpup", kBindHat, 1, 0, 0},
        {"g,n,leftx:a", "leftx", kBindAxis, 0, -1, 0},
        {"g,n,leftx:a~", "leftx", kBindAxis, 0, -1, 0},
        {"g,n,leftx:-", "leftx", kBindNone, -1, -1, kBindNegativeHalf},
        {"g,n,a:b99999999999", "a", kBindButton, 2147483647, -1, 0},
    };
    for (const Case& c : cases) {
        GamepadMapping* m = GamepadMapping_Parse(c.row);
        ASSERT_NE(m, nullptr) << c.row;
        // The element must be one of kGamepadElementNames, because the search has no other end.
        // The position found there is also the index into bindings.
        int e = 0;
        while (std::string(kGamepadElementNames[e]) != c.element) ++e;
        const GamepadBinding& b = m->bindings[e];
        EXPECT_EQ(b.kind, c.kind) << c.row;
        EXPECT_EQ(b.index, c.index) << c.row;
        EXPECT_EQ(b.hatMask, c.hatMask) << c.row;
        EXPECT_EQ(b.modifiers, c.modifiers) << c.row;
        // Parsing alone leaves the flag clear and the caller must delete the row. Rows linked by
        // GamepadMapping_ParseText have it set.
        EXPECT_FALSE(m->owned);
        delete m;
    }
    // Only these two values are reported, in table order. The unknown element name, the empty
    // value and the oversized index pass without a message.
    EXPECT_EQ(release.lines, (std::vector<std::string>{"Unable to parse gamepad mapping value - x3",
                                                       "Unable to parse gamepad mapping value - -"}));
}

TEST_F(MappingDatabase, GuidNamePlatformAndTheTwoCommaRule) {
    // One comma is too few, even with a GUID and a name present. Two are enough, although nothing
    // follows the second.
    EXPECT_EQ(GamepadMapping_Parse("abc,Name"), nullptr);
    EXPECT_EQ(GamepadMapping_Parse(""), nullptr);
    GamepadMapping* m = GamepadMapping_Parse("abc,Name,");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->guid, "abc");
    EXPECT_EQ(m->name, "Name");
    EXPECT_EQ(m->platform, kMappingLinux);  // no platform field: this system's
    for (const GamepadBinding& b : m->bindings) EXPECT_EQ(b.kind, kBindNone);
    delete m;

    // Names match whatever their case. An unknown or empty platform gives 0, the same value as
    // Windows, so such a row does not fall back to this system's platform as one without the field
    // does.
    const std::pair<const char*, int32_t> platforms[] = {
        {"g,n,platform:LINUX", 6}, {"g,n,platform:other,a:b0", 0}, {"g,n,platform:Windows", 0},
        {"g,n,platform:mac os x", 1}, {"g,n,platform:Android", 4}, {"g,n,platform:", 0}};
    for (const auto& [row, platform] : platforms) {
        m = GamepadMapping_Parse(row);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->platform, platform) << row;
        delete m;
    }
}

TEST_F(MappingDatabase, WritingTheDualShockRowGivesItsBindingsInElementOrder) {
    ASSERT_EQ(ParseText(kGamepadBuiltinMappings), 47);
    // The list is searched by hand because this is a Windows row, which GamepadMapping_FindByGuid
    // passes over on this system.
    const GamepadMapping* ds4 = nullptr;
    for (GamepadMapping* m = g_GamepadMappings; m && !ds4; m = m->next)
        if (m->guid == "4c05c405000000000000504944564944") ds4 = m;
    ASSERT_NE(ds4, nullptr);
    // The platform comes straight after the name, the bindings follow the element table (so back
    // is last), unbound elements are left out and the text ends in a comma.
    EXPECT_EQ(GamepadMapping_ToString(ds4),
              "4c05c405000000000000504944564944,Sony DualShock 4,platform:Windows,a:b1,b:b2,x:b0,y:b3,"
              "leftshoulder:b4,rightshoulder:b5,lefttrigger:a3,righttrigger:a4,guide:b12,start:b9,leftstick:b10,"
              "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a5,"
              "back:b13,");
    // An empty GUID and name still parse, since only the commas are required. The platform is
    // written in its own spelling, not as the row had it.
    GamepadMapping* bare = GamepadMapping_Parse(",,platform:mac os x");
    EXPECT_EQ(GamepadMapping_ToString(bare), ",,platform:Mac OS X,");
    delete bare;
}

TEST_F(MappingDatabase, TheBuiltInRowsAreListedButNeverFoundOnThisSystem) {
    ASSERT_EQ(ParseText(kGamepadBuiltinMappings), 47);
    const std::vector<std::string> names = Names();
    // The front is the last row of the text and index 46 its first, because each of the 47 rows
    // was linked before the one above it.
    EXPECT_EQ(names.front(), "Nintendo Switch Pro Controller");
    EXPECT_EQ(names[46], "Acme");
    EXPECT_TRUE(debug.lines.empty());  // the comment and the empty "guide:" binding are quiet
    // A row with this very GUID is in the list, so it is the platform that rules it out.
    EXPECT_EQ(GamepadMapping_FindByGuid(GuidBytes("4c05c405000000000000504944564944").data()), nullptr);
}

TEST_F(MappingDatabase, LinesEndAtLineBreakRunsAndBadLinesAreReported) {
    // Covers a leading break, a comment that has enough commas to pass for a row, blank lines, a
    // lone carriage return and a last row without a line break.
    const std::string text =
        "\r\n# comment,with,commas\r\n"
        "g1,First,a:b0\r\n\r\n\n"
        "no commas here\n"
        "g2,Second,\r"
        "g3,Third,";
    EXPECT_EQ(ParseText(text), 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Third", "Second", "First"}));
    // The reported line break belongs to the message: a text with no break at its end is reported
    // with one too.
    EXPECT_EQ(debug.lines, (std::vector<std::string>{"Unable to parse mapping string - no commas here\n"}));
    for (GamepadMapping* m = g_GamepadMappings; m; m = m->next) EXPECT_TRUE(m->owned);
    EXPECT_EQ(GamepadMapping_ParseText(nullptr, 5), 0);
}

TEST_F(MappingDatabase, LookupsMatchLinuxRowsIgnoringCaseNewestFirst) {
    const std::string guid = kLinuxPad;
    std::string upper = guid;
    for (char& c : upper) c = char(toupper(c));
    // All three rows share one GUID. The first is ruled out by its platform, the other two default
    // to Linux, and the upper-case one was linked last.
    ParseText(guid + ",Windows row,a:b0,platform:Windows,\n" + guid + ",Older,a:b1,\n" + upper + ",Newer,a:b2,\n");
    std::vector<uint8_t> bytes = GuidBytes(guid);
    bytes[2] = 0x12;  // the name checksum plays no part
    const GamepadMapping* found = GamepadMapping_FindByGuid(bytes.data());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "Newer");
    // Bytes 0 to 3 differ from the linked rows. Bytes 2 and 3 are not compared, so the first two
    // alone cause the miss.
    EXPECT_EQ(GamepadMapping_FindByGuid(GuidBytes("ffffffff5e0400008e02000014010000").data()), nullptr);
}

TEST_F(MappingDatabase, PadsLookUpTheirMappingAndNeverFreeTheDatabases) {
    ParseText(std::string(kLinuxPad) + ",Pad,a:b3,\n");
    CGamepad* pad = GamepadCreate(4, 2);
    pad->SetGuid(GuidBytes(kLinuxPad).data());
    // SetGuid does the lookup, and the pad then points at the database's row itself, not at a
    // copy.
    ASSERT_EQ(pad->Mapping(), g_GamepadMappings);
    EXPECT_EQ(pad->GetMappingText(), std::string(kLinuxPad) + ",Pad,platform:linux,a:b3,");
    // Dropping the mapping must not delete a database row. The second SetGuid finds it again, so
    // the pad is destroyed while holding it.
    pad->RemoveMapping();
    pad->SetGuid(GuidBytes(kLinuxPad).data());
    delete pad;  // the row stays the database's
    EXPECT_EQ(g_GamepadMappings->name, "Pad");

    pad = GamepadCreate(4, 2);
    pad->SetMappingFromString("own,Own,b:b0");
    ASSERT_NE(pad->Mapping(), nullptr);
    // This row came from the parser alone and is in no list, so the pad has to free it.
    EXPECT_FALSE(pad->Mapping()->owned);
    // Text that does not parse still removes the mapping the pad had.
    pad->SetMappingFromString("unparsable");
    EXPECT_EQ(pad->Mapping(), nullptr);
    pad->SetMappingFromString("own,Own,b:b0");
    delete pad;  // frees its own row (the leak checker would say otherwise)
}

TEST_F(MappingDatabase, FilesComeFromTheSaveAreaBeforeTheBundle) {
    GamepadScratch areas;
    EXPECT_EQ(GamepadMapping_LoadFile("gamecontrollerdb.txt"), 0);
    // The same name is loaded each time; only the areas that hold the file change. The save area's
    // file replaces the bundle's as a whole, so the last load gives 1 row and not 3.
    areas.Write("bundle", "b1,Bundled,\nb2,Bundled too,\n");
    EXPECT_EQ(GamepadMapping_LoadFile("gamecontrollerdb.txt"), 2);
    areas.Write("save", "s1,Saved,a:b0\n");
    EXPECT_EQ(GamepadMapping_LoadFile("gamecontrollerdb.txt"), 1);
    EXPECT_EQ(Names().front(), "Saved");
}

TEST_F(MappingDatabase, AtStartUpTheVariableWinsOverTheFileAndTheFileOverTheBuiltInText) {
    GamepadScratch areas;
    const std::string ds4 = "4c05c405000000000000504944564944";
    // The first row competes with a built-in one and the second with the variable's, so each pair
    // of sources has a GUID in common.
    areas.Write("bundle", ds4 + ",From file,a:b7,platform:Windows,\n" + kLinuxPad + ",Linux file,a:b1,\n");
    setenv("SDL_GAMECONTROLLERCONFIG", (std::string(kLinuxPad) + ",From variable,a:b2").c_str(), 1);
    GamepadMapping_LoadStartUp();

    // 47 built-in rows, 2 from the file and 1 from the variable. They are linked in that order,
    // which puts the variable's row in front.
    ASSERT_EQ(Names().size(), 50u);
    EXPECT_EQ(GamepadMapping_FindByGuid(GuidBytes(kLinuxPad).data())->name, "From variable");
    const GamepadMapping* firstDs4 = nullptr;
    for (GamepadMapping* m = g_GamepadMappings; m && !firstDs4; m = m->next)
        if (m->guid == ds4) firstDs4 = m;
    EXPECT_EQ(firstDs4->name, "From file");

    // A restart links a second copy in front; lookups find the twin of the same row.
    const GamepadMapping* first = GamepadMapping_FindByGuid(GuidBytes(kLinuxPad).data());
    // Loading again adds 50 rows and removes none, so pointers to the earlier rows, such as first,
    // stay valid.
    GamepadMapping_LoadStartUp();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    EXPECT_EQ(Names().size(), 100u);
    const GamepadMapping* twin = GamepadMapping_FindByGuid(GuidBytes(kLinuxPad).data());
    EXPECT_NE(twin, first);
    EXPECT_EQ(GamepadMapping_ToString(twin), GamepadMapping_ToString(first));
    EXPECT_TRUE(debug.lines.empty());

    setenv("SDL_GAMECONTROLLERCONFIG", "not a row", 1);
    GamepadMapping_LoadStartUp();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    // The third load adds 47 built-in rows and 2 from the file; the variable's text gives none, so
    // 100 becomes 149.
    EXPECT_EQ(Names().size(), 149u);
    EXPECT_EQ(debug.lines.back(), "Unable to parse mapping string - not a row\n");
}

// The elements as the pad reports them: 17 standard buttons or 4 standard axes first, then the raw
// elements left over.
struct Applied {
    std::vector<float> buttons, axes;
};

// The pad starts with one button and one axis, and applying the mapping resizes it to the standard
// layout plus the extras.
Applied Apply(const char* row, std::vector<float> axes, std::vector<float> buttons, std::vector<int32_t> hats = {}) {
    GamepadMapping* m = GamepadMapping_Parse(row);
    CGamepad* pad = GamepadCreate(1, 1);
    DInput_ApplyMapping(m, axes.data(), int32_t(axes.size()), buttons.data(), int32_t(buttons.size()), hats.data(),
                        int32_t(hats.size()), pad);
    // The counts read 0 while a pad is disconnected, so the loops below would copy nothing without
    // this. The event it posts is removed by TearDown.
    pad->SetConnected(true);
    Applied out;
    for (int32_t i = 0; i < pad->ButtonCount(); ++i) out.buttons.push_back(pad->ButtonValue(i));
    for (int32_t i = 0; i < pad->AxisCount(); ++i) out.axes.push_back(pad->AxisValue(i));
    // The mapping was only passed to DInput_ApplyMapping and never set on the pad, so both are
    // deleted here.
    delete pad;
    delete m;
    return out;
}

TEST_F(MappingDatabase, ApplyingAMappingGivesTheStandardLayoutThenTheUnusedRawElements) {
    // a:b1 alone on 4 raw buttons and 2 raw axes.
    Applied a = Apply("g,n,a:b1", {0.25f, -0.75f}, {0.1f, 0.2f, 0.3f, 0.4f});
    // Element a is standard button 0 and takes raw button 1. The other three raw buttons follow in
    // their own order, which makes 20.
    std::vector<float> buttons(17, 0.0f);
    buttons[0] = 0.2f;
    buttons.insert(buttons.end(), {0.1f, 0.3f, 0.4f});
    EXPECT_EQ(a.buttons, buttons);
    EXPECT_EQ(a.axes, (std::vector<float>{0, 0, 0, 0, 0.25f, -0.75f}));

    // A trigger on an axis reads (axis + 1) / 2 and leaves the axis among the extras; back is 16.
    a = Apply("g,n,lefttrigger:a3,back:b0,leftx:a1,righty:b1", {0, 0.5f, 0, -1}, {1, 0.5f});
    // 17 standard buttons and one extra: raw button 0 went to back.
    EXPECT_EQ(a.buttons.size(), 18u);
    EXPECT_EQ(a.buttons[6], 0.0f);
    EXPECT_EQ(a.buttons[16], 1.0f);
    EXPECT_EQ(a.buttons[17], 0.5f);  // raw button 1, read by an axis, is still an extra
    // leftx takes raw axis 1 and righty takes raw button 1. Raw axes 0, 2 and 3 follow as extras,
    // the last being the -1 that the trigger read as (-1 + 1) / 2 = 0.
    EXPECT_EQ(a.axes, (std::vector<float>{0.5f, 0, 0, 0.5f, 0, 0, -1}));

    // Hats read 1 when the masks share a bit; the d-pad is buttons 12 to 15 (up, down, left, right).
    a = Apply("g,n,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h1.8", {}, {}, {kHatUp | kHatRight, 0});
    // Hat 0 holds 1 | 2 = 3, which shares a bit with masks 1 and 2 but not with 4. Hat 1 is
    // centred, so left reads 0.
    EXPECT_EQ(std::vector<float>(a.buttons.begin() + 12, a.buttons.begin() + 16), (std::vector<float>{1, 0, 0, 1}));

    // Bindings outside the device read 0 and mark nothing.
    a = Apply("g,n,a:b9,b:b-1,leftx:a7,dpup:h3.1,x:a-2", {0.5f}, {1});
    // Raw button 0 holds 1 and no binding reaches it, so it is the extra at index 17.
    EXPECT_EQ(a.buttons, (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(a.axes, (std::vector<float>{0, 0, 0, 0, 0.5f}));
}

}  // namespace
