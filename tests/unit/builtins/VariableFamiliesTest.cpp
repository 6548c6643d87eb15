// The builtin-variable families served here (game state, input and environment, rooms and views),
// from tables of (variable, index, value written, value read, side effect) rows, over the state
// the subsystems own: the run globals, the input layer, the current room and its slots.
#include <cstring>
#include <set>
#include <string>

#include "builtins/Builtins.h"
#include "game/RunState.h"
#include "game/VariableHosts.h"
#include "io/IO.h"
#include "room/Room_Class.h"
#include "room/Room_Registry.h"
#include "vm/VM_Errors.h"
#include "vm/VariableTestSupport.h"
#include "vm/Variable_Hosts.h"
#include "world/Event_Dispatch.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"

namespace {

// Marks rows for variables used without an array index, and keeps those rows short.
constexpr int32_t kNo = kBuiltinNoIndex;

class VariableFamiliesTest : public BuiltinVariableRows {
protected:
    // The state under test is global, so it is put back to known values before each test as well
    // as after it. The base class goes first because it builds the table that the registration
    // then fills in.
    void SetUp() override {
        BuiltinVariableRows::SetUp();
        // Handed over after the table was built: the records take the families' accessors at once.
        Builtins_RegisterVariables();
        RunGlobalsInit();
        IO_Clear();
        IO_SetKeyboardString("");
        g_ShowScoreSetByScript = 0;
        g_RoomChangeRequest = kRoomChangeNone;
        g_CurrentRoom = nullptr;
        g_GameHeader.newerFormat = false;
        WorkingDirectory_Reset();
    }
    // The current-room pointer is dropped before the room behind it is deleted, so nothing can
    // follow it to freed memory. A room from Room() belongs to the fixture and is deleted here,
    // while Room_FreeAll clears the registry that Room_Add fills. The base class is torn down
    // last, the reverse of SetUp.
    void TearDown() override {
        g_CurrentRoom = nullptr;
        if (m_room) {
            Room_Clear(m_room);
            delete m_room;
        }
        Room_FreeAll();
        IO_Clear();
        IO_SetKeyboardString("");
        RunGlobalsFree();
        g_RoomChangeRequest = kRoomChangeNone;
        g_GameHeader.newerFormat = false;
        WorkingDirectory_Reset();
        BuiltinVariableRows::TearDown();
    }
    // A fresh room made current.
    CRoom* Room() {
        // Call this at most once per test: m_room holds a single room, and a second call would
        // lose the first without freeing it.
        m_room = Room_New();
        g_CurrentRoom = m_room;
        return m_room;
    }
    CRoom* m_room = nullptr;
};

// ---- arguments' relative flag and the debug switch ----

TEST_F(VariableFamiliesTest, RelativeFlagAndDebugSwitchReadTheRun) {
    // Neither this flag nor debugDisabled is reset by the fixture, so the test saves both and puts
    // them back itself.
    const bool relative = g_ArgumentRelative;
    g_ArgumentRelative = true;
    EXPECT_EQ(Get(nullptr, "argument_relative"), "number:1");
    g_ArgumentRelative = false;
    EXPECT_EQ(Get(nullptr, "argument_relative"), "number:0");
    g_ArgumentRelative = relative;
    const uint8_t debug = g_GameHeader.debugDisabled;
    // The variable is the inverse of the header field: 0 in debugDisabled reads as debug_mode 1.
    g_GameHeader.debugDisabled = 0;
    EXPECT_EQ(Get(nullptr, "debug_mode"), "number:1");
    g_GameHeader.debugDisabled = 1;
    EXPECT_EQ(Get(nullptr, "debug_mode"), "number:0");
    g_GameHeader.debugDisabled = debug;
}

// ---- game state ----

// (The events on the way down are in VariableHostsTest, over a room with instances.)
TEST_F(VariableFamiliesTest, ScoreLivesHealthAndTheirSwitches) {
    // Rows run in order over the same state, and one with Unset() only reads, so the first lives
    // and health rows show the starting values -1 and 100. A switch turns on only above one half:
    // 0.51 gives 1 and 0.5 gives 0. Writing show_score also marks that a script has set it, even
    // when the value written is 0.
    RunRows(nullptr, {
                         {"lives", kNo, Unset(), "number:-1"},
                         {"lives", kNo, Real(1), "number:1"},
                         {"lives", kNo, Real(0.4), "number:0"},
                         {"health", kNo, Unset(), "number:100"},
                         {"health", kNo, Real(0.5), "number:0.50"},
                         {"health", kNo, Real(0), "number:0"},
                         {"score", kNo, Real(2.5), "number:2", [] { return std::to_string(g_RunGlobals.score); }, "2"},
                         {"show_score", kNo, Real(0), "number:0", [] { return std::to_string(g_ShowScoreSetByScript); },
                          "1"},
                         {"show_lives", kNo, Real(0.51), "number:1",
                          [] { return std::to_string(g_RunGlobals.showLives); }, "1"},
                         {"show_health", kNo, Real(0.5), "number:0"},
                     });
}

TEST_F(VariableFamiliesTest, CaptionsAndTheLastError) {
    // error_occurred has a lower threshold than the show_ switches: 0.5 counts as true here but as
    // false for show_health. Numbers written to the text variables are kept as text, so 1.5 reads
    // back as the string 1.50.
    RunRows(nullptr, {
                         {"caption_health", kNo, Unset(), "string:Health: "},
                         {"caption_score", kNo, Str("Score: "), "string:Score: "},
                         {"caption_lives", kNo, Real(3), "string:3"},  // a number keeps its text
                         {"error_last", kNo, Unset(), "string:"},
                         {"error_last", kNo, Str("boom"), "string:boom"},
                         {"error_last", kNo, Real(1.5), "string:1.50"},
                         {"error_occurred", kNo, Unset(), "number:0"},
                         {"error_occurred", kNo, Real(0.5), "number:1"},
                         {"error_occurred", kNo, Real(0), "number:0"},
                     });
    // Freeing and setting up the globals again stands for a new run, which must forget the "3"
    // written to caption_lives above.
    RunGlobalsFree();
    RunGlobalsInit();
    EXPECT_EQ(Get(nullptr, "caption_lives"), "string:Lives: ");  // a new run starts again
    // The row writing 1.5 leaves a string behind that TearDown does not release. The pointer is
    // cleared after the release so that later code cannot reach the freed text.
    if (ErrorLastString) RefString_Release(ErrorLastString);
    ErrorLastString = nullptr;
}

TEST_F(VariableFamiliesTest, ClockAndDate) {
    RunRows(nullptr, {
                         {"iap_data", kNo, Unset(), "number:-1"},
                         {"fps_real", kNo, Unset(), "number:0"},
                     });
    // These values come from the real clock, so only ranges can be checked: months run from 1 to
    // 12 and weekdays go no higher than 6. The getter is called directly because a comparison
    // needs the number, not the text that Get returns.
    RValue r = Unset();
    Record("current_month")->getter(nullptr, kNo, &r);
    EXPECT_GE(r.val, 1.0);
    EXPECT_LE(r.val, 12.0);
    Record("current_weekday")->getter(nullptr, kNo, &r);
    EXPECT_LE(r.val, 6.0);
    Record("current_year")->getter(nullptr, kNo, &r);
    EXPECT_GE(r.val, 2024.0);
}

// ---- input, display and environment ----

TEST_F(VariableFamiliesTest, InputStateKeepsItsRanges) {
    std::string longText(2000, 'k');
    // Out-of-range writes are ignored rather than clamped: mouse_button stays 2 after a 6, and
    // keyboard_key stays 65 after 300 and -1. keyboard_lastkey has no such limit and takes 300.
    // For the text variables a number does different things: keyboard_lastchar keeps its x, while
    // keyboard_string becomes empty. cursor_sprite rounds, so 3.5 is stored as 4.
    RunRows(nullptr, {
                         {"mouse_button", kNo, Real(0), "number:0"},
                         {"mouse_button", kNo, Real(2), "number:2"},
                         {"mouse_button", kNo, Real(6), "number:2"},
                         {"mouse_lastbutton", kNo, Real(5), "number:5"},
                         {"keyboard_key", kNo, Real(65), "number:65"},
                         {"keyboard_key", kNo, Real(300), "number:65"},
                         {"keyboard_key", kNo, Real(-1), "number:65"},
                         {"keyboard_lastkey", kNo, Real(300), "number:300"},
                         {"keyboard_lastchar", kNo, Str("xyz"), "string:x"},
                         {"keyboard_lastchar", kNo, Real(66), "string:x"},
                         {"keyboard_string", kNo, Str("h\xC3\xA9llo"), "string:h\xC3\xA9llo"},
                         {"keyboard_string", kNo, Real(5), "string:"},
                         {"cursor_sprite", kNo, Unset(), "number:-1"},
                         {"cursor_sprite", kNo, Real(3.5), "number:4",
                          [] { return std::to_string(g_RunGlobals.cursorSprite); }, "4"},
                     });
    // A long text is cut and not refused: of the 2000 characters written, the first 1024 remain.
    EXPECT_EQ(Set(nullptr, "keyboard_string", Str(longText.c_str())), "");
    EXPECT_EQ(Get(nullptr, "keyboard_string"), "string:" + longText.substr(0, 1024));
}

TEST_F(VariableFamiliesTest, DisplayAndPlatformFacts) {
    // The header outlives the test, so the name is saved here and restored below. It is emptied to
    // make game_display_name fall back to its default title.
    const std::string name = g_GameHeader.gameName;
    g_GameHeader.gameName.clear();
    RunRows(nullptr, {
                         {"application_surface", kNo, Unset(), "number:-17899859"},
                         {"webgl_enabled", kNo, Unset(), "number:1"},
                         {"display_aa", kNo, Unset(), "number:0"},
                         {"os_type", kNo, Unset(), "number:6"},
                         {"os_device", kNo, Unset(), "number:-1"},
                         {"os_browser", kNo, Unset(), "number:-1"},
                         {"game_display_name", kNo, Unset(), "string:Made with Tarvex: Pandim"},
                     });
    g_GameHeader.gameName = "Cave";
    EXPECT_EQ(Get(nullptr, "game_display_name"), "string:Cave");
    g_GameHeader.gameName = name;
    g_RunGlobals.gameId = 77;
    EXPECT_EQ(Get(nullptr, "game_id"), "number:77");
    RValue r = Unset();
    Record("os_version")->getter(nullptr, kNo, &r);
    EXPECT_GT(r.val, 65536.0);  // a Linux release of 1.0 or later
}

TEST_F(VariableFamiliesTest, DirectoriesEndInASeparator) {
    // The directory is the part up to and including the last slash. A backslash counts only when
    // there is no slash at all, so the one after "demo" is passed over here, while the C: path
    // below is cut at its last backslash.
    SetWorkingDirectory("/games/demo\\data.win");
    EXPECT_EQ(Get(nullptr, "working_directory"), "string:/games/");  // a slash wins over a later backslash
    SetWorkingDirectory("/elsewhere/game.win");
    EXPECT_EQ(Get(nullptr, "working_directory"), "string:/games/");  // fixed once
    // The first path set stays until this reset, so each new case needs one before it.
    WorkingDirectory_Reset();
    SetWorkingDirectory("C:\\games\\x.win");
    EXPECT_EQ(Get(nullptr, "working_directory"), "string:C:\\games\\");
    WorkingDirectory_Reset();
    // A separator at position 0 is treated as no directory, so the result is empty and not "/".
    SetWorkingDirectory("/game.win");  // only a first-character separator
    EXPECT_EQ(Get(nullptr, "working_directory"), "string:");
    // The temporary directory ends in a backslash on this platform too, unlike the working
    // directory, which keeps the separator of its path.
    const std::string temp = Get(nullptr, "temp_directory");
    EXPECT_EQ(temp.back(), '\\') << temp;
    RValue v = Unset();
    // A path that already ends in a slash gets no second separator, and an empty path stays empty
    // instead of turning into a lone separator.
    SetResultDirectoryString(&v, "/tmp/");
    EXPECT_EQ(VarText(v), "string:/tmp/");
    SetResultDirectoryString(&v, "");
    EXPECT_EQ(VarText(v), "string:");
    RValue_Free(&v);
}

// ---- rooms, backgrounds and views ----

TEST_F(VariableFamiliesTest, WithoutARoomReadsHaveTheirValuesAndWritesChangeNothing) {
    // SetUp left no current room, so the values written in these rows must vanish: room_width is
    // given 100 and still reads -1. The fallback is not the same for all variables, with -4 for
    // instance_id and 0 for background_width and view_camera, so a shared default would break some
    // rows.
    RunRows(nullptr, {
                         {"room_width", kNo, Real(100), "number:-1"},
                         {"room_caption", kNo, Str("x"), "string:"},
                         {"room_persistent", kNo, Unset(), "number:-1"},
                         {"room_speed", kNo, Real(20), "number:-1"},
                         {"instance_count", kNo, Unset(), "number:-1"},
                         {"instance_id", 0, Unset(), "number:-4"},
                         {"background_x", 0, Real(5), "number:-1"},
                         {"background_width", 0, Unset(), "number:0"},
                         {"view_xview", 3, Real(5), "number:-1"},
                         {"view_wport", 0, Real(5), "number:-1"},
                         {"view_hborder", 0, Real(5), "number:-1"},
                         {"view_camera", 0, Real(5), "number:0"},
                         {"view_surface_id", 0, Real(5), "number:-1"},
                         {"room_first", kNo, Unset(), "number:-1"},  // an empty room order
                         {"room_last", kNo, Unset(), "number:-1"},
                     });
    // The value is checked before the room is needed: 0.4 raises the error even with no room,
    // whereas the 20 in the rows above is dropped quietly.
    EXPECT_EQ(Set(nullptr, "room_speed", Real(0.4)), "Trying to set the room speed to a value <= 0.");
}

TEST_F(VariableFamiliesTest, RoomFieldsSlotsAndViews) {
    CRoom* room = Room();
    // The side-effect lambdas read the room's fields directly, so a getter and setter that agree
    // on a wrong field still fail. An index outside the slots falls back to slot 0: writing
    // background_visible at -1 changes backgrounds[0], and view_xview at 8 reads view 0, which is
    // still 0 because the 40 went to view 3. Ports round halves to the even number, 10.5 to 10 and
    // 11.5 to 12. The colour 0xFF8800 is 16746496 in decimal. transition_steps accepts the 9 but
    // goes on reading 0.
    RunRows(nullptr, {
                         {"room_width", kNo, Real(800.5), "number:800", [room] { return std::to_string(room->width); },
                          "800"},
                         {"room_persistent", kNo, Real(0.5), "number:0"},
                         {"room_persistent", kNo, Real(0.51), "number:1"},
                         {"room_caption", kNo, Str("Level 1"), "string:Level 1",
                          [room] { return std::string(room->caption ? room->caption : "<none>"); }, "Level 1"},
                         {"room_caption", kNo, Real(3), "string:",  // any other kind removes it
                          [room] { return std::string(room->caption ? room->caption : "<none>"); }, "<none>"},
                         {"background_colour", kNo, Real(0xFF8800), "number:16746496"},
                         {"background_color", kNo, Unset(), "number:16746496"},
                         {"background_showcolour", kNo, Real(0), "number:0"},
                         {"background_showcolor", kNo, Unset(), "number:0"},
                         {"background_visible", 3, Real(1), "number:1",
                          [room] { return std::to_string(room->backgrounds[3].visible); }, "1"},
                         {"background_visible", 8, Unset(), "number:0"},  // slot 0
                         {"background_visible", -1, Real(1), "number:1",
                          [room] { return std::to_string(room->backgrounds[0].visible); }, "1"},
                         {"background_x", 2, Real(12.25), "number:12.25",
                          [room] { return RealText(room->backgrounds[2].x); }, "number:12.25"},
                         {"background_index", 2, Real(2), "number:2"},
                         {"background_width", 2, Unset(), "number:0"},  // no such background
                         {"background_blend", 1, Real(-1), "number:-1"},  // read signed
                         {"background_alpha", 7, Real(0.5), "number:0.50",
                          [room] { return RealText(room->backgrounds[7].alpha); }, "number:0.50"},
                         {"view_xview", 3, Real(40), "number:40", [room] { return RealText(room->views[3].viewX); },
                          "number:40"},
                         {"view_xview", 8, Unset(), "number:0"},
                         {"view_xview", kNo, Unset(), "number:0"},
                         {"view_xport", 1, Real(10.5), "number:10"},
                         {"view_xport", 1, Real(11.5), "number:12",
                          [room] { return std::to_string(room->views[1].portX); }, "12"},
                         {"view_hborder", 1, Real(7), "number:7"},
                         {"view_visible", 2, Real(0.5), "number:0"},
                         {"view_visible", 2, Real(0.51), "number:1",
                          [room] { return std::to_string(room->views[2].enabled); }, "1"},
                         {"view_camera", 4, Real(9), "number:9",
                          [room] { return std::to_string(room->views[4].cameraId); }, "9"},
                         {"view_surface_id", 4, Real(3), "number:3"},
                         {"view_enabled", kNo, Real(1), "number:1"},
                         {"transition_steps", kNo, Real(9), "number:0"},
                     });
    // Another room made current is what the next read sees.
    room->width = 96;
    // The width was changed in the room itself, past the setter, so reading 96 shows that the
    // getter keeps no copy of the earlier 800.
    EXPECT_EQ(Get(nullptr, "room_width"), "number:96");
}

TEST_F(VariableFamiliesTest, RoomSpeedByFormat) {
    CRoom* room = Room();
    room->speed = 30;
    g_GameHeader.newerFormat = false;
    // 0.4 rounds to 0 and is refused before anything is stored, so the 30 set above must survive.
    EXPECT_EQ(Set(nullptr, "room_speed", Real(0.4)), "Trying to set the room speed to a value <= 0.");
    EXPECT_EQ(room->speed, 30);
    EXPECT_EQ(Set(nullptr, "room_speed", Real(0.6)), "");
    EXPECT_EQ(Get(nullptr, "room_speed"), "number:0");  // passes as 1, stored truncated
    // With the newer format the variable works on the frame timer instead of the room, which is
    // why 59.5 keeps its fraction. The 0 in the room's speed is left from the older-format write
    // of 0.6.
    g_GameHeader.newerFormat = true;
    const double rate = FrameTimer_GetFPS();
    EXPECT_EQ(Set(nullptr, "room_speed", Real(59.5)), "");
    EXPECT_EQ(FrameTimer_GetFPS(), 59.5);
    EXPECT_EQ(Get(nullptr, "room_speed"), "number:59.50");
    EXPECT_EQ(room->speed, 0);  // the room's own speed is not the clock's
    // The timer's rate is global and the fixture does not reset it, so the saved rate goes back
    // here for the tests that follow.
    FrameTimer_SetRate(rate);
}

TEST_F(VariableFamiliesTest, RoomChangeAndTransitions) {
    const int32_t a = Room_Add();
    const int32_t b = Room_Add();
    // The order is the reverse of creation, so room_first and room_last cannot pass by simply
    // returning the lowest and highest room number.
    const int32_t order[] = {b, a};
    Room_SetOrder(order, 2);
    EXPECT_EQ(Get(nullptr, "room_first"), RealText(b));
    EXPECT_EQ(Get(nullptr, "room_last"), RealText(a));
    g_CurrentRoomIndex = a;
    // Setting room only files a request. The current index stays at a, so the script goes on
    // reading the old room until the change is carried out.
    EXPECT_EQ(Set(nullptr, "room", Real(b)), "");
    EXPECT_EQ(g_RoomChangeRequest, b);
    EXPECT_EQ(Get(nullptr, "room"), RealText(a));  // changes after the step
    EXPECT_EQ(Set(nullptr, "room", Real(7)), "Unexisting room number: 7");
    {
        // With errors suppressed, a room number that does not exist asks the game to quit instead
        // of raising. The scope is kept in its own block so that the later checks see errors
        // again.
        ErrorSuppressionScope quiet;
        Set(nullptr, "room", Real(9));
        EXPECT_EQ(g_RoomChangeRequest, kRoomChangeQuit);
    }
    // A pending end of the game wins over a room change: even the valid room a must not replace
    // the request.
    g_RoomChangeRequest = kRoomChangeEndGame;
    EXPECT_EQ(Set(nullptr, "room", Real(a)), "");
    EXPECT_EQ(g_RoomChangeRequest, kRoomChangeEndGame);  // the game is ending
    g_RoomChangeRequest = kRoomChangeNone;
    // The write is accepted without an error but has no effect, so the variable still reads 0.
    EXPECT_EQ(Set(nullptr, "transition_kind", Real(5)), "");
    EXPECT_EQ(Get(nullptr, "transition_kind"), "number:0");
    // TearDown does not touch this index, and the rooms it refers to are about to be freed.
    g_CurrentRoomIndex = -1;
}

// ---- the whole table, every family handed over ----

TEST_F(VariableFamiliesTest, ReadOnlyRecordsAreExactlyThoseWithoutSetter) {
    // A variable that gains or loses its setter must also be moved in or out of this list, or the
    // test fails. Names are compared exactly, including case, as in NaN.
    const std::set<std::string> readOnly = {
        "in_collision_tree", "object_index", "id", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom",
        "image_number", "sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "path_index",
        "async_load", "event_data", "iap_data", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_speed",
        "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_position_xprevious", "phy_position_yprevious",
        "phy_collision_points", "phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y",
        "display_aa", "delta_time", "webgl_enabled", "in_sequence", "sequence_instance",
        "argument_relative", "argument_count", "debug_mode", "pointer_invalid", "pointer_null", "undefined", "NaN",
        "infinity", "room_first", "room_last", "game_id", "game_display_name", "game_project_name", "game_save_id",
        "working_directory", "temp_directory", "program_directory", "instance_count", "instance_id",
        "background_width", "background_height", "view_current", "mouse_x", "mouse_y", "fps", "fps_real",
        "current_time", "current_year", "current_month", "current_day", "current_weekday", "current_hour",
        "current_minute", "current_second", "event_type", "event_number", "event_object", "event_action",
        "application_surface", "os_type", "os_device", "os_version", "os_browser", "browser_width", "browser_height",
    };
    int32_t readOnlyCount = 0;
    for (int32_t id = 0; id < BuiltinVariableCount; ++id) {
        const BuiltinVariableRecord* record = BuiltinVariable_Get(id);
        // These two are ASSERTs because the lines after them read through the record.
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getter, nullptr) << record->name;
        const bool listed = readOnly.count(record->name) != 0;
        // The flag is compared with both the list and the presence of a setter, so a record that
        // claims to be writable but has no setter fails even if the list agrees with its flag.
        EXPECT_EQ(record->canSet, !listed) << record->name;
        EXPECT_EQ(record->canSet, record->setter != nullptr) << record->name;
        readOnlyCount += listed;
    }
    // The loop visits registered variables only, so a misspelled or removed name in the list would
    // go unnoticed there. It would leave this count below the size of the set.
    EXPECT_EQ(readOnlyCount, int32_t(readOnly.size()));  // every listed name is registered
}


TEST_F(VariableFamiliesTest, EveryRegisteredVariableHasItsOwnAccessors) {
    // A variable still pending is one for which no family has handed over accessors; the message
    // names it.
    for (int32_t id = 0; id < BuiltinVariableCount; ++id)
        EXPECT_FALSE(BuiltinVariable_IsPending(id)) << BuiltinVariableName(id);
    CInstance* inst = AddInstance(100001, 3);
    RValue v = Real(40);
    // The write goes through the general path by variable id, and must land in the instance's own
    // m_x field and not in a property created beside it. 40 is exact as a float, so the equality
    // check holds.
    EXPECT_TRUE(SetVariableValue(inst, FindBuiltinVariable("x"), kBuiltinNoIndex, &v));
    EXPECT_EQ(inst->m_x, 40.0f);
    EXPECT_EQ(inst->FindProperty(0), nullptr);  // no ordinary cell
}

}  // namespace
