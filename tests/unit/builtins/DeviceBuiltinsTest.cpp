// The device, display, virtual-key and input-recording builtins through the builtin table, and an
// input replay recorded from SDL events pushed into the real (offscreen) window and played back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../services/FileAreasFixture.h"
#include "builtins/Function_Device.h"
#include "builtins/RegistrationCheck.h"
#include "ds/Buffer.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Handles.h"
#include "game/GameMain.h"
#include "game/IO_Hosts.h"
#include "game/Room_Draw.h"
#include "game/RunState.h"
#include "io/Display.h"
#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/InputReplay.h"
#include "io/SdlEvents.h"
#include "io/VirtualButtons.h"
#include "platform/FileAreas.h"
#include "platform/Matrix.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"
#include "platform/Thread.h"
#include "support/BuiltinCall.h"
#include "support/GamepadEvents.h"
#include "support/LineConsole.h"

namespace {

// Calls the device, display, virtual-key and input-recording builtins by name and checks them
// against the global state behind them. DeviceBuiltins fills g_InputState and the GUI layer by
// hand and needs no window. InputReplayRoundTrip opens one, pushes SDL events and runs the message
// and update calls step by step; a recording goes through a save file, and its playback must give
// the same input and random numbers at every step. Both fixtures free the builtin table and
// register just the groups they use.
bool Undefined(const BuiltinOutcome& o) { return RValue_Kind(&o.result) == VALUE_UNDEFINED; }

RValue Real(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}
RValue Text(const char* s) {
    RValue v{};
    RValue_SetString(&v, s);
    return v;
}

class DeviceBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        // Freed first, because names left by other tests would spoil the exact table size that the
        // registration test expects.
        CodeFunction_FreeTable();
        Builtins_RegisterVirtualKeys();
        Builtins_RegisterDisplayDevices();
        Builtins_RegisterInputRecording();
        VirtualButtons_CreateTable();
        Room_ResetDrawState();
        // Everything starts at zero, so a test needs to set only the devices it reads.
        std::memset(&g_InputState, 0, sizeof g_InputState);
    }
    void TearDown() override {
        VirtualButtons_FreeTable();
        Room_ResetDrawState();
        CodeFunction_FreeTable();
    }
};

TEST_F(DeviceBuiltins, NamesAreRegisteredWithTheirCounts) {
    ExpectRegisteredOnce({{"device_mouse_check_button", 2}, {"Ondrel_MouseCheckButton", 2},
                          {"device_mouse_check_button_pressed", 2}, {"Ondrel_MouseCheckButtonPressed", 2},
                          {"device_mouse_check_button_released", 2}, {"Ondrel_MouseCheckButtonReleased", 2},
                          {"device_mouse_x", 1}, {"Ondrel_MouseX", 1}, {"device_mouse_y", 1}, {"Ondrel_MouseY", 1},
                          {"device_mouse_raw_x", 1}, {"Ondrel_MouseXRaw", 1}, {"device_mouse_raw_y", 1},
                          {"Ondrel_MouseYRaw", 1}, {"device_mouse_x_to_gui", 1}, {"device_mouse_y_to_gui", 1},
                          {"device_get_tilt_x", 0}, {"Ondrel_GetTiltX", 0}, {"device_get_tilt_y", 0},
                          {"Ondrel_GetTiltY", 0}, {"device_get_tilt_z", 0}, {"Ondrel_GetTiltZ", 0},
                          {"device_is_keypad_open", 0}, {"Ondrel_IsKeypadOpen", 0}, {"display_get_dpi_x", 0},
                          {"display_get_dpi_y", 0}, {"display_set_gui_size", 2}, {"display_set_gui_maximise", 2},
                          {"display_set_gui_maximize", 2}, {"display_get_gui_width", 0}, {"display_get_gui_height", 0},
                          {"virtual_key_add", 5}, {"Ondrel_AddVirtualKey", 5}, {"virtual_key_delete", 1},
                          {"Ondrel_DeleteVirtualKey", 1}, {"virtual_key_show", 1}, {"Ondrel_ShowVirtualKey", 1},
                          {"virtual_key_hide", 1}, {"Ondrel_HideVirtualKey", 1}, {"clickable_add", 6},
                          {"clickable_add_ext", 8}, {"clickable_change", 4}, {"clickable_change_ext", 5},
                          {"clickable_delete", 1}, {"clickable_exists", 1}, {"clickable_set_style", 2},
                          {"gxc_input_playback", 1}, {"gxc_record_input_playback", 1}, {"gxc_save_input_playback", 1}});
    // The list above has 49 entries, so an equal table size means that the three groups register
    // nothing else.
    EXPECT_EQ(BuiltinFunctionCount(), 49);
}

