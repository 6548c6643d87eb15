// Event and key display names: every table, the shared buffer, and names of collision events.
#include <gtest/gtest.h>

#include <string>

#include "world/Event_Names.h"
#include "world/Object_Main.h"

namespace {

TEST(EventNames, LongNames) {
    Object_Init();
    // The collision rows need a real object: subtype 0 names this one, while 77 has no object and
    // falls back to <undefined>.
    Object_Add();  // object 0: "__KQInternalObject__0"
    struct Case {
        int32_t type, subtype;
        const char* name;
    };
    // Type 7 is split by subtype. 62 and 75 are named as async events and 64 is an unknown one
    // among them, while 58 and 76 use the wording for other events. User events start at 10, so
    // subtype 25 reads as 15.
    const Case cases[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 11, "Alarm Event for alarm 11"},
        {3, 2, " Step Event2"},
        {3, 0, " Step Event0"},
        {4, 0, "Collision Event with __KQInternalObject__0"},
        {4, 77, "Collision Event with <undefined>"},
        {5, 65, "Keyboard Event for A-key Key"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {6, 12, "Mouse Event for <unknown>"},
        {7, 62, "Async Event: HTTP"},
        {7, 64, "Async Event: <unknown>"},
        {7, 75, "Async Event: System Event"},
        {7, 76, "Other Event: <unknown>"},
        {7, 7, "Other Event: Animation End"},
        {7, 25, "Other Event: User Defined 15"},
        {7, 58, "Other Event: Animation Update"},
        {8, 64, "Draw Event"},
        {9, 300, "Key Press Event for <unknown> Key"},
        {10, 13, "Key Release Event for <Enter> Key"},
        {11, 0, "<Unknown Event>"},
        {12, 0, "<Unknown Event>"},
        {13, 0, "<Unknown Event>"},
        {14, 0, "PreCreate Event"},
        {100000, 5, "<Unknown Event>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(EventName(c.type, c.subtype), c.name) << c.type << "," << c.subtype;
    Object_FreeAll();
}

TEST(EventNames, ShortNames) {
    struct Case {
        int32_t type, subtype;
        const char* name;
    };
    // No row is a collision event, so this test needs no objects set up.
    const Case cases[] = {
        {0, 0, "Create"},      {2, 3, "Alarm 3"},         {3, 1, "BeginStep"},   {3, 2, "EndStep"},
        {3, 0, "Step"},        {5, 112, "F1"},            {6, 50, "Glob Left Button"},
        {7, 72, "Save-Load"},  {7, 30, "Close Button"},   {8, 0, "Draw"},        {9, 32, "press <Space>"},
        {10, 96, "release Keypad-0"},                     {14, 0, "PreCreate"},  {12, 0, "<Unknown Event>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(EventShortName(c.type, c.subtype), c.name) << c.type << "," << c.subtype;
}

TEST(EventNames, KeyNames) {
    struct Case {
        int32_t key;
        const char* name;
    };
    // The rows test the ends of the runs of keys and the codes beside them: 48 to 57, 65 to 90, 96
    // to 105 and 112 to 123. Codes 47, 91 and 124 lie just outside and have no name.
    const Case cases[] = {
        {0, "<no key>"},    {1, "<any key>"}, {8, "<Backspace>"}, {27, "<Escape>"}, {46, "<Delete>"},
        {48, "0-key"},      {57, "9-key"},    {65, "A-key"},      {90, "Z-key"},    {91, "<unknown>"},
        {96, "Keypad-0"},   {105, "Keypad-9"}, {106, "Keypad *"}, {108, "<unknown>"}, {111, "Keypad /"},
        {112, "F1"},        {123, "F12"},     {124, "<unknown>"}, {-1, "<unknown>"}, {47, "<unknown>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(KeyName(c.key), c.name) << c.key;
}

TEST(EventNames, SubtypeTables) {
    EXPECT_STREQ(MouseEventName(36), "Joystick 2 Button 1");
    EXPECT_STREQ(MouseEventName(28), "Joystick 1 Button 8");
    EXPECT_STREQ(MouseEventName(20), "<unknown>");
    EXPECT_STREQ(MouseEventName(62), "<unknown>");
    EXPECT_STREQ(OtherEventName(47), "Outside View 7");
    EXPECT_STREQ(OtherEventName(50), "Boundary View 0");
    // Subtype 25 is the last user event, so 26 falls just past that run.
    EXPECT_STREQ(OtherEventName(26), "<unknown>");
    EXPECT_STREQ(OtherEventName(-3), "<unknown>");
    EXPECT_STREQ(AsyncEventName(66), "IAP");
    EXPECT_STREQ(AsyncEventName(59), "<unknown>");
}

TEST(EventNames, OneSharedBufferIsOverwrittenByTheNextCall) {
    const char* first = EventName(0, 0);
    const char* second = EventName(1, 0);
    // The equal pointers show the price of the shared buffer: after the second call the first
    // result reads as the second name. A caller that needs two names has to copy the first.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Destroy Event");
    // The short names are written to the same buffer, so mixing the two functions overwrites a
    // name as well.
    EXPECT_EQ(EventShortName(0, 0), first);
}

TEST(EventNames, ALongObjectNameIsCutToTheBuffer) {
    Object_Init();
    const int32_t index = Object_Add();
    Object_SetName(Object_Get(index), std::string(2000, 'x').c_str());
    // 511 characters and the terminator fill 512 bytes. The leading text "Collision Event with "
    // takes 21 of them, which leaves room for 490 of the 2000 letters.
    EXPECT_EQ(std::string(EventName(4, index)).size(), 511u);
    Object_FreeAll();
}

}  // namespace