TEST_F(DeviceBuiltins, PointerPositionsPerDeviceAndOutsideTheRange) {
    // Different numbers for each device and axis, so that a wrong index or a swapped x and y
    // shows.
    g_InputState.x[3] = 40;
    g_InputState.y[3] = 70;
    g_InputState.x[0] = 100;
    g_InputState.y[0] = 7;
    // Devices run from 0 to 9, so -1 and 10 are the first ids beyond each end, where the raw reads
    // answer 0. The GUI cases return the raw 100 and 7, as the draw state reset in SetUp leaves a
    // mapping that changes nothing.
    struct Case {
        const char* name;
        double device, expected;
    } cases[] = {{"device_mouse_raw_x", 3, 40}, {"device_mouse_raw_y", 3, 70}, {"device_mouse_raw_x", 10, 0},
                 {"device_mouse_raw_x", -1, 0},  {"device_mouse_raw_y", 10, 0}, {"Ondrel_MouseXRaw", 0, 100},
                 {"device_mouse_x_to_gui", 0, 100}, {"device_mouse_y_to_gui", 0, 7}};
    for (const Case& c : cases) EXPECT_EQ(CallBuiltin(c.name, {Real(c.device)}).Real(), c.expected) << c.name << c.device;
    // Outside 0..9 the GUI mapping leaves the result undefined.
    for (double device : {-1.0, 10.0}) {
        EXPECT_TRUE(Undefined(CallBuiltin("device_mouse_x_to_gui", {Real(device)})));
        EXPECT_TRUE(Undefined(CallBuiltin("device_mouse_y_to_gui", {Real(device)})));
    }
}

TEST_F(DeviceBuiltins, GuiMappingUsesTheWindowToGuiMatrixAndRoundsDown) {
    // Points are multiplied as rows: x becomes x*m00 + y*m10 + m30, so the translation sits in
    // elements 12 and 13.
    Matrix m;
    Matrix_SetIdentity(m);
    m.m[0] = 0.5f;   // m00
    m.m[4] = 0.25f;  // m10
    m.m[12] = -3.0f; // m30
    m.m[1] = 0.0f;
    m.m[5] = 2.0f;   // m11
    m.m[13] = 0.5f;  // m31
    g_GuiLayer.windowToGui = m;
    g_InputState.x[2] = 11;
    g_InputState.y[2] = 5;
    // 11*0.5 + 5*0.25 - 3 = 3.75; 5*2 + 0.5 = 10.5
    EXPECT_EQ(CallBuiltin("device_mouse_x_to_gui", {Real(2)}).Real(), 3.0);
    EXPECT_EQ(CallBuiltin("device_mouse_y_to_gui", {Real(2)}).Real(), 10.0);
    g_InputState.x[2] = -11;
    // -11*0.5 + 5*0.25 - 3 is -7.25; cutting off the fraction would give -7, so the negative case
    // tells the two roundings apart.
    EXPECT_EQ(CallBuiltin("device_mouse_x_to_gui", {Real(2)}).Real(), -8.0);  // -7.25 rounds down
    float gx, gy;
    // The function itself keeps the fraction; only the builtins round.
    TransformToGui(11.0f, 5.0f, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 3.75f);
    EXPECT_FLOAT_EQ(gy, 10.5f);
}

TEST_F(DeviceBuiltins, GuiSizeAndMaximise) {
    g_RunGlobals.appSurfaceWidth = 320;
    g_RunGlobals.appSurfaceHeight = 200;
    EXPECT_EQ(CallBuiltin("display_set_gui_size", {Real(640), Real(360)}).Real(), 0.0);
    EXPECT_EQ(CallBuiltin("display_get_gui_width", {}).Real(), 640);
    EXPECT_EQ(CallBuiltin("display_get_gui_height", {}).Real(), 360);
    // Maximising drops the 640 by 360 set before, and the GUI size reads back as that of the
    // application surface, 320 by 200.
    EXPECT_TRUE(Undefined(CallBuiltin("display_set_gui_maximise", {Real(2), Real(3)})));
    EXPECT_EQ(CallBuiltin("display_get_gui_width", {}).Real(), 320);
    EXPECT_EQ(CallBuiltin("display_get_gui_height", {}).Real(), 200);

    // Two arguments set only the scales: the offsets stay unset, so the GUI is centred alone.
    Matrix view, inverse;
    GUIMatrices two, four;
    GRIntRect area;
    Room_BuildGUIMatrices(&view, &inverse, &two, &area);
    EXPECT_EQ(two.scaleX, 2.0f);
    EXPECT_EQ(two.scaleY, 3.0f);
    CallBuiltin("display_set_gui_maximize", {Real(2), Real(3), Real(10), Real(20)});
    Room_BuildGUIMatrices(&view, &inverse, &four, &area);
    // Centring adds its own offset to both results, so the test compares differences, which leave
    // just the 10 and 20 passed in.
    EXPECT_EQ(four.offsetX - two.offsetX, 10.0f);
    EXPECT_EQ(four.offsetY - two.offsetY, 20.0f);
    // 2147483648 is one more than the largest int32. Such an offset counts as not set, and the GUI
    // is centred alone again.
    CallBuiltin("display_set_gui_maximise", {Real(2), Real(3), Real(2147483648.0), Real(2147483648.0)});
    Room_BuildGUIMatrices(&view, &inverse, &four, &area);
    EXPECT_EQ(four.offsetX, two.offsetX);
    // SetUp doesn't touch these two globals, so the test puts them back itself.
    g_RunGlobals.appSurfaceWidth = g_RunGlobals.appSurfaceHeight = -1;
}

TEST_F(DeviceBuiltins, VirtualKeysTakeTheFirstFreeRecordAndRefuseBadHandles) {
    // Only x varies; y 20, width 30, height 40 and key 65 stay fixed for the checks of the record
    // below.
    auto add = [](double x) {
        return CallBuiltin("virtual_key_add", {Real(x), Real(20), Real(30), Real(40), Real(65)}).Real();
    };
    EXPECT_EQ(add(10), 1.0);
    EXPECT_EQ(add(11), 2.0);
    // A handle is the record's index plus one: handle 1 is record 0, which leaves 0 free to be an
    // illegal handle.
    const VirtualButton* first = VirtualButton_Get(0);
    EXPECT_EQ(first->flags, kVirtualButtonActive);  // in use, not shown
    // The record holds edges and not a size: right is 10 + 30 = 40 and bottom is 20 + 40 = 60.
    EXPECT_EQ(first->right, 40);
    EXPECT_EQ(first->bottom, 60);
    EXPECT_EQ(first->key, 65);
    CallBuiltin("virtual_key_show", {Real(1)});
    EXPECT_EQ(first->flags, kVirtualButtonActive | kVirtualButtonVisible);
    CallBuiltin("Ondrel_HideVirtualKey", {Real(1)});
    EXPECT_EQ(first->flags, kVirtualButtonActive);
    EXPECT_EQ(CallBuiltin("virtual_key_delete", {Real(1)}).error, "");
    // Cleared flags make the record free, so the next add returns handle 1 again although handle 2
    // is still in use.
    EXPECT_EQ(first->flags, 0);
    EXPECT_EQ(add(12), 1.0);
    EXPECT_EQ(first->left, 12);

    // Valid handles are 1 to 128. These are zero, a negative one and the first past the end.
    for (double id : {0.0, -3.0, 129.0})
        for (const char* name : {"virtual_key_hide", "virtual_key_show", "virtual_key_delete"})
            EXPECT_EQ(CallBuiltin(name, {Real(id)}).error, "Illegal virtual key handle") << name << id;
    // The last handle is accepted although no key was added there: the check is on the range, not
    // on whether the record is in use.
    EXPECT_EQ(CallBuiltin("virtual_key_hide", {Real(128)}).error, "");

    // A full table, and no table at all, give -1.
    while (add(0) > 0) {
    }
    EXPECT_EQ(add(0), -1.0);
    // TearDown frees the table once more, so freeing must also work when there is no table.
    VirtualButtons_FreeTable();
    EXPECT_EQ(add(0), -1.0);
    EXPECT_EQ(CallBuiltin("virtual_key_show", {Real(1)}).error, "Illegal virtual key handle");
}

TEST_F(DeviceBuiltins, SensorsThisPlatformLacksAnswerZeroAndDpiFallsBackTo96) {
    for (const char* name : {"device_get_tilt_x", "device_get_tilt_y", "device_get_tilt_z", "device_is_keypad_open",
                             "Ondrel_GetTiltX", "Ondrel_IsKeypadOpen"})
        EXPECT_EQ(CallBuiltin(name, {}).Real(), 0.0) << name;
    // Unlike the sensors, which answer 0, these leave the result undefined.
    for (const char* name : {"clickable_add", "clickable_exists"})
        EXPECT_TRUE(Undefined(CallBuiltin(name, {}))) << name;
    // No display: SDL's video is not initialised here.
    EXPECT_EQ(CallBuiltin("display_get_dpi_x", {}).Real(), 96.0);
    EXPECT_EQ(CallBuiltin("display_get_dpi_y", {}).Real(), 96.0);
}

// ---- the input replay ----

// What one step's input looks like to a game: every part a replay of flags 6 holds.
struct StepInput {
    std::vector<uint8_t> keys, buttons;
    std::vector<int32_t> values;
    // Drawing these numbers moves the generator on, so recording and playback match only if both
    // capture exactly once a step.
    uint32_t random[2];
    // The defaulted comparison takes in every member, so a field added here is compared without
    // further code.
    bool operator==(const StepInput&) const = default;
};

StepInput Capture() {
    const InputState& s = g_InputState;
    StepInput in;
    for (const uint8_t* set : {s.keyDown, s.keyPressed, s.keyReleased}) in.keys.insert(in.keys.end(), set, set + kKeyCount);
    // The two-dimensional arrays are copied as one flat run. sizeof serves as the element count,
    // which holds only while an element is one byte.
    for (const auto* set : {&s.buttonDown, &s.buttonPressed, &s.buttonReleased})
        in.buttons.insert(in.buttons.end(), &(*set)[0][0], &(*set)[0][0] + sizeof *set);
    in.buttons.insert(in.buttons.end(), s.wheelUp, s.wheelUp + kPointerDevices);
    in.buttons.insert(in.buttons.end(), s.wheelDown, s.wheelDown + kPointerDevices);
    // The two key codes come first, then four values for each device, so index 2 is the x of
    // device 0.
    in.values = {s.key, s.lastKey};
    for (int32_t d = 0; d < kPointerDevices; ++d)
        in.values.insert(in.values.end(), {s.x[d], s.y[d], s.button[d], s.lastButton[d]});
    in.random[0] = WellRandom();
    in.random[1] = WellRandom();
    return in;
}

// The simple events waiting on the asynchronous list as (subtype, "type"); taking them empties it.
std::vector<std::pair<int32_t, std::string>> TakeEvents() {
    // The records are gathered before any is removed, since removing one changes the list that the
    // loop would be walking.
    std::vector<HTTP_REQ_CONTEXT*> records;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext) records.push_back(r);
    std::vector<std::pair<int32_t, std::string>> out;
    for (HTTP_REQ_CONTEXT* r : records) {
        // Only records with this process function carry an AsyncEventRecord as user data. Others
        // are not read, but are still cleaned up and removed.
        if (r->m_pProcess == AsyncEvent_Process) {
            const auto* e = static_cast<const AsyncEventRecord*>(r->m_pUserData);
            out.emplace_back(e->subtype, PadEventText(DsMap_Get(e->map), "type"));
        }
        // The event's text was copied out above, so nothing needs the record or its map after the
        // cleanup.
        if (r->m_pCleanup) r->m_pCleanup(r);
        AsyncRequest_Remove(r);
    }
    return out;
}

class InputReplayRoundTrip : public FileAreasTest {
protected:
    void SetUp() override {
        FileAreasTest::SetUp();
        CodeFunction_FreeTable();
        Builtins_RegisterInputRecording();
        Builtins_RegisterVirtualKeys();
        // The replay state is global; a fresh one keeps a recording left open by a failed test out
        // of this one.
        g_InputReplay = InputReplay{};
        Thread_MarkMainThread();
        IOHosts_Install();
        MessageBox_SetHeadless(false);
        // A fatal failure here skips the rest of SetUp and the test body, but TearDown still runs.
        ASSERT_NE(CreateMainWindow(640, 480), nullptr) << SDL_GetError();
        ProcessMessages();
        IO_Init();
        // One update before the test begins, so that what opening the window caused doesn't land
        // in the first recorded step.
        IOUpdate();
    }
    void TearDown() override {
        // Waiting events refer to maps, so they are taken off the list before Ds_FreeAll frees
        // every map.
        TakeEvents();
        IO_Shutdown();
        MainWindow_Destroy();
        WindowHost_SetDefaults();
        MessageBox_SetHeadless(true);
        Ds_FreeAll();
        FreeAllBuffers();
        g_InputReplay = InputReplay{};
        CodeFunction_FreeTable();
        FileAreasTest::TearDown();
    }
    // The order matters: ProcessMessages brings in the pushed SDL events, IOUpdate turns them into
    // this step's input, and only then is it captured.
    static StepInput Step() {
        ProcessMessages();
        IOUpdate();
        return Capture();
    }
};

using namespace sdl_events;

TEST_F(InputReplayRoundTrip, PlaybackGivesTheRecordedInputAndRandomNumbersStepByStep) {
    LineConsole console(&g_DebugConsole);
    // Seeded before the recording starts, because the stream's header keeps the generator's state
    // from that moment.
    SeedRandom(1234);
    CallBuiltin("gxc_record_input_playback", {Real(6)});
    std::vector<StepInput> recorded;
    recorded.push_back(Step());
    Key(SDL_SCANCODE_A, true);
    recorded.push_back(Step());
    Motion(100, 50);
    Button(SDL_BUTTON_LEFT, true, 100, 50);
    recorded.push_back(Step());
    Key(SDL_SCANCODE_A, false);
    Wheel(1);
    recorded.push_back(Step());
    Button(SDL_BUTTON_LEFT, false, 120, 60);
    Motion(120, 60);
    recorded.push_back(Step());
    CallBuiltin("gxc_save_input_playback", {Text("replay.bin")});
    ASSERT_FALSE(g_InputReplay.recording);
    // A successful save also lets go of the buffer, so a new recording can start.
    EXPECT_EQ(g_InputReplay.recordBuffer, -1);
    // These checks make sure that the events really reached the recording; five empty steps would
    // also play back as equal. Index 65 falls in the key-down set, which comes first.
    ASSERT_TRUE(recorded[1].keys[65]);     // the key went down
    ASSERT_TRUE(recorded[2].buttons[0]);   // and the left button
    ASSERT_EQ(recorded[2].values[2], 100);

    // Live input meanwhile changes nothing of what the recording holds.
    IO_Clear();
    // A different seed, so equal random numbers below can only come from the state that playback
    // restores.
    SeedRandom(99);
    CallBuiltin("gxc_input_playback", {Text("replay.bin")});
    EXPECT_TRUE(console.Has("Found input playback of 5 frames \n"));
    ASSERT_TRUE(g_InputReplay.playing);
    for (size_t i = 0; i < recorded.size(); ++i) {
        // Other keys, buttons and positions are pushed during playback, pressed on even steps and
        // released on odd ones. Any of it leaking through would make the comparison fail.
        Key(SDL_SCANCODE_B, i % 2 == 0);
        Button(SDL_BUTTON_RIGHT, i % 2 == 0, 7, 9);
        Motion(int32_t(i) * 3, 1);
        EXPECT_EQ(Step(), recorded[i]) << "step " << i;
    }
    EXPECT_TRUE(g_InputReplay.playing);
    // Emptied here so that the list checked below holds only what the next step posts.
    TakeEvents();
    // The sixth step finds no frame left. Playback ends there, and not right after the fifth frame
    // was used.
    Step();
    EXPECT_FALSE(g_InputReplay.playing);
    EXPECT_TRUE(console.Has("Ending playback as we have reached the end of the buffer " +
                            std::to_string(g_InputReplay.streamSize) + "\n"));
    using Events = std::vector<std::pair<int32_t, std::string>>;
    EXPECT_EQ(TakeEvents(), (Events{{75, "ReplayPlaybackStopped"}}));
}

TEST_F(InputReplayRoundTrip, TheStreamHoldsTheHeaderAndFramesOfItsFlags) {
    struct Case {
        // The number of 4-byte values a frame takes for each set of flags.
        int32_t flags, values;
    } cases[] = {{3, 210}, {1, 21}, {4, 773}, {0, 0}, {6, 983}};
    for (const Case& c : cases) {
        SeedRandom(77);
        // One number is drawn after seeding, so the generator has moved on: the header must hold
        // its present state, while the seed word still says 77.
        WellRandom();
        WellRandomState state;
        Random_GetState(&state);
        CallBuiltin("gxc_record_input_playback", {Real(c.flags)});
        Step();
        Step();
        CallBuiltin("gxc_save_input_playback", {Text("flags.bin")});
        uint32_t size = 0;
        char* file = FileArea_ReadSaveFile("flags.bin", &size);
        ASSERT_NE(file, nullptr);
        Buffer_Standard packed(reinterpret_cast<uint8_t*>(file), int32_t(size), kBufferKindFixed, 1, true);
        packed.NoteUsedTo(size);
        int32_t length = 0;
        uint8_t* stream = packed.Decompress(&length);
        ASSERT_NE(stream, nullptr);
        // The header is 22 words, or 88 bytes, followed by two bytes for the name. Those shift
        // everything behind them, so only words 0 to 21 are read here, and the division drops the
        // odd two bytes at the end.
        std::vector<uint32_t> words(size_t(length / 4));
        std::memcpy(words.data(), stream, words.size() * 4);
        EXPECT_EQ(words[0], 20817u);
        EXPECT_EQ(words[1], 77u);  // the seed word
        EXPECT_EQ(words[2], state.index);
        EXPECT_EQ(std::vector<uint32_t>(words.begin() + 3, words.begin() + 19),
                  std::vector<uint32_t>(state.state, state.state + 16));
        EXPECT_EQ(words[19], 0u);
        EXPECT_EQ(words[20], 2u);  // frames
        EXPECT_EQ(int32_t(words[21]), c.flags);
        EXPECT_EQ(stream[88], 0x04);  // no name
        EXPECT_EQ(stream[89], 0);
        // 90 bytes of header and name, then two frames of 4-byte values: for flags 1 that is 90 +
        // 2 * 4 * 21 = 258.
        EXPECT_EQ(length, 90 + 2 * 4 * c.values) << c.flags;
        EXPECT_EQ(InputReplay_FrameValues(c.flags), c.values);
        // The decompressed stream belongs to the caller and is released with MemFree.
        MemFree(stream);
    }
}

TEST_F(InputReplayRoundTrip, RefusalsAndFailedLoadsStartNothing) {
    LineConsole console(&g_DebugConsole);
    CallBuiltin("gxc_record_input_playback", {Real(4)});
    CallBuiltin("gxc_record_input_playback", {Real(4)});
    EXPECT_TRUE(console.Has("Input already recording, can't record\n"));
    CallBuiltin("gxc_input_playback", {Text("replay.bin")});  // not there yet: nothing starts
    EXPECT_TRUE(console.Has("Unable to load file unable to playback input replay.bin\n"));
    EXPECT_FALSE(g_InputReplay.playing);
    Step();
    // A save the save area refuses keeps the recording for another try.
    CallBuiltin("gxc_save_input_playback", {Text("")});
    EXPECT_TRUE(console.Has("Unable to write input recording \n"));
    EXPECT_NE(g_InputReplay.recordBuffer, -1);
    CallBuiltin("gxc_save_input_playback", {Text("replay.bin")});
    // The first save closed the recording, so this second one finds no buffer. A count of 1 shows
    // that the first didn't complain.
    CallBuiltin("gxc_save_input_playback", {Text("replay.bin")});
    EXPECT_EQ(console.CountOf("Unable to find RecordBuffer, can't save recording\n"), 1u);

    // A stopped recording whose buffer is still set refuses a new one.
    g_InputReplay.recordBuffer = CreateBuffer(16, kBufferKindGrow, 1);
    CallBuiltin("gxc_record_input_playback", {Real(4)});
    EXPECT_TRUE(console.Has("Record buffer already set, can't record\n"));
    DeleteBuffer(g_InputReplay.recordBuffer);
    // Deleting the buffer doesn't touch this copy of the handle, which must be cleared as well.
    g_InputReplay.recordBuffer = -1;

    CallBuiltin("gxc_input_playback", {Text("replay.bin")});
    ASSERT_TRUE(g_InputReplay.playing);
    CallBuiltin("gxc_record_input_playback", {Real(4)});
    EXPECT_TRUE(console.Has("Input already playing back, can't record\n"));
    CallBuiltin("gxc_input_playback", {Text("replay.bin")});
    EXPECT_TRUE(console.Has("Input already playing back\n"));
}

// A virtual key under a real mouse press, the way the main loop runs it: the pointer block is
// copied into the snapshot at the start of each frame, then the step.
TEST_F(InputReplayRoundTrip, AVirtualKeyFollowsAMousePressInTheWindow) {
    // The key covers 0 to 50 on both axes, so the points (10, 10) and (20, 20) used below are on
    // it and (80, 10) is off it.
    EXPECT_EQ(CallBuiltin("virtual_key_add", {Real(0), Real(0), Real(50), Real(50), Real('V')}).Real(), 1.0);
    // Here messages are handled after the update, unlike in Step, so an event pushed before a
    // frame can act on the key in a later frame at the earliest.
    auto frame = [] {
        std::memcpy(g_PointerInputSnapshot, g_PointerInputBlock, kPointerInputBlockSize);
        IOUpdate();
        const InputState& s = g_InputState;
        ProcessMessages();
        // The order is pressed, down, released, and each expected set below is read that way.
        return std::vector<int>{s.keyPressed['V'], s.keyDown['V'], s.keyReleased['V']};
    };
    using Sets = std::vector<int>;
    Motion(10, 10);
    frame();
    Button(SDL_BUTTON_LEFT, true, 10, 10);
    frame();  // the press reaches the block after the step; the next frame's snapshot holds it
    // Pressed lasts a single frame; from the next one on the key counts as down instead.
    EXPECT_EQ(frame(), (Sets{1, 0, 0}));
    EXPECT_EQ(frame(), (Sets{0, 1, 0}));
    // A move reaches the block at the next swap, so the snapshot sees it a frame later than a
    // press: sliding off while held releases the key, sliding back presses it again.
    Motion(80, 10);
    frame();
    EXPECT_EQ(frame(), (Sets{0, 1, 0}));
    EXPECT_EQ(frame(), (Sets{0, 0, 1}));
    Motion(20, 20);
    frame();
    frame();
    EXPECT_EQ(frame(), (Sets{1, 0, 0}));
    Button(SDL_BUTTON_LEFT, false, 20, 20);
    frame();
    // Letting go takes the same path as the press: one frame to reach the block, and the release
    // shows in the next.
    EXPECT_EQ(frame(), (Sets{0, 0, 1}));
}

// A replay stream made by hand: the words, then raw tail bytes, compressed into the save area.
void WriteStream(const char* name, std::vector<uint32_t> words, size_t tailBytes = 0) {
    Buffer_Standard plain(16, kBufferKindGrow, 1);
    plain.WriteBytes(words.data(), 4, int32_t(words.size()));
    // The same two bytes that a recording without a name has at offsets 88 and 89.
    const uint8_t noName[2] = {0x04, 0};
    plain.WriteBytes(noName, 1, 2);
    // Filled with ones, so every 4-byte value of a frame reads as 0x01010101.
    std::vector<uint8_t> tail(tailBytes, 1);
    if (!tail.empty()) plain.WriteBytes(tail.data(), 1, int32_t(tail.size()));
    int32_t length = 0;
    uint8_t* packed = plain.Compress(0, plain.UsedSize(), &length);
    // A fatal assertion leaves only this helper; the calling test goes on.
    ASSERT_NE(packed, nullptr);
    ASSERT_TRUE(WriteSaveFile(name, packed, size_t(length)));
    MemFree(packed);
}

// Builds the 22 header words in stream order: version, seed 5, generator index 3, sixteen state
// words from 1000 up, a zero, the frame count and the flags.
std::vector<uint32_t> Header(uint32_t version, uint32_t frames, uint32_t flags) {
    std::vector<uint32_t> words = {version, 5, 3};
    for (uint32_t i = 0; i < 16; ++i) words.push_back(1000 + i);
    words.insert(words.end(), {0, frames, flags});
    return words;
}

TEST_F(InputReplayRoundTrip, AnOlderVersionIsRefusedAndChangesNothing) {
    LineConsole console(&g_DebugConsole);
    // A tail of 84 bytes is one whole frame of flags 1, 21 values of 4 bytes, so only the version
    // is out of place.
    WriteStream("old.bin", Header(20816, 1, 1), 84);
    SeedRandom(42);
    WellRandomState before, after;
    Random_GetState(&before);
    CallBuiltin("gxc_input_playback", {Text("old.bin")});
    EXPECT_TRUE(console.Has("Version mismatch in input playback 20816 to 20817 \n"));
    EXPECT_FALSE(g_InputReplay.playing);
    EXPECT_EQ(g_InputReplay.playBuffer, -1);
    EXPECT_EQ(g_InputReplay.streamSize, 0);
    // The header carries a seed and a state of its own, so an unchanged generator shows that the
    // version is checked before any of it is applied.
    Random_GetState(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(Random_GetSeed(), 42u);
}

TEST_F(InputReplayRoundTrip, AStreamEndsBeforeItsLastSixteenBytesOrAFrameThatDoesNotFit) {
    LineConsole console(&g_DebugConsole);
    struct Case {
        // With 84 bytes to a frame, 168 holds two. After one frame, 94 leaves 10 bytes, which is
        // within the last sixteen, and 124 leaves 40, which is past that limit but too little for
        // a frame. With no tail, the first step already ends playback.
        size_t tail;
        int frames;  // played before the end
    } cases[] = {{84 * 2, 2}, {84 + 10, 1}, {84 + 40, 1}, {0, 0}};
    for (const Case& c : cases) {
        // The header promises 2 frames in every case, yet the bytes present decide how many are
        // played.
        std::vector<uint32_t> words = Header(20817, 2, 1);
        WriteStream("cut.bin", words, c.tail);
        CallBuiltin("gxc_input_playback", {Text("cut.bin")});
        ASSERT_TRUE(g_InputReplay.playing);
        // The seed word of the header is in force as soon as playback starts, before the first
        // step.
        EXPECT_EQ(Random_GetSeed(), 5u);
        int played = 0;
        // The limit of 5 keeps the loop finite if playback should never end.
        while (g_InputReplay.playing && played < 5) {
            Step();
            // The step that finds the end plays no frame, so it isn't counted.
            if (!g_InputReplay.playing) break;
            ++played;
            // Every tail byte is 1: a played frame puts device 0 at (0x01010101, 0x01010101).
            EXPECT_EQ(g_InputState.x[0], 0x01010101) << c.tail;
        }
        EXPECT_EQ(played, c.frames) << c.tail;
        EXPECT_EQ(g_InputReplay.stepCounter, c.frames) << c.tail;
    }
    // Four streams and four messages: each playback reports its end once.
    EXPECT_EQ(console.CountOf("Ending playback as we have reached the end of the buffer"), 4u);
}

}  // namespace
